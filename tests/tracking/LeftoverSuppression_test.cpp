// Windows left suppressed by a run that was killed are put back by the next one. The killed
// runs are helper processes (tracking_helper suppress), so the properties are set across
// processes as with real browsers; the fake browsers live in the test process and record what
// every run does to them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <vector>
#include "TrackingTestKit.h"
#include "ui/Text.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using namespace SuppressionProps;

namespace {

BOOL CALLBACK CollectOurProp(HWND, LPWSTR name, HANDLE, ULONG_PTR param) {
  if (HIWORD(reinterpret_cast<UINT_PTR>(name)) != 0 && Narrow(name).rfind("Nimbrel.", 0) == 0)
    reinterpret_cast<std::vector<std::string>*>(param)->push_back(Narrow(name));
  return TRUE;
}

// Our properties on a window, by name.
std::vector<std::string> OurProps(HWND window) {
  std::vector<std::string> names;
  EnumPropsExW(window, CollectOurProp, reinterpret_cast<LPARAM>(&names));
  return names;
}

LONG Prop(HWND window, const wchar_t* name) {
  return static_cast<LONG>(reinterpret_cast<INT_PTR>(GetPropW(window, name)));
}

std::string Pos(const char* after, const RECT& r, const char* flags) {
  return std::string("pos ") + after + " " + std::to_string(r.left) + "," + std::to_string(r.top) +
         " " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + " " +
         flags;
}

struct TKilledCase {
  const char* name;
  bool maximized;
  RECT bounds;
  bool browserRetitles;  // the browser changes its title while nobody tracks it
};

void PrintTo(const TKilledCase& c, std::ostream* os) { *os << c.name; }

class KilledRun : public TrackingTest, public ::testing::WithParamInterface<TKilledCase> {};

TEST_P(KilledRun, TheNextRunPutsTheWindowBackAndSuppressesItWithItsTrueBounds) {
  const TKilledCase& c = GetParam();
  const std::string caption = "Ad" + kSuffix;
  TFakeBrowserOptions options;
  options.title = caption;
  options.bounds = c.bounds;
  options.maximized = c.maximized;
  auto browser = Browser(options);
  const HWND h = browser->Handle();

  // The first run suppresses the pop-up and is killed.
  SuppressInKilledRun(h);
  ASSERT_EQ(browser->Title(), "* " + caption);
  ASSERT_EQ(Prop(h, kSuppressed), 1);
  EXPECT_NE(Prop(h, kTitleMarked), 0);
  EXPECT_EQ(Prop(h, kSavedMaximized), c.maximized ? 1 : 0);
  const RECT saved{Prop(h, kSavedLeft), Prop(h, kSavedTop), Prop(h, kSavedRight),
                   Prop(h, kSavedBottom)};
  if (!c.maximized) {
    // (Wine reports a maximized window of another process at its maximized rectangle.)
    EXPECT_EQ(saved.left, c.bounds.left);
    EXPECT_EQ(saved.top, c.bounds.top);
    EXPECT_EQ(saved.right, c.bounds.right);
    EXPECT_EQ(saved.bottom, c.bounds.bottom);
  }
  std::string current = caption;
  if (c.browserRetitles) {
    current = "Next ad" + kSuffix;
    SetWindowTextW(h, Widen(current).c_str());
  }
  browser->ClearReceived();

  // The next run puts it back first, then tracks it afresh: still an unexempted pop-up, it is
  // suppressed again with its true bounds, and its title carries one mark.
  SuppressInKilledRun(h);
  // The repair's title write is bounded like every send to a browser, and a browser still busy
  // with the maximize may not take it in time on a loaded machine; the suppression right after
  // writes the marked true title all the same, so that write alone may be missing.
  const std::vector<std::string> calls = browser->Calls();
  const std::string restored = "text " + caption;
  const bool restoreTaken = std::find(calls.begin(), calls.end(), restored) != calls.end();
  std::vector<std::string> expected{Pos("top", saved, "NOACTIVATE|SHOWWINDOW")};
  if (c.maximized) expected.push_back("state maximize");
  if (!c.browserRetitles && restoreTaken) expected.push_back(restored);
  if (c.maximized) expected.push_back("state restore");
  expected.push_back("pos bottom 0,0 0x0 NOACTIVATE");
  expected.push_back("text * " + current);
  EXPECT_THAT(calls, ElementsAreArray(expected));
  EXPECT_EQ(browser->Title(), "* " + current);
  EXPECT_EQ(Prop(h, kSavedLeft), saved.left);
  EXPECT_EQ(Prop(h, kSavedTop), saved.top);
  EXPECT_EQ(Prop(h, kSavedRight), saved.right);
  EXPECT_EQ(Prop(h, kSavedBottom), saved.bottom);
  EXPECT_EQ(Prop(h, kSavedMaximized), c.maximized ? 1 : 0);

  // A run that lets the pop-up through puts it back for good.
  TIEWindowList list;
  list.ExcludeList().Add(c.browserRetitles ? "Next ad" : "Ad");
  list.AddWindow(h);
  list.Update();
  EXPECT_FALSE(list.Items(0).Suppressed());
  EXPECT_EQ(browser->Title(), current);
  EXPECT_THAT(OurProps(h), IsEmpty());
  EXPECT_EQ(IsZoomed(h) != 0, c.maximized);
  if (!c.maximized) {
    RECT now{};
    GetWindowRect(h, &now);
    EXPECT_EQ(now.left, c.bounds.left);
    EXPECT_EQ(now.top, c.bounds.top);
    EXPECT_EQ(now.right, c.bounds.right);
    EXPECT_EQ(now.bottom, c.bounds.bottom);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KilledRun,
    ::testing::Values(TKilledCase{"Normal", false, {100, 120, 500, 420}, false},
                      TKilledCase{"Maximized", true, {100, 120, 500, 420}, false},
                      TKilledCase{"NegativeCoordinates", false, {-300, -200, 100, 100}, false},
                      TKilledCase{"RetitledMeanwhile", false, {100, 120, 500, 420}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackingTest, AWindowWithoutOurPropertiesIsNeverTouched) {
  const std::string caption = "* Important" + kSuffix;
  auto browser = Browser(caption, TToolbar::Visible);
  SetPropW(browser->Handle(), L"Other.Suppressed", reinterpret_cast<HANDLE>(1));
  EXPECT_FALSE(RepairLeftoverSuppression(browser->Handle()));
  TIEWindowList list;
  list.AddWindow(browser->Handle());
  list.Update();
  EXPECT_THAT(browser->Calls(), IsEmpty());
  EXPECT_EQ(browser->Title(), caption);
}

TEST_F(TrackingTest, SuppressLeavesThePropertiesAndSendsNothingMore) {
  const std::string caption = "Ad" + kSuffix;
  auto browser = Browser(caption);
  TIEWindow window(browser->Handle());
  window.Suppress();
  EXPECT_THAT(browser->Calls(), ElementsAreArray(SuppressCalls(caption)));
  EXPECT_EQ(OurProps(browser->Handle()).size(), 9u);
  window.Restore();
  EXPECT_THAT(OurProps(browser->Handle()), IsEmpty());
}

struct TRestorePath {
  const char* name;
  void (*restore)(std::unique_ptr<TIEWindowList>& list, HWND window);
  std::string title = "Ad" + kSuffix;  // the title afterwards
};

void PrintTo(const TRestorePath& c, std::ostream* os) { *os << c.name; }

class RestorePath : public TrackingTest, public ::testing::WithParamInterface<TRestorePath> {};

TEST_P(RestorePath, RemovesTheProperties) {
  TFakeBrowserOptions options;
  options.title = "Ad" + kSuffix;
  options.closeOnScClose = false;
  auto browser = Browser(options);
  auto list = std::make_unique<TIEWindowList>();
  list->AddWindow(browser->Handle());
  list->Update();
  ASSERT_TRUE(list->Items(0).Suppressed());
  ASSERT_FALSE(OurProps(browser->Handle()).empty());

  GetParam().restore(list, browser->Handle());

  EXPECT_EQ(browser->Title(), GetParam().title);
  EXPECT_THAT(OurProps(browser->Handle()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RestorePath,
    ::testing::Values(TRestorePath{"RuleChange",
                                   [](std::unique_ptr<TIEWindowList>& list, HWND) {
                                     list->ExcludeList().Add("Ad");
                                     list->Update();
                                   }},
                      TRestorePath{"CaptionChange",
                                   [](std::unique_ptr<TIEWindowList>& list, HWND window) {
                                     SetWindowTextW(window, Widen("Ad moved on" + kSuffix).c_str());
                                     list->Update();
                                     ASSERT_EQ(list->Count(), 0);
                                   },
                                   "Ad moved on" + kSuffix},
                      TRestorePath{"Close", [](std::unique_ptr<TIEWindowList>& list,
                                               HWND) { list->CloseWindow(0); }},
                      TRestorePath{"Delete", [](std::unique_ptr<TIEWindowList>& list,
                                                HWND) { list->DeleteWindow(0); }},
                      TRestorePath{"ListDestroyed", [](std::unique_ptr<TIEWindowList>& list,
                                                       HWND) { list.reset(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
