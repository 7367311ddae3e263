/*
 * Tests the demonstration browser from inside its own program, partly by direct calls and partly
 * by starting copies of itself as child processes. The parser checks call the Script.h functions
 * on fixed tables; the others launch a browser, poll its windows through Win32, and compare what
 * they see with the parsed layouts and with the report file the browser writes. Every result goes
 * into one checker passed by reference, whose summary becomes the return value. The
 * running-browser check depends on its order: watch until titles settle, disturb one window,
 * signal for a report, compare, then close everything and read the last report.
 */
#include "SelfCheck.h"

#include "DemoBrowser.h"
#include "Script.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "ui/Text.h"

namespace {

// Counts results and prints only the failures as they occur, so a long run stays readable. A
// failed check does not stop the run; callers that cannot go on must return or continue
// themselves.
class TChecker {
public:
  void Check(bool ok, const std::string& what) {
    if (ok) {
      ++passed_;
    } else {
      ++failed_;
      std::printf("FAIL: %s\n", what.c_str());
    }
  }
  int Summary() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    return failed_ == 0 ? 0 : 1;
  }

private:
  int passed_ = 0;
  int failed_ = 0;
};

// The quotes keep an argument with spaces whole: a layout holding "ホーム - サンプル" reaches the child
// as one argument instead of three.
std::string Quote(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A child process of this program; killed if still running when the owner goes.
class TChild {
public:
  explicit TChild(const std::vector<std::string>& args) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::string command = Quote(Narrow(exe));
    for (const std::string& a : args) command.append(" ").append(Quote(a));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // CreateProcessW may write to its command-line buffer, so it gets a modifiable wstring rather
    // than a constant string.
    std::wstring line = Widen(command);
    started_ = CreateProcessW(exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                              &pi_) != 0;
    // Only the process handle is used later, for waiting and for the exit code, so the thread
    // handle is released at once.
    if (started_) CloseHandle(pi_.hThread);
  }
  ~TChild() {
    if (!started_) return;
    // A wait of 0 ms just asks whether the process still runs. This also ends a browser that hung
    // or outlived its checks, so no demo windows stay on the desktop.
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hProcess);
  }
  // A copy would close the same process handle twice, and could kill a child its other owner still
  // uses.
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  bool Started() const { return started_; }
  DWORD Id() const { return pi_.dwProcessId; }
  // The exit code, or -1 when the process has not ended within ms.
  long WaitExit(DWORD ms) const {
    // A child that never started also gives -1. With ms = 0 this is a plain poll, which the
    // observing loop uses as its "still running" test.
    if (!started_ || WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<long>(code);
  }

private:
  bool started_ = false;
  PROCESS_INFORMATION pi_ = {};
};

// For another process's top-level window, GetWindowTextW reads the stored caption without sending
// a message, so polling does not wait on the browser's GUI thread. Titles are cut at 511
// characters.
std::string TitleOf(HWND hwnd) {
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return Narrow(buffer);
}

std::string ClassOf(HWND hwnd) {
  wchar_t buffer[256] = {};
  GetClassNameW(hwnd, buffer, 256);
  return Narrow(buffer);
}

// Carries the process id into the EnumWindows callback and the matching handles back out, through
// the callback's single LPARAM.
struct ProcessWindows {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectProcessWindow(HWND hwnd, LPARAM param) {
  auto* p = reinterpret_cast<ProcessWindows*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (owner == p->pid) p->found.push_back(hwnd);
  // FALSE would stop the enumeration at the first window.
  return TRUE;
}

// Top-level windows of a process, topmost first.
std::vector<HWND> WindowsOf(DWORD pid) {
  ProcessWindows param{pid, {}};
  EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&param));
  return param.found;
}

// A file that cannot be opened gives empty text, which ParseReport turns into an empty map, so a
// missing report shows up as failed checks.
std::string ReadFileText(const std::string& path) {
  std::string text;
  if (FILE* f = _wfopen(Widen(path).c_str(), L"rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// One report line as key -> value; "title" runs to the end of the line.
using ReportLine = std::map<std::string, std::string>;

// Maps each report line by its name field. For example "name=ad z=0 title=A = B" gives name "ad",
// z "0" and title "A = B"; title has to come last because it may hold spaces and equals signs.
// Lines without a name are dropped, and a repeated name keeps its last line.
std::map<std::string, ReportLine> ParseReport(const std::string& text) {
  std::map<std::string, ReportLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // For a last line without a newline, end is text.size(), so start passes the end and the loop
    // stops.
    start = end + 1;
    ReportLine fields;
    size_t pos = 0;
    while (pos < line.size()) {
      size_t eq = line.find('=', pos);
      if (eq == std::string::npos) break;
      const std::string key = line.substr(pos, eq - pos);
      if (key == "title") {
        fields[key] = line.substr(eq + 1);
        break;
      }
      size_t space = line.find(' ', eq);
      if (space == std::string::npos) space = line.size();
      // In "z=0 title=x" eq is 1 and space is 3, so the value is the one character at 2, and the
      // next key starts at 4.
      fields[key] = line.substr(eq + 1, space - eq - 1);
      pos = space + 1;
    }
    if (fields.count("name")) lines[fields["name"]] = fields;
  }
  return lines;
}

std::string TempPath(const char* stem) {
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  // The process id keeps two self-checks running at the same time from sharing a file.
  return Narrow(dir) + stem + std::to_string(GetCurrentProcessId()) + ".txt";
}

void CheckParser(TChecker& t) {
  struct Case {
    const char* layout;
    bool ok;
    const char* name;
    const char* title;
    ToolbarMode toolbar;
    const char* finalTitle;
  };
  // In refused rows the columns after ok are placeholders and are not compared. The row with
  // then=900 before then=100 expects "late" as the final title, so changes must be sorted by time,
  // not kept as written. In "then=10:t:u" only the first colon separates, leaving the title "t:u".
  const Case cases[] = {
      {"title=http://a.example/,then=500:A{ie}", true, "w3", "http://a.example/",
       ToolbarMode::Shown, "A - Microsoft Internet Explorer"},
      {"kind=popup,title=x", true, "w3", "x", ToolbarMode::None, "x"},
      {"kind=popup,toolbar=hidden,name=p", true, "p", "", ToolbarMode::Hidden, ""},
      {"kind=ordinary,toolbar=none", true, "w3", "", ToolbarMode::None, ""},
      {"title=a\\, b \\{ie} c\\\\", true, "w3", "a, b {ie} c\\", ToolbarMode::Shown,
       "a, b {ie} c\\"},
      {"title=資料{offline}", true, "w3", "資料 - Microsoft Internet Explorer - [オフライン作業]",
       ToolbarMode::Shown, "資料 - Microsoft Internet Explorer - [オフライン作業]"},
      {"then=900:late,then=100:http://early/", true, "w3", "", ToolbarMode::Shown, "late"},
      {"title=http://x.example/a:b,then=10:t:u", true, "w3", "http://x.example/a:b",
       ToolbarMode::Shown, "t:u"},
      {"kind=advert", false, "", "", ToolbarMode::None, ""},
      {"then=abc:x", false, "", "", ToolbarMode::None, ""},
      {"then=100", false, "", "", ToolbarMode::None, ""},
      {"w=0", false, "", "", ToolbarMode::None, ""},
      {"max=yes", false, "", "", ToolbarMode::None, ""},
      {"host=WorkerX", false, "", "", ToolbarMode::None, ""},
      {"colour=red", false, "", "", ToolbarMode::None, ""},
      {"title", false, "", "", ToolbarMode::None, ""},
      {"name=", false, "", "", ToolbarMode::None, ""},
  };
  for (const Case& c : cases) {
    WindowSpec w;
    std::string error;
    // Index 3 is why rows without name= expect the default name "w3".
    const bool ok = ParseWindowSpec(c.layout, 3, w, error);
    const std::string what = std::string("layout '") + c.layout + "'";
    t.Check(ok == c.ok, what + (c.ok ? " is accepted (" + error + ")" : " is refused"));
    if (!ok || !c.ok) continue;
    t.Check(w.name == c.name && w.title == c.title && w.toolbar == c.toolbar &&
                w.FinalTitle() == c.finalTitle,
            what + " gives name '" + w.name + "', title '" + w.title + "', final '" +
                w.FinalTitle() + "'");
  }
  // Each value in this layout differs from the WindowSpec default, so a field the parser failed to
  // store cannot pass by accident.
  WindowSpec w;
  std::string error;
  ParseWindowSpec(
      "class=CabinetWClass,max=1,at=250,close=900,x=-5,y=7,w=300,h=200,host=WorkerA,visible=0", 1,
      w, error);
  t.Check(w.className == "CabinetWClass" && w.maximized && w.openAt == 250 &&
              w.closeAfter == 900u && w.x == -5 && w.y == 7 && w.w == 300 && w.h == 200 &&
              w.hostClass == "WorkerA" && !w.visible,
          "every placement field of a layout is read");

  struct LineCase {
    std::vector<std::string> args;
    bool ok;
  };
  // Only acceptance is checked here, not the resulting Options. Two windows named "a" are refused
  // because the name is the key in the report, while --report-after times may come in descending
  // order.
  const LineCase lines[] = {
      {{"--window", "name=a", "--window", "name=a"}, false},
      {{"--window", "title=x", "--exit-after"}, false},
      {{"--exit-after", "soon", "--window", "title=x"}, false},
      {{"--hang", "100"}, false},
      {{"--signal", "quit"}, false},
      {{"--bogus"}, false},
      {{"--window", "title=x", "--hang", "100:200", "--report", "-", "--report-after", "5",
        "--report-after", "1"},
       true},
  };
  for (const LineCase& c : lines) {
    Options o;
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    t.Check(ParseCommandLine(c.args, o, error) == c.ok,
            "command line '" + joined + (c.ok ? "' is accepted" : "' is refused"));
  }

  // The u8 literal gives UTF-8 bytes whatever charset plain literals use, and the cast lets it
  // compile where such literals are char8_t. The CR characters, the blank and '#' lines and the
  // outer spaces must all be gone from the result.
  const std::string file = "# demo\r\n\r\n  name=a,title=x  \r\n" +
                           std::string(reinterpret_cast<const char*>(u8"name=b,title=資料")) + "\n";
  const std::vector<std::string> got = ScriptLines(file);
  t.Check(got.size() == 2 && got[0] == "name=a,title=x" && got[1] == "name=b,title=資料",
          "a UTF-8 script file gives its two layouts in the ANSI code page");
}

// What the polling loop saw of one window. titles and seenAt grow together, index for index, and
// goneAt stays 0 while the window exists. Only consecutive repeats are merged, so a title that
// came back would be listed again.
struct Observed {
  HWND hwnd = nullptr;
  std::vector<std::string> titles;  // distinct titles in the order they were seen
  std::vector<DWORD> seenAt;        // ms after launch when each was first seen
  DWORD goneAt = 0;
};

void CheckRunningBrowser(TChecker& t) {
  // Times are after each window opens; the observer polls far more often than titles change.
  const std::vector<std::string> layouts = {
      "name=home,title=http://home.example/,then=1000:ホーム - サンプル{ie},x=40,y=40,w=600,h=420",
      "name=ad,kind=popup,title=http://ads.example/banner,then=1000:今だけ半額{ie},then=1600:今だけ半額{offline},x=120,y=120,w=320,h=260",
      "name=folder,class=CabinetWClass,title=資料,max=1",
      "name=bare,toolbar=hidden,title=ツールバーなし{ie},x=200,y=60",
      "name=late,kind=popup,at=600,close=900,title=遅い広告{ie},x=260,y=200",
  };
  std::vector<WindowSpec> parsed;
  std::vector<std::string> args = {"--name", "selfcheck" + std::to_string(GetCurrentProcessId()),
                                   "--report", TempPath("demobrowser-report")};
  for (size_t i = 0; i < layouts.size(); ++i) {
    WindowSpec w;
    std::string error;
    // The child gets the raw layout while the expectations come from parsing it here, so the
    // titles compared below already have {ie} and {offline} expanded.
    ParseWindowSpec(layouts[i], static_cast<int>(i + 1), w, error);
    parsed.push_back(w);
    args.push_back("--window");
    args.push_back(layouts[i]);
  }
  // These refer to elements of args, by their position after --name and --report. Adding to args
  // after this point could leave them dangling, and reordering its first entries would change what
  // they mean.
  const std::string& instance = args[1];
  const std::string& reportFile = args[3];
  DeleteFileW(Widen(reportFile).c_str());

  // Taken before the process exists, so start-up time can only make windows look later, never too
  // early. The unsigned differences stay right when the tick count wraps.
  const DWORD launch = GetTickCount();
  TChild child(args);
  t.Check(child.Started(), "the browser process starts");
  if (!child.Started()) return;

  std::map<std::string, Observed> seen;
  // Windows are recognised by title alone, so no title may appear in two layouts. Other windows of
  // the process match nothing and are skipped.
  auto owner = [&](const std::string& title) -> const WindowSpec* {
    for (const WindowSpec& w : parsed) {
      if (w.title == title) return &w;
      for (const TitleChange& c : w.changes)
        if (c.title == title) return &w;
    }
    return nullptr;
  };
  // A layout with close= is finished once its window has gone, any other once its final title
  // shows. Calling back() is valid because the loop adds a title as soon as it creates an entry.
  auto done = [&] {
    for (const WindowSpec& w : parsed) {
      auto it = seen.find(w.name);
      if (it == seen.end()) return false;
      if (w.closeAfter ? it->second.goneAt == 0 : it->second.titles.back() != w.FinalTitle())
        return false;
    }
    return true;
  };
  const DWORD deadline = 20000;
  while (!done() && GetTickCount() - launch < deadline && child.WaitExit(0) < 0) {
    const DWORD now = GetTickCount() - launch;
    std::vector<HWND> live = WindowsOf(child.Id());
    for (HWND hwnd : live) {
      const std::string title = TitleOf(hwnd);
      const WindowSpec* layout = owner(title);
      if (!layout) continue;
      Observed& o = seen[layout->name];
      if (!o.hwnd) o.hwnd = hwnd;
      if (o.titles.empty() || o.titles.back() != title) {
        o.titles.push_back(title);
        o.seenAt.push_back(now);
      }
    }
    for (auto& [name, o] : seen)
      if (!o.goneAt && !IsWindow(o.hwnd)) o.goneAt = now;
    Sleep(10);
  }

  for (const WindowSpec& w : parsed) {
    auto it = seen.find(w.name);
    t.Check(it != seen.end(), w.name + " appears");
    if (it == seen.end()) continue;
    const Observed& o = it->second;
    t.Check(o.titles.front() == w.title,
            w.name + " first shows '" + w.title + "', seen '" + o.titles.front() + "'");
    t.Check(o.seenAt.front() + 0 >= w.openAt,
            w.name + " does not open before " + std::to_string(w.openAt) + " ms");
    // Every title change is seen, in order, and not before its time.
    size_t k = 1;
    // titles[0] is the opening title, so the first change is expected at index 1. After a missing
    // one the indexes no longer line up, hence the break.
    for (const TitleChange& c : w.changes) {
      const bool found = k < o.titles.size() && o.titles[k] == c.title;
      t.Check(found, w.name + " changes its title to '" + c.title + "'");
      if (!found) break;
      // Change times count from the window's opening. For "ad", opening at 0 with a change at
      // 1600, any sighting from 1600 to 9599 ms passes; the wide margin allows for a slow start.
      const DWORD due = w.openAt + c.ms;
      t.Check(o.seenAt[k] >= due && o.seenAt[k] < due + 8000,
              w.name + " changes its title at " + std::to_string(o.seenAt[k]) + " ms, due " +
                  std::to_string(due));
      ++k;
    }
    if (w.closeAfter) {
      // If the window never closed, goneAt is still 0 and the check fails; "late" must go no
      // earlier than 600 + 900 = 1500 ms.
      t.Check(o.goneAt >= w.openAt + *w.closeAfter, w.name + " closes itself, not before its time");
      continue;
    }
    t.Check(IsWindow(o.hwnd) && ClassOf(o.hwnd) == w.className,
            w.name + " has the class " + w.className);
    t.Check(IsWindowVisible(o.hwnd) != 0, w.name + " is visible");
    t.Check((IsZoomed(o.hwnd) != 0) == w.maximized,
            w.name + (w.maximized ? " is maximized" : " is not maximized"));
    HWND host = FindWindowExW(o.hwnd, nullptr, L"WorkerW", nullptr);
    // IsWindowVisible also requires visible ancestors, so this tells Shown from Hidden only
    // because no layout here hides its window.
    const ToolbarMode found = !host                   ? ToolbarMode::None
                              : IsWindowVisible(host) ? ToolbarMode::Shown
                                                      : ToolbarMode::Hidden;
    t.Check(found == w.toolbar, w.name + " has the expected WorkerW toolbar host");
    t.Check(!FindWindowExW(o.hwnd, nullptr, L"WorkerA", nullptr), w.name + " has no WorkerA child");
  }

  // Push one window away as Nimbrel does, then ask for a report through a second process.
  HWND home = seen.count("home") ? seen["home"].hwnd : nullptr;
  const std::string marked = "* " + parsed[0].FinalTitle();
  // Without SWP_NOMOVE and SWP_NOSIZE this also moves the window to 0,0 and asks for an empty
  // size, so the rectangle check below uses GetWindowRect, not the layout's numbers.
  SetWindowPos(home, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE);
  SetWindowTextW(home, Widen(marked).c_str());
  {
    TChild signal({"--signal", "report", "--name", instance});
    // The report file is read right after this process ends, so the signal command must not return
    // before the running browser has written it.
    t.Check(signal.WaitExit(10000) == 0, "--signal report reaches the running browser");
  }
  const std::map<std::string, ReportLine> report = ParseReport(ReadFileText(reportFile));
  const std::vector<HWND> zorder = WindowsOf(child.Id());
  // Keeps the topmost-first order but drops windows that belong to no layout, so an index here is
  // the rank the report should give.
  std::vector<HWND> openOnes;
  for (HWND h : zorder)
    for (auto& [name, o] : seen)
      if (o.hwnd == h && IsWindow(h)) openOnes.push_back(h);
  for (const WindowSpec& w : parsed) {
    auto line = report.find(w.name);
    t.Check(line != report.end(), "the report has a line for " + w.name);
    if (line == report.end() || !seen.count(w.name)) continue;
    const ReportLine& r = line->second;
    HWND hwnd = seen[w.name].hwnd;
    if (w.closeAfter) {
      t.Check(r.at("state") == "closed", "the report shows " + w.name + " closed");
      continue;
    }
    RECT rc = {};
    GetWindowRect(hwnd, &rc);
    char rect[64];
    // Left, top, right, bottom: a window at 120,120 sized 320 by 260 gives "120,120,440,380".
    std::snprintf(rect, sizeof rect, "%ld,%ld,%ld,%ld", rc.left, rc.top, rc.right, rc.bottom);
    size_t rank = 0;
    while (rank < openOnes.size() && openOnes[rank] != hwnd) ++rank;
    const ToolbarMode mode = w.toolbar;
    const char* toolbar = mode == ToolbarMode::Shown    ? "visible"
                          : mode == ToolbarMode::Hidden ? "hidden"
                                                        : "none";
    // Compared with the live title, not FinalTitle(), because "home" has just been renamed.
    t.Check(r.count("title") && r.at("title") == TitleOf(hwnd),
            "the report gives " + w.name + "'s title as Win32 reads it");
    t.Check(r.count("rect") && r.at("rect") == rect, "the report gives " + w.name + "'s rectangle");
    t.Check(r.count("z") && r.at("z") == std::to_string(rank),
            "the report gives " + w.name + "'s z-order rank");
    t.Check(r.count("maximized") && r.at("maximized") == (w.maximized ? "1" : "0") &&
                r.at("visible") == "1" && r.at("state") == "open" && r.at("toolbar") == toolbar,
            "the report gives " + w.name + "'s state, visibility, maximized flag and toolbar");
  }
  // With "late" closed four windows remain, so the rank expected for "home" is 3.
  t.Check(
      report.count("home") && report.at("home").at("title") == marked &&
          report.at("home").at("z") == std::to_string(openOnes.size() - 1),
      "the window pushed to the bottom is last in the report's z-order and carries its new title");

  // SC_CLOSE closes each window; the process ends with its last one.
  for (auto& [name, o] : seen) {
    if (!IsWindow(o.hwnd)) continue;
    // SendMessageW returns only after the window has handled the command, so the next line can
    // test at once that it is gone.
    SendMessageW(o.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    t.Check(!IsWindow(o.hwnd), "SC_CLOSE closes " + name);
  }
  t.Check(child.WaitExit(10000) == 0,
          "the browser ends with exit code 0 when its last window has closed");
  const std::map<std::string, ReportLine> last = ParseReport(ReadFileText(reportFile));
  // Comparing the sizes first keeps an empty or partial report from passing.
  bool allClosed = last.size() == parsed.size();
  for (auto& [name, r] : last) allClosed = allClosed && r.at("state") == "closed";
  t.Check(allClosed, "the report at the end shows every window closed");
  DeleteFileW(Widen(reportFile).c_str());
}

void CheckExitAndErrors(TChecker& t) {
  const std::string reportFile = TempPath("demobrowser-exit");
  DeleteFileW(Widen(reportFile).c_str());
  {
    // Window b is due at 60000 ms but the browser ends at 400, so b must be reported as pending
    // and must not keep the process alive.
    TChild child({"--exit-after", "400", "--report", reportFile, "--window", "name=a,title=x{ie}",
                  "--window", "name=b,at=60000,title=never"});
    t.Check(child.WaitExit(15000) == 0,
            "--exit-after ends the browser, with a window still to open, with exit code 0");
  }
  const std::map<std::string, ReportLine> report = ParseReport(ReadFileText(reportFile));
  t.Check(report.count("a") && report.at("a").at("state") == "open" &&
              report.at("a").at("title") == std::string("x") + kIeSuffix && report.count("b") &&
              report.at("b").at("state") == "pending",
          "--exit-after reports the windows as they were before closing them");
  DeleteFileW(Widen(reportFile).c_str());

  TChild bad({"--window", "kind=advert"});
  t.Check(bad.WaitExit(15000) == 2, "a malformed window layout ends the program with exit code 2");
  // The process id makes the instance name one that no running browser should have. Exit code 1
  // here, against 2 for a malformed layout, tells the two failures apart.
  TChild nobody({"--signal", "report", "--name",
                 "nobody-runs-this-" + std::to_string(GetCurrentProcessId())});
  t.Check(nobody.WaitExit(15000) == 1, "--signal without a running instance ends with exit code 1");
}

}  // namespace

// The parser goes first because the running-browser check builds its expectations with
// ParseWindowSpec. Later groups run even after failures; the result is 0 only if every check
// passed, otherwise 1.
int RunSelfCheck() {
  TChecker t;
  CheckParser(t);
  CheckRunningBrowser(t);
  CheckExitAndErrors(t);
  return t.Summary();
}
