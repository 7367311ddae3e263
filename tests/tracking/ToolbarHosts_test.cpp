// Browser windows of every layout that the demonstration browser opens, in its own process as a
// real browser's: a visible toolbar host in any of its known forms makes a window ordinary, and
// only a window without one is suppressed once settled.
#include <gtest/gtest.h>
#include <string>
#include "TrackingTestKit.h"

namespace {

// A Unix path of the build, as Wine shows it to Windows programs.
std::string WinePath(const char* unixPath) {
  std::string path = std::string("Z:") + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

struct THostCase {
  const char* name;
  const char* layout;  // the demonstration browser's window layout
  bool suppressed;
};

void PrintTo(const THostCase& c, std::ostream* os) { *os << c.name; }

class ToolbarHosts : public TrackingTest, public ::testing::WithParamInterface<THostCase> {};

TEST_P(ToolbarHosts, OnlyAWindowWithoutAVisibleHostIsSuppressed) {
  TChildProcess browser('"' + WinePath(DEMOBROWSER_EXE) + "\" --report - --report-after 0 " +
                        "--window \"" + GetParam().layout + ",title=Page{ie}\"");
  std::string line;
  ASSERT_TRUE(browser.ReadLine(line, 20000)) << "the demonstration browser did not report";
  const auto at = line.find(" hwnd=");
  ASSERT_NE(at, std::string::npos) << line;
  const HWND handle =
      reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(line.substr(at + 6), nullptr, 16)));
  ASSERT_TRUE(IsBrowserWindow(handle)) << line;

  TIEWindowList list;
  for (DWORD age = 0; age <= 5000; age += 500) {  // passes past the loading rule's 4 s
    list.AddWindow(handle);
    list.Update();
    g_fakeTick += 500;
  }
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0).Suppressed(), GetParam().suppressed) << line;
  EXPECT_EQ(list.Items(0).CheckPopup(), GetParam().suppressed);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ToolbarHosts,
    ::testing::Values(THostCase{"WorkerW", "kind=ordinary", false},
                      THostCase{"WorkerA", "kind=ordinary,host=WorkerA", false},
                      THostCase{"RebarInTheFrame", "kind=rebar", false},
                      THostCase{"HiddenRebar", "kind=rebar,toolbar=hidden", true},
                      THostCase{"TodaysFileExplorer", "kind=explorer", false},
                      THostCase{"Popup", "kind=popup", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
