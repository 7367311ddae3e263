// Browser windows in every state, in helper processes as real browsers are: hidden, minimized,
// and a handle that a new window is given after the tracked one is gone. Each comes back exactly
// as it was, and nothing of ours reaches a window we did not push away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "TrackingTestKit.h"
#include "ui/Text.h"

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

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

// Pushes a pop-up away and has it put back, by the same run or by the next one after a killed
// run (the parameter).
class ThisOrNextRun : public TrackingTest, public ::testing::WithParamInterface<bool> {
protected:
  bool Killed() const { return GetParam(); }
  void Suppress(THelperBrowser& browser) {
    if (Killed()) {
      SuppressInKilledRun(browser.Handle());
    } else {
      TrackSettled(list, browser.Handle());
      ASSERT_TRUE(list.Items(0).Suppressed());
    }
    ASSERT_TRUE(browser.Answers());
  }
  // Lets "Ad" through: this run's next pass puts it back, or the next run's repair does.
  void PutBack(THelperBrowser& browser) {
    list.ExcludeList().Add("Ad");
    if (Killed())
      list.AddWindow(browser.Handle());
    else
      list.Update();
    ASSERT_TRUE(SettleTitles(list, browser));
    ASSERT_TRUE(browser.Answers());
  }

  TIEWindowList list;
};

INSTANTIATE_TEST_SUITE_P(Runs, ThisOrNextRun, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "NextRunAfterAKill" : "ThisRun");
});

// The browser hides a window while we keep it pushed away (a closing tab, a page that hides
// itself): putting it back leaves it hidden.
TEST_P(ThisOrNextRun, AWindowItsBrowserHidWhileSuppressedStaysHiddenWhenPutBack) {
  THelperBrowser browser("Ad" + kSuffix);
  const HWND h = browser.Handle();
  ASSERT_NO_FATAL_FAILURE(Suppress(browser));
  HideFromOutside(browser);
  ASSERT_NO_FATAL_FAILURE(PutBack(browser));
  EXPECT_FALSE(IsWindowVisible(h));
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 400) << "the saved size is put back all the same";
  EXPECT_EQ(browser.WideTitle(), L"Ad - Microsoft Internet Explorer");
}

// --- minimized ---

// Where a minimized window comes up when the user restores it (without activating it here).
// Its normal position itself cannot be read from outside: Wine reports another process's window
// placement with the window's current rectangle.
RECT RectWhenRestored(THelperBrowser& browser) {
  ShowWindowAsync(browser.Handle(), SW_SHOWNOACTIVATE);
  RECT r{};
  if (browser.Answers()) GetWindowRect(browser.Handle(), &r);
  return r;
}

// The fake browser's bounds, where it is created.
const RECT kBounds{100, 120, 500, 420};

::testing::AssertionResult AtTheBrowsersBounds(const RECT& r) {
  if (EqualRect(&r, &kBounds)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "at " << r.left << "," << r.top << " " << r.right << "," << r.bottom;
}

// A minimized pop-up is pushed to the bottom and marked, but neither moved nor sized: its
// normal position is what the user gets when they restore it. Put back, it is still minimized,
// and restoring it gives its bounds. (Wine
// keeps a minimized window's normal position when it is moved, which Windows does not; the
// requests the window receives show what either would do.)
TEST_P(ThisOrNextRun, AMinimizedWindowComesBackMinimizedWithItsNormalPosition) {
  THelperBrowser browser("Ad" + kSuffix, "minimized");
  const HWND h = browser.Handle();
  ASSERT_TRUE(IsIconic(h));
  const size_t before = browser.Calls().size();
  ASSERT_NO_FATAL_FAILURE(Suppress(browser));
  EXPECT_EQ(browser.WideTitle(), L"* Ad - Microsoft Internet Explorer");
  ASSERT_NO_FATAL_FAILURE(PutBack(browser));

  EXPECT_TRUE(IsIconic(h));
  EXPECT_EQ(browser.WideTitle(), L"Ad - Microsoft Internet Explorer");
  const std::vector<std::string> all = browser.Calls();
  const std::vector<std::string> calls(all.begin() + static_cast<long>(before), all.end());
  // (The coordinates of a request with NOMOVE|NOSIZE are ignored; Wine fills them in.)
  EXPECT_THAT(calls,
              ElementsAre(AllOf(StartsWith("pos bottom "), EndsWith(" NOMOVE|NOSIZE|NOACTIVATE")),
                          "text * Ad - Microsoft Internet Explorer",
                          AllOf(StartsWith("pos top "), EndsWith(" NOMOVE|NOSIZE|NOACTIVATE")),
                          "text Ad - Microsoft Internet Explorer"))
      << "to the bottom and back in the z-order only";
  EXPECT_TRUE(AtTheBrowsersBounds(RectWhenRestored(browser)));
}

// The user minimizes a window while it is pushed away, from its taskbar button: put back, it
// stays minimized, and restoring it gives the bounds it had before it was pushed away, not the
// pushed-away rectangle.
TEST_P(ThisOrNextRun, AWindowMinimizedWhileSuppressedComesBackMinimizedWithItsBounds) {
  THelperBrowser browser("Ad" + kSuffix);
  const HWND h = browser.Handle();
  ASSERT_NO_FATAL_FAILURE(Suppress(browser));
  ShowWindowAsync(h, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(browser.Answers());
  ASSERT_TRUE(IsIconic(h));
  ASSERT_NO_FATAL_FAILURE(PutBack(browser));

  EXPECT_TRUE(IsIconic(h));
  EXPECT_EQ(browser.WideTitle(), L"Ad - Microsoft Internet Explorer");
  EXPECT_TRUE(AtTheBrowsersBounds(RectWhenRestored(browser)));
}

// The same in process, where Wine carries out a placement as Windows does everywhere: put back,
// the window is never shown out of the minimized state (no flash, no raise above the user's
// windows), and restoring it gives its bounds, maximized if it was maximized when it was pushed
// away.
class MinimizedWhilePushedAway : public TrackingTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Cases, MinimizedWhilePushedAway, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Maximized" : "Normal");
});

TEST_P(MinimizedWhilePushedAway, ComesBackMinimizedWithoutAFlashAndRestoresAsItWas) {
  const bool maximized = GetParam();
  auto browser = Browser("Ad" + kSuffix, TToolbar::None, maximized);
  const HWND h = browser->Handle();
  TIEWindowList list;
  TrackSettled(list, h);
  ASSERT_TRUE(list.Items(0).Suppressed());
  ShowWindow(h, SW_SHOWMINNOACTIVE);  // the user, from its taskbar button
  ASSERT_TRUE(IsIconic(h));
  browser->ClearReceived();

  list.RestoreAll();
  EXPECT_TRUE(IsIconic(h));
  EXPECT_EQ(browser->WideTitle(), L"Ad - Microsoft Internet Explorer");
  for (const std::string& call : browser->Calls()) {
    EXPECT_THAT(call, Not(AnyOf(StartsWith("state "), HasSubstr("SHOWWINDOW"))))
        << "shown out of the minimized state";
    EXPECT_THAT(call, Not(StartsWith("pos top 100,120"))) << "moved while minimized";
  }

  ShowWindow(h, SW_RESTORE);
  EXPECT_EQ(IsZoomed(h) != 0, maximized);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(h, &placement);
  EXPECT_TRUE(AtTheBrowsersBounds(placement.rcNormalPosition));
}

// --- a handle given to a new window ---

// A new hidden top-level window of the class, in this thread, whose handle is exactly `old`, a
// window already destroyed; nullptr with the reason otherwise. Wine hands user handles out of
// one table shared by every process, from a last-in-first-out free list, with a 16-bit
// generation per slot that grows by one at each allocation (1 to 0xfffe, then 1 again): the old
// value comes back once its slot has been allocated about 65,000 more times. Menus share that
// table and cost one server call each, so they cycle the slot up to one generation short, and
// the window takes it next. Nothing else may allocate a user handle meanwhile (register the
// class before); menus that take other slots on the way are held until the end, so that the old
// slot comes to the head of the free list.
HWND CreateWindowWithHandle(HWND old, const char* className, std::string& reason) {
  const DWORD target = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(old));
  const WORD index = LOWORD(target);
  const WORD generation = HIWORD(target);
  if (generation == 0 || generation == 0xFFFF || IsWindow(old)) {
    reason = "not the handle of a destroyed window";
    return nullptr;
  }
  const WORD before = generation == 1 ? 0xFFFE : static_cast<WORD>(generation - 1);
  std::vector<HMENU> held;
  HWND window = nullptr;
  reason = "the slot did not reach the generation before the old one in one wrap";
  for (long allocations = 0; allocations < 0xFFFE + 600; ++allocations) {
    const HMENU menu = CreateMenu();
    if (!menu) {
      reason = "CreateMenu failed";
      break;
    }
    const DWORD value = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(menu));
    if (LOWORD(value) != index) {
      held.push_back(menu);
      if (held.size() < 512) continue;
      reason = "another process holds the old handle's slot";
      break;
    }
    DestroyMenu(menu);
    if (HIWORD(value) != before) continue;
    window = CreateWindowExW(0, Widen(className).c_str(), L"", WS_OVERLAPPED, 0, 0, 100, 100,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window && static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(window)) != target) {
      DestroyWindow(window);
      window = nullptr;
      reason = "another allocation took the slot before the window";
    }
    break;
  }
  for (HMENU menu : held) DestroyMenu(menu);
  return window;
}

// A suppressed window is destroyed and its handle is given to a new, unrelated window (of the
// same class, of another program) before the next pass: the entry is dropped without moving,
// showing or retitling the new window.
TEST_F(WindowStates, AHandleGivenToANewWindowIsNotPutBack) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"IEFrame";
  ASSERT_TRUE(RegisterClassExW(&wc));
  TIEWindowList list;
  HWND old = nullptr;
  std::unique_ptr<TIEWindow> row;  // an entry that is not suppressed, as a row's is
  {
    THelperBrowser browser("Ad" + kSuffix);
    old = browser.Handle();
    row = std::make_unique<TIEWindow>(old);
    TrackSettled(list, old);
    ASSERT_TRUE(list.Items(0).Suppressed());
    ASSERT_TRUE(SettleTitles(list, browser));
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(old, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, &ignored);
    ASSERT_FALSE(IsWindow(old));
  }
  std::string reason;
  const HWND fresh = CreateWindowWithHandle(old, "IEFrame", reason);
  ASSERT_NE(fresh, nullptr) << reason;
  SetWindowTextW(fresh, L"* Unrelated");
  SetWindowPos(fresh, HWND_TOP, 10, 20, 200, 150, SWP_NOACTIVATE | SWP_SHOWWINDOW);

  list.Update();
  EXPECT_EQ(list.Count(), 0) << "the window tracked is gone";
  RECT r{};
  GetWindowRect(fresh, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right - r.left, 200) << "not given the bounds of the window that was suppressed";
  EXPECT_EQ(WideTitleOf(fresh), L"* Unrelated") << "neither retitled nor unmarked";

  EXPECT_FALSE(row->Exists());
  ASSERT_NE(GetForegroundWindow(), fresh);
  row->Activate();  // a double-click on the row
  EXPECT_NE(GetForegroundWindow(), fresh) << "not brought to the front";
  row->SendSysCommand(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(fresh)) << "not closed";
  DestroyWindow(fresh);
}

}  // namespace
