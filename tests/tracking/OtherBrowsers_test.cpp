// Today's other browsers: which windows of their classes are browser windows, their program read
// once per process, their display caption without their program's suffix, their loading rule,
// and their windows decided again in place when the browser retitles them.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "TrackingTestKit.h"
#include "tracking/OtherBrowsers.h"
#include "ui/Text.h"

namespace {

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

// Restores the setting of the run after each test.
class OtherBrowserTest : public TrackingTest {
protected:
  void SetUp() override {
    TrackingTest::SetUp();
    OtherBrowsers().SetEnabled(true);
  }
  void TearDown() override {
    OtherBrowsers().SetEnabled(true);
    OtherBrowsers().SetPrograms({});
    TrackingTest::TearDown();
  }
  // This test program is one of the browsers' programs, so that its own windows count.
  static void WatchThisProgram() {
    OtherBrowsers().SetPrograms({"msedge.exe", FileNameOf(ModulePath())});
  }
};

// --- which windows ---

struct TWindowCase {
  const char* name;
  const char* className;
  const char* title;
  bool visible;
  DWORD exStyle;
  bool owned;
  bool watched;  // this program is in the list
  bool browser;
};

void PrintTo(const TWindowCase& c, std::ostream* os) { *os << c.name; }

class WhichWindows : public OtherBrowserTest, public ::testing::WithParamInterface<TWindowCase> {};

TEST_P(WhichWindows, OnlyTheMainWindowsOfTheBrowsersPrograms) {
  const TWindowCase& c = GetParam();
  if (c.watched) WatchThisProgram();
  TFakeBrowserOptions options;
  options.className = c.className;
  options.title = c.title;
  options.visible = c.visible;
  TFakeBrowser owner(TFakeBrowserOptions{});
  TFakeBrowser window(options);
  if (c.exStyle)
    SetWindowLongPtrW(window.Handle(), GWL_EXSTYLE,
                      GetWindowLongPtrW(window.Handle(), GWL_EXSTYLE) | c.exStyle);
  if (c.owned)
    SetWindowLongPtrW(window.Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner.Handle()));
  EXPECT_EQ(IsBrowserWindow(window.Handle()), c.browser);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhichWindows,
    ::testing::Values(
        TWindowCase{"Chromium", "Chrome_WidgetWin_1", "Page", true, 0, false, true, true},
        TWindowCase{"Firefox", "MozillaWindowClass", "Page", true, 0, false, true, true},
        TWindowCase{"OtherProgram", "Chrome_WidgetWin_1", "Page", true, 0, false, false, false},
        TWindowCase{"OtherProgramFirefox", "MozillaWindowClass", "Page", true, 0, false, false,
                    false},
        TWindowCase{"Hidden", "Chrome_WidgetWin_1", "Page", false, 0, false, true, false},
        TWindowCase{"Untitled", "Chrome_WidgetWin_1", "", true, 0, false, true, false},
        TWindowCase{"ToolWindow", "Chrome_WidgetWin_1", "Page", true, WS_EX_TOOLWINDOW, false, true,
                    false},
        TWindowCase{"Owned", "MozillaWindowClass", "Page", true, 0, true, true, false},
        TWindowCase{"OtherChromiumClass", "Chrome_WidgetWin_0", "Page", true, 0, false, true,
                    false},
        TWindowCase{"LetterCase", "chrome_widgetwin_1", "Page", true, 0, false, true, false},
        TWindowCase{"InternetExplorerOfAnyProgram", "IEFrame", "Page", true, 0, false, false,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OtherBrowserTest, TurnedOffNoWindowOfTheirsIsABrowserWindowButInternetExplorersStill) {
  WatchThisProgram();
  TFakeBrowserOptions options;
  options.title = "Page";
  TFakeBrowser explorer(options);
  options.className = "Chrome_WidgetWin_1";
  TFakeBrowser chromium(options);
  ASSERT_TRUE(IsBrowserWindow(chromium.Handle()));
  OtherBrowsers().SetEnabled(false);
  EXPECT_FALSE(IsBrowserWindow(chromium.Handle()));
  EXPECT_TRUE(IsBrowserWindow(explorer.Handle()));
}

TEST_F(OtherBrowserTest, TheProgramIsReadOncePerProcess) {
  WatchThisProgram();
  TFakeBrowserOptions options;
  options.className = "Chrome_WidgetWin_1";
  options.title = "Page";
  TFakeBrowser first(options), second(options);
  ASSERT_TRUE(IsBrowserWindow(first.Handle()));
  const unsigned long reads = OtherBrowsers().ImageReads();
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(IsBrowserWindow(first.Handle()));
    EXPECT_TRUE(IsBrowserWindow(second.Handle()));
  }
  EXPECT_EQ(OtherBrowsers().ImageReads(), reads);

  // Another process is read once too, under its own program's name.
  THelperCopy edge("msedge.exe");
  THelperBrowser browser(edge.Path(), "Chrome_WidgetWin_1", "Page", "");
  EXPECT_EQ(OtherBrowsers().ProgramOf(browser.Handle()), "msedge.exe");
  EXPECT_TRUE(IsBrowserWindow(browser.Handle()));
  EXPECT_EQ(OtherBrowsers().ImageReads(), reads + 1);
}

// --- the display caption ---

struct TSuffixCase {
  const char* program;
  std::wstring title;
  std::wstring display;
};

TEST(OtherBrowsersSuffix, IsTheProgramsOwnAtTheEndZeroWidthCharactersIgnored) {
  const TSuffixCase cases[] = {
      {"msedge.exe", L"Sale - Microsoft Edge", L"Sale"},
      {"msedge.exe", L"Sale - Microsoft\u200B Edge", L"Sale"},
      {"msedge.exe", L"Sale - Micro\u200Dsoft Edge\u200B", L"Sale"},
      {"MSEDGE.EXE", L"Sale - Microsoft Edge", L"Sale"},
      {"chrome.exe", L"Sale - Google Chrome", L"Sale"},
      {"brave.exe", L"Sale - Brave", L"Sale"},
      {"vivaldi.exe", L"Sale - Vivaldi", L"Sale"},
      {"opera.exe", L"Sale - Opera", L"Sale"},
      {"firefox.exe", L"Sale \u2014 Mozilla Firefox", L"Sale"},
      {"firefox.exe", L"Sale \u2014 Mozilla Firefox Private Browsing", L"Sale"},
      // Another program's suffix, one with a plain hyphen for Firefox's dash, one that is not at
      // the end, and one of a program whose suffix is not known stay.
      {"msedge.exe", L"Sale - Google Chrome", L"Sale - Google Chrome"},
      {"firefox.exe", L"Sale - Mozilla Firefox", L"Sale - Mozilla Firefox"},
      {"chrome.exe", L"Sale - Google Chrome - more", L"Sale - Google Chrome - more"},
      {"other.exe", L"Sale - Google Chrome", L"Sale - Google Chrome"},
      {"chrome.exe", L" - Google Chrome", L""},
      {"chrome.exe", L"Google Chrome", L"Google Chrome"},
  };
  for (const TSuffixCase& c : cases)
    EXPECT_EQ(TOtherBrowsers::WithoutSuffix(c.title, c.program), c.display)
        << c.program << " " << Narrow(c.title);
}

// A browser's window in a process of its own, running a program of the name given.
class BrowserProgram : public OtherBrowserTest {
protected:
  void Open(const char* program, const std::wstring& title,
            const char* className = "Chrome_WidgetWin_1") {
    copy = std::make_unique<THelperCopy>(program);
    browser =
        std::make_unique<THelperBrowser>(copy->Path(), className, "x", "wide=" + HexOf(title));
  }
  // The browser sets a title of its own.
  void Retitle(const std::wstring& title) {
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(browser->Handle(), WM_SETTEXT, 0,
                                    reinterpret_cast<LPARAM>(title.c_str()), SMTO_NORMAL, 10000,
                                    &result));
  }
  std::vector<std::string> CallsSince(size_t& seen) {
    const std::vector<std::string>& calls = browser->Calls();
    std::vector<std::string> since(calls.begin() + static_cast<std::ptrdiff_t>(seen), calls.end());
    seen = calls.size();
    return since;
  }

  std::unique_ptr<THelperCopy> copy;
  std::unique_ptr<THelperBrowser> browser;
};

TEST_F(BrowserProgram, AnOrdinaryWindowWithoutItsSuffixLeftAloneUntilARulePushesItAway) {
  Open("msedge.exe", L"Big sale - Microsoft\u200B Edge");
  TIEWindowList list;
  ASSERT_TRUE(IsBrowserWindow(browser->Handle()));
  list.AddWindow(browser->Handle());
  list.Update();
  TIEWindow& w = list.Items(0);
  EXPECT_EQ(w.Program(), "msedge.exe");
  EXPECT_FALSE(w.Loading()) << "settled at once, suffix or not";
  EXPECT_FALSE(w.CheckPopup()) << "no toolbar host, yet no pop-up";
  EXPECT_EQ(w.DisplayCaption(), "Big sale");
  EXPECT_FALSE(w.Suppressed());
  size_t seen = 0;
  EXPECT_TRUE(CallsSince(seen).empty());

  list.IncludeList().Add("big sale");
  list.Update();
  EXPECT_TRUE(w.Suppressed());
  EXPECT_EQ(browser->WideTitle(), L"* Big sale - Microsoft\u200B Edge");
}

TEST_F(BrowserProgram, ARetitledWindowIsDecidedAgainInPlaceAndGetsTheNewestTitleBack) {
  Open("chrome.exe", L"Sale one - Google Chrome");
  size_t seen = 0;
  {
    TIEWindowList list;
    list.IncludeList().Add("Sale one");
    list.IncludeList().Add("Sale two");
    list.AddWindow(browser->Handle());
    list.Update();
    ASSERT_EQ(list.Count(), 1);
    TIEWindow* entry = &list.Items(0);
    ASSERT_TRUE(entry->Suppressed());
    ASSERT_TRUE(SettleTitles(list, *browser));
    CallsSince(seen);

    // A tab switch to another page that a rule pushes away: the same entry, still away, the new
    // title marked; nothing put back in between.
    Retitle(L"Sale two - Google Chrome");
    list.Update();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(&list.Items(0), entry) << "no drop and add";
    EXPECT_TRUE(entry->Suppressed());
    EXPECT_EQ(entry->DisplayCaption(), "Sale two");
    ASSERT_TRUE(SettleTitles(list, *browser));
    EXPECT_EQ(browser->WideTitle(), L"* Sale two - Google Chrome");
    const std::vector<std::string> calls = CallsSince(seen);
    for (const std::string& call : calls)
      EXPECT_EQ(call.rfind("pos top", 0), std::string::npos) << call;

    // While loading (an address) it is not decided: it stays away, unmarked.
    Retitle(L"https://news.example/ - Google Chrome");
    list.Update();
    EXPECT_TRUE(entry->Loading());
    EXPECT_TRUE(entry->Suppressed());
    Retitle(L"Sale two - Google Chrome");
    list.Update();
    ASSERT_TRUE(SettleTitles(list, *browser));
    EXPECT_EQ(&list.Items(0), entry);
    EXPECT_EQ(browser->WideTitle(), L"* Sale two - Google Chrome");
  }  // the end of the run puts it back with the browser's newest title
  ASSERT_TRUE(browser->Answers());
  EXPECT_EQ(browser->WideTitle(), L"Sale two - Google Chrome");
}

TEST_F(BrowserProgram, ATabSwitchToAPageWithoutARulePutsItBackUnderTheBrowsersTitle) {
  Open("firefox.exe", L"Sale \u2014 Mozilla Firefox", "MozillaWindowClass");
  TIEWindowList list;
  list.IncludeList().Add("Sale");
  list.AddWindow(browser->Handle());
  list.Update();
  ASSERT_TRUE(list.Items(0).Suppressed());
  ASSERT_TRUE(SettleTitles(list, *browser));
  TIEWindow* entry = &list.Items(0);
  Retitle(L"Mail \u2014 Mozilla Firefox");
  list.Update();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(&list.Items(0), entry);
  EXPECT_FALSE(entry->Suppressed());
  ASSERT_TRUE(browser->Answers());
  EXPECT_EQ(browser->WideTitle(), L"Mail \u2014 Mozilla Firefox");
  size_t seen = 0;
  const std::vector<std::string> calls = CallsSince(seen);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().rfind("pos top", 0), 0u) << "put back, its title left as it is";
}

TEST_F(BrowserProgram, AnotherProgramOnTheSameEngineIsNeverTracked) {
  Open("electronapp.exe", L"Sale - Google Chrome");
  EXPECT_FALSE(IsBrowserWindow(browser->Handle()));
}

TEST_F(BrowserProgram, TurnedOffTheirWindowsArePutBackAndDropped) {
  Open("msedge.exe", L"Sale - Microsoft Edge");
  TFakeBrowserOptions options;
  options.title = "Ad" + kSuffix;
  auto explorer = Browser(options);
  TIEWindowList list;
  list.IncludeList().Add("Sale");
  list.AddWindow(explorer->Handle());
  list.AddWindow(browser->Handle());
  list.Update();
  ASSERT_TRUE(list.Items(1).Suppressed());
  ASSERT_TRUE(SettleTitles(list, *browser));
  OtherBrowsers().SetEnabled(false);
  list.DropOtherBrowsers();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0).Handle(), explorer->Handle());
  ASSERT_TRUE(browser->Answers());
  EXPECT_EQ(browser->WideTitle(), L"Sale - Microsoft Edge");
}

// --- the loading rule ---

TEST_F(OtherBrowserTest, LoadingWhileTheTitleIsEmptyOrAnAddressAtAnyAgeDecidedInPlace) {
  WatchThisProgram();
  TFakeBrowserOptions options;
  options.className = "Chrome_WidgetWin_1";
  options.title = "https://ads.example/";
  auto window = Browser(options);
  TIEWindowList list;
  list.AddWindow(window->Handle());
  TIEWindow* entry = &list.Items(0);
  struct {
    const char* title;
    bool loading;
  } steps[] = {{"https://ads.example/", true},
               {"http://ads.example/", true},
               {"", true},
               {"Page", false},
               {"HTTPS://ads.example/", false},
               {"Page - Google Chrome", false},
               {"http://x/ - Google Chrome", true}};
  for (const auto& step : steps) {
    SetWindowTextA(window->Handle(), step.title);
    g_fakeTick += 10000;  // age plays no part
    list.Update();
    ASSERT_EQ(list.Count(), 1) << step.title;
    EXPECT_EQ(&list.Items(0), entry) << step.title << ": decided in place";
    EXPECT_EQ(entry->Loading(), step.loading) << step.title;
  }
}

}  // namespace
