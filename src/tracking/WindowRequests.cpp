#include "tracking/WindowRequests.h"
#include <algorithm>
#include <vector>

namespace {
TPropWriter g_propWriter = nullptr;

// The calling thread's TBusyThreadScope: how deep, and the browser threads found busy in it.
struct TBusyThreads {
  unsigned depth = 0;
  std::vector<DWORD> threads;
};
thread_local TBusyThreads t_busy;
}  // namespace

TBusyThreadScope::TBusyThreadScope() { ++t_busy.depth; }

TBusyThreadScope::~TBusyThreadScope() {
  if (--t_busy.depth == 0) t_busy.threads.clear();
}

void SetPropWriter(TPropWriter writer) { g_propWriter = writer; }

std::wstring WindowClassName(HWND handle) {
  wchar_t name[256] = {};
  if (GetClassNameW(handle, name, 255) <= 0) return std::wstring();
  return name;
}

// The window's title in its own characters, whole. Of another process's window it is read
// without sending anything to it.
std::wstring ReadWindowTitle(HWND handle) {
  wchar_t buffer[256];
  int copied = GetWindowTextW(handle, buffer, 256);
  if (copied <= 0) return std::wstring();
  if (copied < 255) return std::wstring(buffer, static_cast<size_t>(copied));
  // A title that fills the buffer may be longer: read it again with room for all of it.
  std::wstring text;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int length = std::max(GetWindowTextLengthW(handle), copied);
    text.assign(static_cast<size_t>(length) * 2 + 2, L'\0');
    copied = GetWindowTextW(handle, text.data(), static_cast<int>(text.size()));
    if (copied <= 0) return std::wstring();
    if (static_cast<size_t>(copied) + 1 < text.size()) break;
  }
  text.resize(static_cast<size_t>(copied));
  return text;
}

// Sends within the time bound, dispatching none of our own incoming sent messages while it
// waits (a browser that sends to us at that moment costs at most the bound); false when the
// window did not handle the message in time (gone, reported hung, or too slow).
bool SendBounded(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD thread = t_busy.depth ? GetWindowThreadProcessId(handle, nullptr) : 0;
  auto& busy = t_busy.threads;
  if (thread && std::find(busy.begin(), busy.end(), thread) != busy.end()) return false;
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(handle, message, wParam, lParam, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                          kBrowserSendTimeoutMs, &result) != 0)
    return true;
  if (thread && GetLastError() == ERROR_TIMEOUT) busy.push_back(thread);
  return false;
}

// True once the window has handled everything sent or queued to it before: it answers a
// bounded WM_NULL. Nothing is sent to a window reported hung.
bool Answers(HWND handle) { return !IsHungAppWindow(handle) && SendBounded(handle, WM_NULL, 0, 0); }

bool WriteTitleBounded(HWND handle, const std::wstring& title) {
  return !IsHungAppWindow(handle) &&
         SendBounded(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
}

// A system command is queued to the window's thread: unlike a send that times out, it is never
// cancelled, and the window carries it out in order with the repositionings queued before and
// after it. Then the call waits (bounded, not for a hung window) until it has been carried out.
void SendCommandQueued(HWND handle, UINT message, UINT wParam, LONG lParam) {
  SendNotifyMessageW(handle, message, wParam, lParam);
  Answers(handle);
}

// Integers in window properties. A coordinate goes in sign-extended, so that a negative value
// comes back as it was in 32-bit and 64-bit builds alike.
bool PutProp(HWND handle, const wchar_t* name, LONG value) {
  const auto data = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value));
  return (g_propWriter ? g_propWriter(handle, name, data) : SetPropW(handle, name, data)) != FALSE;
}

LONG GetPropValue(HWND handle, const wchar_t* name) {
  return static_cast<LONG>(reinterpret_cast<INT_PTR>(GetPropW(handle, name)));
}

// Every request that changes a browser window's place or state goes on one queue of the
// window's thread, whose order holds on Windows and on Wine alike, and none waits for that
// thread: SetWindowPos with SWP_ASYNCWINDOWPOS ("the system posts the request to the thread that
// owns the window"), ShowWindowAsync ("posts a show-window event to the message queue of the
// given window") and SetWindowPlacement with WPF_ASYNCWINDOWPLACEMENT ("the system posts the
// request to the thread that owns the window"; see PutBack for what Wine does instead). A system
// command sent to the window, even with SendNotifyMessage, is not on that queue: a thread takes
// sent messages before posted ones, so on Windows a busy browser would carry out a maximize sent
// after a move before the move. For the same reason an answered WM_NULL does not show that a move
// has been carried out; the window's rectangle read back does (see PutBackCarriedOut).
void SetWindowPosAsync(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  SetWindowPos(handle, insertAfter, x, y, cx, cy, flags | SWP_ASYNCWINDOWPOS);
}
