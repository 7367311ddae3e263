#pragma once
// Runs the tracking pass from the message loop soon after something asks for one, never inside
// the caller. A request made while a pass is pending joins it, so a burst of requests gives one
// pass. Passes started this way are rate-limited, so that a window that changes many times a
// second cannot keep the program busy: up to kBurst may run back to back; beyond that each one
// waits kSpacingMs, or kCostFactor times as long as the previous one took if that is more. In the
// long run they come at most 1000 / kSpacingMs times a second and take at most 1 / kCostFactor of
// the time, beside the timer's passes.
#include <windows.h>
#include <functional>
#include <memory>

class THiddenWindow;

class TPassScheduler {
public:
  static constexpr unsigned kBurst = 8;
  static constexpr unsigned kSpacingMs = 100;
  static constexpr unsigned kCostFactor = 4;

  // `pass` runs from the message loop of the creating thread.
  explicit TPassScheduler(std::function<void()> pass);
  ~TPassScheduler();
  TPassScheduler(const TPassScheduler&) = delete;
  TPassScheduler& operator=(const TPassScheduler&) = delete;

  // Asks for a pass: as soon as the message loop comes round, or once the rate allows.
  void Request();
  // A pass has been asked for and has not started yet.
  bool Pending() const { return pending_; }
  unsigned long PassesRun() const { return passesRun_; }

private:
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run();
  // Posts the run at once, or sets the timer for when the rate allows it.
  void Arm();
  // How long the next pass must wait for the rate, in milliseconds.
  ULONGLONG WaitMs(ULONGLONG now) const;

  std::function<void()> pass_;
  std::unique_ptr<THiddenWindow> window_;
  bool pending_ = false;
  bool running_ = false;
  // The rate as a virtual schedule: each pass moves it on from at least the pass's start by its
  // spacing; a pass may start while it is at most (kBurst - 1) * kSpacingMs ahead of now.
  ULONGLONG schedule_ = 0;
  unsigned long passesRun_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
