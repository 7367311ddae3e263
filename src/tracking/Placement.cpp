#include "tracking/Placement.h"
#include <algorithm>
#include "tracking/WindowRequests.h"

namespace {
TPlacementReader g_placementReader = nullptr;
TWorkAreaOffsetSource g_offsetSource = nullptr;

POINT MonitorWorkAreaOffset(HWND handle) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &info)) return {0, 0};
  return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

}  // namespace

void SetPlacementReader(TPlacementReader reader) { g_placementReader = reader; }

BOOL ReadPlacement(HWND handle, WINDOWPLACEMENT* placement) {
  return g_placementReader ? g_placementReader(handle, placement)
                           : GetWindowPlacement(handle, placement);
}

void SetWorkAreaOffsetSource(TWorkAreaOffsetSource source) { g_offsetSource = source; }

POINT WorkAreaOffset(HWND handle) {
  return g_offsetSource ? g_offsetSource(handle) : MonitorWorkAreaOffset(handle);
}

// True once the window has carried out a putting back (a put-back or a leftover repair): it has
// left the rectangle it was pushed away to (at zero size, or the smallest size its frame allows),
// and is maximized if that was asked for.
bool PutBackCarriedOut(HWND handle, const RECT& pushed, bool maximized) {
  RECT now{};
  if (!GetWindowRect(handle, &now)) return true;  // gone: nothing is pending any more
  if (EqualRect(&now, &pushed)) return false;
  return !maximized || IsZoomed(handle);
}

bool IsTopmost(HWND handle) { return (GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// HWND_BOTTOM takes a window out of the topmost band and HWND_TOP does not put it back:
// HWND_TOPMOST does.
HWND PutBackAfter(bool topmost) { return topmost ? HWND_TOPMOST : HWND_TOP; }

// The rectangle moved onto a monitor when it lies on none now (a monitor unplugged, a laptop
// undocked): into the work area of the nearest monitor, its size kept as far as the work area
// allows. Windows does not do this for SetWindowPos.
RECT OnAMonitor(const RECT& r) {
  if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) return r;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return r;
  const RECT& work = info.rcWork;
  const LONG width = std::min(r.right - r.left, work.right - work.left);
  const LONG height = std::min(r.bottom - r.top, work.bottom - work.top);
  const LONG left = std::clamp(r.left, work.left, work.right - width);
  const LONG top = std::clamp(r.top, work.top, work.bottom - height);
  return RECT{left, top, left + width, top + height};
}

// Puts a pushed-away window back to the bounds (moved onto a monitor if they lie on none now,
// see OnAMonitor), at the top of the z-order (of the topmost band
// if it was in it), without activating it, and maximizes it if it was; true when it asked for
// the maximize. All on the one queue (see SetWindowPosAsync).
// - Suppressing never hides a window, so it is shown again only if it is visible now: one that
//   its browser has hidden meanwhile stays hidden, and is not maximized (that would show it).
// - A window that was minimized was neither moved nor sized (see TIEWindow::Suppress), and goes
//   back in the z-order only.
// - A window that the user minimized while it was pushed away has the pushed-away rectangle as
//   its normal position: it is brought out of the minimized state without being activated,
//   moved, and minimized again, so that restoring it from the taskbar gives the saved bounds.
bool PutBack(HWND handle, const RECT& saved, bool topmost, bool wasMinimized, bool maximized) {
  const RECT r = OnAMonitor(saved);
  const bool visible = IsWindowVisible(handle) != 0;
  const bool iconic = IsIconic(handle) != 0;
  const bool minimizedSince = visible && iconic && !wasMinimized;
  if (minimizedSince) ShowWindowAsync(handle, SW_SHOWNOACTIVATE);
  const UINT show = visible ? SWP_SHOWWINDOW : 0;
  const UINT keep = iconic && !minimizedSince ? SWP_NOMOVE | SWP_NOSIZE : 0;
  SetWindowPosAsync(handle, PutBackAfter(topmost), r.left, r.top, r.right - r.left,
                    r.bottom - r.top, show | keep | SWP_NOACTIVATE);
  if (minimizedSince) {
    ShowWindowAsync(handle, SW_SHOWMINNOACTIVE);
    return false;
  }
  if (!maximized || !visible || iconic) return false;
  ShowWindowAsync(handle, SW_SHOWMAXIMIZED);
  return true;
}

bool BoundsToPutBack(HWND handle, const WINDOWPLACEMENT& placement, RECT& bounds) {
  if (!IsZoomed(handle) && !IsIconic(handle)) return GetWindowRect(handle, &bounds) != FALSE;
  bounds = placement.rcNormalPosition;
  // The normal position of a window that is no tool window is in work-area coordinates;
  // SetWindowPos, which puts it back, takes screen coordinates.
  if ((GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0) {
    const POINT offset = WorkAreaOffset(handle);
    OffsetRect(&bounds, offset.x, offset.y);
  }
  return true;
}
