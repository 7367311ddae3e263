#pragma once
// How the tracking code reaches a browser's window: its class and title read, the bounded sends,
// the one queue of requests that change its place or state, and integers in its properties.
// Browser windows belong to other programs and may stop answering: every call here that waits
// for a browser's thread is bounded, and none runs a handler of ours while it waits.
#include <windows.h>
#include <string>

// The longest the GUI thread waits for a browser's thread to handle one sent message. One
// update pass makes at most a few such sends to one window (checking a pending title write,
// putting back a window left suppressed, then suppressing it), so a window that does not answer
// costs a pass a few hundred milliseconds at most, and one that Windows reports hung nothing.
constexpr UINT kBrowserSendTimeoutMs = 50;

// The write of a window property (SetPropW unless a test replaces it; nullptr puts that back).
// Windows refuses it with ERROR_ACCESS_DENIED for a window of a process that runs at a higher
// integrity level (a browser run as administrator): User Interface Privilege Isolation then
// refuses every move, show and title write of ours too.
using TPropWriter = BOOL(WINAPI*)(HWND, const wchar_t*, HANDLE);
void SetPropWriter(TPropWriter writer);

// The window's class name; empty if it cannot be read.
std::wstring WindowClassName(HWND handle);
// The window's title in its own characters, whole, read without sending to another process.
std::wstring ReadWindowTitle(HWND handle);
// While one lives on a thread, a browser's thread that has let a bounded send of that thread time
// out is not sent to again: every later bounded send to its windows counts as timed out at once,
// as a write whose outcome is unknown (see TIEWindow), and is made again at a later pass. So one
// busy browser with many windows costs a pass, a slice or a sweep one bound, not one for each of
// its windows. Scopes nest; the outermost forgets the busy threads when it ends.
class TBusyThreadScope {
public:
  TBusyThreadScope();
  ~TBusyThreadScope();
  TBusyThreadScope(const TBusyThreadScope&) = delete;
  TBusyThreadScope& operator=(const TBusyThreadScope&) = delete;
};
// Sends within kBrowserSendTimeoutMs (see the definition).
bool SendBounded(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
// The window has handled everything sent or queued to it before (a bounded WM_NULL).
bool Answers(HWND handle);
// Writes the title within the time bound; false when it was not carried out in time.
bool WriteTitleBounded(HWND handle, const std::wstring& title);
// Queues a system command to the window's thread, then waits (bounded) until it is done.
void SendCommandQueued(HWND handle, UINT message, UINT wParam, LONG lParam);
// Integers in window properties (see the definitions); PutProp through TPropWriter.
bool PutProp(HWND handle, const wchar_t* name, LONG value);
LONG GetPropValue(HWND handle, const wchar_t* name);
// SetWindowPos on the window's own queue (SWP_ASYNCWINDOWPOS).
void SetWindowPosAsync(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
