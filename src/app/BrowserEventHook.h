#pragma once
// The desktop's window events that can change what a tracking pass finds: a top-level window of
// a browser class created, shown, hidden, retitled or destroyed, or a toolbar host of one (see
// IsToolbarHostClass) shown (also by its creation) or hidden. The hook is out of context: each
// event reaches the installing thread through its message loop, and one that matters only calls
// OnEvent there, with the browser window it concerns (a toolbar host's browser window for the
// host's). Events of our own process's windows never matter, and those of other kinds (a location
// change, a focus) are not delivered. One hook per process: a second one is not installed while the
// first exists.
#include <windows.h>
#include <functional>
#include "ui/Handles.h"

class TBrowserEventHook {
public:
  // Installs the hook on the calling thread; Installed() says whether that worked. `tracked`
  // tells which windows are being tracked: their destruction matters although a destroyed
  // window's class can no longer be read.
  TBrowserEventHook(std::function<void(HWND)> onEvent, std::function<bool(HWND)> tracked);
  // Removes the hook.
  ~TBrowserEventHook();
  TBrowserEventHook(const TBrowserEventHook&) = delete;
  TBrowserEventHook& operator=(const TBrowserEventHook&) = delete;

  bool Installed() const { return objectHook_ && nameHook_; }
  // The browser window that an event concerns, when it matters (the rule above); else none.
  HWND Concerns(DWORD event, HWND window, LONG object, LONG child) const;
  // Events that mattered so far.
  unsigned long EventsTaken() const { return eventsTaken_; }

private:
  static void CALLBACK Callback(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                LONG child, DWORD thread, DWORD time) noexcept;

  static TBrowserEventHook* installed_;
  std::function<void(HWND)> onEvent_;
  std::function<bool(HWND)> tracked_;
  TWinEventHookHandle objectHook_;  // creation, destruction, show, hide
  TWinEventHookHandle nameHook_;    // name change
  unsigned long eventsTaken_ = 0;
};
