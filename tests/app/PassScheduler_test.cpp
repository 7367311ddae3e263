// The scheduler on the real message loop: when a window's requested passes run, how requests
// coalesce, how each window's rate is bounded, and that one window's rate never holds up another.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <map>
#include "app/PassScheduler.h"
#include "support/Support.h"

namespace {
const HWND kFirst = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1000));
const HWND kSecond = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x2000));
}  // namespace

TEST(PassScheduler, RequestsForOneWindowJoinOnePassThatRunsFromTheMessageLoop) {
  std::map<HWND, int> passes;
  TPassScheduler scheduler([&](HWND window) { ++passes[window]; });
  for (int i = 0; i < 10; ++i) {
    scheduler.Request(kFirst);
    scheduler.Request(kSecond);
  }
  EXPECT_TRUE(passes.empty()) << "a pass never runs inside the request";
  EXPECT_TRUE(scheduler.Pending());
  EXPECT_TRUE(scheduler.Pending(kFirst));
  ASSERT_TRUE(PumpUntil([&] { return !scheduler.Pending(); }, 5000));
  PumpPending();
  EXPECT_EQ(passes, (std::map<HWND, int>{{kFirst, 1}, {kSecond, 1}}));
  EXPECT_EQ(scheduler.PassesRun(), 2u);
  EXPECT_EQ(scheduler.PassesRun(kFirst), 1u);
  EXPECT_EQ(scheduler.RateWaits(), 0u);
}

TEST(PassScheduler, ARequestDuringAPassRunsAfterItNotInsideIt) {
  int depth = 0, deepest = 0, passes = 0;
  TPassScheduler* self = nullptr;
  TPassScheduler scheduler([&](HWND) {
    ++passes;
    deepest = std::max(deepest, ++depth);
    if (passes == 1) {
      // The same window again and another one, then a nested loop, as an error box runs.
      self->Request(kFirst);
      self->Request(kSecond);
      PumpFor(50);
    }
    --depth;
  });
  self = &scheduler;
  scheduler.Request(kFirst);
  ASSERT_TRUE(PumpUntil([&] { return passes == 3 && !scheduler.Pending(); }, 5000));
  EXPECT_EQ(deepest, 1);
}

// Requests as fast as the loop turns, for a pass that is cheap and for one that takes 40 ms:
// beyond the first kBurst, one window's passes come no more often than every kSpacingMs and take
// no more than a kCostFactor-th of the time.
TEST(PassScheduler, ContinuousRequestsForOneWindowRunBoundedPasses) {
  for (const DWORD passMs : {0ul, 40ul}) {
    double busyMs = 0;
    TPassScheduler* self = nullptr;
    TPassScheduler scheduler([&](HWND) {
      const ULONGLONG start = GetTickCount64();
      if (passMs) Sleep(passMs);
      busyMs += static_cast<double>(GetTickCount64() - start);
    });
    self = &scheduler;
    const ULONGLONG start = GetTickCount64();
    PumpUntil(
        [&] {
          self->Request(kFirst);
          return GetTickCount64() - start >= 1500;
        },
        5000);
    const double elapsed = static_cast<double>(GetTickCount64() - start);
    const unsigned long passes = scheduler.PassesRun();
    EXPECT_GE(passes, 2u) << passMs;
    EXPECT_LE(passes, TPassScheduler::kBurst + elapsed / TPassScheduler::kSpacingMs) << passMs;
    EXPECT_GT(scheduler.RateWaits(), 0u);
    // The burst's allowance, then a kCostFactor-th; one pass's time of slack for the clock.
    const double allowance = (TPassScheduler::kBurst - 1) * TPassScheduler::kSpacingMs;
    if (passMs) {
      EXPECT_LE(busyMs, (elapsed + allowance) / TPassScheduler::kCostFactor + 2 * passMs)
          << passes << " passes in " << elapsed << " ms";
    }
  }
}

// A window whose rate keeps its pass waiting does not hold up another window's: that one runs at
// the next turn of the loop.
TEST(PassScheduler, ANoisyWindowsRateHoldsUpNoOtherWindow) {
  std::map<HWND, int> passes;
  TPassScheduler scheduler([&](HWND window) { ++passes[window]; });
  // The noisy window uses up its burst, and its next pass waits for its rate.
  for (int i = 0; i < 1000 && !scheduler.Pending(kFirst); ++i) {
    scheduler.Request(kFirst);
    PumpPending();
  }
  ASSERT_TRUE(scheduler.Pending(kFirst));
  const int noisy = passes[kFirst];
  EXPECT_GE(noisy, static_cast<int>(TPassScheduler::kBurst));
  const unsigned long waits = scheduler.RateWaits();
  scheduler.Request(kSecond);
  PumpPending();
  EXPECT_EQ(passes[kSecond], 1);
  EXPECT_EQ(scheduler.RateWaits(), waits);
  EXPECT_TRUE(scheduler.Pending(kFirst)) << "the noisy window still waits for its rate";
  ASSERT_TRUE(PumpUntil([&] { return !scheduler.Pending(); }, 5000));
  EXPECT_EQ(passes[kFirst], noisy + 1);
}
