/*
 * Turns the system's window events into calls of one handler. The constructor sets up two hooks
 * with the same static callback, which gets no object passed in and so finds its own through
 * installed_. The callback drops events of foreign hooks and those that Matters rejects, then
 * counts the event and calls the handler. If either hook fails, neither is kept. The tracked set
 * is read only for destruction events.
 */
#include "app/BrowserEventHook.h"
#include <cwchar>
#include <iterator>
#include "tracking/IEWindowList.h"
#include "ui/Callback.h"

TBrowserEventHook* TBrowserEventHook::installed_ = nullptr;

namespace {
// GA_PARENT gives the desktop for a top-level window and does not look at owners, so a dialog or
// pop-up owned by another window still counts as top-level.
bool IsTopLevel(HWND window) { return GetAncestor(window, GA_PARENT) == GetDesktopWindow(); }

bool IsBrowserTopLevel(HWND window) { return IsBrowserWindow(window) && IsTopLevel(window); }

bool IsToolbarHost(HWND window) {
  wchar_t name[16] = {};
  // The buffer holds 15 characters and the terminator. A longer class name is cut but still
  // differs from both seven-letter names, and a failed call leaves the name empty, which matches
  // neither.
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return std::wcscmp(name, L"WorkerW") == 0 || std::wcscmp(name, L"WorkerA") == 0;
}

bool IsBrowsersToolbarHost(HWND window) {
  return IsToolbarHost(window) && IsBrowserTopLevel(GetAncestor(window, GA_PARENT));
}

HWINEVENTHOOK Install(DWORD first, DWORD last, WINEVENTPROC callback) {
  return SetWinEventHook(first, last, nullptr, callback, 0, 0,
                         WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
}
}  // namespace

TBrowserEventHook::TBrowserEventHook(std::function<void()> onEvent) : onEvent_(std::move(onEvent)) {
  if (installed_) return;
  // Two narrow ranges: the ones between them (a location change for every move of the mouse
  // pointer, focus, selection) would wake us for nothing.
  objectHook_.reset(Install(EVENT_OBJECT_CREATE, EVENT_OBJECT_HIDE, &Callback));
  nameHook_.reset(Install(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, &Callback));
  if (Installed()) {
    installed_ = this;
  } else {
    objectHook_.reset();
    nameHook_.reset();
  }
}

TBrowserEventHook::~TBrowserEventHook() {
  // Only the object that holds the hooks clears the pointer, so destroying a second, uninstalled
  // object leaves the first one working.
  if (installed_ == this) installed_ = nullptr;
}

void TBrowserEventHook::SetTrackedWindows(const std::vector<HWND>& windows) {
  tracked_.clear();
  tracked_.insert(windows.begin(), windows.end());
}

bool TBrowserEventHook::Matters(DWORD event, HWND window, LONG object, LONG child) const {
  if (!window || object != OBJID_WINDOW || child != CHILDID_SELF) return false;
  // Wine delivers the events of our own process in spite of WINEVENT_SKIPOWNPROCESS.
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) return false;
  switch (event) {
    case EVENT_OBJECT_DESTROY:
      return tracked_.count(window) != 0 || IsBrowserTopLevel(window);
    case EVENT_OBJECT_NAMECHANGE:
      return IsBrowserTopLevel(window);
    case EVENT_OBJECT_CREATE:
      // A toolbar host created visible is shown by its creation (Wine raises no show for it).
      return IsBrowserTopLevel(window) ||
             ((GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) && IsBrowsersToolbarHost(window));
    case EVENT_OBJECT_SHOW:
    case EVENT_OBJECT_HIDE:
      return IsBrowserTopLevel(window) || IsBrowsersToolbarHost(window);
    default:
      return false;
  }
}

void CALLBACK TBrowserEventHook::Callback(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                          LONG child, DWORD, DWORD) noexcept {
  Guarded([&] {
    TBrowserEventHook* self = installed_;
    if (!self || (hook != self->objectHook_.get() && hook != self->nameHook_.get())) return;
    if (!self->Matters(event, window, object, child)) return;
    ++self->eventsTaken_;
    if (self->onEvent_) self->onEvent_();
  });
}
