/*
 * Finds a modal window that this process opens, records its contents from a second thread and then
 * posts the input that answers it. Both watchers follow the same path: Watch polls with
 * WaitForProcessWindow, fills the members, and posts its input last, because the window may vanish
 * once that input is handled. Wait joins the thread, which is what makes the recorded members
 * readable from the test's thread.
 */
#include "support/DialogWatcher.h"
#include "ui/Text.h"

namespace {
struct TFind {
  const char* className;
  HWND found;
};

BOOL CALLBACK FindProc(HWND window, LPARAM param) {
  auto* find = reinterpret_cast<TFind*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[64] = {};
  // The process check keeps out windows of the same class that other programs have open; returning
  // FALSE ends the enumeration at the first match.
  if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
      GetClassNameW(window, name, 64) && Narrow(name) == find->className) {
    find->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindIconProc(HWND child, LPARAM param) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (lstrcmpiW(name, L"Static") != 0 ||
      (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
    return TRUE;
  // Stays null when the box does not answer within two seconds, so the caller then records no
  // icon.
  DWORD_PTR icon = 0;
  SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_NORMAL, 2000, &icon);
  *reinterpret_cast<HICON*>(param) = reinterpret_cast<HICON>(icon);
  return FALSE;
}

std::vector<TMenuEntry> ReadMenu(HMENU menu) {
  std::vector<TMenuEntry> entries;
  const int count = GetMenuItemCount(menu);
  // The result is a position, matched against i below. Without a default item it is -1, which as a
  // UINT equals no index.
  const UINT defaultPos = GetMenuDefaultItem(menu, TRUE, 0);
  for (int i = 0; i < count; ++i) {
    TMenuEntry entry;
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 256;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    entry.separator = (info.fType & MFT_SEPARATOR) != 0;
    entry.caption = entry.separator ? std::string() : Narrow(text);
    entry.isDefault = defaultPos == static_cast<UINT>(i);
    entry.grayed = (info.fState & MFS_GRAYED) != 0;
    entry.checked = (info.fState & MFS_CHECKED) != 0;
    // Submenus are read by recursion, so the entries form a tree as deep as the menu.
    if (info.hSubMenu) entry.submenu = ReadMenu(info.hSubMenu);
    entries.push_back(std::move(entry));
  }
  return entries;
}
}  // namespace

HWND WaitForProcessWindow(const char* className, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    TFind find{className, nullptr};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&find));
    if (find.found) return find.found;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms. The check follows the search, so a zero timeout still searches once.
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(10);
  }
}

TDialogWatcher::TDialogWatcher(int answer, DWORD timeoutMs)
    : thread_([this, answer, timeoutMs] { Watch(answer, timeoutMs); }) {}

TDialogWatcher::~TDialogWatcher() { Wait(); }

// May be called repeatedly: after the first join the thread is no longer joinable and the stored
// result is returned. The destructor calls it too, since destroying a joinable std::thread ends
// the program.
bool TDialogWatcher::Wait() {
  if (thread_.joinable()) thread_.join();
  return seen_;
}

void TDialogWatcher::Watch(int answer, DWORD timeoutMs) {
  HWND box = WaitForProcessWindow("#32770", timeoutMs);
  if (!box) return;
  seen_ = true;
  owner_ = GetWindow(box, GW_OWNER);
  // The box's own thread is in its modal loop, so these cross-thread reads are answered.
  wchar_t text[1024] = {};
  GetWindowTextW(box, text, 1024);
  caption_ = Narrow(text);
  // The message is the static control 0xFFFF; the icon is the static control with SS_ICON.
  text[0] = 0;
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  text_ = Narrow(text);
  EnumChildWindows(box, FindIconProc, reinterpret_cast<LPARAM>(&icon_));
  // Imitates a click on the button whose id is the answer. Posting lets the watcher finish without
  // waiting for the box to close.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

TMenuWatcher::TMenuWatcher(std::vector<std::pair<UINT, WPARAM>> input, DWORD timeoutMs)
    : thread_([this, input = std::move(input), timeoutMs]() mutable {
        Watch(std::move(input), timeoutMs);
      }) {}

TMenuWatcher::~TMenuWatcher() { Wait(); }

bool TMenuWatcher::Wait() {
  if (thread_.joinable()) thread_.join();
  return seen_;
}

void TMenuWatcher::Watch(std::vector<std::pair<UINT, WPARAM>> input, DWORD timeoutMs) {
  HWND window = WaitForProcessWindow("#32768", timeoutMs);
  if (!window) return;
  seen_ = true;
  RECT rect{};
  GetWindowRect(window, &rect);
  origin_ = {rect.left, rect.top};
  DWORD_PTR menu = 0;
  SendMessageTimeoutW(window, MN_GETHMENU, 0, 0, SMTO_NORMAL, 2000, &menu);
  // The menu is read before any input is posted, while it is still open.
  if (menu) entries_ = ReadMenu(reinterpret_cast<HMENU>(menu));
  for (const auto& [message, wParam] : input) PostMessageW(window, message, wParam, 0);
}

std::vector<std::pair<UINT, WPARAM>> ChooseMenuItem(int index) {
  if (index < 0) return {{WM_KEYDOWN, VK_ESCAPE}};
  // With nothing selected, the first Down lands on item 0, so index 2 needs three Downs and then
  // Return.
  std::vector<std::pair<UINT, WPARAM>> input(static_cast<size_t>(index) + 1, {WM_KEYDOWN, VK_DOWN});
  input.push_back({WM_KEYDOWN, VK_RETURN});
  return input;
}
