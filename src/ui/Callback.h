#pragma once
// The callback boundary: every entry from Win32 into our code (window procedures, timers,
// enumeration callbacks, subclass procedures) runs through Guarded, so no C++ exception ever
// unwinds through a Win32 frame. A caught exception goes to the application's error box.
#include <utility>

// Shows the exception now being handled in the application's standard error box.
void HandleCurrentException() noexcept;

template <typename R, typename F>
R Guarded(R onError, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    HandleCurrentException();
    return onError;
  }
}

template <typename F>
void Guarded(F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    HandleCurrentException();
  }
}
