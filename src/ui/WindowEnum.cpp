/*
 * Runs EnumWindows with a callback that hands each window to the visitor, and carries the visitor
 * and any exception it throws in one state object.
 */
#include "ui/WindowEnum.h"
#include <exception>
#include "ui/Callback.h"

namespace {

struct TEnumState {
  const std::function<void(HWND)>* visit;
  std::exception_ptr error;
};

BOOL CALLBACK EnumProc(HWND handle, LPARAM param) noexcept {
  auto* state = reinterpret_cast<TEnumState*>(param);
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    try {
      (*state->visit)(handle);
      return TRUE;
    } catch (...) {
      state->error = std::current_exception();
      return FALSE;
    }
  });
}

}  // namespace

void EnumTopLevelWindows(const std::function<void(HWND)>& visit) {
  TEnumState state{&visit, nullptr};
  // The state can live on the stack because EnumWindows makes its callbacks before it returns.
  EnumWindows(EnumProc, reinterpret_cast<LPARAM>(&state));
  if (state.error) std::rethrow_exception(state.error);
}
