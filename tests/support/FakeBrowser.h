#pragma once
// Fake browser windows for tests: real top-level windows of a browser class ("IEFrame",
// "CabinetWClass" or any other name) with an optional toolbar host child ("WorkerW"/"WorkerA",
// visible or hidden). Each records the calls a tracker makes on it, in order:
// WM_WINDOWPOSCHANGING with its WINDOWPOS (or, for a change between minimized, maximized and
// normal, that change), WM_SETTEXT with its text and WM_SYSCOMMAND with its command; then lets the
// default window procedure carry them out, so SC_CLOSE closes the window. What the default
// procedure does while carrying out a system command (the repositioning of a maximize, the hiding
// of a close) is not recorded: it is not a call made on the window.
//
// A fake browser belongs to the thread that creates it, which must pump messages for it: the
// test thread (see PumpUntil) or a TWindowThread, which runs its own message loop. The record
// can be read from any thread. Messages of the window's creation are not recorded.
//
// Like a window on Windows, a fake browser and its toolbar host raise the window events of
// their changes (name change after WM_SETTEXT, show/hide, destroy) with NotifyWinEvent; Wine 8
// itself raises only the creation.
#include <windows.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class TToolbar { None, Visible, Hidden };

struct TFakeBrowserOptions {
  std::string className = "IEFrame";
  std::string title;
  TToolbar toolbar = TToolbar::None;
  std::string toolbarClass = "WorkerW";
  bool visible = true;
  bool maximized = false;
  // Normal position, screen coordinates.
  RECT bounds{100, 120, 500, 420};
  DWORD style = WS_OVERLAPPEDWINDOW;
  // When false, SC_CLOSE is recorded but the window stays open.
  bool closeOnScClose = true;
  // A Unicode window (as a browser's frame is), titled `wideTitle` instead of `title`, so that
  // its title can hold characters outside the ANSI code page.
  bool unicode = false;
  std::wstring wideTitle;
  // A slow browser: the window procedure sleeps this long on every WM_SETTEXT before carrying
  // it out.
  DWORD setTextDelayMs = 0;
  // Called while the window handles a WM_SETTEXT, before carrying it out.
  std::function<void()> onSetText;
};

// One recorded call.
struct TReceived {
  UINT message = 0;  // WM_WINDOWPOSCHANGING, WM_SETTEXT or WM_SYSCOMMAND
  WPARAM wParam = 0;
  WINDOWPOS pos{};  // WM_WINDOWPOSCHANGING
  // WM_WINDOWPOSCHANGING of a change between minimized, maximized and normal (ShowWindow's):
  // the state the window is changing to, "minimize", "maximize" or "restore"; empty otherwise.
  std::string state;
  std::string text;       // WM_SETTEXT, in the ANSI code page
  std::wstring wideText;  // WM_SETTEXT as a Unicode window received it
  // Process-wide order of arrival, comparable across fake browsers.
  unsigned long sequence = 0;
};

class TFakeBrowser {
public:
  explicit TFakeBrowser(const TFakeBrowserOptions& options);
  // Destroys the window if it still exists, also from another thread than its own.
  ~TFakeBrowser();
  TFakeBrowser(const TFakeBrowser&) = delete;
  TFakeBrowser& operator=(const TFakeBrowser&) = delete;

  HWND Handle() const { return handle_; }
  HWND Toolbar() const { return toolbar_; }
  bool Exists() const { return IsWindow(handle_) != 0; }
  // The title as the window manager holds it, read without sending anything to the window.
  std::string Title() const;
  // The same in the window's own characters.
  std::wstring WideTitle() const;

  std::vector<TReceived> Received() const;
  // The recorded calls of one message only.
  std::vector<TReceived> Received(UINT message) const;
  void ClearReceived();
  // The recorded calls in a compact text form, for comparing whole sequences:
  //   "pos bottom 0,0 0x0 NOACTIVATE"  (insert-after, x,y, cx x cy, the flags that matter)
  //   "text * Title"                   "sys restore" / "sys maximize" / "sys close"
  //   "state maximize" / "state restore" / "state minimize"   (as ShowWindow changes it)
  std::vector<std::string> Calls() const;

private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept;
  static LRESULT CALLBACK WindowProcW(HWND hwnd, UINT message, WPARAM wParam,
                                      LPARAM lParam) noexcept;
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Record(TReceived entry);

  HWND handle_ = nullptr;
  HWND toolbar_ = nullptr;
  bool closeOnScClose_ = true;
  bool recording_ = false;
  int inCommand_ = 0;
  DWORD setTextDelayMs_ = 0;
  std::function<void()> onSetText_;
  mutable std::mutex mutex_;
  std::vector<TReceived> received_;
};

// Makes the thread that owns `window` stop pumping messages for `ms` milliseconds (it sleeps in
// its window procedure), as a browser that stops answering does. Works across processes for any
// fake browser; returns at once. With `retitle`, the browser busy with its own work sets that
// title itself halfway through (not recorded: it is no call of the tracker's), before it has
// taken anything sent to it meanwhile.
void StallWindowThread(HWND window, DWORD ms, const std::string& retitle = std::string());

// A second GUI thread with its own message loop, for windows that must live on another thread
// (cross-thread sends, asynchronous repositioning).
class TWindowThread {
public:
  TWindowThread();
  // Ends the loop and joins the thread; destroy its fake browsers first.
  ~TWindowThread();
  TWindowThread(const TWindowThread&) = delete;
  TWindowThread& operator=(const TWindowThread&) = delete;

  // Runs `work` on the thread and waits for it, pumping the calling thread's messages meanwhile.
  void Run(const std::function<void()>& work);
  // A fake browser created on (and owned by) the thread.
  std::unique_ptr<TFakeBrowser> Create(const TFakeBrowserOptions& options);
  DWORD ThreadId() const { return threadId_; }

private:
  void Loop();

  std::thread thread_;
  DWORD threadId_ = 0;
  HANDLE ready_ = nullptr;
};
