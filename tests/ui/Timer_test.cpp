#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "support/MessagePump.h"
#include "ui/Application.h"
#include "ui/Exceptions.h"
#include "ui/Timer.h"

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
  ASSERT_TRUE(PumpApplicationUntil([&] { return ticks.size() >= 4; }));
  // Never faster than the interval (a little slack for the timer's granularity).
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 25u);
}

// A handler that takes longer than the interval does not find the next tick due at once: the
// loop gets to the rest of its queue first.
TEST(Timer, AHandlerThatOutlastsTheIntervalDoesNotFindTheNextTickDue) {
  TTimer timer(nullptr);
  timer.SetInterval(60);
  std::vector<std::pair<DWORD, DWORD>> runs;  // start, end
  timer.OnTimer = [&](TObject*) {
    const DWORD start = GetTickCount();
    Sleep(100);
    runs.push_back({start, GetTickCount()});
  };
  ASSERT_TRUE(PumpApplicationUntil([&] { return runs.size() >= 4; }, 5000));
  timer.SetEnabled(false);
  for (size_t i = 1; i < runs.size(); ++i)
    EXPECT_GE(runs[i].first - runs[i - 1].second, 30u) << "run " << i;
}

TEST(Timer, DisabledTimerDoesNotTickUntilEnabledAgain) {
  TTimer timer(nullptr);
  timer.SetInterval(20);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  timer.SetEnabled(false);
  PumpApplicationFor(150);
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  EXPECT_TRUE(PumpApplicationUntil([&] { return ticks >= 2; }));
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
  EXPECT_TRUE(PumpApplicationUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(errors, std::vector<std::string>{"範囲外です."});
  Application().OnException = nullptr;
}
