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
