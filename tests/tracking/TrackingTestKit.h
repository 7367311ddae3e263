#pragma once
// What the tracking suites share: a replaceable clock and short ways to make fake browsers.
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include "support/Support.h"
#include "ui/Text.h"
#include "tracking/IEWindowList.h"

inline const std::string kSuffix = " - Microsoft Internet Explorer";
inline const std::string kOfflineSuffix = " - Microsoft Internet Explorer - [オフライン作業]";

// The clock the tracking code reads while a test runs; any test may set it.
inline DWORD g_fakeTick = 0;
inline DWORD FakeTick() { return g_fakeTick; }

class TrackingTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_fakeTick = 1000000;
    SetTickSource(&FakeTick);
  }
  void TearDown() override { SetTickSource(nullptr); }

  static std::unique_ptr<TFakeBrowser> Browser(const std::string& title,
                                               TToolbar toolbar = TToolbar::None,
                                               bool maximized = false) {
    TFakeBrowserOptions options;
    options.title = title;
    options.toolbar = toolbar;
    options.maximized = maximized;
    return std::make_unique<TFakeBrowser>(options);
  }
  static std::unique_ptr<TFakeBrowser> Browser(const TFakeBrowserOptions& options) {
    return std::make_unique<TFakeBrowser>(options);
  }
};

// The calls Suppress makes on a window that is not maximized, and those Restore makes to put it
// back at the fixture's default bounds (100, 120)-(500, 420): one placement (which Wine carries
// out on a window of this thread as a move), then the z-order alone, then the title.
inline std::vector<std::string> SuppressCalls(const std::string& caption) {
  return {"pos bottom 0,0 0x0 NOACTIVATE", "text * " + caption};
}
inline std::vector<std::string> PutBackCalls(const std::string& at = "100,120") {
  return {"pos top " + at + " 400x300 NOZORDER|NOACTIVATE",
          "pos top 0,0 0x0 NOMOVE|NOSIZE|NOACTIVATE"};
}
inline std::vector<std::string> RestoreCalls(const std::string& caption) {
  std::vector<std::string> calls = PutBackCalls();
  calls.push_back("text " + caption);
  return calls;
}

// UTF-16 code units as hex (4 digits each), as tracking_helper's wide= option reads them.
inline std::string HexOf(const std::wstring& text) {
  std::string hex;
  char unit[8];
  for (wchar_t c : text) {
    std::snprintf(unit, sizeof(unit), "%04X", static_cast<unsigned>(c));
    hex += unit;
  }
  return hex;
}

// The title of any window as the window manager holds it, read without sending to the window.
inline std::wstring WideTitleOf(HWND window) {
  wchar_t text[2048] = {};
  const int length = InternalGetWindowText(window, text, 2048);
  return std::wstring(text, length > 0 ? static_cast<size_t>(length) : 0);
}

// A fake browser in a helper process (tracking_helper browser), as real browsers are: its title
// is read without a message to it, it can be slow or stall without holding up the test thread,
// and it reports every call it receives.
class THelperBrowser {
public:
  THelperBrowser(const std::string& title, const std::string& options = "")
      : THelperBrowser(ProgramBesideThisOne("tracking_helper.exe"), "IEFrame", title, options) {}
  // The same with a window of the class, in a process that runs the program (a copy of
  // tracking_helper.exe, see HelperCopy).
  THelperBrowser(const std::string& program, const std::string& className, const std::string& title,
                 const std::string& options)
      : process_('"' + program + "\" browser " + className + " \"" + title + "\" " + options) {
    std::string line;
    if (!process_.ReadLine(line, 20000)) throw std::runtime_error("the helper did not start");
    handle_ = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(line)));
  }
  HWND Handle() const { return handle_; }
  std::wstring WideTitle() const { return WideTitleOf(handle_); }
  // Waits (pumping) until the browser has handled everything sent to it so far.
  bool Answers(DWORD timeoutMs = 10000) const {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(handle_, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
  }
  // Every call reported so far, waiting up to `quietMs` for each further report.
  const std::vector<std::string>& Calls(DWORD quietMs = 200) {
    std::string line;
    while (process_.ReadLine(line, quietMs))
      if (line.rfind("call ", 0) == 0) calls_.push_back(line.substr(5));
    return calls_;
  }

private:
  TChildProcess process_;
  HWND handle_ = nullptr;
  std::vector<std::string> calls_;
};

// A copy of tracking_helper.exe under the file name given (a browser's program, "msedge.exe"), in
// a folder of its own that goes with the object.
class THelperCopy {
public:
  explicit THelperCopy(const std::string& fileName)
      : folder_(TempDirectory() + "nimbrel-helper-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount()) + "-" + fileName),
        path_(folder_ + "\\" + fileName) {
    CreateDirectoryW(Widen(folder_).c_str(), nullptr);
    if (!CopyFileW(Widen(ProgramBesideThisOne("tracking_helper.exe")).c_str(), Widen(path_).c_str(),
                   FALSE))
      throw std::runtime_error("cannot copy the helper to " + path_);
  }
  ~THelperCopy() {
    // The copy's processes may take a moment to let go of it.
    for (int i = 0; i < 100 && !DeleteFileW(Widen(path_).c_str()); ++i) Sleep(20);
    RemoveDirectoryW(Widen(folder_).c_str());
  }
  THelperCopy(const THelperCopy&) = delete;
  THelperCopy& operator=(const THelperCopy&) = delete;
  const std::string& Path() const { return path_; }

private:
  std::string folder_;
  std::string path_;
};

// Runs a tracking run on the window in a helper process, waits until its update pass is done,
// then kills it.
inline void SuppressInKilledRun(HWND window) {
  TChildProcess run('"' + ProgramBesideThisOne("tracking_helper.exe") + "\" suppress " +
                    std::to_string(reinterpret_cast<UINT_PTR>(window)));
  std::string line;
  ASSERT_TRUE(run.ReadLine(line, 20000)) << "the tracking run did not report";
  EXPECT_EQ(line, "tracked 1 suppressed 1");
  run.Terminate();
}

// Passes, the browser answering before each, until no entry has a title write pending: on a
// loaded machine even a healthy browser in another process may miss the bound now and then.
// False if that takes more than `rounds` passes.
inline bool SettleTitles(TIEWindowList& list, THelperBrowser& browser, int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    bool pending = false;
    for (int j = 0; j < list.Count(); ++j) pending = pending || list.Items(j).TitleWritePending();
    if (!pending) return true;
    browser.Answers();
    list.Update();
  }
  return false;
}
