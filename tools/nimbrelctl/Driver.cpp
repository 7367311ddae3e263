/*
 * Turns a user's actions into window messages from a second process and reads the outcome back
 * from windows, titles and process state. TopLevelWindows takes a snapshot of the desktop, the
 * finders pick from it by process, class and title, and the actions then send or post to the
 * handle found. List-view and tooltip messages carry a pointer, so TRemote puts their structure
 * into the target's own memory. A posted message returns before it is handled; where an action
 * promises a result, it polls for the visible change with WaitUntil, and otherwise the caller has
 * to wait.
 */
#include "Driver.h"

#include <commctrl.h>

#include <cstring>
#include <utility>
#include "ui/Text.h"

namespace driver {

namespace {

// The limit holds per message, so an operation made of many sends, such as reading a long list,
// can take a multiple of it.
constexpr DWORD kSendTimeoutMs = 2000;

// EnumWindows callback: appends each handle to the std::vector<HWND> in param.
BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
  // The vector lives in the caller's frame, which is sound because EnumWindows returns after its
  // last callback.
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  // FALSE would end the enumeration early.
  return TRUE;
}

// The return value tells whether the window answered in time, `result` what it answered. Many
// messages answer 0 for a refusal, so callers that care test both. `result` is left alone on
// failure.
bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  DWORD_PTR value = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &value))
    return false;
  result = static_cast<LRESULT>(value);
  return true;
}

bool IsBrowserClass(const std::string& name) {
  return name == "IEFrame" || name == "CabinetWClass" || name == "Chrome_WidgetWin_1" ||
         name == "MozillaWindowClass";
}

// compare clips the range to the text's length, so a text shorter than the prefix is unequal
// rather than an error: "*" does not start with "* ".
bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Memory in another process for one structure of a message (a list-view item, a tool) and its
// text, zeroed when it is made; released by the destructor.
template <class T, SIZE_T Units = 512>
class TRemote {
public:
  static constexpr SIZE_T kTextUnits = Units;
  static constexpr SIZE_T kTextBytes = kTextUnits * sizeof(wchar_t);

  // One block holds the structure and, right behind it, the text. The structure is copied byte for
  // byte, so both processes must lay it out alike; with pointers inside, that means the same
  // pointer size.
  explicit TRemote(HWND window) {
    DWORD pid = ProcessOf(window);
    // VM_OPERATION is needed to allocate and free, the other two rights for Read and Write.
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_)
      memory_ = VirtualAllocEx(process_, nullptr, sizeof(T) + kTextBytes, MEM_COMMIT | MEM_RESERVE,
                               PAGE_READWRITE);
  }
  ~TRemote() {
    // The memory goes first, since freeing it needs the process handle. MEM_RELEASE requires the
    // size 0 and gives back the whole block.
    if (memory_) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  // A copy would free the same block and close the same handle a second time.
  TRemote(const TRemote&) = delete;
  TRemote& operator=(const TRemote&) = delete;

  // Null after a failed open as well as a failed allocation, so one test covers both. Callers make
  // it before they use the memory.
  bool Ok() const { return memory_ != nullptr; }
  LPARAM Item() const { return reinterpret_cast<LPARAM>(memory_); }
  // Only computes an address. It is valid in the target process and must not be dereferenced here;
  // ReadText fetches what it points to.
  wchar_t* Text() const {
    return reinterpret_cast<wchar_t*>(static_cast<char*>(memory_) + sizeof(T));
  }

  bool Write(const T& item) const {
    SIZE_T done = 0;
    return WriteProcessMemory(process_, memory_, &item, sizeof item, &done) && done == sizeof item;
  }
  bool Read(T& item) const {
    SIZE_T done = 0;
    return ReadProcessMemory(process_, memory_, &item, sizeof item, &done) && done == sizeof item;
  }
  // Takes an address instead of assuming Text(), because a list view may answer by pointing
  // pszText at a string of its own rather than filling the buffer.
  bool ReadText(const wchar_t* remote, std::string& text) const {
    wchar_t buffer[kTextUnits] = {};
    SIZE_T done = 0;
    // Reads one unit less than the buffer holds, so the last one stays zero: of 512 units at most
    // 511 are filled.
    if (!ReadProcessMemory(process_, remote, buffer, sizeof buffer - sizeof(wchar_t), &done))
      return false;
    text = Narrow(std::wstring_view(buffer, wcsnlen(buffer, done / sizeof(wchar_t))));
    return true;
  }

private:
  HANDLE process_ = nullptr;
  void* memory_ = nullptr;
};
using TRemoteItem = TRemote<LVITEMW>;

HWND FindVisibleOf(DWORD pid, const char* className) {
  for (HWND window : TopLevelWindows(pid)) {
    if (IsWindowVisible(window) && ClassOf(window) == className) return window;
  }
  return nullptr;
}

}  // namespace

// The condition is tested before the clock, so a timeout of 0 still tests it once. The unsigned
// difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives 32 ms.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(stepMs);
  }
}

TProcess::~TProcess() { Close(); }

// The source is left with a null handle, so its destructor closes nothing.
TProcess::TProcess(TProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), pid_(std::exchange(other.pid_, 0)) {}

TProcess& TProcess::operator=(TProcess&& other) noexcept {
  // Without this test, assigning an object to itself would close the handle it is meant to keep.
  if (this != &other) {
    Close();
    process_ = std::exchange(other.process_, nullptr);
    pid_ = std::exchange(other.pid_, 0);
  }
  return *this;
}

// Gives up the handle without ending the process. Resetting both fields makes a second call
// harmless.
void TProcess::Close() {
  if (process_) CloseHandle(process_);
  process_ = nullptr;
  pid_ = 0;
}

// Lets go of any process held before, even if the new one then fails to start.
bool TProcess::Start(const std::string& commandLine, const std::string& directory,
                     std::string* error, HANDLE job) {
  Close();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = Widen(commandLine);  // CreateProcessW may write to it
  const std::wstring folder = Widen(directory);
  // With no separate program name, Windows takes it from the start of the line, so a path with
  // spaces needs quotes there.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, job ? CREATE_SUSPENDED : 0,
                      nullptr, directory.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    if (error)
      *error = "cannot start " + commandLine + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  if (job) {
    // The first thread is still suspended here; resuming it before the assignment would let it
    // run, and start children, outside the job.
    AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
  }
  CloseHandle(info.hThread);
  // Holding this handle also keeps Windows from giving the id to another process.
  process_ = info.hProcess;
  pid_ = info.dwProcessId;
  return true;
}

bool TProcess::Attach(DWORD pid) {
  Close();
  // SYNCHRONIZE serves the waits, the query right ExitCode, and the last one Kill.
  process_ =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
  if (process_) pid_ = pid;
  return process_ != nullptr;
}

// A wait of 0 ms is a plain test. It is more reliable than the exit code, since a process may end
// with the very value of STILL_ACTIVE.
bool TProcess::Running() const {
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// An object without a process counts as ended.
bool TProcess::WaitExit(DWORD timeoutMs) const {
  return !process_ || WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0;
}

// STILL_ACTIVE is also the answer when no process is held, so the value means most after WaitExit
// has returned true.
DWORD TProcess::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  if (process_) GetExitCodeProcess(process_, &code);
  return code;
}

void TProcess::Kill() {
  if (!Running()) return;
  // Termination is merely begun by this call, hence the wait after it.
  TerminateProcess(process_, 1);
  WaitExit(5000);
}

std::vector<HWND> TopLevelWindows(DWORD pid) {
  std::vector<HWND> all;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
  if (pid == 0) return all;
  std::vector<HWND> mine;
  for (HWND window : all) {
    if (ProcessOf(window) == pid) mine.push_back(window);
  }
  return mine;
}

HWND FindTopLevel(DWORD pid, const char* className, const char* title) {
  for (HWND window : TopLevelWindows(pid)) {
    if (ClassOf(window) == className && (!title || TitleOf(window) == title)) return window;
  }
  return nullptr;
}

std::string ClassOf(HWND window) {
  // Zeroed so that the text is terminated, and empty, even if the call writes nothing.
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return Narrow(name);
}

// Titles are cut at 511 characters, so a longer one will not equal its full text.
std::string TitleOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return Narrow(text);
}

RECT RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

DWORD ProcessOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

HWND IconWindow(DWORD pid) { return FindTopLevel(pid, kIconWindowClass, kIconWindowTitle); }

HWND MainWindow(DWORD pid) {
  // "Nimbrel", or "Nimbrel (一時停止中)" / "Nimbrel (paused)" while paused.
  const std::string paused = std::string(kMainWindowTitle) + " (";
  // Hidden windows count too; ShowMainWindow tests visibility itself.
  for (HWND window : TopLevelWindows(pid)) {
    if (ClassOf(window) != kMainWindowClass) continue;
    const std::string title = TitleOf(window);
    if (title == kMainWindowTitle || title.rfind(paused, 0) == 0) return window;
  }
  return nullptr;
}

HWND ListViewOf(HWND mainWindow) {
  return FindWindowExW(mainWindow, nullptr, WC_LISTVIEWW, nullptr);
}

bool ShowMainWindow(DWORD pid, DWORD timeoutMs) {
  HWND icon = IconWindow(pid);
  if (!icon || !PostMessageW(icon, kIconCallbackMessage, 1, WM_LBUTTONDBLCLK)) return false;
  return WaitUntil(
      [pid] {
        // Looked up afresh at each poll, since the window may not exist yet when the double-click
        // is posted.
        HWND main = MainWindow(pid);
        return main && IsWindowVisible(main);
      },
      timeoutMs);
}

namespace {
// Opens the icon's popup menu with a right button press; its window, or null when none showed.
HWND OpenIconMenu(DWORD pid, DWORD timeoutMs) {
  HWND icon = IconWindow(pid);
  // Posted because a popup menu runs its own loop inside the handler: a send would not return
  // until the menu had closed.
  if (!icon || !PostMessageW(icon, kIconCallbackMessage, 1, WM_RBUTTONDOWN)) return nullptr;
  HWND menu = nullptr;
  // The condition stores the handle as it tests it, so after a timeout `menu` is null. Any visible
  // menu of the process matches, so none should be open beforehand.
  WaitUntil([&] { return (menu = FindVisibleOf(pid, "#32768")) != nullptr; }, timeoutMs);
  return menu;
}
}  // namespace

bool ChooseMenuItem(DWORD pid, char accelerator, DWORD timeoutMs) {
  HWND menu = OpenIconMenu(pid, timeoutMs);
  if (!menu) return false;
  // The menu's own loop takes keyboard input from its thread's queue; a character chooses the
  // item with that accelerator, as typing it does.
  PostMessageW(menu, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(accelerator)), 0);
  // Shows that the menu closed, not that the command has finished. The timeout applies to opening
  // and closing separately.
  return WaitUntil([&] { return !IsWindow(menu) || !IsWindowVisible(menu); }, timeoutMs);
}

bool ChooseSubmenuItem(DWORD pid, char submenu, char accelerator, DWORD timeoutMs) {
  HWND menu = OpenIconMenu(pid, timeoutMs);
  if (!menu) return false;
  PostMessageW(menu, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(submenu)), 0);
  // The submenu is a second menu window of the process.
  HWND inner = nullptr;
  auto findInner = [&] {
    // The outer menu stays visible while its submenu is open, so it has to be excluded by handle.
    for (HWND w : TopLevelWindows(pid))
      if (w != menu && IsWindowVisible(w) && ClassOf(w) == "#32768") inner = w;
    return inner != nullptr;
  };
  if (!WaitUntil(findInner, timeoutMs)) return false;
  PostMessageW(inner, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(accelerator)), 0);
  // Both menu windows must be gone, so this looks for any menu of the process rather than for
  // `inner`.
  return WaitUntil([&] { return !FindVisibleOf(pid, "#32768"); }, timeoutMs);
}

bool ShownTip(HWND listView, std::string& text) {
  const DWORD pid = ProcessOf(listView);
  HWND tips = nullptr;
  for (HWND w : TopLevelWindows(pid))
    if (IsWindowVisible(w) && ClassOf(w) == "tooltips_class32") tips = w;
  if (!tips) return false;
  // The tool's text, read through a buffer in the list's process.
  TRemote<TTTOOLINFOW, 1024> remote(listView);
  if (!remote.Ok()) return false;
  // The tooltip finds a tool by the pair hwnd and uId, here the list view for both. lpszText must
  // be an address in the tooltip's process, since the control writes the text there.
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = listView;
  tool.uId = reinterpret_cast<UINT_PTR>(listView);
  tool.lpszText = remote.Text();
  DWORD_PTR answer = 0;
  // The chain is also the order of work: place the request, have it answered, fetch the text. A
  // failed step skips the rest.
  return remote.Write(tool) &&
         SendMessageTimeoutW(tips, TTM_GETTEXTW, remote.kTextUnits, remote.Item(), SMTO_ABORTIFHUNG,
                             5000, &answer) &&
         remote.ReadText(remote.Text(), text);
}

bool ExitViaMenu(const TProcess& process, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  if (!ChooseMenuItem(process.Pid(), 'x', timeoutMs)) return false;
  // Menu and exit share one time budget: of 10000 ms, a menu that took 3000 leaves 7000 for the
  // process to end. With nothing left, the wait becomes a single test.
  const DWORD spent = GetTickCount() - start;
  return process.WaitExit(spent < timeoutMs ? timeoutMs - spent : 0);
}

namespace {
// A torn reading is worth repeating; a failed one ends the attempt.
enum class TRowsRead { whole, torn, failed };

// One reading of every row. Each row is a message of its own, between which the list may change:
// a count that changed meanwhile means rows of two states (its old count, its new rows).
TRowsRead ReadRowsOnce(HWND listView, TRemoteItem& remote, std::vector<TRow>& rows) {
  rows.clear();
  LRESULT count = 0;
  if (!Send(listView, LVM_GETITEMCOUNT, 0, 0, count)) return TRowsRead::failed;
  for (int i = 0; i < static_cast<int>(count); ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    item.iItem = i;
    item.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED;
    // Set anew for every row, because the answer to the previous one may have put another address
    // here.
    item.pszText = remote.Text();
    item.cchTextMax = static_cast<int>(TRemoteItem::kTextUnits);
    LRESULT ok = 0;
    if (!remote.Write(item) || !Send(listView, LVM_GETITEMW, 0, remote.Item(), ok))
      return TRowsRead::failed;
    if (!ok) return TRowsRead::torn;  // the row is gone: the list shrank meanwhile
    if (!remote.Read(item)) return TRowsRead::failed;
    TRow row;
    if (!remote.ReadText(item.pszText, row.text)) return TRowsRead::failed;
    // Bits 12 to 15 hold the state image's index, 1 for an empty box and 2 for a ticked one:
    // 0x2000 shifted by 12 gives 2, so the row is checked.
    row.checked = ((item.state & LVIS_STATEIMAGEMASK) >> 12) == 2;
    row.selected = (item.state & LVIS_SELECTED) != 0;
    row.image = item.iImage;
    rows.push_back(std::move(row));
  }
  LRESULT after = 0;
  if (!Send(listView, LVM_GETITEMCOUNT, 0, 0, after)) return TRowsRead::failed;
  return after == count ? TRowsRead::whole : TRowsRead::torn;
}
}  // namespace

bool ReadRows(HWND listView, std::vector<TRow>& rows) {
  rows.clear();
  if (!listView) return false;
  // One remote buffer serves all attempts.
  TRemoteItem remote(listView);
  if (!remote.Ok()) return false;
  // A list that keeps changing is read again, a bounded number of times.
  for (int attempt = 0; attempt < 50; ++attempt) {
    switch (ReadRowsOnce(listView, remote, rows)) {
      case TRowsRead::whole:
        return true;
      case TRowsRead::failed:
        rows.clear();
        return false;
      case TRowsRead::torn:
        Sleep(10);
        break;
    }
  }
  // Whatever the reason for failure, the caller gets no partial rows.
  rows.clear();
  return false;
}

// The match is exact, and among duplicates the first row wins.
int FindRow(const std::vector<TRow>& rows, const std::string& text) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].text == text) return static_cast<int>(i);
  }
  return -1;
}

// `index` must be a real row: the list view takes -1, which FindRow returns for a missing text, to
// mean every row.
bool SetRowChecked(HWND listView, int index, bool checked) {
  TRemoteItem remote(listView);
  if (!remote.Ok()) return false;
  LVITEMW item{};
  // Limits the change to the check box, so the selection stays. The macro shifts the index into
  // place: 2 becomes 0x2000.
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  LRESULT ok = 0;
  return remote.Write(item) &&
         Send(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(index), remote.Item(), ok) && ok;
}

int PostCloseRequest(DWORD pid, HWND except) {
  int posted = 0;
  for (HWND window : TopLevelWindows(pid)) {
    if (window != except && PostMessageW(window, WM_CLOSE, 0, 0)) ++posted;
  }
  return posted;
}

// Asks every window before telling any, so a refusal returns before a single WM_ENDSESSION has
// gone out. The timeout is per send: three slow windows at 2000 ms can take 6 seconds in the first
// pass alone.
bool SendSessionEnd(DWORD pid, LPARAM reason, DWORD timeoutMs) {
  const std::vector<HWND> windows = TopLevelWindows(pid);
  for (HWND window : windows) {
    DWORD_PTR agreed = 0;
    if (IsWindow(window) && (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, reason,
                                                  SMTO_NORMAL, timeoutMs, &agreed) ||
                             !agreed))
      return false;
  }
  // Windows that went meanwhile (a window the query's handling destroyed) are skipped.
  for (HWND window : windows) {
    DWORD_PTR result = 0;
    if (IsWindow(window))
      SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, reason, SMTO_NORMAL, timeoutMs, &result);
  }
  return true;
}

bool FindRulesWindow(DWORD pid, TRulesWindow& out) {
  // Clears handles left from an earlier call, which the loop below would otherwise take for a
  // window already found.
  out = TRulesWindow();
  for (const char* title : kRulesWindowTitles)
    if (!out.window) out.window = FindTopLevel(pid, kMainWindowClass, title);
  // Made before it is shown: the user meets it once it shows.
  if (!out.window || !IsWindowVisible(out.window)) return false;
  // Children come in the order the window made them: its first block, then its second.
  auto nth = [&](const wchar_t* className, int n) {
    HWND child = nullptr;
    for (int i = 0; i <= n; ++i) {
      child = FindWindowExW(out.window, child, className, nullptr);
      // Must stop here: a null `child` would make the next search start over at the first child
      // and return a wrong control.
      if (!child) return child;
    }
    return child;
  };
  for (int i = 0; i < 2; ++i) {
    out.lists[i] = nth(WC_LISTVIEWW, i);
    out.edits[i] = nth(L"Edit", i);
    // The buttons in the order the window made them: add and delete of each block, then close.
    out.add[i] = nth(L"Button", 2 * i);
    // The first block has buttons 0 and 1, the second 2 and 3, close is 4, and the pattern buttons
    // are 5 and 6. Check boxes are of class "Button" too and count in this numbering, so a control
    // inserted earlier shifts it.
    out.remove[i] = nth(L"Button", 2 * i + 1);
    // The pattern buttons come after the close button.
    out.addPattern[i] = nth(L"Button", 5 + i);
    if (!out.lists[i] || !out.edits[i] || !out.add[i] || !out.remove[i] || !out.addPattern[i])
      return false;
  }
  // The one check box among the buttons.
  for (HWND b = FindWindowExW(out.window, nullptr, L"Button", nullptr); b && !out.otherBrowsers;
       b = FindWindowExW(out.window, b, L"Button", nullptr))
    if ((GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) out.otherBrowsers = b;
  out.message = nth(L"Static", 2);  // after the two headings
  return out.otherBrowsers && out.message;
}

bool ReadListTexts(HWND listView, std::vector<std::string>& texts) {
  std::vector<TRow> rows;
  texts.clear();
  if (!ReadRows(listView, rows)) return false;
  for (const TRow& row : rows) texts.push_back(row.text);
  return true;
}

bool SelectRowsByText(HWND listView, const std::vector<std::string>& texts) {
  std::vector<TRow> rows;
  if (!ReadRows(listView, rows)) return false;
  // Checked before anything is changed, so a missing text leaves the selection as it was.
  for (const std::string& text : texts)
    if (FindRow(rows, text) < 0) return false;
  TRemoteItem remote(listView);
  if (!remote.Ok()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    bool wanted = false;
    for (const std::string& text : texts) wanted = wanted || rows[i].text == text;
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    // Unwanted rows are cleared explicitly: with rows A, B, C and the text B, A and C get 0.
    // Duplicates of a wanted text are all selected, and an empty `texts` clears the selection.
    item.state = wanted ? LVIS_SELECTED : 0;
    LRESULT ok = 0;
    if (!remote.Write(item) ||
        !Send(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(i), remote.Item(), ok))
      return false;
  }
  return true;
}

bool SetEditText(HWND edit, const std::string& text) {
  LRESULT ok = 0;
  // WM_SETTEXT carries its text across processes.
  const std::wstring wide = Widen(text);
  return Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), ok) && ok;
}

// Posted so that a handler which opens a message box does not hold up the driver, which has to
// answer that box.
void PressButton(HWND button) {
  PostMessageW(GetParent(button), WM_COMMAND,
               MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(button)), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

bool CheckBoxChecked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void ClickCheckBox(HWND box) {
  // BM_SETCHECK does not notify the parent, so PressButton follows. The state is set first, so
  // that the parent finds the new one when it handles the click.
  SendMessageW(box, BM_SETCHECK, CheckBoxChecked(box) ? BST_UNCHECKED : BST_CHECKED, 0);
  PressButton(box);
}

// Posting takes the key through the target's message loop, where dialog keys are handled; a send
// would go straight to the window procedure.
void PressKey(HWND window, WORD key) { PostMessageW(window, WM_KEYDOWN, key, 0); }

// `box` is untouched on a timeout. If the text cannot be read, the call still succeeds with an
// empty `text`.
bool WaitForMessageBox(DWORD pid, DWORD timeoutMs, TMessageBox& box) {
  HWND window = nullptr;
  if (!WaitUntil([&] { return (window = FindVisibleOf(pid, "#32770")) != nullptr; }, timeoutMs))
    return false;
  box.window = window;
  box.caption = TitleOf(window);
  // The box's thread runs its modal loop, so it answers the message-text request.
  wchar_t text[1024] = {};
  HWND message = GetDlgItem(window, 0xFFFF);
  LRESULT length = 0;
  // The system carries WM_GETTEXT's buffer across processes, so no TRemote is needed.
  // GetWindowTextW would not fetch a control's text from another process.
  if (message) Send(message, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), length);
  box.text = Narrow(text);
  return true;
}

// Goes to the box itself, as its button's notification would, and returns before the box has
// closed.
void PressOk(HWND box) { PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

bool TBrowserWindow::Suppressed() const {
  // Zero is requested; the window manager may clamp a captioned window to its minimum size, which
  // some drivers round up by a few pixels (112 by 28 under X11 where the metrics say 27).
  constexpr LONG kSlack = 8;
  // With a minimum height of 27 the limit becomes 35, so a window 28 high still passes.
  const LONG maxWidth = GetSystemMetrics(SM_CXMINTRACK) + kSlack;
  const LONG maxHeight = GetSystemMetrics(SM_CYMINTRACK) + kSlack;
  return StartsWith(title, kSuppressionMark) && rect.left == 0 && rect.top == 0 &&
         rect.right - rect.left <= maxWidth && rect.bottom - rect.top <= maxHeight;
}

TBrowserWindow DescribeBrowserWindow(HWND window) {
  TBrowserWindow w;
  w.handle = window;
  w.className = ClassOf(window);
  w.title = TitleOf(window);
  w.rect = RectOf(window);
  w.visible = IsWindowVisible(window) != FALSE;
  w.zoomed = IsZoomed(window) != FALSE;
  // Holds until a visible, unmarked window turns up further down. Marked ones are passed over, so
  // of two suppressed windows at the bottom the upper one counts as well.
  w.atBottom = true;
  for (HWND below = GetWindow(window, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT)) {
    if (IsWindowVisible(below) && !StartsWith(TitleOf(below), kSuppressionMark)) {
      w.atBottom = false;
      break;
    }
  }
  return w;
}

std::vector<TBrowserWindow> BrowserWindows() {
  std::vector<TBrowserWindow> found;
  for (HWND window : TopLevelWindows()) {
    if (IsBrowserClass(ClassOf(window))) found.push_back(DescribeBrowserWindow(window));
  }
  return found;
}

// Takes the topmost match, hidden windows included, and leaves `out` alone when there is none.
bool FindBrowserWindow(const std::string& title, TBrowserWindow& out) {
  for (const TBrowserWindow& w : BrowserWindows()) {
    if (w.title == title || w.title == kSuppressionMark + title) {
      out = w;
      return true;
    }
  }
  return false;
}

// Position, then size: left 10, top 20, right 110, bottom 70 gives "10,20 100x50".
std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

}  // namespace driver
