#include "app/SettingsFollower.h"
#include <windows.h>
#include <algorithm>
#include <utility>
#include "ui/Timer.h"

TSettingsFollower::TSettingsFollower(std::function<std::string()> fileName)
    : fileName_(std::move(fileName)),
      check_(std::make_unique<TTimer>(nullptr)),
      retry_(std::make_unique<TTimer>(nullptr)) {
  check_->SetInterval(kCheckMs);
  check_->OnTimer = [this](TObject*) { Check(); };
  retry_->SetEnabled(false);
  retry_->OnTimer = [this](TObject*) { RetryNow(); };
}

TSettingsFollower::~TSettingsFollower() = default;

void TSettingsFollower::Seen(const TFileStamp& stamp) { seen_ = stamp; }

void TSettingsFollower::Check() {
  // While the file cannot be read, the retries look after it.
  if (attempt_ || !OnChanged) return;
  if (TDurableFile::Stamp(fileName_()) == seen_) return;
  OnChanged();
}

void TSettingsFollower::Retry(std::function<bool()> attempt) {
  const bool running = bool(attempt_);
  attempt_ = std::move(attempt);
  if (running) return;
  retryStart_ = GetTickCount();
  retryDelay_ = kCheckMs;
  retry_->SetInterval(retryDelay_);
  retry_->SetEnabled(true);
}

unsigned long TSettingsFollower::RetriedFor() const {
  return attempt_ ? GetTickCount() - retryStart_ : 0;
}

void TSettingsFollower::RetryNow() {
  if (!attempt_) {
    retry_->SetEnabled(false);
    return;
  }
  // The attempt may end the retries (or the run) itself.
  const std::function<bool()> attempt = attempt_;
  if (attempt()) {
    attempt_ = nullptr;
    retry_->SetEnabled(false);
    return;
  }
  if (!attempt_) return;
  if (GetTickCount() - retryStart_ >= kSteadyRetryMs) {
    retryDelay_ = std::min(2 * retryDelay_, kLastRetryMs);
    retry_->SetInterval(retryDelay_);
  }
}

void TSettingsFollower::Stop() {
  attempt_ = nullptr;
  OnChanged = nullptr;
  check_->SetEnabled(false);
  retry_->SetEnabled(false);
}
