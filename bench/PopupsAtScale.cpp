// How soon one more pop-up is pushed away when many browser windows are open already, in a storm
// of pop-ups, and what the program costs on a large desktop where nothing changes.
//
// The main window runs here with its message loop, its timer and its window events, as the
// program runs them (its settings and bounds are not kept). A helper process (this program,
// started with "helper") plays the browser; its windows raise the window events as Windows does
// (Wine 8 raises only the creation itself). It:
//   - opens a desktop of 0, 200 and 2,000 browser windows (half of them settled pop-ups, which the
//     main window pushes away, half ordinary windows with their toolbar host), waits until the
//     main window has decided every one, then creates 60 more pop-ups, one at a time, each after a
//     random wait of 0-500 ms (a random phase of the 500 ms tick) and closed once pushed away. The
//     reaction is the time from the creation to the pop-up's first suppression request, its own
//     WM_WINDOWPOSCHANGING to the bottom at zero size;
//   - with the 2,000 windows open and nothing changing, measures the main process's processor
//     time for 20 s: its share of one core;
//   - on a desktop of 200 browser windows, opens 20 new pop-ups a second for 5 s, each closed 2 s
//     after it opened; 30 % of them open with their address as title and get their page title
//     100-300 ms later. The reaction is from the settling (the creation, the title change) to the
//     first suppression request.
// With "--patterns" the rule lists hold 100 patterns (50 of each kind, none of which takes a
// window of the helper's), as a user's long-grown lists may.
// Ends with "one more pop-up p95 ms: <0> <200> <2000>", "storm p95 ms: <p95>" and
// "idle cpu at 2000 windows: <share> %" (the main process's processor time; under Wine a query
// about another process's window is a round trip to the window server, whose own time this
// does not count).
#include <windows.h>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#include "app/FormMainU.h"
#include "app/PassScheduler.h"
#include "app/RuleLists.h"
#include "components/LocKeep.h"
#include "tracking/IEWindowList.h"
#include "ui/Application.h"
#include "BenchKit.h"
#include "ui/Text.h"

namespace {

const std::string kSuffix = " - Microsoft Internet Explorer";
const int kSizes[] = {0, 200, 2000};
constexpr int kOneMore = 60;
constexpr DWORD kIdleMs = 20000;
constexpr DWORD kStormMs = 5000;
constexpr DWORD kStormPeriodMs = 50;  // 20 a second
constexpr DWORD kStormLifeMs = 2000;
constexpr int kStormDesktop = 200;

// Messages of the main process's control window.
constexpr UINT kDecided = WM_APP + 1;  // the number of tracked windows decided (none loading)
constexpr UINT kMark = WM_APP + 2;     // wParam: 0 starts the measured interval, 1 ends it

// --- The helper: the browser ---

// The first suppression request each window received, on this process's clock.
std::unordered_map<HWND, double> g_pushedAt;

// Browser windows raise the window events of their changes right after them, as on Windows.
LRESULT CALLBACK BrowserProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGING && IsPushAway(*reinterpret_cast<const WINDOWPOS*>(lParam)))
    g_pushedAt.emplace(hwnd, NowMs());
  return DefaultAndRaiseEvent(hwnd, message, wParam, lParam);
}

HWND CreateBrowser(const std::string& title, bool toolbar, int place) {
  HWND frame = CreateWindowExW(0, L"IEFrame", Widen(title).c_str(),
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 + place % 50, 20 + place % 40,
                               400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (toolbar)
    CreateWindowExW(0, L"WorkerW", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 24, frame, nullptr,
                    GetModuleHandleW(nullptr), nullptr);
  return frame;
}

// Half settled pop-ups, half ordinary windows.
std::vector<HWND> OpenDesktop(int size) {
  std::vector<HWND> windows;
  for (int i = 0; i < size; ++i)
    windows.push_back(CreateBrowser("Page " + std::to_string(i) + kSuffix, i % 2 == 1, i));
  return windows;
}

// Waits until the main window has decided `count` windows; false after two minutes.
bool WaitDecided(HWND control, int count) {
  return PumpUntil(
      [&] {
        DWORD_PTR decided = 0;
        SendMessageTimeoutW(control, kDecided, 0, 0, SMTO_NORMAL, 5000, &decided);
        return static_cast<int>(decided) == count;
      },
      120000);
}

void CloseAll(std::vector<HWND>& windows) {
  for (HWND window : windows) {
    g_pushedAt.erase(window);
    DestroyWindow(window);
  }
  windows.clear();
}

// The milliseconds from settling to the first suppression request; -1 if none came in 5 s.
double PushedAfter(HWND window, double settled, double wait = 5000) {
  PumpUntil([&] { return g_pushedAt.count(window) != 0; }, wait);
  const auto pushed = g_pushedAt.find(window);
  return pushed == g_pushedAt.end() ? -1 : pushed->second - settled;
}

void OneMore(HWND control, int size, std::mt19937& random) {
  std::uniform_real_distribution<double> phase(0.0, 500.0);
  std::vector<HWND> desktop = OpenDesktop(size);
  if (!WaitDecided(control, size)) std::printf("warning: the desktop of %d never settled\n", size);
  PumpFor(1000);
  for (int i = 0; i < kOneMore; ++i) {
    PumpFor(phase(random));
    const double settled = NowMs();
    HWND popup = CreateBrowser("Ad " + std::to_string(i) + kSuffix, false, i);
    std::printf("one %d %.3f\n", size, PushedAfter(popup, settled));
    g_pushedAt.erase(popup);
    DestroyWindow(popup);
    PumpFor(300);
  }
  std::fflush(stdout);
  if (size == 2000) {
    PumpFor(1000);
    SendMessageW(control, kMark, 0, 0);
    PumpFor(kIdleMs);
    SendMessageW(control, kMark, 1, 0);
  }
  CloseAll(desktop);
  WaitDecided(control, 0);
}

void Storm(HWND control, std::mt19937& random) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_real_distribution<double> loadMs(100.0, 300.0);
  std::vector<HWND> desktop = OpenDesktop(kStormDesktop);
  if (!WaitDecided(control, kStormDesktop))
    std::printf("warning: the storm's desktop never settled\n");
  PumpFor(1000);
  struct TAd {
    HWND window;
    double opened;
    double settled;  // 0 while loading
    double retitleAt;
  };
  std::vector<TAd> ads;
  const double start = NowMs();
  for (int next = 0;;) {
    while (NowMs() - start < kStormMs && NowMs() >= start + next * kStormPeriodMs) {
      const double now = NowMs();
      if (percent(random) < 30)
        ads.push_back({CreateBrowser("http://ad.example/" + std::to_string(next), false, next), now,
                       0, now + loadMs(random)});
      else
        ads.push_back(
            {CreateBrowser("Storm " + std::to_string(next) + kSuffix, false, next), now, now, 0});
      ++next;
    }
    for (size_t i = 0; i < ads.size(); ++i) {
      TAd& ad = ads[i];
      if (!ad.window) continue;
      if (ad.settled == 0 && NowMs() >= ad.retitleAt) {
        ad.settled = NowMs();
        SetWindowTextW(ad.window, Widen("Storm late " + std::to_string(i) + kSuffix).c_str());
      }
      if (NowMs() - ad.opened >= kStormLifeMs) {
        const auto pushed = g_pushedAt.find(ad.window);
        std::printf("storm %.3f\n", pushed == g_pushedAt.end() || ad.settled == 0
                                        ? -1.0
                                        : pushed->second - ad.settled);
        g_pushedAt.erase(ad.window);
        DestroyWindow(ad.window);
        ad.window = nullptr;
      }
    }
    if (NowMs() - start >= kStormMs + kStormLifeMs + 100) break;
    PumpFor(5);
  }
  std::fflush(stdout);
  CloseAll(desktop);
  WaitDecided(control, 0);
}

int Helper(HWND control) {
  RegisterWindowClass("IEFrame", BrowserProc);
  RegisterWindowClass("WorkerW", DefWindowProcA);
  std::mt19937 random(17);
  for (int size : kSizes) OneMore(control, size, random);
  Storm(control, random);
  return 0;
}

// --- The main process: Nimbrel's main window ---

TNimbrelWin* g_window = nullptr;
// The passes of single windows run so far.
unsigned long g_windowPasses = 0;
double g_markCpu = 0, g_markAt = 0, g_idleShare = -1;
unsigned long g_markPasses = 0, g_markTicks = 0;
double g_idlePasses = 0, g_idleTicks = 0;

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kDecided && g_window && g_window->WindowList) {
    const TIEWindowList& list = *g_window->WindowList;
    int decided = 0;
    for (int i = 0; i < list.Count(); ++i) decided += !list.Items(i).Loading();
    return decided;
  }
  if (message == kMark) {
    if (wParam == 0) {
      g_markCpu = ProcessCpuMs();
      g_markAt = NowMs();
      g_markPasses = g_windowPasses;
      g_markTicks = g_window->TickPassesDone();
    } else {
      const double ms = NowMs() - g_markAt;
      g_idleShare = (ProcessCpuMs() - g_markCpu) / ms * 100.0;
      g_idlePasses = (g_windowPasses - g_markPasses) * 1000.0 / ms;
      g_idleTicks = (g_window->TickPassesDone() - g_markTicks) * 1000.0 / ms;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void PrintRow(const char* name, const TStats& s) {
  std::printf("  %-22s %10.1f %10.1f %10.1f %7d\n", name, s.median, s.p95, s.worst, s.missed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "helper") return Helper(ToHandle(argv[2]));

  Application().SetTitle("Nimbrel");
  const HWND control = CreateControlWindow(ControlProc);
  g_window = new TNimbrelWin(nullptr);
  NimbrelWin = g_window;
  g_window->LocationKeeper->SetEnabled(false);
  if (argc == 2 && std::string(argv[1]) == "--patterns") {
    for (int i = 0; i < 50; ++i) {
      g_window->WindowList->ExcludePatterns().Add("*お得な情報 " + std::to_string(i) + "*");
      g_window->WindowList->IncludePatterns().Add("Casino ?? night " + std::to_string(i) + " *");
    }
    std::printf("with 100 patterns in the rule lists\n");
  }
  // The same passes of single windows, counted.
  g_window->PassScheduler = std::make_unique<TPassScheduler>([&](HWND handle) {
    g_window->WindowPass(handle);
    ++g_windowPasses;
  });
  const std::string output = RunHelper(control);
  delete g_window;
  NimbrelWin = g_window = nullptr;
  DeleteFileW(Widen(SettingsFileName()).c_str());

  std::unordered_map<int, std::vector<double>> oneMore;
  std::vector<double> storm;
  size_t at = 0;
  while (at < output.size()) {
    const size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? output.size() : end + 1;
    int size = 0;
    double ms = 0;
    if (std::sscanf(line.c_str(), "one %d %lf", &size, &ms) == 2)
      oneMore[size].push_back(ms);
    else if (std::sscanf(line.c_str(), "storm %lf", &ms) == 1)
      storm.push_back(ms);
    else
      std::printf("%s\n", line.c_str());
  }
  std::printf("  %-22s %10s %10s %10s %7s\n", "reaction ms", "median", "p95", "worst", "missed");
  double p95[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const TStats s = Stats(oneMore[kSizes[i]]);
    p95[i] = s.p95;
    PrintRow(("one more, " + std::to_string(kSizes[i]) + " open").c_str(), s);
  }
  const TStats s = Stats(storm);
  PrintRow("storm, 20 a second", s);
  std::printf("one more pop-up p95 ms: %.1f %.1f %.1f\n", p95[0], p95[1], p95[2]);
  std::printf("storm p95 ms: %.1f (median %.1f, worst %.1f)\n", s.p95, s.median, s.worst);
  std::printf("idle at 2000 windows: %.2f passes of the tick and %.1f of single windows a second\n",
              g_idleTicks, g_idlePasses);
  std::printf("idle cpu at 2000 windows: %.1f %% of one core\n", g_idleShare);
  return 0;
}
