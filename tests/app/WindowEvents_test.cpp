// Passes started by window events: the main window in this process with its timer stopped, fake
// browsers in a helper process (the hook skips our own process, as it does for the program's
// own windows). Under Wine 8 the system raises only the creation event; the fake browsers raise
// the others as Windows does, right after each change.
#include <gtest/gtest.h>
#include <windows.h>
#include <map>
#include <memory>
#include <string>
#include "app/BrowserEventHook.h"
#include "app/FormMainU.h"
#include "app/Texts.h"
#include "app/PassScheduler.h"
#include "app/RuleLists.h"
#include "components/LocKeep.h"
#include "support/Support.h"
#include "tracking/IEWindowList.h"
#include "tracking/OtherBrowsers.h"
#include "ui/Application.h"
#include "ui/ListView.h"
#include "ui/Timer.h"
#include "ui/Text.h"

namespace {
const std::string kSuffix = " - Microsoft Internet Explorer";
constexpr DWORD kWaitMs = 10000;

DWORD g_tick = 0;
DWORD FakeTick() { return g_tick; }

HWND ToHandle(const std::string& text) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(text.c_str(), nullptr, 10)));
}
std::string Text(HWND handle) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(handle)));
}

// The title as the window manager holds it, read without sending anything to the window.
std::string TitleOf(HWND window) {
  wchar_t wide[512] = {};
  const int length = InternalGetWindowText(window, wide, 512);
  return Narrow(std::wstring_view(wide, length > 0 ? static_cast<size_t>(length) : 0));
}

// The helper process and its fake browsers.
class TBrowserHost {
public:
  TBrowserHost() : process_("\"" + ProgramBesideThisOne("app_browser_host.exe") + "\"") {
    std::string line;
    if (!process_.ReadLine(line, kWaitMs))
      throw std::runtime_error("the browser host did not start");
    control_ = ToHandle(line);
  }
  // Carries out one command in the helper (see BrowserHost.cpp) and returns its answer.
  UINT_PTR Command(const std::string& text) {
    COPYDATASTRUCT data{0, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    DWORD_PTR result = 0;
    SendMessageTimeoutW(control_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                        kWaitMs, &result);
    return result;
  }
  HWND Browser(const std::string& title, const std::string& toolbar = "none",
               const std::string& className = "IEFrame") {
    return reinterpret_cast<HWND>(Command("browser " + className + " " + toolbar + " " + title));
  }
  HWND Window(const std::string& command) { return reinterpret_cast<HWND>(Command(command)); }
  void Retitle(HWND window, const std::string& title) {
    Command("title " + Text(window) + " " + title);
  }

private:
  TChildProcess process_;
  HWND control_ = nullptr;
};

class WindowEventsTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_tick = 50000;
    SetTickSource(&FakeTick);
    DeleteFileW(Widen(SettingsFileName()).c_str());
    Application().SetTitle("Nimbrel");
    win_ = new TNimbrelWin(nullptr);
    NimbrelWin = win_;
    win_->LocationKeeper->SetEnabled(false);
    // Only window events start passes here.
    win_->Timer->SetEnabled(false);
  }
  void TearDown() override {
    delete win_;
    NimbrelWin = nullptr;
    SetTickSource(nullptr);
    DeleteFileW(Widen(SettingsFileName()).c_str());
  }

  bool WaitFor(const std::function<bool()>& condition) { return PumpUntil(condition, kWaitMs); }
  // Waits until the passes already asked for have run.
  bool WaitForQuiet() {
    return WaitFor([&] { return !win_->PassScheduler->Pending(); });
  }
  unsigned long Passes() const { return win_->PassScheduler->PassesRun(); }
  // One timer tick, waiting for its pass if that goes on in slices.
  void Tick() {
    win_->TimerTimer(win_->Timer);
    ASSERT_TRUE(WaitFor([&] { return !win_->TickRunning(); }));
  }

  int RowOf(HWND window) {
    for (int i = 0; i < win_->WindowList->Count(); ++i)
      if (win_->WindowList->Items(i).Handle() == window) return i;
    return -1;
  }
  std::string RowText(HWND window) {
    const int row = RowOf(window);
    return row >= 0 && row < win_->ListView->Count() ? win_->ListView->Items(row).Caption() : "";
  }
  bool Suppressed(HWND window) { return TitleOf(window).rfind("* ", 0) == 0; }

  TNimbrelWin* win_ = nullptr;
  TBrowserHost host_;
};
}  // namespace

TEST_F(WindowEventsTest, TheHookIsInstalledWithTheMainWindow) {
  ASSERT_TRUE(win_->EventHook);
  EXPECT_TRUE(win_->EventHook->Installed());
}

TEST_F(WindowEventsTest, EachEventThatMattersStartsAPassWithoutTheTimer) {
  // Creation: a settled pop-up is suppressed.
  const HWND ad = host_.Browser("Ad" + kSuffix);
  EXPECT_TRUE(WaitFor([&] { return Suppressed(ad); })) << "creation";
  EXPECT_EQ(RowText(ad), "Ad");

  // Title change: the row follows the new caption.
  const HWND page = host_.Browser("Page" + kSuffix, "visible");
  ASSERT_TRUE(WaitFor([&] { return RowText(page) == "Page"; }));
  host_.Retitle(page, "Another page" + kSuffix);
  EXPECT_TRUE(WaitFor([&] { return RowText(page) == "Another page"; })) << "title change";
  EXPECT_FALSE(Suppressed(page));

  // Toolbar host shown: a window taken for a pop-up is an ordinary window after all.
  const HWND late = host_.Browser("Late toolbar" + kSuffix, "hidden");
  ASSERT_TRUE(WaitFor([&] { return Suppressed(late); }));
  host_.Command("toolbar " + Text(late) + " show");
  EXPECT_TRUE(WaitFor([&] { return TitleOf(late) == "Late toolbar" + kSuffix; }))
      << "toolbar host shown";
  EXPECT_EQ(win_->ListView->Items(RowOf(late)).ImageIndex(), TNimbrelWin::piOrdinary);

  // Destruction: the row goes.
  host_.Command("destroy " + Text(page));
  EXPECT_TRUE(WaitFor([&] { return RowOf(page) < 0; })) << "destruction";
  EXPECT_TRUE(WaitForQuiet());
  EXPECT_EQ(win_->ListView->Count(), win_->WindowList->Count());
}

TEST_F(WindowEventsTest, EventsOfOtherWindowsStartNothing) {
  const HWND browser = host_.Browser("Page" + kSuffix, "visible");
  // Events from one thread arrive in order: once the row shows the new title, the events of the
  // window's creation have all been taken.
  host_.Retitle(browser, "Page 1" + kSuffix);
  ASSERT_TRUE(WaitFor([&] { return RowText(browser) == "Page 1"; }));
  ASSERT_TRUE(WaitForQuiet());
  const unsigned long taken = win_->EventHook->EventsTaken();
  const unsigned long passes = Passes();

  // A browser window of our own process: its events are never delivered to us.
  TFakeBrowserOptions own;
  own.title = "Own" + kSuffix;
  TFakeBrowser ownBrowser(own);
  SetWindowTextW(ownBrowser.Handle(), Widen(("Own again" + kSuffix)).c_str());
  // Windows of other classes, browsers' other children, objects inside a browser, and an event
  // the hook does not listen to.
  const HWND other = host_.Window("window Notepad Other - Microsoft Internet Explorer");
  host_.Retitle(other, "Retitled");
  host_.Command("event " + std::to_string(EVENT_OBJECT_SHOW) + " " + Text(other) + " 0 0");
  const HWND desktopWorker = host_.Window("window WorkerW Desktop");
  host_.Command("event " + std::to_string(EVENT_OBJECT_SHOW) + " " + Text(desktopWorker) + " 0 0");
  const HWND edit = host_.Window("child Internet_Explorer_Server " + Text(browser));
  host_.Command("event " + std::to_string(EVENT_OBJECT_SHOW) + " " + Text(edit) + " 0 0");
  const struct {
    DWORD event;
    LONG object;
    LONG child;
  } inside[] = {
      {EVENT_OBJECT_NAMECHANGE, OBJID_CLIENT, CHILDID_SELF},
      {EVENT_OBJECT_NAMECHANGE, OBJID_WINDOW, 1},
      {EVENT_OBJECT_SHOW, OBJID_TITLEBAR, CHILDID_SELF},
      {EVENT_OBJECT_LOCATIONCHANGE, OBJID_WINDOW, CHILDID_SELF},
      {EVENT_OBJECT_FOCUS, OBJID_WINDOW, CHILDID_SELF},
  };
  for (const auto& e : inside)
    host_.Command("event " + std::to_string(e.event) + " " + Text(browser) + " " +
                  std::to_string(e.object) + " " + std::to_string(e.child));

  // Then one event that matters: once its effect shows, every event above has been seen.
  host_.Retitle(browser, "Page 2" + kSuffix);
  ASSERT_TRUE(WaitFor([&] { return RowText(browser) == "Page 2"; }));
  EXPECT_TRUE(WaitForQuiet());
  EXPECT_EQ(win_->EventHook->EventsTaken(), taken + 1);
  // The pass of the title change, which drops the entry, and the one right after, which adds it.
  EXPECT_EQ(Passes(), passes + 2);
}

// A window of today's browsers is taken up by its events and, retitled, decided again in place:
// no tick is needed, and no drop and add.
TEST_F(WindowEventsTest, TodaysBrowsersWindowsAreTakenUpAndDecidedInPlaceByTheirEvents) {
  OtherBrowsers().SetPrograms({"app_browser_host.exe"});
  win_->WindowList->IncludeList().Add("Sale two");
  const HWND page = host_.Browser("Sale one", "none", "Chrome_WidgetWin_1");
  ASSERT_TRUE(WaitFor([&] { return RowText(page) == "Sale one"; })) << "creation";
  EXPECT_FALSE(Suppressed(page)) << "no pop-up without its toolbar host";
  const TIEWindow* entry = &win_->WindowList->Items(RowOf(page));
  const unsigned long passes = Passes();
  host_.Retitle(page, "Sale two");
  EXPECT_TRUE(WaitFor([&] { return TitleOf(page) == "* Sale two"; })) << "title change";
  EXPECT_TRUE(WaitForQuiet());
  ASSERT_GE(RowOf(page), 0);
  EXPECT_EQ(&win_->WindowList->Items(RowOf(page)), entry);
  EXPECT_EQ(RowText(page), "Sale two");
  EXPECT_EQ(win_->ListView->Items(RowOf(page)).ImageIndex(), TNimbrelWin::piOrdinarySuppressed);
  // The title change's pass, and the one of our mark's own name change; no drop and add.
  EXPECT_EQ(Passes(), passes + 2);
  OtherBrowsers().SetPrograms({});
}

TEST_F(WindowEventsTest, ABurstOfTitleChangesRunsABoundedNumberOfPasses) {
  const HWND ticker = host_.Browser("Ticker" + kSuffix, "visible");
  // Once the row shows the new title, the events of the window's creation have been taken.
  host_.Retitle(ticker, "Ticker 1" + kSuffix);
  ASSERT_TRUE(WaitFor([&] { return RowText(ticker) == "Ticker 1"; }));
  ASSERT_TRUE(WaitForQuiet());
  const unsigned long before = Passes();
  const ULONGLONG start = GetTickCount64();
  host_.Command("burst " + Text(ticker) + " 100 News");
  EXPECT_TRUE(WaitFor([&] { return RowText(ticker) == "News 99"; }));
  EXPECT_TRUE(WaitForQuiet());
  const unsigned long passes = Passes() - before;
  const ULONGLONG elapsed = GetTickCount64() - start;
  // At most kBurst back to back, then one every kSpacingMs.
  const unsigned long bound =
      TPassScheduler::kBurst + static_cast<unsigned long>(elapsed / TPassScheduler::kSpacingMs);
  EXPECT_GE(passes, 1u);
  EXPECT_LE(passes, bound) << "in " << elapsed << " ms";
  EXPECT_LT(passes, 100u);
  EXPECT_GE(win_->EventHook->EventsTaken(), 100u);
}

// A browser retitling itself 100 times a second: its passes are held back by its rate, while a
// pop-up that opens meanwhile is pushed away at the next turn of the loop, its passes never
// waiting for any rate.
TEST_F(WindowEventsTest, ANoisyWindowHoldsUpNoOtherWindow) {
  const HWND ticker = host_.Browser("Ticker" + kSuffix, "visible");
  ASSERT_TRUE(WaitFor([&] { return RowText(ticker) == "Ticker"; }));
  host_.Command("ticker " + Text(ticker) + " 10 News");
  ASSERT_TRUE(WaitFor([&] { return win_->PassScheduler->RateWaits(ticker) > 0; }))
      << "the ticker's passes were never held back";
  const ULONGLONG start = GetTickCount64();
  const HWND ad = host_.Browser("Ad" + kSuffix);
  EXPECT_TRUE(WaitFor([&] { return Suppressed(ad) && RowText(ad) == "Ad"; }));
  const ULONGLONG took = GetTickCount64() - start;
  EXPECT_EQ(win_->PassScheduler->RateWaits(ad), 0u) << "pushed away after " << took << " ms";
  EXPECT_GE(win_->PassScheduler->PassesRun(ad), 1u);
  host_.Command("ticker " + Text(ticker) + " 0");
  EXPECT_TRUE(WaitForQuiet());
  EXPECT_TRUE(RowText(ticker).rfind("News ", 0) == 0) << RowText(ticker);
}

// On a large desktop the tick's pass runs in slices, and a pop-up that opens while it runs is
// pushed away between two of them, not after the whole pass.
TEST_F(WindowEventsTest, APopUpIsPushedAwayBetweenTheSlicesOfALongTick) {
  constexpr int kPages = 400;
  for (int i = 0; i < kPages; ++i) host_.Browser("Page " + std::to_string(i) + kSuffix, "visible");
  ASSERT_TRUE(WaitFor([&] { return win_->WindowList->Count() == kPages; }));
  ASSERT_TRUE(WaitForQuiet());
  // Whether the tick's pass was still running when each window's own pass had pushed it away.
  std::map<HWND, bool> pushedDuringTick;
  win_->PassScheduler = std::make_unique<TPassScheduler>([&](HWND window) {
    win_->WindowPass(window);
    if (Suppressed(window) && !pushedDuringTick.count(window))
      pushedDuringTick[window] = win_->TickRunning();
  });
  const unsigned long ticks = win_->TickPassesDone();
  win_->TimerTimer(win_->Timer);
  ASSERT_TRUE(win_->TickRunning()) << "the pass of " << kPages << " windows fit in one slice";
  const HWND ad = host_.Browser("Ad" + kSuffix);
  ASSERT_TRUE(WaitFor([&] { return pushedDuringTick.count(ad) != 0 || !win_->TickRunning(); }));
  ASSERT_EQ(pushedDuringTick.count(ad), 1u) << "the ad waited for the whole pass";
  EXPECT_TRUE(pushedDuringTick[ad]) << "the ad waited for the whole pass";
  EXPECT_TRUE(WaitFor([&] { return !win_->TickRunning(); }));
  EXPECT_EQ(win_->TickPassesDone(), ticks + 1);
  EXPECT_EQ(win_->ListView->Count(), win_->WindowList->Count());
}

TEST_F(WindowEventsTest, AWindowThatSettlesByATitleChangeIsSuppressedInThePassRightAfter) {
  const HWND ad = host_.Browser("http://ad.example/");
  ASSERT_TRUE(WaitFor([&] { return RowText(ad) == kJapaneseTexts.LoadingRow; }));
  // The title change drops the loading entry; only the pass right after can add it again.
  host_.Retitle(ad, "Ad" + kSuffix);
  EXPECT_TRUE(WaitFor([&] { return Suppressed(ad); }));
  EXPECT_EQ(TitleOf(ad), "* Ad" + kSuffix);
  EXPECT_EQ(RowText(ad), "Ad");
}

TEST_F(WindowEventsTest, TheLoadingRuleStillWaitsFourSeconds) {
  const std::string address = "http://ad.example/";
  const HWND ad = host_.Browser(address);
  ASSERT_TRUE(WaitFor([&] { return RowText(ad) == kJapaneseTexts.LoadingRow; }));
  ASSERT_TRUE(WaitForQuiet());
  // The same title again: a name-change event without a change of caption.
  auto passAt = [&](DWORD age) {
    g_tick = 50000 + age;
    const unsigned long before = Passes();
    host_.Retitle(ad, address);
    return WaitFor([&] { return Passes() > before && !win_->PassScheduler->Pending(); });
  };
  ASSERT_TRUE(passAt(3999));
  EXPECT_EQ(RowText(ad), kJapaneseTexts.LoadingRow);
  EXPECT_EQ(TitleOf(ad), address);
  ASSERT_TRUE(passAt(4000));
  EXPECT_EQ(TitleOf(ad), "* " + address);
  EXPECT_EQ(RowText(ad), address);
}

// The pass right after a caption change does not depend on the hook: a tick that drops a window
// whose title changed offers it again at once.
TEST_F(WindowEventsTest, ATickThatDropsARetitledWindowOffersItAgainAtOnce) {
  win_->EventHook.reset();
  TFakeBrowserOptions options;
  options.title = "http://ad.example/";
  TFakeBrowser ad(options);
  Tick();
  ASSERT_EQ(RowText(ad.Handle()), kJapaneseTexts.LoadingRow);
  SetWindowTextW(ad.Handle(), Widen(("Ad" + kSuffix)).c_str());
  Tick();
  EXPECT_TRUE(WaitFor([&] { return ad.Title() == "* Ad" + kSuffix; }));
  EXPECT_EQ(RowText(ad.Handle()), "Ad");
}

TEST_F(WindowEventsTest, EventsAfterTheMainWindowIsGoneTouchNothing) {
  delete win_;
  win_ = nullptr;
  NimbrelWin = nullptr;
  const HWND ad = host_.Browser("Ad" + kSuffix);
  host_.Retitle(ad, "Ad again" + kSuffix);
  PumpFor(300);
  EXPECT_EQ(TitleOf(ad), "Ad again" + kSuffix);
}

// At the session end every window is put back, and it stays so: its restored title is announced
// as a title change, and no pass may suppress it again before the process ends.
TEST_F(WindowEventsTest, NoPassSuppressesAgainAfterTheSessionEnd) {
  const HWND ad = host_.Browser("Ad" + kSuffix);
  ASSERT_TRUE(WaitFor([&] { return Suppressed(ad); }));
  win_->EndSession();
  EXPECT_TRUE(WaitFor([&] { return TitleOf(ad) == "Ad" + kSuffix; }));
  PumpUntil([] { return false; }, 1500);
  EXPECT_EQ(TitleOf(ad), "Ad" + kSuffix);
}
