// A browser too busy to take our requests at once (a page loading): Windows queues a put-back
// until the browser's thread gets to it, and Wine does the same while that thread is inside the
// handler of a posted message. A window put back and pushed away again before the put-back has
// landed must still come back exactly as it was.
#include <gtest/gtest.h>
#include <string>
#include "TrackingTestKit.h"
#include "support/Support.h"
#include "ui/Text.h"

namespace {

struct TBusyCase {
  const char* name;
  std::string options;  // tracking_helper's: "maximized", "topmost"
  bool pause;           // put back by a pause and its end, else by the rule off and on again
};

void PrintTo(const TBusyCase& c, std::ostream* os) { *os << c.name; }

class BusyBrowser : public TrackingTest, public ::testing::WithParamInterface<TBusyCase> {};

bool TopmostOf(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// True while the window's thread is inside a handler: it does not take a sent message.
bool Busy(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 20, &result) == 0;
}

TEST_P(BusyBrowser, APutBackThatHasNotLandedIsWhatTheNextSuppressionSaves) {
  const TBusyCase& c = GetParam();
  const std::string title = "Big sale" + kSuffix;
  THelperBrowser browser(title, c.options);
  const HWND h = browser.Handle();
  ASSERT_TRUE(browser.Answers());
  RECT opened{};
  GetWindowRect(h, &opened);
  const bool zoomed = IsZoomed(h) != 0, topmost = TopmostOf(h);
  ASSERT_EQ(zoomed, c.options == "maximized");
  ASSERT_EQ(topmost, c.options == "topmost");

  TIEWindowList list;
  list.AddWindow(h);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(browser.Answers());

  // The browser is busy for a while; meanwhile the window is put back and pushed away again.
  StallWindowThread(h, 1500);
  ASSERT_TRUE(PumpUntil([&] { return Busy(h); }, 1000)) << "the browser never got busy";
  if (c.pause) {
    list.SetPaused(true);
    list.Update();
    list.SetPaused(false);
  } else {
    list.ExcludeList().Add("Big sale");
    list.Update();
    list.ExcludeList().Delete(0);
  }
  list.Update();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(browser.Answers());

  list.RestoreAll();
  ASSERT_TRUE(browser.Answers());
  RECT now{};
  GetWindowRect(h, &now);
  EXPECT_TRUE(EqualRect(&now, &opened))
      << now.left << "," << now.top << "-" << now.right << "," << now.bottom;
  EXPECT_EQ(IsZoomed(h) != 0, zoomed);
  EXPECT_EQ(TopmostOf(h), topmost);
  EXPECT_EQ(browser.WideTitle(), Widen(title));
}

INSTANTIATE_TEST_SUITE_P(Cases, BusyBrowser,
                         ::testing::Values(TBusyCase{"NormalRuleOffAndOn", "", false},
                                           TBusyCase{"MaximizedRuleOffAndOn", "maximized", false},
                                           TBusyCase{"TopmostRuleOffAndOn", "topmost", false},
                                           TBusyCase{"NormalPauseAndResume", "", true},
                                           TBusyCase{"MaximizedPauseAndResume", "maximized", true},
                                           TBusyCase{"TopmostPauseAndResume", "topmost", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
