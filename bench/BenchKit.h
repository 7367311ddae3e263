#pragma once
// What the benchmarks share: their clock and the window classes they register.
#include <windows.h>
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
