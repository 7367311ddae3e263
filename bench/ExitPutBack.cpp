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
//     end (its settings written once);
//   - the floor beside it: the same windows pushed away again by a bare loop of this process (the
//     helper's windows are another process's), then put back by a bare loop making the same
//     requests as the exit (the move, the z-order, the title within the same bound) one window
//     after another; how long until all are back, and the exit's time over the floor's.
// Usage: ExitPutBack [WINDOWS [THREADS]]: 2000 windows by default, on 1 and then on 4 browser
// threads unless THREADS is given.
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
#include "tracking/WindowRequests.h"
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
std::atomic<long long> g_lastFloorBackUs{0};
int g_popups = 0;
HWND g_control = nullptr;

// A window's own state, kept in its GWLP_USERDATA (read without a server call): 0 an ordinary
// window, 1 a pop-up as it was created, 2 pushed away and marked, 3 back at its bounds with its
// own title. The pop-ups are pushed away and put back twice: by the exit, then by the floor's
// bare loops.
LRESULT CALLBACK BrowserProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
  if (message != WM_SETTEXT && message != WM_WINDOWPOSCHANGED) return result;
  const LONG_PTR state = GetWindowLongPtrW(hwnd, GWLP_USERDATA);
  if (state == 0) return result;
  wchar_t title[256] = {};
  InternalGetWindowText(hwnd, title, 256);
  const bool marked = title[0] == L'*' && title[1] == L' ';
  RECT r{};
  GetWindowRect(hwnd, &r);
  const bool atBounds = EqualRect(&r, &kBounds) != FALSE;
  if (state != 2 && marked && !atBounds) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 2);
    const int pushed = ++g_pushed;
    if (pushed % g_popups == 0) PostMessageW(g_control, kAllPushed, 0, 0);
  } else if (state == 2 && !marked && atBounds) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 3);
    const int back = ++g_back;
    (back <= g_popups ? g_lastBackUs : g_lastFloorBackUs) =
        static_cast<long long>(NowMs() * 1000.0);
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
  // Until every pop-up is back twice, or 120 s.
  const double end = NowMs() + 120000;
  while (g_back < 2 * g_popups && NowMs() < end) Sleep(5);
  std::printf("back %d of %d, last at %.3f, floor last at %.3f\n", g_back.load(), 2 * g_popups,
              static_cast<double>(g_lastBackUs.load()) / 1000.0,
              static_cast<double>(g_lastFloorBackUs.load()) / 1000.0);
  std::fflush(stdout);
  for (DWORD id : ids) PostThreadMessageW(id, WM_QUIT, 0, 0);
  for (auto& thread : running) thread.join();
  return 0;
}

// --- The main process: Nimbrel's main window ---

int g_allPushed = 0;  // times the helper said every pop-up is pushed away

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAllPushed) {
    ++g_allPushed;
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

// The helper's pop-ups (class "IEFrame", titled "Ad ..." or "* Ad ...") of the process.
std::vector<std::pair<HWND, std::wstring>> HelperPopups(DWORD process) {
  std::vector<std::pair<HWND, std::wstring>> found;
  for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(h, &owner);
    wchar_t name[32] = {};
    if (owner != process || !GetClassNameW(h, name, 32) || std::wstring(name) != L"IEFrame")
      continue;
    wchar_t title[256] = {};
    InternalGetWindowText(h, title, 256);
    std::wstring own = title;
    if (own.rfind(L"* ", 0) == 0) own.erase(0, 2);
    if (own.rfind(L"Ad ", 0) == 0) found.emplace_back(h, own);
  }
  return found;
}

bool WriteTitle(HWND h, const std::wstring& text) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                             SMTO_BLOCK | SMTO_ABORTIFHUNG, kBrowserSendTimeoutMs, &result) != 0;
}

// One run at `threads` browser threads: the exit, then the floor; prints the figures.
void Run(int windows, int threads) {
  g_allPushed = 0;
  const HWND control = CreateControlWindow(ControlProc);
  auto* window = new TNimbrelWin(nullptr);
  NimbrelWin = window;
  window->LocationKeeper->SetEnabled(false);

  PROCESS_INFORMATION info{};
  HANDLE read = nullptr;
  if (!StartHelper(control, std::to_wstring(windows) + L" " + std::to_wstring(threads), info, read))
    return;

  std::printf("%d browser windows on %d threads, %d of them pop-ups\n", windows, threads,
              (windows + 1) / 2);
  const double started = NowMs();
  TIEWindowList& list = *window->WindowList;
  const bool ready = LoopUntil(
      [&] {
        return g_allPushed >= 1 && list.Count() == windows && Suppressed(list) == (windows + 1) / 2;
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

  // The floor: once the exit's put-backs are all carried out, the same pop-ups pushed away
  // again, then put back with the exit's requests in a bare loop.
  LoopUntil([] { return false; }, 2000);
  const auto popups = HelperPopups(info.dwProcessId);
  for (const auto& [h, own] : popups) {
    SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    WriteTitle(h, L"* " + own);
  }
  const bool pushedAgain = LoopUntil([] { return g_allPushed >= 2; }, 60000);
  LoopUntil([] { return false; }, 1000);
  const double floorStart = NowMs();
  for (const auto& [h, own] : popups) {
    SetWindowPos(h, HWND_TOP, kBounds.left, kBounds.top, kBounds.right - kBounds.left,
                 kBounds.bottom - kBounds.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    SetWindowPos(h, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  }
  // The titles, each within the bound; those not taken in time are written again, as the exit
  // does, within the exit's bound for all of them.
  std::vector<std::pair<HWND, std::wstring>> unwritten;
  for (const auto& popup : popups)
    if (!WriteTitle(popup.first, popup.second)) unwritten.push_back(popup);
  const size_t missed = unwritten.size();
  const double titlesDone = NowMs();
  while (!unwritten.empty() && NowMs() - titlesDone < kExitTitleWaitMs) {
    Sleep(10);
    std::erase_if(unwritten,
                  [](const auto& popup) { return WriteTitle(popup.first, popup.second); });
  }
  const double floorLoop = NowMs() - floorStart;

  WaitForSingleObject(info.hProcess, 150000);
  std::string output;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(read, chunk, sizeof chunk, &got, nullptr) && got > 0) output.append(chunk, got);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  CloseHandle(read);
  DestroyWindow(control);
  int back = 0, twice = 0;
  double lastBack = 0, lastFloorBack = 0;
  std::sscanf(output.c_str(), "back %d of %d, last at %lf, floor last at %lf", &back, &twice,
              &lastBack, &lastFloorBack);
  const int popupCount = twice / 2;
  const double allBack = back > 0 ? lastBack - command_ : -1.0;
  const double floorBack = back > popupCount ? lastFloorBack - floorStart : -1.0;
  std::printf("exit ms: %.0f (putting back %.0f, the rest %.0f)\n", exited - command_,
              restored - command_, exited - restored);
  std::printf("all back ms: %.0f (%d of %d back)\n", allBack, std::min(back, popupCount),
              popupCount);
  std::printf(
      "floor, all back ms: %.0f (%d of %d back; its loop %.0f ms, %zu titles written "
      "again%s)\n",
      floorBack, std::max(0, back - popupCount), popupCount, floorLoop, missed,
      pushedAgain ? "" : "; not all pushed away again first");
  if (floorBack > 0 && allBack > 0)
    std::printf("exit over floor: all back %.2f, exit %.2f\n", allBack / floorBack,
                (exited - command_) / floorBack);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "helper")
    return Helper(ToHandle(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  const int windows = argc > 1 ? std::atoi(argv[1]) : 2000;
  Application().SetTitle("Nimbrel");
  if (argc > 2) {
    Run(windows, std::atoi(argv[2]));
  } else {
    for (int threads : {1, 4}) Run(windows, threads);
  }
  return 0;
}
