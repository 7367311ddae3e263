#include "app/RuleLists.h"
#include <windows.h>
#include <shlobj.h>
#include <memory>
#include <string>
#include "ui/Exceptions.h"
#include "tracking/IEWindowList.h"
#include "tracking/OtherBrowsers.h"
#include "ui/DurableFile.h"
#include "ui/IniFiles.h"
#include "ui/Paths.h"
#include "ui/StringList.h"
#include "ui/Text.h"

namespace {
const char kExcludeSection[] = "ExcludeList";
const char kIncludeSection[] = "IncludeList";
const char kOptionsSection[] = "Options";
const char kOtherBrowsersKey[] = "OtherBrowsers";
const char kBrowsersSection[] = "Browsers";
const char kExcludePatternSection[] = "ExcludePatterns";
const char kIncludePatternSection[] = "IncludePatterns";
const char kCaptionKey[] = "Caption";
const char kPatternKey[] = "Pattern";

// The four lists of rules: the exact captions and the patterns of each list, each in its section.
struct TRuleSection {
  const char* section;
  const char* key;
  TIECaptionList& (*list)(TIEWindowList&);
};
const TRuleSection kRuleSections[] = {
    {kExcludeSection, kCaptionKey,
     [](TIEWindowList& w) -> TIECaptionList& { return w.ExcludeList(); }},
    {kIncludeSection, kCaptionKey,
     [](TIEWindowList& w) -> TIECaptionList& { return w.IncludeList(); }},
    {kExcludePatternSection, kPatternKey,
     [](TIEWindowList& w) -> TIECaptionList& { return w.ExcludePatterns(); }},
    {kIncludePatternSection, kPatternKey,
     [](TIEWindowList& w) -> TIECaptionList& { return w.IncludePatterns(); }},
};

bool IsQuote(char c) { return c == '"' || c == '\''; }

// One entry per line whose value is not empty, in file order. The store gives the first line of
// each name in each copy of the section (the line the profile functions give for it, also when it
// has no "=": then it has no value).
void ReadSection(TIniFile& file, const char* section, TIECaptionList& list) {
  TStringList lines;
  file.ReadSectionValues(section, lines);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines.Strings(i);
    const size_t equals = line.find('=');
    if (equals != std::string::npos && equals + 1 < line.size()) list.Add(line.substr(equals + 1));
  }
}

// Today's other browsers: watched unless the option says "0"; the programs are those of the
// section [Browsers] (keys Program0, Program1, ...) when it names any, else the defaults.
void ReadOtherBrowsers(TIniFile& file) {
  TOtherBrowsers& browsers = OtherBrowsers();
  browsers.SetEnabled(file.ReadBool(kOptionsSection, kOtherBrowsersKey, true));
  TIECaptionList programs;
  ReadSection(file, kBrowsersSection, programs);
  std::vector<std::string> names;
  for (int i = 0; i < programs.Count(); ++i) names.push_back(programs.Strings(i));
  if ((names.empty() ? TOtherBrowsers::DefaultPrograms() : names) != browsers.Programs())
    browsers.SetPrograms(std::move(names));
}

// The option is stored only while it is off; on, its key goes (and the section with it when
// nothing else is in it). The programs are never written: only the user changes them.
void WriteOtherBrowsers(TIniFile& file) {
  if (!OtherBrowsers().Enabled()) {
    if (file.ReadString(kOptionsSection, kOtherBrowsersKey, "") != "0")
      file.WriteString(kOptionsSection, kOtherBrowsersKey, "0");
    return;
  }
  TStringList lines, kept;
  file.ReadSectionValues(kOptionsSection, lines);
  const std::wstring key = Widen(kOtherBrowsersKey);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::wstring name = Widen(lines.Strings(i).substr(0, lines.Strings(i).find('=')));
    if (CompareStringOrdinal(name.c_str(), -1, key.c_str(), -1, TRUE) != CSTR_EQUAL)
      kept.Add(lines.Strings(i));
  }
  if (kept.Count() == lines.Count()) return;
  file.EraseSection(kOptionsSection);
  file.WriteSectionValues(kOptionsSection, kept);
}

// The section is written in its place, with what changed in the file outside since it was read;
// the list takes in that change too. True when it did.
bool WriteSection(TIniFile& file, const char* section, TIECaptionList& list, const char* key) {
  TStringList lines, merged;
  for (int i = 0; i < list.Count(); ++i)
    lines.Add(key + std::to_string(i) + "=" + ProfileValueFor(list.Strings(i)));
  file.WriteSectionValues(section, lines, &merged);
  bool same = merged.Count() == lines.Count();
  for (int i = 0; same && i < lines.Count(); ++i) same = merged.Strings(i) == lines.Strings(i);
  if (same) return false;
  list.Clear();
  for (int i = 0; i < merged.Count(); ++i) {
    const std::string& line = merged.Strings(i);
    list.Add(ProfileReadValue(line.substr(line.find('=') + 1)));
  }
  return true;
}
}  // namespace

namespace {
const char kFileName[] = "Nimbrel.ini";

std::string& ChosenFileName() {
  static std::string chosen;
  return chosen;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(TDurableFile::SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A byte-for-byte copy, put in place whole: written under the temporary name, flushed, then
// moved to its name (never over a file that is there already). False when it was not made.
bool CopyWholeFile(const std::string& from, const std::string& to) {
  std::string bytes;
  if (TDurableFile::Read(from, bytes) != ERROR_SUCCESS) return false;
  const std::wstring temporary = TDurableFile::SystemPath(TDurableFile::TemporaryFileName(to));
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (ok &&
      MoveFileExW(temporary.c_str(), TDurableFile::SystemPath(to).c_str(), MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileW(temporary.c_str());
  return IsFile(to);
}

// The rule lists of one file joined to those of another, in order, each caption once; `leave`
// takes them out of the first once the second holds them. Nothing is reported: the run goes on
// with what the file it uses holds.
void MergeRuleLists(const std::string& from, const std::string& into, bool leave) {
  try {
    TIniFile source(from), target(into);
    TIEWindowList left, used;
    source.BeginUpdate();
    bool any = false;
    for (const TRuleSection& rules : kRuleSections) {
      ReadSection(source, rules.section, rules.list(left));
      any = any || rules.list(left).Count() > 0;
    }
    source.CancelUpdate();
    source.CheckReadable();
    if (!any) return;
    target.BeginUpdate();
    for (const TRuleSection& rules : kRuleSections) {
      TIECaptionList& list = rules.list(used);
      const TIECaptionList& theirs = rules.list(left);
      ReadSection(target, rules.section, list);
      for (int i = 0; i < theirs.Count(); ++i)
        if (list.IndexOf(theirs.Strings(i)) < 0) list.Add(theirs.Strings(i));
      WriteSection(target, rules.section, list, rules.key);
    }
    target.CheckReadable();
    target.EndUpdate();
    if (!leave) return;
    source.BeginUpdate();
    for (const TRuleSection& rules : kRuleSections) source.EraseSection(rules.section);
    source.EndUpdate();
  } catch (const EIniFileException&) {
  }
}

bool CanKeepSettings(const std::string& name) {
  // A link is judged by its target, where the writes go.
  const std::string path = TDurableFile::RealFileName(name);
  const std::wstring systemPath = TDurableFile::SystemPath(path);
  const DWORD attributes = GetFileAttributesW(systemPath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A file that the user made read-only is one that is not to be written here.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    HANDLE file = CreateFileW(systemPath.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Another program's hold (a sync client, a scanner) is a moment, not a reason to move the
    // settings: the saves wait it out.
    if (file == INVALID_HANDLE_VALUE && !TDurableFile::IsTransientError(GetLastError()))
      return false;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  HANDLE probe = CreateFileW(
      TDurableFile::SystemPath(TDurableFile::TemporaryFileName(path)).c_str(), GENERIC_WRITE, 0,
      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}
}  // namespace

std::function<bool(const std::string& path)>& CanKeepSettingsAt() {
  static std::function<bool(const std::string&)> check = CanKeepSettings;
  return check;
}

std::string PortableSettingsFileName() { return ExecutableDirectory() + kFileName; }

std::string PerUserSettingsFileName() {
  // The environment's APPDATA, as the user's programs see it; else the known folder itself.
  std::wstring folder(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(L"APPDATA", folder.data(), static_cast<DWORD>(folder.size()));
  folder.resize(length < folder.size() ? length : 0);
  if (folder.empty()) {
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)) && known)
      folder = known;
    CoTaskMemFree(known);
  }
  std::string path = Narrow(folder);
  if (!path.empty() && LastPathDelimiter(path) != path.size() - 1) path += "\\";
  return path + "Nimbrel\\" + kFileName;
}

void ChooseSettingsFile() {
  const std::string portable = PortableSettingsFileName();
  const std::string perUser = PerUserSettingsFileName();
  for (const std::string& path : {portable, perUser}) TDurableFile::RecoverTemporaryFile(path);
  if (CanKeepSettingsAt()(portable)) {
    ChosenFileName() = portable;
    // Back beside the program: the rules set meanwhile in the per-user file come along, and leave
    // it, so that a rule removed later does not come back from there.
    if (IsFile(perUser)) MergeRuleLists(perUser, portable, true);
    return;
  }
  CreateDirectoryW(Widen(perUser.substr(0, LastPathDelimiter(perUser))).c_str(), nullptr);
  // The first per-user file starts as the whole file beside the executable, every section of it,
  // before anything is written to it; from then on only the per-user file is used. Where that
  // copy cannot be made, the run keeps to the file beside the executable (read, not written), so
  // that no write makes a per-user file without the rules.
  if (!IsFile(perUser) && IsFile(portable) && !CopyWholeFile(portable, perUser)) {
    ChosenFileName() = portable;
    return;
  }
  // The file beside the program changed since the per-user one was last written (a run that could
  // keep its settings there): its rules come along.
  const TFileStamp left = TDurableFile::Stamp(portable), used = TDurableFile::Stamp(perUser);
  if (left.exists && used.exists && left.writeTime > used.writeTime)
    MergeRuleLists(portable, perUser, false);
  ChosenFileName() = perUser;
}

std::string SettingsFileName() {
  if (ChosenFileName().empty()) ChooseSettingsFile();
  return ChosenFileName();
}

TIniFile& SettingsStore() {
  static std::unique_ptr<TIniFile> store;
  const std::string name = SettingsFileName();
  if (!store || store->FileName() != name) store = std::make_unique<TIniFile>(name);
  return *store;
}

std::string ProfileValueFor(const std::string& caption) {
  const std::string value = TIECaptionList::RuleForm(caption);
  if (value.empty()) return value;
  // The rule form has no control characters, so a blank is a space.
  const bool edgeBlank = value.front() == ' ' || value.back() == ' ';
  const bool edgeQuote = IsQuote(value.front()) || IsQuote(value.back());
  return edgeBlank || edgeQuote ? "\"" + value + "\"" : value;
}

std::array<TIECaptionList*, 4> RuleListsOf(TIEWindowList& windowList) {
  std::array<TIECaptionList*, 4> lists{};
  static_assert(std::size(kRuleSections) == lists.size());
  for (size_t i = 0; i < lists.size(); ++i) lists[i] = &kRuleSections[i].list(windowList);
  return lists;
}

void ReadRuleLists(TIEWindowList& windowList) {
  TIniFile& file = SettingsStore();
  file.BeginUpdate();
  for (const TRuleSection& rules : kRuleSections)
    ReadSection(file, rules.section, rules.list(windowList));
  file.EndUpdate();
  file.CheckReadable();
}

void ReadBrowserSettings() {
  TIniFile& file = SettingsStore();
  file.BeginUpdate();
  if (file.ReadError() == 0) ReadOtherBrowsers(file);
  file.EndUpdate();
}

void ReadSettingsFile(TIEWindowList& windowList) {
  TIniFile& file = SettingsStore();
  file.BeginUpdate();
  try {
    ReadRuleLists(windowList);
  } catch (...) {
    file.EndUpdate();
    throw;
  }
  ReadBrowserSettings();
  file.EndUpdate();
}

bool WriteRuleLists(TIEWindowList& windowList, unsigned retryMs) {
  TIniFile& file = SettingsStore();
  file.SetRetryTime(retryMs);
  file.BeginUpdate();
  bool merged = false;
  for (const TRuleSection& rules : kRuleSections)
    merged = WriteSection(file, rules.section, rules.list(windowList), rules.key) || merged;
  WriteOtherBrowsers(file);
  file.EndUpdate();
  return merged;
}
