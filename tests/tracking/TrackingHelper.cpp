// The tracking suites' helper program.
//   tracking_helper browser CLASS TITLE
//     A fake browser window in this process; prints its handle, then pumps messages until the
//     window is destroyed. StallWindowThread makes it stop answering for a while.
//   tracking_helper suppress HANDLE
//     A tracking run: a window list tracks the window and runs one update pass, which suppresses
//     a settled pop-up; prints "tracked N suppressed S", then waits to be killed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "support/Support.h"
#include "tracking/IEWindow.h"

namespace {

int RunBrowser(const std::string& className, const std::string& title) {
  TFakeBrowserOptions options;
  options.className = className;
  options.title = title;
  TFakeBrowser browser(options);
  std::printf("%llu\n",
              static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(browser.Handle())));
  std::fflush(stdout);
  while (browser.Exists()) {
    PumpPending();
    MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return 0;
}

int RunSuppress(HWND handle) {
  TIEWindowList list;
  list.AddWindow(handle);
  list.Update();
  std::printf("tracked %d suppressed %d\n", list.Count(),
              list.Count() > 0 && list.Items(0).Suppressed() ? 1 : 0);
  std::fflush(stdout);
  for (;;) Sleep(1000);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "browser" && argc == 4) return RunBrowser(argv[2], argv[3]);
  if (mode == "suppress" && argc == 3)
    return RunSuppress(
        reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(argv[2], nullptr, 10))));
  std::fprintf(stderr, "usage: tracking_helper browser CLASS TITLE | suppress HANDLE\n");
  return 2;
}
