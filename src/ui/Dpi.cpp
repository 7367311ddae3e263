#include "ui/Dpi.h"
#include <commctrl.h>
#include <iterator>
#include "ui/Text.h"

namespace {
// A function of a system library, or none where this Windows lacks it.
template <typename T>
T SystemFunction(const wchar_t* library, const char* name) {
  // Finds only a library that is already loaded, and takes no reference to it.
  HMODULE module = GetModuleHandleW(library);
  return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

using TGetDpiForSystem = UINT(WINAPI*)();
using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TGetSystemMetricsForDpi = int(WINAPI*)(int, UINT);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using TLoadIconMetric = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, HICON*);
using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);

const auto getDpiForSystem = SystemFunction<TGetDpiForSystem>(L"user32.dll", "GetDpiForSystem");
const auto getDpiForWindow = SystemFunction<TGetDpiForWindow>(L"user32.dll", "GetDpiForWindow");
const auto getSystemMetricsForDpi =
    SystemFunction<TGetSystemMetricsForDpi>(L"user32.dll", "GetSystemMetricsForDpi");
const auto adjustWindowRectExForDpi =
    SystemFunction<TAdjustWindowRectExForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
const auto systemParametersInfoForDpi =
    SystemFunction<TSystemParametersInfoForDpi>(L"user32.dll", "SystemParametersInfoForDpi");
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
    // Zero means the window handle was not valid; the system's DPI is used then.
    if (const UINT dpi = getDpiForWindow(window)) return dpi;
  }
  return SystemDpi();
}

UINT MonitorDpi(HMONITOR monitor) {
  // shcore is not loaded by every program: it is loaded here once, and stays.
  using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpiForMonitor =
      LoadLibraryW(L"shcore.dll")
          ? SystemFunction<TGetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor")
          : nullptr;
  UINT x = 0, y = 0;
  if (monitor && getDpiForMonitor && SUCCEEDED(getDpiForMonitor(monitor, 0, &x, &y)) && x)
    return x;  // 0: MDT_EFFECTIVE_DPI
  return SystemDpi();
}

// 16 from 96 to 144 DPI gives 24, and a font height of -12 gives -18. MulDiv keeps a 64-bit
// product, and would return -1 for a zero divisor, hence the early return.
int ScaleValue(int value, UINT to, UINT from) {
  if (to == from || from == 0) return value;
  return MulDiv(value, static_cast<int>(to), static_cast<int>(from));
}

int SystemMetricForDpi(int index, UINT dpi) {
  if (getSystemMetricsForDpi) return getSystemMetricsForDpi(index, dpi);
  return ScaleValue(GetSystemMetrics(index), dpi, SystemDpi());
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  // FALSE means that no menu bar is counted in the frame.
  if (!adjustWindowRectExForDpi || !adjustWindowRectExForDpi(&rect, style, FALSE, exStyle, dpi))
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

HICON LoadSmallIconForDpi(HINSTANCE instance, const wchar_t* name, UINT dpi) {
  // LoadIconMetric takes no DPI, so on this path the icon has the system's size whatever `dpi`
  // says. The lookup waits for the first call, when comctl32 is more likely to be loaded than at
  // static initialization.
  if (!getSystemMetricsForDpi) {
    // comctl32 is loaded by every program that shows a list view.
    static const auto loadIconMetric =
        SystemFunction<TLoadIconMetric>(L"comctl32.dll", "LoadIconMetric");
    if (loadIconMetric) {
      HICON icon = nullptr;
      if (SUCCEEDED(loadIconMetric(instance, name, LIM_SMALL, &icon)) && icon) return icon;
    }
  }
  const int size = SystemMetricForDpi(SM_CXSMICON, dpi);
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, size, size, 0));
}

TMessageFont SystemMessageFont() {
  // The metrics are brought to 96 DPI: with the system at 144, a height of -18 becomes -12. A
  // height of 0 would let the font mapper pick a default size, so -12 replaces it.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  int height = -12;
  if (systemParametersInfoForDpi &&
      systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0,
                                 kDesignDpi)) {
    height = metrics.lfMessageFont.lfHeight;
  } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    // Without the per-DPI form the metrics are those of the system DPI.
    height = ScaleValue(metrics.lfMessageFont.lfHeight, kDesignDpi, SystemDpi());
  } else {
    return TMessageFont{"Segoe UI", -12, DEFAULT_CHARSET};
  }
  return TMessageFont{Narrow(metrics.lfMessageFont.lfFaceName), height ? height : -12,
                      metrics.lfMessageFont.lfCharSet};
}
