/*
 * Runs a script of browser-like windows on one thread. Run creates a hidden control window whose
 * timer calls Tick, and Tick compares elapsed time with each window's layout to open it, retitle
 * it, ask it to close, write reports, hang or exit. Each frame carries a pointer to its Window
 * record in GWLP_USERDATA, through which the window procedures reach the record and its owner. The
 * flags ownMove_ and ownTitleWrite_ are raised around the program's own calls, so FrameProc can
 * tell these from changes made by other programs. The message loop ends once QuitIfDone finds each
 * record Closed.
 */
#include "DemoBrowser.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include "ui/Text.h"

const char* const kControlClass = "NimbrelDemoBrowserControl";

namespace {

// Windows raises the window events of a window's changes itself (DefWindowProc on WM_SETTEXT,
// ShowWindow and SetWindowPos on a change of visibility, DestroyWindow); Wine 8 raises only the
// creation. The demonstration's windows raise the others right after the change, as on Windows.
void RaiseWinEvent(HWND hwnd, UINT msg, LPARAM lParam) {
  // Zero means that the message has no event here. The callers run DefWindowProc first, so a
  // listener that reacts to the event finds the change already made.
  DWORD event = 0;
  if (msg == WM_SETTEXT) event = EVENT_OBJECT_NAMECHANGE;
  if (msg == WM_DESTROY) event = EVENT_OBJECT_DESTROY;
  if (msg == WM_WINDOWPOSCHANGED) {
    // lParam points to a WINDOWPOS for this message alone, so the cast must stay inside the check.
    // A plain move or resize carries neither visibility flag and raises nothing.
    const UINT flags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
    if (flags & SWP_SHOWWINDOW) event = EVENT_OBJECT_SHOW;
    if (flags & SWP_HIDEWINDOW) event = EVENT_OBJECT_HIDE;
  }
  if (event != 0) NotifyWinEvent(event, hwnd, OBJID_WINDOW, CHILDID_SELF);
}

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kComebackTimer = 2;     // on a frame: see comeback=
constexpr UINT kMsgKeepSize = WM_APP + 1;  // on a frame: see keepsize=
constexpr UINT kTickMs = 10;
constexpr int kToolbarHeight = 30;

HFONT MakeFont(int height, int weight) {
  // A negative height asks for character height instead of cell height. The caller owns the font
  // and has to delete it.
  return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, L"MS UI Gothic");
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

std::string WindowText(HWND hwnd) {
  // Holds 511 characters and the terminator; a longer title is cut in the report and in the
  // painted page.
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return Narrow(buffer);
}

// EnumWindows callback: appends each handle to the std::vector<HWND> in param.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

// The frame a toolbar host belongs to carries its Window in GWLP_USERDATA.
template <class T>
T* Bound(HWND hwnd) {
  // Null until WM_NCCREATE has stored the pointer and again after it is cleared, so callers must
  // check. T has to match the window: TDemoBrowser for the control window, Window for a frame.
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace

TDemoBrowser::TDemoBrowser(Options options) : options_(std::move(options)) {
  for (const WindowSpec& layout : options_.windows) {
    // Each record lives in its own allocation because frames keep its raw address; growing the
    // vector must not move it.
    auto w = std::make_unique<Window>();
    w->layout = layout;
    w->owner = this;
    w->index = static_cast<int>(windows_.size());
    w->address = layout.title.compare(0, 7, "http://") == 0 ? layout.title : "about:blank";
    windows_.push_back(std::move(w));
  }
  // Tick walks this list with a single index, so it has to ascend: 500 and 200 given in that order
  // become 200, 500.
  std::sort(options_.reportAfter.begin(), options_.reportAfter.end());
  titleFont_ = MakeFont(20, FW_BOLD);
  bodyFont_ = MakeFont(12, FW_NORMAL);
  bannerFont_ = MakeFont(56, FW_HEAVY);
}

TDemoBrowser::~TDemoBrowser() {
  for (auto& w : windows_) {
    if (w->handle) {
      HWND h = w->handle;
      // With the pointer cleared, FrameProc no longer finds the record while the window is
      // destroyed, so FrameClosed does not run and no quit message is posted from the destructor.
      SetWindowLongPtrW(h, GWLP_USERDATA, 0);
      w->handle = nullptr;
      DestroyWindow(h);
    }
  }
  if (control_) {
    HWND h = control_;
    control_ = nullptr;
    DestroyWindow(h);
  }
  DeleteObject(titleFont_);
  DeleteObject(bodyFont_);
  DeleteObject(bannerFont_);
}

bool TDemoBrowser::RegisterClasses() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  auto reg = [&](const char* name, WNDPROC proc, HBRUSH background) {
    const std::wstring wideName = Widen(name);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.hbrBackground = background;
    wc.lpszClassName = wideName.c_str();
    // A class that is already registered counts as success, so a second browser object in the same
    // process can run.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  };
  std::set<std::string> frames;
  // The set registers a class name shared by several windows once.
  for (const auto& w : windows_) frames.insert(w->layout.className);
  bool ok = reg(kControlClass, ControlProc, nullptr);
  // The call stands before "&& ok" so that one failure does not keep the remaining classes from
  // being registered.
  for (const std::string& name : frames) ok = reg(name.c_str(), FrameProc, nullptr) && ok;
  for (const char* host : kToolbarHostClasses)
    ok = reg(host, ToolbarProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)) && ok;
  for (const char* child : kExplorerChildClasses)
    ok = reg(child, DefWindowProcW, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)) && ok;
  return ok;
}

int TDemoBrowser::Run() {
  if (!RegisterClasses()) {
    std::fprintf(stderr, "demobrowser: cannot register the window classes (error %lu)\n",
                 GetLastError());
    return 1;
  }
  // Without WS_VISIBLE the window stays hidden. ControlProc receives this object as the creation
  // parameter and binds it before the call returns.
  control_ = CreateWindowExW(WS_EX_TOOLWINDOW, Widen(kControlClass).c_str(),
                             Widen(options_.instanceName).c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                             nullptr, GetModuleHandleW(nullptr), this);
  if (!control_) {
    std::fprintf(stderr, "demobrowser: cannot create the control window (error %lu)\n",
                 GetLastError());
    return 1;
  }
  // Zero point for Elapsed, so it must be set before the first Tick.
  startTick_ = GetTickCount();
  Tick();  // windows due at 0 open before the first message
  SetTimer(control_, kTickTimer, kTickMs, nullptr);
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Exit has already reported while its windows were open; a second report here would replace that
  // one with closed lines.
  if (!exiting_) WriteReport();  // ended because the last window closed
  return 0;
}

void TDemoBrowser::Tick() {
  if (exiting_) return;
  // Taken once, so one tick judges the whole script by the same time. Unsigned subtraction keeps
  // the elapsed time right when the tick counter wraps.
  const DWORD now = Elapsed();
  for (auto& wp : windows_) {
    Window& w = *wp;
    if (w.state == State::Pending && now >= w.layout.openAt) Open(w);
    // Tested again after Open, because a frame that could not be created is already Closed.
    if (w.state != State::Open) continue;
    const DWORD age = GetTickCount() - w.openedTick;
    // A loop rather than a single test, since one tick may come late: with changes at 100 and 200
    // and an age of 250, both are applied in order and nextChange ends at 2.
    while (w.nextChange < w.layout.changes.size() && age >= w.layout.changes[w.nextChange].ms) {
      const std::string& title = w.layout.changes[w.nextChange++].title;
      if (title.compare(0, 7, "http://") == 0) w.address = title;
      // SetWindowTextW runs FrameProc's WM_SETTEXT before it returns, so the flag covers exactly
      // this write and keeps it out of the count for slowtext=.
      ownTitleWrite_ = true;
      SetWindowTextW(w.handle, Widen(title).c_str());
      ownTitleWrite_ = false;
      // The toolbar is a child window that paints the address itself; the frame's own invalidation
      // does not reach it.
      if (w.toolbar) InvalidateRect(w.toolbar, nullptr, TRUE);
    }
    if (w.layout.closeAfter && !w.closeRequested && age >= *w.layout.closeAfter) {
      // Set so that later ticks do not post again. The close is posted, so the window goes away
      // from the message loop and not in the middle of this pass over the windows.
      w.closeRequested = true;
      PostMessageW(w.handle, WM_CLOSE, 0, 0);
    }
  }
  while (nextReport_ < options_.reportAfter.size() && now >= options_.reportAfter[nextReport_]) {
    ++nextReport_;
    WriteReport();
  }
  if (options_.hangAt && !hung_ && now >= *options_.hangAt) {
    // Makes the hang happen once. The second sleep takes the remainder, so an odd length is kept
    // whole: 101 ms is split into 50 and 51.
    hung_ = true;
    // Deliberately stops pumping messages; halfway through, pages move their windows.
    Sleep(options_.hangFor / 2);
    for (auto& w : windows_)
      if (w->state == State::Open && w->layout.busyMove) PageMoves(*w, *w->layout.busyMove);
    Sleep(options_.hangFor - options_.hangFor / 2);
  }
  if (options_.exitAfter && now >= *options_.exitAfter) Exit();
  // Ends the run where no frame will report its closing, as with an empty script or a frame that
  // could not be created.
  QuitIfDone();
}

void TDemoBrowser::Open(Window& w) {
  // Size and place come from the script where given. The third window (index 2) without a place
  // opens at 40 + 30 * 2 = 100 in both directions.
  const WindowSpec& s = w.layout;
  const int width = s.w.value_or(s.popup ? 340 : 640);
  const int height = s.h.value_or(s.popup ? 280 : 480);
  // Unplaced windows cascade by script position, so that runs are repeatable.
  const int cascade = 40 + 30 * w.index;
  const int x = s.x.value_or(cascade);
  const int y = s.y.value_or(cascade);
  w.state = State::Open;
  // The times of then= and close= count from here, not from the start of the program.
  w.openedTick = GetTickCount();
  // FrameProc stores the new handle in w.handle during WM_NCCREATE, so the record is usable before
  // this call returns.
  HWND frame = CreateWindowExW(0, Widen(s.className).c_str(), Widen(s.title).c_str(),
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, width, height, nullptr,
                               nullptr, GetModuleHandleW(nullptr), &w);
  if (!frame) {
    std::fprintf(stderr, "demobrowser: cannot create window %s (error %lu)\n", s.name.c_str(),
                 GetLastError());
    w.state = State::Closed;
    return;
  }
  if (s.toolbar != ToolbarMode::None) {
    RECT client;
    GetClientRect(frame, &client);
    // A hidden host is still created, just without WS_VISIBLE, so a search by class finds it. It
    // gets no creation parameter because ToolbarProc finds the record through the parent.
    w.toolbar = CreateWindowExW(0, Widen(s.hostClass).c_str(), L"",
                                WS_CHILD | (s.toolbar == ToolbarMode::Shown ? WS_VISIBLE : 0), 0, 0,
                                client.right, kToolbarHeight, frame, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  }
  if (s.explorer) {
    // The tab fills the client area below the command bar; the input site is a 1x1 child.
    RECT client;
    GetClientRect(frame, &client);
    // The tab's height is held at 0 or more: a client area 20 pixels high would otherwise give 20
    // - 30 = -10.
    CreateWindowExW(0, Widen(kExplorerChildClasses[0]).c_str(), L"", WS_CHILD | WS_VISIBLE, 0,
                    kToolbarHeight, client.right, std::max<LONG>(0, client.bottom - kToolbarHeight),
                    frame, nullptr, GetModuleHandleW(nullptr), nullptr);
    CreateWindowExW(0, Widen(kExplorerChildClasses[1]).c_str(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 1,
                    1, frame, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  // This is the normal rectangle even when the window opens maximized, so a later restore to it is
  // not taken for a move from outside.
  w.pageRect = RECT{x, y, x + width, y + height};
  // Showing the window can place it, and that message arrives inside ShowWindow; without the flag
  // it would count as another program's move.
  ownMove_ = true;
  if (s.visible) ShowWindow(frame, s.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  ownMove_ = false;
  UpdateWindow(frame);
}

void TDemoBrowser::PageMoves(Window& w, const RECT& r, UINT flags) {
  ownMove_ = true;
  SetWindowPos(w.handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               flags | SWP_NOZORDER | SWP_NOACTIVATE);
  ownMove_ = false;
  // Reads back what the system really made of the request. With SWP_NOMOVE this also takes over
  // the position the window has now as the page's own.
  GetWindowRect(w.handle, &w.pageRect);
}

void TDemoBrowser::MovedFromOutside(Window& w) {
  // The rectangle of a minimized or maximized window says nothing about the normal one in
  // pageRect, so the page does not react in these states.
  if (IsIconic(w.handle) || IsZoomed(w.handle)) return;
  RECT now{};
  GetWindowRect(w.handle, &now);
  if (EqualRect(&now, &w.pageRect)) return;
  // Setting the same timer again restarts it, so after a run of moves the page comes back once,
  // counted from the last of them. The presence of the value is tested, so comeback=0 still arms
  // the timer.
  if (w.layout.comebackMs) SetTimer(w.handle, kComebackTimer, *w.layout.comebackMs, nullptr);
  // Sizes are compared apart from position so that a pure move does not use up one of the
  // keepsize= turns.
  const bool sized = now.right - now.left != w.pageRect.right - w.pageRect.left ||
                     now.bottom - now.top != w.pageRect.bottom - w.pageRect.top;
  if (sized && w.sizesKept < w.layout.keepSize) {
    ++w.sizesKept;
    // Posted, so the move under way is finished before the page changes the size again.
    PostMessageW(w.handle, kMsgKeepSize, 0, 0);
  }
}

void TDemoBrowser::FrameClosed(Window& w) {
  // Reached from WM_NCDESTROY. The handles are dropped because they die with the window, and the
  // destructor destroys what still has one.
  w.handle = nullptr;
  w.toolbar = nullptr;
  w.state = State::Closed;
  QuitIfDone();
}

void TDemoBrowser::QuitIfDone() {
  // A Pending window holds the program open too, even when no window is on the screen at the
  // moment.
  for (const auto& w : windows_)
    if (w->state != State::Closed) return;
  PostQuitMessage(0);
}

void TDemoBrowser::Exit() {
  if (exiting_) return;
  // The report comes first, while the windows still exist and can be described. exiting_ is set
  // before they are destroyed and stops further ticks.
  WriteReport();
  exiting_ = true;
  for (auto& w : windows_) {
    if (w->state == State::Open) DestroyWindow(w->handle);
    // Pending windows are closed as well; Tick no longer opens them, and QuitIfDone would wait for
    // them for ever.
    w->state = State::Closed;
  }
  QuitIfDone();
}

std::string TDemoBrowser::Report() const {
  // Top-level windows come in z-order, topmost first.
  std::vector<HWND> zorder;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&zorder));
  std::vector<HWND> ours;
  // Keeps this program's open frames in z-order, so a rank skips foreign windows: for the order A,
  // foreign, B, the report gives A 0 and B 1.
  for (HWND h : zorder)
    for (const auto& w : windows_)
      if (w->state == State::Open && w->handle == h) ours.push_back(h);

  std::string out;
  for (const auto& wp : windows_) {
    const Window& w = *wp;
    out += "name=" + w.layout.name + " class=" + w.layout.className;
    if (w.state != State::Open) {
      out += w.state == State::Pending ? " state=pending\n" : " state=closed\n";
      continue;
    }
    char line[256];
    RECT r = {};
    GetWindowRect(w.handle, &r);
    const auto rank = std::find(ours.begin(), ours.end(), w.handle) - ours.begin();
    // Looked up in the real window tree, not taken from w.toolbar. IsWindowVisible also depends on
    // the parents, so a shown host in a frame with visible=0 is reported as hidden.
    HWND host = FindWindowExW(w.handle, nullptr, Widen(w.layout.hostClass).c_str(), nullptr);
    const char* toolbar = !host ? "none" : IsWindowVisible(host) ? "visible" : "hidden";
    std::snprintf(
        line, sizeof line,
        " state=open hwnd=0x%08llx visible=%d maximized=%d iconic=%d z=%d rect=%ld,%ld,%ld,%ld toolbar=%s title=",
        static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(w.handle)),
        IsWindowVisible(w.handle) ? 1 : 0, IsZoomed(w.handle) ? 1 : 0, IsIconic(w.handle) ? 1 : 0,
        static_cast<int>(rank), r.left, r.top, r.right, r.bottom, toolbar);
    const std::string title = WindowText(w.handle);
    // The title is appended apart from the formatted line, so its length does not count against
    // the 256-byte buffer.
    out += line;
    out += title;
    out += '\n';
  }
  return out;
}

bool TDemoBrowser::WriteReport() const {
  // Without a report file there is nothing to do, and that counts as success: kMsgReport then
  // returns 1.
  if (options_.reportFile.empty()) return true;
  const std::string text = Report();
  if (options_.reportFile == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Leaves a blank line after each report, as several may go to the same stream; the flush lets
    // a reader on a pipe have it at once.
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return true;
  }
  // Replaced in one step, so a reader never sees half a report.
  const std::string temp = options_.reportFile + ".tmp";
  HANDLE file = CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  CloseHandle(file);
  // The old report is replaced after a complete write; when writing failed, the move is skipped
  // and the old file stays.
  return ok && MoveFileExW(Widen(temp).c_str(), Widen(options_.reportFile).c_str(),
                           MOVEFILE_REPLACE_EXISTING);
}

LRESULT CALLBACK TDemoBrowser::ControlProc(HWND hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam) noexcept {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = Bound<TDemoBrowser>(hwnd);
  if (self) {
    switch (msg) {
      case WM_TIMER:
        if (wParam == kTickTimer) self->Tick();
        return 0;
      case kMsgReport:
        return self->WriteReport() ? 1 : 0;
      case kMsgExit:
      case WM_CLOSE:
        // WM_CLOSE does not go on to DefWindowProc, so the control window outlives it and the
        // program ends through the quit message.
        self->Exit();
        return 1;
      case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK TDemoBrowser::FrameProc(HWND hwnd, UINT msg, WPARAM wParam,
                                         LPARAM lParam) noexcept {
  if (msg == WM_NCCREATE) {
    // Binds the record as early as possible. Messages that come before WM_NCCREATE find no record
    // and get the default handling.
    auto* w = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    w->handle = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  }
  Window* w = Bound<Window>(hwnd);
  if (w) {
    switch (msg) {
      case WM_SIZE: {
        if (w->toolbar) MoveWindow(w->toolbar, 0, 0, LOWORD(lParam), kToolbarHeight, TRUE);
        // The stall needs the step from maximized to restored, so the previous state is read
        // before it is overwritten. Minimizing clears it too, so a window brought back from the
        // taskbar does not stall.
        const bool wasZoomed = w->zoomed;
        w->zoomed = wParam == SIZE_MAXIMIZED;
        if (wasZoomed && wParam == SIZE_RESTORED && !w->owner->ownMove_ && w->layout.restoreStallMs)
          Sleep(w->layout.restoreStallMs);  // deliberately stops pumping messages
        break;
      }
      case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // False when both flags are set, as for a change of visibility or z-order alone; a resize
        // with just SWP_NOMOVE still counts as placed.
        const bool placed = (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
        // The default handling sends WM_SIZE and WM_MOVE, so the toolbar and the zoomed flag are
        // up to date before listeners and MovedFromOutside hear of the change.
        const LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
        RaiseWinEvent(hwnd, msg, lParam);
        if (placed && !w->owner->ownMove_) w->owner->MovedFromOutside(*w);
        return result;
      }
      case WM_TIMER:
        if (wParam != kComebackTimer) break;
        // Windows timers repeat until killed; this one is meant to fire once per move. If the
        // window is minimized or maximized by then, it is left alone.
        KillTimer(hwnd, kComebackTimer);
        if (!IsIconic(hwnd) && !IsZoomed(hwnd)) w->owner->PageMoves(*w, w->pageRect);
        return 0;
      case kMsgKeepSize: {
        RECT size = w->pageRect;
        w->owner->PageMoves(*w, size, SWP_NOMOVE);
        return 0;
      }
      case WM_SETTEXT: {
        // The counter rises for outside writes alone, as && stops early for the script's own. With
        // slowtext=2:500 the first write passes, the second sleeps 500 ms with its sender waiting,
        // and the third passes.
        if (!w->owner->ownTitleWrite_ && ++w->foreignTitleWrites == w->layout.slowWrite)
          Sleep(w->layout.slowWriteMs);
        LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
        RaiseWinEvent(hwnd, msg, lParam);
        // The page shows the title in its client area, so a new title needs a repaint.
        InvalidateRect(hwnd, nullptr, TRUE);
        return result;
      }
      case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers the whole client area
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        w->owner->PaintFrame(*w, dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_NCDESTROY: {
        // Cleared before FrameClosed because this is the last message of the window, and the
        // record must not be reached through it afterwards.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        w->owner->FrameClosed(*w);
        break;
      }
    }
  }
  const LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
  RaiseWinEvent(hwnd, msg, lParam);
  return result;
}

LRESULT CALLBACK TDemoBrowser::ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam) noexcept {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HWND frame = GetParent(hwnd);
    // The host has no record of its own and borrows its parent's; with none bound, the paint still
    // validates the window and draws nothing.
    Window* w = frame ? Bound<Window>(frame) : nullptr;
    if (w) w->owner->PaintToolbar(*w, hwnd, dc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  const LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
  RaiseWinEvent(hwnd, msg, lParam);
  return result;
}

void TDemoBrowser::PaintToolbar(const Window& w, HWND toolbar, HDC dc) const {
  RECT client;
  GetClientRect(toolbar, &client);
  Fill(dc, client, GetSysColor(COLOR_BTNFACE));
  HGDIOBJ oldFont = SelectObject(dc, bodyFont_);
  SetBkMode(dc, TRANSPARENT);
  // Five buttons of 44 pixels with gaps of 4 leave x at 4 + 5 * 48 = 244, so the label starts at
  // 248 and the address box at 304. The box is at least 60 wide, even in a narrow window.
  int x = 4;
  for (const char* label : {"戻る", "進む", "中止", "更新", "ホーム"}) {
    RECT button = {x, 3, x + 44, kToolbarHeight - 3};
    DrawEdge(dc, &button, EDGE_RAISED, BF_RECT);
    DrawTextW(dc, Widen(label).c_str(), -1, &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    x += 48;
  }
  RECT label = {x + 4, 0, x + 60, kToolbarHeight};
  DrawTextW(dc, L"アドレス", -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  RECT box = {x + 60, 4, std::max<LONG>(x + 120, client.right - 6), kToolbarHeight - 4};
  Fill(dc, box, RGB(255, 255, 255));
  DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
  RECT text = {box.left + 4, box.top, box.right - 4, box.bottom};
  DrawTextW(dc, Widen(w.address).c_str(), -1, &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  RECT line = {0, kToolbarHeight - 1, client.right, kToolbarHeight};
  Fill(dc, line, GetSysColor(COLOR_BTNSHADOW));
  // The old font goes back into the device context, because a font must not be selected anywhere
  // when the destructor deletes it.
  SelectObject(dc, oldFont);
}

void TDemoBrowser::PaintFrame(const Window& w, HDC dc) const {
  RECT client;
  GetClientRect(w.handle, &client);
  // The page starts below the toolbar when that is visible, and at the top edge when it is hidden
  // or absent.
  const int top = (w.toolbar && IsWindowVisible(w.toolbar)) ? kToolbarHeight : 0;
  RECT body = {client.left, top, client.right, client.bottom};
  const std::string title = WindowText(w.handle);
  HGDIOBJ oldFont = SelectObject(dc, titleFont_);
  SetBkMode(dc, TRANSPARENT);
  if (w.layout.popup) {
    Fill(dc, body, RGB(255, 230, 40));
    RECT banner = {body.left + 10, body.top + 10, body.right - 10, body.top + 100};
    Fill(dc, banner, RGB(220, 0, 0));
    SelectObject(dc, bannerFont_);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, L"広告", -1, &banner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, titleFont_);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT text = {body.left + 12, banner.bottom + 10, body.right - 12, body.bottom - 30};
    DrawTextW(dc, Widen(title).c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, bodyFont_);
    RECT small = {body.left, body.bottom - 24, body.right, body.bottom - 6};
    DrawTextW(dc, L"今すぐクリック！ 期間限定の特別価格", -1, &small, DT_CENTER | DT_SINGLELINE);
  } else {
    Fill(dc, body, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 128));
    RECT text = {body.left + 16, body.top + 14, body.right - 16, body.top + 80};
    DrawTextW(dc, Widen(title).c_str(), -1, &text, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // Grey bars stand for the page's paragraphs.
    int y = body.top + 90;
    // Each fourth bar is a third of the page shorter and is followed by 10 extra pixels, like the
    // end of a paragraph. With body.top 30 the bars start at 120, 138, 156 and 174, then at 202.
    // In a very narrow window a bar keeps 4 pixels of width.
    for (int i = 0; y + 8 < body.bottom - 10; ++i, y += 18) {
      const int right = body.right - 16 - ((i % 4 == 3) ? (body.right - body.left) / 3 : 0);
      RECT bar = {body.left + 16, y, std::max<LONG>(body.left + 20, right), y + 8};
      Fill(dc, bar, RGB(210, 210, 210));
      if (i % 4 == 3) y += 10;
    }
  }
  SelectObject(dc, oldFont);
}
