// The window list: recognising browser windows, the update pass and its rule lists, closing,
// range errors, the destructor, and a browser that stops answering.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>
#include "TrackingTestKit.h"
#include "ui/Exceptions.h"
#include "ui/WindowEnum.h"
#include "ui/Text.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The list is a fixture member, so it outlives the fake browsers a test body holds as locals: they
// are destroyed first, and the list's destructor then runs over entries whose windows are already
// gone.
class WindowList : public TrackingTest {
protected:
  // Tracks the browser with a fresh entry and returns its index.
  int Track(TFakeBrowser& browser) {
    // The returned index is right only for a window not yet in the list. A second AddWindow of a
    // tracked window adds nothing, and Count() - 1 would then name whichever entry is last.
    list.AddWindow(browser.Handle());
    return list.Count() - 1;
  }

  TIEWindowList list;
};

// --- recognising browser windows ---

struct TClassCase {
  // Also serves as the generated test's name, so it may hold only characters googletest accepts
  // there (letters, digits, underscore) and must be unique among the cases.
  const char* className;
  bool browser;
};

// Found by googletest through argument-dependent lookup; without it a failing case would be shown
// as the raw bytes of the struct.
void PrintTo(const TClassCase& c, std::ostream* os) { *os << c.className; }

class BrowserClass : public ::testing::TestWithParam<TClassCase> {};

// The window stays hidden, so the two accepted classes must be recognised by class name alone,
// whatever the window's visibility.
TEST_P(BrowserClass, OnlyTheTwoClassNamesExactly) {
  TFakeBrowserOptions options;
  options.className = GetParam().className;
  options.visible = false;
  TFakeBrowser window(options);
  EXPECT_EQ(IsBrowserWindow(window.Handle()), GetParam().browser);
}

// The refused names are near misses: other letter case, one character too many at either end, one
// too few, and the class of the toolbar host child.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserClass,
    ::testing::Values(TClassCase{"IEFrame", true}, TClassCase{"CabinetWClass", true},
                      TClassCase{"ieframe", false}, TClassCase{"IEFRAME", false},
                      TClassCase{"cabinetwclass", false}, TClassCase{"IEFrame2", false},
                      TClassCase{"IEFram", false}, TClassCase{"XCabinetWClass", false},
                      TClassCase{"WorkerW", false}),
    [](const auto& info) { return std::string(info.param.className); });

TEST(BrowserClassOfNoWindow, IsNoBrowser) { EXPECT_FALSE(IsBrowserWindow(nullptr)); }

TEST(WindowEnumeration, DeliversHiddenAndVisibleWindowsOfTheDesktop) {
  TFakeBrowserOptions options;
  options.visible = false;
  TFakeBrowser hidden(options);
  options.visible = true;
  TFakeBrowser shown(options);
  int seen = 0;
  // Each comparison adds 0 or 1, so a window that is missed leaves the sum at 1 and one delivered
  // twice takes it to 3. Other windows of the desktop add nothing.
  EnumTopLevelWindows([&](HWND h) { seen += (h == hidden.Handle()) + (h == shown.Handle()); });
  EXPECT_EQ(seen, 2);
  EXPECT_THROW(EnumTopLevelWindows([](HWND) { throw ERangeError("stop"); }), ERangeError)
      << "an exception of the visitor comes out after EnumWindows has returned";
}

// --- the list itself ---

TEST_F(WindowList, EmptyListDoesNothing) {
  EXPECT_EQ(list.Count(), 0);
  // A pass over no entries must neither fail nor pick up windows by itself; entries come in only
  // through AddWindow.
  list.Update();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ExcludeList().Count(), 0);
  EXPECT_EQ(list.IncludeList().Count(), 0);
}

TEST_F(WindowList, AddWindowAppendsEachWindowOnce) {
  auto a = Browser("A" + kSuffix);
  auto b = Browser("B" + kSuffix);
  list.AddWindow(a->Handle());
  list.AddWindow(b->Handle());
  // Adding a window again must neither append it nor move it: it keeps index 0.
  list.AddWindow(a->Handle());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).Handle(), a->Handle());
  EXPECT_EQ(list.Items(1).Handle(), b->Handle());
  // Caption() is the full title with its suffix, whereas the rule lists are given the display
  // caption without it, as in "Page" for a window titled "Page" + kSuffix.
  EXPECT_EQ(list.Items(1).Caption(), "B" + kSuffix);
}

TEST_F(WindowList, BadIndexesRaiseARangeErrorBeforeChangingAnything) {
  auto browser = Browser("Ad" + kSuffix);
  Track(*browser);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  // Forgets the calls of the suppression just made, so that the check for an empty record below
  // sees only what the bad indexes cause.
  browser->ClearReceived();
  try {
    list.Items(5);
    FAIL() << "no range error";
  } catch (const ERangeError& error) {
    // The message has to carry the index asked for, directly after the opening bracket.
    EXPECT_THAT(error.what(), HasSubstr("(5,"));
  }
  EXPECT_THROW(list.Items(-1), ERangeError);
  // With one entry, 1 is the first index past the end, the boundary where an off-by-one check
  // would let the call through.
  EXPECT_THROW(list.Items(1), ERangeError);
  EXPECT_THROW(list.CloseWindow(1), ERangeError);
  EXPECT_THROW(list.CloseWindow(-1), ERangeError);
  EXPECT_THROW(list.DeleteWindow(1), ERangeError);
  EXPECT_THROW(list.DeleteWindow(-3), ERangeError);
  // The index must be checked before the entry is restored, closed or dropped: the entry is still
  // there and suppressed, and its window has received nothing.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Items(0).Suppressed());
  EXPECT_THAT(browser->Calls(), IsEmpty());
  EXPECT_TRUE(browser->Exists());
}

// --- the update pass: steps 5 and 6 ---

struct TRuleCase {
  const char* name;
  bool popup;
  // A pop-up is looked up in the exclude list, an ordinary window in the include list. When this
  // is false the list still gets the rule "Other", so a list that is not empty but does not match
  // is what gets tested.
  bool inList;  // the window's display caption is in the list of its kind
  bool suppressedBefore;
  const char* action;  // "none", "suppress", "restore"
};

void PrintTo(const TRuleCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one WindowList already has.
class UpdateRules : public WindowList, public ::testing::WithParamInterface<TRuleCase> {};

TEST_P(UpdateRules, SuppressOrRestoreByKindAndRuleList) {
  const TRuleCase& c = GetParam();
  const std::string caption = "Page" + kSuffix;
  auto browser = Browser(caption, c.popup ? TToolbar::None : TToolbar::Visible);
  Track(*browser);
  // This reference is used after Update(), which is sound only while the entry stays in the list;
  // hence the count is asserted before the window is looked at again.
  TIEWindow& window = list.Items(0);
  // Suppresses directly rather than through a pass, since for some rows the rules would not have a
  // pass suppress the window at all.
  if (c.suppressedBefore) window.Suppress();
  (c.popup ? list.ExcludeList() : list.IncludeList()).Add(c.inList ? "Page" : "Other");
  browser->ClearReceived();

  list.Update();

  ASSERT_EQ(list.Count(), 1);
  // Held as a std::string so that the comparisons below compare text and not pointers.
  const std::string action = c.action;
  if (action == "none") {
    // A window already in the state its rules ask for must get no call at all, not even a repeat
    // of the earlier ones.
    EXPECT_THAT(browser->Calls(), IsEmpty());
    EXPECT_EQ(window.Suppressed(), c.suppressedBefore);
  } else if (action == "suppress") {
    EXPECT_THAT(browser->Calls(), ElementsAreArray(SuppressCalls(caption)));
    EXPECT_TRUE(window.Suppressed());
  } else {
    EXPECT_THAT(browser->Calls(), ElementsAreArray(RestoreCalls(caption)));
    EXPECT_FALSE(window.Suppressed());
  }
}

// The eight rows are the full product of the three flags. The wanted state is suppressed when
// popup and inList differ, and an action follows only when that is not the state before.
// OrdinaryListedShown: popup false, inList true, so suppression is wanted; it was shown, so the
// action is "suppress".
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateRules,
    ::testing::Values(TRuleCase{"PopupExemptSuppressed", true, true, true, "restore"},
                      TRuleCase{"PopupExemptShown", true, true, false, "none"},
                      TRuleCase{"PopupNotExemptShown", true, false, false, "suppress"},
                      TRuleCase{"PopupNotExemptSuppressed", true, false, true, "none"},
                      TRuleCase{"OrdinaryListedShown", false, true, false, "suppress"},
                      TRuleCase{"OrdinaryListedSuppressed", false, true, true, "none"},
                      TRuleCase{"OrdinaryNotListedSuppressed", false, false, true, "restore"},
                      TRuleCase{"OrdinaryNotListedShown", false, false, false, "none"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rules are set so that either kind of window would be suppressed once settled: the exclude
// list does not exempt it as a pop-up, and the include list names it as an ordinary window. Only
// its loading state, which an address as title gives it despite the suffix, keeps it untouched.
TEST_F(WindowList, ALoadingWindowIsNeverSuppressed) {
  auto browser = Browser("http://ads.example/pop" + kSuffix);
  Track(*browser);
  list.ExcludeList().Add("Other");
  list.IncludeList().Add("http://ads.example/pop");
  list.Update();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Items(0).Loading());
  EXPECT_FALSE(list.Items(0).Suppressed());
  EXPECT_THAT(browser->Calls(), IsEmpty());
}

// --- the update pass: steps 1 to 3 in practice ---

TEST_F(WindowList, AChangedDisplayCaptionDropsTheEntryWhichComesBackAfresh) {
  const std::string caption = "Ad" + kSuffix;
  auto browser = Browser(caption);
  auto other = Browser("Other" + kSuffix, TToolbar::Visible);
  Track(*browser);
  Track(*other);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  // The browser sets a title of its own.
  const std::string moved = "Ad moved on" + kSuffix;
  SetWindowTextW(browser->Handle(), Widen(moved).c_str());
  // Clears the record after the title change, because SetWindowTextW reaches the window as a
  // WM_SETTEXT and would be recorded like a call of the list.
  browser->ClearReceived();

  list.Update();
  ASSERT_EQ(list.Count(), 1) << "dropped";
  EXPECT_EQ(list.Items(0).Handle(), other->Handle()) << "later entries move down";
  EXPECT_THAT(browser->Calls(), ElementsAreArray(PutBackCalls()))
      << "put back in place, its new title left as the browser set it";

  // Moves the clock on so that the creation tick checked below can only come from the new entry,
  // not from the one that was dropped.
  g_fakeTick += 500;
  list.AddWindow(browser->Handle());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1).Handle(), browser->Handle()) << "tracked afresh at the end";
  EXPECT_EQ(list.Items(1).CreatedTick(), g_fakeTick);
  browser->ClearReceived();
  list.Update();
  EXPECT_TRUE(list.Items(1).Suppressed()) << "still a pop-up that is not exempted";
  EXPECT_THAT(browser->Calls(), ElementsAreArray(SuppressCalls(moved)));
}

// A title without the suffix counts as loading at first. When the real title arrives before 4000
// ms, the display caption is "Ad" before and after, yet the entry is dropped rather than settled
// in place, and the next AddWindow starts a new one.
TEST_F(WindowList, ALoadingWindowThatSettlesEarlyIsTrackedAfresh) {
  auto browser = Browser("Ad");
  Track(*browser);
  list.Update();
  ASSERT_TRUE(list.Items(0).Loading());
  SetWindowTextW(browser->Handle(), Widen(("Ad" + kSuffix)).c_str());
  g_fakeTick += 1000;
  list.Update();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THAT(browser->Calls(), ElementsAre("text Ad" + kSuffix))
      << "only the test's own title change";
  list.AddWindow(browser->Handle());
  EXPECT_FALSE(list.Items(0).Loading()) << "starts out settled";
}

TEST_F(WindowList, ALoadingWindowSettlesInPlaceAt4000AndIsClassifiedAtOnce) {
  auto browser = Browser("http://ads.example/pop");
  Track(*browser);
  // 3999 ms is the last age at which the window still counts as loading; one more millisecond
  // makes 4000, which already settles it. The same pass then applies the rules, so no second
  // Update() is needed for the suppression.
  g_fakeTick += 3999;
  list.Update();
  ASSERT_TRUE(list.Items(0).Loading());
  EXPECT_THAT(browser->Calls(), IsEmpty());
  g_fakeTick += 1;
  list.Update();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.Items(0).Loading());
  EXPECT_TRUE(list.Items(0).Suppressed());
  EXPECT_THAT(browser->Calls(), ElementsAreArray(SuppressCalls("http://ads.example/pop")));
}

TEST_F(WindowList, AnEmptyCaptionStaysLoadingAtAnyAge) {
  auto browser = Browser("");
  Track(*browser);
  // Far beyond the 4000 ms that settle a window with a title, which shows that age alone does not
  // settle one without.
  g_fakeTick += 100000;
  list.Update();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Items(0).Loading());
  EXPECT_THAT(browser->Calls(), IsEmpty());
}

// Neither title change alters the display caption, so comparing captions cannot notice them. The
// entries must go because windows that had settled now look as if they were loading.
TEST_F(WindowList, ASettledWindowThatTurnsLoadingIsDropped) {
  auto lostSuffix = Browser("Page" + kSuffix);
  auto emptied = Browser(kSuffix);
  Track(*lostSuffix);
  Track(*emptied);
  list.Update();
  ASSERT_FALSE(list.Items(0).Loading());
  ASSERT_FALSE(list.Items(1).Loading());
  SetWindowTextW(lostSuffix->Handle(), L"Page");  // same display caption, within the first 4000 ms
  SetWindowTextW(emptied->Handle(), L"");         // display caption "" before and after
  g_fakeTick += 100;
  list.Update();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(WindowList, ADestroyedWindowIsDroppedAndLaterEntriesMoveDown) {
  auto a = Browser("A" + kSuffix, TToolbar::Visible);
  auto b = Browser("B" + kSuffix, TToolbar::Visible);
  auto c = Browser("C" + kSuffix, TToolbar::Visible);
  Track(*a);
  Track(*b);
  Track(*c);
  // DestroyWindow works only on the thread that created the window, which here is the test's own.
  // The fake browser object lives on, and its destructor allows for a window that is gone.
  DestroyWindow(b->Handle());
  list.Update();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).Handle(), a->Handle());
  EXPECT_EQ(list.Items(1).Handle(), c->Handle());
}

// A hidden toolbar makes a window a pop-up just as a missing one does. Showing it makes the window
// ordinary, so the include list decides from then on: the rule "Kept", without effect before, now
// holds its window suppressed, while "Freed" matches nothing and is restored.
TEST_F(WindowList, APopupThatBecomesOrdinaryIsRestoredUnlessIncluded) {
  auto freed = Browser("Freed" + kSuffix, TToolbar::Hidden);
  auto kept = Browser("Kept" + kSuffix, TToolbar::Hidden);
  Track(*freed);
  Track(*kept);
  list.IncludeList().Add("Kept");
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(list.Items(1).Suppressed());
  ShowWindow(freed->Toolbar(), SW_SHOWNA);
  ShowWindow(kept->Toolbar(), SW_SHOWNA);
  list.Update();
  EXPECT_FALSE(list.Items(0).Suppressed());
  EXPECT_TRUE(list.Items(1).Suppressed());
}

// --- rule matching ---

struct TMatchCase {
  const char* name;
  std::string rule;
  std::string display;
  bool matches;
};

void PrintTo(const TMatchCase& c, std::ostream* os) { *os << c.name; }

class RuleMatching : public WindowList, public ::testing::WithParamInterface<TMatchCase> {};

// The browser is a pop-up and the rule goes into the exclude list, so a match shows itself as a
// window that is left alone, hence the negation in the check.
TEST_P(RuleMatching, WholeCaptionInAnyLetterCase) {
  auto browser = Browser(GetParam().display + kSuffix);
  Track(*browser);
  list.ExcludeList().Add(GetParam().rule);
  list.Update();
  EXPECT_EQ(list.Items(0).Suppressed(), !GetParam().matches);
}

// Matching is on the whole caption: neither a longer nor a shorter one counts, and a trailing
// blank makes a difference. A line break is two control characters and so two blanks, which is why
// "Big  Sale" matches it and "Big Sale" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleMatching,
    ::testing::Values(TMatchCase{"Same", "Big Sale", "Big Sale", true},
                      TMatchCase{"LowerCase", "big sale", "Big Sale", true},
                      TMatchCase{"UpperCase", "BIG SALE", "Big Sale", true},
                      TMatchCase{"Longer", "Big Sale", "Big Sale!", false},
                      TMatchCase{"Shorter", "Big Sale", "Big Sal", false},
                      TMatchCase{"TrailingBlank", "Big Sale ", "Big Sale", false},
                      TMatchCase{"Japanese", "広告ページ", "広告ページ", true},
                      TMatchCase{"JapaneseWithLetters", "ＳＡＬＥ広告", "ｓａｌｅ広告", true},
                      TMatchCase{"JapaneseMixedCase", "sale広告", "SALE広告", true},
                      TMatchCase{"JapaneseLonger", "広告ページ", "広告ページ２", false},
                      TMatchCase{"JapaneseShorter", "広告ページ", "広告ペー", false},
                      // Rules keep and match captions with each control character as a blank.
                      TMatchCase{"TabAsBlank", "Big Sale", "Big\tSale", true},
                      TMatchCase{"LineBreakAsTwoBlanks", "Big  Sale", "Big\r\nSale", true},
                      TMatchCase{"LineBreakNotAsOneBlank", "Big Sale", "Big\r\nSale", false},
                      TMatchCase{"RuleWithATab", "Big\tSale", "Big Sale", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowList, ExcludingInAnyLetterCaseRestoresAtTheNextUpdate) {
  auto browser = Browser("Big Sale" + kSuffix);
  Track(*browser);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  list.ExcludeList().Add("bIG sALE");
  list.Update();
  EXPECT_FALSE(list.Items(0).Suppressed());
  EXPECT_EQ(browser->Title(), "Big Sale" + kSuffix);
}

TEST_F(WindowList, DuplicateRulesDoNoHarm) {
  list.IncludeList().Add("A");
  list.IncludeList().Add("B");
  list.IncludeList().Add("a");
  // Of several equal rules IndexOf gives the first, here "A" at 0 and not "a" at 2.
  EXPECT_EQ(list.IncludeList().IndexOf("A"), 0);
  auto browser = Browser("A" + kSuffix, TToolbar::Visible);
  Track(*browser);
  list.Update();
  EXPECT_TRUE(list.Items(0).Suppressed());
  list.IncludeList().Delete(0);
  list.Update();
  EXPECT_TRUE(list.Items(0).Suppressed()) << "the duplicate still lists it";
  // Deleting index 0 left "B" at 0 and "a" at 1, so this removes the remaining duplicate.
  list.IncludeList().Delete(1);
  list.Update();
  EXPECT_FALSE(list.Items(0).Suppressed());
}

// --- closing and destroying ---

TEST_F(WindowList, CloseWindowRestoresThenClosesThenDrops) {
  const std::string caption = "Ad" + kSuffix;
  auto suppressed = Browser(caption);
  auto ordinary = Browser("Page" + kSuffix, TToolbar::Visible);
  Track(*suppressed);
  Track(*ordinary);
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  suppressed->ClearReceived();
  ordinary->ClearReceived();

  list.CloseWindow(0);
  // The close command must come last: the window gets back its place and title before it is asked
  // to close, so one that refuses or asks the user first is left as it was.
  auto expected = RestoreCalls(caption);
  expected.push_back("sys close");
  EXPECT_THAT(suppressed->Calls(), ElementsAreArray(expected));
  EXPECT_FALSE(suppressed->Exists());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0).Handle(), ordinary->Handle());

  // The ordinary window has moved down to index 0. It was not suppressed, so there is nothing to
  // restore and the close command is the only call.
  list.CloseWindow(0);
  EXPECT_THAT(ordinary->Calls(), ElementsAre("sys close"));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(WindowList, AWindowThatStaysOpenIsTrackedAfresh) {
  TFakeBrowserOptions options;
  options.title = "Stubborn" + kSuffix;
  options.closeOnScClose = false;
  auto browser = Browser(options);
  Track(*browser);
  // The entry is dropped whether or not the window obeys. One that stays open is therefore not
  // remembered as closed, and AddWindow accepts it again.
  list.CloseWindow(0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(browser->Exists());
  list.AddWindow(browser->Handle());
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(WindowList, DestroyingTheListRestoresEveryWindowInIndexOrder) {
  std::vector<std::unique_ptr<TFakeBrowser>> browsers;
  // Held by pointer so that the destructor can be run in the middle of the test, while the
  // browsers still exist to record what it does.
  auto owned = std::make_unique<TIEWindowList>();
  for (const char* title : {"A", "B", "C", "D"}) {
    browsers.push_back(
        Browser(title + kSuffix, title[0] == 'C' ? TToolbar::Visible : TToolbar::None));
    owned->AddWindow(browsers.back()->Handle());
  }
  owned->Update();
  // "C" has a visible toolbar and is on no include list, so it was left alone, and the destructor
  // must leave it alone too.
  ASSERT_FALSE(owned->Items(2).Suppressed());
  for (auto& b : browsers) b->ClearReceived();

  owned.reset();

  EXPECT_THAT(browsers[2]->Calls(), IsEmpty());
  // Every window is put back before the titles are written (side by side with windows of other
  // threads; in order here, where all are this thread's).
  unsigned long lastPutBack = 0, lastTitle = 0;
  for (int i : {0, 1, 3}) {
    EXPECT_THAT(browsers[i]->Calls(), ElementsAreArray(RestoreCalls(browsers[i]->Title())));
    const auto received = browsers[i]->Received();
    ASSERT_FALSE(received.empty());
    // A restore begins with the put-back and ends with the title, so the first and last recorded
    // calls stand for the two steps. Their sequence numbers are process-wide and can be compared
    // across windows.
    EXPECT_GT(received.front().sequence, lastPutBack) << "window " << i << " put back out of order";
    EXPECT_GT(received.back().sequence, lastTitle) << "window " << i << " retitled out of order";
    lastPutBack = received.front().sequence;
    lastTitle = received.back().sequence;
  }
  // Tells two rounds from one: restoring window by window would finish the title of "A" before "D"
  // was touched at all.
  EXPECT_LT(browsers[3]->Received().front().sequence, browsers[0]->Received().back().sequence)
      << "the last window put back before the first title is written";
}

// --- a browser that stops answering ---

// Elapsed milliseconds of a call.
template <typename F>
DWORD Timed(F&& call) {
  // Measures real time. Multiplying by 1000 before dividing keeps the milliseconds: 2,500,000
  // counts at a frequency of 10,000,000 per second give 250, where dividing first would give 0.
  // Fractions of a millisecond are cut off.
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  call();
  QueryPerformanceCounter(&end);
  return static_cast<DWORD>((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart);
}

TEST(HungBrowser, CostsABoundedTimeAndEndsInTheStateOfTheLastCall) {
  const std::string caption = "Hung ad" + kSuffix;
  // The window lives in another process, so its thread can sleep while this one goes on measuring.
  // The program path and the caption are quoted because either may contain blanks.
  TChildProcess helper('"' + ProgramBesideThisOne("tracking_helper.exe") + "\" browser IEFrame \"" +
                       caption + '"');
  std::string line;
  ASSERT_TRUE(helper.ReadLine(line, 20000)) << "the helper did not start";
  // The helper prints its window handle as a decimal number. Window handles are valid across
  // processes, so the value can be used here directly.
  const HWND hung = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(line)));
  ASSERT_TRUE(IsWindow(hung));
  RECT original{};
  GetWindowRect(hung, &original);

  TFakeBrowserOptions options;
  options.title = "Healthy ad" + kSuffix;
  TFakeBrowser healthy(options);

  TIEWindowList list;
  // The window that will stall comes first, so a pass stuck on it would keep the healthy window
  // behind it from being suppressed.
  list.AddWindow(hung);
  list.AddWindow(healthy.Handle());
  ASSERT_EQ(list.Count(), 2);
  // A loading window is left alone by the pass, and then nothing would be sent to the stalled
  // browser at all.
  ASSERT_FALSE(list.Items(0).Loading());

  StallWindowThread(hung, 8000);
  PumpFor(200);  // the helper is asleep now, but not yet reported hung

  const DWORD slowPass = Timed([&] { list.Update(); });
  EXPECT_LE(slowPass, 250u) << "a window that does not answer holds the pass up";
  EXPECT_TRUE(list.Items(1).Suppressed()) << "the rest of the pass goes on";
  // The entry counts as suppressed although the sleeping window has not carried anything out yet;
  // the list keeps the state it asked for.
  EXPECT_TRUE(list.Items(0).Suppressed());

  // Windows reports a window as hung only after its thread has taken no messages for some seconds.
  // The wait fits inside the stall: 200 ms of pumping, at most 250 for the slow pass and 7000 here
  // make 7450 of the 8000 ms.
  ASSERT_TRUE(PumpUntil([&] { return IsHungAppWindow(hung) != FALSE; }, 7000));
  // Exempting the caption makes the next pass ask for the opposite of what is still queued, so the
  // restore must end up as the last word.
  list.ExcludeList().Add("Hung ad");
  const DWORD hungPass = Timed([&] { list.Update(); });
  EXPECT_LE(hungPass, 20u) << "a window reported hung costs no more than a few milliseconds";
  EXPECT_FALSE(list.Items(0).Suppressed());

  // The helper wakes up and carries out what was queued for it, in order.
  DWORD_PTR result = 0;
  // A sent message is answered only once the helper's thread takes messages again, so this call
  // returns when the stall is over. Its limit of 10000 ms is longer than the whole stall.
  ASSERT_TRUE(SendMessageTimeoutW(hung, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result));
  list.Update();  // a title change that did not go through is made now
  RECT now{};
  GetWindowRect(hung, &now);
  // The suppression and the restore were both asked for while the window slept; with both carried
  // out, the bounds must be exactly those read before the first pass.
  EXPECT_EQ(now.left, original.left);
  EXPECT_EQ(now.top, original.top);
  EXPECT_EQ(now.right, original.right);
  EXPECT_EQ(now.bottom, original.bottom);
  EXPECT_EQ(WindowTextOf(hung), caption);
  EXPECT_FALSE(list.Items(0).Suppressed());
}

}  // namespace
