// The scheduler on the real message loop: when requested passes run, how requests coalesce and
// how the rate is bounded.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include "app/PassScheduler.h"
#include "support/Support.h"

TEST(PassScheduler, RequestsJoinOnePassThatRunsFromTheMessageLoop) {
  int passes = 0;
  TPassScheduler scheduler([&] { ++passes; });
  for (int i = 0; i < 10; ++i) scheduler.Request();
  EXPECT_EQ(passes, 0) << "a pass never runs inside the request";
  EXPECT_TRUE(scheduler.Pending());
  ASSERT_TRUE(PumpUntil([&] { return !scheduler.Pending(); }, 5000));
  PumpPending();
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(scheduler.PassesRun(), 1u);
}

TEST(PassScheduler, ARequestDuringAPassRunsAnotherAfterItNotInsideIt) {
  int depth = 0, deepest = 0, passes = 0;
  TPassScheduler* self = nullptr;
  TPassScheduler scheduler([&] {
    ++passes;
    deepest = std::max(deepest, ++depth);
    if (passes == 1) {
      self->Request();
      PumpFor(50);  // a nested loop, as an error box runs
    }
    --depth;
  });
  self = &scheduler;
  scheduler.Request();
  ASSERT_TRUE(PumpUntil([&] { return passes == 2 && !scheduler.Pending(); }, 5000));
  EXPECT_EQ(deepest, 1);
}

// Requests as fast as the loop turns, for a pass that is cheap and for one that takes 40 ms:
// beyond the first kBurst, passes come no more often than every kSpacingMs and take no more
// than a kCostFactor-th of the time.
TEST(PassScheduler, ContinuousRequestsRunBoundedPasses) {
  for (const DWORD passMs : {0ul, 40ul}) {
    double busyMs = 0;
    TPassScheduler* self = nullptr;
    TPassScheduler scheduler([&] {
      const ULONGLONG start = GetTickCount64();
      if (passMs) Sleep(passMs);
      busyMs += static_cast<double>(GetTickCount64() - start);
    });
    self = &scheduler;
    const ULONGLONG start = GetTickCount64();
    PumpUntil(
        [&] {
          self->Request();
          return GetTickCount64() - start >= 1500;
        },
        5000);
    const double elapsed = static_cast<double>(GetTickCount64() - start);
    const unsigned long passes = scheduler.PassesRun();
    EXPECT_GE(passes, 2u) << passMs;
    EXPECT_LE(passes, TPassScheduler::kBurst + elapsed / TPassScheduler::kSpacingMs) << passMs;
    // The burst's allowance, then a kCostFactor-th; one pass's time of slack for the clock.
    const double allowance = (TPassScheduler::kBurst - 1) * TPassScheduler::kSpacingMs;
    if (passMs) {
      EXPECT_LE(busyMs, (elapsed + allowance) / TPassScheduler::kCostFactor + 2 * passMs)
          << passes << " passes in " << elapsed << " ms";
    }
  }
}
