#include "ui/Dpi.h"
#include <commctrl.h>
#include <iterator>

namespace {
// A function of a system library, or none where this Windows lacks it.
template <typename T>
T SystemFunction(const char* library, const char* name) {
  HMODULE module = GetModuleHandleA(library);
  return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

using TGetDpiForSystem = UINT(WINAPI*)();
using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TGetSystemMetricsForDpi = int(WINAPI*)(int, UINT);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using TLoadIconMetric = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, HICON*);

const auto getDpiForSystem = SystemFunction<TGetDpiForSystem>("user32.dll", "GetDpiForSystem");
const auto getDpiForWindow = SystemFunction<TGetDpiForWindow>("user32.dll", "GetDpiForWindow");
const auto getSystemMetricsForDpi =
    SystemFunction<TGetSystemMetricsForDpi>("user32.dll", "GetSystemMetricsForDpi");
const auto adjustWindowRectExForDpi =
    SystemFunction<TAdjustWindowRectExForDpi>("user32.dll", "AdjustWindowRectExForDpi");
}  // namespace

UINT SystemDpi() {
  if (getDpiForSystem) return getDpiForSystem();
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

UINT WindowDpi(HWND window) {
  if (window && getDpiForWindow) {
    if (const UINT dpi = getDpiForWindow(window)) return dpi;
  }
  return SystemDpi();
}

int ScaleValue(int value, UINT to, UINT from) {
  if (to == from || from == 0) return value;
  return MulDiv(value, static_cast<int>(to), static_cast<int>(from));
}

int SystemMetricForDpi(int index, UINT dpi) {
  if (getSystemMetricsForDpi) return getSystemMetricsForDpi(index, dpi);
  return ScaleValue(GetSystemMetrics(index), dpi, SystemDpi());
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  if (!adjustWindowRectExForDpi || !adjustWindowRectExForDpi(&rect, style, FALSE, exStyle, dpi))
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

HICON LoadSmallIconForDpi(HINSTANCE instance, const char* name, UINT dpi) {
  if (!getSystemMetricsForDpi) {
    // comctl32 is loaded by every program that shows a list view; LoadIconMetric takes a wide
    // name, and resource names here are plain ASCII.
    static const auto loadIconMetric =
        SystemFunction<TLoadIconMetric>("comctl32.dll", "LoadIconMetric");
    wchar_t wide[64] = {};
    if (loadIconMetric &&
        MultiByteToWideChar(CP_ACP, 0, name, -1, wide, static_cast<int>(std::size(wide))) > 0) {
      HICON icon = nullptr;
      if (SUCCEEDED(loadIconMetric(instance, wide, LIM_SMALL, &icon)) && icon) return icon;
    }
  }
  const int size = SystemMetricForDpi(SM_CXSMICON, dpi);
  return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, size, size, 0));
}
