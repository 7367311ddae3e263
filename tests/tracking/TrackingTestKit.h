#pragma once
// What the tracking suites share: a replaceable clock and short ways to make fake browsers.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "support/Support.h"
#include "tracking/IEWindow.h"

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
// back at the fixture's default bounds (100, 120)-(500, 420).
inline std::vector<std::string> SuppressCalls(const std::string& caption) {
  return {"pos bottom 0,0 0x0 NOACTIVATE", "text * " + caption};
}
inline std::vector<std::string> RestoreCalls(const std::string& caption) {
  return {"pos top 100,120 400x300 NOACTIVATE|SHOWWINDOW", "text " + caption};
}
