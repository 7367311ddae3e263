#include <gtest/gtest.h>
#include <windows.h>
#include <stdexcept>
#include <string>
#include <vector>
#include "support/DialogWatcher.h"
#include "ui/Application.h"
#include "ui/Exceptions.h"
#include "ui/HiddenWindow.h"

namespace {
TEST(Application, WindowIsAHiddenTopLevelWindowThatReceivesBroadcasts) {
  Application().SetTitle("Nimbrel");
  HWND window = Application().Handle();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(Application().Handle(), window);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());  // not message-only
  char title[32] = {};
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "Nimbrel");
  Application().SetTitle("Renamed");
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "Renamed");

  const UINT broadcast = RegisterWindowMessageA("NimbrelApplicationTestBroadcast");
  int received = 0;
  Application().OnMessage = [&](UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != broadcast) return false;
    ++received;
    result = 0;
    return true;
  };
  PostMessageA(HWND_BROADCAST, broadcast, 0, 0);
  Application().ProcessMessages();
  EXPECT_EQ(received, 1);
}

TEST(Application, IconFallsBackToTheSystemIconWithoutMainIcon) {
  // The test program has no "MAINICON" resource.
  EXPECT_EQ(Application().Icon(), LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION)));
}

TEST(Application, ProcessMessagesHandlesEveryPendingMessageAndReturns) {
  std::vector<WPARAM> handled;
  THiddenWindow window([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_APP) return DefWindowProcA(hwnd, message, wParam, lParam);
    handled.push_back(wParam);
    if (wParam == 1) PostMessageA(hwnd, WM_APP, 3, 0);  // posted while handling: handled too
    return 0;
  });
  PostMessageA(window.Handle(), WM_APP, 1, 0);
  PostMessageA(window.Handle(), WM_APP, 2, 0);
  Application().ProcessMessages();
  EXPECT_EQ(handled, (std::vector<WPARAM>{1, 2, 3}));
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

// A timer that ends a loop that would otherwise never end, so that a fault fails the test
// instead of hanging it.
bool watchdogFired = false;
void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD) {
  watchdogFired = true;
  PostQuitMessage(1);
}

TEST(Application, RunEndsWhenAHandlerTerminates) {
  int handled = 0;
  THiddenWindow window([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_APP) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (++handled == 2) Application().Terminate();
    return 0;
  });
  PostMessageA(window.Handle(), WM_APP, 0, 0);
  PostMessageA(window.Handle(), WM_APP, 0, 0);
  const UINT_PTR timer = SetTimer(nullptr, 0, 10000, Watchdog);
  Application().SetShowMainForm(false);
  Application().Run();
  KillTimer(nullptr, timer);
  EXPECT_FALSE(watchdogFired);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(handled, 2);
}

// Errors thrown inside a window procedure reach the standard error box through the callback
// boundary; the box is modal, and once it is answered the program goes on.
TEST(Application, ErrorInAWindowProcedureShowsTheStandardErrorBox) {
  Application().SetTitle("Nimbrel");
  struct {
    std::exception_ptr error;
    std::string text;
  } cases[] = {
      {std::make_exception_ptr(EIniFileException("C:\\x\\Nimbrel.ini に書き込めません")),
       "C:\\x\\Nimbrel.ini に書き込めません."},
      {std::make_exception_ptr(std::runtime_error("Range error")), "Range error."},
      {std::make_exception_ptr(42), "不明なエラーが発生しました."},
  };
  int handled = 0;
  std::exception_ptr next;
  THiddenWindow window([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_APP) return DefWindowProcA(hwnd, message, wParam, lParam);
    ++handled;
    if (next) std::rethrow_exception(next);
    return 0;
  });
  for (const auto& c : cases) {
    next = c.error;
    TDialogWatcher watcher;
    PostMessageA(window.Handle(), WM_APP, 0, 0);
    Application().ProcessMessages();
    ASSERT_TRUE(watcher.Wait()) << c.text;
    EXPECT_EQ(watcher.Caption(), "Nimbrel");
    EXPECT_EQ(watcher.Text(), c.text);
    EXPECT_EQ(watcher.Icon(), LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_ERROR)));
  }
  next = nullptr;
  PostMessageA(window.Handle(), WM_APP, 0, 0);
  Application().ProcessMessages();
  EXPECT_EQ(handled, 4);
  EXPECT_TRUE(IsWindow(window.Handle()));
}

TEST(Application, MessageBoxReturnsTheAnswer) {
  TDialogWatcher watcher(IDNO);
  const int answer =
      Application().ShowMessageBox("続けますか", "Nimbrel", MB_YESNO | MB_ICONQUESTION);
  ASSERT_TRUE(watcher.Wait());
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(watcher.Text(), "続けますか");
  EXPECT_EQ(watcher.Icon(), LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_QUESTION)));
}
}  // namespace
