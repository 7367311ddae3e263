#include "tracking/OtherBrowsers.h"
#include <algorithm>
#include "ui/Text.h"

namespace {
// A process whose image could not be read (it may run at a level that refuses us) is asked again
// after this long, and the ended processes are forgotten this often.
constexpr ULONGLONG kRetryImageMs = 5000;
constexpr ULONGLONG kPruneEveryMs = 5000;

const std::vector<std::string> kDefaultPrograms = {"msedge.exe",  "chrome.exe", "brave.exe",
                                                   "vivaldi.exe", "opera.exe",  "firefox.exe"};

// The suffixes of the programs that the defaults name, the longest first where one ends another.
struct TProgramSuffixes {
  const wchar_t* program;
  std::vector<std::wstring> suffixes;
};
const TProgramSuffixes kSuffixes[] = {
    {L"msedge.exe", {L" - Microsoft Edge"}},
    {L"chrome.exe", {L" - Google Chrome"}},
    {L"brave.exe", {L" - Brave"}},
    {L"vivaldi.exe", {L" - Vivaldi"}},
    {L"opera.exe", {L" - Opera"}},
    {L"firefox.exe", {L" \u2014 Mozilla Firefox Private Browsing", L" \u2014 Mozilla Firefox"}},
};

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The file name of a path (all of it when it has no folder).
std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Zero-width characters, which a browser may put into its suffix: zero-width space, non-joiner
// and joiner, word joiner, and the zero-width no-break space.
bool IsZeroWidth(wchar_t c) {
  return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

// Where the suffix starts in the title when the title ends with it, zero-width characters
// ignored on both sides; npos when it does not.
size_t SuffixStart(const std::wstring& title, const std::wstring& suffix) {
  size_t t = title.size(), s = suffix.size();
  for (;;) {
    while (t > 0 && IsZeroWidth(title[t - 1])) --t;
    while (s > 0 && IsZeroWidth(suffix[s - 1])) --s;
    if (s == 0) return t;
    if (t == 0 || title[t - 1] != suffix[s - 1]) return std::wstring::npos;
    --t;
    --s;
  }
}
}  // namespace

TBrowserKind BrowserKindOfClass(const std::wstring& className) {
  if (className == L"IEFrame" || className == L"CabinetWClass")
    return TBrowserKind::bkInternetExplorer;
  if (className == L"Chrome_WidgetWin_1") return TBrowserKind::bkChromium;
  if (className == L"MozillaWindowClass") return TBrowserKind::bkFirefox;
  return TBrowserKind::bkNone;
}

const std::vector<std::string>& TOtherBrowsers::DefaultPrograms() { return kDefaultPrograms; }

const std::vector<std::string>& TOtherBrowsers::Programs() const {
  return programs_.empty() ? kDefaultPrograms : programs_;
}

void TOtherBrowsers::SetPrograms(std::vector<std::string> programs) {
  programs_ = std::move(programs);
  ++programsGeneration_;
}

bool TOtherBrowsers::Qualifies(HWND window) {
  // The program first (one query, then the cache): the windows of applications on the same
  // engines cost no more, however many there are. Most of a browser's own windows of these
  // classes are hidden, owned or tool windows.
  if (!enabled_ || ProgramOf(window).empty()) return false;
  if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return false;
  if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return false;
  // GetWindowTextW sends nothing to a window of another process (GetWindowTextLengthW would).
  wchar_t title[2] = {};
  return GetWindowTextW(window, title, 2) > 0;
}

const std::string& TOtherBrowsers::ProgramOf(HWND window) {
  static const std::string none;
  DWORD processId = 0;
  if (!GetWindowThreadProcessId(window, &processId) || processId == 0) return none;
  TProcessImage& entry = ImageOf(processId);
  if (entry.programsSeen != programsGeneration_) {
    entry.programsSeen = programsGeneration_;
    entry.program.clear();
    for (const std::string& program : Programs()) {
      if (!entry.image.empty() && SameName(entry.image, FileNameOf(Widen(program)))) {
        entry.program = program;
        break;
      }
    }
  }
  return entry.program;
}

TOtherBrowsers::TProcessImage& TOtherBrowsers::ImageOf(DWORD processId) {
  const ULONGLONG now = GetTickCount64();
  if (now - prunedAt_ >= kPruneEveryMs) Prune(now);
  auto found = images_.find(processId);
  if (found != images_.end() && (found->second.process || now < found->second.retryAt))
    return found->second;
  TProcessImage entry;
  entry.process.reset(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, processId));
  if (entry.process) {
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    ++imageReads_;
    if (QueryFullProcessImageNameW(entry.process.get(), 0, path.data(), &size)) {
      path.resize(size);
      entry.image = FileNameOf(path);
    }
  }
  // Without a handle held, the id may name another process later: such an entry is only kept
  // for a while.
  if (!entry.process || entry.image.empty()) {
    entry.process.reset();
    entry.retryAt = now + kRetryImageMs;
  }
  TProcessImage& kept = images_[processId];
  kept = std::move(entry);
  return kept;
}

void TOtherBrowsers::Prune(ULONGLONG now) {
  prunedAt_ = now;
  for (auto it = images_.begin(); it != images_.end();) {
    const bool ended = it->second.process
                           ? WaitForSingleObject(it->second.process.get(), 0) == WAIT_OBJECT_0
                           : now >= it->second.retryAt;
    it = ended ? images_.erase(it) : std::next(it);
  }
}

std::wstring TOtherBrowsers::WithoutSuffix(const std::wstring& title, const std::string& program) {
  const std::wstring name = FileNameOf(Widen(program));
  for (const TProgramSuffixes& known : kSuffixes) {
    if (!SameName(name, known.program)) continue;
    for (const std::wstring& suffix : known.suffixes) {
      const size_t start = SuffixStart(title, suffix);
      if (start != std::wstring::npos) return title.substr(0, start);
    }
  }
  return title;
}

TOtherBrowsers& OtherBrowsers() {
  static TOtherBrowsers browsers;
  return browsers;
}
