/*
 * Turns requests into passes by way of a hidden window's messages. Request marks a pass as
 * pending, and Arm either posts a message or sets a timer, depending on WaitMs. Both arrive in
 * Handle, which calls Run; Run checks the rate again, runs the pass and moves the schedule on.
 */
#include "app/PassScheduler.h"
#include <algorithm>
#include "ui/HiddenWindow.h"

namespace {
constexpr UINT kRunMessage = WM_APP + 1;
constexpr UINT_PTR kRateTimer = 1;
}  // namespace

TPassScheduler::TPassScheduler(std::function<void()> pass) : pass_(std::move(pass)) {
  window_ = std::make_unique<THiddenWindow>(
      [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return Handle(window, message, wParam, lParam);
      });
}

TPassScheduler::~TPassScheduler() {
  if (window_->Handle()) KillTimer(window_->Handle(), kRateTimer);
}

LRESULT TPassScheduler::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunMessage || (message == WM_TIMER && wParam == kRateTimer)) {
    if (message == WM_TIMER) KillTimer(window, kRateTimer);
    Run();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void TPassScheduler::Request() {
  if (pending_) return;
  pending_ = true;
  // A request made during a pass is armed when that pass ends.
  if (!running_) Arm();
}

// With the schedule at 10900 and now at 10000, a pass is allowed from 10900 - 700 = 10200, so the
// wait is 200. The comparison before the subtraction keeps the unsigned value from wrapping below
// 0.
ULONGLONG TPassScheduler::WaitMs(ULONGLONG now) const {
  const ULONGLONG allowedFrom =
      schedule_ > (kBurst - 1) * kSpacingMs ? schedule_ - (kBurst - 1) * kSpacingMs : 0;
  return allowedFrom > now ? allowedFrom - now : 0;
}

void TPassScheduler::Arm() {
  const HWND window = window_->Handle();
  if (!window) return;
  const ULONGLONG wait = WaitMs(GetTickCount64());
  if (wait == 0)
    PostMessageW(window, kRunMessage, 0, 0);
  else
    SetTimer(window, kRateTimer, static_cast<UINT>(wait), nullptr);
}

void TPassScheduler::Run() {
  // A nested message loop inside a pass (an error box) does not start another one.
  if (!pending_ || running_) return;
  const ULONGLONG now = GetTickCount64();
  if (WaitMs(now) > 0) {
    Arm();
    return;
  }
  // Cleared before the pass runs, so that a request made during it counts as a new one.
  pending_ = false;
  running_ = true;
  ++passesRun_;
  // A nested message loop in the pass (the session's end) may destroy the scheduler.
  const std::weak_ptr<int> alive = alive_;
  struct TEnd {
    TPassScheduler& self;
    const std::weak_ptr<int>& alive;
    ULONGLONG started;
    // As a destructor this runs also when the pass throws; otherwise running_ would stay true and
    // block every later pass.
    ~TEnd() {
      if (alive.expired()) return;
      self.running_ = false;
      const ULONGLONG took = GetTickCount64() - started;
      self.schedule_ =
          std::max(self.schedule_, started) + std::max<ULONGLONG>(kSpacingMs, kCostFactor * took);
      if (self.pending_) self.Arm();
    }
  } end{*this, alive, now};
  pass_();
}
