#pragma once
// Background watchers for the modal windows a test's GUI thread opens: a message box ("#32770")
// or a popup menu ("#32768") of this process. Each watcher waits (bounded) on its own thread for
// the window to show, records what it shows, and closes it, while the GUI thread sits in the
// window's modal loop. Join with Wait() before reading the record.
#include <windows.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The first visible top-level window of `className` that belongs to this process, waiting at
// most `timeoutMs`; null when none showed.
HWND WaitForProcessWindow(const char* className, DWORD timeoutMs);

class TDialogWatcher {
public:
  // Starts watching at once; the box is answered with the command `answer` (IDOK, IDYES...).
  explicit TDialogWatcher(int answer = IDOK, DWORD timeoutMs = 5000);
  ~TDialogWatcher();
  TDialogWatcher(const TDialogWatcher&) = delete;
  TDialogWatcher& operator=(const TDialogWatcher&) = delete;

  // Waits for the watcher to end; true when a box was seen and answered.
  bool Wait();

  const std::string& Caption() const { return caption_; }
  // The text of the box's message.
  const std::string& Text() const { return text_; }
  // The icon the box shows (the shared system icon, comparable with LoadIconW(nullptr, IDI_...)).
  HICON Icon() const { return icon_; }
  HWND Owner() const { return owner_; }

private:
  void Watch(int answer, DWORD timeoutMs);

  std::thread thread_;
  bool seen_ = false;
  std::string caption_;
  std::string text_;
  HICON icon_ = nullptr;
  HWND owner_ = nullptr;
};

// One entry of an open popup menu as Win32 reports it.
struct TMenuEntry {
  std::string caption;  // with its '&'; empty for a separator
  bool separator = false;
  bool isDefault = false;
  bool grayed = false;
  bool checked = false;
  std::vector<TMenuEntry> submenu;
};

class TMenuWatcher {
public:
  // Starts watching at once; once the menu shows, posts `input` (message, wParam pairs, such as
  // {WM_KEYDOWN, VK_DOWN} or {WM_CHAR, 'x'}) to the menu window, in order.
  explicit TMenuWatcher(std::vector<std::pair<UINT, WPARAM>> input, DWORD timeoutMs = 5000);
  ~TMenuWatcher();
  TMenuWatcher(const TMenuWatcher&) = delete;
  TMenuWatcher& operator=(const TMenuWatcher&) = delete;

  // Waits for the watcher to end; true when a menu was seen.
  bool Wait();
  // The top-level entries of the menu that showed.
  const std::vector<TMenuEntry>& Entries() const { return entries_; }
  // Where the menu window appeared, screen coordinates.
  POINT Origin() const { return origin_; }

private:
  void Watch(std::vector<std::pair<UINT, WPARAM>> input, DWORD timeoutMs);

  std::thread thread_;
  bool seen_ = false;
  std::vector<TMenuEntry> entries_;
  POINT origin_{};
};

// Input for TMenuWatcher that chooses the `index`-th top-level item that is not a separator (the
// arrow keys skip separators); a negative index closes the menu with Escape.
std::vector<std::pair<UINT, WPARAM>> ChooseMenuItem(int index);
