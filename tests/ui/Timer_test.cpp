#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "ui/Application.h"
#include "ui/Exceptions.h"
#include "ui/Timer.h"

namespace {
template <typename Predicate>
bool PumpUntil(Predicate done, DWORD timeoutMs = 3000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    if (!Application().HandleMessage()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
}
}  // namespace

TEST(Timer, TicksFromCreationAtItsInterval) {
  TComponent owner(nullptr);
  auto* timer = new TTimer(&owner);
  EXPECT_TRUE(timer->Enabled());
  timer->SetInterval(40);
  std::vector<DWORD> ticks;
  timer->OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, timer);
    ticks.push_back(GetTickCount());
  };
  ASSERT_TRUE(PumpUntil([&] { return ticks.size() >= 4; }));
  // Never faster than the interval (a little slack for the timer's granularity).
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 25u);
}

TEST(Timer, DisabledTimerDoesNotTickUntilEnabledAgain) {
  TTimer timer(nullptr);
  timer.SetInterval(20);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  timer.SetEnabled(false);
  PumpFor(150);
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
}

TEST(Timer, AnErrorInOnTimerGoesToTheErrorBoxAndTheTimerGoesOn) {
  std::vector<std::string> errors;
  Application().OnException = [&](const std::string& text) { errors.push_back(text); };
  TTimer timer(nullptr);
  timer.SetInterval(20);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 1) throw ERangeError("範囲外です");
  };
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(errors, std::vector<std::string>{"範囲外です."});
  Application().OnException = nullptr;
}
