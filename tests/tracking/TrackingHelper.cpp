// The tracking suites' helper program.
//   tracking_helper browser CLASS TITLE [OPTION...]
//     A fake browser window in this process; prints its handle, then every call it records
//     ("call " and the fake browser's compact form), pumping messages until the window is
//     destroyed. StallWindowThread makes it stop answering for a while. Options:
//       wide=HEX        a Unicode window titled with these UTF-16 code units (4 hex digits each)
//                       instead of TITLE
//       delay=MS        sleeps MS milliseconds on every WM_SETTEXT, as a slow browser does
//       notify=HWND,MSG while handling every WM_SETTEXT, sends MSG to the window HWND
//       maximized       shown maximized
//       topmost         in the topmost band
//       hidden          created hidden (shown later by the test, if at all)
//       minimized       shown minimized
//       toolbar         with a visible toolbar host child: an ordinary browser window
//       retitle=HEX,MS  on the first WM_SETTEXT it receives, sets its own title to these UTF-16
//                       code units first, then works on for MS milliseconds before carrying the
//                       text it received out: a write of ours that lands late, over the title
//                       the browser has set meanwhile
//   tracking_helper suppress HANDLE
//     A tracking run: a window list tracks the window and runs one update pass 4000 ms later (on
//     its own clock), which suppresses a pop-up, and more passes until the browser has taken
//     every title write; prints "tracked N suppressed S", then waits to be killed.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include "support/Support.h"
#include "tracking/IEWindowList.h"
#include <vector>
#include "ui/Text.h"

namespace {

HWND HandleOf(const std::string& text) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(text.c_str(), nullptr, 10)));
}

HWND g_browser = nullptr;  // the fake browser of `browser`

std::wstring FromHex(const std::string& hex) {
  std::wstring text;
  for (size_t i = 0; i + 4 <= hex.size(); i += 4)
    text += static_cast<wchar_t>(std::strtoul(hex.substr(i, 4).c_str(), nullptr, 16));
  return text;
}

int RunBrowser(const std::vector<std::string>& argv) {
  const int argc = static_cast<int>(argv.size());
  TFakeBrowserOptions options;
  options.className = argv[2];
  options.title = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (option.rfind("wide=", 0) == 0) {
      options.unicode = true;
      options.wideTitle = FromHex(option.substr(5));
    } else if (option.rfind("delay=", 0) == 0) {
      options.setTextDelayMs = static_cast<DWORD>(std::strtoul(option.c_str() + 6, nullptr, 10));
    } else if (option.rfind("notify=", 0) == 0) {
      const size_t comma = option.find(',');
      const HWND target = HandleOf(option.substr(7, comma - 7));
      const UINT message = static_cast<UINT>(std::strtoul(option.c_str() + comma + 1, nullptr, 10));
      options.onSetText = [target, message] {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(target, message, 0, 0, SMTO_NORMAL, 20000, &result);
      };
    } else if (option == "maximized") {
      options.maximized = true;
    } else if (option.rfind("retitle=", 0) == 0) {
      const size_t comma = option.find(',');
      const std::wstring title = FromHex(option.substr(8, comma - 8));
      const DWORD ms = static_cast<DWORD>(std::strtoul(option.c_str() + comma + 1, nullptr, 10));
      auto done = std::make_shared<bool>(false);
      options.onSetText = [title, ms, done] {
        if (*done) return;
        *done = true;
        SetWindowTextW(g_browser, title.c_str());
        Sleep(ms);
      };
    } else if (option == "hidden") {
      options.visible = false;
    } else if (option == "toolbar") {
      options.toolbar = TToolbar::Visible;
    }
  }
  TFakeBrowser browser(options);
  g_browser = browser.Handle();
  // siblings=N: N more windows like it on the same thread, as a browser's many pop-ups.
  std::vector<std::unique_ptr<TFakeBrowser>> siblings;
  for (int i = 4; i < argc; ++i)
    if (argv[i].rfind("siblings=", 0) == 0)
      for (unsigned long n = std::strtoul(argv[i].c_str() + 9, nullptr, 10); n > 0; --n)
        siblings.push_back(std::make_unique<TFakeBrowser>(options));
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "topmost")
      SetWindowPos(browser.Handle(), HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    else if (option == "minimized")
      ShowWindow(browser.Handle(), SW_SHOWMINNOACTIVE);
  }
  std::printf("%llu\n",
              static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(browser.Handle())));
  std::fflush(stdout);
  size_t printed = 0;
  while (browser.Exists()) {
    PumpPending();
    const std::vector<std::string> calls = browser.Calls();
    for (; printed < calls.size(); ++printed) std::printf("call %s\n", calls[printed].c_str());
    std::fflush(stdout);
    MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return 0;
}

DWORD g_tick = 1000000;
DWORD Tick() { return g_tick; }

int RunSuppress(HWND handle) {
  SetTickSource(&Tick);
  TIEWindowList list;
  list.AddWindow(handle);
  g_tick += 4000;
  list.Update();
  // A title write that the browser did not take within its bound (a loaded machine) is carried
  // out by the passes after it, once the browser answers; a run killed right after one pass would
  // leave it undone, so this run goes on until the browser has taken it.
  for (int round = 0; round < 20 && list.Count() > 0 && list.Items(0).TitleWritePending();
       ++round) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(handle, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    list.Update();
  }
  std::printf("tracked %d suppressed %d\n", list.Count(),
              list.Count() > 0 && list.Items(0).Suppressed() ? 1 : 0);
  std::fflush(stdout);
  for (;;) Sleep(1000);
}

}  // namespace

int main() {
  // Titles come in UTF-8 from the wide command line.
  const std::vector<std::string> argv = CommandLineArguments();
  const size_t argc = argv.size();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "browser" && argc >= 4) return RunBrowser(argv);
  if (mode == "suppress" && argc == 3) return RunSuppress(HandleOf(argv[2]));
  std::fprintf(stderr,
               "usage: tracking_helper browser CLASS TITLE [OPTION...] | suppress HANDLE\n");
  return 2;
}
