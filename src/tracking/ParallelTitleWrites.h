#pragma once
// Title writes to many browser windows at once, as the end of the run makes them.
#include <windows.h>
#include <string>
#include <vector>

// One title write: the text to give the window.
struct TTitleToWrite {
  HWND handle = nullptr;
  std::wstring text;
};

// How many threads write side by side. More do not make it sooner: the browsers' threads are
// then what the writes wait for, and more of them miss the bound.
constexpr unsigned kTitleWriters = 4;

// Writes every title (WriteTitleBounded: each within kBrowserSendTimeoutMs, none to a window
// reported hung) from up to kTitleWriters threads at once, and waits until all are done; for
// each, whether it was carried out in time. A WM_SETTEXT to another process's window cannot be
// posted (its text is copied while the sender waits), so one thread would wait for each browser
// in turn; side by side, a busy browser holds up one writer for its bound while the others go
// on. The writers touch nothing but the windows: what a result means for a tracked window is the
// caller's, on its own thread.
std::vector<bool> WriteTitlesSideBySide(const std::vector<TTitleToWrite>& writes);
