// The main window in-process: real fake-browser windows on the desktop, real ticks through
// EnumWindows, the real list view and its notifications.
#include <gtest/gtest.h>
#include <new>
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "app/FormAboutU.h"
#include "app/FormMainU.h"
#include "app/FormRulesU.h"
#include "app/SignIn.h"
#include "app/RuleLists.h"
#include "support/DialogWatcher.h"
#include "tracking/Placement.h"
#include "support/Support.h"
#include "tracking/IEWindowList.h"
#include "ui/Application.h"
#include "components/LocKeep.h"
#include "components/StatIcon.h"
#include "ui/IniFiles.h"
#include "ui/Menus.h"
#include "ui/Timer.h"
#include "ui/ListView.h"
#include "ui/Paths.h"
#include "ui/StdCtrls.h"
#include "ui/Handles.h"
#include "ui/Text.h"
#include "app/Texts.h"

namespace {
const std::string kSuffix = " - Microsoft Internet Explorer";

DWORD g_tick = 0;
DWORD FakeTick() { return g_tick; }

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_tick = 50000;
    SetTickSource(&FakeTick);
    DeleteFileW(Widen(SettingsFileName()).c_str());
    Application().SetTitle("Nimbrel");
    win_ = new TNimbrelWin(nullptr);
    NimbrelWin = win_;
  }
  void TearDown() override {
    delete win_;
    NimbrelWin = nullptr;
    browsers_.clear();
    SetTickSource(nullptr);
    DeleteFileW(Widen(SettingsFileName()).c_str());
  }

  TFakeBrowser& Browser(const std::string& title, TToolbar toolbar = TToolbar::None) {
    TFakeBrowserOptions options;
    options.title = title;
    options.toolbar = toolbar;
    browsers_.push_back(std::make_unique<TFakeBrowser>(options));
    return *browsers_.back();
  }
  TFakeBrowser& Popup(const std::string& page) { return Browser(page + kSuffix); }
  TFakeBrowser& Ordinary(const std::string& page) {
    return Browser(page + kSuffix, TToolbar::Visible);
  }

  // One timer tick, as the timer delivers it.
  void Tick() {
    win_->TimerTimer(win_->Timer);
    // A pass that does not end within the tick goes on in slices from the message loop.
    PumpUntil([&] { return !win_->TickRunning(); }, 10000);
    PumpPending();
  }

  TListView& List() { return *win_->ListView; }

  // The row that shows the given window; rows and tracked windows share indexes.
  int RowOf(const TFakeBrowser& browser) {
    for (int i = 0; i < win_->WindowList->Count(); ++i)
      if (win_->WindowList->Items(i).Handle() == browser.Handle()) return i;
    return -1;
  }
  TListItem Row(const TFakeBrowser& browser) {
    const int index = RowOf(browser);
    EXPECT_GE(index, 0);
    EXPECT_LT(index, List().Count());
    return List().Items(index);
  }

  void SelectOnly(const std::vector<const TFakeBrowser*>& selected) {
    for (int i = 0; i < List().Count(); ++i) List().Items(i).SetSelected(false);
    for (const TFakeBrowser* browser : selected) Row(*browser).SetSelected(true);
  }
  void PressKey(WORD key) { SendMessageW(List().Handle(), WM_KEYDOWN, key, 0); }

  TNimbrelWin* win_ = nullptr;
  std::vector<std::unique_ptr<TFakeBrowser>> browsers_;
};

struct TRowState {
  std::string text;
  bool checked;
  int picture;
};

void ExpectRow(TListItem row, const TRowState& expected) {
  EXPECT_EQ(row.Caption(), expected.text);
  EXPECT_EQ(row.Checked(), expected.checked) << expected.text;
  EXPECT_EQ(row.ImageIndex(), expected.picture) << expected.text;
}
}  // namespace

TEST_F(MainWindowTest, RowsShowEachWindowsStateTextCheckBoxAndPicture) {
  win_->WindowList->ExcludeList().Add("Let through");
  win_->WindowList->IncludeList().Add("Ruled out");
  TFakeBrowser& loading = Browser("http://loading.example/");
  TFakeBrowser& ad = Popup("Ad");
  TFakeBrowser& page = Ordinary("Page");
  TFakeBrowser& exempted = Popup("Let through");
  TFakeBrowser& ruledOut = Ordinary("Ruled out");
  Tick();

  ASSERT_EQ(List().Count(), win_->WindowList->Count());
  ExpectRow(Row(loading), {kJapaneseTexts.LoadingRow, false, 4});
  ExpectRow(Row(ad), {"Ad", true, 0});
  ExpectRow(Row(page), {"Page", false, 1});
  ExpectRow(Row(exempted), {"Let through", false, 2});
  ExpectRow(Row(ruledOut), {"Ruled out", true, 3});
  for (int i = 0; i < List().Count(); ++i)
    EXPECT_EQ(List().Items(i).Data(), &win_->WindowList->Items(i));
  EXPECT_EQ(ad.Title(), "* Ad" + kSuffix);
  EXPECT_EQ(ruledOut.Title(), "* Ruled out" + kSuffix);
}

TEST_F(MainWindowTest, ATickOverAnUnchangedDesktopWritesNothingToTheList) {
  Popup("Ad");
  Ordinary("Page");
  Browser("http://loading.example/");
  Tick();
  Tick();
  int writes = 0;
  auto original = List().OnChanging;
  List().OnChanging = [&](TObject* s, TListItem item, TItemChange c, bool& allow) {
    ++writes;
    original(s, item, c, allow);
  };
  Tick();
  Tick();
  EXPECT_EQ(writes, 0);
}

TEST_F(MainWindowTest, WindowsComeAndGoAsRowsAtTheNextTick) {
  Tick();
  EXPECT_EQ(List().Count(), 0);
  TFakeBrowser& first = Ordinary("First");
  TFakeBrowser& second = Ordinary("Second");
  Tick();
  ASSERT_EQ(List().Count(), 2);
  const int secondRow = RowOf(second);
  List().Items(secondRow).SetSelected(true);
  DestroyWindow(first.Handle());
  Tick();
  ASSERT_EQ(List().Count(), 1);
  EXPECT_EQ(Row(second).Caption(), "Second");
  // The selection stays with the row index, not with the window that moved into it.
  EXPECT_EQ(List().Items(0).Selected(), secondRow == 0);
}

TEST_F(MainWindowTest, CheckBoxesEditTheRuleListsAndEveryWindowOfThatCaptionFollowsAtOnce) {
  TFakeBrowser& ad = Popup("Ad");
  TFakeBrowser& sameAd = Popup("AD");
  TFakeBrowser& page = Ordinary("Page");
  TFakeBrowser& samePage = Ordinary("page");
  Tick();
  auto& exclude = win_->WindowList->ExcludeList();
  auto& include = win_->WindowList->IncludeList();

  // Off on a suppressed pop-up: exempted, and every pop-up of that caption is restored.
  Row(ad).SetChecked(false);
  ASSERT_EQ(exclude.Count(), 1);
  EXPECT_EQ(exclude.Strings(0), "Ad");
  EXPECT_EQ(ad.Title(), "Ad" + kSuffix);
  EXPECT_EQ(sameAd.Title(), "AD" + kSuffix);
  ExpectRow(Row(ad), {"Ad", false, 2});
  ExpectRow(Row(sameAd), {"AD", false, 2});

  // On again: the exemption goes and both are suppressed.
  Row(sameAd).SetChecked(true);
  EXPECT_EQ(exclude.Count(), 0);
  ExpectRow(Row(ad), {"Ad", true, 0});
  ExpectRow(Row(sameAd), {"AD", true, 0});
  EXPECT_EQ(ad.Title(), "* Ad" + kSuffix);

  // On for an ordinary window: a rule in IncludeList, both windows of that caption suppressed.
  Row(page).SetChecked(true);
  ASSERT_EQ(include.Count(), 1);
  EXPECT_EQ(include.Strings(0), "Page");
  ExpectRow(Row(page), {"Page", true, 3});
  ExpectRow(Row(samePage), {"page", true, 3});
  EXPECT_EQ(samePage.Title(), "* page" + kSuffix);

  // Off: the rule goes and both are restored.
  Row(samePage).SetChecked(false);
  EXPECT_EQ(include.Count(), 0);
  ExpectRow(Row(page), {"Page", false, 1});
  ExpectRow(Row(samePage), {"page", false, 1});
  EXPECT_EQ(page.Title(), "Page" + kSuffix);
}

TEST_F(MainWindowTest, ALoadingRowsCheckBoxSpringsBackWithoutARuleChange) {
  TFakeBrowser& loading = Browser("http://loading.example/");
  Tick();
  Row(loading).SetChecked(true);
  EXPECT_FALSE(Row(loading).Checked());
  EXPECT_EQ(win_->WindowList->ExcludeList().Count(), 0);
  EXPECT_EQ(win_->WindowList->IncludeList().Count(), 0);
  EXPECT_EQ(loading.Title(), "http://loading.example/");
}

TEST_F(MainWindowTest, EnterAndDoubleClickActivateOnlyASingleUnsuppressedSelection) {
  TFakeBrowserOptions options;
  options.title = "Minimized" + kSuffix;
  options.toolbar = TToolbar::Visible;
  browsers_.push_back(std::make_unique<TFakeBrowser>(options));
  TFakeBrowser& minimized = *browsers_.back();
  ShowWindow(minimized.Handle(), SW_MINIMIZE);
  TFakeBrowser& other = Ordinary("Other");
  TFakeBrowser& ad = Popup("Ad");
  Tick();
  auto restores = [&] { return minimized.Received(WM_SYSCOMMAND).size(); };

  struct Case {
    const char* name;
    std::vector<const TFakeBrowser*> selection;
    size_t restoresExpected;
  } cases[] = {
      {"two rows", {&minimized, &other}, 0},
      {"a suppressed row", {&ad}, 0},
      {"no row", {}, 0},
  };
  for (const auto& c : cases) {
    SelectOnly(c.selection);
    PressKey(VK_RETURN);
    win_->ListViewDblClick(win_->ListView);
    EXPECT_EQ(restores(), c.restoresExpected) << c.name;
  }
  EXPECT_EQ(ad.Received(WM_SYSCOMMAND).size(), 0u);

  SelectOnly({&minimized});
  PressKey(VK_RETURN);
  ASSERT_EQ(restores(), 1u);
  EXPECT_EQ(minimized.Received(WM_SYSCOMMAND)[0].wParam & 0xFFF0, static_cast<WPARAM>(SC_RESTORE));
  EXPECT_FALSE(IsIconic(minimized.Handle()));
  EXPECT_EQ(GetForegroundWindow(), minimized.Handle());
}

TEST_F(MainWindowTest, DeleteClosesTheSelectedWindowsRestoringSuppressedOnesFirst) {
  TFakeBrowser& ad = Popup("Ad");
  TFakeBrowser& page = Ordinary("Page");
  TFakeBrowser& kept = Ordinary("Kept");
  Tick();
  ad.ClearReceived();

  SelectOnly({});
  PressKey(VK_DELETE);
  EXPECT_EQ(List().Count(), 3);

  SelectOnly({&ad, &page});
  PressKey(VK_DELETE);
  EXPECT_EQ(ad.Calls(), (std::vector<std::string>{"pos top 100,120 400x300 NOZORDER|NOACTIVATE",
                                                  "pos top 0,0 0x0 NOMOVE|NOSIZE|NOACTIVATE",
                                                  "text Ad" + kSuffix, "sys close"}));
  EXPECT_FALSE(ad.Exists());
  EXPECT_FALSE(page.Exists());
  ASSERT_EQ(List().Count(), 1);
  EXPECT_EQ(List().Items(0).Caption(), "Kept");
  EXPECT_TRUE(kept.Exists());
}

TEST_F(MainWindowTest, CloseAllAdsClosesSettledPopupsOnly) {
  win_->WindowList->ExcludeList().Add("Let through");
  TFakeBrowser& ad = Popup("Ad");
  TFakeBrowser& exempted = Popup("Let through");
  TFakeBrowser& loadingAd = Browser("http://loading.example/");
  TFakeBrowser& page = Ordinary("Page");
  Tick();
  win_->MCloseAllAds->Click();
  EXPECT_FALSE(ad.Exists());
  EXPECT_FALSE(exempted.Exists());
  EXPECT_TRUE(loadingAd.Exists());
  EXPECT_TRUE(page.Exists());
  EXPECT_EQ(List().Count(), 2);
}

namespace {
// The tip the list gives a row, asked for as the list view asks.
std::string TipOf(TNimbrelWin& win, int row) {
  wchar_t buffer[INFOTIPSIZE] = {};
  NMLVGETINFOTIPW tip{};
  HWND list = win.ListView->Handle();
  tip.hdr.hwndFrom = list;
  tip.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
  tip.hdr.code = LVN_GETINFOTIPW;
  tip.pszText = buffer;
  tip.cchTextMax = INFOTIPSIZE;
  tip.iItem = row;
  SendMessageW(win.Handle(), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
  return Narrow(buffer);
}

// Windows' answer to a property write on a window of a process at a higher integrity level.
BOOL WINAPI RefusePropertyWrite(HWND, const wchar_t*, HANDLE) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
}  // namespace

// A row's tip is its text, and on a second line why its window is treated as it is.
TEST_F(MainWindowTest, ARowsTipIsItsTextAndWhy) {
  TIEWindowList& list = *win_->WindowList;
  list.ExcludeList().Add("WEATHER");
  list.IncludeList().Add("Page");
  list.ExcludePatterns().Add("free *");
  list.IncludePatterns().Add("*カジノ*");
  const struct {
    TFakeBrowser* browser;
    const char* tip;
  } cases[] = {
      {&Browser("http://loading.example/"), "読み込み中...\nページを読み込み中です"},
      {&Popup("Ad"), "Ad\n広告ポップアップ（ツールバーがありません）"},
      {&Ordinary("News"), "News\n普通のウィンドウ"},
      {&Popup("Weather"), "Weather\n規則「WEATHER」で通しています"},
      {&Ordinary("page"), "page\n規則「Page」で遠ざけています"},
      {&Popup("Free gift"), "Free gift\nパターン「free *」で通しています"},
      {&Ordinary("オンラインカジノ"), "オンラインカジノ\nパターン「*カジノ*」で遠ざけています"},
  };
  Tick();
  for (const auto& c : cases) EXPECT_EQ(TipOf(*win_, RowOf(*c.browser)), c.tip);
  win_->MPause->Click();
  EXPECT_EQ(TipOf(*win_, RowOf(*cases[1].browser)), "Ad\n一時停止中のため元に戻しています");
}

// A browser run as administrator: Windows refuses the property write that starts a suppression
// (as it would refuse the move and the title). The window is left as it is and shown as not
// suppressed, with a tip that says why, and nothing is sent to it again. (Wine has no integrity
// levels: the refusal is made by the replaceable property write.)
TEST_F(MainWindowTest, AWindowOutOfReachIsShownAsNotSuppressedAndLeftAlone) {
  SetPropWriter(&RefusePropertyWrite);
  TFakeBrowser& ad = Popup("Ad");
  RECT before{}, after{};
  GetWindowRect(ad.Handle(), &before);
  for (int i = 0; i < 3; ++i) Tick();
  SetPropWriter(nullptr);
  Tick();
  ExpectRow(Row(ad), {"Ad", false, 2});
  EXPECT_EQ(TipOf(*win_, RowOf(ad)), "Ad\n管理者として実行中のため動かせません");
  EXPECT_TRUE(ad.Received(WM_SETTEXT).empty()) << "no title is sent to it";
  EXPECT_TRUE(ad.Received(WM_WINDOWPOSCHANGING).empty()) << "it is not moved";
  EXPECT_EQ(ad.Title(), "Ad" + kSuffix);
  GetWindowRect(ad.Handle(), &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_EQ(GetPropW(ad.Handle(), SuppressionProps::kSuppressed), nullptr);
}

TEST_F(MainWindowTest, ClosingHidesTheWindowAndShowBringsItBack) {
  TFakeBrowser& ad = Popup("Ad");
  Tick();
  win_->MShow->Click();
  EXPECT_TRUE(IsWindowVisible(win_->Handle()));
  SendMessageW(win_->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(win_->Handle()));
  EXPECT_FALSE(IsWindowVisible(win_->Handle()));
  Tick();
  EXPECT_EQ(Row(ad).Caption(), "Ad");
  win_->StatusIconDblClick(win_->StatusIcon);
  EXPECT_TRUE(IsWindowVisible(win_->Handle()));
}

TEST_F(MainWindowTest, TheFormIsAStayOnTopToolWindowCreatedHidden) {
  HWND window = win_->Handle();
  EXPECT_FALSE(IsWindowVisible(window));
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME);
  EXPECT_EQ(GetWindow(window, GW_OWNER), Application().Handle());
  EXPECT_EQ(WindowTextOf(window), "Nimbrel");
}

// The main window's own parts as the program builds them, read back from Win32: a change to any
// of them fails here.
TEST_F(MainWindowTest, ItsFormListViewTimerAndMenuAreBuiltAsDescribed) {
  HWND form = win_->Handle();
  HWND list = win_->ListView->Handle();
  const LONG_PTR formStyle = GetWindowLongPtrW(form, GWL_STYLE);
  const LONG_PTR formEx = GetWindowLongPtrW(form, GWL_EXSTYLE);
  const LONG_PTR listStyle = GetWindowLongPtrW(list, GWL_STYLE);
  const auto listEx = static_cast<LONG_PTR>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  const struct {
    const char* name;
    LONG_PTR bits, mask;
    LONG_PTR expected;
  } styles[] = {
      {"form: sizable frame with a caption", formStyle, WS_CAPTION | WS_THICKFRAME,
       WS_CAPTION | WS_THICKFRAME},
      {"form: close box only", formStyle, WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_SYSMENU},
      {"form: stay-on-top tool window", formEx, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
       WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
      {"list: report view", listStyle, LVS_TYPEMASK, LVS_REPORT},
      {"list: multi-select, read-only, selection always shown, no header clicks", listStyle,
       LVS_SINGLESEL | LVS_EDITLABELS | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
       LVS_SHOWSELALWAYS | LVS_NOSORTHEADER},
      // The tips come from the list's own tool tip (ThePointerRestingOnARowAsksForItsTip), not
      // from the control's info tips as well.
      {"list: check boxes, no info tips of the control's", listEx,
       LVS_EX_CHECKBOXES | LVS_EX_INFOTIP, LVS_EX_CHECKBOXES},
  };
  for (const auto& s : styles) EXPECT_EQ(s.bits & s.mask, s.expected) << s.name;

  EXPECT_EQ(WindowTextOf(form), "Nimbrel");
  RECT bounds{};
  GetWindowRect(form, &bounds);
  EXPECT_EQ(bounds.left, 195);
  EXPECT_EQ(bounds.top, 110);
  EXPECT_EQ(bounds.right - bounds.left, 160);
  EXPECT_EQ(bounds.bottom - bounds.top, 160);
  RECT client{}, listRect{};
  GetClientRect(form, &client);
  GetWindowRect(list, &listRect);
  EXPECT_EQ(listRect.right - listRect.left, client.right) << "the list fills the client area";
  EXPECT_EQ(listRect.bottom - listRect.top, client.bottom) << "the list fills the client area";

  wchar_t title[32] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = title;
  column.cchTextMax = 32;
  ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)));
  EXPECT_EQ(Narrow(title), "タイトル");
  EXPECT_EQ(column.cx, 144);
  EXPECT_FALSE(SendMessageW(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column)))
      << "one column only";
  const auto images =
      reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(images), 5);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(images, &cx, &cy);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);

  EXPECT_EQ(win_->Timer->Interval(), 500u);
  EXPECT_TRUE(win_->Timer->Enabled());
  EXPECT_TRUE(win_->PopupMenu->AutoPopup());
  EXPECT_EQ(win_->StatusIcon->RightPopupMenu(), win_->PopupMenu);
  EXPECT_EQ(win_->StatusIcon->LeftPopupMenu(), nullptr);
  EXPECT_EQ(win_->StatusIcon->Hint(), "Nimbrel");

  // The menu as the icon shows it: captions in order, the bold default, the Help submenu.
  TMenuWatcher watcher(ChooseMenuItem(-1));
  win_->PopupMenu->Popup(20, 20);
  ASSERT_TRUE(watcher.Wait());
  auto describe = [](const std::vector<TMenuEntry>& entries) {
    std::vector<std::string> lines;
    for (const TMenuEntry& e : entries) {
      std::string line = e.separator ? "-" : e.caption;
      if (e.isDefault) line += " [default]";
      if (e.grayed && !e.separator) line += " [grayed]";
      for (const TMenuEntry& sub : e.submenu)
        line += " | " + (sub.separator ? "-" : sub.caption) +
                (sub.grayed && !sub.separator ? " [grayed]" : "");
      lines.push_back(line);
    }
    return lines;
  };
  // The tests' build sets no home page: its item stays in its place, greyed.
  EXPECT_EQ(
      describe(watcher.Entries()),
      (std::vector<std::string>{
          "表示(&S) [default]",
          "すべての広告を閉じる(&C)",
          "ルールの管理(&R)...",
          "-",
          "一時停止(&P)",
          "ログオン時に起動(&L)",
          "-",
          "ヘルプ(&H) | Readmeの表示(&H) | 作者ホームページ(&W) [grayed] | バグ報告(&B) | - | "
          "バージョン情報(&A)...",
          "-",
          "終了(&X)",
      }));
  // Every command item has its handler; the submenu's item and the separators have none.
  for (TMenuItem* item :
       {win_->MShow, win_->MCloseAllAds, win_->MRules, win_->MPause, win_->MLogon,
        win_->MSearchforHelpOn, win_->MHomepage, win_->MBugReport, win_->MAbout, win_->MExit})
    EXPECT_TRUE(item->OnClick) << item->Name();
  for (TMenuItem* item : {win_->MHelp, win_->N1, win_->N2, win_->N3, win_->N4})
    EXPECT_FALSE(item->OnClick) << item->Name();
  // Within each menu every accelerator is a different letter.
  for (const TMenuItem* menu : {win_->PopupMenu->Items(), win_->MHelp}) {
    std::string letters;
    for (int i = 0; i < menu->Count(); ++i) {
      const std::string& caption = menu->Items(i)->Caption();
      const auto amp = caption.find('&');
      if (amp == std::string::npos || amp + 1 >= caption.size()) continue;
      const char letter =
          static_cast<char>(std::toupper(static_cast<unsigned char>(caption[amp + 1])));
      EXPECT_EQ(letters.find(letter), std::string::npos) << caption;
      letters += letter;
    }
  }
}

TEST_F(MainWindowTest, ExitAsksTheApplicationToTerminate) {
  win_->MExit->Click();
  EXPECT_TRUE(Application().Terminated());
}

// The rules (a change still pending) and the bounds of the main window and of the rules window go
// into the file in one replacement.
TEST_F(MainWindowTest, DestroyingTheWindowWritesTheRulesAndRestoresEveryWindow) {
  TFakeBrowser& ad = Popup("Ad");
  TFakeBrowser& page = Ordinary("Page");
  Tick();
  win_->MRulesClick(nullptr);
  Row(page).SetChecked(true);
  EXPECT_EQ(page.Title(), "* Page" + kSuffix);
  TFileOperations& operations = FileOperations();
  const TFileOperations system = operations;
  int replacements = 0;
  operations.Replace = [&](const wchar_t* replaced, const wchar_t* replacement,
                           const wchar_t* backup, DWORD flags) {
    ++replacements;
    return system.Replace(replaced, replacement, backup, flags);
  };
  operations.Move = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
    ++replacements;
    return system.Move(from, to, flags);
  };
  delete win_;
  win_ = nullptr;
  operations = system;
  EXPECT_EQ(replacements, 1);
  EXPECT_EQ(ad.Title(), "Ad" + kSuffix);
  EXPECT_EQ(page.Title(), "Page" + kSuffix);
  EXPECT_EQ(ProfileString(SettingsFileName(), "IncludeList", "Caption0"), "Page");
  EXPECT_NE(ProfileString(SettingsFileName(), "Locations", "Left"), "");
  EXPECT_NE(ProfileString(SettingsFileName(), "RulesLocations", "Left"), "");
}

TEST_F(MainWindowTest, AFailedRuleWriteIsReportedAndTheWindowsAreStillRestored) {
  TFakeBrowser& ad = Popup("Ad");
  Tick();
  ASSERT_EQ(ad.Title(), "* Ad" + kSuffix);
  const std::string path = SettingsFileName();
  WritePrivateProfileStringW(L"ExcludeList", L"Caption0", L"Old", Widen(path).c_str());
  // Every profile write fails while the file is held open without write sharing.
  HANDLE held = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // A change is pending (its save not yet due) when the window goes.
  win_->WindowList->ExcludeList().Add("Rule");
  win_->RulesChanged();
  // Only the rules' box is of interest here; the bounds are saved to the same file.
  win_->LocationKeeper->SetEnabled(false);
  TDialogWatcher watcher;
  delete win_;
  win_ = nullptr;
  ASSERT_TRUE(watcher.Wait());
  CloseHandle(held);
  // The end's box says which file and why, and offers another try.
  const std::string failed = path + " に書き込めません (";
  EXPECT_EQ(watcher.Text().substr(0, failed.size()), failed) << watcher.Text();
  EXPECT_NE(watcher.Text().find("[再試行]"), std::string::npos) << watcher.Text();
  EXPECT_EQ(watcher.Caption(), Application().Title());
  EXPECT_EQ(ad.Title(), "Ad" + kSuffix);
}

TEST_F(MainWindowTest, ASettingsPathThatIsADirectoryIsReportedByNameAndWindowsAreRestored) {
  TFakeBrowser& ad = Popup("Ad");
  Tick();
  ASSERT_EQ(ad.Title(), "* Ad" + kSuffix);
  win_->WindowList->ExcludeList().Add("Rule");
  win_->RulesChanged();
  const std::string path = SettingsFileName();
  ASSERT_TRUE(CreateDirectoryW(Widen(path).c_str(), nullptr));
  win_->LocationKeeper->SetEnabled(false);  // its box names the same file
  TDialogWatcher watcher;
  delete win_;
  win_ = nullptr;
  const bool seen = watcher.Wait();
  RemoveDirectoryW(Widen(path).c_str());
  ASSERT_TRUE(seen);
  // The end's box says which file and why, and offers another try.
  const std::string failed = path + " に書き込めません (";
  EXPECT_EQ(watcher.Text().substr(0, failed.size()), failed) << watcher.Text();
  EXPECT_NE(watcher.Text().find("[再試行]"), std::string::npos) << watcher.Text();
  EXPECT_EQ(watcher.Caption(), Application().Title());
  EXPECT_EQ(ad.Title(), "Ad" + kSuffix);
}

namespace {
// A placement read that raises an error the first `g_placementErrors` times, as a slice may
// (out of memory, a list row that cannot be added).
int g_placementErrors = 0;
BOOL WINAPI PlacementOrError(HWND window, WINDOWPLACEMENT* placement) {
  if (g_placementErrors > 0) {
    --g_placementErrors;
    throw std::bad_alloc();
  }
  return GetWindowPlacement(window, placement);
}
}  // namespace

// A slice of the tick that raises an error ends its pass (the error goes to the error box when
// the slice runs from the message loop); the next tick runs a pass and pushes the pop-up away.
TEST_F(MainWindowTest, ASliceThatRaisesAnErrorEndsItsPassAndTheNextTickRuns) {
  TFakeBrowser& ad = Popup("Ad");
  g_placementErrors = 1;
  SetPlacementReader(&PlacementOrError);
  {
    TDialogWatcher watcher(IDOK, 2000);
    try {
      win_->TimerTimer(win_->Timer);
    } catch (const std::bad_alloc&) {
      // The first slice runs inside the tick's handler.
    }
    PumpUntil([&] { return !win_->TickRunning(); }, 2000);
    watcher.Wait();
  }
  SetPlacementReader(nullptr);
  ASSERT_EQ(g_placementErrors, 0) << "no slice raised the error";
  EXPECT_FALSE(win_->TickRunning()) << "the pass went on for ever";
  Tick();
  EXPECT_EQ(ad.Title(), "* Ad" + kSuffix);
}

// Bounds from the file that lie on no monitor are brought onto the nearest monitor's work area
// when the window is shown, and saved so; bounds on a monitor stay exactly as they were.
TEST_F(MainWindowTest, SavedBoundsOnNoMonitorAreBroughtOntoTheNearestWorkAreaWhenShown) {
  delete win_;
  win_ = nullptr;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  const POINT origin{0, 0};
  GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT work = monitor.rcWork;
  const RECT screen = monitor.rcMonitor;
  struct TCase {
    int left, top;  // as saved
    int shownLeft, shownTop;
  };
  const TCase cases[] = {
      {2000, 2000, work.right - 160, work.bottom - 160},
      {screen.right, 100, work.right - 160, 100},
      {-5000, -5000, work.left, work.top},
      {100, screen.bottom + 1, 100, work.bottom - 160},
      // On a monitor, if only in part: kept.
      {-100, 700, -100, 700},
      {screen.right - 1, screen.bottom - 1, screen.right - 1, screen.bottom - 1},
      {195, 110, 195, 110},
  };
  const std::string path = SettingsFileName();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    DeleteFileW(Widen(path).c_str());
    WritePrivateProfileStringW(L"Locations", L"Left", Widen(std::to_string(c.left)).c_str(),
                               Widen(path).c_str());
    WritePrivateProfileStringW(L"Locations", L"Top", Widen(std::to_string(c.top)).c_str(),
                               Widen(path).c_str());
    win_ = new TNimbrelWin(nullptr);
    NimbrelWin = win_;
    EXPECT_EQ(win_->Left(), c.left);  // applied as read while hidden
    EXPECT_EQ(win_->Top(), c.top);
    win_->MShow->Click();
    ASSERT_TRUE(IsWindowVisible(win_->Handle()));
    RECT shown{};
    GetWindowRect(win_->Handle(), &shown);
    EXPECT_EQ(shown.left, c.shownLeft);
    EXPECT_EQ(shown.top, c.shownTop);
    EXPECT_EQ(shown.right - shown.left, 160);
    EXPECT_EQ(shown.bottom - shown.top, 160);
    delete win_;
    win_ = nullptr;
    EXPECT_EQ(
        static_cast<int>(GetPrivateProfileIntW(L"Locations", L"Left", 0, Widen(path).c_str())),
        c.shownLeft);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"Locations", L"Top", 0, Widen(path).c_str())),
              c.shownTop);
  }
}

// A browser whose toolbar host appears while the pass suppresses it (it was taken for a pop-up a
// moment before): the row's check box then follows the program's own state, and that write is no
// decision of the user's, so no rule list changes by itself.
TEST_F(MainWindowTest, TheRowsOwnCheckBoxWritesChangeNoRule) {
  TFakeBrowserOptions options;
  options.title = "News" + kSuffix;
  options.toolbar = TToolbar::Hidden;
  options.onSetText = [&] {
    if (!browsers_.empty()) ShowWindow(browsers_.back()->Toolbar(), SW_SHOWNA);
  };
  browsers_.push_back(std::make_unique<TFakeBrowser>(options));
  TFakeBrowser& news = *browsers_.back();
  Tick();
  EXPECT_EQ(win_->WindowList->IncludeList().Count(), 0);
  EXPECT_EQ(win_->WindowList->ExcludeList().Count(), 0);
  Tick();
  EXPECT_EQ(win_->WindowList->IncludeList().Count(), 0);
  ExpectRow(Row(news), {"News", false, TNimbrelWin::piOrdinary});
}

// --- The rules window ---------------------------------------------------------------------

namespace {
std::vector<std::string> ViewRows(TListView& view) {
  std::vector<std::string> rows;
  for (int i = 0; i < view.Count(); ++i) rows.push_back(view.Items(i).Caption());
  return rows;
}

std::vector<std::string> Entries(const TIECaptionList& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list.Strings(i));
  return entries;
}

void SelectRows(TListView& view, const std::vector<int>& rows) {
  for (int i = 0; i < view.Count(); ++i)
    view.Items(i).SetSelected(std::find(rows.begin(), rows.end(), i) != rows.end());
}

std::string LabelText(const TLabel& label) { return label.Caption(); }

// A text typed into one of the rules window's boxes, the add button pressed, and the message
// line's text that the case expects then.
struct TAddCase {
  TEdit* edit;
  TButton* add;
  const char* text;
  const char* message;
};

// Types the case's text, presses its button and gives the message line's text.
std::string TypeAndAdd(const TFormRules& rules, const TAddCase& c) {
  c.edit->SetText(c.text);
  SendMessageW(c.add->Handle(), BM_CLICK, 0, 0);
  return LabelText(*rules.LMessage);
}
}  // namespace

TEST_F(MainWindowTest, TheRulesWindowOpensOnceAsAToolWindowShowingBothListsInStoredOrder) {
  for (const char* c : {"Weather", "Ad", "Another ad"}) win_->WindowList->ExcludeList().Add(c);
  win_->WindowList->IncludeList().Add("News");
  EXPECT_EQ(win_->RulesForm, nullptr) << "made when first asked for";
  win_->MRules->Click();
  TFormRules* rules = win_->RulesForm;
  ASSERT_NE(rules, nullptr);
  HWND window = rules->Handle();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(WindowTextOf(window), "ルールの管理");
  const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(ex & WS_EX_TOPMOST) << "a normal window, not one that stays on top";
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME);
  EXPECT_EQ(GetWindow(window, GW_OWNER), Application().Handle()) << "no taskbar button";
  EXPECT_EQ(LabelText(*rules->LExclude), "通す広告ポップアップ(&P)");
  EXPECT_EQ(LabelText(*rules->LInclude), "いつも遠ざける普通のウィンドウ(&W)");
  EXPECT_EQ(ViewRows(*rules->ExcludeView),
            (std::vector<std::string>{"Weather", "Ad", "Another ad"}));
  EXPECT_EQ(ViewRows(*rules->IncludeView), std::vector<std::string>{"News"});
  EXPECT_TRUE(GetWindowLongPtrW(rules->ExcludeView->Handle(), GWL_STYLE) & LVS_NOCOLUMNHEADER);

  // Esc closes it, through the program's own loop; it is only hidden.
  SetFocus(rules->ExcludeView->Handle());
  PostMessageW(rules->ExcludeView->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  Application().ProcessMessages();
  EXPECT_FALSE(IsWindowVisible(window));
  // A second choice shows the same window again, brought to the front.
  win_->MRules->Click();
  EXPECT_EQ(win_->RulesForm, rules);
  EXPECT_EQ(rules->Handle(), window);
  EXPECT_TRUE(IsWindowVisible(window));
  win_->MRules->Click();
  EXPECT_EQ(win_->RulesForm, rules);
}

TEST_F(MainWindowTest, RemovingRulesInTheRulesWindowActsAtOnceWithTheButtonAndTheDeleteKey) {
  for (const char* c : {"Ad", "Kept", "Other ad"}) win_->WindowList->ExcludeList().Add(c);
  win_->WindowList->IncludeList().Add("Page");
  TFakeBrowser& ad = Popup("Ad");
  TFakeBrowser& otherAd = Popup("Other ad");
  TFakeBrowser& page = Ordinary("Page");
  Tick();
  ASSERT_EQ(ad.Title(), "Ad" + kSuffix);
  ASSERT_EQ(page.Title(), "* Page" + kSuffix);
  win_->MRules->Click();
  TFormRules& rules = *win_->RulesForm;

  // Nothing selected: nothing goes, and the window says why.
  SelectRows(*rules.ExcludeView, {});
  SendMessageW(rules.BDeleteExclude->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(win_->WindowList->ExcludeList().Count(), 3);
  EXPECT_EQ(LabelText(*rules.LMessage), kJapaneseTexts.RulesNothingSelected);

  // Two at once with the button: both pop-ups are suppressed at once, and their rows follow.
  SelectRows(*rules.ExcludeView, {0, 2});
  SendMessageW(rules.BDeleteExclude->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(Entries(win_->WindowList->ExcludeList()), std::vector<std::string>{"Kept"});
  EXPECT_EQ(ViewRows(*rules.ExcludeView), std::vector<std::string>{"Kept"});
  EXPECT_EQ(ad.Title(), "* Ad" + kSuffix);
  EXPECT_EQ(otherAd.Title(), "* Other ad" + kSuffix);
  ExpectRow(Row(ad), {"Ad", true, TNimbrelWin::piPopupSuppressed});
  EXPECT_EQ(LabelText(*rules.LMessage), "");

  // The Delete key in the other list: the ordinary window is put back at once.
  SelectRows(*rules.IncludeView, {0});
  SendMessageW(rules.IncludeView->Handle(), WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(win_->WindowList->IncludeList().Count(), 0);
  EXPECT_EQ(rules.IncludeView->Count(), 0);
  EXPECT_EQ(page.Title(), "Page" + kSuffix);
  ExpectRow(Row(page), {"Page", false, TNimbrelWin::piOrdinary});
}

TEST_F(MainWindowTest, ACaptionTypedInTheRulesWindowIsAddedAndActsAtOnce) {
  TFakeBrowser& news = Ordinary("News");
  TFakeBrowser& ad = Popup("Ad");
  Tick();
  win_->MRules->Click();
  TFormRules& rules = *win_->RulesForm;

  rules.IncludeEdit->SetText("NEWS");
  SendMessageW(rules.BAddInclude->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(Entries(win_->WindowList->IncludeList()), std::vector<std::string>{"NEWS"});
  EXPECT_EQ(news.Title(), "* News" + kSuffix) << "matched apart from letter case";
  ExpectRow(Row(news), {"News", true, TNimbrelWin::piOrdinarySuppressed});
  EXPECT_EQ(rules.IncludeEdit->Text(), "");
  ASSERT_EQ(rules.IncludeView->Count(), 1);
  EXPECT_TRUE(rules.IncludeView->Items(0).Selected());

  // Enter in an edit box adds to its own list.
  rules.ExcludeEdit->SetText("Ad");
  SetFocus(rules.ExcludeEdit->Handle());
  PostMessageW(rules.ExcludeEdit->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  Application().ProcessMessages();
  EXPECT_EQ(Entries(win_->WindowList->ExcludeList()), std::vector<std::string>{"Ad"});
  EXPECT_EQ(ad.Title(), "Ad" + kSuffix);
  ExpectRow(Row(ad), {"Ad", false, TNimbrelWin::piPopupLetThrough});
  EXPECT_EQ(win_->WindowList->IncludeList().Count(), 1);

  // A check box's edit shows in the open window too.
  Row(ad).SetChecked(true);
  EXPECT_EQ(rules.ExcludeView->Count(), 0);
}

// Refused in the window itself (no box): an empty caption and one the list already holds, letter
// case ignored. The same caption in the other list is another rule, and is taken.
TEST_F(MainWindowTest, TheRulesWindowRefusesEmptyAndDuplicateCaptionsInItsOwnMessageLine) {
  win_->WindowList->IncludeList().Add("Page");
  win_->MRules->Click();
  TFormRules& rules = *win_->RulesForm;
  const TAddCase cases[] = {
      {rules.IncludeEdit, rules.BAddInclude, "", kJapaneseTexts.RulesEmptyCaption},
      {rules.IncludeEdit, rules.BAddInclude, "PAGE", kJapaneseTexts.RulesDuplicateCaption},
      {rules.ExcludeEdit, rules.BAddExclude, "", kJapaneseTexts.RulesEmptyCaption},
      {rules.ExcludeEdit, rules.BAddExclude, "Page", ""},
      {rules.ExcludeEdit, rules.BAddExclude, "page", kJapaneseTexts.RulesDuplicateCaption},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TypeAndAdd(rules, c), c.message);
    EXPECT_TRUE(IsWindowVisible(rules.LMessage->Handle()));
    EXPECT_EQ(WaitForProcessWindow("#32770", 0), nullptr) << "no message box";
  }
  EXPECT_EQ(Entries(win_->WindowList->IncludeList()), std::vector<std::string>{"Page"});
  EXPECT_EQ(Entries(win_->WindowList->ExcludeList()), std::vector<std::string>{"Page"});
  EXPECT_EQ(rules.IncludeEdit->Text(), "PAGE") << "a refused caption stays for the user to mend";
}

// A caption longer than any title, one with control characters and one with blanks at its ends:
// each is held as the settings file holds it (control characters as blanks) and comes back from
// the file after a restart exactly so, in the rules window too.
TEST_F(MainWindowTest, RulesTypedByHandRoundTripThroughTheSettingsFile) {
  std::string longCaption;
  while (longCaption.size() < 300) longCaption += "長い";
  longCaption.resize(300);
  ASSERT_EQ(longCaption.size(), 300u);
  const struct {
    std::string typed, held;
  } cases[] = {
      {longCaption, longCaption},
      {"Tab\there\x01 and\x1f there", "Tab here  and  there"},
      {"  blanks at both ends  ", "  blanks at both ends  "},
      {"\"quoted\"", "\"quoted\""},
  };
  win_->MRules->Click();
  for (const auto& c : cases) {
    win_->RulesForm->ExcludeEdit->SetText(c.typed);
    win_->RulesForm->BAddExclude->Click();
  }
  std::vector<std::string> held;
  for (const auto& c : cases) held.push_back(c.held);
  ASSERT_EQ(Entries(win_->WindowList->ExcludeList()), held);
  EXPECT_EQ(ViewRows(*win_->RulesForm->ExcludeView), held);

  delete win_;
  win_ = new TNimbrelWin(nullptr);
  NimbrelWin = win_;
  EXPECT_EQ(Entries(win_->WindowList->ExcludeList()), held);
  win_->MRules->Click();
  EXPECT_EQ(ViewRows(*win_->RulesForm->ExcludeView), held);
}

TEST_F(MainWindowTest, TheRulesWindowKeepsItsBoundsAcrossARestart) {
  win_->MRules->Click();
  HWND window = win_->RulesForm->Handle();
  ASSERT_TRUE(SetWindowPos(window, nullptr, 50, 60, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE));
  // Its controls follow its size: the close button sits in the bottom right corner.
  RECT client{}, button{};
  GetClientRect(window, &client);
  GetWindowRect(win_->RulesForm->BClose->Handle(), &button);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&button), 2);
  EXPECT_EQ(button.right, client.right - 8);
  EXPECT_EQ(button.bottom, client.bottom - 8);
  delete win_;
  EXPECT_EQ(ProfileString(SettingsFileName(), "RulesLocations", "Width"), "500");
  win_ = new TNimbrelWin(nullptr);
  NimbrelWin = win_;
  win_->MRules->Click();
  RECT rect{};
  GetWindowRect(win_->RulesForm->Handle(), &rect);
  EXPECT_EQ(rect.left, 50);
  EXPECT_EQ(rect.top, 60);
  EXPECT_EQ(rect.right - rect.left, 500);
  EXPECT_EQ(rect.bottom - rect.top, 400);
}

// --- Pause --------------------------------------------------------------------------------

namespace {
// What the notification-area icon's requests carry.
struct TTrayRecorder {
  TTrayRecorder() {
    ShellNotifyIconCall() = [this](DWORD message, NOTIFYICONDATAW* data) {
      last = message;
      tip = Narrow(data->szTip);
      icon.reset(CopyIcon(data->hIcon));
      return TRUE;
    };
  }
  ~TTrayRecorder() {
    ShellNotifyIconCall() = [](DWORD message, NOTIFYICONDATAW* data) {
      return Shell_NotifyIconW(message, data);
    };
  }
  DWORD last = ~0u;
  std::string tip;
  TIconHandle icon;
};

struct TPicture {
  int size = 0;
  bool grey = true;     // every pixel drawn has red = green = blue
  int differences = 0;  // from the application's own icon at that size
};

// The icon drawn on white beside the application's icon of the same size.
TPicture Describe(HICON icon) {
  TPicture picture;
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return picture;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  picture.size = bitmap.bmWidth;
  TIconHandle plain(Application().NewIcon(picture.size));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, picture.size * 2, picture.size);
  ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(dc, canvas);
  RECT all{0, 0, picture.size * 2, picture.size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawIconEx(dc, 0, 0, icon, picture.size, picture.size, 0, nullptr, DI_NORMAL);
  DrawIconEx(dc, picture.size, 0, plain.get(), picture.size, picture.size, 0, nullptr, DI_NORMAL);
  for (int y = 0; y < picture.size; ++y) {
    for (int x = 0; x < picture.size; ++x) {
      const COLORREF p = GetPixel(dc, x, y);
      if (GetRValue(p) != GetGValue(p) || GetGValue(p) != GetBValue(p)) picture.grey = false;
      if (p != GetPixel(dc, x + picture.size, y)) ++picture.differences;
    }
  }
  SelectObject(dc, previous);
  DeleteObject(canvas);
  DeleteDC(dc);
  return picture;
}
}  // namespace

// Paused: every window put back, nothing new suppressed, the rows still listed (showing what the
// rules say, so that check boxes still edit them) and the icon dimmed. Resumed: the rules apply
// at once.
TEST_F(MainWindowTest, PausePutsEveryWindowBackSuppressesNothingAndResumesAtOnce) {
  win_->WindowList->IncludeList().Add("Page");
  TFakeBrowser& ad = Popup("Ad");
  TFakeBrowser& page = Ordinary("Page");
  TFakeBrowser& plain = Ordinary("Plain");
  Tick();
  ASSERT_EQ(ad.Title(), "* Ad" + kSuffix);
  ASSERT_EQ(page.Title(), "* Page" + kSuffix);
  TTrayRecorder tray;

  win_->MPause->Click();
  EXPECT_TRUE(win_->MPause->Checked());
  EXPECT_EQ(ad.Title(), "Ad" + kSuffix);
  EXPECT_EQ(page.Title(), "Page" + kSuffix);
  EXPECT_EQ(plain.Title(), "Plain" + kSuffix);
  for (const TFakeBrowser* b : {&ad, &page}) {
    RECT rect{};
    GetWindowRect(b->Handle(), &rect);
    EXPECT_EQ(rect.right - rect.left, 400) << "put back at its size";
  }
  EXPECT_EQ(tray.last, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(tray.tip, "Nimbrel (一時停止中)");
  const TPicture dimmed = Describe(tray.icon.get());
  EXPECT_EQ(dimmed.size, GetSystemMetrics(SM_CXSMICON));
  EXPECT_TRUE(dimmed.grey);
  EXPECT_GT(dimmed.differences, 0);

  TFakeBrowser& late = Popup("Late ad");
  Tick();
  Tick();
  EXPECT_EQ(late.Title(), "Late ad" + kSuffix) << "nothing is suppressed while paused";
  EXPECT_EQ(List().Count(), 4);
  ExpectRow(Row(late), {"Late ad", true, TNimbrelWin::piPopupSuppressed});
  ExpectRow(Row(page), {"Page", true, TNimbrelWin::piOrdinarySuppressed});
  ExpectRow(Row(plain), {"Plain", false, TNimbrelWin::piOrdinary});
  // A check box edits the rules while paused; the window stays as it is.
  Row(late).SetChecked(false);
  EXPECT_EQ(Entries(win_->WindowList->ExcludeList()), std::vector<std::string>{"Late ad"});
  ExpectRow(Row(late), {"Late ad", false, TNimbrelWin::piPopupLetThrough});
  EXPECT_EQ(late.Title(), "Late ad" + kSuffix);

  // At another scale the dimmed icon is drawn at that scale's size.
  RECT suggested{0, 0, 100, 100};
  SendMessageW(win_->StatusIcon->MessageWindow(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  const TPicture dimmed144 = Describe(tray.icon.get());
  EXPECT_EQ(dimmed144.size, 24);
  EXPECT_TRUE(dimmed144.grey);

  win_->MPause->Click();
  EXPECT_FALSE(win_->MPause->Checked());
  EXPECT_EQ(ad.Title(), "* Ad" + kSuffix);
  EXPECT_EQ(page.Title(), "* Page" + kSuffix);
  EXPECT_EQ(late.Title(), "Late ad" + kSuffix) << "let through by the rule made while paused";
  EXPECT_EQ(tray.tip, "Nimbrel");
  EXPECT_FALSE(Describe(tray.icon.get()).grey);
}

// --- Start at sign-in ---------------------------------------------------------------------

namespace {
// The Run key's values of this test, put back as they were afterwards.
class TRunValues {
public:
  TRunValues() {
    RegCreateKeyExW(HKEY_CURRENT_USER, Widen(kRunKeyPath).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key_, nullptr);
    saved_ = Read(kRunValueName);
  }
  ~TRunValues() {
    if (saved_)
      Write(kRunValueName, *saved_);
    else
      RegDeleteValueW(key_, Widen(kRunValueName).c_str());
    RegDeleteValueW(key_, L"NimbrelTestNeighbour");
    RegCloseKey(key_);
  }
  std::optional<std::string> Read(const char* name) const { return RegistryText(key_, name); }
  void Write(const char* name, const std::string& value) { SetRegistryText(key_, name, value); }
  void Delete(const char* name) { RegDeleteValueW(key_, Widen(name).c_str()); }

private:
  HKEY key_ = nullptr;
  std::optional<std::string> saved_;
};

bool MenuShowsChecked(TNimbrelWin& win, const std::string& caption) {
  TMenuWatcher watcher(ChooseMenuItem(-1));
  win.PopupMenu->Popup(20, 20);
  EXPECT_TRUE(watcher.Wait());
  for (const TMenuEntry& e : watcher.Entries())
    if (e.caption == caption) return e.checked;
  ADD_FAILURE() << "no item " << caption;
  return false;
}
}  // namespace

TEST_F(MainWindowTest, TheSignInItemWritesShowsAndRemovesTheRunValue) {
  TRunValues run;
  run.Write("NimbrelTestNeighbour", "\"C:\\other.exe\"");
  const std::string own = ExecutablePath();
  std::wstring wideUpper = Widen(own);
  CharUpperBuffW(wideUpper.data(), static_cast<DWORD>(wideUpper.size()));
  const std::string upper = Narrow(wideUpper);
  const char kItem[] = "ログオン時に起動(&L)";
  const struct {
    const char* name;
    std::optional<std::string> value;
    bool shown;
  } cases[] = {
      {"no value", std::nullopt, false},
      {"this executable, quoted", "\"" + own + "\"", true},
      {"in other letter case, unquoted", upper, true},
      {"another copy", "\"C:\\Program Files\\Nimbrel\\Nimbrel.exe\"", false},
      {"this executable with an argument", "\"" + own + "\" /min", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value)
      run.Write(kRunValueName, *c.value);
    else
      run.Delete(kRunValueName);
    EXPECT_EQ(MenuShowsChecked(*win_, kItem), c.shown);
    // Choosing the item turns it over: unchecked, the value names this executable, quoted.
    win_->MLogon->Click();
    EXPECT_EQ(run.Read(kRunValueName),
              c.shown ? std::nullopt : std::optional<std::string>("\"" + own + "\""));
    EXPECT_EQ(MenuShowsChecked(*win_, kItem), !c.shown);
    EXPECT_EQ(run.Read("NimbrelTestNeighbour"), "\"C:\\other.exe\"") << "other values stay";
  }
}

// The tests of this fixture run in the Japanese prefix and again in the English one: the texts
// follow the user's UI language, with the same accelerator letters.
class UsersLanguage : public MainWindowTest {
protected:
  static bool Japanese() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE; }
};

TEST_F(UsersLanguage, TheMenuTheListAndTheFontFollowTheUsersLanguage) {
  TMenuWatcher watcher(ChooseMenuItem(-1));
  win_->PopupMenu->Popup(20, 20);
  ASSERT_TRUE(watcher.Wait());
  std::vector<std::string> lines;
  for (const TMenuEntry& e : watcher.Entries()) {
    std::string line = e.separator ? "-" : e.caption;
    for (const TMenuEntry& sub : e.submenu) line += " | " + (sub.separator ? "-" : sub.caption);
    lines.push_back(line);
  }
  const std::vector<std::string> japanese = {
      "表示(&S)",
      "すべての広告を閉じる(&C)",
      "ルールの管理(&R)...",
      "-",
      "一時停止(&P)",
      "ログオン時に起動(&L)",
      "-",
      "ヘルプ(&H) | Readmeの表示(&H) | 作者ホームページ(&W) | バグ報告(&B) | - | "
      "バージョン情報(&A)...",
      "-",
      "終了(&X)"};
  const std::vector<std::string> english = {
      "&Show",
      "&Close all ads",
      "Manage &rules...",
      "-",
      "&Pause",
      "&Launch at sign-in",
      "-",
      "&Help | &Help (Readme) | &Web site | &Bug report | - | &About Nimbrel...",
      "-",
      "E&xit"};
  EXPECT_EQ(lines, Japanese() ? japanese : english);

  TFakeBrowser& loading = Browser("http://loading.example/");
  Tick();
  EXPECT_EQ(Row(loading).Caption(), Japanese() ? "読み込み中..." : "Loading...");
  wchar_t title[32] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = title;
  column.cchTextMax = 32;
  ASSERT_TRUE(SendMessageW(List().Handle(), LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)));
  EXPECT_EQ(Narrow(title), Japanese() ? "タイトル" : "Title");
  win_->MPause->Click();
  EXPECT_EQ(win_->StatusIcon->Hint(), Japanese() ? "Nimbrel (一時停止中)" : "Nimbrel (paused)");
  win_->MPause->Click();

  // Japanese in the face the program has always used; English in the system's message font.
  LOGFONTW font{};
  ASSERT_EQ(GetObjectW(win_->Font(), sizeof font, &font), static_cast<int>(sizeof font));
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  EXPECT_EQ(std::wstring(font.lfFaceName), Japanese()
                                               ? std::wstring(L"MS UI Gothic")
                                               : std::wstring(metrics.lfMessageFont.lfFaceName));
}

// Windows' own switch for the entry (Settings, Apps, Startup; Task Manager): the item is checked
// only while the switch, if any, says on; checking it takes away a switch that says off.
TEST_F(MainWindowTest, TheSignInItemFollowsWindowsOwnSwitch) {
  TRunValues run;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Widen(kStartupApprovedKeyPath).c_str(), 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  TRegKeyHandle approved(key);
  const std::wstring name = Widen(kRunValueName);
  // Built by appending: a short literal added to a string warns on i686 (GCC's -Wrestrict).
  std::string own(1, '"');
  own.append(ExecutablePath()).push_back('"');
  const char kItem[] = "ログオン時に起動(&L)";
  const struct {
    const char* name;
    std::optional<std::vector<BYTE>> value;
    bool shown;
  } cases[] = {
      {"no switch", std::nullopt, true},
      {"on (02)", std::vector<BYTE>{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"off (03)", std::vector<BYTE>{0x03, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run.Write(kRunValueName, own);
    RegDeleteValueW(approved.get(), name.c_str());
    if (c.value)
      RegSetValueExW(approved.get(), name.c_str(), 0, REG_BINARY, c.value->data(),
                     static_cast<DWORD>(c.value->size()));
    EXPECT_EQ(StartsAtSignIn(), c.shown);
    EXPECT_EQ(MenuShowsChecked(*win_, kItem), c.shown);
    if (c.shown) continue;
    // Checked by the user: Windows' "off" goes, the Run value stays this copy's.
    win_->MLogon->Click();
    EXPECT_TRUE(StartsAtSignIn());
    EXPECT_EQ(run.Read(kRunValueName), own);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(approved.get(), name.c_str(), nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
  }
  // A switch that says on is Windows' to keep.
  const BYTE on[12] = {0x02};
  RegSetValueExW(approved.get(), name.c_str(), 0, REG_BINARY, on, sizeof on);
  run.Delete(kRunValueName);
  win_->MLogon->Click();
  EXPECT_TRUE(StartsAtSignIn());
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(approved.get(), name.c_str(), nullptr, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  RegDeleteValueW(approved.get(), name.c_str());
}

namespace {
// A rules view's rows as text, kind and the count of open windows each rule decides now.
std::vector<std::string> ViewRowsWithCounts(TListView& view) {
  std::vector<std::string> rows;
  for (int i = 0; i < view.Count(); ++i)
    rows.push_back(view.Items(i).Caption() + " | " + view.Items(i).SubItem(1) + " | " +
                   view.Items(i).SubItem(2));
  return rows;
}
}  // namespace

// Patterns are made in the rules window and act at once: shown after the exact captions, told
// apart by their kind, each rule with the number of open windows it decides; while a pattern is
// typed the window says how many open windows it would take; a pattern that takes every caption
// is refused with what it would do, a duplicate too.
TEST_F(MainWindowTest, TheRulesWindowMakesPatternsThatActAtOnce) {
  TFakeBrowser& casino1 = Ordinary("Casino Royale");
  TFakeBrowser& casino2 = Ordinary("casino night");
  TFakeBrowser& news = Ordinary("News");
  TFakeBrowser& freeAd = Popup("Free gift");
  TFakeBrowser& ad = Popup("Ad");
  win_->WindowList->IncludeList().Add("News");
  Tick();
  win_->MRules->Click();
  TFormRules& rules = *win_->RulesForm;
  EXPECT_EQ(ViewRowsWithCounts(*rules.IncludeView),
            std::vector<std::string>{"News | キャプション | 1 個"});

  rules.IncludeEdit->SetText("CASINO*");
  EXPECT_EQ(LabelText(*rules.LMessage),
            "パターンとして、開いているウィンドウ 2 個に当てはまります。");
  SendMessageW(rules.BAddIncludePattern->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(Entries(win_->WindowList->IncludePatterns()), std::vector<std::string>{"CASINO*"});
  EXPECT_EQ(win_->WindowList->IncludeList().Count(), 1) << "a pattern is no caption";
  EXPECT_EQ(casino1.Title(), "* Casino Royale" + kSuffix) << "at once";
  EXPECT_EQ(casino2.Title(), "* casino night" + kSuffix);
  EXPECT_EQ(news.Title(), "* News" + kSuffix);
  ExpectRow(Row(casino1), {"Casino Royale", true, TNimbrelWin::piOrdinarySuppressed});
  EXPECT_EQ(ViewRowsWithCounts(*rules.IncludeView),
            (std::vector<std::string>{"News | キャプション | 1 個", "CASINO* | パターン | 2 個"}));
  EXPECT_TRUE(rules.IncludeView->Items(1).Selected());

  rules.ExcludeEdit->SetText("free ?ift");
  EXPECT_EQ(LabelText(*rules.LMessage),
            "パターンとして、開いているウィンドウ 1 個に当てはまります。");
  SendMessageW(rules.BAddExcludePattern->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(freeAd.Title(), "Free gift" + kSuffix) << "let through at once";
  EXPECT_EQ(ad.Title(), "* Ad" + kSuffix) << "no other";
  EXPECT_EQ(ViewRowsWithCounts(*rules.ExcludeView),
            std::vector<std::string>{"free ?ift | パターン | 1 個"});

  const TAddCase refused[] = {
      {rules.ExcludeEdit, rules.BAddExcludePattern, "*",
       kJapaneseTexts.RulesPatternTakesEveryPopup},
      {rules.ExcludeEdit, rules.BAddExcludePattern, "**",
       kJapaneseTexts.RulesPatternTakesEveryPopup},
      {rules.IncludeEdit, rules.BAddIncludePattern, "*?*",
       kJapaneseTexts.RulesPatternTakesEveryWindow},
      {rules.IncludeEdit, rules.BAddIncludePattern, "casino*",
       kJapaneseTexts.RulesDuplicatePattern},
      {rules.IncludeEdit, rules.BAddIncludePattern, "", kJapaneseTexts.RulesEmptyCaption},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(TypeAndAdd(rules, r), r.message);
  }
  EXPECT_EQ(win_->WindowList->ExcludePatterns().Count(), 1);
  EXPECT_EQ(win_->WindowList->IncludePatterns().Count(), 1);
  EXPECT_EQ(ad.Title(), "* Ad" + kSuffix);

  // Removing the pattern row puts its windows back at once; the exact caption's stays.
  SelectRows(*rules.IncludeView, {1});
  SendMessageW(rules.BDeleteInclude->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(win_->WindowList->IncludePatterns().Count(), 0);
  EXPECT_EQ(casino1.Title(), "Casino Royale" + kSuffix);
  EXPECT_EQ(news.Title(), "* News" + kSuffix);
  EXPECT_EQ(ViewRows(*rules.IncludeView), std::vector<std::string>{"News"});
}

// The About box is wide enough for its texts in the user's language: no label runs under the OK
// button or out of the box.
TEST_F(UsersLanguage, TheAboutBoxHoldsEveryTextBesideItsButton) {
  TFormAbout about(win_);
  HWND box = about.Handle();
  RECT client{};
  GetClientRect(box, &client);
  auto place = [&](HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  const RECT button = place(about.Button1->Handle());
  EXPECT_LE(button.right, client.right);
  for (TLabel* label : {about.Label1, about.LVersion, about.Label2, about.LSettings}) {
    const RECT text = place(label->Handle());
    RECT overlap{};
    EXPECT_FALSE(IntersectRect(&overlap, &text, &button))
        << "\"" << label->Caption() << "\" ends at " << text.right << ", the button starts at "
        << button.left;
    EXPECT_LE(text.right, client.right) << label->Caption();
  }
}

// The pointer resting on a row: the list asks for the row's tip (LVN_GETINFOTIP reaches the
// handler), and the tip is the row's text; while paused, a row whose window the rules would push
// away says that it is back because of the pause.
TEST_F(MainWindowTest, ThePointerRestingOnARowAsksForItsTip) {
  TFakeBrowser& ad = Popup("A pop-up whose caption is far too long for the list's narrow column");
  Tick();
  ASSERT_EQ(List().Count(), 1);
  win_->MShowClick(win_->MShow);
  std::vector<std::pair<int, std::string>> asked;
  const auto original = List().OnInfoTip;
  List().OnInfoTip = [&](TObject* s, TListItem item, std::string& tip) {
    original(s, item, tip);
    asked.emplace_back(item.Index(), tip);
  };
  // The pointer comes from outside the list onto the row, and rests there.
  auto hover = [&](int index) {
    asked.clear();
    RECT row{};
    row.left = LVIR_LABEL;
    SendMessageW(List().Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&row));
    POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    POINT screen = at;
    ClientToScreen(List().Handle(), &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageW(List().Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    EXPECT_TRUE(PumpUntil([&] { return !asked.empty(); }, 3000))
        << "no LVN_GETINFOTIP; under the pointer: " << WindowFromPoint(screen) << ", the list "
        << List().Handle() << " at " << screen.x << "," << screen.y;
    EXPECT_TRUE(asked.empty() || asked.front().first == index);
    return asked.empty() ? std::string("<none>") : asked.front().second;
  };
  const std::string caption = List().Items(RowOf(ad)).Caption();
  EXPECT_EQ(hover(RowOf(ad)), caption + "\n" + kJapaneseTexts.TipPopup);

  // The pointer leaves the list (Windows tells the list it left) and comes back.
  SetCursorPos(0, 0);
  SendMessageW(List().Handle(), WM_MOUSELEAVE, 0, 0);
  win_->SetPaused(true);
  EXPECT_EQ(win_->Caption(), "Nimbrel (一時停止中)");
  EXPECT_EQ(hover(RowOf(ad)), caption + "\n一時停止中のため元に戻しています");
  SetCursorPos(0, 0);
  SendMessageW(List().Handle(), WM_MOUSELEAVE, 0, 0);
  win_->SetPaused(false);
  EXPECT_EQ(win_->Caption(), "Nimbrel");
  EXPECT_EQ(hover(RowOf(ad)), caption + "\n" + kJapaneseTexts.TipPopup);
}

// The check box of today's other browsers: under the lists' blocks, overlapping no other control,
// at the window's first size and when it is made small or large; it follows the setting.
TEST_F(MainWindowTest, TheOtherBrowsersCheckBoxSitsUnderTheRulesOverlappingNothing) {
  win_->MRules->Click();
  TFormRules& rules = *win_->RulesForm;
  EXPECT_EQ(WindowTextOf(rules.COtherBrowsers->Handle()), "ほかのブラウザも対象にする(&O)");
  EXPECT_TRUE(rules.COtherBrowsers->Checked()) << "on by default";
  auto rectOf = [&](HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, rules.Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  for (const SIZE size : {SIZE{436, 354}, SIZE{300, 260}, SIZE{700, 600}}) {
    SetWindowPos(rules.Handle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    const RECT box = rectOf(rules.COtherBrowsers->Handle());
    RECT client{};
    GetClientRect(rules.Handle(), &client);
    EXPECT_GE(box.top, rectOf(rules.IncludeEdit->Handle()).bottom) << size.cx;
    EXPECT_LE(box.bottom, client.bottom) << size.cx;
    for (HWND other :
         {rules.IncludeEdit->Handle(), rules.BAddInclude->Handle(), rules.BDeleteInclude->Handle(),
          rules.BClose->Handle(), rules.LMessage->Handle(), rules.IncludeView->Handle()}) {
      RECT common{};
      const RECT r = rectOf(other);
      EXPECT_FALSE(IntersectRect(&common, &box, &r)) << size.cx << " " << ClassNameOf(other);
    }
  }
  win_->SetOtherBrowsers(false);
  EXPECT_FALSE(rules.COtherBrowsers->Checked());
  win_->SetOtherBrowsers(true);
  EXPECT_TRUE(rules.COtherBrowsers->Checked());
}
