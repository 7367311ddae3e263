#pragma once
// Drives a running Nimbrel from another process, as a user's desktop would: the icon's callback
// message, the popup menu, the main window and its list view, the single-instance box, and the
// browser windows Nimbrel acts on. Win32 only; it knows Nimbrel solely by what it shows outside
// (window classes and titles, the icon's callback message), never by its code.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace driver {

// What Nimbrel shows outside.
constexpr UINT kIconCallbackMessage = WM_APP + 100;
constexpr char kIconWindowClass[] = "NimbrelHiddenWindow";
constexpr char kIconWindowTitle[] = "TStatusIcon";
constexpr char kMainWindowClass[] = "NimbrelForm";
constexpr char kMainWindowTitle[] = "Nimbrel";
constexpr char kSuppressionMark[] = "* ";

// Polls `done` every `stepMs` until it is true or `timeoutMs` have passed; true when it was.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 10);

// A process started by the driver. Move-only; the destructor closes the handles and leaves the
// process running.
class TProcess {
public:
  TProcess() = default;
  ~TProcess();
  TProcess(TProcess&& other) noexcept;
  TProcess& operator=(TProcess&& other) noexcept;
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  // Starts `commandLine` in `directory` (empty: the caller's); false with `error` set on failure.
  // With a job, the process belongs to it from its first instruction on.
  bool Start(const std::string& commandLine, const std::string& directory,
             std::string* error = nullptr, HANDLE job = nullptr);
  // Adopts a running process by id (for the console tool); false when it cannot be opened.
  bool Attach(DWORD pid);

  DWORD Pid() const { return pid_; }
  HANDLE Handle() const { return process_; }
  bool Running() const;
  // Waits at most `timeoutMs` for the process to end; true when it has ended.
  bool WaitExit(DWORD timeoutMs) const;
  // The exit code, or STILL_ACTIVE while it runs.
  DWORD ExitCode() const;
  // Ends the process at once if it still runs, and waits (bounded) until it has gone.
  void Kill();

private:
  void Close();
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// Top-level windows (visible or not) of process `pid`, 0 for every process, in z-order from the
// top.
std::vector<HWND> TopLevelWindows(DWORD pid = 0);
// The first top-level window of `pid` (0: any) with this class and, unless null, this title.
HWND FindTopLevel(DWORD pid, const char* className, const char* title = nullptr);
std::string ClassOf(HWND window);
// The title, read without waiting on the window's thread when it belongs to another process.
std::string TitleOf(HWND window);
RECT RectOf(HWND window);
// The process that owns a window.
DWORD ProcessOf(HWND window);

// The hidden window that receives the notification-area icon's callbacks; null when none.
HWND IconWindow(DWORD pid = 0);
// The main window "Nimbrel" (while paused "Nimbrel (...)") of the form class; null when none.
HWND MainWindow(DWORD pid = 0);
HWND ListViewOf(HWND mainWindow);

// A double-click on the icon (the Show command): waits until the main window is visible.
bool ShowMainWindow(DWORD pid, DWORD timeoutMs);
// Opens the icon's popup menu with a right button press and chooses the item whose accelerator is
// `accelerator` (e.g. 'x' for "終了(&X)"). True when the menu showed and closed again.
bool ChooseMenuItem(DWORD pid, char accelerator, DWORD timeoutMs);
// The same for an item of a submenu: the submenu's accelerator, then the item's (e.g. 'h', 'b' for
// ヘルプ(&H) › バグ報告(&B)).
bool ChooseSubmenuItem(DWORD pid, char submenu, char accelerator, DWORD timeoutMs);
// "終了(&X)" from the icon's menu, then waits for the process to end.
bool ExitViaMenu(const TProcess& process, DWORD timeoutMs);

// One row of the main window's list as the list view reports it.
struct TRow {
  std::string text;
  bool checked = false;
  int image = -1;
  bool selected = false;
};
// Reads every row through a buffer in Nimbrel's address space, whole: a list that changed while it
// was read is read again (for up to about half a second). False when the list cannot be read.
bool ReadRows(HWND listView, std::vector<TRow>& rows);
// Index of the first row whose text is `text`, or -1.
int FindRow(const std::vector<TRow>& rows, const std::string& text);
// The text of the tip that the list's process shows now; false when none is shown.
bool ShownTip(HWND listView, std::string& text);
// Sets a row's check box as a click does: the list notifies its owner of the change.
bool SetRowChecked(HWND listView, int index, bool checked);

// A close request as taskkill without /F makes it: WM_CLOSE posted to every top-level window of
// the process, hidden ones included, except `except`. Returns how many were posted.
int PostCloseRequest(DWORD pid, HWND except = nullptr);
// The session-end messages as the system (`reason` 0 or ENDSESSION_LOGOFF) or Restart Manager
// (ENDSESSION_CLOSEAPP) sends them to every top-level window of the process: WM_QUERYENDSESSION,
// then, once every window has agreed, WM_ENDSESSION(TRUE). Each send is bounded by `timeoutMs`.
// True when every window agreed; a window that refused or did not answer ends nothing.
bool SendSessionEnd(DWORD pid, LPARAM reason, DWORD timeoutMs);

// The rules window ("ルールの管理", or "Manage rules" in English, opened with the menu's R): for
// each of its two lists, index 0 the pop-ups let through (ExcludeList) and 1 the ordinary windows
// suppressed (IncludeList), the list, the edit box and the buttons add and delete, in the order
// the window shows them; and its message line.
constexpr const char* kRulesWindowTitles[] = {"ルールの管理", "Manage rules"};
struct TRulesWindow {
  HWND window = nullptr;
  HWND lists[2] = {};
  HWND edits[2] = {};
  HWND add[2] = {};
  HWND remove[2] = {};
  HWND addPattern[2] = {};
  HWND otherBrowsers = nullptr;  // the check box of today's other browsers
  HWND message = nullptr;
};
// Finds the rules window of `pid` and its controls; false when it is not shown (or not whole).
bool FindRulesWindow(DWORD pid, TRulesWindow& out);
// The list's rows' texts, in order.
bool ReadListTexts(HWND listView, std::vector<std::string>& texts);
// Selects exactly the rows whose texts are given; false when one is missing.
bool SelectRowsByText(HWND listView, const std::vector<std::string>& texts);
// Types a text into an edit box (replacing what it holds).
bool SetEditText(HWND edit, const std::string& text);
// Presses a push button as a click does: its parent is told.
void PressButton(HWND button);
// Turns a check box over as a click does: its state changes, then its parent is told.
void ClickCheckBox(HWND box);
bool CheckBoxChecked(HWND box);
// Presses a key in a window of another process (posted, as the keyboard would).
void PressKey(HWND window, WORD key);

// A message box ("#32770") of process `pid`.
struct TMessageBox {
  HWND window = nullptr;
  std::string caption;
  std::string text;
};
// Waits at most `timeoutMs` for a visible box of `pid` and reads it.
bool WaitForMessageBox(DWORD pid, DWORD timeoutMs, TMessageBox& box);
// Presses the box's OK button.
void PressOk(HWND box);

// A browser window ("IEFrame", "CabinetWClass", or of today's browsers "Chrome_WidgetWin_1",
// "MozillaWindowClass") as the desktop shows it.
struct TBrowserWindow {
  HWND handle = nullptr;
  std::string className;
  std::string title;
  RECT rect{};
  bool visible = false;
  bool zoomed = false;
  // No window below it in the z-order is visible and unmarked.
  bool atBottom = false;
  // What Nimbrel's suppression looks like from outside: the title marked, the window at the
  // screen's origin, at most the minimum size the window manager allows (zero is requested).
  // Where it stands in the z-order is atBottom.
  bool Suppressed() const;
};
std::vector<TBrowserWindow> BrowserWindows();
// The browser window whose title is `title` or, suppressed, "* " + `title`; false when none.
bool FindBrowserWindow(const std::string& title, TBrowserWindow& out);
TBrowserWindow DescribeBrowserWindow(HWND window);

std::string RectText(const RECT& r);

}  // namespace driver
