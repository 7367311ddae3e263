// The ways out of the program, in-process with the main window as start-up makes it: the session
// end arriving while a nested loop of ours runs (the About box, the icon's menu), and the exit
// command while every pass takes longer than the timer's interval. Real windows, the real
// message loop and the real settings file.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "app/FormMainU.h"
#include "app/RuleLists.h"
#include "app/Shutdown.h"
#include "components/StatIcon.h"
#include "support/DialogWatcher.h"
#include "support/Support.h"
#include "tracking/IEWindowList.h"
#include "ui/Application.h"
#include "ui/Menus.h"
#include "ui/Timer.h"
#include "ui/Text.h"

namespace {
const std::string kSuffix = " - Microsoft Internet Explorer";
constexpr DWORD kWaitMs = 10000;

DWORD g_tick = 50000;
DWORD FakeTick() { return g_tick; }
// Every read of the tick takes longer than the timer's interval, so every pass does too.
DWORD SlowTick() {
  Sleep(600);
  return g_tick;
}

// A title as the window manager holds it, read without sending anything to the window.
std::string TitleOf(HWND window) {
  wchar_t text[256] = {};
  InternalGetWindowText(window, text, 256);
  return Narrow(text);
}

std::string Ini(const char* section, const char* key) {
  return ProfileString(SettingsFileName(), section, key, "<none>");
}

// Plays the session manager from another thread: once a window of `className` of this process
// shows, it sends WM_ENDSESSION(TRUE) to the application window, so that the message arrives
// inside that window's loop, and notes what the shutdown left when the message returned. Then
// it presses Escape on that window (which closes a menu).
class TSessionEnd {
public:
  TSessionEnd(const char* className, HWND mainWindow, std::vector<HWND> browsers)
      : thread_([=, this] { Run(className, mainWindow, browsers); }) {}
  ~TSessionEnd() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  HWND nested = nullptr;
  bool answered = false;
  bool nestedAlive = false;
  bool mainAlive = false;
  std::vector<std::string> titles;

private:
  void Run(const char* className, HWND mainWindow, const std::vector<HWND>& browsers) {
    nested = WaitForProcessWindow(className, kWaitMs);
    if (!nested) return;
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutW(Application().Handle(), WM_ENDSESSION, TRUE, 0, SMTO_NORMAL,
                                   kWaitMs, &result) != 0;
    nestedAlive = IsWindow(nested) != FALSE;
    mainAlive = IsWindow(mainWindow) != FALSE;
    for (HWND browser : browsers) titles.push_back(TitleOf(browser));
    PostMessageW(nested, WM_KEYDOWN, VK_ESCAPE, 0);
  }

  std::thread thread_;
};

// The main window as start-up makes it (owned by the application object, NimbrelWin set, the
// session-end handler installed), with a suppressed pop-up and an ordinary window suppressed by
// a rule.
class ShutdownTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetTickSource(&FakeTick);
    DeleteFileW(Widen(SettingsFileName()).c_str());
    Application().SetTitle("Nimbrel");
    Application().SetShowMainForm(false);
    InstallSessionEndHandler(Application());
    win_ = Application().CreateForm<TNimbrelWin>();
    NimbrelWin = win_;
    ad_ = Browser("Ad", TToolbar::None);
    page_ = Browser("Page", TToolbar::Visible);
    win_->WindowList->IncludeList().Add("Page");
    win_->RulesChanged();
    win_->TimerTimer(win_->Timer);
    ASSERT_TRUE(PumpUntil([&] { return !win_->TickRunning(); }, 10000));
    ASSERT_EQ(ad_->Title(), "* Ad" + kSuffix);
    ASSERT_EQ(page_->Title(), "* Page" + kSuffix);
  }
  void TearDown() override {
    Application().DestroyForms();
    browsers_.clear();
    SetTickSource(nullptr);
    DeleteFileW(Widen(SettingsFileName()).c_str());
  }

  TFakeBrowser* Browser(const std::string& page, TToolbar toolbar) {
    TFakeBrowserOptions options;
    options.title = page + kSuffix;
    options.toolbar = toolbar;
    browsers_.push_back(std::make_unique<TFakeBrowser>(options));
    return browsers_.back().get();
  }

  // Holds the settings file open without write sharing: every write fails while reads still
  // work. The file is made first, with a rule that must survive.
  HANDLE HoldSettingsFile() {
    const std::string path = SettingsFileName();
    EXPECT_TRUE(
        WritePrivateProfileStringW(L"ExcludeList", L"Caption0", L"Old", Widen(path).c_str()));
    return CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       0, nullptr);
  }

  void RightClickIcon() {
    PostMessageW(win_->StatusIcon->MessageWindow(), kStatusIconCallbackMessage, 1, WM_RBUTTONDOWN);
  }

  // The shutdown's work, as seen when WM_ENDSESSION returned and afterwards.
  void ExpectTheWorkDone(const TSessionEnd& end) {
    EXPECT_TRUE(end.answered);
    EXPECT_EQ(end.titles, (std::vector<std::string>{"Ad" + kSuffix, "Page" + kSuffix}));
    EXPECT_EQ(Ini("IncludeList", "Caption0"), "Page");
    EXPECT_EQ(Ini("Locations", "Width"), std::to_string(win_->Width()));
    EXPECT_FALSE(win_->StatusIcon->IconAdded());
    EXPECT_TRUE(Application().Terminated());
  }

  TNimbrelWin* win_ = nullptr;
  TFakeBrowser* ad_ = nullptr;
  TFakeBrowser* page_ = nullptr;
  std::vector<std::unique_ptr<TFakeBrowser>> browsers_;
};

// The About box's modal loop is on the stack: the session end does the work without freeing the
// box or the main window, and the loop then ends on its own.
TEST_F(ShutdownTest, TheSessionEndInsideTheAboutBoxDoesTheWorkAndFreesNothingItsLoopUses) {
  TSessionEnd end("NimbrelForm", win_->Handle(), {ad_->Handle(), page_->Handle()});
  win_->MAbout->Click();  // returns once the session end has ended the box's loop
  end.Join();
  ASSERT_NE(end.nested, nullptr) << "the About box did not show";
  EXPECT_TRUE(end.nestedAlive) << "the About box was destroyed under its own loop";
  EXPECT_TRUE(end.mainAlive) << "the main window was destroyed under the About box's loop";
  ExpectTheWorkDone(end);
  EXPECT_EQ(Application().MainForm(), win_);
}

// The icon's menu is open: the same, and the menu step returns into a live icon.
TEST_F(ShutdownTest, TheSessionEndInsideTheIconsMenuDoesTheWorkAndFreesNothingItsLoopUses) {
  TSessionEnd end("#32768", win_->Handle(), {ad_->Handle(), page_->Handle()});
  RightClickIcon();
  Application().ProcessMessages();  // returns once the menu has closed
  end.Join();
  ASSERT_NE(end.nested, nullptr) << "the menu did not show";
  EXPECT_TRUE(end.mainAlive) << "the main window was destroyed under the menu's loop";
  ExpectTheWorkDone(end);
  EXPECT_EQ(Application().MainForm(), win_);
}

// A settings file that cannot be written at the session end: every window is back and the icon
// gone before the error box, which may wait until the session's end gives up on the program. The
// rules and the bounds go into the file in one write, so there is one box; it says which file
// and why, waits for the user (Cancel), and then the rest is done.
TEST_F(ShutdownTest, AFailedWriteAtTheSessionEndWaitsForTheUserThenTheRestIsDone) {
  const std::string path = SettingsFileName();
  HANDLE held = HoldSettingsFile();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::vector<std::string> texts;
  std::vector<std::string> titlesWhileTheFirstBoxShows;
  bool iconWhileTheFirstBoxShows = true;
  std::thread user([&] {
    while (HWND box = WaitForProcessWindow("#32770", texts.empty() ? kWaitMs : 2000)) {
      if (texts.empty()) {
        titlesWhileTheFirstBoxShows = {TitleOf(ad_->Handle()), TitleOf(page_->Handle())};
        iconWhileTheFirstBoxShows = win_->StatusIcon->IconAdded();
      }
      Sleep(300);  // the box stays until it is answered
      wchar_t text[512] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 512);
      texts.push_back(IsWindowVisible(box) ? Narrow(text) : "<closed on its own>");
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      while (IsWindow(box)) Sleep(10);
    }
  });
  SendMessageW(Application().Handle(), WM_ENDSESSION, TRUE, 0);
  user.join();
  CloseHandle(held);
  const std::string failed = path + " に書き込めません (";
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].substr(0, failed.size()), failed) << texts[0];
  EXPECT_EQ(titlesWhileTheFirstBoxShows,
            (std::vector<std::string>{"Ad" + kSuffix, "Page" + kSuffix}));
  EXPECT_FALSE(iconWhileTheFirstBoxShows);
  EXPECT_EQ(ad_->Title(), "Ad" + kSuffix);
  EXPECT_EQ(page_->Title(), "Page" + kSuffix);
  EXPECT_FALSE(win_->StatusIcon->IconAdded());
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(Ini("ExcludeList", "Caption0"), "Old");
}

// Under the session end's error box the list and the icon's menu still answer; Delete on every
// row and すべての広告を閉じる(&C) close nothing, and the windows stay as they were put back.
TEST_F(ShutdownTest, DeleteAndCloseAllAdsUnderTheSessionEndsErrorBoxCloseNothing) {
  const std::string path = SettingsFileName();
  HANDLE held = HoldSettingsFile();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  bool menuSeen = false;
  int boxes = 0;
  std::thread user([&] {
    HWND box = WaitForProcessWindow("#32770", kWaitMs);
    if (!box) return;
    HWND list = win_->ListView->Handle();
    LVITEMW selected{};
    selected.stateMask = LVIS_SELECTED;
    selected.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&selected));
    PostMessageW(list, WM_KEYDOWN, VK_DELETE, 0);
    RightClickIcon();
    if (HWND menu = WaitForProcessWindow("#32768", kWaitMs)) {
      menuSeen = true;
      PostMessageW(menu, WM_CHAR, 'c', 0);
      while (IsWindow(menu) && IsWindowVisible(menu)) Sleep(10);
    }
    for (; box; box = WaitForProcessWindow("#32770", 2000)) {
      ++boxes;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      while (IsWindow(box)) Sleep(10);
    }
  });
  SendMessageW(Application().Handle(), WM_ENDSESSION, TRUE, 0);
  user.join();
  CloseHandle(held);
  EXPECT_TRUE(menuSeen) << "the icon's menu did not open under the box";
  EXPECT_EQ(boxes, 1);
  for (TFakeBrowser* browser : {ad_, page_}) {
    EXPECT_TRUE(browser->Exists()) << browser->Title();
    for (const TReceived& call : browser->Received(WM_SYSCOMMAND))
      EXPECT_NE(call.wParam & 0xFFF0, static_cast<WPARAM>(SC_CLOSE)) << browser->Title();
  }
  EXPECT_EQ(ad_->Title(), "Ad" + kSuffix);
  EXPECT_EQ(page_->Title(), "Page" + kSuffix);
}

// The forms' destruction after a session end writes and restores nothing a second time.
TEST_F(ShutdownTest, TheFormsDestructionAfterASessionEndDoesNotDoTheWorkAgain) {
  SendMessageW(Application().Handle(), WM_ENDSESSION, TRUE, 0);
  ASSERT_EQ(Ini("IncludeList", "Caption0"), "Page");
  DeleteFileW(Widen(SettingsFileName()).c_str());
  ad_->ClearReceived();
  Application().DestroyForms();
  EXPECT_EQ(Ini("IncludeList", "Caption0"), "<none>");
  EXPECT_EQ(Ini("Locations", "Left"), "<none>");
  EXPECT_TRUE(ad_->Calls().empty());
}

// A timer that ends a loop that would otherwise never end (it also stops the main window's
// timer, so that a pumping loop runs dry), so that a fault fails the test instead of hanging it.
bool watchdogFired = false;
void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD) {
  watchdogFired = true;
  if (NimbrelWin) NimbrelWin->Timer->SetEnabled(false);
  PostQuitMessage(1);
}

// Every pass takes longer than the timer's interval: the menu still opens, the exit command is
// carried out, and every window comes back.
TEST_F(ShutdownTest, PassesSlowerThanTheIntervalNeverKeepTheMenuOrTheExitWaiting) {
  SetTickSource(&SlowTick);
  TMenuWatcher menu({{WM_CHAR, 'x'}}, 30000);  // 終了(&X)
  const UINT_PTR watchdog = SetTimer(nullptr, 0, 40000, Watchdog);
  Sleep(600);  // the next tick is due when the loop starts
  RightClickIcon();
  Application().Run();
  KillTimer(nullptr, watchdog);
  EXPECT_TRUE(menu.Wait()) << "the menu did not open";
  EXPECT_FALSE(watchdogFired) << "the program was still running";
  EXPECT_TRUE(Application().Terminated());
  SetTickSource(&FakeTick);
  Application().DestroyForms();
  EXPECT_EQ(ad_->Title(), "Ad" + kSuffix);
  EXPECT_EQ(page_->Title(), "Page" + kSuffix);
}

}  // namespace
