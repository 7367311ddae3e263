// The built Nimbrel.exe as a user meets it: started in a folder of its own next to the
// demonstration browser, driven and checked from outside only (the icon's callback message, its
// menu, the list view across processes, the windows on the desktop, the settings file).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Driver.h"
#include "ui/Text.h"
#include "support/Support.h"
#include "ui/Exceptions.h"
#include "ui/Handles.h"

using namespace driver;

namespace {

constexpr DWORD kStartMs = 10000;  // a process's first window, on a loaded machine
constexpr DWORD kActMs = 5000;     // Nimbrel acting on something it sees (ticks are 500 ms)
constexpr DWORD kExitMs = 10000;

const char kAlreadyRunning[] = "Nimbrelはすでに起動しています。";

// A Unix path of the build, as Wine shows it to Windows programs.
std::string WinePath(const char* unixPath) {
  std::string path = std::string("Z:") + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string DirectoryOf(const std::string& path) {
  return path.substr(0, path.find_last_of('\\') + 1);
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Removes a folder with everything in it.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Widen((folder + "\\*")).c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = Narrow(data.cFileName);
      if (name == "." || name == "..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(folder + "\\" + name);
      else
        DeleteFileW(Widen((folder + "\\" + name)).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(Widen(folder).c_str());
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(Widen(path)), std::ios::binary);
  out << bytes;
}

// The sections of a settings file in file order, each with the values of its "key=value" lines.
// False when a line is neither a section header nor such a line (the file is not whole).
bool ParseSettings(const std::string& bytes,
                   std::vector<std::pair<std::string, std::vector<std::string>>>& sections) {
  sections.clear();
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.back() != '\r') return false;
    line.pop_back();
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      sections.emplace_back(line.substr(1, line.size() - 2), std::vector<std::string>());
    } else if (line.find('=') != std::string::npos && !sections.empty()) {
      sections.back().second.push_back(line.substr(line.find('=') + 1));
    } else {
      return false;
    }
  }
  return bytes.empty() || bytes.back() == '\n';
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT Bounds(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}

// Whether the shell would give the window a taskbar button: visible, and either unowned and not
// a tool window, or marked as an application window.
bool HasTaskbarButton(HWND window) {
  if (!IsWindowVisible(window)) return false;
  const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  if (ex & WS_EX_APPWINDOW) return true;
  return !(ex & WS_EX_TOOLWINDOW) && !GetWindow(window, GW_OWNER);
}

// A browser window the test opens, with the rectangle and title it opens with.
struct TPage {
  const char* layout;  // demobrowser window layout
  const char* title;
  RECT rect;
};

const TPage kHome{"name=home,title=http://home.example/,then=300:Home{ie},x=300,y=80,w=420,h=320",
                  "Home - Microsoft Internet Explorer", Bounds(300, 80, 420, 320)};
const TPage kAd{
    "name=ad,kind=popup,title=http://ads.example/,then=300:Big sale{ie},x=120,y=160,w=300,h=250",
    "Big sale - Microsoft Internet Explorer", Bounds(120, 160, 300, 250)};
const TPage kOfflineAd{
    "name=cab,kind=popup,class=CabinetWClass,title=Offline ad{offline},x=60,y=220,w=280,h=200",
    "Offline ad - Microsoft Internet Explorer - [オフライン作業]", Bounds(60, 220, 280, 200)};
const TPage kWeather{"name=weather,kind=popup,title=Weather map{ie},x=150,y=120,w=320,h=240",
                     "Weather map - Microsoft Internet Explorer", Bounds(150, 120, 320, 240)};
const TPage kNews{"name=news,title=News{ie},x=260,y=60,w=400,h=300",
                  "News - Microsoft Internet Explorer", Bounds(260, 60, 400, 300)};
// A pop-up whose browser takes 400 ms over the second title write it gets: the exit's.
const TPage kSlowAd{
    "name=slow,kind=popup,title=Slow sale{ie},slowtext=2:400,x=140,y=100,w=300,h=220",
    "Slow sale - Microsoft Internet Explorer", Bounds(140, 100, 300, 220)};

// Wine's own Internet Explorer, in every Wine prefix (Gecko and Mono are switched off in ours).
const char kWineIExplore[] = "C:\\Program Files\\Internet Explorer\\iexplore.exe";

class EndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = TempDirectory() + "nimbrel-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount()) + "\\";
    ASSERT_TRUE(CreateDirectoryW(Widen(folder_).c_str(), nullptr)) << folder_;
    // Every program started by the test keeps its per-user files in the test's own folder.
    appData_ = folder_ + "AppData";
    ASSERT_TRUE(CreateDirectoryW(Widen(appData_).c_str(), nullptr));
    SetEnvironmentVariableW(L"APPDATA", Widen(appData_).c_str());
    // Should ctest end this test at its timeout, closing the job ends every process it started.
    job_ = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job_)
      SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    const std::string source = WinePath(NIMBREL_EXE);
    for (const char* name :
         {"Nimbrel.exe", "Readme.txt", "Readme-en.txt", "bugrep.html", "bugrep-en.html"}) {
      ASSERT_TRUE(CopyFileW(Widen((DirectoryOf(source) + name)).c_str(),
                            Widen((folder_ + name)).c_str(), FALSE))
          << name;
    }
  }

  void TearDown() override {
    for (TProcess& p : processes_) p.Kill();
    processes_.clear();
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
    if (job_) CloseHandle(job_);
    RemoveTree(folder_.substr(0, folder_.size() - 1));
  }

  // Starts a process that TearDown ends if it still runs.
  TProcess& Start(const std::string& commandLine) {
    processes_.emplace_back();
    std::string error;
    EXPECT_TRUE(processes_.back().Start(commandLine, folder_, &error, job_)) << error;
    return processes_.back();
  }

  TProcess& StartCopy() { return Start(Quote(folder_ + "Nimbrel.exe")); }

  // Starts Nimbrel and waits until its icon's window exists (the main window has loaded).
  TProcess& StartNimbrel() {
    TProcess& p = StartCopy();
    EXPECT_TRUE(WaitUntil([&] { return IconWindow(p.Pid()) != nullptr; }, kStartMs))
        << "Nimbrel did not start";
    return p;
  }

  TProcess& StartBrowser(const std::vector<const TPage*>& pages, const std::string& options = "") {
    std::string line = Quote(WinePath(DEMOBROWSER_EXE)) + options;
    for (const TPage* page : pages) line += std::string(" --window ") + Quote(page->layout);
    return Start(line);
  }

  // Waits until the page's window exists and `ok` holds for it; the last state seen goes to `seen`.
  bool WaitPage(const TPage& page, const std::function<bool(const TBrowserWindow&)>& ok,
                DWORD timeoutMs, TBrowserWindow* seen = nullptr) {
    TBrowserWindow w;
    const bool done =
        WaitUntil([&] { return FindBrowserWindow(page.title, w) && ok(w); }, timeoutMs);
    if (seen) *seen = w;
    return done;
  }
  // Suppressed: marked, at the origin at (nearly) zero size, and at the bottom of the z-order.
  bool WaitSuppressed(const TPage& page, DWORD timeoutMs = kActMs) {
    return WaitPage(
        page, [](const TBrowserWindow& w) { return w.Suppressed() && w.atBottom; }, timeoutMs);
  }

  // The page's window exactly as it opened: its own title and rectangle, shown.
  static ::testing::AssertionResult AsOpened(const TPage& page) {
    TBrowserWindow w;
    if (!FindBrowserWindow(page.title, w))
      return ::testing::AssertionFailure() << "no window " << page.title;
    if (w.title != page.title || !SameRect(w.rect, page.rect) || !w.visible) {
      return ::testing::AssertionFailure()
             << "window is \"" << w.title << "\" at " << RectText(w.rect)
             << (w.visible ? "" : " hidden") << ", opened as \"" << page.title << "\" at "
             << RectText(page.rect);
    }
    return ::testing::AssertionSuccess();
  }

  std::vector<TRow> Rows(DWORD pid) {
    std::vector<TRow> rows;
    EXPECT_TRUE(ReadRows(ListViewOf(MainWindow(pid)), rows));
    return rows;
  }

  // Waits until the main window lists exactly these rows (text -> checked, picture), in any order.
  ::testing::AssertionResult WaitRows(DWORD pid,
                                      const std::map<std::string, std::pair<bool, int>>& expected) {
    std::vector<TRow> rows;
    auto matches = [&] {
      if (!ReadRows(ListViewOf(MainWindow(pid)), rows) || rows.size() != expected.size())
        return false;
      for (const TRow& row : rows) {
        auto it = expected.find(row.text);
        if (it == expected.end() || it->second != std::make_pair(row.checked, row.image))
          return false;
      }
      return true;
    };
    if (WaitUntil(matches, kActMs)) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "rows:";
    for (const TRow& row : rows)
      failure << " [" << row.text << " checked=" << row.checked << " picture=" << row.image << "]";
    return failure;
  }

  std::string Ini(const char* section, const char* key) {
    return ProfileString(folder_ + "Nimbrel.ini", section, key, "<none>");
  }
  // The key names of a section, in file order.
  std::vector<std::string> IniKeys(const char* section) {
    wchar_t names[16384] = {};
    GetPrivateProfileStringW(Widen(section).c_str(), nullptr, L"", names, 16384,
                             Widen(folder_ + "Nimbrel.ini").c_str());
    std::vector<std::string> keys;
    for (const wchar_t* p = names; *p; p += lstrlenW(p) + 1) keys.push_back(Narrow(p));
    return keys;
  }
  void ExpectLocations(const RECT& bounds) {
    EXPECT_EQ(Ini("Locations", "Left"), std::to_string(bounds.left));
    EXPECT_EQ(Ini("Locations", "Top"), std::to_string(bounds.top));
    EXPECT_EQ(Ini("Locations", "Width"), std::to_string(bounds.right - bounds.left));
    EXPECT_EQ(Ini("Locations", "Height"), std::to_string(bounds.bottom - bounds.top));
  }

  // Nimbrel next to a suppressed pop-up and an ordinary window that a rule made in its list
  // suppresses; its main window is shown.
  TProcess& StartWithARuleMade() {
    TProcess& nimbrel = StartNimbrel();
    const DWORD pid = nimbrel.Pid();
    StartBrowser({&kAd, &kNews});
    EXPECT_TRUE(WaitSuppressed(kAd));
    EXPECT_TRUE(ShowMainWindow(pid, kActMs));
    EXPECT_TRUE(WaitRows(pid, {{"Big sale", {true, 0}}, {"News", {false, 1}}}));
    EXPECT_TRUE(SetRowChecked(ListViewOf(MainWindow(pid)), FindRow(Rows(pid), "News"), true));
    EXPECT_TRUE(WaitSuppressed(kNews));
    return nimbrel;
  }
  // What the exit command leaves: status 0, every window back as it opened, the rule and the
  // bounds written.
  void ExpectEndedLikeTheExitCommand(const TProcess& nimbrel) {
    EXPECT_EQ(nimbrel.ExitCode(), 0u);
    EXPECT_TRUE(AsOpened(kAd));
    EXPECT_TRUE(AsOpened(kNews));
    EXPECT_EQ(Ini("IncludeList", "Caption0"), "News");
    EXPECT_NE(Ini("Locations", "Left"), "<none>");
  }
  // Nimbrel next to a suppressed pop-up and an ordinary window, its settings file beside it then
  // held open without write sharing, as another program may hold it: every write fails while
  // reads still work (held before the start, the file would not be chosen and the settings would
  // go to the per-user file). No rule is changed, so the end's only write is the bounds' (one
  // box, once the window list has gone). The file holds a rule that must survive; TearDown lets
  // it go.
  TProcess& StartWithTheSettingsFileHeld() {
    const std::string ini = folder_ + "Nimbrel.ini";
    EXPECT_TRUE(
        WritePrivateProfileStringW(L"ExcludeList", L"Caption0", L"Old", Widen(ini).c_str()));
    TProcess& nimbrel = StartNimbrel();
    StartBrowser({&kAd, &kNews});
    EXPECT_TRUE(WaitSuppressed(kAd));
    held_ = CreateFileW(Widen(ini).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        0, nullptr);
    EXPECT_NE(held_, INVALID_HANDLE_VALUE);
    return nimbrel;
  }
  // Answers every error box of the exit (each names the unwritable file and why) with Cancel until
  // no other follows within a second; `whileShown` runs while each box waits. Returns how many
  // there were.
  int AnswerWriteErrors(DWORD pid, const std::function<void(int box)>& whileShown = nullptr) {
    int boxes = 0;
    TMessageBox box;
    const std::string expected = folder_ + "Nimbrel.ini に書き込めません (";
    while (boxes < 5 && WaitForMessageBox(pid, boxes == 0 ? kActMs : 1000, box)) {
      ++boxes;
      EXPECT_EQ(box.text.substr(0, expected.size()), expected) << box.text;
      if (whileShown) whileShown(boxes);
      PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box.window); }, kActMs));
    }
    return boxes;
  }

  // Holds the settings file beside the program so that another process can open it for writing
  // but cannot read it: open, sharing writing and deleting but not reading. (A byte-range lock
  // over the whole file, as Windows honours it, does not stop a read under Wine, whose locks
  // are advisory.)
  void HoldSettingsFileUnreadable() {
    held_ = CreateFileW(Widen(folder_ + "Nimbrel.ini").c_str(), GENERIC_READ,
                        FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held_, INVALID_HANDLE_VALUE);
  }
  void ReleaseSettingsFile() {
    CloseHandle(held_);
    held_ = INVALID_HANDLE_VALUE;
  }
  // Answers every box of `pid` (the exit's error boxes) with `button` until no other follows
  // within a second; returns their texts.
  std::vector<std::string> AnswerBoxes(DWORD pid, WPARAM button, DWORD firstMs = kActMs) {
    std::vector<std::string> texts;
    TMessageBox box;
    while (texts.size() < 5 && WaitForMessageBox(pid, texts.empty() ? firstMs : 1000, box)) {
      texts.push_back(box.text);
      PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box.window); }, kActMs));
    }
    return texts;
  }

  std::string folder_;
  std::string appData_;
  HANDLE job_ = nullptr;
  HANDLE held_ = INVALID_HANDLE_VALUE;
  std::deque<TProcess> processes_;  // a deque keeps references valid as it grows
};

TEST_F(EndToEnd, StartsHiddenWithoutTaskbarButtonAndRefusesASecondCopy) {
  TProcess& first = StartNimbrel();
  const DWORD pid = first.Pid();
  ASSERT_NE(IconWindow(pid), nullptr);
  Sleep(700);  // past the first tick
  for (HWND w : TopLevelWindows(pid)) {
    EXPECT_FALSE(IsWindowVisible(w))
        << ClassOf(w) << " \"" << TitleOf(w) << "\" is visible right after start";
  }
  HWND app = FindTopLevel(pid, "NimbrelApplication");
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(GetWindowLongPtrW(app, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

  TProcess& second = StartCopy();
  TMessageBox box;
  ASSERT_TRUE(WaitForMessageBox(second.Pid(), kStartMs, box));
  EXPECT_EQ(box.caption, "Nimbrel");
  EXPECT_EQ(box.text, kAlreadyRunning);
  EXPECT_EQ(IconWindow(second.Pid()), nullptr);
  EXPECT_FALSE(second.WaitExit(300)) << "the second copy must wait for its box";
  PressOk(box.window);
  ASSERT_TRUE(second.WaitExit(kExitMs));
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_TRUE(first.Running());
  EXPECT_FALSE(IsWindowVisible(MainWindow(pid))) << "the first copy's window stays hidden";

  // Shown, the main window stays on top and still gives the program no taskbar button.
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  HWND main = MainWindow(pid);
  EXPECT_TRUE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  for (HWND w : TopLevelWindows(pid))
    EXPECT_FALSE(HasTaskbarButton(w)) << ClassOf(w) << " \"" << TitleOf(w) << "\"";

  ASSERT_TRUE(ExitViaMenu(first, kExitMs));
  EXPECT_EQ(first.ExitCode(), 0u);

  // Once the first copy has ended, a new one starts normally.
  TProcess& third = StartNimbrel();
  EXPECT_FALSE(WaitForMessageBox(third.Pid(), 1000, box)) << box.text;
  EXPECT_TRUE(ExitViaMenu(third, kExitMs));
}

TEST_F(EndToEnd, CopiesStartedAtOnceLeaveExactlyOne) {
  constexpr int kCopies = 4;
  std::vector<TProcess*> copies;
  for (int i = 0; i < kCopies; ++i) copies.push_back(&StartCopy());

  // Every refused copy shows its box and ends once it is answered; one copy keeps running.
  int refused = 0;
  auto running = [&] {
    int n = 0;
    for (TProcess* p : copies) n += p->Running() ? 1 : 0;
    return n;
  };
  WaitUntil(
      [&] {
        for (TProcess* p : copies) {
          TMessageBox box;
          if (p->Running() && WaitForMessageBox(p->Pid(), 0, box)) {
            EXPECT_EQ(box.text, kAlreadyRunning);
            PressOk(box.window);
            ++refused;
            p->WaitExit(kExitMs);
          }
        }
        return running() == 1 && refused == kCopies - 1;
      },
      2 * kStartMs, 50);
  EXPECT_EQ(refused, kCopies - 1);
  ASSERT_EQ(running(), 1);
  Sleep(600);
  ASSERT_EQ(running(), 1);
  for (TProcess* p : copies) {
    if (p->Running()) {
      EXPECT_NE(IconWindow(p->Pid()), nullptr);
      EXPECT_TRUE(ExitViaMenu(*p, kExitMs));
    } else {
      EXPECT_EQ(p->ExitCode(), 0u);
    }
  }
}

// Pop-ups of both classes are pushed away once their titles settle, an ordinary window is left as
// it is, the list shows them all, and the exit command puts every window back as it was.
TEST_F(EndToEnd, SuppressesPopupsAndRestoresThemAtExit) {
  TProcess& nimbrel = StartNimbrel();
  StartBrowser({&kHome, &kAd, &kOfflineAd});

  EXPECT_TRUE(WaitSuppressed(kAd));
  EXPECT_TRUE(WaitSuppressed(kOfflineAd));
  TBrowserWindow ad;
  ASSERT_TRUE(FindBrowserWindow(kAd.title, ad));
  EXPECT_EQ(ad.title, std::string("* ") + kAd.title);
  Sleep(600);  // one more tick
  EXPECT_TRUE(AsOpened(kHome));

  ASSERT_TRUE(ShowMainWindow(nimbrel.Pid(), kActMs));
  EXPECT_TRUE(WaitRows(nimbrel.Pid(),
                       {{"Home", {false, 1}}, {"Big sale", {true, 0}}, {"Offline ad", {true, 0}}}));

  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  EXPECT_TRUE(AsOpened(kAd));
  EXPECT_TRUE(AsOpened(kOfflineAd));
  EXPECT_TRUE(AsOpened(kHome));

  // No rules: no rule sections; the main window's bounds are the defaults.
  EXPECT_TRUE(IniKeys("ExcludeList").empty());
  EXPECT_TRUE(IniKeys("IncludeList").empty());
  ExpectLocations(Bounds(195, 110, 160, 160));
}

// A pop-up that opens with its final title is settled at once: the next tick (500 ms) suppresses
// it. Three windows open at different moments of the tick.
TEST_F(EndToEnd, SuppressesASettledPopupWithinOneTick) {
  constexpr DWORD kTickMs = 500, kMarginMs = 300;
  StartNimbrel();
  Sleep(700);  // the timer runs
  const TPage pages[] = {
      {"name=p1,kind=popup,at=200,title=Flash one{ie},x=100,y=100,w=300,h=200",
       "Flash one - Microsoft Internet Explorer",
       {}},
      {"name=p2,kind=popup,at=370,title=Flash two{ie},x=130,y=130,w=300,h=200",
       "Flash two - Microsoft Internet Explorer",
       {}},
      {"name=p3,kind=popup,at=540,title=Flash three{ie},x=160,y=160,w=300,h=200",
       "Flash three - Microsoft Internet Explorer",
       {}},
  };
  StartBrowser({&pages[0], &pages[1], &pages[2]});

  std::map<std::string, DWORD> seen, suppressed;
  WaitUntil(
      [&] {
        const DWORD now = GetTickCount();
        for (const TPage& page : pages) {
          TBrowserWindow w;
          if (!FindBrowserWindow(page.title, w)) continue;
          seen.emplace(page.title, now);
          if (w.Suppressed() && w.atBottom) suppressed.emplace(page.title, now);
        }
        return suppressed.size() == std::size(pages);
      },
      kActMs, 5);
  for (const TPage& page : pages) {
    ASSERT_TRUE(suppressed.count(page.title)) << page.title << " was not suppressed";
    EXPECT_LE(suppressed[page.title] - seen[page.title], kTickMs + kMarginMs) << page.title;
  }
}

// Check boxes edit the rules across processes and the windows follow at once; the rules and the
// main window's bounds survive a restart.
TEST_F(EndToEnd, RuleEditsAndBoundsSurviveARestart) {
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kWeather, &kNews});
  ASSERT_TRUE(WaitSuppressed(kWeather));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  ASSERT_TRUE(WaitRows(pid, {{"Weather map", {true, 0}}, {"News", {false, 1}}}));

  // The pop-up let through, then the ordinary window suppressed by a rule: each at once, well
  // within a tick (the window positions are applied asynchronously by the browser's thread).
  constexpr DWORD kAtOnceMs = 250;
  HWND list = ListViewOf(MainWindow(pid));
  std::vector<TRow> rows = Rows(pid);
  ASSERT_TRUE(SetRowChecked(list, FindRow(rows, "Weather map"), false));
  EXPECT_TRUE(WaitUntil([&] { return bool(AsOpened(kWeather)); }, kAtOnceMs))
      << AsOpened(kWeather).message();
  ASSERT_TRUE(SetRowChecked(list, FindRow(rows, "News"), true));
  EXPECT_TRUE(WaitSuppressed(kNews, kAtOnceMs));
  EXPECT_TRUE(WaitRows(pid, {{"Weather map", {false, 2}}, {"News", {true, 3}}}));
  Sleep(1100);  // later ticks keep the rules
  EXPECT_TRUE(AsOpened(kWeather));

  const RECT moved = Bounds(300, 200, 220, 180);
  ASSERT_TRUE(SetWindowPos(MainWindow(pid), nullptr, moved.left, moved.top, 220, 180,
                           SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_TRUE(AsOpened(kNews));
  EXPECT_EQ(IniKeys("ExcludeList"), std::vector<std::string>{"Caption0"});
  EXPECT_EQ(Ini("ExcludeList", "Caption0"), "Weather map");
  EXPECT_EQ(IniKeys("IncludeList"), std::vector<std::string>{"Caption0"});
  EXPECT_EQ(Ini("IncludeList", "Caption0"), "News");
  ExpectLocations(moved);

  // The next run reads the rules back and reopens the window where it was.
  TProcess& again = StartNimbrel();
  EXPECT_TRUE(WaitSuppressed(kNews));
  Sleep(1100);
  EXPECT_TRUE(AsOpened(kWeather));
  ASSERT_TRUE(ShowMainWindow(again.Pid(), kActMs));
  const RECT shown = RectOf(MainWindow(again.Pid()));
  EXPECT_TRUE(SameRect(shown, moved)) << RectText(shown);
  EXPECT_TRUE(WaitRows(again.Pid(), {{"Weather map", {false, 2}}, {"News", {true, 3}}}));
  EXPECT_TRUE(ExitViaMenu(again, kExitMs));
}

// A browser busy with its own work (its thread inside the handler of a posted message for 3 s,
// as while it loads a page) when the pop-up's row is unticked and ticked again: the put-back and
// the second push wait in its queue behind each other, and after the exit the window is back
// exactly as it opened.
TEST_F(EndToEnd, ABusyBrowsersPopupPutBackAndPushedAwayAgainIsBackExactlyAfterTheExit) {
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kAd}, " --hang 4000:3000");
  ASSERT_TRUE(WaitSuppressed(kAd));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  ASSERT_TRUE(WaitRows(pid, {{"Big sale", {true, 0}}}));
  TBrowserWindow ad;
  ASSERT_TRUE(FindBrowserWindow(kAd.title, ad));
  auto busy = [&] {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(ad.handle, WM_NULL, 0, 0, SMTO_NORMAL, 20, &result) == 0;
  };
  ASSERT_TRUE(WaitUntil(busy, kStartMs)) << "the browser never got busy";

  const HWND list = ListViewOf(MainWindow(pid));
  ASSERT_TRUE(SetRowChecked(list, FindRow(Rows(pid), "Big sale"), false));
  ASSERT_TRUE(WaitRows(pid, {{"Big sale", {false, 2}}}));
  ASSERT_TRUE(SetRowChecked(list, FindRow(Rows(pid), "Big sale"), true));
  ASSERT_TRUE(WaitRows(pid, {{"Big sale", {true, 0}}}));
  ASSERT_TRUE(busy()) << "the browser took the requests in time: nothing waited in its queue";

  ASSERT_TRUE(WaitUntil([&] { return !busy(); }, kStartMs)) << "the browser stayed busy";
  EXPECT_TRUE(WaitSuppressed(kAd)) << "pushed away again once the browser got to it";
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  EXPECT_TRUE(AsOpened(kAd));
}

// Pages that put their window back on screen after it was pushed away, and browsers that take
// the push late: where the push puts a window is known, not taken from what is seen first.
class PushedAway : public EndToEnd {
protected:
  // Watches the page's window for `ms`: how many times it was seen pushed away after having been
  // on the screen, and the longest it stayed on the screen at a stretch.
  void Watch(const TPage& page, DWORD ms, int& pushes, DWORD& longestOnScreen) {
    pushes = 0;
    longestOnScreen = 0;
    bool away = true;
    DWORD backAt = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
      TBrowserWindow w;
      if (FindBrowserWindow(page.title, w)) {
        const DWORD now = GetTickCount();
        if (w.Suppressed() && !away) {
          away = true;
          ++pushes;
        } else if (!w.Suppressed() && away) {
          away = false;
          backAt = now;
        }
        if (!away) longestOnScreen = std::max(longestOnScreen, now - backAt);
      }
      Sleep(5);
    }
  }
  // True while the window's thread is inside a handler: it does not take a sent message.
  static bool Busy(HWND window) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 20, &result) == 0;
  }
};

// A page that moves its window back 150 ms after each push (a timer calling moveTo and resizeTo)
// is pushed away again each time, at the pass after it came back; after the exit it is back at
// its newest place, with its own title.
TEST_F(PushedAway, APageThatMovesItselfBackAfterEachPushIsPushedAwayEachTime) {
  const TPage page{"name=back,kind=popup,title=Come back{ie},comeback=150,x=150,y=120,w=500,h=400",
                   "Come back - Microsoft Internet Explorer", Bounds(150, 120, 500, 400)};
  TProcess& nimbrel = StartNimbrel();
  StartBrowser({&page});
  ASSERT_TRUE(WaitPage(
      page, [](const TBrowserWindow& w) { return w.Suppressed(); }, kActMs));
  int pushes = 0;
  DWORD longest = 0;
  Watch(page, 5000, pushes, longest);
  // A tick is 500 ms; on a loaded machine one may come late, never four times as late.
  EXPECT_LE(longest, 2000u) << "stayed on the screen";
  EXPECT_GE(pushes, 3) << "pushed away again after coming back";
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  EXPECT_TRUE(AsOpened(page));
}

// A page that puts its size back at once, where the push moved it, twice: the push that did not
// hold is made again, the third one holds, and after the exit the window is back as it opened
// (the rectangle at the push's place is no place of its own).
TEST_F(PushedAway, APageThatPutsItsSizeBackAtOnceIsPushedAwayAgain) {
  const TPage page{"name=size,kind=popup,title=Keep size{ie},keepsize=2,x=120,y=160,w=300,h=250",
                   "Keep size - Microsoft Internet Explorer", Bounds(120, 160, 300, 250)};
  TProcess& nimbrel = StartNimbrel();
  StartBrowser({&page});
  // Pushed away, it stays away (for three ticks).
  DWORD awaySince = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        TBrowserWindow w;
        const bool away = FindBrowserWindow(page.title, w) && w.Suppressed() && w.atBottom;
        if (!away) awaySince = 0;
        if (away && awaySince == 0) awaySince = GetTickCount();
        return away && GetTickCount() - awaySince >= 1500;
      },
      kActMs + 1500))
      << "never stayed away";
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  EXPECT_TRUE(AsOpened(page));
}

// A browser busy from the moment its pop-up shows takes the push late; meanwhile its page moves
// the window. The window is pushed away once the browser gets to it, and after the exit it is
// back where its page put it.
TEST_F(PushedAway, ABusyBrowsersPageThatMovesTheWindowBeforeThePushLandsGetsThatPlaceBack) {
  const TPage page{
      "name=busy,kind=popup,at=500,title=Busy sale{ie},busymove=300:200:400:300,x=150,y=120,"
      "w=500,h=400",
      "Busy sale - Microsoft Internet Explorer", Bounds(150, 120, 500, 400)};
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  StartBrowser({&page}, " --hang 500:4000");
  ASSERT_TRUE(WaitRows(pid, {{"Busy sale", {true, 0}}}));
  TBrowserWindow w;
  ASSERT_TRUE(FindBrowserWindow(page.title, w));
  ASSERT_TRUE(Busy(w.handle)) << "the browser took the push in time";
  ASSERT_EQ(RectText(w.rect), RectText(page.rect)) << "the page moved before the push was asked";
  ASSERT_TRUE(WaitUntil([&] { return !Busy(w.handle); }, kStartMs)) << "the browser stayed busy";
  EXPECT_TRUE(WaitSuppressed(page));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  ASSERT_TRUE(FindBrowserWindow(page.title, w));
  EXPECT_EQ(w.title, page.title);
  EXPECT_EQ(RectText(w.rect), RectText(Bounds(300, 200, 400, 300)));
}

// A maximized pop-up whose browser is busy right after it has left the maximized state, between
// the push's two requests, is looked at meanwhile; after the exit it is back maximized at its
// maximized rectangle.
TEST_F(PushedAway, AMaximizedPopupLookedAtBetweenThePushsTwoRequestsComesBackMaximized) {
  const TPage page{
      "name=wide,kind=popup,title=Wide sale{ie},max=1,restorestall=1500,x=150,y=120,w=500,h=400",
      "Wide sale - Microsoft Internet Explorer", Bounds(150, 120, 500, 400)};
  // Windows sets the maximized style before it moves the window, so a look from outside can
  // see the style with the old rectangle: maximized means both.
  const auto maximized = [&page](const TBrowserWindow& w) {
    return w.zoomed && !EqualRect(&w.rect, &page.rect);
  };
  StartBrowser({&page});
  TBrowserWindow opened;
  ASSERT_TRUE(WaitPage(page, maximized, kStartMs, &opened));
  TProcess& nimbrel = StartNimbrel();
  TBrowserWindow w;
  ASSERT_TRUE(WaitPage(
      page, [](const TBrowserWindow& w) { return !w.zoomed && w.rect.left != 0; }, kActMs, &w))
      << "never seen between the two requests";
  ASSERT_TRUE(Busy(w.handle));
  ASSERT_TRUE(WaitUntil([&] { return !Busy(w.handle); }, kStartMs)) << "the browser stayed busy";
  EXPECT_TRUE(WaitSuppressed(page));
  Sleep(600);  // a tick that looks at it pushed away
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  ASSERT_TRUE(WaitPage(page, maximized, kActMs, &w))
      << "back at " << RectText(w.rect) << " not maximized";
  EXPECT_EQ(RectText(w.rect), RectText(opened.rect));
  EXPECT_EQ(w.title, page.title);
}

// 60 pop-ups of one browser thread that is busy for 4 s from the moment they show: every pass
// that writes a title to one of them waits for the browser up to the bound of a send. The program
// answers within 100 ms throughout, and once the browser has got to them, every pop-up is pushed
// away, and back as it opened after the exit.
TEST_F(PushedAway, TheProgramAnswersWhileABusyBrowserThreadHasSixtyPopups) {
  constexpr int kPopups = 60;
  std::vector<std::string> layouts, titles;
  std::vector<TPage> pages;
  for (int i = 0; i < kPopups; ++i) {
    const std::string n = std::to_string(i);
    layouts.push_back("name=p" + n + ",kind=popup,at=500,title=Sale " + n +
                      "{ie},x=" + std::to_string(20 + 7 * i) + ",y=" + std::to_string(30 + 5 * i) +
                      ",w=300,h=200");
    titles.push_back("Sale " + n + " - Microsoft Internet Explorer");
  }
  for (int i = 0; i < kPopups; ++i)
    pages.push_back(
        TPage{layouts[i].c_str(), titles[i].c_str(), Bounds(20 + 7 * i, 30 + 5 * i, 300, 200)});
  std::vector<const TPage*> opened;
  for (const TPage& page : pages) opened.push_back(&page);
  TProcess& nimbrel = StartNimbrel();
  const HWND main = MainWindow(nimbrel.Pid());
  ASSERT_NE(main, nullptr);
  StartBrowser(opened, " --hang 500:4000");
  TBrowserWindow first;
  ASSERT_TRUE(WaitPage(
      pages[0], [](const TBrowserWindow&) { return true; }, kStartMs, &first));
  ASSERT_TRUE(WaitUntil([&] { return Busy(first.handle); }, kStartMs)) << "never busy";
  DWORD slowest = 0;
  int asked = 0;
  while (Busy(first.handle)) {
    const DWORD before = GetTickCount();
    DWORD_PTR result = 0;
    ASSERT_NE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result), 0);
    slowest = std::max(slowest, GetTickCount() - before);
    ++asked;
    Sleep(20);
  }
  EXPECT_GT(asked, 20);
  EXPECT_LE(slowest, 100u) << "the program did not answer";
  // The pages whose window does not show `ok` (one look at the desktop for all of them).
  auto others = [&](const std::function<bool(const TPage&, const TBrowserWindow&)>& ok) {
    std::vector<std::string> left;
    const std::vector<TBrowserWindow> windows = BrowserWindows();
    for (const TPage& page : pages) {
      const auto w = std::find_if(windows.begin(), windows.end(), [&](const TBrowserWindow& w) {
        return w.title == page.title || w.title == kSuppressionMark + std::string(page.title);
      });
      if (w == windows.end() || !ok(page, *w))
        left.push_back(w == windows.end() ? std::string(page.title)
                                          : "\"" + w->title + "\" at " + RectText(w->rect));
    }
    return left;
  };
  auto away = [](const TPage&, const TBrowserWindow& w) { return w.Suppressed() && w.atBottom; };
  std::vector<std::string> left;
  EXPECT_TRUE(WaitUntil([&] { return (left = others(away)).empty(); }, kActMs, 50))
      << left.size() << " not pushed away, the first " << left.front();
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  left = others([](const TPage& page, const TBrowserWindow& w) {
    return w.title == page.title && SameRect(w.rect, page.rect) && w.visible;
  });
  EXPECT_TRUE(left.empty()) << left.size() << " not as they opened, the first " << left.front();
}

// Logging off ends the program as its exit command does. wineboot visits the processes in the
// order of their ids; a window that refuses the session end, in a process after Nimbrel's and
// before the browser's, stops the logoff there, so the browser outlives it.
TEST_F(EndToEnd, LogoffEndsLikeTheExitCommand) {
  TProcess& nimbrel = StartNimbrel();
  // Wine hands out freed ids again, oldest first, as long as enough of them are free: start a
  // process anew until its id comes after `pid`. Windowless processes held to the test's end use
  // up the freed ids in between (a session end does not visit them), so the ids run higher.
  auto startAfter = [&](DWORD pid, const std::function<TProcess&()>& start) -> TProcess& {
    for (int attempt = 0;; ++attempt) {
      TProcess& p = start();
      if (p.Pid() > pid || attempt == 60) return p;
      p.Kill();
      for (int i = 0; i < 10; ++i) Start(Quote(WinePath(NIMBRELCTL_EXE)) + " idle 120000");
    }
  };
  TProcess& guard = startAfter(nimbrel.Pid(), [&]() -> TProcess& {
    return Start(Quote(WinePath(NIMBRELCTL_EXE)) + " block-logoff 30000");
  });
  ASSERT_GT(guard.Pid(), nimbrel.Pid());
  ASSERT_TRUE(WaitUntil(
      [&] { return FindTopLevel(guard.Pid(), "NimbrelCtlSessionGuard") != nullptr; }, kStartMs));
  TProcess& browser = startAfter(guard.Pid(), [&]() -> TProcess& {
    return StartBrowser({&kAd, &kNews});
  });
  ASSERT_GT(browser.Pid(), guard.Pid());
  ASSERT_TRUE(WaitSuppressed(kAd));
  ASSERT_TRUE(ShowMainWindow(nimbrel.Pid(), kActMs));
  ASSERT_TRUE(WaitRows(nimbrel.Pid(), {{"Big sale", {true, 0}}, {"News", {false, 1}}}));
  ASSERT_TRUE(SetRowChecked(ListViewOf(MainWindow(nimbrel.Pid())),
                            FindRow(Rows(nimbrel.Pid()), "News"), true));
  ASSERT_TRUE(WaitSuppressed(kNews));

  TProcess& wineboot = Start("C:\\windows\\system32\\wineboot.exe --end-session");
  ASSERT_TRUE(nimbrel.WaitExit(kExitMs)) << "the session end did not end Nimbrel";
  EXPECT_TRUE(wineboot.WaitExit(kExitMs));
  EXPECT_TRUE(guard.Running()) << "the logoff went past the guard";
  EXPECT_TRUE(AsOpened(kAd));
  EXPECT_TRUE(AsOpened(kNews));
  EXPECT_EQ(Ini("IncludeList", "Caption0"), "News");
  EXPECT_NE(Ini("Locations", "Left"), "<none>");
}

// A settings file that cannot be written (held open without write or delete sharing, as another
// program may hold it): the first failed save shows the error box naming the file and the program
// carries on; a later failure for the same cause shows none. At exit the bounds' save is
// reported the same way and waits for the user; once it is answered the rest of the shutdown
// still happens and the program ends normally.
TEST_F(EndToEnd, AFailedSaveIsReportedOnceAndTheShutdownStillHappens) {
  const std::string ini = folder_ + "Nimbrel.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(L"ExcludeList", L"Caption0", L"Old", Widen(ini).c_str()));
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kAd, &kOfflineAd, &kNews});
  ASSERT_TRUE(WaitSuppressed(kAd));
  ASSERT_TRUE(WaitSuppressed(kOfflineAd));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  ASSERT_TRUE(
      WaitRows(pid, {{"Big sale", {true, 0}}, {"Offline ad", {true, 0}}, {"News", {false, 1}}}));
  HANDLE held = CreateFileW(Widen(ini).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  HWND list = ListViewOf(MainWindow(pid));
  ASSERT_TRUE(SetRowChecked(list, FindRow(Rows(pid), "Big sale"), false));
  TMessageBox box;
  ASSERT_TRUE(WaitForMessageBox(pid, kActMs, box)) << "no error box for the failed save";
  EXPECT_EQ(box.caption, "Nimbrel");
  EXPECT_EQ(box.text, ini + " に書き込めません.");
  PressOk(box.window);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box.window); }, kActMs));
  EXPECT_TRUE(WaitUntil([&] { return bool(AsOpened(kAd)); }, kActMs)) << "the program carries on";
  ASSERT_TRUE(SetRowChecked(list, FindRow(Rows(pid), "News"), true));
  EXPECT_TRUE(WaitSuppressed(kNews));
  EXPECT_FALSE(WaitForMessageBox(pid, 1500, box)) << "a second box for the same cause";

  // The exit's save fails too: it is reported again, whatever was shown before, saying which file
  // and why, and waits for Retry or Cancel.
  ASSERT_TRUE(ChooseMenuItem(pid, 'x', kActMs));
  const std::string exitText = ini + " に書き込めません (";
  for (int retry = 0; retry < 2; ++retry) {
    ASSERT_TRUE(WaitForMessageBox(pid, kActMs, box)) << "no error box at exit, retry " << retry;
    EXPECT_EQ(box.caption, "Nimbrel");
    EXPECT_EQ(box.text.substr(0, exitText.size()), exitText) << box.text;
    EXPECT_NE(box.text.find("[再試行]"), std::string::npos) << box.text;
    EXPECT_FALSE(nimbrel.WaitExit(1500)) << "the program ended without waiting for the box";
    EXPECT_TRUE(IsWindowVisible(box.window)) << "the box closed on its own";
    // The second Retry comes once the file is let go.
    if (retry == 1) CloseHandle(held);
    PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(IDRETRY, BN_CLICKED), 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box.window); }, kActMs));
  }
  ASSERT_TRUE(nimbrel.WaitExit(kExitMs)) << "the program did not end after the retry";
  EXPECT_FALSE(WaitForMessageBox(pid, 0, box)) << box.text;
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  EXPECT_TRUE(AsOpened(kAd));
  EXPECT_TRUE(AsOpened(kOfflineAd));
  EXPECT_TRUE(AsOpened(kNews));
  EXPECT_EQ(IniKeys("ExcludeList"), (std::vector<std::string>{"Caption0", "Caption1"}));
  EXPECT_EQ(Ini("ExcludeList", "Caption0"), "Old");
  EXPECT_EQ(Ini("ExcludeList", "Caption1"), "Big sale");
  EXPECT_EQ(Ini("IncludeList", "Caption0"), "News");
  EXPECT_NE(Ini("Locations", "Left"), "<none>");
  EXPECT_EQ(GetFileAttributesW(Widen((ini + ".tmp")).c_str()), INVALID_FILE_ATTRIBUTES);
}

// Another program holding the settings file for a moment (open without delete sharing, which
// refuses the file's replacement) delays a save and does not fail it: the rule is on disk soon
// after the file is let go, and no box shows.
TEST_F(EndToEnd, ASaveWaitsOutAShortHoldOnTheFile) {
  const std::string ini = folder_ + "Nimbrel.ini";
  WriteBytes(ini, "[Other]\r\nkeep=1\r\n");
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kWeather});
  ASSERT_TRUE(WaitSuppressed(kWeather));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  ASSERT_TRUE(WaitRows(pid, {{"Weather map", {true, 0}}}));
  held_ = CreateFileW(Widen(ini).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held_, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetRowChecked(ListViewOf(MainWindow(pid)), 0, false));
  Sleep(1500);
  CloseHandle(held_);
  held_ = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(WaitUntil(
      [&] { return FileBytes(ini).find("Caption0=Weather map\r\n") != std::string::npos; }, 4000))
      << "the rule was not on disk within 4 s of the release";
  TMessageBox box;
  EXPECT_FALSE(WaitForMessageBox(pid, 0, box)) << box.text;
  EXPECT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(Ini("Other", "keep"), "1");
}

// A rule is on disk within a second of the change: a program killed 1.5 s later has kept it, and
// the next start follows it.
TEST_F(EndToEnd, ARuleIsKeptThroughAKill) {
  TProcess& killed = StartNimbrel();
  StartBrowser({&kWeather, &kNews});
  ASSERT_TRUE(WaitSuppressed(kWeather));
  ASSERT_TRUE(ShowMainWindow(killed.Pid(), kActMs));
  ASSERT_TRUE(WaitRows(killed.Pid(), {{"Weather map", {true, 0}}, {"News", {false, 1}}}));
  ASSERT_TRUE(SetRowChecked(ListViewOf(MainWindow(killed.Pid())),
                            FindRow(Rows(killed.Pid()), "Weather map"), false));
  Sleep(1500);
  ASSERT_TRUE(TerminateProcess(killed.Handle(), 1));
  ASSERT_TRUE(killed.WaitExit(kExitMs));
  EXPECT_EQ(IniKeys("ExcludeList"), std::vector<std::string>{"Caption0"});
  EXPECT_EQ(Ini("ExcludeList", "Caption0"), "Weather map");

  TProcess& next = StartNimbrel();
  ASSERT_TRUE(ShowMainWindow(next.Pid(), kActMs));
  EXPECT_TRUE(WaitRows(next.Pid(), {{"Weather map", {false, 2}}, {"News", {false, 1}}}));
  EXPECT_TRUE(AsOpened(kWeather));
  EXPECT_TRUE(ExitViaMenu(next, kExitMs));
}

// Check boxes turned on and off 200 times in 2 s, and the program killed at a random moment, again
// and again: every time the file is whole, the section of another program is kept byte for
// byte, and each list is as it was before or after some change.
TEST_F(EndToEnd, AStormOfChangesKilledAtAnyMomentLeavesAWholeFile) {
  const std::string ini = folder_ + "Nimbrel.ini";
  const std::string other = "[Other]\r\nkeep=日本語 \xF0\x40\r\n";
  WriteBytes(ini, other +
                      "[ExcludeList]\r\nCaption0=Keep A\r\nCaption1=Keep B\r\n"
                      "[IncludeList]\r\nCaption0=Keep C\r\nCaption1=Keep D\r\n");
  const std::vector<std::string> excluded{"Keep A", "Keep B"}, included{"Keep C", "Keep D"};
  auto with = [](std::vector<std::string> list, const char* rule) {
    list.push_back(rule);
    return list;
  };
  StartBrowser({&kWeather, &kNews});
  const unsigned seed = GetTickCount();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  constexpr int kRounds = 4, kChanges = 200;
  constexpr DWORD kStormMs = 2000;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TProcess& nimbrel = StartNimbrel();
    const DWORD pid = nimbrel.Pid();
    EXPECT_EQ(GetFileAttributesW(Widen((ini + ".tmp")).c_str()), INVALID_FILE_ATTRIBUTES)
        << "a temporary file left by the kill is removed at start";
    ASSERT_TRUE(ShowMainWindow(pid, kActMs));
    std::vector<TRow> rows;
    ASSERT_TRUE(WaitUntil(
        [&] {
          rows = Rows(pid);
          return rows.size() == 2 && FindRow(rows, "Weather map") >= 0 &&
                 FindRow(rows, "News") >= 0;
        },
        kActMs));
    HWND list = ListViewOf(MainWindow(pid));
    const DWORD killAt = std::uniform_int_distribution<DWORD>(0, kStormMs + 500)(random);
    const DWORD start = GetTickCount();
    for (int i = 0; i < kChanges && GetTickCount() - start < killAt; ++i) {
      const DWORD due = static_cast<DWORD>(i) * kStormMs / kChanges;
      const DWORD now = GetTickCount() - start;
      if (now < due) Sleep(std::min(due, killAt) - now);
      if (GetTickCount() - start >= killAt) break;
      TRow& row = rows[static_cast<size_t>(FindRow(rows, i % 2 ? "News" : "Weather map"))];
      const int index = static_cast<int>(&row - rows.data());
      row.checked = !row.checked;
      SetRowChecked(list, index, row.checked);
    }
    const DWORD now = GetTickCount() - start;
    if (now < killAt) Sleep(killAt - now);
    ASSERT_TRUE(TerminateProcess(nimbrel.Handle(), 1));
    ASSERT_TRUE(nimbrel.WaitExit(kExitMs));

    const std::string bytes = FileBytes(ini);
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
    ASSERT_TRUE(ParseSettings(bytes, sections)) << bytes;
    EXPECT_EQ(bytes.substr(0, other.size()), other);
    ASSERT_EQ(sections.size(), 3u) << bytes;
    EXPECT_EQ(sections[1].first, "ExcludeList");
    EXPECT_EQ(sections[2].first, "IncludeList");
    const auto& exclude = sections[1].second;
    const auto& include = sections[2].second;
    EXPECT_TRUE(exclude == excluded || exclude == with(excluded, "Weather map")) << bytes;
    EXPECT_TRUE(include == included || include == with(included, "News")) << bytes;
  }
}

// Where the folder beside the program cannot keep the settings (here a folder stands in the
// file's place), the rules go to the per-user file without an error box, and the next start
// reads them from there.
TEST_F(EndToEnd, AFolderThatCannotKeepTheSettingsSendsThemToThePerUserFile) {
  ASSERT_TRUE(CreateDirectoryW(Widen((folder_ + "Nimbrel.ini")).c_str(), nullptr));
  const std::string perUser = appData_ + "\\Nimbrel\\Nimbrel.ini";
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kWeather});
  ASSERT_TRUE(WaitSuppressed(kWeather));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  ASSERT_TRUE(WaitRows(pid, {{"Weather map", {true, 0}}}));
  ASSERT_TRUE(SetRowChecked(ListViewOf(MainWindow(pid)), 0, false));
  EXPECT_TRUE(WaitUntil(
      [&] { return FileBytes(perUser).find("Caption0=Weather map") != std::string::npos; }, 1500))
      << "the rule was not saved in the per-user file within 1.5 s";
  TMessageBox box;
  EXPECT_FALSE(WaitForMessageBox(pid, 500, box)) << box.text;
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs)) << "the exit did not end the program";
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  ASSERT_TRUE(ParseSettings(FileBytes(perUser), sections));
  ASSERT_EQ(sections.size(), 2u) << FileBytes(perUser);
  EXPECT_EQ(sections[0].first, "ExcludeList");
  EXPECT_EQ(sections[1].first, "Locations");

  TProcess& next = StartNimbrel();
  ASSERT_TRUE(ShowMainWindow(next.Pid(), kActMs));
  EXPECT_TRUE(WaitRows(next.Pid(), {{"Weather map", {false, 2}}}));
  EXPECT_TRUE(AsOpened(kWeather));
  EXPECT_FALSE(WaitForMessageBox(next.Pid(), 0, box)) << box.text;
  EXPECT_TRUE(ExitViaMenu(next, kExitMs));
}

// The end of a run writes the rules and the bounds of both windows (the main window's and the
// rules window's) in one replacement of the file: with the file held, one box, not one per window.
TEST_F(EndToEnd, TheExitWritesEverythingInOneReplacement) {
  const std::string ini = folder_ + "Nimbrel.ini";
  const std::string stored = "[ExcludeList]\r\nCaption0=Old\r\n";
  WriteBytes(ini, stored);
  StartBrowser({&kWeather});
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TProcess& nimbrel = StartNimbrel();
    const DWORD pid = nimbrel.Pid();
    ASSERT_TRUE(WaitSuppressed(kWeather));
    ASSERT_TRUE(ChooseMenuItem(pid, 'r', kActMs));
    TRulesWindow rules;
    ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));
    if (run == 0) {
      held_ = CreateFileW(Widen(ini).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          0, nullptr);
      ASSERT_NE(held_, INVALID_HANDLE_VALUE);
      ASSERT_TRUE(ShowMainWindow(pid, kActMs));
      ASSERT_TRUE(WaitRows(pid, {{"Weather map", {true, 0}}}));
      ASSERT_TRUE(SetRowChecked(ListViewOf(MainWindow(pid)), 0, false));
      TMessageBox box;
      ASSERT_TRUE(WaitForMessageBox(pid, kActMs, box)) << "no box for the failed save";
      PressOk(box.window);
      ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box.window); }, kActMs));
      ASSERT_TRUE(ChooseMenuItem(pid, 'x', kActMs));
      EXPECT_EQ(AnswerWriteErrors(pid), 1);
      ASSERT_TRUE(nimbrel.WaitExit(kExitMs));
      CloseHandle(held_);
      held_ = INVALID_HANDLE_VALUE;
      EXPECT_EQ(FileBytes(ini), stored);
    } else {
      ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
      EXPECT_EQ(Ini("ExcludeList", "Caption0"), "Old");
      EXPECT_EQ(IniKeys("Locations"), (std::vector<std::string>{"Left", "Top", "Width", "Height"}));
      EXPECT_EQ(IniKeys("RulesLocations"),
                (std::vector<std::string>{"Left", "Top", "Width", "Height"}));
    }
  }
}

// A settings file beside the program that holds rules but is not to be written there: marked
// read-only by the user. The per-user file starts as its whole copy, so a run that changes nothing
// (its only write is the window's bounds) leaves the rules in the per-user file, and they act at
// the next start too; the file beside the program stays as it was, its attribute included.
// (Another program's hold on the file is a moment, not a reason to move: SettingsFile tests.)
TEST_F(EndToEnd, TheFirstPerUserFileStartsWithTheRulesOfTheFileBesideTheProgram) {
  const std::string ini = folder_ + "Nimbrel.ini";
  const std::string beside = "[Other]\r\nkeep=1\r\n[IncludeList]\r\nCaption0=News\r\n";
  const std::string perUser = appData_ + "\\Nimbrel\\Nimbrel.ini";
  StartBrowser({&kNews});
  WriteBytes(ini, beside);
  ASSERT_TRUE(SetFileAttributesW(Widen(ini).c_str(), FILE_ATTRIBUTE_READONLY));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TProcess& nimbrel = StartNimbrel();
    EXPECT_TRUE(WaitSuppressed(kNews)) << "the rule beside the program does not act";
    TMessageBox box;
    EXPECT_FALSE(WaitForMessageBox(nimbrel.Pid(), 0, box)) << box.text;
    ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
    EXPECT_TRUE(AsOpened(kNews));
    EXPECT_EQ(ProfileString(perUser, "IncludeList", "Caption0", "<none>"), "News");
    EXPECT_EQ(ProfileString(perUser, "Other", "keep", "<none>"), "1");
    EXPECT_NE(ProfileString(perUser, "Locations", "Left", "<none>"), "<none>");
  }
  EXPECT_EQ(FileBytes(ini), beside);
  EXPECT_EQ(GetFileAttributesW(Widen(perUser).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(GetFileAttributesW(Widen(ini).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  SetFileAttributesW(Widen(ini).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A settings file that is there but cannot be read (another process holds it open without read
// sharing) is not taken for an empty one: the user is told at start, with the file and the reason;
// the program runs without its rules and never writes over it. A rule made in that run waits in
// memory and is saved, together with the rules of the file, once the file can be read.
TEST_F(EndToEnd, ASettingsFileThatCannotBeReadIsReportedAndNeverWrittenOver) {
  const std::string ini = folder_ + "Nimbrel.ini";
  const std::string stored =
      "[Other]\r\nkeep=1\r\n[IncludeList]\r\nCaption0=News\r\n"
      "[Locations]\r\nLeft=300\r\nTop=200\r\nWidth=220\r\nHeight=180\r\n";
  WriteBytes(ini, stored);
  StartBrowser({&kAd, &kNews});
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    HoldSettingsFileUnreadable();
    TProcess& nimbrel = StartNimbrel();
    const DWORD pid = nimbrel.Pid();
    TMessageBox box;
    // Another program's hold is a moment: read again every second, reported once it has lasted
    // 10 s.
    ASSERT_TRUE(WaitForMessageBox(pid, 10000 + kActMs, box)) << "no box for the unreadable file";
    EXPECT_EQ(box.caption, "Nimbrel");
    const std::string expected = ini + " を読み込めません (";
    EXPECT_EQ(box.text.substr(0, expected.size()), expected) << box.text;
    PressOk(box.window);
    ASSERT_TRUE(WaitSuppressed(kAd)) << "the program does not run on";
    ASSERT_TRUE(ShowMainWindow(pid, kActMs));
    ASSERT_TRUE(WaitRows(pid, {{"Big sale", {true, 0}}, {"News", {false, 1}}}))
        << "a rule of the unreadable file acts";
    ASSERT_TRUE(SetRowChecked(ListViewOf(MainWindow(pid)), FindRow(Rows(pid), "Big sale"), false));
    EXPECT_TRUE(WaitUntil([&] { return bool(AsOpened(kAd)); }, kActMs));
    EXPECT_FALSE(WaitForMessageBox(pid, 1500, box)) << "a second box for the same cause";
    if (run == 0) {
      // Still locked at the exit: the file is left byte for byte as it was.
      ASSERT_TRUE(ChooseMenuItem(pid, 'x', kActMs));
      for (const std::string& text : AnswerBoxes(pid, IDCANCEL))
        EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
      ASSERT_TRUE(nimbrel.WaitExit(kExitMs));
      ReleaseSettingsFile();
      EXPECT_EQ(FileBytes(ini), stored);
      EXPECT_FALSE(FileExists(ini + ".tmp"));
    } else {
      // Readable again: the next try of the save, by itself, takes in the rules of the file (they
      // act at once) and saves the rule of the run after them.
      ReleaseSettingsFile();
      EXPECT_TRUE(WaitSuppressed(kNews, 10000)) << "the file's rules were not taken in";
      EXPECT_TRUE(WaitUntil(
          [&] { return FileBytes(ini).find("Caption0=Big sale\r\n") != std::string::npos; },
          kActMs));
      EXPECT_FALSE(WaitForMessageBox(pid, 0, box)) << box.text;
      ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
      EXPECT_EQ(Ini("Other", "keep"), "1");
      EXPECT_EQ(Ini("IncludeList", "Caption0"), "News");
      EXPECT_EQ(Ini("ExcludeList", "Caption0"), "Big sale");
    }
  }
}

// A close request to every window but the application's: the main window only hides, as its
// close box does; the hidden windows ignore it, so the icon and the passes go on. Then the close
// request to every window, as taskkill without /F sends it: the program ends as its exit command
// does.
TEST_F(EndToEnd, ACloseRequestEndsLikeTheExitCommandAndHiddenWindowsIgnoreIt) {
  TProcess& nimbrel = StartWithARuleMade();
  const DWORD pid = nimbrel.Pid();
  HWND app = FindTopLevel(pid, "NimbrelApplication");
  ASSERT_NE(app, nullptr);
  std::vector<std::pair<HWND, std::string>> ours;
  for (HWND w : TopLevelWindows(pid)) {
    if (ClassOf(w).compare(0, 7, "Nimbrel") == 0) ours.emplace_back(w, ClassOf(w));
  }

  ASSERT_GT(PostCloseRequest(pid, app), 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(MainWindow(pid)); }, kActMs))
      << "the main window did not hide";
  // The double-click is queued behind the close requests: once it has shown the main window,
  // every one of them has been handled.
  ASSERT_TRUE(ShowMainWindow(pid, kActMs)) << "the icon no longer answers";
  for (const auto& [window, className] : ours)
    EXPECT_TRUE(IsWindow(window)) << "a window of the class " << className << " was destroyed";
  StartBrowser({&kWeather});
  EXPECT_TRUE(WaitSuppressed(kWeather)) << "no pass suppressed a new pop-up";
  EXPECT_TRUE(nimbrel.Running());

  ASSERT_GT(PostCloseRequest(pid), 0);
  ASSERT_TRUE(nimbrel.WaitExit(kExitMs)) << "the close request did not end Nimbrel";
  ExpectEndedLikeTheExitCommand(nimbrel);
  EXPECT_TRUE(AsOpened(kWeather));
}

// Restart Manager (an installer or an updater closing the program) sends the session-end
// messages with ENDSESSION_CLOSEAPP and then lets the process go on: it ends on its own, as its
// exit command ends it.
TEST_F(EndToEnd, RestartManagerEndsLikeTheExitCommand) {
  TProcess& nimbrel = StartWithARuleMade();
  ASSERT_TRUE(SendSessionEnd(nimbrel.Pid(), ENDSESSION_CLOSEAPP, kActMs))
      << "a window refused to end";
  ASSERT_TRUE(nimbrel.WaitExit(kExitMs)) << "Nimbrel went on after the session end";
  ExpectEndedLikeTheExitCommand(nimbrel);
}

// The icon's menu still opens while the exit's error box waits for the user (it comes once the
// window list has gone, while the bounds are written). What is chosen there does nothing: no window
// is closed, the main window stays hidden, and the program ends normally once the boxes are
// answered.
TEST_F(EndToEnd, TheIconsMenuWhileTheExitsErrorBoxesWaitDoesNothing) {
  TProcess& nimbrel = StartWithTheSettingsFileHeld();
  const DWORD pid = nimbrel.Pid();

  ASSERT_TRUE(ChooseMenuItem(pid, 'x', kActMs));
  const int boxes = AnswerWriteErrors(pid, [&](int box) {
    // Close all ads, Show, then Exit again; each menu opens only once the command before it
    // has been carried out.
    for (char key : {'c', 's', 'x'}) {
      EXPECT_TRUE(ChooseMenuItem(pid, key, kActMs)) << "no menu for '" << key << "' at box " << box;
    }
    EXPECT_FALSE(IsWindowVisible(MainWindow(pid))) << "the main window showed at box " << box;
  });
  ASSERT_TRUE(nimbrel.WaitExit(kExitMs)) << "the program did not end after the boxes";
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(AsOpened(kAd));
  EXPECT_TRUE(AsOpened(kNews));
  EXPECT_EQ(Ini("ExcludeList", "Caption0"), "Old");
}

// The session ends while the settings file cannot be written: every window is put back before
// the error box shows (the box may wait until the system gives up on the program), and no pass
// suppresses a pop-up that opens under the box.
TEST_F(EndToEnd, ASessionEndWithAnUnwritableFilePutsTheWindowsBackBeforeItsBox) {
  TProcess& nimbrel = StartWithTheSettingsFileHeld();
  const DWORD pid = nimbrel.Pid();

  // The logoff's sends wait for the boxes: another process makes them.
  TProcess& logoff = Start(Quote(WinePath(NIMBRELCTL_EXE)) + " --pid " + std::to_string(pid) +
                           " --timeout 60000 end-session logoff");
  const int boxes = AnswerWriteErrors(pid, [&](int box) {
    if (box != 1) return;
    EXPECT_TRUE(AsOpened(kAd)) << "the box came before the pop-up was put back";
    StartBrowser({&kWeather});
    ASSERT_TRUE(WaitPage(
        kWeather, [](const TBrowserWindow&) { return true; }, kStartMs));
    Sleep(1100);  // the window events and two ticks would have suppressed it by now
    EXPECT_TRUE(AsOpened(kWeather)) << "a pass ran under the box";
  });
  EXPECT_EQ(boxes, 1);
  ASSERT_TRUE(nimbrel.WaitExit(kExitMs)) << "the session end did not end Nimbrel";
  EXPECT_TRUE(logoff.WaitExit(kExitMs));
  EXPECT_EQ(logoff.ExitCode(), 0u);
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  EXPECT_TRUE(AsOpened(kAd));
  EXPECT_TRUE(AsOpened(kNews));
  EXPECT_TRUE(AsOpened(kWeather));
  EXPECT_EQ(Ini("ExcludeList", "Caption0"), "Old");
}

// A real browser that nobody here wrote: Wine's Internet Explorer keeps its rebar directly in its
// frame. Its title has no suffix, so it counts as loading for 4 s; after that it is an ordinary
// window, left as it is and listed as such, and the exit changes nothing about it.
TEST_F(EndToEnd, WinesOwnInternetExplorerIsLeftAlone) {
  TProcess& nimbrel = StartNimbrel();
  TProcess& ie = Start(Quote(kWineIExplore) + " about:blank");
  HWND frame = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (frame = FindTopLevel(ie.Pid(), "IEFrame")) && IsWindowVisible(frame); },
      kStartMs))
      << "Wine's Internet Explorer showed no window";
  const TBrowserWindow opened = DescribeBrowserWindow(frame);
  ASSERT_FALSE(opened.title.empty());

  // Past the loading rule's 4 s and a few ticks more, the window stays exactly as it opened.
  TBrowserWindow seen = opened;
  const bool touched = WaitUntil(
      [&] {
        seen = DescribeBrowserWindow(frame);
        return seen.title != opened.title || !SameRect(seen.rect, opened.rect);
      },
      6000, 50);
  EXPECT_FALSE(touched) << "the window became \"" << seen.title << "\" at " << RectText(seen.rect);
  ASSERT_TRUE(ShowMainWindow(nimbrel.Pid(), kActMs));
  EXPECT_TRUE(WaitRows(nimbrel.Pid(), {{opened.title, {false, 1}}}));

  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  seen = DescribeBrowserWindow(frame);
  EXPECT_EQ(seen.title, opened.title);
  EXPECT_TRUE(SameRect(seen.rect, opened.rect)) << RectText(seen.rect);
}

// A browser busy for a moment when the exit gives its title back (it takes 400 ms over the
// write): the exit waits for it, so the title is the browser's own once the program has ended.
TEST_F(EndToEnd, ABrowserSlowToTakeTheExitsTitleWriteGetsItsTitleBack) {
  TProcess& nimbrel = StartNimbrel();
  StartBrowser({&kSlowAd});
  ASSERT_TRUE(WaitSuppressed(kSlowAd));
  Sleep(600);  // a tick after the mark was written
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  EXPECT_TRUE(AsOpened(kSlowAd));
}

// A killed program writes nothing and restores nothing; the next run puts the window it left
// suppressed back as it truly was.
TEST_F(EndToEnd, TheNextRunRepairsWhatAKilledRunLeftSuppressed) {
  TProcess& killed = StartNimbrel();
  StartBrowser({&kWeather});
  ASSERT_TRUE(WaitSuppressed(kWeather));
  ASSERT_TRUE(TerminateProcess(killed.Handle(), 1));
  ASSERT_TRUE(killed.WaitExit(kExitMs));
  TBrowserWindow left;
  ASSERT_TRUE(FindBrowserWindow(kWeather.title, left));
  EXPECT_TRUE(left.Suppressed()) << "a killed run cannot restore";

  TProcess& next = StartNimbrel();
  Sleep(1100);  // a few ticks
  ASSERT_TRUE(ExitViaMenu(next, kExitMs));
  EXPECT_TRUE(AsOpened(kWeather));
}

// The rules window, from the icon's menu: a rule removed there acts at once, on a pop-up (its
// exemption gone, it is suppressed again) and on an ordinary window (its rule gone, it comes back),
// with the button and with the Delete key; the file keeps neither after the exit.
TEST_F(EndToEnd, RulesRemovedInTheRulesWindowActAtOnceAndAreGoneFromTheFile) {
  const std::string ini = folder_ + "Nimbrel.ini";
  ASSERT_TRUE(
      WritePrivateProfileStringW(L"ExcludeList", L"Caption0", L"Weather map", Widen(ini).c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"ExcludeList", L"Caption1", L"Kept", Widen(ini).c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"IncludeList", L"Caption0", L"News", Widen(ini).c_str()));
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kWeather, &kNews});
  ASSERT_TRUE(WaitSuppressed(kNews));
  Sleep(600);  // a tick past it: the exempted pop-up stays as it is
  ASSERT_TRUE(AsOpened(kWeather));

  ASSERT_TRUE(ChooseMenuItem(pid, 'r', kActMs));
  TRulesWindow rules;
  ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));
  EXPECT_TRUE(IsWindowVisible(rules.window));
  for (HWND w : TopLevelWindows(pid))
    EXPECT_FALSE(HasTaskbarButton(w)) << ClassOf(w) << " \"" << TitleOf(w) << "\"";
  std::vector<std::string> texts;
  ASSERT_TRUE(ReadListTexts(rules.lists[0], texts));
  EXPECT_EQ(texts, (std::vector<std::string>{"Weather map", "Kept"}));
  ASSERT_TRUE(ReadListTexts(rules.lists[1], texts));
  EXPECT_EQ(texts, std::vector<std::string>{"News"});

  constexpr DWORD kAtOnceMs = 250;
  ASSERT_TRUE(SelectRowsByText(rules.lists[0], {"Weather map"}));
  PressButton(rules.remove[0]);
  EXPECT_TRUE(WaitSuppressed(kWeather, kAtOnceMs)) << "suppressed again at once";
  ASSERT_TRUE(SelectRowsByText(rules.lists[1], {"News"}));
  PressKey(rules.lists[1], VK_DELETE);
  EXPECT_TRUE(WaitUntil([&] { return bool(AsOpened(kNews)); }, kAtOnceMs))
      << AsOpened(kNews).message();
  ASSERT_TRUE(
      WaitUntil([&] { return ReadListTexts(rules.lists[1], texts) && texts.empty(); }, kActMs));
  ASSERT_TRUE(ReadListTexts(rules.lists[0], texts));
  EXPECT_EQ(texts, std::vector<std::string>{"Kept"});

  // Esc hides it; the exit puts the pop-up back and writes what is left.
  PressKey(rules.lists[0], VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(rules.window); }, kActMs));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_TRUE(AsOpened(kWeather));
  EXPECT_EQ(IniKeys("ExcludeList"), std::vector<std::string>{"Caption0"});
  EXPECT_EQ(Ini("ExcludeList", "Caption0"), "Kept");
  EXPECT_TRUE(IniKeys("IncludeList").empty());
  EXPECT_NE(Ini("RulesLocations", "Width"), "<none>") << "the window keeps its bounds";
}

// A caption typed by hand suppresses a matching ordinary window at once; an empty or duplicate one
// is refused with a message in the window (no box), and nothing changes.
TEST_F(EndToEnd, ACaptionAddedByHandInTheRulesWindowSuppressesAtOnce) {
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kNews});
  ASSERT_TRUE(WaitPage(
      kNews, [](const TBrowserWindow& w) { return w.visible; }, kStartMs));
  Sleep(600);
  ASSERT_TRUE(AsOpened(kNews));
  ASSERT_TRUE(ChooseMenuItem(pid, 'r', kActMs));
  TRulesWindow rules;
  ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));

  ASSERT_TRUE(SetEditText(rules.edits[1], "news"));
  PressButton(rules.add[1]);
  EXPECT_TRUE(WaitSuppressed(kNews, 250));
  std::vector<std::string> texts;
  EXPECT_TRUE(
      WaitUntil([&] { return ReadListTexts(rules.lists[1], texts) && texts.size() == 1; }, kActMs));
  EXPECT_EQ(TitleOf(rules.edits[1]), "");

  const struct {
    const char* text;
    const char* message;
  } refused[] = {{"", "キャプションを入力してください。"},
                 {"NEWS", "同じキャプションがすでに一覧にあります。"}};
  for (const auto& r : refused) {
    ASSERT_TRUE(SetEditText(rules.edits[1], r.text));
    PressButton(rules.add[1]);
    EXPECT_TRUE(WaitUntil([&] { return TitleOf(rules.message) == r.message; }, kActMs))
        << TitleOf(rules.message);
    TMessageBox box;
    EXPECT_FALSE(WaitForMessageBox(pid, 0, box)) << box.text;
  }
  ASSERT_TRUE(ReadListTexts(rules.lists[1], texts));
  EXPECT_EQ(texts, std::vector<std::string>{"news"});

  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_TRUE(AsOpened(kNews));
  EXPECT_EQ(Ini("IncludeList", "Caption0"), "news");
}

// Pause puts every window back and suppresses nothing new, however many ticks pass; undone, the
// rules apply again at once.
TEST_F(EndToEnd, PausePutsEveryWindowBackUntilItIsUndone) {
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kAd, &kOfflineAd});
  ASSERT_TRUE(WaitSuppressed(kAd));
  ASSERT_TRUE(WaitSuppressed(kOfflineAd));

  ASSERT_TRUE(ChooseMenuItem(pid, 'p', kActMs));
  EXPECT_TRUE(WaitUntil([&] { return AsOpened(kAd) && AsOpened(kOfflineAd); }, kActMs))
      << AsOpened(kAd).message() << AsOpened(kOfflineAd).message();
  StartBrowser({&kWeather});
  ASSERT_TRUE(WaitPage(
      kWeather, [](const TBrowserWindow& w) { return w.visible; }, kStartMs));
  Sleep(1600);  // three ticks
  EXPECT_TRUE(AsOpened(kWeather)) << "nothing new is suppressed while paused";
  EXPECT_TRUE(AsOpened(kAd));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  EXPECT_TRUE(WaitRows(
      pid, {{"Big sale", {true, 0}}, {"Offline ad", {true, 0}}, {"Weather map", {true, 0}}}))
      << "the rows still list the windows, as the rules would have them";

  ASSERT_TRUE(ChooseMenuItem(pid, 'p', kActMs));
  EXPECT_TRUE(WaitSuppressed(kAd));
  EXPECT_TRUE(WaitSuppressed(kOfflineAd));
  EXPECT_TRUE(WaitSuppressed(kWeather));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_TRUE(AsOpened(kWeather));
}

// The sign-in item, chosen from outside: it writes the Run value with this copy's path in
// quotation marks and removes it again; it goes by what the value names (letter case ignored), so
// a value naming another copy is pointed here rather than removed.
TEST_F(EndToEnd, TheSignInItemWritesAndRemovesTheRunValue) {
  HKEY run = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr),
            ERROR_SUCCESS);
  auto read = [&]() -> std::string {
    wchar_t value[1024] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegQueryValueExW(run, L"Nimbrel", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                         &size) != ERROR_SUCCESS)
      return "<none>";
    return Narrow(value);
  };
  auto write = [&](const std::string& value) {
    const std::wstring wide = Widen(value);
    RegSetValueExW(run, L"Nimbrel", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  };
  const std::string saved = read();
  RegDeleteValueW(run, L"Nimbrel");

  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  const std::string own = "\"" + folder_ + "Nimbrel.exe\"";
  auto sameText = [](const std::string& a, const std::string& b) {
    return CompareStringOrdinal(Widen(a).c_str(), -1, Widen(b).c_str(), -1, TRUE) == CSTR_EQUAL;
  };
  ASSERT_TRUE(ChooseMenuItem(pid, 'l', kActMs));
  EXPECT_TRUE(WaitUntil([&] { return sameText(read(), own); }, kActMs)) << read();
  ASSERT_TRUE(ChooseMenuItem(pid, 'l', kActMs));
  EXPECT_TRUE(WaitUntil([&] { return read() == "<none>"; }, kActMs)) << read();

  write("\"C:\\Elsewhere\\Nimbrel.exe\"");
  ASSERT_TRUE(ChooseMenuItem(pid, 'l', kActMs));
  EXPECT_TRUE(WaitUntil([&] { return sameText(read(), own); }, kActMs)) << read();
  std::wstring wideUpper = Widen(own);
  CharUpperBuffW(wideUpper.data(), static_cast<DWORD>(wideUpper.size()));
  const std::string upper = Narrow(wideUpper);
  write(upper);
  ASSERT_TRUE(ChooseMenuItem(pid, 'l', kActMs));
  EXPECT_TRUE(WaitUntil([&] { return read() == "<none>"; }, kActMs)) << read();

  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  if (saved != "<none>") write(saved);
  RegCloseKey(run);
}

}  // namespace

// --- the user's language, and text outside every code page ---

// The tests of this fixture run in the Japanese prefix and again in the English one (the test
// script makes both): the expected texts follow the user's UI language of the prefix.
class UsersLanguage : public EndToEnd {
protected:
  static bool Japanese() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE; }
};

// The second copy's box, and the rules window that the menu's R opens, as read from outside.
// (The icon's menu itself cannot be read from another process under Wine, which keeps a menu's
// items in its own process; the main window's suite reads it in process, in both languages.)
TEST_F(UsersLanguage, TheSecondCopysBoxAndTheRulesWindowSpeakTheUsersLanguage) {
  TProcess& first = StartNimbrel();
  const DWORD pid = first.Pid();
  TProcess& second = StartCopy();
  TMessageBox box;
  ASSERT_TRUE(WaitForMessageBox(second.Pid(), kStartMs, box));
  EXPECT_EQ(box.caption, "Nimbrel");
  EXPECT_EQ(box.text, Japanese() ? kAlreadyRunning : "Nimbrel is already running.");
  PressOk(box.window);
  ASSERT_TRUE(second.WaitExit(kExitMs));

  // The same accelerator letter in both languages.
  ASSERT_TRUE(ChooseMenuItem(pid, 'r', kActMs));
  TRulesWindow rules;
  ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));
  EXPECT_EQ(TitleOf(rules.window), Japanese() ? "ルールの管理" : "Manage rules");
  const char* const add[2][2] = {{"追加(&A)", "&Add"}, {"追加(&D)", "A&dd"}};
  const char* const remove[2][2] = {{"削除(&L)", "De&lete"}, {"削除(&T)", "Dele&te"}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(TitleOf(rules.add[i]), add[i][Japanese() ? 0 : 1]);
    EXPECT_EQ(TitleOf(rules.remove[i]), remove[i][Japanese() ? 0 : 1]);
  }
  EXPECT_EQ(TitleOf(rules.otherBrowsers),
            Japanese() ? "ほかのブラウザも対象にする(&O)" : "Also watch &other browsers");
  PressButton(rules.add[1]);  // nothing typed
  EXPECT_TRUE(WaitUntil(
      [&] {
        return TitleOf(rules.message) ==
               (Japanese() ? "キャプションを入力してください。" : "Type a caption.");
      },
      kActMs))
      << TitleOf(rules.message);
  EXPECT_TRUE(ExitViaMenu(first, kExitMs));
}

// Two ordinary windows whose Japanese titles have the same length: in a code page without them
// both read as the same row of question marks, and one rule would take both.
TEST_F(UsersLanguage, AJapaneseCaptionsRuleTakesItsWindowAndNoOther) {
  const TPage today{"name=today,title=今日のセール{ie},x=60,y=60,w=300,h=240",
                    "今日のセール - Microsoft Internet Explorer", Bounds(60, 60, 300, 240)};
  const TPage tomorrow{"name=tomorrow,title=明日のセール{ie},x=380,y=60,w=300,h=240",
                       "明日のセール - Microsoft Internet Explorer", Bounds(380, 60, 300, 240)};
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&today, &tomorrow});
  ASSERT_TRUE(WaitPage(
      today, [](const TBrowserWindow& w) { return w.visible; }, kStartMs));
  ASSERT_TRUE(WaitPage(
      tomorrow, [](const TBrowserWindow& w) { return w.visible; }, kStartMs));
  ASSERT_TRUE(ChooseMenuItem(pid, 'r', kActMs));
  TRulesWindow rules;
  ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));
  ASSERT_TRUE(SetEditText(rules.edits[1], "今日のセール"));
  PressButton(rules.add[1]);
  EXPECT_TRUE(WaitSuppressed(today));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  EXPECT_TRUE(WaitRows(pid, {{"今日のセール", {true, 3}}, {"明日のセール", {false, 1}}}));
  EXPECT_TRUE(AsOpened(tomorrow));

  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_TRUE(AsOpened(today));
  EXPECT_EQ(Ini("IncludeList", "Caption0"), "今日のセール");

  // The next run reads the rule back as it was written.
  TProcess& next = StartNimbrel();
  EXPECT_TRUE(WaitSuppressed(today));
  ASSERT_TRUE(ShowMainWindow(next.Pid(), kActMs));
  EXPECT_TRUE(WaitRows(next.Pid(), {{"今日のセール", {true, 3}}, {"明日のセール", {false, 1}}}));
  EXPECT_TRUE(ExitViaMenu(next, kExitMs));
}

// The program in a folder whose name the ANSI code page may lack, its per-user settings under
// another such folder: the rules reach the file and come back, and the sign-in value names the
// program exactly.
TEST_F(EndToEnd, AFolderNamedOutsideTheCodePageKeepsTheRulesAndTheSignInPath) {
  const std::string program = folder_ + "Zoë\\";
  ASSERT_TRUE(CreateDirectoryW(Widen(program).c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(Widen(folder_ + "Nimbrel.exe").c_str(),
                        Widen(program + "Nimbrel.exe").c_str(), FALSE));
  // A folder of the file's name beside the program: the settings go to the per-user file.
  ASSERT_TRUE(CreateDirectoryW(Widen(program + "Nimbrel.ini").c_str(), nullptr));
  const std::string appData = appData_ + "\\Zoë";
  ASSERT_TRUE(CreateDirectoryW(Widen(appData).c_str(), nullptr));
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", Widen(appData).c_str()));
  const std::string perUser = appData + "\\Nimbrel\\Nimbrel.ini";
  auto start = [&]() -> TProcess& {
    TProcess& p = Start(Quote(program + "Nimbrel.exe"));
    EXPECT_TRUE(WaitUntil([&] { return IconWindow(p.Pid()) != nullptr; }, kStartMs));
    return p;
  };

  TProcess& nimbrel = start();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kWeather});
  ASSERT_TRUE(WaitSuppressed(kWeather));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  ASSERT_TRUE(WaitRows(pid, {{"Weather map", {true, 0}}}));
  ASSERT_TRUE(SetRowChecked(ListViewOf(MainWindow(pid)), 0, false));
  EXPECT_TRUE(WaitUntil(
      [&] { return FileBytes(perUser).find("Caption0=Weather map") != std::string::npos; }, 1500))
      << "the rule did not reach " << perUser;

  // The sign-in item writes this copy's exact path.
  HKEY run = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr),
            ERROR_SUCCESS);
  TRegKeyHandle closeRun(run);
  RegDeleteValueW(run, L"Nimbrel");
  ASSERT_TRUE(ChooseMenuItem(pid, 'l', kActMs));
  std::wstring value;
  EXPECT_TRUE(WaitUntil(
      [&] {
        wchar_t data[1024] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        if (RegQueryValueExW(run, L"Nimbrel", nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                             &size) != ERROR_SUCCESS)
          return false;
        value = data;
        return true;
      },
      kActMs));
  EXPECT_EQ(Narrow(value), "\"" + program + "Nimbrel.exe\"");
  RegDeleteValueW(run, L"Nimbrel");

  TMessageBox box;
  EXPECT_FALSE(WaitForMessageBox(pid, 0, box)) << box.text;
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));

  TProcess& next = start();
  EXPECT_TRUE(WaitPage(
      kWeather, [](const TBrowserWindow& w) { return w.visible; }, kActMs));
  ASSERT_TRUE(ShowMainWindow(next.Pid(), kActMs));
  EXPECT_TRUE(WaitRows(next.Pid(), {{"Weather map", {false, 2}}}));
  EXPECT_TRUE(AsOpened(kWeather));
  EXPECT_FALSE(WaitForMessageBox(next.Pid(), 0, box)) << box.text;
  EXPECT_TRUE(ExitViaMenu(next, kExitMs));
}

// The settings file as editors, earlier versions and other systems leave it, through the built
// program in the locale each case needs: the Japanese prefix (code page 932), the English one
// (1252) and the Hindi one (65001, with no legacy code page for the user locale).
class SettingsFile : public EndToEnd {
protected:
  static std::string InCodePage(unsigned codePage, const std::string& utf8) {
    const std::wstring wide = Widen(utf8);
    std::string bytes(wide.size() * 4 + 1, '\0');
    bytes.resize(static_cast<size_t>(
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                            static_cast<int>(bytes.size()), nullptr, nullptr)));
    return bytes;
  }
  static std::string Utf16(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t unit : Widen(utf8)) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
  }
  // An ordinary browser window whose display caption is `caption`.
  static TPage Page(const std::string& caption, int index, std::vector<std::string>& storage) {
    storage.push_back("name=p" + std::to_string(index) + ",title=" + caption +
                      "{ie},x=" + std::to_string(40 + 30 * index) +
                      ",y=" + std::to_string(40 + 20 * index) + ",w=300,h=200");
    storage.push_back(caption + " - Microsoft Internet Explorer");
    return TPage{nullptr, nullptr, Bounds(40 + 30 * index, 40 + 20 * index, 300, 200)};
  }
  // Types a caption into the rules window's list of suppressed windows and adds it; the window is
  // hidden again.
  void AddSuppressingRule(DWORD pid, const std::string& caption) {
    ASSERT_TRUE(ChooseMenuItem(pid, 'r', kActMs));
    TRulesWindow rules;
    ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));
    ASSERT_TRUE(SetEditText(rules.edits[1], caption));
    PressButton(rules.add[1]);
    std::vector<std::string> texts;
    ASSERT_TRUE(WaitUntil(
        [&] {
          return ReadListTexts(rules.lists[1], texts) &&
                 std::find(texts.begin(), texts.end(), caption) != texts.end();
        },
        kActMs))
        << "the list: " << ::testing::PrintToString(texts);
    PressKey(rules.lists[1], VK_ESCAPE);
  }
  ::testing::AssertionResult WaitBytes(const std::string& expected, DWORD timeoutMs = kActMs) {
    const std::string ini = folder_ + "Nimbrel.ini";
    if (WaitUntil([&] { return FileBytes(ini) == expected; }, timeoutMs))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the file holds " << ::testing::PrintToString(FileBytes(ini)) << ", not "
           << ::testing::PrintToString(expected);
  }
  std::string ini() const { return folder_ + "Nimbrel.ini"; }
};

// Each file is read right (its rules act on their windows), keeps what it holds through a rule
// added in the rules window, and is in the form it must be in after the change and after the
// exit (which adds the windows' bounds after it).
TEST_F(SettingsFile, FilesFromEditorsEarlierVersionsAndOtherSystemsAreReadAndKept) {
  struct TCase {
    const char* name;
    unsigned codePage;  // the system it needs
    std::string before;
    std::vector<std::string> suppressed;  // captions of windows the file's rules suppress
    std::string after;                    // once "News" is added
  };
  const std::string nec = "\xED\x40";  // NEC's copy of IBM's 纊, which Unicode gives back as FA 5C
  const TCase cases[] = {
      {"Notepad's UTF-8 on 1252",
       1252,
       "[IncludeList]\r\nCaption0=Café Paris\r\nCaption1=ราคาพิเศษ\r\nCaption2=Hawaiʻi\r\n",
       {"Café Paris", "ราคาพิเศษ", "Hawaiʻi"},
       Utf16("[IncludeList]\r\nCaption0=Café Paris\r\nCaption1=ราคาพิเศษ\r\nCaption2=Hawaiʻi\r\n"
             "Caption3=News\r\n")},
      {"an earlier version's CP932 on 932",
       932,
       InCodePage(932, "[IncludeList]\r\nCaption0=ﾆｺﾆｺ\r\nCaption1=筍ー\r\n") + "Caption2=" + nec +
           "\r\n",
       {"ﾆｺﾆｺ", "筍ー", "纊"},
       InCodePage(932, "[IncludeList]\r\nCaption0=ﾆｺﾆｺ\r\nCaption1=筍ー\r\n") + "Caption2=" + nec +
           "\r\nCaption3=News\r\n"},
      {"UTF-8 Chinese on 932",
       932,
       "[IncludeList]\r\nCaption0=优惠券\r\n",
       {"优惠券"},
       Utf16("[IncludeList]\r\nCaption0=优惠券\r\nCaption1=News\r\n")},
      {"a file from a 1252 system on 932",
       932,
       "[IncludeList]\r\nCaption0=Caf\xE9\r\nCaption1=Weather\r\n",
       {"Weather"},
       "[IncludeList]\r\nCaption0=Caf\xE9\r\nCaption1=Weather\r\nCaption2=News\r\n"},
      {"UTF-8 with a mark, as the program wrote it before",
       932,
       "\xEF\xBB\xBF[IncludeList]\r\nCaption0=Zoë\r\n",
       {"Zoë"},
       Utf16("[IncludeList]\r\nCaption0=Zoë\r\nCaption1=News\r\n")},
      {"a hand-edited file",
       932,
       "[Other]\n; note\nk=1\n\n[IncludeList]\n; shops\nCaption0=Sale\n\n[ExcludeList]\n"
       "Caption0=x\n[IncludeList]\nCaption0=Second\n",
       {"Sale", "Second"},
       "[Other]\n; note\nk=1\n\n[IncludeList]\n; shops\nCaption0=Sale\nCaption1=Second\n"
       "Caption2=News\n\n[ExcludeList]\nCaption0=x\n"},
      {"an earlier version's CP932 under UTF-8",
       65001,
       InCodePage(932, "[IncludeList]\r\nCaption0=天気\r\n") + "Caption1=Weather\r\n",
       {"Weather"},
       InCodePage(932, "[IncludeList]\r\nCaption0=天気\r\n") + "Caption1=Weather\r\n"
                                                               "Caption2=News\r\n"},
      {"UTF-8 under UTF-8",
       65001,
       "[IncludeList]\r\nCaption0=Café\r\n",
       {"Café"},
       Utf16("[IncludeList]\r\nCaption0=Café\r\nCaption1=News\r\n")},
  };
  int run = 0;
  for (const TCase& c : cases) {
    if (c.codePage != GetACP()) continue;
    SCOPED_TRACE(c.name);
    ++run;
    WriteBytes(ini(), c.before);
    TProcess& nimbrel = StartNimbrel();
    std::vector<std::string> storage;
    std::vector<TPage> pages;
    storage.reserve(2 * c.suppressed.size());
    for (size_t i = 0; i < c.suppressed.size(); ++i)
      pages.push_back(Page(c.suppressed[i], static_cast<int>(i), storage));
    std::vector<const TPage*> opened;
    for (size_t i = 0; i < pages.size(); ++i) {
      pages[i].layout = storage[2 * i].c_str();
      pages[i].title = storage[2 * i + 1].c_str();
      opened.push_back(&pages[i]);
    }
    TProcess& browser = StartBrowser(opened);
    for (const TPage& page : pages) EXPECT_TRUE(WaitSuppressed(page)) << page.title;
    AddSuppressingRule(nimbrel.Pid(), "News");
    EXPECT_TRUE(WaitBytes(c.after));
    ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
    const std::string exited = FileBytes(ini());
    EXPECT_EQ(exited.substr(0, c.after.size()), c.after);
    EXPECT_NE(exited.substr(0, 3), "\xEF\xBB\xBF");
    // The profile functions read the rule where the program wrote it.
    const std::vector<std::string> keys = IniKeys("IncludeList");
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(Ini("IncludeList", keys.back().c_str()), "News");
    browser.Kill();
    ASSERT_TRUE(browser.WaitExit(kExitMs));
    processes_.clear();
  }
  EXPECT_GT(run, 0) << "no case for code page " << GetACP();
}

// An exit that changes nothing leaves the file as it was: not replaced.
TEST_F(SettingsFile, AnExitThatChangesNothingLeavesTheFileAlone) {
  TProcess& first = StartNimbrel();
  ASSERT_TRUE(ExitViaMenu(first, kExitMs));
  const std::string bytes = FileBytes(ini());
  ASSERT_NE(Ini("Locations", "Left"), "<none>");
  // Back-dated, so that any write shows.
  const SYSTEMTIME longAgo{2001, 2, 0, 3, 4, 5, 6, 0};
  FILETIME old{};
  SystemTimeToFileTime(&longAgo, &old);
  HANDLE file = CreateFileW(Widen(ini()).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetFileTime(file, nullptr, nullptr, &old);
  CloseHandle(file);
  TProcess& second = StartNimbrel();
  ASSERT_TRUE(ExitViaMenu(second, kExitMs));
  EXPECT_EQ(FileBytes(ini()), bytes);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(Widen(ini()).c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &old), 0) << "the file was replaced";
}

// A rule typed into the file in an editor while the program runs acts within a few seconds, and
// the program's next save keeps it.
TEST_F(SettingsFile, ARuleTypedInAnEditorActsAndIsKept) {
  WriteBytes(ini(), "[IncludeList]\r\nCaption0=Weather map\r\n");
  TProcess& nimbrel = StartNimbrel();
  const TPage sale{"name=sale,title=Sale{ie},x=60,y=60,w=300,h=200",
                   "Sale - Microsoft Internet Explorer", Bounds(60, 60, 300, 200)};
  StartBrowser({&sale, &kNews});
  ASSERT_TRUE(WaitPage(
      sale, [](const TBrowserWindow& w) { return w.visible; }, kStartMs));
  Sleep(600);
  ASSERT_TRUE(AsOpened(sale));
  // The editor writes its whole file, as editors do.
  WriteBytes(ini(), "[IncludeList]\r\nCaption0=Weather map\r\nCaption1=Sale\r\n");
  EXPECT_TRUE(WaitSuppressed(sale, 4000)) << "the edit did not act within 4 s";
  AddSuppressingRule(nimbrel.Pid(), "News");
  EXPECT_TRUE(WaitSuppressed(kNews));
  EXPECT_TRUE(
      WaitBytes("[IncludeList]\r\nCaption0=Weather map\r\nCaption1=Sale\r\n"
                "Caption2=News\r\n"));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(IniKeys("IncludeList"), (std::vector<std::string>{"Caption0", "Caption1", "Caption2"}));
}

// Patterns typed into the file while the program runs act as the captions do: an include pattern
// pushes away the ordinary window it takes, an exclude pattern lets a pop-up through, and the next
// save keeps both.
TEST_F(SettingsFile, PatternsTypedInAnEditorActAndAreKept) {
  WriteBytes(ini(), "[IncludeList]\r\nCaption0=Weather map\r\n");
  TProcess& nimbrel = StartNimbrel();
  const TPage sale{"name=sale,title=Sale{ie},x=60,y=60,w=300,h=200",
                   "Sale - Microsoft Internet Explorer", Bounds(60, 60, 300, 200)};
  const TPage flash{"name=flash,kind=popup,title=Flash deal{ie},x=90,y=90,w=300,h=200",
                    "Flash deal - Microsoft Internet Explorer", Bounds(90, 90, 300, 200)};
  StartBrowser({&sale, &flash, &kNews});
  ASSERT_TRUE(WaitSuppressed(flash));
  ASSERT_TRUE(AsOpened(sale));
  // The editor writes its whole file, as editors do.
  WriteBytes(ini(),
             "[IncludeList]\r\nCaption0=Weather map\r\n[IncludePatterns]\r\nPattern0=Sa*\r\n"
             "[ExcludePatterns]\r\nPattern0=Flash *\r\n");
  EXPECT_TRUE(WaitSuppressed(sale, 4000)) << "the include pattern did not act within 4 s";
  EXPECT_TRUE(WaitUntil([&] { return AsOpened(flash); }, 4000))
      << "the exclude pattern did not act within 4 s: " << AsOpened(flash).message();
  AddSuppressingRule(nimbrel.Pid(), "News");
  EXPECT_TRUE(WaitSuppressed(kNews));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(Ini("IncludePatterns", "Pattern0"), "Sa*");
  EXPECT_EQ(Ini("ExcludePatterns", "Pattern0"), "Flash *");
  EXPECT_EQ(Ini("IncludeList", "Caption1"), "News");
}

// A file that another program holds for the first seconds (a sync client, a scanner) stays the
// run's file: no per-user file, the rules act, a change lands beside the program.
TEST_F(SettingsFile, AHoldAtStartIsAMoment) {
  WriteBytes(ini(), "[IncludeList]\r\nCaption0=News\r\n");
  held_ = CreateFileW(Widen(ini()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      0, nullptr);
  ASSERT_NE(held_, INVALID_HANDLE_VALUE);
  TProcess& nimbrel = StartNimbrel();
  StartBrowser({&kNews});
  EXPECT_TRUE(WaitSuppressed(kNews));
  Sleep(1000);
  ReleaseSettingsFile();
  AddSuppressingRule(nimbrel.Pid(), "Weather map");
  EXPECT_TRUE(WaitBytes("[IncludeList]\r\nCaption0=News\r\nCaption1=Weather map\r\n"));
  EXPECT_FALSE(FileExists(appData_ + "\\Nimbrel\\Nimbrel.ini"));
  TMessageBox box;
  EXPECT_FALSE(WaitForMessageBox(nimbrel.Pid(), 0, box)) << box.text;
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
}

// A file that cannot be read at start (held open without read sharing for a few seconds) is read
// again by itself, and its rules act as soon as it reads; no box for a hold that short.
TEST_F(SettingsFile, AFileUnreadableAtStartIsReadAgainByItself) {
  WriteBytes(ini(), "[IncludeList]\r\nCaption0=News\r\n");
  StartBrowser({&kNews});
  ASSERT_TRUE(WaitPage(
      kNews, [](const TBrowserWindow& w) { return w.visible; }, kStartMs));
  HoldSettingsFileUnreadable();
  TProcess& nimbrel = StartNimbrel();
  Sleep(2000);
  ASSERT_TRUE(AsOpened(kNews)) << "the rule acted while the file could not be read";
  ReleaseSettingsFile();
  EXPECT_TRUE(WaitSuppressed(kNews, 3000)) << "the file was not read again within 3 s";
  TMessageBox box;
  EXPECT_FALSE(WaitForMessageBox(nimbrel.Pid(), 0, box)) << box.text;
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(Ini("IncludeList", "Caption0"), "News");
}

// Rules set in the per-user file (a run that could not keep its settings beside the program) come
// back with the file beside the program once it can keep them again, in order, each once.
TEST_F(SettingsFile, MovingBackBesideTheProgramKeepsTheRulesOfThePerUserFile) {
  WriteBytes(ini(), "[IncludeList]\r\nCaption0=News\r\n");
  const std::string perUser = appData_ + "\\Nimbrel\\Nimbrel.ini";
  ASSERT_TRUE(CreateDirectoryW(Widen(appData_ + "\\Nimbrel").c_str(), nullptr));
  WriteBytes(perUser, "[IncludeList]\r\nCaption0=News\r\nCaption1=Weather map\r\n");
  TProcess& nimbrel = StartNimbrel();
  StartBrowser({&kNews, &kHome});
  EXPECT_TRUE(WaitSuppressed(kNews));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(IniKeys("IncludeList"), (std::vector<std::string>{"Caption0", "Caption1"}));
  EXPECT_EQ(Ini("IncludeList", "Caption1"), "Weather map");
  EXPECT_EQ(FileBytes(perUser).find("Weather map"), std::string::npos);
}

// A file from a 1252 system on 932 that must change its encoding (a rule CP932 lacks) is written
// as UTF-16LE, its line that was no CP932 text as it read, and the user is told once, by name.
TEST_F(SettingsFile, AFileThatMustChangeItsEncodingSaysSo) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932";
  WriteBytes(ini(), "[IncludeList]\r\nCaption0=Caf\xE9\r\n");
  TProcess& nimbrel = StartNimbrel();
  AddSuppressingRule(nimbrel.Pid(), "优惠券");
  TMessageBox box;
  ASSERT_TRUE(WaitForMessageBox(nimbrel.Pid(), kActMs, box));
  EXPECT_NE(box.text.find(ini()), std::string::npos) << box.text;
  PressOk(box.window);
  const std::string bytes = FileBytes(ini());
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Ini("IncludeList", "Caption1"), "优惠券");
  EXPECT_EQ(Ini("IncludeList", "Caption0").substr(0, 3), "Caf");
  AddSuppressingRule(nimbrel.Pid(), "News");
  EXPECT_FALSE(WaitForMessageBox(nimbrel.Pid(), 1500, box)) << "told twice: " << box.text;
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
}

// Exact captions beat patterns, and a row's check box always works: each window below is decided
// by the rule named, its check box then does what it did before patterns existed and, only where
// a pattern still decides the other way, adds the exact caption to the other list. Windows that
// no rule names keep to their kind.
TEST_F(EndToEnd, ExactRulesBeatPatternsAndEveryCheckBoxWorks) {
  const std::string ini = folder_ + "Nimbrel.ini";
  const auto write = [&](const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, Widen(ini).c_str()));
  };
  write(L"ExcludePatterns", L"Pattern0", L"casino*");
  write(L"IncludePatterns", L"Pattern0", L"SLOTS *");
  write(L"IncludeList", L"Caption0", L"Casino B");
  write(L"ExcludeList", L"Caption0", L"Casino C");
  write(L"IncludeList", L"Caption1", L"Casino C");
  write(L"ExcludeList", L"Caption1", L"Slots club");
  write(L"IncludeList", L"Caption2", L"Slots home");
  write(L"ExcludeList", L"Caption2", L"Slots home");
  struct TCase {
    TPage page;
    bool suppressed;  // as the rules decide it at the start
    int picture;
  };
  std::deque<std::string> texts;  // what the pages' texts point into
  const auto page = [&](const char* name, const char* kind, const char* caption) {
    texts.push_back(std::string("name=") + name + kind + ",title=" + caption +
                    "{ie},x=100,y=100,w=300,h=200");
    const char* layout = texts.back().c_str();
    texts.push_back(std::string(caption) + " - Microsoft Internet Explorer");
    return TPage{layout, texts.back().c_str(), Bounds(100, 100, 300, 200)};
  };
  const auto popup = [&](const char* name, const char* caption) {
    return page(name, ",kind=popup", caption);
  };
  const auto ordinary = [&](const char* name, const char* caption) {
    return page(name, "", caption);
  };
  const TCase cases[] = {
      {popup("p1", "Casino A"), false, 2},       // an exclude pattern lets it through
      {popup("p2", "Casino B"), true, 0},        // in IncludeList: beats the exclude pattern
      {popup("p3", "Casino C"), false, 2},       // in ExcludeList: beats IncludeList
      {popup("p4", "Big sale"), true, 0},        // no rule
      {ordinary("o1", "Slots news"), true, 3},   // an include pattern pushes it away
      {ordinary("o2", "Slots club"), false, 1},  // in ExcludeList: beats the include pattern
      {ordinary("o3", "Slots home"), true, 3},   // in IncludeList: beats ExcludeList
      {ordinary("o4", "News"), false, 1},        // no rule
  };
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  std::vector<const TPage*> pages;
  for (const TCase& c : cases) pages.push_back(&c.page);
  StartBrowser(pages);
  std::map<std::string, std::pair<bool, int>> expected;
  for (const TCase& c : cases) {
    const std::string caption =
        std::string(c.page.title).substr(0, std::string(c.page.title).find(" - "));
    expected[caption] = {c.suppressed, c.picture};
  }
  ASSERT_TRUE(WaitSuppressed(cases[1].page, kStartMs));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  ASSERT_TRUE(WaitRows(pid, expected));
  for (const TCase& c : cases) {
    if (!c.suppressed) {
      EXPECT_TRUE(AsOpened(c.page)) << c.page.title;
    }
  }

  // Every named window's box turned over: each window follows at once, and stays so.
  HWND list = ListViewOf(MainWindow(pid));
  for (size_t i = 0; i < 7; ++i) {
    if (i == 3) continue;
    const TCase& c = cases[i];
    const std::string caption =
        std::string(c.page.title).substr(0, std::string(c.page.title).find(" - "));
    ASSERT_TRUE(SetRowChecked(list, FindRow(Rows(pid), caption), !c.suppressed)) << caption;
    const bool popupRow = c.picture == 0 || c.picture == 2;
    expected[caption] = {!c.suppressed, popupRow ? (c.suppressed ? 2 : 0) : (c.suppressed ? 1 : 3)};
    if (c.suppressed)
      EXPECT_TRUE(WaitUntil([&] { return bool(AsOpened(c.page)); }, kActMs)) << caption;
    else
      EXPECT_TRUE(WaitSuppressed(c.page)) << caption;
  }
  EXPECT_TRUE(WaitRows(pid, expected));
  Sleep(1100);  // later ticks keep it
  EXPECT_TRUE(WaitRows(pid, expected));

  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  for (const TCase& c : cases) EXPECT_TRUE(AsOpened(c.page)) << c.page.title;
  // Casino A: into IncludeList (the exclude pattern still let it through); Casino B: into
  // ExcludeList; Casino C: out of ExcludeList; Slots news: into ExcludeList (the include pattern
  // still pushed it away); Slots club: into IncludeList; Slots home: out of IncludeList.
  std::vector<std::string> exclude, include;
  for (const std::string& key : IniKeys("ExcludeList"))
    exclude.push_back(Ini("ExcludeList", key.c_str()));
  for (const std::string& key : IniKeys("IncludeList"))
    include.push_back(Ini("IncludeList", key.c_str()));
  EXPECT_EQ(exclude,
            (std::vector<std::string>{"Slots club", "Slots home", "Casino B", "Slots news"}));
  EXPECT_EQ(include, (std::vector<std::string>{"Casino B", "Casino C", "Casino A", "Slots club"}));
  EXPECT_EQ(Ini("ExcludePatterns", "Pattern0"), "casino*");
  EXPECT_EQ(Ini("IncludePatterns", "Pattern0"), "SLOTS *");
}

// Patterns made in the rules window act at once on every matching window and no other, a pattern
// that takes every caption is refused, and the patterns survive a restart and an earlier
// version's save of its two lists in between.
TEST_F(EndToEnd, PatternsMadeInTheRulesWindowActAtOnceAndSurviveAnEarlierVersionsSave) {
  const TPage royale{"name=r,title=Casino Royale{ie},x=100,y=100,w=300,h=200",
                     "Casino Royale - Microsoft Internet Explorer", Bounds(100, 100, 300, 200)};
  const TPage night{"name=n,title=casino night{ie},x=120,y=90,w=300,h=200",
                    "casino night - Microsoft Internet Explorer", Bounds(120, 90, 300, 200)};
  const TPage gift{"name=g,kind=popup,title=Free gift{ie},x=140,y=110,w=300,h=200",
                   "Free gift - Microsoft Internet Explorer", Bounds(140, 110, 300, 200)};
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&royale, &night, &gift, &kAd, &kNews});
  ASSERT_TRUE(WaitSuppressed(gift, kStartMs));
  ASSERT_TRUE(WaitSuppressed(kAd));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  ASSERT_TRUE(WaitRows(pid, {{"Casino Royale", {false, 1}},
                             {"casino night", {false, 1}},
                             {"Free gift", {true, 0}},
                             {"Big sale", {true, 0}},
                             {"News", {false, 1}}}));
  ASSERT_TRUE(ChooseMenuItem(pid, 'r', kActMs));
  TRulesWindow rules;
  ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));

  constexpr DWORD kAtOnceMs = 250;
  ASSERT_TRUE(SetEditText(rules.edits[1], "CASINO*"));
  EXPECT_TRUE(WaitUntil(
      [&] {
        return TitleOf(rules.message) ==
               "パターンとして、開いているウィンドウ 2 個に当てはまります。";
      },
      kActMs))
      << TitleOf(rules.message);
  PressButton(rules.addPattern[1]);
  EXPECT_TRUE(WaitSuppressed(royale, kAtOnceMs));
  EXPECT_TRUE(WaitSuppressed(night, kAtOnceMs));

  ASSERT_TRUE(SetEditText(rules.edits[0], "*"));
  PressButton(rules.addPattern[0]);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return TitleOf(rules.message) ==
               "このパターンはどのキャプションにも当てはまり、広告ポップアップをすべて通してしまうため"
               "追加しません。";
      },
      kActMs))
      << TitleOf(rules.message);
  ASSERT_TRUE(SetEditText(rules.edits[0], "free *"));
  PressButton(rules.addPattern[0]);
  EXPECT_TRUE(WaitUntil([&] { return bool(AsOpened(gift)); }, kAtOnceMs))
      << AsOpened(gift).message();
  std::vector<std::string> texts;
  ASSERT_TRUE(
      WaitUntil([&] { return ReadListTexts(rules.lists[0], texts) && texts.size() == 1; }, kActMs));
  EXPECT_EQ(texts, std::vector<std::string>{"free *"});
  ASSERT_TRUE(ReadListTexts(rules.lists[1], texts));
  EXPECT_EQ(texts, std::vector<std::string>{"CASINO*"});

  // A rule by check box beside them.
  HWND list = ListViewOf(MainWindow(pid));
  ASSERT_TRUE(SetRowChecked(list, FindRow(Rows(pid), "News"), true));
  ASSERT_TRUE(WaitSuppressed(kNews));
  ASSERT_TRUE(WaitRows(pid, {{"Casino Royale", {true, 3}},
                             {"casino night", {true, 3}},
                             {"Free gift", {false, 2}},
                             {"Big sale", {true, 0}},
                             {"News", {true, 3}}}));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  for (const TPage* page : {&royale, &night, &gift, &kAd, &kNews}) EXPECT_TRUE(AsOpened(*page));
  EXPECT_EQ(Ini("IncludePatterns", "Pattern0"), "CASINO*");
  EXPECT_EQ(Ini("ExcludePatterns", "Pattern0"), "free *");

  // An earlier version's save: its two lists erased and written anew, nothing else touched.
  const std::wstring ini = Widen(folder_ + "Nimbrel.ini");
  for (const wchar_t* section : {L"ExcludeList", L"IncludeList"})
    ASSERT_TRUE(WritePrivateProfileStringW(section, nullptr, nullptr, ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"IncludeList", L"Caption0", L"News", ini.c_str()));

  TProcess& again = StartNimbrel();
  EXPECT_TRUE(WaitSuppressed(royale));
  EXPECT_TRUE(WaitSuppressed(night));
  EXPECT_TRUE(WaitSuppressed(kNews));
  EXPECT_TRUE(WaitSuppressed(kAd));
  Sleep(1100);  // ticks past it: the pop-up the pattern lets through stays as it is
  EXPECT_TRUE(AsOpened(gift));
  ASSERT_TRUE(ExitViaMenu(again, kExitMs));
  EXPECT_EQ(Ini("IncludePatterns", "Pattern0"), "CASINO*");
  EXPECT_EQ(Ini("ExcludePatterns", "Pattern0"), "free *");
}

// One comparison of captions through the built program: a rule taken from a title in one Unicode
// normal form acts on the same title in the other, and a rule that an earlier version stored of a
// title outside the code page (its best fit, "?" for what the code page lacks) still lets that
// window through, and no other.
TEST_F(EndToEnd, ACaptionIsOneRuleInEveryNormalFormAndAnEarlierVersionsRuleStillActs) {
  const TPage composed{"name=c,kind=popup,title=Café Paris{ie},x=100,y=100,w=300,h=200",
                       "Café Paris - Microsoft Internet Explorer", Bounds(100, 100, 300, 200)};
  const TPage decomposed{"name=d,kind=popup,title=Cafe\u0301 Paris{ie},x=120,y=110,w=300,h=200",
                         "Cafe\u0301 Paris - Microsoft Internet Explorer",
                         Bounds(120, 110, 300, 200)};
  const TPage gift{"name=g,kind=popup,title=Café Ad 🎁{ie},x=140,y=120,w=300,h=200",
                   "Café Ad 🎁 - Microsoft Internet Explorer", Bounds(140, 120, 300, 200)};
  const TPage plain{"name=p,kind=popup,title=Café Ad{ie},x=160,y=130,w=300,h=200",
                    "Café Ad - Microsoft Internet Explorer", Bounds(160, 130, 300, 200)};
  ASSERT_TRUE(WritePrivateProfileStringW(L"ExcludeList", L"Caption0", L"Cafe Ad ??",
                                         Widen(folder_ + "Nimbrel.ini").c_str()));
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&composed, &decomposed, &gift, &plain});
  ASSERT_TRUE(WaitSuppressed(composed, kStartMs));
  ASSERT_TRUE(WaitSuppressed(decomposed));
  ASSERT_TRUE(WaitSuppressed(plain));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  ASSERT_TRUE(WaitRows(pid, {{"Café Paris", {true, 0}},
                             {"Cafe\u0301 Paris", {true, 0}},
                             {"Café Ad 🎁", {false, 2}},
                             {"Café Ad", {true, 0}}}));
  EXPECT_TRUE(AsOpened(gift));

  constexpr DWORD kAtOnceMs = 250;
  ASSERT_TRUE(
      SetRowChecked(ListViewOf(MainWindow(pid)), FindRow(Rows(pid), "Cafe\u0301 Paris"), false));
  EXPECT_TRUE(WaitUntil([&] { return bool(AsOpened(decomposed)); }, kAtOnceMs));
  EXPECT_TRUE(WaitUntil([&] { return bool(AsOpened(composed)); }, kAtOnceMs))
      << AsOpened(composed).message();
  EXPECT_TRUE(WaitRows(pid, {{"Café Paris", {false, 2}},
                             {"Cafe\u0301 Paris", {false, 2}},
                             {"Café Ad 🎁", {false, 2}},
                             {"Café Ad", {true, 0}}}));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(IniKeys("ExcludeList"), (std::vector<std::string>{"Caption0", "Caption1"}));
  EXPECT_EQ(Ini("ExcludeList", "Caption0"), "Cafe Ad ??");
  EXPECT_EQ(Ini("ExcludeList", "Caption1"), "Cafe\u0301 Paris");
}

// A command line hands its command to the running copy and ends at once with status 0; the
// running copy does it.
TEST_F(EndToEnd, CommandLinesReachTheRunningCopy) {
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kAd});
  ASSERT_TRUE(WaitSuppressed(kAd));
  auto command = [&](const char* line) {
    TProcess& p = Start(Quote(folder_ + "Nimbrel.exe") + " " + line);
    EXPECT_TRUE(p.WaitExit(kStartMs)) << line;
    EXPECT_EQ(p.ExitCode(), 0u) << line;
    EXPECT_EQ(IconWindow(p.Pid()), nullptr) << line;
  };

  command("/pause");
  EXPECT_TRUE(WaitUntil([&] { return AsOpened(kAd); }, kActMs)) << AsOpened(kAd).message();
  EXPECT_TRUE(WaitUntil([&] { return TitleOf(MainWindow(pid)) == "Nimbrel (一時停止中)"; }, kActMs))
      << "the caption says so while paused: " << TitleOf(MainWindow(pid));
  command("/pause");  // already paused: stays so
  Sleep(700);
  EXPECT_TRUE(AsOpened(kAd));
  command("/RESUME");
  EXPECT_TRUE(WaitSuppressed(kAd));
  EXPECT_EQ(TitleOf(MainWindow(pid)), "Nimbrel");
  command("-show");
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(MainWindow(pid)); }, kActMs));
  command("/rules");
  TRulesWindow rules;
  EXPECT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));
  command("/exit");
  ASSERT_TRUE(nimbrel.WaitExit(kExitMs));
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
  EXPECT_TRUE(AsOpened(kAd));
}

// With no copy running, /show and /rules start the program and do it; /pause, /resume and /exit
// end at once with status 1 and show nothing. A command line that is none of them is refused in
// a box that lists them.
TEST_F(EndToEnd, CommandLinesWithoutARunningCopy) {
  for (const char* line : {"/pause", "/resume", "/exit"}) {
    TProcess& p = Start(Quote(folder_ + "Nimbrel.exe") + " " + line);
    ASSERT_TRUE(p.WaitExit(kStartMs)) << line;
    EXPECT_EQ(p.ExitCode(), 1u) << line;
  }
  EXPECT_FALSE(FileExists(folder_ + "Nimbrel.ini")) << "nothing ran";

  {
    TProcess& p = Start(Quote(folder_ + "Nimbrel.exe") + " /hide");
    TMessageBox box;
    ASSERT_TRUE(WaitForMessageBox(p.Pid(), kStartMs, box));
    EXPECT_NE(box.text.find("/rules"), std::string::npos) << box.text;
    EXPECT_EQ(IconWindow(p.Pid()), nullptr);
    PressOk(box.window);
    ASSERT_TRUE(p.WaitExit(kExitMs));
    EXPECT_EQ(p.ExitCode(), 2u);
  }

  {
    TProcess& p = Start(Quote(folder_ + "Nimbrel.exe") + " /show");
    EXPECT_TRUE(WaitUntil(
        [&] { return MainWindow(p.Pid()) && IsWindowVisible(MainWindow(p.Pid())); }, kStartMs));
    EXPECT_NE(IconWindow(p.Pid()), nullptr);
    ASSERT_TRUE(ExitViaMenu(p, kExitMs));
  }
  {
    TProcess& p = Start(Quote(folder_ + "Nimbrel.exe") + " /rules");
    TRulesWindow rules;
    EXPECT_TRUE(WaitUntil([&] { return FindRulesWindow(p.Pid(), rules); }, kStartMs));
    ASSERT_TRUE(ExitViaMenu(p, kExitMs));
  }
}

// The running copy takes only its own commands, exactly: anything else another program sends or
// posts to its window is refused and changes nothing.
TEST_F(EndToEnd, TheRunningCopyIgnoresEverythingButItsCommands) {
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kAd});
  ASSERT_TRUE(WaitSuppressed(kAd));
  HWND main = MainWindow(pid);
  ASSERT_NE(main, nullptr);
  constexpr ULONG_PTR kId = 0x434D424E;  // the commands' mark, "NMBC"
  const std::wstring exitText = L"exit", upper = L"EXIT", longer = L"exitx";
  const char ansi[] = "exit";
  struct TCase {
    const char* what;
    COPYDATASTRUCT data;
  } cases[] = {
      {"another mark", {kId + 1, 8, const_cast<wchar_t*>(exitText.c_str())}},
      {"with its terminator", {kId, 10, const_cast<wchar_t*>(exitText.c_str())}},
      {"cut short", {kId, 6, const_cast<wchar_t*>(exitText.c_str())}},
      {"an odd size", {kId, 7, const_cast<wchar_t*>(exitText.c_str())}},
      {"another letter case", {kId, 8, const_cast<wchar_t*>(upper.c_str())}},
      {"longer", {kId, 10, const_cast<wchar_t*>(longer.c_str())}},
      {"8-bit text", {kId, 4, const_cast<char*>(ansi)}},
      {"no data", {kId, 0, nullptr}},
  };
  for (TCase& c : cases) {
    DWORD_PTR taken = 99;
    ASSERT_NE(SendMessageTimeoutW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&c.data),
                                  SMTO_ABORTIFHUNG, kActMs, &taken),
              0)
        << c.what;
    EXPECT_EQ(taken, static_cast<DWORD_PTR>(FALSE)) << c.what;
  }
  for (UINT message = WM_APP; message < WM_APP + 8; ++message)
    PostMessageW(main, message, 5, 0);  // 5: the exit command's number, posted as a guess
  Sleep(1200);
  EXPECT_TRUE(nimbrel.Running());
  EXPECT_TRUE(WaitSuppressed(kAd)) << "not paused";

  COPYDATASTRUCT exit{kId, 8, const_cast<wchar_t*>(exitText.c_str())};
  DWORD_PTR taken = 0;
  ASSERT_NE(SendMessageTimeoutW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&exit),
                                SMTO_ABORTIFHUNG, kActMs, &taken),
            0);
  EXPECT_EQ(taken, static_cast<DWORD_PTR>(TRUE));
  ASSERT_TRUE(nimbrel.WaitExit(kExitMs));
  EXPECT_EQ(nimbrel.ExitCode(), 0u);
}

// The list's one column fills the list's width at every size (4 px short of it, as at the default
// size, where it is 144 px), with a vertical scroll bar or without, and never scrolls sideways;
// neither window goes below its minimum size, not even from a size an earlier version saved.
TEST_F(EndToEnd, TheColumnFillsTheListAndTheWindowsKeepAMinimumSize) {
  const std::string ini = folder_ + "Nimbrel.ini";
  for (auto [key, value] :
       {std::pair{L"Left", L"195"}, {L"Top", L"110"}, {L"Width", L"112"}, {L"Height", L"27"}})
    ASSERT_TRUE(WritePrivateProfileStringW(L"Locations", key, value, Widen(ini).c_str()));
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  HWND main = MainWindow(pid);
  HWND list = ListViewOf(main);
  auto size = [](HWND w) {
    const RECT r = RectOf(w);
    return std::pair<long, long>{r.right - r.left, r.bottom - r.top};
  };
  const auto [minWidth, minHeight] = size(main);
  EXPECT_GT(minWidth, 112) << "the saved size is raised to the minimum";
  EXPECT_GT(minHeight, 27);
  EXPECT_TRUE(minWidth >= 100 && minWidth < 160 && minHeight >= 80 && minHeight < 160)
      << minWidth << "x" << minHeight;

  auto columnFills = [&](const char* what) {
    RECT client{};
    GetClientRect(list, &client);
    const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
    const auto width = static_cast<long>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    return WaitUntil(
               [&] {
                 GetClientRect(list, &client);
                 return SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0) == client.right - 4 &&
                        !(GetWindowLongPtrW(list, GWL_STYLE) & WS_HSCROLL);
               },
               kActMs)
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure()
                     << what << ": column " << width << " in a list " << client.right << " wide"
                     << ((style & WS_HSCROLL) ? ", scrolls sideways" : "");
  };
  ASSERT_TRUE(SetWindowPos(main, nullptr, 195, 110, 160, 160, SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_TRUE(
      WaitUntil([&] { return SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0) == 144; }, kActMs))
      << "at the default size: " << SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0);

  StartBrowser({&kAd, &kNews, &kOfflineAd, &kWeather, &kHome, &kSlowAd});
  ASSERT_TRUE(WaitUntil([&] { return Rows(pid).size() == 6; }, kStartMs));
  struct TSize {
    int width, height;
    bool scrollsDown;
  };
  for (TSize s : {TSize{160, 160, false}, TSize{407, 342, false}, TSize{160, 100, true},
                  TSize{300, 100, true}, TSize{160, 160, false}}) {
    const std::string what = std::to_string(s.width) + "x" + std::to_string(s.height);
    ASSERT_TRUE(
        SetWindowPos(main, nullptr, 195, 110, s.width, s.height, SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_TRUE(columnFills(what.c_str()));
    EXPECT_EQ((GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) != 0, s.scrollsDown) << what;
  }

  ASSERT_TRUE(SetWindowPos(main, nullptr, 195, 110, 50, 20, SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_EQ(size(main), std::make_pair(minWidth, minHeight)) << "no smaller than the minimum";

  ASSERT_TRUE(ChooseMenuItem(pid, 'r', kActMs));
  TRulesWindow rules;
  ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));
  ASSERT_TRUE(SetWindowPos(rules.window, nullptr, 230, 130, 60, 40, SWP_NOZORDER | SWP_NOACTIVATE));
  const auto [rulesWidth, rulesHeight] = size(rules.window);
  EXPECT_GE(rulesWidth, 300);
  EXPECT_GE(rulesHeight, 260);

  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(Ini("Locations", "Width"), std::to_string(minWidth));
  EXPECT_EQ(Ini("Locations", "Height"), std::to_string(minHeight));
}

// A document that cannot be opened is said in a box with its path and the system's reason; the
// Readme, where no program is registered for text files, opens in Notepad.
TEST_F(EndToEnd, ADocumentThatCannotBeOpenedIsSaidAndTheReadmeFallsBackToNotepad) {
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  ASSERT_TRUE(DeleteFileW(Widen(folder_ + "bugrep.html").c_str()));
  ASSERT_TRUE(ChooseSubmenuItem(pid, 'h', 'b', kActMs));
  TMessageBox box;
  ASSERT_TRUE(WaitForMessageBox(pid, kActMs, box)) << "nothing said";
  EXPECT_EQ(box.caption, "Nimbrel");
  EXPECT_NE(box.text.find(folder_ + "bugrep.html"), std::string::npos) << box.text;
  // The system's reason, from the shell's result (file not found).
  EXPECT_NE(box.text.find(SystemErrorText(ERROR_FILE_NOT_FOUND)), std::string::npos) << box.text;
  PressOk(box.window);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box.window); }, kActMs));

  // No program for .txt files: the user's own class for them names none.
  HKEY txt = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\.txt", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &txt, nullptr),
            ERROR_SUCCESS);
  const wchar_t kNoProgram[] = L"NimbrelTest.NoProgram";
  RegSetValueExW(txt, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kNoProgram),
                 sizeof kNoProgram);
  RegCloseKey(txt);
  struct TRemoveClass {
    ~TRemoveClass() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.txt"); }
  } removeClass;
  const std::set<HWND> before = [] {
    std::vector<HWND> all = TopLevelWindows();
    return std::set<HWND>(all.begin(), all.end());
  }();
  ASSERT_TRUE(ChooseSubmenuItem(pid, 'h', 'h', kActMs));
  HWND notepad = nullptr;
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (HWND w : TopLevelWindows())
          if (!before.count(w) && ClassOf(w) == "Notepad" && IsWindowVisible(w)) notepad = w;
        // Its title names the file once it has read it.
        return notepad && TitleOf(notepad).find("Readme.txt") != std::string::npos;
      },
      kStartMs))
      << "Notepad did not open the Readme: " << (notepad ? TitleOf(notepad) : "no Notepad");
  if (notepad) {
    TProcess editor;
    if (editor.Attach(ProcessOf(notepad))) editor.Kill();
  }
  EXPECT_FALSE(WaitForMessageBox(pid, 500, box)) << box.text;
  EXPECT_TRUE(ExitViaMenu(nimbrel, kExitMs));
}

// The rules window and the keyboard: the focus starts in the caption box; every heading and
// button has an accelerator letter of its own, and Alt with it acts; the headings are words, not
// the settings file's section names; a caption of blanks only is refused like an empty one.
TEST_F(EndToEnd, TheRulesWindowWorksFromTheKeyboard) {
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  TProcess& command = Start(Quote(folder_ + "Nimbrel.exe") + " /rules");
  ASSERT_TRUE(command.WaitExit(kStartMs));
  TRulesWindow rules;
  ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));
  const DWORD thread = GetWindowThreadProcessId(rules.window, nullptr);
  auto focus = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
  };
  EXPECT_TRUE(WaitUntil([&] { return focus() == rules.edits[0]; }, kActMs))
      << "the focus is in " << ClassOf(focus()) << " \"" << TitleOf(focus()) << "\"";

  std::set<wchar_t> letters;
  for (HWND child = GetWindow(rules.window, GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const std::string cls = ClassOf(child), text = TitleOf(child);
    if (child == rules.message || (cls != "Static" && cls != "Button")) continue;
    EXPECT_EQ(text.find("List"), std::string::npos) << "a section name: " << text;
    const std::wstring wide = Widen(text);
    const size_t amp = wide.find(L'&');
    ASSERT_NE(amp, std::wstring::npos) << "no accelerator: " << text;
    EXPECT_TRUE(letters.insert(towupper(wide[amp + 1])).second) << "letter used twice: " << text;
  }
  EXPECT_EQ(letters.size(), 10u) << "two headings, seven buttons and the check box";

  auto alt = [&](char letter) {
    PostMessageW(focus(), WM_SYSCHAR, static_cast<WPARAM>(letter), 1 << 29);
  };
  const std::string refused = "キャプションを入力してください。";
  for (const char* blanks : {"   ", "\t", "　"}) {
    ASSERT_TRUE(SetEditText(rules.edits[0], blanks));
    alt('a');  // 追加(&A)
    EXPECT_TRUE(WaitUntil([&] { return TitleOf(rules.message) == refused; }, kActMs))
        << "\"" << blanks << "\": " << TitleOf(rules.message);
    std::vector<std::string> texts;
    EXPECT_TRUE(ReadListTexts(rules.lists[0], texts) && texts.empty()) << "\"" << blanks << "\"";
    ASSERT_TRUE(SetEditText(rules.edits[0], ""));
    PostMessageW(rules.message, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    WaitUntil([&] { return TitleOf(rules.message).empty(); }, kActMs);
  }
  ASSERT_TRUE(SetEditText(rules.edits[0], " Weather map "));
  alt('A');
  std::vector<std::string> texts;
  EXPECT_TRUE(
      WaitUntil([&] { return ReadListTexts(rules.lists[0], texts) && texts.size() == 1; }, kActMs));
  EXPECT_EQ(texts, std::vector<std::string>{" Weather map "}) << "blanks at the ends are kept";
  alt('w');  // いつも遠ざける普通のウィンドウ(&W): its list
  EXPECT_TRUE(WaitUntil([&] { return focus() == rules.lists[1]; }, kActMs));
  alt('c');  // 閉じる(&C)
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(rules.window); }, kActMs));
  EXPECT_TRUE(ExitViaMenu(nimbrel, kExitMs));
}

// The bug report item opens the page of the user's language (here seen through the box of a page
// that is not there).
TEST_F(UsersLanguage, TheBugReportItemOpensThePageOfTheUsersLanguage) {
  TProcess& nimbrel = StartNimbrel();
  const std::string page = Japanese() ? "bugrep.html" : "bugrep-en.html";
  ASSERT_TRUE(DeleteFileW(Widen(folder_ + page).c_str()));
  ASSERT_TRUE(ChooseSubmenuItem(nimbrel.Pid(), 'h', 'b', kActMs));
  TMessageBox box;
  ASSERT_TRUE(WaitForMessageBox(nimbrel.Pid(), kActMs, box));
  EXPECT_NE(box.text.find(folder_ + page), std::string::npos) << box.text;
  PressOk(box.window);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box.window); }, kActMs));
  EXPECT_TRUE(ExitViaMenu(nimbrel, kExitMs));
}

// The pointer resting on a row shows the row's tip, as the user meets it; while paused, the tip
// of a pop-up that the rules push away says it is back because of the pause.
TEST_F(EndToEnd, ARowsTipShowsWhereThePointerRests) {
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartBrowser({&kAd});
  ASSERT_TRUE(WaitSuppressed(kAd));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  HWND list = ListViewOf(MainWindow(pid));
  auto rest = [&] {
    // Row 0's middle, by its place in the list (the rows are 1 row high, under the header).
    RECT client{};
    GetClientRect(list, &client);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT headerRect{};
    GetWindowRect(header, &headerRect);
    POINT at{client.right / 2, (headerRect.bottom - headerRect.top) + 8};
    POINT screen = at;
    ClientToScreen(list, &screen);
    SetCursorPos(screen.x, screen.y);
    PostMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  };
  auto tip = [&](std::string& text) {
    return WaitUntil([&] { return ShownTip(list, text) && !text.empty(); }, kActMs);
  };
  rest();
  std::string text;
  EXPECT_TRUE(tip(text)) << "no tip shown";
  EXPECT_EQ(text, "Big sale\n広告ポップアップ（ツールバーがありません）");

  PostMessageW(list, WM_MOUSELEAVE, 0, 0);
  ASSERT_TRUE(ChooseMenuItem(pid, 'p', kActMs));
  ASSERT_TRUE(WaitUntil([&] { return AsOpened(kAd); }, kActMs));
  rest();
  EXPECT_TRUE(tip(text) && text.find('\n') != std::string::npos) << text;
  EXPECT_EQ(text, "Big sale\n一時停止中のため元に戻しています");
  EXPECT_TRUE(ExitViaMenu(nimbrel, kExitMs));
}

// Today's browsers: fake windows of their classes made by copies of the demonstration browser
// named as their programs, and by one named as another application on the same engine.
class OtherBrowsers : public EndToEnd {
protected:
  // Starts a copy of the demonstration browser under the program's name with these windows (a
  // script file, UTF-8: their titles hold characters outside the ANSI code page).
  TProcess& StartAs(const std::string& program, const std::vector<const TPage*>& pages) {
    const std::string copy = folder_ + program;
    if (!FileExists(copy)) {
      EXPECT_TRUE(CopyFileW(Widen(WinePath(DEMOBROWSER_EXE)).c_str(), Widen(copy).c_str(), FALSE));
    }
    std::string script;
    for (const TPage* page : pages) script += std::string(page->layout) + "\n";
    const std::string scriptFile = folder_ + program + ".txt";
    WriteBytes(scriptFile, script);
    return Start(Quote(copy) + " --name " + program + " --script " + Quote(scriptFile));
  }
  // The browser sets a title of its own (a tab switch, a new page).
  static void Retitle(const TPage& page, const std::string& title) {
    TBrowserWindow w;
    ASSERT_TRUE(FindBrowserWindow(page.title, w)) << page.title;
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(w.handle, WM_SETTEXT, 0,
                                    reinterpret_cast<LPARAM>(Widen(title).c_str()), SMTO_NORMAL,
                                    kActMs, &result));
  }
  void WriteIncludeRules(const std::vector<const wchar_t*>& captions) {
    for (size_t i = 0; i < captions.size(); ++i)
      ASSERT_TRUE(WritePrivateProfileStringW(L"IncludeList",
                                             (L"Caption" + std::to_wstring(i)).c_str(), captions[i],
                                             Widen(folder_ + "Nimbrel.ini").c_str()));
  }
};

#define ZWSP "\xE2\x80\x8B"     // U+200B, which Edge has been seen to put in its suffix
#define EM_DASH "\xE2\x80\x94"  // U+2014, Firefox's
const TPage kEdgeSale{
    "name=sale,kind=popup,class=Chrome_WidgetWin_1,title=Big sale - Microsoft" ZWSP
    " Edge,x=120,y=160,w=300,h=250",
    "Big sale - Microsoft" ZWSP " Edge", Bounds(120, 160, 300, 250)};
const TPage kFoxNews{"name=news,kind=popup,class=MozillaWindowClass,title=News " EM_DASH
                     " Mozilla Firefox,x=260,y=60,w=400,h=300",
                     "News " EM_DASH " Mozilla Firefox", Bounds(260, 60, 400, 300)};
const TPage kEditor{
    "name=editor,kind=popup,class=Chrome_WidgetWin_1,title=Big sale - Google "
    "Chrome,x=60,y=220,w=280,h=200",
    "Big sale - Google Chrome", Bounds(60, 220, 280, 200)};

// Listed only for the browsers' programs, without their suffixes, left alone without a rule;
// pushed away by an IncludeList rule and by a row's check box, each decided again in place as the
// browser retitles it, and back at the exit under the browser's newest title.
TEST_F(OtherBrowsers, AreListedByProgramAndPushedAwayOnlyByARule) {
  WriteIncludeRules({L"Big sale", L"Big deal"});
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartAs("msedge.exe", {&kEdgeSale});
  StartAs("firefox.exe", {&kFoxNews});
  StartAs("codeeditor.exe", {&kEditor});
  ASSERT_TRUE(WaitSuppressed(kEdgeSale));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  EXPECT_TRUE(WaitRows(pid, {{"Big sale", {true, 3}}, {"News", {false, 1}}}));
  Sleep(600);  // a tick past it: the other two are left as they are
  EXPECT_TRUE(AsOpened(kFoxNews));
  EXPECT_TRUE(AsOpened(kEditor)) << "another program on the same engine, its title in a rule";

  ASSERT_TRUE(SetRowChecked(ListViewOf(MainWindow(pid)), FindRow(Rows(pid), "News"), true));
  EXPECT_TRUE(WaitSuppressed(kFoxNews));
  EXPECT_TRUE(WaitRows(pid, {{"Big sale", {true, 3}}, {"News", {true, 3}}}));

  // A tab switch to a page that a rule pushes away too: still away, the new title marked.
  const TPage deal{"", "Big deal - Microsoft" ZWSP " Edge", kEdgeSale.rect};
  Retitle(kEdgeSale, deal.title);
  EXPECT_TRUE(WaitSuppressed(deal));
  EXPECT_TRUE(WaitRows(pid, {{"Big deal", {true, 3}}, {"News", {true, 3}}}));
  // One to a page without a rule: back at once, under the browser's title.
  const TPage mail{"", "Mail " EM_DASH " Mozilla Firefox", kFoxNews.rect};
  Retitle(kFoxNews, mail.title);
  EXPECT_TRUE(WaitUntil([&] { return bool(AsOpened(mail)); }, kActMs)) << AsOpened(mail).message();
  EXPECT_TRUE(WaitRows(pid, {{"Big deal", {true, 3}}, {"Mail", {false, 1}}}));

  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_TRUE(AsOpened(deal)) << "back under the browser's newest title";
  EXPECT_TRUE(AsOpened(mail));
  EXPECT_TRUE(AsOpened(kEditor));
  EXPECT_EQ(Ini("IncludeList", "Caption2"), "News");
  EXPECT_TRUE(IniKeys("Options").empty());
  EXPECT_TRUE(IniKeys("Browsers").empty()) << "the defaults are never written";
}

// The rules window's check box: off, their windows are put back at once and no longer tracked,
// also in the next run; on again, the rules take them again.
TEST_F(OtherBrowsers, TurnedOffInTheRulesWindowTheyArePutBackAndLeftAlone) {
  WriteIncludeRules({L"Big sale"});
  TProcess& nimbrel = StartNimbrel();
  DWORD pid = nimbrel.Pid();
  StartAs("msedge.exe", {&kEdgeSale});
  StartBrowser({&kNews});
  ASSERT_TRUE(WaitSuppressed(kEdgeSale));
  ASSERT_TRUE(ChooseMenuItem(pid, 'r', kActMs));
  TRulesWindow rules;
  ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));
  EXPECT_TRUE(CheckBoxChecked(rules.otherBrowsers)) << "on by default";

  ClickCheckBox(rules.otherBrowsers);
  EXPECT_TRUE(WaitUntil([&] { return bool(AsOpened(kEdgeSale)); }, kActMs))
      << AsOpened(kEdgeSale).message();
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  EXPECT_TRUE(WaitRows(pid, {{"News", {false, 1}}}));
  Sleep(1100);  // two ticks: it is not taken up again
  EXPECT_TRUE(AsOpened(kEdgeSale));
  EXPECT_TRUE(WaitRows(pid, {{"News", {false, 1}}}));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_EQ(Ini("Options", "OtherBrowsers"), "0");
  EXPECT_TRUE(IniKeys("Browsers").empty());

  // The next run keeps it off, until it is turned on again.
  TProcess& next = StartNimbrel();
  pid = next.Pid();
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  EXPECT_TRUE(WaitRows(pid, {{"News", {false, 1}}}));
  Sleep(600);
  EXPECT_TRUE(AsOpened(kEdgeSale));
  ASSERT_TRUE(ChooseMenuItem(pid, 'r', kActMs));
  ASSERT_TRUE(WaitUntil([&] { return FindRulesWindow(pid, rules); }, kActMs));
  EXPECT_FALSE(CheckBoxChecked(rules.otherBrowsers));
  ClickCheckBox(rules.otherBrowsers);
  EXPECT_TRUE(WaitSuppressed(kEdgeSale));
  EXPECT_TRUE(WaitRows(pid, {{"News", {false, 1}}, {"Big sale", {true, 3}}}));
  ASSERT_TRUE(ExitViaMenu(next, kExitMs));
  EXPECT_TRUE(AsOpened(kEdgeSale));
  EXPECT_EQ(Ini("Options", "OtherBrowsers"), "<none>");
}

// An include pattern pushes away every page of today's browsers that it takes; an exact caption
// in ExcludeList beats it.
TEST_F(OtherBrowsers, AnIncludePatternPushesAwayTheirPagesAndExcludeListBeatsIt) {
  const std::wstring ini = Widen(folder_ + "Nimbrel.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(L"IncludePatterns", L"Pattern0", L"Big *", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"ExcludeList", L"Caption0", L"Big news", ini.c_str()));
  const TPage bigNews{"name=bignews,kind=popup,class=MozillaWindowClass,title=Big news " EM_DASH
                      " Mozilla Firefox,x=260,y=60,w=400,h=300",
                      "Big news " EM_DASH " Mozilla Firefox", Bounds(260, 60, 400, 300)};
  TProcess& nimbrel = StartNimbrel();
  const DWORD pid = nimbrel.Pid();
  StartAs("msedge.exe", {&kEdgeSale});
  StartAs("firefox.exe", {&bigNews});
  ASSERT_TRUE(WaitSuppressed(kEdgeSale));
  ASSERT_TRUE(ShowMainWindow(pid, kActMs));
  EXPECT_TRUE(WaitRows(pid, {{"Big sale", {true, 3}}, {"Big news", {false, 1}}}));
  EXPECT_TRUE(AsOpened(bigNews));
  // Another page that the pattern takes, by a tab switch: still away, under the new title.
  const TPage deal{"", "Big deal - Microsoft" ZWSP " Edge", kEdgeSale.rect};
  Retitle(kEdgeSale, deal.title);
  EXPECT_TRUE(WaitSuppressed(deal));
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_TRUE(AsOpened(deal));
  EXPECT_TRUE(AsOpened(bigNews));
}

// The settings of today's browsers edited in the file while the program runs are taken in: a list
// of programs without theirs puts their windows back, the defaults take them up again, the option
// off puts them back.
TEST_F(OtherBrowsers, AnEditOfTheFileIsTakenIn) {
  const std::string ini = folder_ + "Nimbrel.ini";
  const std::string rules = "[IncludeList]\r\nCaption0=Big sale\r\n";
  WriteBytes(ini, rules);
  TProcess& nimbrel = StartNimbrel();
  StartAs("msedge.exe", {&kEdgeSale});
  ASSERT_TRUE(WaitSuppressed(kEdgeSale));
  auto back = [&] { return WaitUntil([&] { return bool(AsOpened(kEdgeSale)); }, 4000); };
  WriteBytes(ini, rules + "[Browsers]\r\nProgram0=firefox.exe\r\n");
  EXPECT_TRUE(back()) << AsOpened(kEdgeSale).message();
  WriteBytes(ini, rules);
  EXPECT_TRUE(WaitSuppressed(kEdgeSale, 4000));
  WriteBytes(ini, rules + "[Options]\r\nOtherBrowsers=0\r\n");
  EXPECT_TRUE(back()) << AsOpened(kEdgeSale).message();
  ASSERT_TRUE(ExitViaMenu(nimbrel, kExitMs));
  EXPECT_TRUE(AsOpened(kEdgeSale));
  EXPECT_EQ(Ini("Options", "OtherBrowsers"), "0");
}
