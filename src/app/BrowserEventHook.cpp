#include "app/BrowserEventHook.h"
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
  wchar_t name[64] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return IsToolbarHostClass(name);
}

bool IsBrowsersToolbarHost(HWND window) {
  return IsToolbarHost(window) && IsBrowserTopLevel(GetAncestor(window, GA_PARENT));
}

HWINEVENTHOOK Install(DWORD first, DWORD last, WINEVENTPROC callback) {
  return SetWinEventHook(first, last, nullptr, callback, 0, 0,
                         WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
}
}  // namespace

TBrowserEventHook::TBrowserEventHook(std::function<void(HWND)> onEvent,
                                     std::function<bool(HWND)> tracked)
    : onEvent_(std::move(onEvent)), tracked_(std::move(tracked)) {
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

HWND TBrowserEventHook::Concerns(DWORD event, HWND window, LONG object, LONG child) const {
  if (!window || object != OBJID_WINDOW || child != CHILDID_SELF) return nullptr;
  // Wine delivers the events of our own process in spite of WINEVENT_SKIPOWNPROCESS.
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) return nullptr;
  const HWND none = nullptr;
  // A tracked window is one whatever it shows now (a browser's window of today hidden, or
  // without its title, is no longer one that would be taken up).
  const bool browser = (tracked_ && tracked_(window)) || IsBrowserTopLevel(window);
  switch (event) {
    case EVENT_OBJECT_DESTROY:
    case EVENT_OBJECT_NAMECHANGE:
      return browser ? window : none;
    case EVENT_OBJECT_CREATE:
      // A toolbar host created visible is shown by its creation (Wine raises no show for it).
      if (browser) return window;
      return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) && IsBrowsersToolbarHost(window)
                 ? GetAncestor(window, GA_PARENT)
                 : none;
    case EVENT_OBJECT_SHOW:
    case EVENT_OBJECT_HIDE:
      if (browser) return window;
      return IsBrowsersToolbarHost(window) ? GetAncestor(window, GA_PARENT) : none;
    default:
      return none;
  }
}

void CALLBACK TBrowserEventHook::Callback(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                          LONG child, DWORD, DWORD) noexcept {
  Guarded([&] {
    TBrowserEventHook* self = installed_;
    if (!self || (hook != self->objectHook_.get() && hook != self->nameHook_.get())) return;
    const HWND browser = self->Concerns(event, window, object, child);
    if (!browser) return;
    ++self->eventsTaken_;
    if (self->onEvent_) self->onEvent_(browser);
  });
}
