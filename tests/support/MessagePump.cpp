/*
 * The timed waits here alternate handling messages with testing a condition and sleep at most 10
 * ms at a time, so a condition that no message announces is still noticed soon.
 */
#include "support/MessagePump.h"
#include <algorithm>
#include "ui/Application.h"

void PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the loop that waits for it
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    PumpPending();
    if (condition()) return true;
    // Unsigned subtraction stays right when the tick count wraps to 0 in the middle of a wait.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return condition();
    MsgWaitForMultipleObjectsEx(0, nullptr, std::min<DWORD>(10, timeoutMs - elapsed), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

bool PumpApplicationUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMs) return false;
    if (!Application().HandleMessage())
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void PumpApplicationFor(DWORD ms) {
  const DWORD start = GetTickCount();
  // The limit is a second longer than the wait, so the condition ends it, not the timeout.
  PumpApplicationUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
}
