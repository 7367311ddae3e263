// A browser's title comes back exactly as it was: in its own characters and at its full length,
// with our mark kept apart from the caption that the rules and rows use, through a suppression
// and its undoing in this run or in the next one after a killed run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "TrackingTestKit.h"
#include "ui/Text.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

const std::wstring kWideSuffix = L" - Microsoft Internet Explorer";

// The title read with GetWindowTextW, whole.
std::wstring TitleW(HWND window) {
  std::wstring text(4096, L'\0');
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

std::string Repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

int CountOf(const std::vector<std::string>& calls, const std::string& prefix) {
  int count = 0;
  for (const std::string& call : calls) count += call.rfind(prefix, 0) == 0;
  return count;
}

struct TTitleCase {
  const char* name;
  std::wstring title;
  // The caption: the title in UTF-8, cut where the ANSI caption of earlier versions was cut (its
  // 254th byte), so that their rules match the same windows.
  std::string caption;
};

void PrintTo(const TTitleCase& c, std::ostream* os) { *os << c.name; }

// The browsers are Unicode windows in a helper process, as real browsers are.
class TitleRoundTrip : public TrackingTest, public ::testing::WithParamInterface<TTitleCase> {
protected:
  TitleRoundTrip() : browser("", "wide=" + HexOf(GetParam().title)) {}

  // Passes over eight seconds, as the timer makes them (a title cut before the browser's suffix
  // settles at 4000 ms); the window is suppressed once and stays so.
  void ExpectSuppressedOnceOverSeveralPasses(TIEWindowList& list, const std::string& caption,
                                             const std::string& display) {
    const std::wstring& title = GetParam().title;
    const size_t callsBefore = browser.Calls().size();
    for (int pass = 0; pass < 8; ++pass) {
      g_fakeTick += 1000;
      list.AddWindow(browser.Handle());
      list.Update();
    }
    ASSERT_TRUE(SettleTitles(list, browser));
    ASSERT_EQ(list.Count(), 1) << "the entry was never dropped";
    const TIEWindow& window = list.Items(0);
    EXPECT_TRUE(window.Suppressed());
    EXPECT_EQ(window.Caption(), caption) << "our mark is not part of the caption";
    EXPECT_EQ(window.DisplayCaption(), display);
    EXPECT_EQ(window.SavedCaption(), caption);
    EXPECT_EQ(window.SavedTitle(), title);
    EXPECT_EQ(TitleW(browser.Handle()), L"* " + title);
    const std::vector<std::string> all = browser.Calls();
    const std::vector<std::string> calls(all.begin() + static_cast<long>(callsBefore), all.end());
    EXPECT_EQ(CountOf(calls, "pos top"), 0) << "suppressed once, never put back in between";
    // After a killed run, the repair's write of the title without our mark may miss its bound on
    // a loaded machine. If the browser took it late, these passes write the mark once. If it was
    // cancelled, the title still shows the killed run's mark, which is exactly ours, and nothing
    // is written; the pass may also write the title without our mark again before it marks it.
    // So what is checked is that the mark is never written more than once (the title is checked
    // above).
    EXPECT_LE(std::count(calls.begin(), calls.end(), "text " + Narrow(L"* " + title)), 1)
        << "the mark is written at most once";
  }

  THelperBrowser browser;
};

TEST_P(TitleRoundTrip, InOneRun) {
  const std::wstring& title = GetParam().title;
  const std::string& caption = GetParam().caption;
  TIEWindowList list;
  list.AddWindow(browser.Handle());
  EXPECT_EQ(list.Items(0).Caption(), caption) << "cut where it always was";
  const std::string display = list.Items(0).DisplayCaption();

  ExpectSuppressedOnceOverSeveralPasses(list, caption, display);

  list.ExcludeList().Add(display);
  list.Update();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.Items(0).Suppressed());
  ASSERT_TRUE(SettleTitles(list, browser));
  EXPECT_EQ(TitleW(browser.Handle()), title) << "the title comes back whole";
}

TEST_P(TitleRoundTrip, AfterAKilledRun) {
  const std::wstring& title = GetParam().title;
  const HWND h = browser.Handle();
  const std::string& caption = GetParam().caption;
  const std::string display = TIEWindow(h).DisplayCaption();

  SuppressInKilledRun(h);
  ASSERT_TRUE(browser.Answers());
  EXPECT_EQ(TitleW(h), L"* " + title) << "the killed run marked the title in its own characters";

  TIEWindowList list;
  list.AddWindow(h);  // puts the title back without our mark
  EXPECT_EQ(list.Items(0).Caption(), caption);
  ExpectSuppressedOnceOverSeveralPasses(list, caption, display);

  list.ExcludeList().Add(display);
  list.Update();
  ASSERT_TRUE(SettleTitles(list, browser));
  EXPECT_EQ(TitleW(h), title) << "the title comes back whole";
}

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleRoundTrip,
    ::testing::Values(
        TTitleCase{"OutsideTheCodePage", L"광고 — été \U0001F600" + kWideSuffix,
                   "광고 — été \U0001F600" + kSuffix},
        TTitleCase{"MarkInsideTheTitle", L"Buy* now" + kWideSuffix, "Buy* now" + kSuffix},
        TTitleCase{"PagesOwnMarkInFront", L"* Hot deal" + kWideSuffix, "* Hot deal" + kSuffix},
        TTitleCase{"Over254Bytes", std::wstring(270, L'x') + kWideSuffix, std::string(254, 'x')},
        // 1 + 126 * 2 bytes end within 254 bytes; the 127th character would end at the 255th.
        TTitleCase{"DoubleByteCharacterAtTheCut", L"a" + std::wstring(140, L'広') + kWideSuffix,
                   std::string(1, 'a').append(Repeated("広", 126))}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a title the browser sets is the browser's ---

struct TOwnTitleCase {
  const char* name;
  std::string browserSets;
  std::string restoredTo;
};

void PrintTo(const TOwnTitleCase& c, std::ostream* os) { *os << c.name; }

class BrowsersOwnTitle : public TrackingTest,
                         public ::testing::WithParamInterface<TOwnTitleCase> {};

TEST_P(BrowsersOwnTitle, IsNotOverwrittenByTheSavedOne) {
  auto browser = Browser("Sale A" + kSuffix);
  TIEWindowList list;
  list.AddWindow(browser->Handle());
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  SetWindowTextW(browser->Handle(), Widen(GetParam().browserSets).c_str());
  browser->ClearReceived();

  list.Update();
  EXPECT_EQ(list.Count(), 0) << "the display caption changed";
  EXPECT_EQ(browser->Title(), GetParam().restoredTo);
  for (const std::string& call : browser->Calls())
    EXPECT_EQ(call.find("Sale A"), std::string::npos) << call;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowsersOwnTitle,
    ::testing::Values(
        TOwnTitleCase{"NewTitle", "Sale B" + kSuffix, "Sale B" + kSuffix},
        TOwnTitleCase{"NewTitleStartingWithAMark", "* Sale B" + kSuffix, "* Sale B" + kSuffix},
        TOwnTitleCase{"NewTitleWithTheMarkInside", "Sale * B" + kSuffix, "Sale * B" + kSuffix}),
    [](const auto& info) { return std::string(info.param.name); });

// A page whose own title starts with "* " gets our mark in front of it. When the browser sets
// the page's title again (a reload), the "* " shown is the page's, not ours: putting the window
// back, in this run or in the next one after a killed run, never shortens it.
TEST_F(TrackingTest, APagesOwnMarkIsNeverTakenForOurs) {
  const std::wstring title = L"* Hot deal" + kWideSuffix;
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "put back by the next run" : "put back by this run");
    THelperBrowser browser("", "wide=" + HexOf(title));
    const HWND h = browser.Handle();
    {
      TIEWindowList list;
      if (killed) {
        SuppressInKilledRun(h);
      } else {
        list.AddWindow(h);
        g_fakeTick += 4000;
        list.Update();
        ASSERT_TRUE(SettleTitles(list, browser));
      }
      ASSERT_EQ(browser.WideTitle(), L"* " + title);
      ASSERT_TRUE(SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str())));
      for (int pass = 0; pass < 3; ++pass) {
        g_fakeTick += 500;
        list.AddWindow(h);
        list.Update();
      }
      ASSERT_EQ(list.Count(), 1);
      EXPECT_EQ(list.Items(0).DisplayCaption(), "Hot deal");
      EXPECT_TRUE(list.Items(0).Suppressed());
    }
    EXPECT_EQ(browser.WideTitle(), title);
  }
}

TEST_F(TrackingTest, RestoreLeavesATitleThatTheBrowserChangedAlone) {
  auto browser = Browser("Page" + kSuffix);
  TIEWindow window(browser->Handle());
  window.Suppress();
  SetWindowTextW(browser->Handle(), L"The browser changed this");
  browser->ClearReceived();
  window.Restore();
  EXPECT_EQ(browser->Title(), "The browser changed this");
  EXPECT_THAT(browser->Calls(), ElementsAreArray(PutBackCalls()));
}

// --- a nested pass while an entry is being removed ---

TEST_F(TrackingTest, ANestedPassDuringARemovalMeetsNoHalfRemovedEntry) {
  TIEWindowList list;
  bool armed = false;
  int countSeen = -1;
  std::vector<HWND> handlesSeen;
  TFakeBrowserOptions options;
  options.title = "Ad" + kSuffix;
  // The browser's answer to our title write runs a pass, as a message that reaches our window
  // inside a wait would.
  options.onSetText = [&] {
    if (!armed) return;
    armed = false;
    countSeen = list.Count();
    for (int i = 0; i < list.Count(); ++i) handlesSeen.push_back(list.Items(i).Handle());
    list.Update();
  };
  auto removed = Browser(options);
  auto other = Browser("Other" + kSuffix);
  list.AddWindow(removed->Handle());
  list.AddWindow(other->Handle());
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());

  armed = true;
  list.DeleteWindow(0);
  EXPECT_EQ(countSeen, 1) << "the entry was out of the list before its restore ran";
  EXPECT_THAT(handlesSeen, ElementsAre(other->Handle()));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0).Handle(), other->Handle());
  EXPECT_EQ(removed->Title(), "Ad" + kSuffix);
}

}  // namespace
