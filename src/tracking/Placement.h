#pragma once
// A browser window's place: what is read to save it, and putting a pushed-away window back.
#include <windows.h>

// The read of a window's placement (GetWindowPlacement unless a test replaces it; nullptr puts
// that back). Of a window snapped to a half of the screen (Win+Left, Snap Layouts) Windows gives
// the rectangle from before the snap as the normal position, with showCmd SW_SHOWNORMAL.
using TPlacementReader = BOOL(WINAPI*)(HWND, WINDOWPLACEMENT*);
void SetPlacementReader(TPlacementReader reader);

// The offset of the work area from its monitor's top-left corner (rcWork - rcMonitor) for the
// monitor of a window: what turns a window placement's work-area coordinates into screen
// coordinates. MonitorFromWindow/GetMonitorInfo unless a test replaces it; nullptr puts that
// back.
using TWorkAreaOffsetSource = POINT (*)(HWND);
void SetWorkAreaOffsetSource(TWorkAreaOffsetSource source);
POINT WorkAreaOffset(HWND handle);

// The window's placement, read through TPlacementReader.
BOOL ReadPlacement(HWND handle, WINDOWPLACEMENT* placement);
// Where the window is to go back to, in screen coordinates, given its placement: a window
// neither minimized nor maximized where it actually is (a snapped window's normal position is
// where it was before the snap), else its normal position. False when it cannot be read.
bool BoundsToPutBack(HWND handle, const WINDOWPLACEMENT& placement, RECT& bounds);
// The window is in the topmost band.
bool IsTopmost(HWND handle);
// True once the window has carried out a putting back (see the definition).
bool PutBackCarriedOut(HWND handle, const RECT& pushed, bool maximized);
// The rectangle moved onto a monitor when it lies on none now (see the definition).
RECT OnAMonitor(const RECT& r);
// Puts a pushed-away window back (see the definition); true when it asked for the maximize.
bool PutBack(HWND handle, const RECT& saved, bool topmost, bool wasMinimized, bool maximized);
