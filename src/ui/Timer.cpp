#include "ui/Timer.h"
#include "ui/HiddenWindow.h"

namespace {
constexpr UINT_PTR kTimerId = 1;
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  // The hidden window's procedure runs through the callback boundary, so an error from OnTimer
  // goes to the error box and the timer keeps running.
  window_ = std::make_unique<THiddenWindow>(
      [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_TIMER && wParam == kTimerId) {
          if (enabled_ && OnTimer) RunHandler();
          return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
      });
  Update();
}

TTimer::~TTimer() {
  if (window_ && window_->Handle()) KillTimer(window_->Handle(), kTimerId);
}

void TTimer::RunHandler() {
  const std::weak_ptr<int> alive = alive_;
  const DWORD start = GetTickCount();
  OnTimer(this);
  // A handler that outlasted the interval would find the next tick already due, and the loop
  // would run it before anything else queued: the interval starts again from its end.
  if (!alive.expired() && GetTickCount() - start >= interval_) Update();
}

void TTimer::SetInterval(unsigned milliseconds) {
  if (interval_ == milliseconds) return;
  interval_ = milliseconds;
  Update();
}

void TTimer::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  Update();
}

void TTimer::Update() {
  HWND window = window_ ? window_->Handle() : nullptr;
  if (!window) return;
  KillTimer(window, kTimerId);
  if (enabled_ && interval_ > 0) SetTimer(window, kTimerId, interval_, nullptr);
}
