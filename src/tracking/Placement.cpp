#include "tracking/Placement.h"
#include <algorithm>
#include <unordered_set>
#include "tracking/WindowRequests.h"
#include "ui/Dpi.h"

namespace {
TPlacementReader g_placementReader = nullptr;
TWorkAreaOffsetSource g_offsetSource = nullptr;

POINT MonitorWorkAreaOffset(const RECT& bounds) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromRect(&bounds, MONITOR_DEFAULTTONEAREST), &info)) return {0, 0};
  return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

}  // namespace

void SetPlacementReader(TPlacementReader reader) { g_placementReader = reader; }

BOOL ReadPlacement(HWND handle, WINDOWPLACEMENT* placement) {
  return g_placementReader ? g_placementReader(handle, placement)
                           : GetWindowPlacement(handle, placement);
}

void SetWorkAreaOffsetSource(TWorkAreaOffsetSource source) { g_offsetSource = source; }

POINT WorkAreaOffset(const RECT& bounds) {
  return g_offsetSource ? g_offsetSource(bounds) : MonitorWorkAreaOffset(bounds);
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

SIZE SmallestFrameAt(POINT at) {
  const UINT dpi = MonitorDpi(MonitorFromPoint(at, MONITOR_DEFAULTTOPRIMARY));
  return SIZE{SystemMetricForDpi(SM_CXMINTRACK, dpi), SystemMetricForDpi(SM_CYMINTRACK, dpi)};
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

namespace {

// How far a window placement's normal position is from screen coordinates: that of a window that
// is no tool window is in the work-area coordinates of the monitor that holds it.
POINT NormalPositionOffset(HWND handle, const RECT& bounds) {
  if (GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return POINT{0, 0};
  return WorkAreaOffset(bounds);
}

// The window's placement in one step, or false where the platform refuses it. Its normal
// position is in work-area coordinates, as GetWindowPlacement gives it; the bounds are in screen
// coordinates (see BoundsToPutBack). For a window of another thread the request is posted to
// that thread (WPF_ASYNCWINDOWPLACEMENT), which takes it in order with the SWP_ASYNCWINDOWPOS and
// ShowWindowAsync requests on the same queue (see SetWindowPosAsync): nothing waits for the
// browser.
//
// Wine 8 does not do this: for another process's window SetWindowPlacement returns FALSE and
// does nothing at all (set_window_placement gives up on a window it cannot reach in process), and
// for another thread of this process it carries the placement out by sending to that thread and
// waiting. So the caller puts such windows back step by step; a window of another thread of
// this process (only tests make those) is never placed in one step.
//
// A process that refused a placement refuses every one (under Wine every other process; on
// Windows one out of reach, see TPropWriter), and asking costs a millisecond a window under
// Wine: its windows go step by step without asking again. (A process that starts later with the
// same id goes step by step too: its windows come back all the same.)
bool PlaceInOneStep(HWND handle, const RECT& bounds, UINT showCmd, bool restoreToMaximized) {
  static std::unordered_set<DWORD> refusing;  // the GUI thread's alone
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(handle, &process);
  const bool ownThread = thread == GetCurrentThreadId();
  if (!ownThread && process == GetCurrentProcessId()) return false;
  if (refusing.count(process) != 0) return false;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  // The minimized and maximized positions are kept as they are.
  if (!GetWindowPlacement(handle, &placement)) return false;
  placement.flags = (ownThread ? 0 : WPF_ASYNCWINDOWPLACEMENT) |
                    (restoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0);
  placement.showCmd = showCmd;
  placement.rcNormalPosition = bounds;
  const POINT offset = NormalPositionOffset(handle, bounds);
  OffsetRect(&placement.rcNormalPosition, -offset.x, -offset.y);
  if (SetWindowPlacement(handle, &placement)) return true;
  if (IsWindow(handle)) refusing.insert(process);
  return false;
}

// The put-back as separate requests on the one queue, where the platform will not place the
// window in one step. A window that the user minimized while it was pushed away has the
// pushed-away rectangle as its normal position, and no request on the queue but a placement
// changes that: it is brought out of the minimized state without being activated, moved, and
// minimized again, so that restoring it from the taskbar gives the saved bounds (it flashes). A
// hidden minimized window goes back in the z-order only.
bool PutBackStepByStep(HWND handle, const RECT& r, bool topmost, bool visible, bool iconic,
                       bool maximized) {
  const bool minimizedSince = visible && iconic;
  if (minimizedSince) ShowWindowAsync(handle, SW_SHOWNOACTIVATE);
  const UINT keep = iconic && !minimizedSince ? SWP_NOMOVE | SWP_NOSIZE : 0;
  SetWindowPosAsync(handle, PutBackAfter(topmost), r.left, r.top, r.right - r.left,
                    r.bottom - r.top, (visible ? SWP_SHOWWINDOW : 0) | keep | SWP_NOACTIVATE);
  if (minimizedSince) {
    ShowWindowAsync(handle, SW_SHOWMINNOACTIVE);
    return false;
  }
  if (!maximized || !visible || iconic) return false;
  ShowWindowAsync(handle, SW_SHOWMAXIMIZED);
  return true;
}

}  // namespace

// Puts a pushed-away window back to the bounds (moved onto a monitor if they lie on none now,
// see OnAMonitor) in the state it had, then at the top of the z-order (of the topmost band if it
// was in it); true when it asked for the maximize. All on the one queue (see SetWindowPosAsync).
// - One placement sets the normal position and the state together (see PlaceInOneStep), then a
//   request that changes the z-order only. Neither activates the window, but for the maximize:
//   there is no maximize that does not activate (SW_SHOWMAXIMIZED activates the window, as far
//   as the foreground rules let it), so a window that was maximized comes back active.
// - Suppressing never hides a window, so it is shown again only if it is visible now: one that
//   its browser has hidden meanwhile stays hidden, and is not maximized (that would show it).
// - A window that was minimized was neither moved nor sized (see TIEWindow::Suppress), and goes
//   back in the z-order only.
// - A window that the user minimized while it was pushed away stays minimized, with no flash:
//   its normal position becomes the saved bounds, and restoring it from the taskbar gives them,
//   maximized if it was.
bool PutBack(HWND handle, const RECT& saved, bool topmost, bool wasMinimized, bool maximized) {
  const bool visible = IsWindowVisible(handle) != 0;
  const bool iconic = IsIconic(handle) != 0;
  const UINT zOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  if (iconic && wasMinimized) {
    SetWindowPosAsync(handle, PutBackAfter(topmost), 0, 0, 0, 0, zOrderOnly);
    return false;
  }
  const RECT r = OnAMonitor(saved);
  const bool maximize = maximized && visible && !iconic;
  const UINT show = !visible   ? SW_HIDE
                    : iconic   ? SW_SHOWMINNOACTIVE
                    : maximize ? SW_SHOWMAXIMIZED
                               : SW_SHOWNOACTIVATE;
  // WPF_RESTORETOMAXIMIZED is documented for showCmd SW_SHOWMINIMIZED, which activates the
  // window; the program never activates a window it puts back, so a minimized window gets the
  // same state without activation, SW_SHOWMINNOACTIVE, with the flag that makes its restore
  // give the maximized state.
  if (!PlaceInOneStep(handle, r, show, iconic && maximized))
    return PutBackStepByStep(handle, r, topmost, visible, iconic, maximized);
  SetWindowPosAsync(handle, PutBackAfter(topmost), 0, 0, 0, 0, zOrderOnly);
  return maximize;
}

RECT BoundsToPutBack(HWND handle, const WINDOWPLACEMENT& placement, const RECT& windowRect,
                     bool zoomed, bool iconic) {
  if (!zoomed && !iconic) return windowRect;
  RECT bounds{};
  // The bounds are kept in screen coordinates, as a window rectangle is, and as SetWindowPos and
  // a later run's repair take them.
  bounds = placement.rcNormalPosition;
  const POINT offset = NormalPositionOffset(handle, bounds);
  OffsetRect(&bounds, offset.x, offset.y);
  return bounds;
}
