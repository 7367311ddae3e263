// How soon a pop-up is pushed away once it has settled, with the window events and with the
// timer alone, and what the passes between the ticks cost.
//
// The main window runs here with its message loop, as the program runs them (its settings and
// bounds are not kept). A helper process (this program, started with "helper") plays the
// browser; its windows raise the window events as Windows does (Wine 8 raises only the
// creation itself). For each mode it:
//   - creates 50 pop-ups settled at creation, each after a random wait of 0-500 ms (a random
//     phase of the 500 ms tick), and 50 pop-ups whose title is first their address, which it
//     retitles with their page title a random 0-500 ms after the main window has seen them
//     loading. The reaction is the time from the settling call (the creation, the title change)
//     to the pop-up's first suppression request, its own WM_WINDOWPOSCHANGING to the bottom at
//     zero size; each pop-up is closed once it has been pushed away, 300 ms before the next. Also
//     the time from settling to the start of the first pass after it, and the passes run meanwhile
//     and what they cost;
//   - opens a desktop of 1,000 windows (20 of them browser windows, half settled pop-ups) and
//     leaves it idle for 5 s: passes run per second (timer and scheduled) and the main process's
//     processor time per second;
//   - then has one browser on that desktop retitle itself 50 times a second for 5 s: the same.
// In the mode "timer alone" the event hook is removed; the pass right after a window dropped
// for a changed caption stays, as it does when the hook cannot be installed.
// Ends with "reaction p95 ms: <events> (timer alone <timer>)", each the larger p95 of the two
// kinds of pop-up.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "app/BrowserEventHook.h"
#include "app/FormMainU.h"
#include "app/PassScheduler.h"
#include "app/RuleLists.h"
#include "components/LocKeep.h"
#include "tracking/IEWindowList.h"
#include "ui/Application.h"
#include "ui/Timer.h"
#include "BenchKit.h"
#include "ui/Text.h"

namespace {

const std::string kSuffix = " - Microsoft Internet Explorer";
constexpr int kPopups = 50;
constexpr DWORD kBetweenMs = 300;
constexpr DWORD kIdleMs = 5000;
constexpr DWORD kStormMs = 5000;
constexpr DWORD kStormPeriodMs = 20;

// Messages of the main process's control window.
constexpr UINT kSeenLoading = WM_APP + 1;  // wParam: a window; 1 when tracked and loading
constexpr UINT kMark = WM_APP + 2;         // wParam: 0 starts a measured interval, 1 ends it

// --- The helper: the browser ---

HWND g_watched = nullptr;
double g_pushedAt = 0;

// Browser windows raise the window events of their changes right after them, as on Windows.
LRESULT CALLBACK BrowserProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGING && hwnd == g_watched && g_pushedAt == 0 &&
      IsPushAway(*reinterpret_cast<const WINDOWPOS*>(lParam)))
    g_pushedAt = NowMs();
  return DefaultAndRaiseEvent(hwnd, message, wParam, lParam);
}

HWND CreateBrowser(const std::string& title, bool toolbar) {
  HWND frame =
      CreateWindowExW(0, L"IEFrame", Widen(title).c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                      400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (toolbar)
    CreateWindowExW(0, L"WorkerW", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 24, frame, nullptr,
                    GetModuleHandleW(nullptr), nullptr);
  return frame;
}

// One pop-up: created settled, or created loading and retitled once the main window has seen it.
// The milliseconds from settling to the first suppression request; -1 if none came within 5 s.
double Reaction(HWND control, int index, bool retitled, std::mt19937& random, double& settled) {
  std::uniform_real_distribution<double> phase(0.0, 500.0);
  const std::string page = "Ad " + std::to_string(index) + kSuffix;
  g_watched = nullptr;
  g_pushedAt = 0;
  HWND popup = nullptr;
  if (!retitled) {
    PumpFor(phase(random));
    settled = NowMs();
    g_watched = popup = CreateBrowser(page, false);
  } else {
    g_watched = popup = CreateBrowser("http://ad.example/" + std::to_string(index), false);
    PumpUntil(
        [&] {
          DWORD_PTR seen = 0;
          SendMessageTimeoutW(control, kSeenLoading, reinterpret_cast<WPARAM>(popup), 0,
                              SMTO_NORMAL, 1000, &seen);
          return seen == 1;
        },
        3000);
    PumpFor(phase(random));
    settled = NowMs();
    SetWindowTextW(popup, Widen(page).c_str());
  }
  const bool pushed = PumpUntil([] { return g_pushedAt != 0; }, 5000);
  const double reaction = pushed ? g_pushedAt - settled : -1;
  g_watched = nullptr;
  DestroyWindow(popup);
  // Pop-ups one by one, not a storm of them: the passes of this one's end run before the next.
  PumpFor(kBetweenMs);
  return reaction;
}

int Helper(HWND control) {
  RegisterWindowClass("IEFrame", BrowserProc);
  RegisterWindowClass("WorkerW", DefWindowProcA);
  RegisterWindowClass("BenchWindow", DefWindowProcA);
  std::mt19937 random(13);
  SendMessageW(control, kMark, 0, 0);
  for (int kind = 0; kind < 2; ++kind) {
    for (int i = 0; i < kPopups; ++i) {
      double settled = 0;
      const double reaction = Reaction(control, i, kind == 1, random, settled);
      std::printf("%s %.3f %.3f\n", kind == 0 ? "created" : "retitled", reaction, settled);
    }
    std::fflush(stdout);
  }
  SendMessageW(control, kMark, 1, 0);

  std::vector<HWND> desktop;
  for (int i = 0; i < 980; ++i)
    desktop.push_back(CreateWindowExW(0, L"BenchWindow", L"Some window", WS_OVERLAPPEDWINDOW, 10,
                                      10, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr),
                                      nullptr));
  for (int i = 0; i < 20; ++i)
    desktop.push_back(CreateBrowser("Page " + std::to_string(i) + kSuffix, i % 2 == 1));
  PumpFor(1500);
  SendMessageW(control, kMark, 0, 0);
  PumpFor(kIdleMs);
  SendMessageW(control, kMark, 1, 0);

  HWND ticker = CreateBrowser("Ticker 0" + kSuffix, true);
  PumpFor(1000);
  SendMessageW(control, kMark, 0, 0);
  const double start = NowMs();
  for (int k = 1; NowMs() - start < kStormMs; ++k) {
    SetWindowTextW(ticker, Widen(("Ticker " + std::to_string(k) + kSuffix)).c_str());
    PumpFor(start + k * kStormPeriodMs - NowMs());
  }
  SendMessageW(control, kMark, 1, 0);
  DestroyWindow(ticker);
  for (HWND window : desktop) DestroyWindow(window);
  return 0;
}

// --- The main process: Nimbrel's main window ---

struct TCount {
  unsigned long timerPasses = 0;
  unsigned long scheduledPasses = 0;
  double passMs = 0;  // time spent in passes
  double cpuMs = 0;
};

struct TMode {
  TNimbrelWin* window = nullptr;
  TCount count;
  TCount mark;
  double markedAt = 0;
  std::vector<TCount> intervals;  // count differences over each marked interval
  std::vector<double> intervalMs;
  std::vector<double> passStarts;
};
TMode* g_mode = nullptr;

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSeenLoading && g_mode && g_mode->window->WindowList) {
    TIEWindowList& list = *g_mode->window->WindowList;
    for (int i = 0; i < list.Count(); ++i)
      if (list.Items(i).Handle() == reinterpret_cast<HWND>(wParam)) return list.Items(i).Loading();
    return 0;
  }
  if (message == kMark && g_mode) {
    TCount now = g_mode->count;
    now.cpuMs = ProcessCpuMs();
    if (wParam == 0) {
      g_mode->mark = now;
      g_mode->markedAt = NowMs();
    } else {
      g_mode->intervals.push_back({now.timerPasses - g_mode->mark.timerPasses,
                                   now.scheduledPasses - g_mode->mark.scheduledPasses,
                                   now.passMs - g_mode->mark.passMs,
                                   now.cpuMs - g_mode->mark.cpuMs});
      g_mode->intervalMs.push_back(NowMs() - g_mode->markedAt);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

struct TResult {
  TStats created, retitled, createdToPass, retitledToPass;
  std::vector<TCount> intervals;
  std::vector<double> intervalMs;
};

TResult RunMode(bool events, HWND control) {
  TMode mode;
  auto* window = new TNimbrelWin(nullptr);
  NimbrelWin = window;
  mode.window = window;
  window->LocationKeeper->SetEnabled(false);
  if (!events) {
    window->EventHook.reset();
    window->WindowList->SetHostLookupEvery(1);
  }
  // The same passes, counted and timed.
  auto tick = window->Timer->OnTimer;
  window->Timer->OnTimer = [&](TObject* sender) {
    const double start = NowMs();
    mode.passStarts.push_back(start);
    tick(sender);
    ++mode.count.timerPasses;
    mode.count.passMs += NowMs() - start;
  };
  window->PassScheduler = std::make_unique<TPassScheduler>([&](HWND handle) {
    const double start = NowMs();
    mode.passStarts.push_back(start);
    window->WindowPass(handle);
    ++mode.count.scheduledPasses;
    mode.count.passMs += NowMs() - start;
  });
  g_mode = &mode;

  TResult result;
  const std::string output = RunHelper(control);
  g_mode = nullptr;
  delete window;
  NimbrelWin = nullptr;
  DeleteFileW(Widen(SettingsFileName()).c_str());

  std::vector<double> created, retitled, createdToPass, retitledToPass;
  size_t at = 0;
  while (at < output.size()) {
    const size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? output.size() : end + 1;
    char kind[16] = {};
    double ms = 0, settled = 0;
    if (std::sscanf(line.c_str(), "%15s %lf %lf", kind, &ms, &settled) != 3) continue;
    const bool atCreation = std::string(kind) == "created";
    (atCreation ? created : retitled).push_back(ms);
    // The clock is the system's, the same in both processes.
    const auto next = std::lower_bound(mode.passStarts.begin(), mode.passStarts.end(), settled);
    (atCreation ? createdToPass : retitledToPass)
        .push_back(next == mode.passStarts.end() ? -1 : *next - settled);
  }
  result.created = Stats(created);
  result.retitled = Stats(retitled);
  result.createdToPass = Stats(createdToPass);
  result.retitledToPass = Stats(retitledToPass);
  result.intervals = mode.intervals;
  result.intervalMs = mode.intervalMs;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "helper") return Helper(ToHandle(argv[2]));

  Application().SetTitle("Nimbrel");
  const HWND control = CreateControlWindow(ControlProc);
  std::printf(
      "scheduled passes: %u back to back, then one per %u ms or %u times the last one's time\n",
      TPassScheduler::kBurst, TPassScheduler::kSpacingMs, TPassScheduler::kCostFactor);
  const char* names[2] = {"events", "timer alone"};
  TResult results[2];
  for (int mode = 0; mode < 2; ++mode) {
    results[mode] = RunMode(mode == 0, control);
    const TResult& r = results[mode];
    std::printf("\n%s\n", names[mode]);
    std::printf("  %-26s %10s %10s %10s %7s\n", "reaction ms", "median", "p95", "worst", "missed");
    const struct {
      const char* name;
      const TStats& stats;
    } rows[] = {{"settled at creation", r.created},
                {"  to the next pass's start", r.createdToPass},
                {"settled by a title change", r.retitled},
                {"  to the next pass's start", r.retitledToPass}};
    for (const auto& row : rows)
      std::printf("  %-26s %10.1f %10.1f %10.1f %7d\n", row.name, row.stats.median, row.stats.p95,
                  row.stats.worst, row.stats.missed);
    const char* intervals[3] = {"pop-ups, small desktop", "idle, 1,000 windows",
                                "one browser retitling 50/s"};
    std::printf("  %-26s %10s %10s %10s %10s %10s\n", "per second", "passes", "timer", "scheduled",
                "pass ms", "cpu ms");
    for (size_t i = 0; i < r.intervals.size() && i < 3; ++i) {
      const TCount& c = r.intervals[i];
      const double s = r.intervalMs[i] / 1000.0;
      std::printf("  %-26s %10.2f %10.2f %10.2f %10.1f %10.1f\n", intervals[i],
                  (c.timerPasses + c.scheduledPasses) / s, c.timerPasses / s, c.scheduledPasses / s,
                  c.passMs / s, c.cpuMs / s);
    }
    std::fflush(stdout);
  }
  auto p95 = [](const TResult& r) { return std::max(r.created.p95, r.retitled.p95); };
  std::printf("\nreaction p95 ms: %.1f (timer alone %.1f)\n", p95(results[0]), p95(results[1]));
  return 0;
}
