#pragma once
// A timer on the GUI thread's message loop (a hidden window and SetTimer).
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
  unsigned interval_ = 1000;
  bool enabled_ = true;
  std::unique_ptr<THiddenWindow> window_;
};
