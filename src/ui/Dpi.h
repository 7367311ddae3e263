#pragma once
// Display scale. Form descriptions state sizes at 96 pixels per inch; the layer scales them to
// the DPI of the window that shows them. The per-monitor functions are looked up at run time
// (older Windows lacks them): without them every window has the system's DPI.
#include <windows.h>
#include <string>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// The DPI that form descriptions are written for.
constexpr UINT kDesignDpi = 96;

// The system's DPI, as the process sees it.
UINT SystemDpi();
// The DPI of a window: the DPI of its monitor for a per-monitor aware process, else the
// system's DPI.
UINT WindowDpi(HWND window);
// The DPI of a monitor for a per-monitor aware process (GetDpiForMonitor), else the system's.
UINT MonitorDpi(HMONITOR monitor);
// `value` at `to` DPI when it was `from` DPI, rounded to the nearest pixel.
int ScaleValue(int value, UINT to, UINT from = kDesignDpi);
// A system metric (SM_CXSMICON...) at a DPI.
int SystemMetricForDpi(int index, UINT dpi);
// AdjustWindowRectEx with the frame's metrics at a DPI.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);
// Loads an icon resource at the small-icon size of a DPI (the caller destroys it): the exact
// size when the per-DPI metrics exist, else the system's small icon (LoadIconMetric scales down
// from a larger picture where it is present).
HICON LoadSmallIconForDpi(HINSTANCE instance, const wchar_t* name, UINT dpi);

// The system's message font (NONCLIENTMETRICS' lfMessageFont) as at the design DPI of 96: its face,
// its height in pixels there (negative: the character height) and its character set.
struct TMessageFont {
  std::string face;
  int height;
  BYTE charset;
};
TMessageFont SystemMessageFont();
