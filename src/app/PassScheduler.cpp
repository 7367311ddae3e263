#include "app/PassScheduler.h"
#include <algorithm>
#include <limits>
#include "tracking/WindowRequests.h"
#include "ui/HiddenWindow.h"

namespace {
constexpr UINT kRunMessage = WM_APP + 1;
constexpr UINT_PTR kRateTimer = 1;
constexpr UINT_PTR kTurnTimer = 2;
// A window's rate is forgotten this long after it last held anything back.
constexpr ULONGLONG kForgetMs = 5000;
}  // namespace

TPassScheduler::TPassScheduler(std::function<void(HWND)> pass) : pass_(std::move(pass)) {
  window_ = std::make_unique<THiddenWindow>(
      [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return Handle(window, message, wParam, lParam);
      });
}

TPassScheduler::~TPassScheduler() {
  if (window_->Handle()) {
    KillTimer(window_->Handle(), kRateTimer);
    KillTimer(window_->Handle(), kTurnTimer);
  }
}

LRESULT TPassScheduler::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunMessage) {
    posted_ = false;
    RunReady();
    return 0;
  }
  if (message == WM_TIMER && wParam == kTurnTimer) {
    KillTimer(window, kTurnTimer);
    posted_ = false;
    RunReady();
    return 0;
  }
  if (message == WM_TIMER && wParam == kRateTimer) {
    KillTimer(window, kRateTimer);
    WakeWaiting();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool TPassScheduler::Pending(HWND window) const {
  const auto rate = rates_.find(window);
  return rate != rates_.end() && rate->second.pending;
}

unsigned long TPassScheduler::PassesRun(HWND window) const {
  const auto rate = rates_.find(window);
  return rate == rates_.end() ? 0 : rate->second.passes;
}

unsigned long TPassScheduler::RateWaits(HWND window) const {
  const auto rate = rates_.find(window);
  return rate == rates_.end() ? 0 : rate->second.waits;
}

void TPassScheduler::Request(HWND window) {
  TRate& rate = rates_[window];
  if (rate.pending) return;
  rate.pending = true;
  ++pendingCount_;
  // A request made during the window's own pass is armed when that pass ends.
  if (!rate.running) Arm(window, rate, GetTickCount64());
}

ULONGLONG TPassScheduler::WaitMs(const TRate& rate, ULONGLONG now) {
  constexpr ULONGLONG ahead = (kBurst - 1) * kSpacingMs;
  const ULONGLONG allowedFrom = rate.schedule > ahead ? rate.schedule - ahead : 0;
  return allowedFrom > now ? allowedFrom - now : 0;
}

void TPassScheduler::Arm(HWND window, TRate& rate, ULONGLONG now) {
  const HWND own = window_->Handle();
  if (!own) return;
  if (WaitMs(rate, now) == 0) {
    ready_.push_back(window);
    if (!posted_) posted_ = PostMessageW(own, kRunMessage, 0, 0) != FALSE;
    return;
  }
  rate.waiting = true;
  ++waitingCount_;
  ++rate.waits;
  ++rateWaits_;
  WakeWaiting();
}

void TPassScheduler::WakeWaiting() {
  const HWND own = window_->Handle();
  if (!own || waitingCount_ == 0) return;
  const ULONGLONG now = GetTickCount64();
  ULONGLONG earliest = std::numeric_limits<ULONGLONG>::max();
  for (auto& [window, rate] : rates_) {
    if (!rate.waiting) continue;
    const ULONGLONG wait = WaitMs(rate, now);
    if (wait == 0) {
      rate.waiting = false;
      --waitingCount_;
      ready_.push_back(window);
    } else {
      earliest = std::min(earliest, wait);
    }
  }
  if (!ready_.empty() && !posted_) posted_ = PostMessageW(own, kRunMessage, 0, 0) != FALSE;
  if (earliest != std::numeric_limits<ULONGLONG>::max())
    SetTimer(own, kRateTimer, static_cast<UINT>(earliest), nullptr);
}

void TPassScheduler::RunReady() {
  // A nested message loop inside a pass (an error box) starts no other pass: what is ready then
  // runs once the outer pass has ended.
  if (running_) return;
  const std::weak_ptr<int> alive = alive_;
  const ULONGLONG start = GetTickCount64();
  {
    // A busy browser costs the passes of this turn one send's bound, however many of its windows
    // are ready (see TBusyThreadScope).
    const TBusyThreadScope turn;
    // The passes asked for while these run go at a later turn of the loop, after what is waiting
    // there already. The passes of one turn take about kTurnMs at most (one that waits for a busy
    // browser up to the bound of a send more), and the user's input and painting, once they are
    // waiting, go before the next one.
    bool first = true;
    for (size_t n = ready_.size(); n > 0 && !ready_.empty(); --n, first = false) {
      if (!first && (GetTickCount64() - start >= kTurnMs || InputWaiting())) break;
      const HWND window = ready_.front();
      ready_.pop_front();
      RunOne(window);
      if (alive.expired()) return;
    }
  }
  ContinueLater();
  Prune(GetTickCount64());
}

bool TPassScheduler::InputWaiting() { return HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT)) != 0; }

void TPassScheduler::ContinueLater() {
  const HWND own = window_->Handle();
  if (!own || ready_.empty() || posted_) return;
  // A thread takes posted messages before input and painting, and those before timer messages:
  // while input or painting waits, the next turn comes by a timer.
  if (InputWaiting()) {
    SetTimer(own, kTurnTimer, USER_TIMER_MINIMUM, nullptr);
    posted_ = true;
    return;
  }
  posted_ = PostMessageW(own, kRunMessage, 0, 0) != FALSE;
}

void TPassScheduler::RunOne(HWND window) {
  const auto found = rates_.find(window);
  if (found == rates_.end() || !found->second.pending || found->second.running) return;
  // Elements of the map stay where they are while others are added: the reference holds across
  // the pass, and nothing is removed from the map while a pass runs (see Prune).
  TRate& rate = found->second;
  const ULONGLONG now = GetTickCount64();
  rate.pending = false;
  --pendingCount_;
  rate.running = true;
  ++running_;
  ++rate.passes;
  ++passesRun_;
  // A nested message loop in the pass (the session's end) may destroy the scheduler.
  const std::weak_ptr<int> alive = alive_;
  struct TEnd {
    TPassScheduler& self;
    HWND window;
    TRate& rate;
    const std::weak_ptr<int>& alive;
    ULONGLONG started;
    ~TEnd() {
      if (alive.expired()) return;
      rate.running = false;
      --self.running_;
      const ULONGLONG end = GetTickCount64();
      rate.schedule = std::max(rate.schedule, started) +
                      std::max<ULONGLONG>(kSpacingMs, kCostFactor * (end - started));
      if (rate.pending) self.Arm(window, rate, end);
    }
  } end{*this, window, rate, alive, now};
  pass_(window);
}

void TPassScheduler::Prune(ULONGLONG now) {
  if (now - prunedAt_ < kForgetMs) return;
  prunedAt_ = now;
  for (auto at = rates_.begin(); at != rates_.end();) {
    const TRate& rate = at->second;
    if (!rate.pending && !rate.running && !rate.waiting && rate.schedule + kForgetMs <= now)
      at = rates_.erase(at);
    else
      ++at;
  }
}
