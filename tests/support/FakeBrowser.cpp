/*
 * Creates real top-level windows that play a browser in tests and log the commands they receive,
 * and runs threads to own such windows. Messages enter through WindowProc or WindowProcW, which
 * find the object in the window's user data and call Handle; Handle passes position, text and
 * system commands to Record and lets the default procedure act. Received and Calls work on copies
 * of the log taken under mutex_, so another thread may ask for them. TWindowThread::Create builds
 * a browser on a thread with its own message loop, and StallWindowThread keeps a window's thread
 * busy for a given time.
 */
#include "support/FakeBrowser.h"
#include <atomic>
#include <exception>
#include <set>
#include <stdexcept>
#include "support/MessagePump.h"
#include "ui/Text.h"

namespace {

// RegisterWindowMessageW returns the same number for the same string throughout the session, so
// sender and window agree on it even across processes, and it does not collide with the system's
// own messages. The two functions below work alike.
UINT StallMessage() {
  static const UINT message = RegisterWindowMessageW(L"NimbrelTest.Stall");
  return message;
}

UINT DestroyMessage() {
  static const UINT message = RegisterWindowMessageW(L"NimbrelTest.Destroy");
  return message;
}

UINT RunMessage() {
  static const UINT message = RegisterWindowMessageW(L"NimbrelTest.Run");
  return message;
}

// Window classes are per process and usable from every thread; each name is registered once.
void EnsureClass(const std::string& name, WNDPROC procedure) {
  static std::mutex mutex;
  static std::set<std::string> registered;
  std::lock_guard<std::mutex> lock(mutex);
  // The first procedure given for a name stays in force; a later call with another procedure
  // changes nothing.
  if (registered.count(name) != 0) return;
  const std::wstring wideName = Widen(name);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = wideName.c_str();
  // A class that already exists counts as registered; any other failure throws, and the name is
  // then not remembered.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("cannot register the window class " + name);
  registered.insert(name);
}

// Windows raises these window events itself (DefWindowProc on WM_SETTEXT, ShowWindow and
// SetWindowPos on a change of visibility, DestroyWindow); Wine 8 raises only the creation.
// A fake browser raises the others right after the change, as Windows does.
void RaiseWinEventAfter(HWND hwnd, UINT message, LPARAM lParam) {
  DWORD event = 0;
  if (message == WM_SETTEXT) {
    event = EVENT_OBJECT_NAMECHANGE;
  } else if (message == WM_DESTROY) {
    event = EVENT_OBJECT_DESTROY;
  } else if (message == WM_WINDOWPOSCHANGED) {
    // The flags tell a change of visibility from a plain move or resize, which leaves event at 0
    // and raises nothing.
    const UINT flags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
    if (flags & SWP_SHOWWINDOW) event = EVENT_OBJECT_SHOW;
    if (flags & SWP_HIDEWINDOW) event = EVENT_OBJECT_HIDE;
  }
  if (event != 0) NotifyWinEvent(event, hwnd, OBJID_WINDOW, CHILDID_SELF);
}

// The toolbar host's procedure: the default one, raising the events of its visibility.
LRESULT CALLBACK ToolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The default procedure runs first, so a listener that reacts to the event finds the change
  // already made.
  const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
  RaiseWinEventAfter(hwnd, message, lParam);
  return result;
}

}  // namespace

TFakeBrowser::TFakeBrowser(const TFakeBrowserOptions& options)
    : closeOnScClose_(options.closeOnScClose),
      setTextDelayMs_(options.setTextDelayMs),
      onSetText_(options.onSetText) {
  EnsureClass(options.className, &TFakeBrowser::WindowProc);
  const RECT& r = options.bounds;
  // The last argument carries this object to WM_NCCREATE, where WindowProc stores it in the
  // window's user data. Messages that arrive before that find no object and get the default
  // handling.
  handle_ = CreateWindowExW(0, Widen(options.className).c_str(), Widen(options.title).c_str(),
                            options.style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!handle_) throw std::runtime_error("cannot create the fake browser window");
  if (options.unicode) {
    // A Unicode window procedure makes the window a Unicode window, whatever its class.
    SetWindowLongPtrW(handle_, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(&TFakeBrowser::WindowProcW));
    // Set again through the new procedure, now from the wide title, so characters outside the
    // narrow text's range can be used.
    SetWindowTextW(handle_, options.wideTitle.c_str());
  }
  if (options.toolbar != TToolbar::None) {
    EnsureClass(options.toolbarClass, &ToolbarProc);
    const DWORD shown = options.toolbar == TToolbar::Visible ? WS_VISIBLE : 0;
    toolbar_ = CreateWindowExW(0, Widen(options.toolbarClass).c_str(), L"", WS_CHILD | shown, 0, 0,
                               200, 24, handle_, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  if (options.visible)
    ShowWindow(handle_, options.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE);
  // Set last, so the messages caused by creating, titling and showing the window stay out of the
  // log.
  recording_ = true;
}

TFakeBrowser::~TFakeBrowser() {
  // The window may already be gone, for instance after a close command was carried out.
  if (!IsWindow(handle_)) return;
  // DestroyWindow works only on the thread that created the window. From another thread the
  // request is sent as DestroyMessage, which Handle carries out on the owner, with a limit of 10
  // s.
  if (GetWindowThreadProcessId(handle_, nullptr) == GetCurrentThreadId()) {
    DestroyWindow(handle_);
  } else {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(handle_, DestroyMessage(), 0, 0, SMTO_NORMAL, 10000, &result);
  }
}

std::string TFakeBrowser::Title() const {
  wchar_t wide[512] = {};
  // Reads the stored title without sending WM_GETTEXT, so the call returns even while the window's
  // thread is stalled, and no message reaches Handle.
  const int length = InternalGetWindowText(handle_, wide, 512);
  if (length <= 0) return std::string();
  return Narrow(std::wstring_view(wide, static_cast<size_t>(length)));
}

std::wstring TFakeBrowser::WideTitle() const {
  wchar_t wide[2048] = {};
  const int length = InternalGetWindowText(handle_, wide, 2048);
  return std::wstring(wide, length > 0 ? static_cast<size_t>(length) : 0);
}

std::vector<TReceived> TFakeBrowser::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<TReceived> TFakeBrowser::Received(UINT message) const {
  std::vector<TReceived> result;
  // Filters a copy, so the lock is not held while the entries are compared.
  for (const TReceived& entry : Received())
    if (entry.message == message) result.push_back(entry);
  return result;
}

void TFakeBrowser::ClearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
}

namespace {
// Turns a log entry into a short text for comparison in tests. A move to 10,20 without resizing or
// activation, placed at the top, reads "pos top 10,20 0x0 NOSIZE|NOACTIVATE" when cx and cy are
// zero.
std::string Describe(const TReceived& entry) {
  switch (entry.message) {
    case WM_WINDOWPOSCHANGING: {
      // Handle fills state for a minimize, maximize or restore; the entry is then told by that
      // word and its coordinates are left out.
      if (!entry.state.empty()) return "state " + entry.state;
      const WINDOWPOS& pos = entry.pos;
      std::string after;
      if (pos.hwndInsertAfter == HWND_TOP)
        after = "top";
      else if (pos.hwndInsertAfter == HWND_BOTTOM)
        after = "bottom";
      else if (pos.hwndInsertAfter == HWND_TOPMOST)
        after = "topmost";
      else if (pos.hwndInsertAfter == HWND_NOTOPMOST)
        after = "notopmost";
      else
        after = "window";
      std::string flags;
      const struct {
        UINT flag;
        const char* name;
      } names[] = {{SWP_NOMOVE, "NOMOVE"},         {SWP_NOSIZE, "NOSIZE"},
                   {SWP_NOZORDER, "NOZORDER"},     {SWP_NOACTIVATE, "NOACTIVATE"},
                   {SWP_SHOWWINDOW, "SHOWWINDOW"}, {SWP_HIDEWINDOW, "HIDEWINDOW"}};
      // Names follow the order of this table, not of the bits, and flags outside it are dropped,
      // so the text is the same for calls that differ just in those.
      for (const auto& name : names)
        if (pos.flags & name.flag) flags.append(flags.empty() ? "" : "|").append(name.name);
      return "pos " + after + " " + std::to_string(pos.x) + "," + std::to_string(pos.y) + " " +
             std::to_string(pos.cx) + "x" + std::to_string(pos.cy) + " " + flags;
    }
    case WM_SETTEXT:
      return "text " + entry.text;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off: 0xF032
      // becomes 0xF030, SC_MAXIMIZE. An unknown command is printed with its unmasked value.
      switch (entry.wParam & 0xFFF0) {
        case SC_RESTORE:
          return "sys restore";
        case SC_MAXIMIZE:
          return "sys maximize";
        case SC_MINIMIZE:
          return "sys minimize";
        case SC_CLOSE:
          return "sys close";
        default:
          return "sys " + std::to_string(entry.wParam);
      }
    default:
      return "message " + std::to_string(entry.message);
  }
}
}  // namespace

std::vector<std::string> TFakeBrowser::Calls() const {
  std::vector<std::string> result;
  for (const TReceived& entry : Received()) result.push_back(Describe(entry));
  return result;
}

void TFakeBrowser::Record(TReceived entry) {
  // inCommand_ is above zero while the window itself carries out a command or a stall's retitling;
  // messages that arise from that are not calls from outside.
  if (!recording_ || inCommand_ > 0) return;
  // One counter serves all fake browsers in the process, so sequence numbers can be compared
  // between the logs of different windows. The first entry gets 1.
  static std::atomic<unsigned long> counter{0};
  entry.sequence = ++counter;
  std::lock_guard<std::mutex> lock(mutex_);
  received_.push_back(std::move(entry));
}

LRESULT CALLBACK TFakeBrowser::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                          LPARAM lParam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null before WM_NCCREATE and after WM_NCDESTROY; such messages go straight to the default
  // procedure.
  auto* self = reinterpret_cast<TFakeBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  try {
    result = self ? self->Handle(hwnd, message, wParam, lParam)
                  : DefWindowProcW(hwnd, message, wParam, lParam);
  } catch (...) {
    result = DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // WM_NCDESTROY is the last message of a window, so the pointer to the object is dropped here.
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return result;
}

// Installed after creation when the unicode option is set, so it has no WM_NCCREATE to handle and
// relies on the pointer that WindowProc stored.
LRESULT CALLBACK TFakeBrowser::WindowProcW(HWND hwnd, UINT message, WPARAM wParam,
                                           LPARAM lParam) noexcept {
  auto* self = reinterpret_cast<TFakeBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  try {
    result = self ? self->Handle(hwnd, message, wParam, lParam)
                  : DefWindowProcW(hwnd, message, wParam, lParam);
  } catch (...) {
    result = DefWindowProcW(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return result;
}

namespace {
LRESULT Default(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return IsWindowUnicode(hwnd) ? DefWindowProcW(hwnd, message, wParam, lParam)
                               : DefWindowProcW(hwnd, message, wParam, lParam);
}
}  // namespace

LRESULT TFakeBrowser::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Sleeping here blocks the whole thread, so every window it owns stops answering. wParam is the
  // time in milliseconds and lParam an atom with the new title, or 0 for none.
  if (message == StallMessage()) {
    const DWORD ms = static_cast<DWORD>(wParam);
    const ATOM title = static_cast<ATOM>(lParam);
    if (title == 0) {
      Sleep(ms);
      return 0;
    }
    // The title changes in the middle of the stall: 1001 ms is split into 500 before and 501
    // after, so the halves add up for odd values too.
    Sleep(ms / 2);
    wchar_t text[256] = {};
    GlobalGetAtomNameW(title, text, 256);
    // The sender added the atom and cannot know when it has been read, so the receiver releases
    // it.
    GlobalDeleteAtom(title);
    // A counter rather than a flag, because commands can nest: leaving an inner one must not
    // switch recording back on for the outer.
    ++inCommand_;
    SetWindowTextW(hwnd, text);
    --inCommand_;
    Sleep(ms - ms / 2);
    return 0;
  }
  if (message == DestroyMessage()) {
    DestroyWindow(hwnd);
    return 0;
  }
  switch (message) {
    case WM_WINDOWPOSCHANGING: {
      TReceived entry;
      entry.message = message;
      entry.pos = *reinterpret_cast<const WINDOWPOS*>(lParam);
      // The window manager marks the repositioning of a state change with this flag (not in the
      // headers), after it has set the window's new state.
      constexpr UINT kStateChanged = 0x8000;
      // IsZoomed and IsIconic already give the new state here; a window that is neither has been
      // restored.
      if (entry.pos.flags & kStateChanged)
        entry.state = IsZoomed(hwnd) ? "maximize" : IsIconic(hwnd) ? "minimize" : "restore";
      Record(entry);
      break;
    }
    case WM_SETTEXT: {
      TReceived entry;
      entry.message = message;
      // lParam points to wide or narrow characters depending on the kind of window, so it must be
      // read accordingly. Null counts as an empty title.
      if (IsWindowUnicode(hwnd)) {
        entry.wideText = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        entry.text = Narrow(entry.wideText);
      } else {
        entry.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      }
      Record(entry);
      // Runs after the entry is logged but before the default procedure stores the text, so the
      // callback still sees the old title. The delay below also comes before the change.
      if (onSetText_) onSetText_();
      if (setTextDelayMs_ > 0) Sleep(setTextDelayMs_);
      break;
    }
    case WM_SYSCOMMAND: {
      TReceived entry;
      entry.message = message;
      entry.wParam = wParam;
      Record(entry);
      // The refused close is still in the log, but the window stays open.
      if ((wParam & 0xFFF0) == SC_CLOSE && !closeOnScClose_) return 0;
      // What the default handling does to carry the command out is not a call of the tracker.
      ++inCommand_;
      const LRESULT result = Default(hwnd, message, wParam, lParam);
      --inCommand_;
      return result;
    }
    default:
      break;
  }
  const LRESULT result = Default(hwnd, message, wParam, lParam);
  RaiseWinEventAfter(hwnd, message, lParam);
  return result;
}

void StallWindowThread(HWND window, DWORD ms, const std::string& retitle) {
  // A posted message cannot own a string, so the title travels as a global atom, which also works
  // towards another process. The call returns without waiting for the stall to begin.
  const ATOM title = retitle.empty() ? 0 : GlobalAddAtomW(Widen(retitle).c_str());
  PostMessageW(window, StallMessage(), ms, title);
}

// --- TWindowThread ---

namespace {
// Passed by pointer from Run to Loop: Loop fills error before it signals done, so Run can read it
// after the wait.
struct TTask {
  const std::function<void()>* work;
  HANDLE done;
  std::exception_ptr error;
};
}  // namespace

TWindowThread::TWindowThread() {
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = std::thread([this] { Loop(); });
  // Waits until Loop has a message queue and has stored threadId_; posting to the thread before
  // that would fail.
  WaitForSingleObject(ready_, 10000);
}

TWindowThread::~TWindowThread() {
  // WM_QUIT makes GetMessageW return 0, which ends the loop and lets the join finish.
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  if (thread_.joinable()) thread_.join();
  CloseHandle(ready_);
}

void TWindowThread::Loop() {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from now on
  threadId_ = GetCurrentThreadId();
  SetEvent(ready_);
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // A thread message has no window, so DispatchMessageW would discard it; it has to be picked
    // out here.
    if (msg.hwnd == nullptr && msg.message == RunMessage()) {
      auto* task = reinterpret_cast<TTask*>(msg.lParam);
      try {
        (*task->work)();
      } catch (...) {
        // An exception thrown by the work is kept for the caller instead of ending this thread.
        task->error = std::current_exception();
      }
      SetEvent(task->done);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void TWindowThread::Run(const std::function<void()>& work) {
  TTask task{&work, CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr};
  PostThreadMessageW(threadId_, RunMessage(), 0, reinterpret_cast<LPARAM>(&task));
  // Waiting through PumpUntil keeps the caller's own messages moving, so the work may send to
  // windows of the calling thread.
  const bool finished =
      PumpUntil([&] { return WaitForSingleObject(task.done, 0) == WAIT_OBJECT_0; }, 30000);
  CloseHandle(task.done);
  if (!finished) throw std::runtime_error("the window thread did not run the work within 30 s");
  if (task.error) std::rethrow_exception(task.error);
}

std::unique_ptr<TFakeBrowser> TWindowThread::Create(const TFakeBrowserOptions& options) {
  std::unique_ptr<TFakeBrowser> browser;
  // A window belongs to the thread that creates it, so construction runs on this object's thread
  // and its messages are handled there. A failure in the constructor reaches the caller through
  // Run.
  Run([&] { browser = std::make_unique<TFakeBrowser>(options); });
  return browser;
}
