#pragma once
// A browser window's place: what is read to save it, and putting a pushed-away window back.
#include <windows.h>

// The read of a window's placement (GetWindowPlacement unless a test replaces it; nullptr puts
// that back). Of a window snapped to a half of the screen (Win+Left, Snap Layouts) Windows gives
// the rectangle from before the snap as the normal position, with showCmd SW_SHOWNORMAL.
using TPlacementReader = BOOL(WINAPI*)(HWND, WINDOWPLACEMENT*);
void SetPlacementReader(TPlacementReader reader);

// The offset of the work area from its monitor's top-left corner (rcWork - rcMonitor) for the
// monitor that holds a rectangle (the nearest one): what turns a window placement's work-area
// coordinates into screen coordinates and back. It is the monitor of the bounds that counts, not
// that of the window: a pushed-away window sits on the primary monitor, whose taskbar may be at
// another edge than that of the monitor it goes back to. MonitorFromRect/GetMonitorInfo unless a
// test replaces it; nullptr puts that back.
using TWorkAreaOffsetSource = POINT (*)(const RECT& bounds);
void SetWorkAreaOffsetSource(TWorkAreaOffsetSource source);
POINT WorkAreaOffset(const RECT& bounds);

// The window's placement, read through TPlacementReader.
BOOL ReadPlacement(HWND handle, WINDOWPLACEMENT* placement);
// Where the window is to go back to, in screen coordinates, given its placement, its rectangle
// and its state (IsZoomed, IsIconic) as the caller has read them: a window neither minimized nor
// maximized where it was seen (a snapped window's normal position is where it was before the
// snap), else its normal position. The rectangle is the caller's own reading, so that a window
// moving meanwhile (a push landing) cannot give bounds of a place it was never judged at.
RECT BoundsToPutBack(HWND handle, const WINDOWPLACEMENT& placement, const RECT& windowRect,
                     bool zoomed, bool iconic);
// Where a push puts a window (see TIEWindow::KeepAway): the top-left corner of the primary
// monitor, at zero size, which Windows makes the smallest size a frame can have there.
constexpr POINT kPushedTo{0, 0};
// The smallest size Windows gives a captioned frame (its minimum tracking size) at the DPI of the
// monitor at the point.
SIZE SmallestFrameAt(POINT at);
// The window is in the topmost band.
bool IsTopmost(HWND handle);
// True once the window has carried out a putting back (see the definition).
bool PutBackCarriedOut(HWND handle, const RECT& pushed, bool maximized);
// The rectangle moved onto a monitor when it lies on none now (see the definition).
RECT OnAMonitor(const RECT& r);
// Puts a pushed-away window back (see the definition); true when it asked for the maximize.
bool PutBack(HWND handle, const RECT& saved, bool topmost, bool wasMinimized, bool maximized);
