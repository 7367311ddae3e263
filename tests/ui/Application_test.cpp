#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <stdexcept>
#include <string>
#include <vector>
#include "support/DialogWatcher.h"
#include "ui/Application.h"
#include "ui/Exceptions.h"
#include "ui/HiddenWindow.h"
#include "ui/Text.h"
#include "support/Support.h"

namespace {
TEST(Application, WindowIsAHiddenTopLevelWindowThatReceivesBroadcasts) {
  Application().SetTitle("Nimbrel");
  HWND window = Application().Handle();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(Application().Handle(), window);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());  // not message-only
  EXPECT_EQ(WindowTextOf(window), "Nimbrel");
  Application().SetTitle("Renamed");
  EXPECT_EQ(WindowTextOf(window), "Renamed");

  const UINT broadcast = RegisterWindowMessageW(L"NimbrelApplicationTestBroadcast");
  int received = 0;
  Application().OnMessage = [&](UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != broadcast) return false;
    ++received;
    result = 0;
    return true;
  };
  PostMessageW(HWND_BROADCAST, broadcast, 0, 0);
  Application().ProcessMessages();
  EXPECT_EQ(received, 1);
}

TEST(Application, IconFallsBackToTheSystemIconWithoutMainIcon) {
  // The test program has no "MAINICON" resource.
  EXPECT_EQ(Application().Icon(), LoadIconW(nullptr, IDI_APPLICATION));
}

TEST(Application, ProcessMessagesHandlesWhatIsQueuedWhenItStartsAndReturns) {
  std::vector<WPARAM> handled;
  THiddenWindow window([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_APP) return DefWindowProcW(hwnd, message, wParam, lParam);
    handled.push_back(wParam);
    if (wParam == 1) PostMessageW(hwnd, WM_APP, 3, 0);  // posted while handling: waits
    if (wParam == 2) Application().ProcessMessages();   // a nested call ends as well
    return 0;
  });
  PostMessageW(window.Handle(), WM_APP, 1, 0);
  PostMessageW(window.Handle(), WM_APP, 2, 0);
  Application().ProcessMessages();
  EXPECT_EQ(handled, (std::vector<WPARAM>{1, 2, 3}));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));

  handled.clear();
  PostMessageW(window.Handle(), WM_APP, 1, 0);
  Application().ProcessMessages();
  EXPECT_EQ(handled, (std::vector<WPARAM>{1}));
  Application().ProcessMessages();
  EXPECT_EQ(handled, (std::vector<WPARAM>{1, 3}));
}

// A timer whose handler takes longer than its interval is due again each time the queue is
// looked at: ProcessMessages still returns (the handler gives up after 20 runs, so that a fault
// fails the test instead of hanging it).
TEST(Application, ProcessMessagesReturnsWhileATimerKeepsComingDue) {
  int ticks = 0;
  THiddenWindow window([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_TIMER) return DefWindowProcW(hwnd, message, wParam, lParam);
    Sleep(30);
    if (++ticks == 20) KillTimer(hwnd, 1);
    return 0;
  });
  SetTimer(window.Handle(), 1, 10, nullptr);
  Sleep(50);  // due when ProcessMessages starts
  Application().ProcessMessages();
  EXPECT_LE(ticks, 1);
  KillTimer(window.Handle(), 1);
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
    if (message != WM_APP) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (++handled == 2) Application().Terminate();
    return 0;
  });
  PostMessageW(window.Handle(), WM_APP, 0, 0);
  PostMessageW(window.Handle(), WM_APP, 0, 0);
  const UINT_PTR timer = SetTimer(nullptr, 0, 10000, Watchdog);
  Application().SetShowMainForm(false);
  Application().Run();
  KillTimer(nullptr, timer);
  EXPECT_FALSE(watchdogFired);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(handled, 2);
  // A WM_QUIT left behind would close the first message box of the shutdown at once.
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  TDialogWatcher watcher;
  Application().HandleException(std::make_exception_ptr(std::runtime_error("Shutdown")));
  ASSERT_TRUE(watcher.Wait());
  EXPECT_EQ(watcher.Text(), "Shutdown.");
}

// A close request (taskkill without /F posts one to every top-level window of the process) ends
// the loop as Terminate does; neither the application window nor a hidden window is destroyed,
// even where the hidden window's handler leaves every message to DefWindowProc.
TEST(Application, ACloseRequestTerminatesAndDestroysNoWindow) {
  THiddenWindow hidden([](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  });
  HWND app = Application().Handle();
  PostMessageW(hidden.Handle(), WM_CLOSE, 0, 0);
  PostMessageW(app, WM_CLOSE, 0, 0);
  const UINT_PTR timer = SetTimer(nullptr, 0, 10000, Watchdog);
  Application().SetShowMainForm(false);
  Application().Run();
  KillTimer(nullptr, timer);
  EXPECT_FALSE(watchdogFired) << "the close request did not end the loop";
  EXPECT_TRUE(Application().Terminated());
  EXPECT_TRUE(IsWindow(app));
  EXPECT_TRUE(IsWindow(hidden.Handle()));
  EXPECT_EQ(Application().Handle(), app);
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
    if (message != WM_APP) return DefWindowProcW(hwnd, message, wParam, lParam);
    ++handled;
    if (next) std::rethrow_exception(next);
    return 0;
  });
  for (const auto& c : cases) {
    next = c.error;
    TDialogWatcher watcher;
    PostMessageW(window.Handle(), WM_APP, 0, 0);
    Application().ProcessMessages();
    ASSERT_TRUE(watcher.Wait()) << c.text;
    EXPECT_EQ(watcher.Caption(), "Nimbrel");
    EXPECT_EQ(watcher.Text(), c.text);
    EXPECT_EQ(watcher.Icon(), LoadIconW(nullptr, IDI_ERROR));
  }
  next = nullptr;
  PostMessageW(window.Handle(), WM_APP, 0, 0);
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
  EXPECT_EQ(watcher.Icon(), LoadIconW(nullptr, IDI_QUESTION));
}
}  // namespace

// A start-up that fails is caught at the top: the standard error box with the error's message,
// then a failure status.
TEST(Application, AnErrorThatEscapesTheMainWorkShowsTheErrorBoxAndGivesAFailureStatus) {
  Application().SetTitle("Nimbrel");
  TDialogWatcher watcher;
  const int status =
      Application().RunGuarded([]() -> int { throw Exception("ウィンドウを作成できません"); });
  ASSERT_TRUE(watcher.Wait());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(watcher.Caption(), "Nimbrel");
  EXPECT_EQ(watcher.Text(), "ウィンドウを作成できません.");
  EXPECT_EQ(Application().RunGuarded([] { return 0; }), 0);
}

// The GUI thread is a single-threaded apartment with OLE1 DDE off from start-up on, as the
// shell's document handlers expect.
TEST(Application, InitializeMakesTheThreadASingleThreadedApartment) {
  Application().Initialize();
  Application().Initialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  EXPECT_EQ(again, S_FALSE);
  if (SUCCEEDED(again)) CoUninitialize();
}
