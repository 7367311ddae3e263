#pragma once
// Bounded waits on the calling thread's message loop.
#include <windows.h>
#include <functional>

// Dispatches the thread's messages until `condition` holds or `timeoutMs` has passed; returns
// the condition's last value. The condition is tested first, before any wait.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// Dispatches the thread's messages for `ms` milliseconds.
void PumpFor(DWORD ms);

// Dispatches the messages already waiting, without waiting for more.
void PumpPending();

// The same waits through the application's own message handling (TApplication::HandleMessage),
// so that forms see their dialog keys as in the program's loop.
bool PumpApplicationUntil(const std::function<bool()>& condition, DWORD timeoutMs = 3000);
void PumpApplicationFor(DWORD ms);
