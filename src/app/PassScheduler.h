#pragma once
// Runs the tracking pass of one window from the message loop soon after something asks for it,
// never inside the caller. A request for a window whose pass is pending joins it, so a burst of
// requests for one window gives one pass. Each window has a rate of its own, so that a window
// that changes many times a second cannot keep the program busy, and cannot delay any other
// window: up to kBurst passes of one window may run back to back; beyond that each one waits
// kSpacingMs, or kCostFactor times as long as that window's previous pass took if that is more.
// In the long run one window's passes come at most 1000 / kSpacingMs times a second and take at
// most 1 / kCostFactor of the time. A window whose rate allows its pass runs at the next turn of
// the message loop, whatever other windows are waiting for; the passes that are ready run in turns
// of about kTurnMs, the user's input and painting going before the next turn.
#include <windows.h>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

class THiddenWindow;

class TPassScheduler {
public:
  static constexpr unsigned kBurst = 8;
  static constexpr unsigned kSpacingMs = 100;
  static constexpr unsigned kCostFactor = 4;
  // The passes that are ready run in turns of the message loop of about this many milliseconds.
  static constexpr ULONGLONG kTurnMs = 5;

  // `pass` runs from the message loop of the creating thread, with the window asked for.
  explicit TPassScheduler(std::function<void(HWND)> pass);
  ~TPassScheduler();
  TPassScheduler(const TPassScheduler&) = delete;
  TPassScheduler& operator=(const TPassScheduler&) = delete;

  // Asks for the window's pass: as soon as the message loop comes round, or once its rate allows.
  void Request(HWND window);
  // A pass has been asked for and has not started yet: of any window, or of the one given.
  bool Pending() const { return pendingCount_ != 0; }
  bool Pending(HWND window) const;
  // A pass is to run at the next turn of the loop (one that waits for its rate is not).
  bool Ready() const { return !ready_.empty(); }
  // Passes run so far: of all windows, or of the one given (while its rate is still kept: a
  // window's is forgotten some seconds after it last held anything back).
  unsigned long PassesRun() const { return passesRun_; }
  unsigned long PassesRun(HWND window) const;
  // Requests that had to wait for their window's rate, so far: of all windows, or of the one
  // given (while its rate is still kept).
  unsigned long RateWaits() const { return rateWaits_; }
  unsigned long RateWaits(HWND window) const;

private:
  struct TRate {
    bool pending = false;
    bool running = false;
    bool waiting = false;  // pending, and its rate keeps it back
    // The rate as a virtual schedule: each pass moves it on from at least the pass's start by its
    // spacing; a pass may start while it is at most (kBurst - 1) * kSpacingMs ahead of now.
    ULONGLONG schedule = 0;
    unsigned long passes = 0;
    unsigned long waits = 0;
  };

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Runs the passes that are ready.
  void RunReady();
  void RunOne(HWND window);
  // The user's input or painting is waiting in the thread's queue.
  static bool InputWaiting();
  // Asks for the next turn, if a pass is ready (see RunReady).
  void ContinueLater();
  // Queues the pending window's pass at once, or leaves it waiting for its rate.
  void Arm(HWND window, TRate& rate, ULONGLONG now);
  // Sets the timer for the earliest waiting window, and moves those whose time has come.
  void WakeWaiting();
  // Forgets the rates that no longer hold anything back.
  void Prune(ULONGLONG now);
  static ULONGLONG WaitMs(const TRate& rate, ULONGLONG now);

  std::function<void(HWND)> pass_;
  std::unique_ptr<THiddenWindow> window_;
  std::unordered_map<HWND, TRate> rates_;
  std::deque<HWND> ready_;  // pending windows that their rate allows, in the order asked
  unsigned long pendingCount_ = 0;
  unsigned long waitingCount_ = 0;
  bool posted_ = false;
  unsigned running_ = 0;  // a pass is running
  ULONGLONG prunedAt_ = 0;
  unsigned long passesRun_ = 0;
  unsigned long rateWaits_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
