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

namespace {

RECT RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// A pushed-away window that comes back onto the screen by itself is pushed away again at the
// next pass, and what it gets back at the end is its newest place.
class ComesBackByItself : public TrackingTest {};

TEST_F(ComesBackByItself, AMinimizedPopupRestoredByItsOwnThreadIsPushedAwayAgain) {
  THelperBrowser browser("Big sale" + kSuffix, "minimized");
  const HWND h = browser.Handle();
  TIEWindowList list;
  list.AddWindow(h);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(browser.Answers());
  ASSERT_TRUE(IsIconic(h));

  ShowWindowAsync(h, SW_SHOWNOACTIVATE);  // carried out by the browser's own thread
  ASSERT_TRUE(browser.Answers());
  ASSERT_FALSE(IsIconic(h));
  const RECT shown = RectOf(h);
  list.Update();
  ASSERT_TRUE(browser.Answers());
  EXPECT_EQ(RectOf(h).left, 0);
  EXPECT_EQ(RectOf(h).top, 0);
  EXPECT_LT(RectOf(h).right - RectOf(h).left, shown.right - shown.left) << "pushed away again";

  list.RestoreAll();
  ASSERT_TRUE(browser.Answers());
  EXPECT_FALSE(IsIconic(h));
  EXPECT_EQ(Text(RectOf(h)), Text(shown)) << "back where it last was";
  EXPECT_EQ(browser.WideTitle(), L"Big sale - Microsoft Internet Explorer");
}

TEST_F(ComesBackByItself, APushedAwayPopupThatMovesItselfOnScreenIsPushedAwayAgain) {
  THelperBrowser browser("Big sale" + kSuffix);
  const HWND h = browser.Handle();
  TIEWindowList list;
  list.AddWindow(h);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(browser.Answers());
  list.Update();  // sees where the push put it
  const RECT pushed = RectOf(h);

  // The page moves and sizes its window (moveTo, resizeTo).
  SetWindowPos(h, nullptr, 50, 60, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(browser.Answers());
  ASSERT_EQ(Text(RectOf(h)), "50,60 300x200");
  list.Update();
  ASSERT_TRUE(browser.Answers());
  EXPECT_EQ(Text(RectOf(h)), Text(pushed)) << "pushed away again";
  // It stays away while nothing moves it.
  list.Update();
  ASSERT_TRUE(browser.Answers());
  EXPECT_EQ(Text(RectOf(h)), Text(pushed));

  list.RestoreAll();
  ASSERT_TRUE(browser.Answers());
  EXPECT_EQ(Text(RectOf(h)), "50,60 300x200") << "back at its newest place";
}

// The user maximizes a pushed-away window from the taskbar: its normal position is then where
// the push put it. It is pushed away again, and comes back maximized over the normal bounds it
// had before.
TEST_F(ComesBackByItself, AWindowMaximizedWhilePushedAwayKeepsItsNormalBounds) {
  TFakeBrowserOptions options;
  options.title = "Big sale" + kSuffix;
  auto browser = std::make_unique<TFakeBrowser>(options);
  const HWND h = browser->Handle();
  TIEWindowList list;
  list.AddWindow(h);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  list.Update();  // sees it where the push put it
  ASSERT_EQ(RectOf(h).left, 0);

  ShowWindow(h, SW_SHOWMAXIMIZED);
  list.Update();
  EXPECT_FALSE(IsZoomed(h)) << "pushed away again";
  EXPECT_EQ(RectOf(h).left, 0);

  list.RestoreAll();
  EXPECT_TRUE(IsZoomed(h));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ASSERT_TRUE(GetWindowPlacement(h, &placement));
  EXPECT_EQ(Text(placement.rcNormalPosition), "100,120 400x300");
  EXPECT_EQ(browser->Title(), "Big sale" + kSuffix);
}

}  // namespace
