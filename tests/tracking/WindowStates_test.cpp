// Browser windows in every state, in helper processes as real browsers are: hidden, minimized,
// and a handle that a new window is given after the tracked one is gone. Each comes back exactly
// as it was, and nothing of ours reaches a window we did not push away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include "TrackingTestKit.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using WindowStates = TrackingTest;

// Shows a window of another process without activating it, and waits until it has.
void ShowFromOutside(THelperBrowser& browser) {
  ShowWindowAsync(browser.Handle(), SW_SHOWNOACTIVATE);
  ASSERT_TRUE(browser.Answers());
  ASSERT_TRUE(IsWindowVisible(browser.Handle()));
}

void HideFromOutside(THelperBrowser& browser) {
  ShowWindowAsync(browser.Handle(), SW_HIDE);
  ASSERT_TRUE(browser.Answers());
  ASSERT_FALSE(IsWindowVisible(browser.Handle()));
}

// A settled entry for the window: tracked, then a pass once the loading rule's time is over.
void TrackSettled(TIEWindowList& list, HWND window) {
  list.AddWindow(window);
  g_fakeTick += 4000;
  list.Update();
}

// --- hidden ---

// A frame is created hidden, gets its toolbar host, and is shown: until it is shown its host is
// not visible either, so a verdict taken in that gap would call an ordinary window a pop-up.
TEST_F(WindowStates, AFrameHiddenWithItsToolbarIsLeftAloneAndOrdinaryOnceShown) {
  THelperBrowser browser("News" + kSuffix, "hidden toolbar");
  TIEWindowList list;
  TrackSettled(list, browser.Handle());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.Items(0).Suppressed()) << "hidden: nothing is decided yet";

  ShowFromOutside(browser);
  list.Update();
  EXPECT_FALSE(list.Items(0).Suppressed());
  EXPECT_THAT(browser.Calls(), ElementsAre(HasSubstr("SHOWWINDOW")))
      << "the test's own showing of it, and nothing of ours: an ordinary window is never touched";
  EXPECT_EQ(browser.WideTitle(), L"News - Microsoft Internet Explorer");
}

// A hidden pop-up is pushed away once it is shown, and put back as it is then.
TEST_F(WindowStates, AHiddenPopupIsSuppressedOnceShown) {
  THelperBrowser browser("Ad" + kSuffix, "hidden");
  TIEWindowList list;
  TrackSettled(list, browser.Handle());
  EXPECT_FALSE(list.Items(0).Suppressed());
  EXPECT_THAT(browser.Calls(), IsEmpty());

  ShowFromOutside(browser);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(SettleTitles(list, browser));
  EXPECT_EQ(browser.WideTitle(), L"* Ad - Microsoft Internet Explorer");
}

// The browser hides a window while we keep it pushed away (a closing tab, a page that hides
// itself): putting it back leaves it hidden, in this run or in the next one after a kill.
TEST_F(WindowStates, AWindowItsBrowserHidWhileSuppressedStaysHiddenWhenPutBack) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "put back by the next run" : "put back by this run");
    THelperBrowser browser("Ad" + kSuffix);
    const HWND h = browser.Handle();
    TIEWindowList list;
    if (killed) {
      SuppressInKilledRun(h);
    } else {
      TrackSettled(list, h);
      ASSERT_TRUE(list.Items(0).Suppressed());
    }
    ASSERT_TRUE(browser.Answers());
    HideFromOutside(browser);
    list.ExcludeList().Add("Ad");
    if (killed)
      list.AddWindow(h);  // the repair puts it back
    else
      list.Update();
    ASSERT_TRUE(SettleTitles(list, browser));
    ASSERT_TRUE(browser.Answers());
    EXPECT_FALSE(IsWindowVisible(h));
    RECT r{};
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 400) << "the saved size is put back all the same";
    EXPECT_EQ(browser.WideTitle(), L"Ad - Microsoft Internet Explorer");
  }
}

}  // namespace
