// How long the exit through the menu takes with many browser windows, and how soon every
// pushed-away window is back as it was.
//
// The main window runs here with its message loop, as the program runs it (its settings and
// bounds are not kept). A helper process (this program, started with "helper") plays the
// browser: 2,000 browser windows on a few threads of their own (a browser's frames have a
// thread each), half of them ordinary (a visible toolbar host), half settled pop-ups. Once
// every pop-up has been pushed away and marked, and the desktop has been idle for a second, the
// main process gives the exit command (MExitClick) and ends as the program does (the main window
// destroyed, its window list putting every window back). Printed:
//   - the exit: from the command until the main window is gone;
//   - all back: from the command until the last pop-up is back at its bounds with its own title,
//     as the browser's windows see it (the clock is the system's, the same in both processes);
//   - where the exit's time went: putting every window back (the window list's RestoreAll, which
//     also waits, bounded, for title writes still pending), and the rest of the main window's
//     end (its settings written once).
// Usage: ExitPutBack [WINDOWS [THREADS]] (2000 and 4 by default).
#include <windows.h>
#include <atomic>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "app/FormMainU.h"
#include "app/RuleLists.h"
#include "components/LocKeep.h"
#include "tracking/IEWindowList.h"
#include "ui/Application.h"
#include "BenchKit.h"
#include "ui/Text.h"

namespace {

const std::wstring kSuffix = L" - Microsoft Internet Explorer";
const RECT kBounds{40, 40, 440, 340};

// Messages of the main process's control window.
constexpr UINT kAllPushed = WM_APP + 1;  // the helper: every pop-up is pushed away and marked

// --- The helper: the browser ---

std::atomic<int> g_pushed{0};
std::atomic<int> g_back{0};
std::atomic<long long> g_lastBackUs{0};
int g_popups = 0;
HWND g_control = nullptr;

// A window's own state, kept in its GWLP_USERDATA (read without a server call): 0 an ordinary
// window, 1 a pop-up as it was created, 2 pushed away and marked, 3 back at its bounds with its
// own title.
LRESULT CALLBACK BrowserProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
  if (message != WM_SETTEXT && message != WM_WINDOWPOSCHANGED) return result;
  const LONG_PTR state = GetWindowLongPtrW(hwnd, GWLP_USERDATA);
  if (state != 1 && state != 2) return result;
  wchar_t title[256] = {};
  InternalGetWindowText(hwnd, title, 256);
  const bool marked = title[0] == L'*' && title[1] == L' ';
  RECT r{};
  GetWindowRect(hwnd, &r);
  const bool atBounds = EqualRect(&r, &kBounds) != FALSE;
  if (state == 1 && marked && !atBounds) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 2);
    if (++g_pushed == g_popups) PostMessageW(g_control, kAllPushed, 0, 0);
  } else if (state == 2 && !marked && atBounds) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 3);
    ++g_back;
    g_lastBackUs = static_cast<long long>(NowMs() * 1000.0);
  }
  return result;
}

// One browser thread: its windows, and its message loop until the quit message.
void BrowserThread(int first, int count, DWORD* id, HANDLE created) {
  *id = GetCurrentThreadId();
  for (int i = first; i < first + count; ++i) {
    const bool popup = i % 2 == 0;
    const std::wstring title = (popup ? L"Ad " : L"Page ") + std::to_wstring(i) + kSuffix;
    HWND frame =
        CreateWindowExW(0, L"IEFrame", title.c_str(), WS_OVERLAPPEDWINDOW, kBounds.left,
                        kBounds.top, kBounds.right - kBounds.left, kBounds.bottom - kBounds.top,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (popup)
      SetWindowLongPtrW(frame, GWLP_USERDATA, 1);
    else
      CreateWindowExW(0, L"WorkerW", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 24, frame, nullptr,
                      GetModuleHandleW(nullptr), nullptr);
    ShowWindow(frame, SW_SHOWNOACTIVATE);
  }
  SetEvent(created);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

int Helper(HWND control, int windows, int threads) {
  g_control = control;
  g_popups = (windows + 1) / 2;
  RegisterWindowClass("IEFrame", BrowserProc);
  RegisterWindowClass("WorkerW", DefWindowProcA);
  std::vector<std::thread> running;
  std::vector<DWORD> ids;
  const int each = (windows + threads - 1) / threads;
  for (int first = 0; first < windows; first += each) {
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    running.emplace_back(BrowserThread, first, std::min(each, windows - first), &id, created);
    WaitForSingleObject(created, INFINITE);
    CloseHandle(created);
    ids.push_back(id);
  }
  // Until every pop-up is back, or 60 s.
  const double end = NowMs() + 60000;
  while (g_back < g_popups && NowMs() < end) Sleep(5);
  std::printf("back %d of %d, last at %.3f\n", g_back.load(), g_popups,
              static_cast<double>(g_lastBackUs.load()) / 1000.0);
  std::fflush(stdout);
  for (DWORD id : ids) PostThreadMessageW(id, WM_QUIT, 0, 0);
  for (auto& thread : running) thread.join();
  return 0;
}

// --- The main process: Nimbrel's main window ---

bool g_allPushed = false;

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAllPushed) {
    g_allPushed = true;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int Suppressed(const TIEWindowList& list) {
  int count = 0;
  for (int i = 0; i < list.Count(); ++i) count += list.Items(i).Suppressed();
  return count;
}

// Runs the message loop for `ms`, or until the condition holds.
template <typename F>
bool LoopUntil(F condition, double ms) {
  const double end = NowMs() + ms;
  while (!condition()) {
    if (NowMs() >= end) return false;
    if (!Application().HandleMessage())
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "helper")
    return Helper(ToHandle(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  const int windows = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 4;

  Application().SetTitle("Nimbrel");
  const HWND control = CreateControlWindow(ControlProc);
  auto* window = new TNimbrelWin(nullptr);
  NimbrelWin = window;
  window->LocationKeeper->SetEnabled(false);

  PROCESS_INFORMATION info{};
  HANDLE read = nullptr;
  if (!StartHelper(control, std::to_wstring(windows) + L" " + std::to_wstring(threads), info, read))
    return 0;

  std::printf("%d browser windows on %d threads, %d of them pop-ups\n", windows, threads,
              (windows + 1) / 2);
  const double started = NowMs();
  TIEWindowList& list = *window->WindowList;
  const bool ready = LoopUntil(
      [&] {
        return g_allPushed && list.Count() == windows && Suppressed(list) == (windows + 1) / 2;
      },
      120000);
  std::printf("tracked %d, suppressed %d after %.0f ms%s\n", list.Count(), Suppressed(list),
              NowMs() - started, ready ? "" : " (not all: measured all the same)");
  LoopUntil([] { return false; }, 1000);

  const double command_ = NowMs();
  window->MExitClick(nullptr);
  // What the main window's end does first (as at the end of a session); then nothing is left
  // for the list's destructor to put back.
  list.RestoreAll();
  const double restored = NowMs();
  delete window;
  NimbrelWin = nullptr;
  const double exited = NowMs();
  DeleteFileW(Widen(SettingsFileName()).c_str());

  WaitForSingleObject(info.hProcess, 90000);
  std::string output;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(read, chunk, sizeof chunk, &got, nullptr) && got > 0) output.append(chunk, got);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  CloseHandle(read);
  int back = 0, popups = 0;
  double lastBack = 0;
  std::sscanf(output.c_str(), "back %d of %d, last at %lf", &back, &popups, &lastBack);
  std::printf("exit ms: %.0f (putting back %.0f, the rest %.0f)\n", exited - command_,
              restored - command_, exited - restored);
  std::printf("all back ms: %.0f (%d of %d back)\n", back > 0 ? lastBack - command_ : -1.0, back,
              popups);
  return 0;
}
