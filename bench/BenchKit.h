#pragma once
// What the benchmarks share: their clock and the window classes they register.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "ui/Application.h"
#include "ui/Text.h"

// Milliseconds from the performance counter.
inline double NowMs() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Registers a window class of this module; its windows run `procedure`.
inline void RegisterWindowClass(const char* name, WNDPROC procedure = DefWindowProcA) {
  const std::wstring wideName = Widen(name);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = wideName.c_str();
  RegisterClassExW(&wc);
}

// The processor time of this process so far, user and kernel, in milliseconds.
inline double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           10000.0;
  };
  return ms(kernel) + ms(user);
}

inline HWND ToHandle(const char* text) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(text, nullptr, 10)));
}

inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Pumps until the condition holds or `ms` have passed; the condition's last value.
template <typename F>
bool PumpUntil(F condition, double ms) {
  const double end = NowMs() + ms;
  for (;;) {
    Pump();
    if (condition()) return true;
    const double left = end - NowMs();
    if (left <= 0) return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, std::min<DWORD>(static_cast<DWORD>(left) + 1, 5),
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

inline void PumpFor(double ms) {
  PumpUntil([] { return false; }, ms);
}

// The median, 95th percentile and worst of a set of figures; negative ones are counted as missed.
struct TStats {
  double median = 0, p95 = 0, worst = 0;
  int missed = 0;
};

inline TStats Stats(const std::vector<double>& values) {
  TStats stats;
  std::vector<double> got;
  for (double v : values) {
    if (v < 0)
      ++stats.missed;
    else
      got.push_back(v);
  }
  if (got.empty()) return stats;
  std::sort(got.begin(), got.end());
  auto rank = [&](double q) {
    const size_t n = static_cast<size_t>(q * static_cast<double>(got.size()) + 0.999999);
    return got[std::min(got.size(), std::max<size_t>(n, 1)) - 1];
  };
  stats.median = rank(0.5);
  stats.p95 = rank(0.95);
  stats.worst = got.back();
  return stats;
}

// The main process's message-only control window, which the helper sends its messages to.
inline HWND CreateControlWindow(WNDPROC procedure) {
  RegisterWindowClass("BenchControl", procedure);
  return CreateWindowExW(0, L"BenchControl", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// A suppression request: a move to the bottom of the z-order at zero size.
inline bool IsPushAway(const WINDOWPOS& pos) {
  return pos.hwndInsertAfter == HWND_BOTTOM && !(pos.flags & SWP_NOSIZE) && pos.cx == 0 &&
         pos.cy == 0;
}

// Carries out a browser window's message with the default procedure, then raises the window
// event of the change right after it, as Windows does (Wine 8 raises only the creation itself).
inline LRESULT DefaultAndRaiseEvent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
  DWORD event = 0;
  if (message == WM_SETTEXT) event = EVENT_OBJECT_NAMECHANGE;
  if (message == WM_WINDOWPOSCHANGED) {
    const UINT flags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
    event = flags & SWP_SHOWWINDOW   ? EVENT_OBJECT_SHOW
            : flags & SWP_HIDEWINDOW ? EVENT_OBJECT_HIDE
                                     : 0;
  }
  if (message == WM_DESTROY) event = EVENT_OBJECT_DESTROY;
  if (event != 0) NotifyWinEvent(event, hwnd, OBJID_WINDOW, CHILDID_SELF);
  return result;
}

// Starts this program again as "helper <control> <arguments>", its standard output in a pipe
// that `read` reads; false (and a line saying so) if it cannot be started.
inline bool StartHelper(HWND control, const std::wstring& arguments, PROCESS_INFORMATION& info,
                        HANDLE& read) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE write = nullptr;
  CreatePipe(&read, &write, &inherit, 1 << 16);
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring command = std::wstring(L"\"") + path + L"\" helper " +
                         std::to_wstring(reinterpret_cast<UINT_PTR>(control)) +
                         (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info) != FALSE;
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    std::printf("cannot start the helper\n");
  }
  return started;
}

// Runs this program again as "helper <control>" to the helper's end, the main window's message
// loop going meanwhile; the helper's standard output.
inline std::string RunHelper(HWND control) {
  PROCESS_INFORMATION info{};
  HANDLE read = nullptr;
  std::string output;
  if (!StartHelper(control, L"", info, read)) return output;
  auto drain = [&] {
    DWORD available = 0;
    while (PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      char chunk[4096];
      DWORD got = 0;
      if (!ReadFile(read, chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr) ||
          got == 0)
        break;
      output.append(chunk, got);
    }
  };
  while (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
    if (!Application().HandleMessage())
      MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, 50, QS_ALLINPUT);
    drain();
  }
  drain();
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  CloseHandle(read);
  return output;
}
