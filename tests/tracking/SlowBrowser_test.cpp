// Browsers that are slow or busy when we write to them, in helper processes as real browsers
// are: the last intended state wins over our own earlier writes only, nothing we asked for is
// lost, and nothing of ours runs while we wait for them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "TrackingTestKit.h"
#include "ui/Text.h"

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::wstring kWideSuffix = L" - Microsoft Internet Explorer";

int CountOf(const std::vector<std::string>& calls, const std::string& prefix) {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
    return call.rfind(prefix, 0) == 0;
  }));
}

// Passes as the timer makes them, with the messages of the interval between them.
void Passes(TIEWindowList& list, HWND window, int count) {
  for (int i = 0; i < count; ++i) {
    g_fakeTick += 500;
    list.AddWindow(window);
    list.Update();
    PumpFor(100);
  }
}

using SlowBrowser = TrackingTest;

TEST_F(SlowBrowser, RuleOffAndOnWithinOneTickEndsInTheLastIntendedState) {
  const std::string caption = "Slow ad" + kSuffix;
  THelperBrowser browser(caption, "delay=300");
  TIEWindowList list;
  list.AddWindow(browser.Handle());
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(SettleTitles(list, browser));
  ASSERT_EQ(browser.WideTitle(), L"* Slow ad" + kWideSuffix);

  list.ExcludeList().Add("Slow ad");  // the check box off...
  list.Update();
  ASSERT_FALSE(list.Items(0).Suppressed());
  list.ExcludeList().Delete(0);  // ...and on again before the next tick
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  EXPECT_EQ(list.Items(0).SavedCaption(), caption) << "never saved with our mark";

  for (int i = 0; i < 10; ++i) {
    Passes(list, browser.Handle(), 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).Caption(), caption);
    EXPECT_EQ(browser.WideTitle().find(L"* * "), std::wstring::npos);
  }
  ASSERT_TRUE(SettleTitles(list, browser));
  EXPECT_TRUE(list.Items(0).Suppressed());
  EXPECT_EQ(browser.WideTitle(), L"* Slow ad" + kWideSuffix);
  EXPECT_THAT(browser.Calls(), Not(Contains(HasSubstr("* * "))));
}

TEST_F(SlowBrowser, AWriteThatTookEffectIsNotSentAgain) {
  THelperBrowser browser("Slow ad" + kSuffix, "delay=300");
  TIEWindowList list;
  list.AddWindow(browser.Handle());
  list.Update();
  ASSERT_TRUE(SettleTitles(list, browser));
  ASSERT_EQ(browser.WideTitle(), L"* Slow ad" + kWideSuffix);

  Passes(list, browser.Handle(), 4);
  ASSERT_TRUE(browser.Answers());
  EXPECT_EQ(CountOf(browser.Calls(), "text "), 1) << "the title write was verified, not repeated";
  EXPECT_FALSE(list.Items(0).TitleWritePending());
  EXPECT_EQ(browser.WideTitle(), L"* Slow ad" + kWideSuffix);
}

TEST_F(SlowBrowser, ATitleTheBrowserSetsAfterWakingIsKept) {
  THelperBrowser browser("Sale A" + kSuffix);
  TIEWindowList list;
  list.AddWindow(browser.Handle());
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(SettleTitles(list, browser));
  ASSERT_EQ(browser.WideTitle(), L"* Sale A" + kWideSuffix);

  StallWindowThread(browser.Handle(), 1500);
  PumpFor(200);
  list.ExcludeList().Add("Sale A");
  list.Update();  // the restore's title write does not get through
  ASSERT_FALSE(list.Items(0).Suppressed());

  ASSERT_TRUE(browser.Answers());
  SetWindowTextW(browser.Handle(), (L"Sale B" + kWideSuffix).c_str());  // the page changed
  list.ExcludeList().Add("Sale B");
  Passes(list, browser.Handle(), 4);
  EXPECT_EQ(browser.WideTitle(), L"Sale B" + kWideSuffix);
}

// Our mark is on its way when the busy browser sets a title of its own, and lands late, over
// the browser's title. The entry is dropped meanwhile (its caption changed), or the run ends;
// either way the browser's title is written back once the window answers. A new entry that
// suppresses the window under its new title meanwhile keeps what a later run needs to take its
// own mark off.
TEST_F(SlowBrowser, AMarkThatLandsOverTheBrowsersNewTitleIsTakenOff) {
  const std::wstring next = L"Next ad" + kWideSuffix;
  const struct {
    const char* name;
    bool runEnds;
    bool nextSuppressed;  // the new title is a pop-up's that is not let through
  } cases[] = {{"the entry is dropped", false, false},
               {"the entry is dropped, and the window suppressed afresh", false, true},
               {"the run ends", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THelperBrowser browser("Ad" + kSuffix, "retitle=" + HexOf(next) + ",1000");
    const HWND h = browser.Handle();
    auto list = std::make_unique<TIEWindowList>();
    if (!c.nextSuppressed) list->ExcludeList().Add("Next ad");
    list->AddWindow(h);
    list->Update();  // suppresses it: the mark is on its way
    ASSERT_TRUE(list->Items(0).Suppressed());
    ASSERT_TRUE(list->Items(0).TitleWritePending());
    ASSERT_TRUE(PumpUntil([&] { return browser.WideTitle() == next; }, 5000));
    if (c.runEnds) {
      list.reset();
    } else {
      // The caption changed: dropped, and tracked afresh, while the browser is still busy.
      Passes(*list, h, 2);
      ASSERT_TRUE(browser.Answers());  // our mark has landed
      Passes(*list, h, 2);
      ASSERT_TRUE(SettleTitles(*list, browser));
      ASSERT_EQ(list->Count(), 1);
      EXPECT_EQ(list->Items(0).Suppressed(), c.nextSuppressed);
      EXPECT_EQ(GetPropW(h, SuppressionProps::kTitleMarked) != nullptr, c.nextSuppressed);
    }
    ASSERT_TRUE(browser.Answers());
    EXPECT_EQ(browser.WideTitle(), c.nextSuppressed ? L"* " + next : next);
  }
}

// --- system commands ---

TEST_F(SlowBrowser, AMaximizeSentWhileTheBrowserIsBusyIsCarriedOut) {
  THelperBrowser browser("Ad" + kSuffix, "maximized");
  const HWND h = browser.Handle();
  ASSERT_TRUE(IsZoomed(h));
  TIEWindowList list;
  list.AddWindow(h);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(browser.Answers());
  ASSERT_FALSE(IsZoomed(h));

  StallWindowThread(h, 1500);
  PumpFor(200);
  list.ExcludeList().Add("Ad");
  list.Update();
  ASSERT_TRUE(browser.Answers());
  EXPECT_TRUE(IsZoomed(h)) << "the maximize was not lost";
  const auto calls = browser.Calls();
  const auto top = std::find_if(calls.begin(), calls.end(),
                                [](const std::string& c) { return c.rfind("pos top", 0) == 0; });
  EXPECT_NE(std::find(top, calls.end(), "state maximize"), calls.end())
      << "maximized after being put back in place";
  ASSERT_TRUE(SettleTitles(list, browser));
  EXPECT_EQ(browser.WideTitle(), L"Ad" + kWideSuffix);
}

TEST_F(SlowBrowser, ACloseSentWhileTheBrowserIsBusyIsCarriedOut) {
  THelperBrowser browser("Ad" + kSuffix);
  TIEWindowList list;
  list.AddWindow(browser.Handle());
  list.Update();
  ASSERT_TRUE(browser.Answers());

  StallWindowThread(browser.Handle(), 1500);
  PumpFor(200);
  list.CloseWindow(0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(browser.Handle()); }, 10000))
      << "the close was not lost";
}

TEST_F(SlowBrowser, ARepairWhileTheBrowserDoesNotAnswerKeepsTheBoundsToRestore) {
  THelperBrowser browser("Ad" + kSuffix);
  const HWND h = browser.Handle();
  RECT original{};
  GetWindowRect(h, &original);
  SuppressInKilledRun(h);
  ASSERT_TRUE(browser.Answers());

  StallWindowThread(h, 1500);
  PumpFor(200);
  TIEWindowList list;
  list.AddWindow(h);  // puts it back, but the browser has not done so yet
  list.Update();      // and suppresses it again
  ASSERT_TRUE(list.Items(0).Suppressed());
  const RECT saved = list.Items(0).SavedBounds();
  EXPECT_EQ(saved.left, original.left);
  EXPECT_EQ(saved.top, original.top);
  EXPECT_EQ(saved.right, original.right);
  EXPECT_EQ(saved.bottom, original.bottom);

  ASSERT_TRUE(browser.Answers());
  list.ExcludeList().Add("Ad");
  list.Update();
  ASSERT_FALSE(list.Items(0).Suppressed());
  ASSERT_TRUE(SettleTitles(list, browser));
  ASSERT_TRUE(browser.Answers());
  RECT now{};
  GetWindowRect(h, &now);
  EXPECT_EQ(now.left, original.left);
  EXPECT_EQ(now.top, original.top);
  EXPECT_EQ(now.right, original.right);
  EXPECT_EQ(now.bottom, original.bottom);
  EXPECT_EQ(browser.WideTitle(), L"Ad" + kWideSuffix);
}

// The bounds a repair put back stand for the window's only until the window has taken them:
// once it has, and the user has moved it since, a later suppression saves where the user put
// it, also while the browser is busy again.
TEST_F(SlowBrowser, BoundsARepairPutBackAreForgottenOnceTheWindowHasTakenThem) {
  THelperBrowser browser("Ad" + kSuffix);
  const HWND h = browser.Handle();
  SuppressInKilledRun(h);
  ASSERT_TRUE(browser.Answers());

  StallWindowThread(h, 1000);
  PumpFor(200);
  TIEWindowList list;
  list.ExcludeList().Add("Ad");  // let through for now
  list.AddWindow(h);             // puts it back, but the browser has not done so yet
  list.Update();
  ASSERT_TRUE(browser.Answers());  // now it has
  Passes(list, h, 1);
  SetWindowPos(h, nullptr, 300, 200, 350, 250,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);  // the user moves it
  ASSERT_TRUE(browser.Answers());
  Passes(list, h, 1);

  StallWindowThread(h, 1000);
  PumpFor(200);
  list.ExcludeList().Delete(0);
  list.Update();
  ASSERT_EQ(list.Count(), 1);
  ASSERT_TRUE(list.Items(0).Suppressed());
  const RECT saved = list.Items(0).SavedBounds();
  EXPECT_EQ(saved.left, 300);
  EXPECT_EQ(saved.top, 200);
  EXPECT_EQ(saved.right, 650);
  EXPECT_EQ(saved.bottom, 450);
}

// --- windows in every state ---

bool Topmost(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// Pushed to the bottom, a topmost window leaves the topmost band; put back, it is in it again,
// whether this run puts it back or the next one after a killed run.
TEST_F(TrackingTest, ATopmostWindowComesBackTopmost) {
  THelperBrowser browser("Ad" + kSuffix, "topmost");
  const HWND h = browser.Handle();
  ASSERT_TRUE(Topmost(h));
  TIEWindowList list;
  list.AddWindow(h);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(browser.Answers());
  ASSERT_FALSE(Topmost(h)) << "the bottom of the z-order is outside the topmost band";
  list.ExcludeList().Add("Ad");
  list.Update();
  ASSERT_FALSE(list.Items(0).Suppressed());
  ASSERT_TRUE(browser.Answers());
  EXPECT_TRUE(Topmost(h));
}

TEST_F(TrackingTest, ATopmostWindowThatAKilledRunLeftSuppressedComesBackTopmost) {
  THelperBrowser browser("Ad" + kSuffix, "topmost");
  const HWND h = browser.Handle();
  SuppressInKilledRun(h);
  ASSERT_TRUE(browser.Answers());
  ASSERT_FALSE(Topmost(h));
  TIEWindowList list;
  list.ExcludeList().Add("Ad");
  list.AddWindow(h);  // the repair puts it back
  ASSERT_TRUE(browser.Answers());
  EXPECT_TRUE(Topmost(h));
}

// --- the end of the run ---

struct TBusyAtEndCase {
  const char* name;
  const char* options;  // the helper browser's
  DWORD stallMs;        // the browser stops answering this long just before the end
};

void PrintTo(const TBusyAtEndCase& c, std::ostream* os) { *os << c.name; }

class BusyAtTheEnd : public TrackingTest, public ::testing::WithParamInterface<TBusyAtEndCase> {};

// The end's title write times out: cancelled while the browser does not pump, or taken and
// carried out late. Either way the title is exactly the browser's own once the list is gone.
TEST_P(BusyAtTheEnd, TheTitleIsGivenBackBeforeTheListIsGone) {
  THelperBrowser browser("Ad" + kSuffix, GetParam().options);
  const HWND h = browser.Handle();
  {
    TIEWindowList list;
    list.AddWindow(h);
    list.Update();
    ASSERT_TRUE(list.Items(0).Suppressed());
    ASSERT_TRUE(SettleTitles(list, browser));
    ASSERT_EQ(browser.WideTitle(), L"* Ad" + kWideSuffix);
    if (GetParam().stallMs > 0) {
      StallWindowThread(h, GetParam().stallMs);
      PumpFor(100);
    }
  }
  EXPECT_EQ(browser.WideTitle(), L"Ad" + kWideSuffix);
  EXPECT_EQ(GetPropW(h, SuppressionProps::kTitleMarked), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, BusyAtTheEnd,
                         ::testing::Values(TBusyAtEndCase{"NotPumping", "", 400},
                                           TBusyAtEndCase{"SlowInItsSetText", "delay=300", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// At the end the titles of many windows are written side by side: each outcome is its own
// window's. The busy browser's write times out and is settled once it answers; the others are
// done at once. Every window comes back exactly, its mark and properties gone.
TEST_F(SlowBrowser, AtTheEndEachOfManyWindowsGetsItsOwnTitleBackABusyOneToo) {
  std::vector<std::unique_ptr<THelperBrowser>> browsers;
  for (int i = 0; i < 6; ++i)
    browsers.push_back(std::make_unique<THelperBrowser>("Ad " + std::to_string(i) + kSuffix));
  const size_t busy = 2;
  {
    TIEWindowList list;
    for (auto& browser : browsers) list.AddWindow(browser->Handle());
    list.Update();
    for (auto& browser : browsers) ASSERT_TRUE(SettleTitles(list, *browser));
    for (int i = 0; i < list.Count(); ++i) ASSERT_TRUE(list.Items(i).Suppressed());
    StallWindowThread(browsers[busy]->Handle(), 400);
    PumpFor(100);
  }
  for (size_t i = 0; i < browsers.size(); ++i) {
    const HWND h = browsers[i]->Handle();
    ASSERT_TRUE(browsers[i]->Answers());
    EXPECT_EQ(browsers[i]->WideTitle(), Widen("Ad " + std::to_string(i)) + kWideSuffix)
        << "window " << i;
    EXPECT_EQ(GetPropW(h, SuppressionProps::kTitleMarked), nullptr) << "window " << i;
    EXPECT_EQ(GetPropW(h, SuppressionProps::kSuppressed), nullptr) << "window " << i;
    RECT r{};
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 400) << "window " << i;
  }
}

// The browser's windows pushed away, then the end of the run while its thread does not answer:
// how long the end took. It waits for the titles within its bound, and never longer.
void ExpectTheEndWithinItsBound(THelperBrowser& browser, const std::vector<HWND>& windows) {
  DWORD spent = 0;
  {
    TIEWindowList list;
    for (HWND w : windows) list.AddWindow(w);
    list.Update();
    ASSERT_TRUE(SettleTitles(list, browser));
    for (int i = 0; i < list.Count(); ++i) ASSERT_TRUE(list.Items(i).Suppressed());
    StallWindowThread(browser.Handle(), 8000);
    PumpFor(100);
    const DWORD start = GetTickCount();
    list.RestoreAll();
    spent = GetTickCount() - start;
  }
  EXPECT_GE(spent, kExitTitleWaitMs) << "the end gave up before its bound";
  EXPECT_LT(spent, kExitTitleWaitMs + 1500) << "the end waited past its bound";
}

TEST_F(SlowBrowser, AHungBrowserHoldsTheEndAtMostTheBoundAndKeepsTheMarkForTheNextRun) {
  THelperBrowser browser("Ad" + kSuffix);
  ExpectTheEndWithinItsBound(browser, {browser.Handle()});
  EXPECT_NE(GetPropW(browser.Handle(), SuppressionProps::kTitleMarked), nullptr)
      << "the mark is left for the next run's repair";
}

// 60 pushed-away windows of one browser thread that is busy when the run ends: the end waits for
// their titles within its bound however many they are, each sweep costing the busy browser one
// send's bound (with the side-by-side writes before it, well within Restart Manager's 5 s).
TEST_F(SlowBrowser, TheEndsBoundOnPendingTitlesHoldsForManyWindowsOfOneBusyBrowser) {
  THelperBrowser browser("Ad" + kSuffix, "siblings=59");
  const DWORD thread = GetWindowThreadProcessId(browser.Handle(), nullptr);
  std::vector<HWND> windows;
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetWindowThreadProcessId(w, nullptr) == thread && IsBrowserWindow(w)) windows.push_back(w);
  ASSERT_EQ(windows.size(), 60u);
  ExpectTheEndWithinItsBound(browser, windows);
}

// --- no handler of ours runs inside a wait for a browser ---

// A window of ours on which a message starts a pass, as the timer's or the icon's would.
struct TPassStarter {
  static TPassStarter* current;
  TIEWindowList* list = nullptr;
  bool armed = false;  // the next message starts a pass
  bool inPass = false;
  int passes = 0;
  int nested = 0;
  HWND window = nullptr;
  UINT message = RegisterWindowMessageW(L"NimbrelTest.StartPass");

  TPassStarter() {
    current = this;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"NimbrelTest.PassStarter";
    RegisterClassExW(&wc);
    window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
  }
  ~TPassStarter() {
    DestroyWindow(window);
    current = nullptr;
  }
  // A pass made by the test itself.
  void Pass() {
    inPass = true;
    list->Update();
    inPass = false;
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (current && msg == current->message) {
      if (current->inPass) {
        ++current->nested;
      } else if (current->armed) {
        current->armed = false;
        ++current->passes;
        current->Pass();
      }
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
};
TPassStarter* TPassStarter::current = nullptr;

TEST_F(SlowBrowser, ABrowserThatSendsToUsWhileRetitledStartsNoNestedPass) {
  TIEWindowList list;
  TPassStarter starter;
  starter.list = &list;
  THelperBrowser browser(
      "Ad" + kSuffix, "notify=" + std::to_string(reinterpret_cast<UINT_PTR>(starter.window)) + "," +
                          std::to_string(starter.message));
  list.AddWindow(browser.Handle());
  starter.armed = true;
  starter.Pass();  // suppresses: the browser sends to us while it handles our title write
  ASSERT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Items(0).Suppressed());
  EXPECT_TRUE(PumpUntil([&] { return starter.passes >= 1; }, 5000))
      << "the browser's message is handled once the pass is over";

  list.ExcludeList().Add("Ad");
  starter.armed = true;
  starter.Pass();  // restores: the same again
  EXPECT_TRUE(PumpUntil([&] { return starter.passes >= 2; }, 5000));
  // The browser handles our writes nested in its own sends to us, so they land in any order;
  // the passes that follow settle the title on the last intended state.
  const std::wstring restored = L"Ad" + kWideSuffix;
  for (int i = 0; i < 10 && browser.WideTitle() != restored; ++i) {
    ASSERT_TRUE(browser.Answers());
    starter.Pass();
    PumpFor(100);
  }
  EXPECT_EQ(starter.nested, 0) << "a pass ran inside a wait for the browser";
  ASSERT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.Items(0).Suppressed());
  EXPECT_EQ(browser.WideTitle(), restored);
}

}  // namespace
