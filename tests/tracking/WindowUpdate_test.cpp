// The update of one window alone, as the window events ask for it, against the whole pass that
// the timer runs: over the same kinds of windows and changes both end in the same state, and
// running both, one after the other, makes no call twice.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "TrackingTestKit.h"
#include "ui/Text.h"
#include "ui/WindowEnum.h"

namespace {

// One change to the case's windows: what it does, and the window whose event it raises.
struct TStep {
  std::string name;
  // Makes the change on the case's windows (index = the order of creation); returns the window
  // the change's event is about.
  std::function<HWND(std::vector<std::unique_ptr<TFakeBrowser>>&)> change;
};

struct TAgreementCase {
  const char* name;
  std::vector<TStep> steps;
  std::vector<std::string> includeList;
};

void PrintTo(const TAgreementCase& c, std::ostream* os) { *os << c.name; }

using TWindows = std::vector<std::unique_ptr<TFakeBrowser>>;

TStep Create(const std::string& title, TToolbar toolbar = TToolbar::None, bool visible = true) {
  return {"create " + title, [=](TWindows& windows) {
            TFakeBrowserOptions options;
            options.title = title;
            options.toolbar = toolbar;
            options.visible = visible;
            windows.push_back(std::make_unique<TFakeBrowser>(options));
            return windows.back()->Handle();
          }};
}

TStep Retitle(size_t which, const std::string& title) {
  return {"retitle " + title, [=](TWindows& windows) {
            SetWindowTextW(windows[which]->Handle(), Widen(title).c_str());
            return windows[which]->Handle();
          }};
}

TStep Show(size_t which) {
  return {"show", [=](TWindows& windows) {
            ShowWindow(windows[which]->Handle(), SW_SHOWNOACTIVATE);
            return windows[which]->Handle();
          }};
}

TStep ShowToolbar(size_t which) {
  return {"show its toolbar host", [=](TWindows& windows) {
            ShowWindow(windows[which]->Toolbar(), SW_SHOWNA);
            return windows[which]->Handle();
          }};
}

TStep Destroy(size_t which) {
  return {"destroy", [=](TWindows& windows) {
            const HWND handle = windows[which]->Handle();
            DestroyWindow(handle);
            return handle;
          }};
}

// What a window and its entry are after a step, comparable between runs with other handles.
std::string StateOf(const TIEWindowList& list, const TFakeBrowser& browser) {
  std::string state = "title \"" + browser.Title() + "\"";
  for (int i = 0; i < list.Count(); ++i) {
    TIEWindow& entry = list.Items(i);
    if (entry.Handle() != browser.Handle()) continue;
    state += " tracked \"" + entry.DisplayCaption() + "\"";
    if (entry.Loading()) state += " loading";
    if (entry.Suppressed()) state += " suppressed";
    if (!entry.CheckPopup()) state += " ordinary";
    return state;
  }
  return state + " untracked";
}

enum class TDriver { Events, Ticks, Both };

class WindowUpdate : public TrackingTest, public ::testing::WithParamInterface<TAgreementCase> {
protected:
  // Runs the case's steps with fresh windows, each followed by what the driver does; the state of
  // every window after each step, and each window's calls.
  std::vector<std::string> Run(TDriver driver, std::vector<std::vector<std::string>>& calls) {
    TIEWindowList list;
    for (const std::string& caption : GetParam().includeList) list.IncludeList().Add(caption);
    TWindows windows;
    std::vector<std::string> states;
    // What the main window does on an event: the window's update, and once more at once for a
    // window that it dropped while it still exists.
    auto event = [&](HWND handle) {
      const TWindowUpdate update = list.UpdateWindow(handle);
      if (update.dropped >= 0 && IsWindow(handle)) list.UpdateWindow(handle);
    };
    // What the timer does: the whole pass, and the pass right after for windows it dropped.
    auto tick = [&] {
      std::vector<HWND> before;
      for (int i = 0; i < list.Count(); ++i) before.push_back(list.Items(i).Handle());
      EnumTopLevelWindows([&](HWND handle) {
        if (IsBrowserWindow(handle)) list.AddWindow(handle);
      });
      list.Update();
      for (HWND handle : before)
        if (!list.Tracks(handle) && IsWindow(handle)) event(handle);
    };
    for (const TStep& step : GetParam().steps) {
      const HWND changed = step.change(windows);
      PumpPending();
      if (driver != TDriver::Ticks) event(changed);
      if (driver != TDriver::Events) tick();
      if (driver == TDriver::Both) event(changed);
      PumpPending();
      std::string state = step.name + ":";
      for (const auto& window : windows) state += " [" + StateOf(list, *window) + "]";
      states.push_back(state);
    }
    for (const auto& window : windows) calls.push_back(window->Calls());
    return states;
  }
};

TEST_P(WindowUpdate, EventsAndTheWholePassAgreeAndNeverActTwice) {
  std::vector<std::vector<std::string>> eventCalls, tickCalls, bothCalls;
  const std::vector<std::string> byEvents = Run(TDriver::Events, eventCalls);
  const std::vector<std::string> byTicks = Run(TDriver::Ticks, tickCalls);
  const std::vector<std::string> byBoth = Run(TDriver::Both, bothCalls);
  EXPECT_EQ(byEvents, byTicks);
  EXPECT_EQ(byBoth, byTicks);
  EXPECT_EQ(eventCalls, tickCalls);
  EXPECT_EQ(bothCalls, tickCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowUpdate,
    ::testing::Values(
        TAgreementCase{"PopUp", {Create("Ad" + kSuffix)}, {}},
        TAgreementCase{"Ordinary", {Create("Page" + kSuffix, TToolbar::Visible)}, {}},
        TAgreementCase{
            "OrdinaryInTheIncludeList", {Create("Page" + kSuffix, TToolbar::Visible)}, {"page"}},
        TAgreementCase{
            "LoadingThenSettled", {Create("http://ad.example/"), Retitle(0, "Ad" + kSuffix)}, {}},
        TAgreementCase{
            "Retitled", {Create("Ad" + kSuffix), Retitle(0, "Another ad" + kSuffix)}, {}},
        TAgreementCase{
            "HiddenThenShown", {Create("Ad" + kSuffix, TToolbar::None, false), Show(0)}, {}},
        TAgreementCase{
            "Destroyed",
            {Create("Ad" + kSuffix), Create("Page" + kSuffix, TToolbar::Visible), Destroy(0)},
            {}},
        TAgreementCase{
            "ToolbarHostLate", {Create("Late" + kSuffix, TToolbar::Hidden), ShowToolbar(0)}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The update of one window looks at that window only: the others' titles, however changed, are
// left for their own events or the next whole pass.
TEST_F(TrackingTest, TheUpdateOfOneWindowLeavesTheOthersAlone) {
  TIEWindowList list;
  auto first = Browser("First" + kSuffix);
  auto second = Browser("Second" + kSuffix);
  list.UpdateWindow(first->Handle());
  list.UpdateWindow(second->Handle());
  ASSERT_EQ(list.Count(), 2);
  ASSERT_TRUE(list.Items(1).Suppressed());
  SetWindowTextW(second->Handle(), L"Second, retitled - Microsoft Internet Explorer");
  second->ClearReceived();
  const TWindowUpdate update = list.UpdateWindow(first->Handle());
  EXPECT_EQ(update.index, 0);
  EXPECT_EQ(update.dropped, -1);
  EXPECT_FALSE(update.added);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1).DisplayCaption(), "Second");
  EXPECT_TRUE(second->Calls().empty());
  // A window that is no browser window is not tracked.
  TFakeBrowserOptions other;
  other.className = "Notepad";
  other.title = "Notes" + kSuffix;
  TFakeBrowser notepad(other);
  EXPECT_EQ(list.UpdateWindow(notepad.Handle()).index, -1);
  EXPECT_EQ(list.Count(), 2);
}

// Told that the events report a toolbar host shown, the passes over all windows look for a
// pushed-away pop-up's host only every n-th time: one that shows is found within n passes, and
// at once by the window's own update.
TEST_F(TrackingTest, APushedAwayPopUpsToolbarHostIsLookedForEveryNthPassAndAtItsOwnUpdate) {
  for (const bool own : {false, true}) {
    TIEWindowList list;
    list.SetHostLookupEvery(4);
    auto late = Browser("Late" + kSuffix, TToolbar::Hidden);
    list.AddWindow(late->Handle());
    list.Update();
    ASSERT_TRUE(list.Items(0).Suppressed());
    for (int i = 0; i < 5; ++i) list.Update();
    ShowWindow(late->Toolbar(), SW_SHOWNA);
    int passes = 0;
    if (own) {
      list.UpdateWindow(late->Handle());
      passes = 1;
    }
    while (list.Items(0).Suppressed() && passes < 10) {
      list.Update();
      ++passes;
    }
    EXPECT_FALSE(list.Items(0).Suppressed()) << own;
    EXPECT_LE(passes, own ? 1 : 4) << own;
    EXPECT_EQ(late->Title(), "Late" + kSuffix) << own;
  }
}

}  // namespace
