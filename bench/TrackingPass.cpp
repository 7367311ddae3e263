// The cost of one tracking pass on an unchanged desktop, against a bare enumeration.
//
// For each case it creates N top-level windows, M of them browser windows (half settled
// pop-ups, suppressed by a warm-up pass; half ordinary, with a visible toolbar host), once in
// this thread and once in a second process (started from this program), as real browser
// windows are. Under Wine most queries about a window of another process are a round trip to
// the window server, while those about one's own windows are not, so the two rows differ.
// A tracking pass is what the timer tick does: enumerate, offer each window to
// IsBrowserWindow/AddWindow, then Update. The bare pass is EnumWindows + GetClassNameA over the
// same desktop. Both are timed alternately in the same run; the median of each is reported.
// The main window's timer tick (the same pass, then the refresh of its rows) is timed against
// the tracking pass too, and the writes it makes to the list are counted: on an unchanged
// desktop there are none.
// The browser windows are Internet Explorer's, or with ",chromium" windows of today's browsers
// ("Chrome_WidgetWin_1", from a program the settings name: in the second process a copy of this
// program named msedge.exe), half of them pushed away by one IncludeList rule, half ordinary; their
// cost per tracked window is set against Internet Explorer's of the same size.
// Prints one row per case and ends with "ratio N=1000 M=20: <pass/bare>" when that case ran.
// Then the pass over 2,000 browser windows of a second process with 100 patterns in the rule lists
// (50 of each kind, none of which takes a window, so that the windows stay as they are) against
// the same pass without patterns, timed in alternate blocks: "patterns ratio: <with/without>",
// and the first pass after the patterns are added, which asks every window's caption again.
// By default it runs every case below; "--case N=1000,M=20[,chromium]" (repeatable) runs only the
// cases named.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "app/FormMainU.h"
#include "app/RuleLists.h"
#include "components/LocKeep.h"
#include "tracking/IEWindowList.h"
#include "tracking/OtherBrowsers.h"
#include "ui/ListView.h"
#include "ui/Timer.h"
#include "ui/WindowEnum.h"
#include "BenchKit.h"
#include "ui/Text.h"

namespace {

BOOL CALLBACK BareVisit(HWND handle, LPARAM param) {
  wchar_t name[256];
  if (GetClassNameW(handle, name, 255) > 0 && name[0] == L'I') ++*reinterpret_cast<int*>(param);
  return TRUE;
}

void BarePass() {
  int seen = 0;
  EnumWindows(BareVisit, reinterpret_cast<LPARAM>(&seen));
}

// As the tick does it: a window tracked already is not asked again whether it is a browser's.
void TrackingPass(TIEWindowList& list) {
  EnumTopLevelWindows([&](HWND handle) {
    if (!list.Tracks(handle) && IsBrowserWindow(handle)) list.AddWindow(handle);
  });
  list.Update();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct TResult {
  double pass;
  double bare;
  double tick;
  double tickPass;  // the tracking pass timed alternately with the ticks
  int listWrites;
};

// The main window's tick against the tracking pass alone over the main window's own list, timed
// alternately. No other tracker runs meanwhile: two would take turns putting back each other's
// suppressed windows.
void MeasureTick(int rounds, bool chromium, TResult& result) {
  auto* window = new TNimbrelWin(nullptr);
  NimbrelWin = window;
  if (chromium) window->WindowList->IncludeList().Add("Ad");
  window->LocationKeeper->SetEnabled(false);
  int writes = 0;
  window->ListView->OnChanging = [&](TObject*, TListItem, TItemChange, bool&) { ++writes; };
  // A tick's pass that does not end within the tick goes on in slices; only their time counts.
  double sliceMs = 0;
  auto tickOf = [&] {
    double start = NowMs();
    window->TimerTimer(window->Timer);
    sliceMs = NowMs() - start;
    while (window->TickRunning()) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        start = NowMs();
        DispatchMessageW(&msg);
        sliceMs += NowMs() - start;
      }
    }
    return sliceMs;
  };
  tickOf();
  tickOf();
  writes = 0;
  std::vector<double> tick, pass;
  for (int round = 0; round < rounds; ++round) {
    tick.push_back(tickOf());
    const double start = NowMs();
    TrackingPass(*window->WindowList);
    pass.push_back(NowMs() - start);
  }
  result.tick = Median(tick);
  result.tickPass = Median(pass);
  result.listWrites = writes;
  delete window;
  NimbrelWin = nullptr;
  DeleteFileW(Widen(SettingsFileName()).c_str());
}

// Today's browsers' windows carry their program's suffix (`suffix`, none where this program
// stands for the browser: it has no suffix of its own).
std::vector<HWND> CreateWindows(int n, int m, bool chromium, const std::string& suffix = "") {
  std::vector<HWND> windows;
  windows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n - m; ++i)
    windows.push_back(CreateWindowExW(0, L"BenchWindow", L"Some window", WS_OVERLAPPEDWINDOW, 10,
                                      10, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr),
                                      nullptr));
  for (int i = 0; i < m; ++i) {
    const bool popup = i % 2 == 0;
    if (chromium) {
      // Half of them are pages that the one rule pushes away.
      const std::string title = (popup ? std::string("Ad") : "Page " + std::to_string(i)) + suffix;
      windows.push_back(CreateWindowExW(0, L"Chrome_WidgetWin_1", Widen(title).c_str(),
                                        WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 + i % 50, 20 + i % 40,
                                        400, 300, nullptr, nullptr, GetModuleHandleW(nullptr),
                                        nullptr));
      continue;
    }
    const std::string title = "Page " + std::to_string(i) + " - Microsoft Internet Explorer";
    HWND browser = CreateWindowExW(0, L"IEFrame", Widen(title).c_str(),
                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 + i % 50, 20 + i % 40, 400,
                                   300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!popup)
      CreateWindowExW(0, L"WorkerW", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 24, browser, nullptr,
                      GetModuleHandleW(nullptr), nullptr);
    windows.push_back(browser);
  }
  return windows;
}

TResult Measure(int n, int m, bool chromium) {
  TResult result{};
  {
    TIEWindowList list;
    if (chromium) list.IncludeList().Add("Ad");
    TrackingPass(list);  // tracks everything and suppresses the settled pop-ups
    TrackingPass(list);
    const int rounds = n >= 5000 ? 30 : 100;
    std::vector<double> pass, bare;
    for (int round = 0; round < rounds; ++round) {
      double start = NowMs();
      TrackingPass(list);
      pass.push_back(NowMs() - start);
      start = NowMs();
      BarePass();
      bare.push_back(NowMs() - start);
    }
    result = {Median(pass), Median(bare), 0, 0, 0};
    int suppressed = 0;
    for (int i = 0; i < list.Count(); ++i) suppressed += list.Items(i).Suppressed();
    if (list.Count() != m || suppressed != m / 2)
      std::printf("warning: tracked %d (expected %d), suppressed %d (expected %d)\n", list.Count(),
                  m, suppressed, m / 2);
  }  // the list restores the pop-ups
  MeasureTick(n >= 5000 ? 30 : 100, chromium, result);
  return result;
}

// The pass with and without 100 patterns over the same windows, in alternate blocks of passes.
void MeasurePatterns(int m) {
  TIEWindowList list;
  TrackingPass(list);
  TrackingPass(list);
  auto setPatterns = [&](bool on) {
    list.ExcludePatterns().Clear();
    list.IncludePatterns().Clear();
    if (!on) return;
    for (int i = 0; i < 50; ++i) {
      list.ExcludePatterns().Add("*お得な情報 " + std::to_string(i) + "*");
      list.IncludePatterns().Add("Casino ?? night " + std::to_string(i) + " *");
    }
  };
  std::vector<double> without, with, first;
  for (int block = 0; block < 10; ++block) {
    setPatterns(false);
    TrackingPass(list);
    for (int i = 0; i < 10; ++i) {
      const double start = NowMs();
      TrackingPass(list);
      without.push_back(NowMs() - start);
    }
    setPatterns(true);
    double start = NowMs();
    TrackingPass(list);
    first.push_back(NowMs() - start);
    for (int i = 0; i < 10; ++i) {
      start = NowMs();
      TrackingPass(list);
      with.push_back(NowMs() - start);
    }
  }
  std::printf(
      "pass over %d browser windows (other process): without patterns %.3f ms, with 100 "
      "patterns %.3f ms, first pass after adding them %.3f ms\n",
      m, Median(without), Median(with), Median(first));
  std::printf("patterns ratio: %.3f\n", Median(with) / Median(without));
}

void PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

std::string OwnPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return Narrow(path);
}

TResult RunCaseHere(int n, int m, bool chromium) {
  // This program is a browser's here.
  const std::string own = OwnPath();
  OtherBrowsers().SetPrograms({own.substr(own.find_last_of('\\') + 1)});
  const std::vector<HWND> windows = CreateWindows(n, m, chromium);
  const TResult result = Measure(n, m, chromium);
  OtherBrowsers().SetPrograms({});
  for (HWND window : windows) DestroyWindow(window);
  PumpPending();
  return result;
}

// The windows in a second process: Internet Explorer's in this program, today's browsers' in a
// copy of it named msedge.exe.
template <typename TMeasure>
auto InOtherProcess(int n, int m, bool chromium, TMeasure measure, decltype(measure()) failed) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  CreatePipe(&read, &write, &inherit, 0);
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  std::wstring path = Widen(OwnPath());
  if (chromium) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"nimbrel-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\msedge.exe";
    if (!CopyFileW(path.c_str(), copy.c_str(), FALSE)) std::printf("cannot copy to msedge.exe\n");
    path = copy;
  }
  std::wstring command = std::wstring(L"\"") + path + L"\" host " + std::to_wstring(n) + L" " +
                         std::to_wstring(m) + (chromium ? L" chromium" : L"");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info)) {
    std::printf("cannot start the window host\n");
    return failed;
  }
  CloseHandle(write);
  char ready = 0;
  DWORD got = 0;
  ReadFile(read, &ready, 1, &got, nullptr);  // the host writes one byte once its windows exist
  const auto result = measure();
  TerminateProcess(info.hProcess, 0);
  WaitForSingleObject(info.hProcess, 30000);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  CloseHandle(read);
  return result;
}

TResult RunCaseInOtherProcess(int n, int m, bool chromium) {
  return InOtherProcess(
      n, m, chromium, [&] { return Measure(n, m, chromium); }, TResult{0, 1, 0, 1, 0});
}

void RunPatternsInOtherProcess(int m) {
  InOtherProcess(
      m, m, false,
      [&] {
        MeasurePatterns(m);
        return 0;
      },
      0);
}

int Host(int n, int m, bool chromium) {
  CreateWindows(n, m, chromium, " - Microsoft Edge");
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "R", 1, &written, nullptr);
  for (;;) {
    PumpPending();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
  }
}

struct TCase {
  int n;
  int m;
  bool chromium = false;
};

const TCase kDefaultCases[] = {{100, 20},   {1000, 20},  {5000, 20},       {1000, 500},
                               {5000, 500}, {1000, 200}, {1000, 200, true}};

// "N=1000,M=20": N windows, M of them browser windows (0 <= M <= N).
bool ParseCase(const std::string& text, TCase& c) {
  int n = 0, m = 0, used = 0;
  if (std::sscanf(text.c_str(), "N=%d,M=%d%n", &n, &m, &used) != 2 || m < 0 || n < m) return false;
  const std::string rest = text.substr(static_cast<size_t>(used));
  if (!rest.empty() && rest != ",chromium") return false;
  c = {n, m, !rest.empty()};
  return true;
}

bool Ran(const std::vector<TCase>& cases, int n, int m, bool chromium = false) {
  return std::any_of(cases.begin(), cases.end(), [&](const TCase& c) {
    return c.n == n && c.m == m && c.chromium == chromium;
  });
}

}  // namespace

int main(int argc, char** argv) {
  RegisterWindowClass("BenchWindow");
  RegisterWindowClass("IEFrame");
  RegisterWindowClass("WorkerW");
  RegisterWindowClass("Chrome_WidgetWin_1");
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "host")
    return Host(std::atoi(argv[2]), std::atoi(argv[3]), argc == 5);

  std::vector<TCase> cases;
  bool patterns = true;
  for (int i = 1; i < argc; ++i) {
    TCase c{};
    if (std::string(argv[i]) == "--patterns-only") {
      RunPatternsInOtherProcess(2000);
      return 0;
    }
    if (std::string(argv[i]) == "--no-patterns") {
      patterns = false;
      continue;
    }
    if (std::string(argv[i]) == "--case" && i + 1 < argc && ParseCase(argv[i + 1], c)) {
      cases.push_back(c);
      ++i;
      continue;
    }
    std::printf(
        "usage: TrackingPass [--case N=<windows>,M=<browser windows>[,chromium]]... [--no-patterns]\n"
        "       TrackingPass --patterns-only\n"
        "  without --case it runs");
    for (const TCase& d : kDefaultCases)
      std::printf(" N=%d,M=%d%s", d.n, d.m, d.chromium ? ",chromium" : "");
    std::printf("\n");
    return 2;
  }
  if (cases.empty()) cases.assign(std::begin(kDefaultCases), std::end(kDefaultCases));

  double ratio[2] = {0, 0}, tickRatio[2] = {0, 0}, perWindow20[2] = {0, 0},
         perWindow500[2] = {0, 0}, perWindowIe200[2] = {0, 0}, perWindowChromium200[2] = {0, 0},
         passIe200[2] = {0, 0}, passChromium200[2] = {0, 0};
  const char* places[2] = {"same thread", "other process"};
  std::printf("%-14s %6s %5s %-8s %10s %10s %8s %22s %10s %10s %12s\n", "windows in", "N", "M",
              "browsers", "pass ms", "bare ms", "ratio", "extra per tracked us", "tick ms",
              "tick/pass", "list writes");
  for (int place = 0; place < 2; ++place) {
    for (const TCase& c : cases) {
      const TResult r = place == 0 ? RunCaseHere(c.n, c.m, c.chromium)
                                   : RunCaseInOtherProcess(c.n, c.m, c.chromium);
      const double perTracked = c.m > 0 ? (r.pass - r.bare) * 1000.0 / c.m : 0.0;
      std::printf("%-14s %6d %5d %-8s %10.3f %10.3f %8.3f %22.2f %10.3f %10.3f %12d\n",
                  places[place], c.n, c.m, c.chromium ? "chromium" : "ie", r.pass, r.bare,
                  r.pass / r.bare, perTracked, r.tick, r.tick / r.tickPass, r.listWrites);
      std::fflush(stdout);
      if (c.n == 1000 && c.m == 200) {
        (c.chromium ? perWindowChromium200 : perWindowIe200)[place] = perTracked;
        (c.chromium ? passChromium200 : passIe200)[place] = r.pass;
      }
      if (c.chromium) continue;
      if (c.n == 1000 && c.m == 20) {
        ratio[place] = r.pass / r.bare;
        tickRatio[place] = r.tick / r.tickPass;
        perWindow20[place] = perTracked;
      }
      if (c.n == 1000 && c.m == 500) perWindow500[place] = perTracked;
    }
  }
  if (Ran(cases, 1000, 500) && Ran(cases, 1000, 20)) {
    for (int place = 0; place < 2; ++place)
      std::printf("%s: cost per tracked window N=1000, M=500 against M=20: %.2f\n", places[place],
                  perWindow500[place] / perWindow20[place]);
  }
  if (Ran(cases, 1000, 200) && Ran(cases, 1000, 200, true)) {
    for (int place = 0; place < 2; ++place)
      std::printf(
          "%s: N=1000, M=200, today's browsers against Internet Explorer: cost per tracked "
          "window %.2f, whole pass %.2f\n",
          places[place], perWindowChromium200[place] / perWindowIe200[place],
          passChromium200[place] / passIe200[place]);
  }
  if (Ran(cases, 1000, 20)) {
    std::printf("tick/pass N=1000 M=20 (same thread, other process): %.3f, %.3f\n", tickRatio[0],
                tickRatio[1]);
    std::printf("ratio N=1000 M=20 (windows in the same thread): %.3f\n", ratio[0]);
    std::printf("ratio N=1000 M=20: %.3f\n", ratio[1]);
  }
  if (patterns) RunPatternsInOtherProcess(2000);
  return 0;
}
