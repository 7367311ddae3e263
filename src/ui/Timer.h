#pragma once
// A timer on the GUI thread's message loop (a hidden window and SetTimer). A handler that runs
// longer than the interval does not find the next tick due at once: the interval restarts.
#include <memory>
#include "ui/Component.h"

class THiddenWindow;

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);

  TNotifyEvent OnTimer;

private:
  void Update();
  void RunHandler();
  unsigned interval_ = 1000;
  bool enabled_ = true;
  std::unique_ptr<THiddenWindow> window_;
  // Expires with the timer: OnTimer may destroy it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
