// The cost of one tracking pass on an unchanged desktop, against a bare enumeration.
//
// For each case it creates N top-level windows of this thread, M of them browser windows (half
// settled pop-ups, suppressed by a warm-up pass; half ordinary, with a visible toolbar host).
// A tracking pass is what the timer tick does: enumerate, offer each window to
// IsBrowserWindow/AddWindow, then Update. The bare pass is EnumWindows + GetClassNameA over the
// same desktop. Both are timed alternately in the same run; the median of each is reported.
// Prints one row per case and ends with "ratio N=1000 M=20: <pass/bare>".
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "tracking/IEWindow.h"
#include "ui/WindowEnum.h"

namespace {

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void Register(const char* name) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
}

BOOL CALLBACK BareVisit(HWND handle, LPARAM param) {
  char name[256];
  if (GetClassNameA(handle, name, 255) > 0 && name[0] == 'I') ++*reinterpret_cast<int*>(param);
  return TRUE;
}

void BarePass() {
  int seen = 0;
  EnumWindows(BareVisit, reinterpret_cast<LPARAM>(&seen));
}

void TrackingPass(TIEWindowList& list) {
  EnumTopLevelWindows([&](HWND handle) {
    if (IsBrowserWindow(handle)) list.AddWindow(handle);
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
};

TResult RunCase(int n, int m) {
  std::vector<HWND> windows;
  windows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n - m; ++i)
    windows.push_back(CreateWindowExA(0, "BenchWindow", "Some window", WS_OVERLAPPEDWINDOW, 10, 10, 300,
                                      200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
  for (int i = 0; i < m; ++i) {
    const bool popup = i % 2 == 0;
    const std::string title = "Page " + std::to_string(i) + " - Microsoft Internet Explorer";
    HWND browser = CreateWindowExA(0, "IEFrame", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 + i % 50,
                                   20 + i % 40, 400, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!popup)
      CreateWindowExA(0, "WorkerW", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 24, browser, nullptr,
                      GetModuleHandleA(nullptr), nullptr);
    windows.push_back(browser);
  }

  TResult result{};
  {
    TIEWindowList list;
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
    result = {Median(pass), Median(bare)};
    int suppressed = 0;
    for (int i = 0; i < list.Count(); ++i) suppressed += list.Items(i).Suppressed();
    if (list.Count() != m || suppressed != m / 2)
      std::printf("warning: tracked %d (expected %d), suppressed %d (expected %d)\n", list.Count(), m,
                  suppressed, m / 2);
  }  // the list restores the pop-ups
  for (HWND window : windows) DestroyWindow(window);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  return result;
}

}  // namespace

int main() {
  Register("BenchWindow");
  Register("IEFrame");
  Register("WorkerW");

  struct TCase {
    int n;
    int m;
  };
  const TCase cases[] = {{100, 20}, {1000, 20}, {5000, 20}, {1000, 500}, {5000, 500}};
  double ratio1000 = 0, perWindow20 = 0, perWindow500 = 0;
  std::printf("%6s %5s %12s %12s %8s %22s\n", "N", "M", "pass ms", "bare ms", "ratio", "extra per tracked us");
  for (const TCase& c : cases) {
    const TResult r = RunCase(c.n, c.m);
    const double perTracked = (r.pass - r.bare) * 1000.0 / c.m;
    std::printf("%6d %5d %12.3f %12.3f %8.3f %22.2f\n", c.n, c.m, r.pass, r.bare, r.pass / r.bare, perTracked);
    std::fflush(stdout);
    if (c.n == 1000 && c.m == 20) {
      ratio1000 = r.pass / r.bare;
      perWindow20 = perTracked;
    }
    if (c.n == 1000 && c.m == 500) perWindow500 = perTracked;
  }
  std::printf("cost per tracked window N=1000, M=500 against M=20: %.2f\n", perWindow500 / perWindow20);
  std::printf("ratio N=1000 M=20: %.3f\n", ratio1000);
  return 0;
}
