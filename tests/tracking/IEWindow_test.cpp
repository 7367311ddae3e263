// One tracked browser window: the loading and pop-up rules, display captions, and the exact
// calls of suppressing, restoring, activating and sending system commands, on real windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "TrackingTestKit.h"
#include "ui/Text.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// One row of the loading table. The age is added to createdTick rather than given as a second
// tick, so a row can be placed close to the top of the tick range without doing the wrapped sum by
// hand.
struct TLoadingCase {
  const char* name;
  std::string caption;
  DWORD createdTick;
  DWORD age;
  bool loading;
};

// googletest finds this overload through the namespace of the type, so it has to stay beside the
// struct. A failing case then prints its name instead of a dump of its bytes.
void PrintTo(const TLoadingCase& c, std::ostream* os) { *os << c.name; }

class LoadingRule : public TrackingTest, public ::testing::WithParamInterface<TLoadingCase> {};

// The clock is set twice: once before the window object is built, because the constructor notes
// that tick, and once afterwards to make it the wanted age. ComputeLoading is asked directly, so
// the result doesn't depend on the stored verdict that UpdateLoading maintains.
TEST_P(LoadingRule, GivesTheVerdictForCaptionAndAge) {
  const TLoadingCase& c = GetParam();
  auto browser = Browser(c.caption);
  g_fakeTick = c.createdTick;
  TIEWindow window(browser->Handle());
  // For kNearWrap and 3999 the DWORD sum is 3743. Age still has to come out as 3999, which an
  // unsigned difference gives and a signed or widened one would not.
  g_fakeTick = c.createdTick + c.age;  // wraps past 2^32 where the case says so
  EXPECT_EQ(window.Age(), c.age);
  EXPECT_EQ(window.ComputeLoading(), c.loading);
}

const DWORD kStart = 5000;
const DWORD kNearWrap = 0xFFFFFF00u;
// Checking the smaller of the two ages is enough: if 3999 crosses the wrap, 4000 does too.
// Lowering kNearWrap too far would otherwise turn the wrapped rows into ordinary ones that still
// pass.
static_assert(kNearWrap + 3999u < kNearWrap, "the wrapped cases cross 2^32");

// An empty caption counts as loading at both ages tried. A caption starting with the address
// counts as loading below 4000 ticks, with or without the suffix. Other text is finished at once
// when it ends in a suffix, and otherwise at 4000. Both comparisons respect letter case: the
// upper-case address is treated as a title, and the lower-case suffix isn't recognised. The limit
// itself belongs to "finished", hence the 3999 and 4000 pairs. The lambda supplies the test names,
// which googletest requires to be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadingRule,
    ::testing::Values(
        TLoadingCase{"EmptyAtZero", "", kStart, 0, true},
        TLoadingCase{"EmptyWhenOld", "", kStart, 100000, true},
        TLoadingCase{"AddressAt3999", "http://ads.example/pop", kStart, 3999, true},
        TLoadingCase{"AddressAt4000", "http://ads.example/pop", kStart, 4000, false},
        TLoadingCase{"AddressWithSuffixAt3999", "http://ads.example/pop" + kSuffix, kStart, 3999,
                     true},
        TLoadingCase{"AddressWithSuffixAt4000", "http://ads.example/pop" + kSuffix, kStart, 4000,
                     false},
        TLoadingCase{"TitleWithSuffixAtZero", "Page" + kSuffix, kStart, 0, false},
        TLoadingCase{"TitleWithoutSuffixAt3999", "Page", kStart, 3999, true},
        TLoadingCase{"TitleWithoutSuffixAt4000", "Page", kStart, 4000, false},
        TLoadingCase{"UpperCaseAddressWithSuffix", "HTTP://ads.example/pop" + kSuffix, kStart, 0,
                     false},
        TLoadingCase{"LowerCaseSuffix", "Page - microsoft internet explorer", kStart, 3999, true},
        TLoadingCase{"AddressInsideTitle", "Go to http://ads.example/" + kSuffix, kStart, 0, false},
        TLoadingCase{"OfflineSuffix", "Page" + kOfflineSuffix, kStart, 0, false},
        TLoadingCase{"WrappedAt3999", "Page", kNearWrap, 3999, true},
        TLoadingCase{"WrappedAt4000", "Page", kNearWrap, 4000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The constructor already computes the loading verdict: Loading() is false here without any
// UpdateLoading call, because the title carries the suffix at age 0. The saved values start out
// empty and mean nothing until Suppress fills them.
TEST_F(TrackingTest, CreationReadsTheTitleAndNotesTheTick) {
  auto browser = Browser("Page" + kSuffix);
  g_fakeTick = 4242;
  TIEWindow window(browser->Handle());
  EXPECT_EQ(window.Handle(), browser->Handle());
  EXPECT_EQ(window.CreatedTick(), 4242u);
  EXPECT_EQ(window.Caption(), "Page" + kSuffix);
  EXPECT_FALSE(window.Loading());
  EXPECT_FALSE(window.Suppressed());
  EXPECT_EQ(window.SavedCaption(), "");
  EXPECT_EQ(window.SavedBounds().right, 0);
  EXPECT_THAT(browser->Calls(), IsEmpty()) << "creating the object changes nothing on the window";
}

TEST_F(TrackingTest, TitleIsCutTo254Bytes) {
  auto browser = Browser(std::string(300, 'x'));
  TIEWindow window(browser->Handle());
  EXPECT_EQ(window.Caption(), std::string(254, 'x'));
}

// "Page" has no suffix, so its verdict depends on age alone. The first UpdateLoading returns false
// because the constructor's verdict is what it compares with. The true result comes once, in the
// call that sees age 4000, so a caller that ignores it won't be told again.
TEST_F(TrackingTest, UpdateLoadingReportsOnlyAChange) {
  auto browser = Browser("Page");
  TIEWindow window(browser->Handle());
  EXPECT_TRUE(window.Loading());
  EXPECT_FALSE(window.UpdateLoading());
  g_fakeTick += 4000;
  EXPECT_TRUE(window.UpdateLoading());
  EXPECT_FALSE(window.Loading());
  EXPECT_FALSE(window.UpdateLoading());
}

struct TDisplayCase {
  const char* name;
  std::string caption;
  std::string display;
};

void PrintTo(const TDisplayCase& c, std::ostream* os) { *os << c.name; }

class DisplayCaption : public TrackingTest, public ::testing::WithParamInterface<TDisplayCase> {};

// The mark is the asterisk together with the space after it, which is why "Big* Sale" becomes
// "BigSale" and not "Big Sale". It is removed wherever it first occurs, not just at the start, and
// a second one stays: "* * Page" gives "* Page".
TEST_P(DisplayCaption, RemovesSuffixesAndTheFirstMark) {
  auto browser = Browser(GetParam().caption);
  TIEWindow window(browser->Handle());
  EXPECT_EQ(window.DisplayCaption(), GetParam().display);
}

// The row with only the suffix shows that the result may be empty, so callers can't count on
// having text to show. The row without a suffix shows that other captions pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCaption,
    ::testing::Values(TDisplayCase{"PlainSuffix", "Page" + kSuffix, "Page"},
                      TDisplayCase{"OfflineSuffix", "Page" + kOfflineSuffix, "Page"},
                      TDisplayCase{"MarkAndSuffix", "* Page" + kSuffix, "Page"},
                      TDisplayCase{"MarkInTheMiddle", "Big* Sale" + kSuffix, "BigSale"},
                      TDisplayCase{"TwoMarks", "* * Page" + kSuffix, "* Page"},
                      TDisplayCase{"OnlySuffix", kSuffix, ""},
                      TDisplayCase{"Japanese", "広告ページ" + kOfflineSuffix, "広告ページ"},
                      TDisplayCase{"NoSuffix", "Page", "Page"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two things are checked at each step: the stored raw caption follows the window even when the
// result is false, while the result compares captions with suffix and mark removed. Code that
// needs the raw text therefore can't use the result to decide whether Caption() moved.
TEST_F(TrackingTest, RefreshCaptionReportsOnlyDisplayCaptionChanges) {
  auto browser = Browser("Page");
  TIEWindow window(browser->Handle());
  SetWindowTextW(browser->Handle(), Widen(("Page" + kSuffix)).c_str());
  EXPECT_FALSE(window.RefreshCaption()) << "the suffix appearing";
  EXPECT_EQ(window.Caption(), "Page" + kSuffix);
  SetWindowTextW(browser->Handle(), Widen(("* Page" + kSuffix)).c_str());
  EXPECT_FALSE(window.RefreshCaption()) << "the mark appearing";
  // The caption before this step was the marked one, whose display form is "Page". The new display
  // form "page" differs only in case and still counts as a change, unlike the lookup in
  // TIECaptionList, which ignores case.
  SetWindowTextW(browser->Handle(), Widen(("page" + kSuffix)).c_str());
  EXPECT_TRUE(window.RefreshCaption()) << "letter case counts here";
  EXPECT_EQ(window.Caption(), "page" + kSuffix);
}

// The toolbar's own state and the browser's visibility are separate fields, because a child window
// counts as visible on Windows only if its parents are visible as well.
struct TPopupCase {
  const char* name;
  TToolbar toolbar;
  const char* toolbarClass;
  bool browserVisible;
  bool popup;
};

void PrintTo(const TPopupCase& c, std::ostream* os) { *os << c.name; }

class PopupRule : public TrackingTest, public ::testing::WithParamInterface<TPopupCase> {};

// The verdict comes from a child window of a known class being really visible. CheckPopup returns
// true when no such child is found, so true is also the answer for a browser that hasn't shown its
// toolbar yet.
TEST_P(PopupRule, AVisibleToolbarHostMakesAWindowOrdinary) {
  TFakeBrowserOptions options;
  options.title = "Page" + kSuffix;
  options.toolbar = GetParam().toolbar;
  options.toolbarClass = GetParam().toolbarClass;
  options.visible = GetParam().browserVisible;
  auto browser = Browser(options);
  TIEWindow window(browser->Handle());
  EXPECT_EQ(window.CheckPopup(), GetParam().popup);
}

// HiddenParent has a toolbar host that is itself shown inside a hidden browser, and it still
// counts as a pop-up. OtherChildClass shows that visibility isn't enough: a visible child of a
// class that isn't recognised makes no difference. A newly supported host class needs a visible
// and a hidden row here.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopupRule,
    ::testing::Values(
        TPopupCase{"NoToolbar", TToolbar::None, "WorkerW", true, true},
        TPopupCase{"VisibleWorkerW", TToolbar::Visible, "WorkerW", true, false},
        TPopupCase{"VisibleWorkerA", TToolbar::Visible, "WorkerA", true, false},
        TPopupCase{"HiddenWorkerW", TToolbar::Hidden, "WorkerW", true, true},
        TPopupCase{"HiddenWorkerA", TToolbar::Hidden, "WorkerA", true, true},
        TPopupCase{"HiddenParent", TToolbar::Visible, "WorkerW", false, true},
        TPopupCase{"VisibleRebar", TToolbar::Visible, "ReBarWindow32", true, false},
        TPopupCase{"HiddenRebar", TToolbar::Hidden, "ReBarWindow32", true, true},
        TPopupCase{"VisibleShellTab", TToolbar::Visible, "ShellTabWindowClass", true, false},
        TPopupCase{"VisibleSiteBridge", TToolbar::Visible,
                   "Microsoft.UI.Content.DesktopChildSiteBridge", true, false},
        TPopupCase{"HiddenShellTab", TToolbar::Hidden, "ShellTabWindowClass", true, true},
        TPopupCase{"OtherChildClass", TToolbar::Visible, "ToolbarWindow32", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The verdict can go from pop-up to ordinary but not back. CheckPopup has to remember the sighting
// in the object, since after the toolbar is hidden or destroyed nothing on the window could tell
// it.
TEST_F(TrackingTest, OnceOrdinaryAlwaysOrdinary) {
  auto browser = Browser("Page" + kSuffix, TToolbar::Hidden);
  TIEWindow window(browser->Handle());
  EXPECT_TRUE(window.CheckPopup());
  ShowWindow(browser->Toolbar(), SW_SHOWNA);
  EXPECT_FALSE(window.CheckPopup());
  ShowWindow(browser->Toolbar(), SW_HIDE);
  EXPECT_FALSE(window.CheckPopup()) << "the toolbar host was seen once";
  DestroyWindow(browser->Toolbar());
  EXPECT_FALSE(window.CheckPopup());
}

// The whole cycle on a normal window, in the order that matters: suppress, suppress again,
// restore, restore again. The recorded calls are compared as complete lists, so an extra call or a
// changed order fails as well as a missing one.
TEST_F(TrackingTest, SuppressAndRestoreMakeExactlyTheirCalls) {
  const std::string caption = "Page" + kSuffix;
  auto browser = Browser(caption);
  const HWND h = browser->Handle();
  TIEWindow window(h);

  window.Suppress();
  EXPECT_THAT(browser->Calls(), ElementsAreArray(SuppressCalls(caption)));
  EXPECT_TRUE(window.Suppressed());
  // The window's title gets the mark while Caption() keeps the text from before, so the two differ
  // for as long as the window is suppressed and nothing refreshes the caption.
  EXPECT_EQ(browser->Title(), "* " + caption);
  EXPECT_EQ(window.Caption(), caption) << "Suppress does not change Caption";
  EXPECT_EQ(window.SavedCaption(), caption);
  EXPECT_FALSE(window.SavedMaximized());
  const RECT saved = window.SavedBounds();
  EXPECT_EQ(saved.left, 100);
  EXPECT_EQ(saved.top, 120);
  EXPECT_EQ(saved.right, 500);
  EXPECT_EQ(saved.bottom, 420);
  // GW_HWNDNEXT gives the window below this one, so null means that none is left underneath.
  EXPECT_EQ(GetWindow(h, GW_HWNDNEXT), nullptr) << "bottom of the z-order";
  EXPECT_TRUE(IsWindowVisible(h)) << "visibility is not changed";

  browser->ClearReceived();
  // The second call must leave before it saves anything. By now the window sits at 0,0 with no
  // size and carries the mark, and saving that state would lose the bounds and caption needed for
  // the way back.
  window.Suppress();
  EXPECT_THAT(browser->Calls(), IsEmpty()) << "a second Suppress changes nothing";
  EXPECT_EQ(browser->Title(), "* " + caption) << "never a second mark";

  window.Restore();
  EXPECT_THAT(browser->Calls(), ElementsAreArray(RestoreCalls(caption)));
  EXPECT_FALSE(window.Suppressed());
  EXPECT_EQ(browser->Title(), caption);
  // The rectangle is read from the window itself, not from the object, so this checks where
  // Restore really put it.
  RECT now{};
  GetWindowRect(h, &now);
  EXPECT_EQ(now.left, 100);
  EXPECT_EQ(now.top, 120);
  EXPECT_EQ(now.right, 500);
  EXPECT_EQ(now.bottom, 420);
  // Since the saved values survive, they can't tell whether a window is suppressed. Suppressed()
  // is the state to ask, and the repeated Restore below relies on it to do nothing.
  EXPECT_EQ(window.SavedCaption(), caption) << "Restore leaves the saved values in place";
  EXPECT_EQ(window.SavedBounds().right, 500);

  browser->ClearReceived();
  window.Restore();
  EXPECT_THAT(browser->Calls(), IsEmpty()) << "Restore on a window that is not suppressed";
}

TEST_F(TrackingTest, MaximizedWindowRoundTrip) {
  const std::string caption = "Page" + kSuffix;
  auto browser = Browser(caption, TToolbar::None, /*maximized=*/true);
  const HWND h = browser->Handle();
  ASSERT_TRUE(IsZoomed(h));
  TIEWindow window(h);
  browser->ClearReceived();

  // The maximized state is lifted before the window is shrunk, so the fact that it was maximized
  // has to be noted first. SavedMaximized keeps it for Restore.
  window.Suppress();
  EXPECT_TRUE(window.SavedMaximized());
  EXPECT_EQ(window.SavedBounds().left, 100);
  EXPECT_EQ(window.SavedBounds().bottom, 420) << "the normal position, not the maximized one";
  EXPECT_THAT(browser->Calls(),
              ElementsAre("state restore", "pos bottom 0,0 0x0 NOACTIVATE", "text * " + caption))
      << "first restored from maximized, then shrunk";
  EXPECT_FALSE(IsZoomed(h));

  browser->ClearReceived();
  window.Restore();
  // The bounds come before the maximizing, so they become the position the window returns to when
  // the user later un-maximizes it. The z-order call after it carries NOMOVE and NOSIZE, which
  // keeps it from resizing the maximized window. The caption comes last, as in the normal round
  // trip.
  EXPECT_THAT(browser->Calls(),
              ElementsAre("pos top 100,120 400x300 NOZORDER|NOACTIVATE", "state maximize",
                          "pos top 0,0 0x0 NOMOVE|NOSIZE|NOACTIVATE", "text " + caption))
      << "one placement (the normal position, then the state), then the z-order";
  EXPECT_TRUE(IsZoomed(h));
  // GetWindowPlacement requires the length field to be filled in before the call.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(h, &placement);
  EXPECT_EQ(placement.rcNormalPosition.left, 100);
  EXPECT_EQ(placement.rcNormalPosition.right, 500);
}

// A placement's normal position is in work-area coordinates on Windows; the saved bounds (and the
// properties a later run reads) are in screen coordinates, and the put-back's placement is in
// work-area coordinates again. Wine reports screen coordinates and no offset, so the offset is
// played. The normal position is what a maximized window gets back; a window neither minimized
// nor maximized gets back its window rectangle, which is in screen coordinates already.
POINT TaskbarAtTheTop(const RECT&) { return POINT{0, 40}; }

// One combination of window style and state. The two flags decide which source the bounds come
// from and whether the offset applies to it.
struct TOffsetCase {
  const char* name;
  bool toolWindow;
  bool maximized;
  int top;  // of the bounds saved and put back
};

void PrintTo(const TOffsetCase& c, std::ostream* os) { *os << c.name; }

class WorkAreaOffset : public TrackingTest, public ::testing::WithParamInterface<TOffsetCase> {
protected:
  // The offset source is set outside the fixture object, so it is reset here, where it also
  // happens after a failed assertion. Otherwise later tests would run with the 40 pixel offset.
  void TearDown() override {
    SetWorkAreaOffsetSource(nullptr);
    TrackingTest::TearDown();
  }
};

// The window stands at top 120 and the played offset is 40. Only the maximized ordinary window is
// saved from its placement with the offset added, 120 + 40 = 160. For a maximized tool window the
// placement is already in screen coordinates, so it stays 120. The two windows that aren't
// maximized are saved from their window rectangle, also 120.
TEST_P(WorkAreaOffset, SavedBoundsAreInScreenCoordinates) {
  SetWorkAreaOffsetSource(&TaskbarAtTheTop);
  auto browser = Browser("Page" + kSuffix, TToolbar::None, GetParam().maximized);
  const HWND h = browser->Handle();
  if (GetParam().toolWindow)
    SetWindowLongPtrW(h, GWL_EXSTYLE, GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  TIEWindow window(h);
  window.Suppress();
  const int top = GetParam().top;
  EXPECT_EQ(window.SavedBounds().left, 100);
  EXPECT_EQ(window.SavedBounds().top, top);
  EXPECT_EQ(window.SavedBounds().bottom, top + 300);
  // The bounds are also stored as window properties, with the number itself in place of a handle,
  // so they can be read back without this object.
  EXPECT_EQ(reinterpret_cast<INT_PTR>(GetPropW(h, SuppressionProps::kSavedTop)), top)
      << "a later run puts it back with SetWindowPos too";
  // The rest checks the put-back of windows that aren't maximized. A normal window saved at 120 is
  // placed at 120 - 40 = 80, the work-area value, while a tool window is placed at 120 because no
  // offset applies to it.
  if (GetParam().maximized) return;
  browser->ClearReceived();
  window.Restore();
  // The placement's normal position is in work-area coordinates, which Wine applies as screen
  // coordinates: the rectangle shows as it was asked for.
  std::vector<std::string> expected =
      PutBackCalls("100," + std::to_string(GetParam().toolWindow ? top : top - 40));
  expected.push_back("text Page" + kSuffix);
  EXPECT_THAT(browser->Calls(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkAreaOffset,
                         ::testing::Values(TOffsetCase{"MaximizedWindow", false, true, 160},
                                           TOffsetCase{"MaximizedToolWindow", true, true, 120},
                                           TOffsetCase{"NormalWindow", false, false, 120},
                                           TOffsetCase{"ToolWindow", true, false, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two monitors side by side (as the offsets have them; Wine has one here): the primary, left of x
// 512, with its taskbar at the bottom, and a
// second one with its taskbar at the top, 40 pixels high. A window's placement gives its normal
// position in the work-area coordinates of the monitor that holds it, as Windows does.
POINT SecondMonitorsTaskbarAtTheTop(const RECT& r) {
  // The left edge alone picks the monitor: 560 gives the 40 pixel offset, 100 gives none. As the
  // offset is purely vertical, adding or removing it can't change which monitor is picked.
  return r.left >= 512 ? POINT{0, 40} : POINT{0, 0};
}
BOOL WINAPI PlacementOnTwoMonitors(HWND window, WINDOWPLACEMENT* placement) {
  // The real placement is read first and then shifted by the offset, so a screen top of 120 is
  // reported as 80. All other fields stay as the system filled them in.
  if (!GetWindowPlacement(window, placement)) return FALSE;
  const POINT offset = SecondMonitorsTaskbarAtTheTop(placement->rcNormalPosition);
  OffsetRect(&placement->rcNormalPosition, -offset.x, -offset.y);
  return TRUE;
}

// A window maximized with its normal bounds on the second monitor: pushed away it sits on the
// primary one, yet its bounds are those of the second monitor, saved and put back exactly.
TEST_F(TrackingTest, BoundsOnASecondMonitorWhoseWorkAreaStartsElsewhereComeBackExactly) {
  // Both hooks have to agree. The reader takes 40 off the normal position and the offset source
  // lets Suppress add it again. If the offset were looked up for the monitor the pushed window
  // sits on, it would be 0 and the saved top would be 80.
  SetWorkAreaOffsetSource(&SecondMonitorsTaskbarAtTheTop);
  SetPlacementReader(&PlacementOnTwoMonitors);
  TFakeBrowserOptions options;
  options.title = "Page" + kSuffix;
  options.bounds = RECT{560, 120, 960, 420};
  options.maximized = true;
  auto browser = Browser(options);
  const HWND h = browser->Handle();
  TIEWindow window(h);
  window.Suppress();
  ASSERT_TRUE(window.Suppressed());
  // Copied before Restore, so the checks below describe what Suppress saved.
  const RECT saved = window.SavedBounds();
  window.Restore();
  SetPlacementReader(nullptr);
  SetWorkAreaOffsetSource(nullptr);
  EXPECT_EQ(saved.left, 560);
  EXPECT_EQ(saved.top, 120) << "in screen coordinates";
  EXPECT_EQ(saved.bottom, 420);
  EXPECT_TRUE(IsZoomed(h));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ASSERT_TRUE(GetWindowPlacement(h, &placement));
  EXPECT_EQ(placement.rcNormalPosition.left, 560);
  // Restore turned the saved 120 back into 120 - 40 = 80 for the placement. This reads the
  // system's value directly, without the replaced reader, so the shift seen here is the one
  // Restore made.
  EXPECT_EQ(placement.rcNormalPosition.top, 80) << "in the second monitor's work-area coordinates";
  EXPECT_EQ(placement.rcNormalPosition.bottom, 380);
}

// Three situations for Activate: suppressed and minimized, minimized only, and neither. The log is
// cleared just before each call, so the minimizing done by the test isn't taken for something
// Activate did.
TEST_F(TrackingTest, ActivateRestoresAMinimizedWindowUnlessSuppressed) {
  auto browser = Browser("Page" + kSuffix);
  const HWND h = browser->Handle();
  TIEWindow window(h);

  window.Suppress();
  ShowWindow(h, SW_MINIMIZE);
  browser->ClearReceived();
  window.Activate();
  EXPECT_THAT(browser->Calls(), IsEmpty())
      << "a suppressed window is not activated, even minimized";
  EXPECT_TRUE(IsIconic(h));

  window.Restore();
  // Minimized again after Restore, so that the next Activate meets a minimized window that is no
  // longer suppressed. The ASSERT below confirms this starting point.
  ShowWindow(h, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(h));
  browser->ClearReceived();
  window.Activate();
  EXPECT_EQ(browser->Received(WM_SYSCOMMAND).size(), 1u);
  // The window is brought back through the system command a user's click on Restore would send,
  // not by a direct change of its state.
  EXPECT_EQ(browser->Received(WM_SYSCOMMAND).at(0).wParam, static_cast<WPARAM>(SC_RESTORE));
  EXPECT_FALSE(IsIconic(h));
  EXPECT_EQ(GetForegroundWindow(), h);

  browser->ClearReceived();
  window.Activate();
  EXPECT_THAT(browser->Received(WM_SYSCOMMAND), IsEmpty()) << "not minimized: no restore command";
}

// The zoomed state is checked straight after the call, so the command has to be sent and waited
// for; a posted message might not have been handled yet.
TEST_F(TrackingTest, SendSysCommandSendsOnlyToAnExistingWindow) {
  auto browser = Browser("Page" + kSuffix);
  TIEWindow window(browser->Handle());
  window.SendSysCommand(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_THAT(browser->Calls(), ElementsAre("sys maximize"));
  EXPECT_TRUE(IsZoomed(browser->Handle())) << "carried out before the call returns";

  // The object outlives its window here and keeps the old handle. Exists() has to ask the system
  // about that handle, and SendSysCommand has to send nothing.
  DestroyWindow(browser->Handle());
  browser->ClearReceived();
  window.SendSysCommand(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(window.Exists());
  EXPECT_THAT(browser->Calls(), IsEmpty());
}

// The destroyed window makes the read of the placement fail. Suppress must then leave the object
// unsuppressed with its zero bounds, because a later Restore, or the destructor, acts on the
// suppressed state and would use whatever was saved.
TEST_F(TrackingTest, SuppressDoesNothingWhenThePlacementCannotBeRead) {
  auto browser = Browser("Page" + kSuffix);
  TIEWindow window(browser->Handle());
  DestroyWindow(browser->Handle());
  window.Suppress();
  EXPECT_FALSE(window.Suppressed()) << "no made-up rectangle is saved for a later restore";
  EXPECT_EQ(window.SavedBounds().right, 0);
}

TEST_F(TrackingTest, DestroyingASuppressedObjectPutsTheWindowBack) {
  const std::string caption = "Page" + kSuffix;
  auto browser = Browser(caption);
  {
    TIEWindow window(browser->Handle());
    window.Suppress();
    // Cleared while the object is still alive, so the calls compared after the block are those
    // made by its destructor. They are the same list an explicit Restore makes.
    browser->ClearReceived();
  }
  EXPECT_THAT(browser->Calls(), ElementsAreArray(RestoreCalls(caption)));
  EXPECT_EQ(browser->Title(), caption);

  browser->ClearReceived();
  { TIEWindow window(browser->Handle()); }
  EXPECT_THAT(browser->Calls(), IsEmpty()) << "an object that is not suppressed changes nothing";
  EXPECT_TRUE(browser->Exists()) << "destroying the object never closes the window";
}

// The lookup ignores case, so "ad" finds "Ad", and a shorter probe such as "A" doesn't match a
// longer entry. Add returns the index of the new entry, here 1 for the second. An empty probe
// needs its own check in a list that deals in prefixes, because an empty string is a prefix of
// everything.
TEST(CaptionList, EmptyStringsMatchOnlyEmptyStrings) {
  TIECaptionList list;
  EXPECT_EQ(list.IndexOf(""), -1);
  list.Add("Ad");
  EXPECT_EQ(list.IndexOf(""), -1) << "the empty probe is no prefix of a caption";
  EXPECT_EQ(list.Add(""), 1);
  EXPECT_EQ(list.IndexOf(""), 1);
  EXPECT_EQ(list.IndexOf("ad"), 0);
  EXPECT_EQ(list.IndexOf("A"), -1);
  TStringList plain;
  plain.Add("");
  EXPECT_EQ(plain.IndexOf(""), 0);
  EXPECT_EQ(plain.IndexOf(" "), -1);
}

}  // namespace

namespace {
// Windows' placement of a window snapped to the left half of the screen: its normal position is
// the floating rectangle from before the snap, and showCmd says normal.
BOOL WINAPI SnappedPlacement(HWND window, WINDOWPLACEMENT* placement) {
  // The real read fills in the whole structure, and then just the two fields that matter for a
  // snapped window are replaced. The rectangle has the same size as the test window but another
  // position, so using it by mistake shows up as a moved window.
  if (!GetWindowPlacement(window, placement)) return FALSE;
  placement->showCmd = SW_SHOWNORMAL;
  placement->rcNormalPosition = RECT{300, 200, 700, 500};
  return TRUE;
}
}  // namespace

// A window neither minimized nor maximized goes back where it actually was, not to the normal
// position Windows keeps for it: a snapped window comes back snapped. (Wine has no snapping: the
// placement is replaced.)
TEST_F(TrackingTest, ASnappedWindowComesBackAtItsSnappedPlace) {
  auto browser = Browser("Ad" + kSuffix);
  // The actual rectangle is taken before anything is pushed, and the end of the test compares
  // against it. Had Suppress saved the normal position, the window would come back at 300,200.
  RECT snapped{};
  GetWindowRect(browser->Handle(), &snapped);
  TIEWindow window(browser->Handle());
  SetPlacementReader(&SnappedPlacement);
  window.Suppress();
  // The replaced reader covers Suppress alone; Restore runs with the real one.
  SetPlacementReader(nullptr);
  ASSERT_TRUE(window.Suppressed());
  window.Restore();
  RECT now{};
  GetWindowRect(browser->Handle(), &now);
  EXPECT_TRUE(EqualRect(&now, &snapped))
      << now.left << "," << now.top << "-" << now.right << "," << now.bottom;
}

namespace {
// A busy browser that carries out the push while the rest of the window's state is read: the push
// lands as the placement is read.
HWND pushLandsOnRead = nullptr;
BOOL WINAPI PushLandsWhilePlacementIsRead(HWND window, WINDOWPLACEMENT* placement) {
  // The move comes before the read, so the caller receives a placement taken after the push, while
  // any rectangle it fetched earlier still shows the old place.
  if (window == pushLandsOnRead) SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE);
  return GetWindowPlacement(window, placement);
}
}  // namespace

// A window that came back keeps the place it was seen at as its bounds: a push that lands while
// the rest of its state is read does not make the pushed rectangle its bounds.
TEST_F(TrackingTest, APushLandingWhileAWindowThatCameBackIsReadLeavesItsBounds) {
  auto browser = Browser("Ad" + kSuffix);
  const HWND h = browser->Handle();
  TIEWindow window(h);
  window.Suppress();
  ASSERT_TRUE(window.Suppressed());
  window.KeepAway();  // seen where the push put it
  // Its page moves it back.
  ASSERT_TRUE(SetWindowPos(h, nullptr, 150, 160, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE));
  pushLandsOnRead = h;
  SetPlacementReader(&PushLandsWhilePlacementIsRead);
  // This call finds the window at 150,160, away from where the push had put it, and takes that as
  // its new bounds. The push lands during the placement read inside the same call, so a rectangle
  // fetched again afterwards would be the empty one at 0,0.
  window.KeepAway();
  SetPlacementReader(nullptr);
  pushLandsOnRead = nullptr;
  const RECT saved = window.SavedBounds();
  EXPECT_EQ(saved.left, 150);
  EXPECT_EQ(saved.top, 160);
  EXPECT_EQ(saved.right - saved.left, 400);
  EXPECT_EQ(saved.bottom - saved.top, 300);
}

// A window whose place lies on no monitor now (one unplugged since) comes back onto the nearest
// one, inside its work area, at its size.
TEST_F(TrackingTest, AWindowWhosePlaceIsOnNoMonitorNowComesBackOntoTheNearest) {
  TFakeBrowserOptions options;
  options.title = "Ad" + kSuffix;
  options.bounds = RECT{5000, 150, 5400, 450};
  auto browser = Browser(options);
  const HWND h = browser->Handle();
  // Guards the premise: on a desktop wide enough to reach x = 5000 the window would simply return
  // to its place and the test would prove nothing.
  ASSERT_EQ(MonitorFromWindow(h, MONITOR_DEFAULTTONULL), nullptr)
      << "the fixture's place is on a monitor";
  TIEWindow window(h);
  window.Suppress();
  ASSERT_TRUE(window.Suppressed());
  window.Restore();
  RECT now{};
  GetWindowRect(h, &now);
  MONITORINFO info{};
  // GetMonitorInfoW needs the size field set beforehand and fails without it.
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_NE(MonitorFromWindow(h, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(now.right - now.left, 400);
  EXPECT_EQ(now.bottom - now.top, 300);
  // The window lay to the right of the monitor, so its right edge lands on the work area's right
  // edge. With a work area ending at 1024, for example, it would span 624 to 1024. The top stays
  // at 150, since only the direction that was outside needs moving.
  EXPECT_EQ(now.right, info.rcWork.right) << "moved in from the side where it was";
  EXPECT_EQ(now.top, 150);
}
