#pragma once
// EnumWindows through a lambda: every top-level window of the desktop, visible or not, is
// handed to the visitor on the calling thread before the call returns. The Win32 callback goes
// through the callback boundary; an exception thrown by the visitor stops the enumeration and
// is rethrown once EnumWindows has returned, so it never unwinds through user32.
#include <windows.h>
#include <functional>

void EnumTopLevelWindows(const std::function<void(HWND)>& visit);
