#pragma once
// Keeps the run in step with the settings file while the program runs, on the GUI thread's
// message loop (no wait sleeps there):
// - the file's stamp (last write time and size) is looked at every second; when it is no longer
//   the one the run's rules were last read from or written to (Seen), OnChanged runs, so that an
//   edit made in a text editor acts within a few seconds;
// - a file that could not be read is read again by itself (Retry): at least once a second for
//   the first 10 s, then ever less often, at most a minute apart, until the attempt succeeds.
#include <functional>
#include <memory>
#include <string>
#include "ui/DurableFile.h"

class TTimer;

class TSettingsFollower {
public:
  explicit TSettingsFollower(std::function<std::string()> fileName);
  ~TSettingsFollower();
  TSettingsFollower(const TSettingsFollower&) = delete;
  TSettingsFollower& operator=(const TSettingsFollower&) = delete;

  // The file as it is now is the one the run's rules match.
  void Seen(const TFileStamp& stamp);
  // Runs `attempt` by the timer until it returns true.
  void Retry(std::function<bool()> attempt);
  // How long the retries have run, in milliseconds.
  unsigned long RetriedFor() const;
  // No more checks or retries (the end of the run).
  void Stop();

  std::function<void()> OnChanged;

  static constexpr unsigned kCheckMs = 1000;
  static constexpr unsigned kSteadyRetryMs = 10000, kLastRetryMs = 60000;

private:
  void Check();
  void RetryNow();

  std::function<std::string()> fileName_;
  TFileStamp seen_;
  std::unique_ptr<TTimer> check_, retry_;
  std::function<bool()> attempt_;
  unsigned long retryStart_ = 0;
  unsigned retryDelay_ = kCheckMs;
};
