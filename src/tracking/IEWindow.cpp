#include "tracking/IEWindow.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "ui/Exceptions.h"
#include "ui/Language.h"
#include "ui/Text.h"

namespace {

const char kSuffix[] = " - Microsoft Internet Explorer";
const char kOfflineSuffix[] = " - Microsoft Internet Explorer - [オフライン作業]";
const char kAddressPrefix[] = "http://";
const char kMark[] = "* ";
const DWORD kSettleAgeMs = 4000;

// The classes of a browser window's toolbar host: a visible direct child of any of them makes
// the window ordinary. Internet Explorer keeps its rebar inside a "WorkerW" (or "WorkerA") host;
// a browser that hosts its rebar in the frame itself shows a "ReBarWindow32" child instead. Since
// Windows 11 22H2, File Explorer's folder window has no WorkerW: its address and command bar are
// a "Microsoft.UI.Content.DesktopChildSiteBridge" beside "ShellTabWindowClass" tabs (since Vista
// a "CabinetWClass" window shows folders, never web pages).
const wchar_t* const kToolbarHostClasses[] = {L"WorkerA", L"WorkerW", L"ReBarWindow32",
                                              L"ShellTabWindowClass",
                                              L"Microsoft.UI.Content.DesktopChildSiteBridge"};

std::wstring ClassNameOf(HWND handle) {
  wchar_t name[256] = {};
  if (GetClassNameW(handle, name, 255) <= 0) return std::wstring();
  return name;
}

TTickSource g_tickSource = nullptr;
TPropWriter g_propWriter = nullptr;
TPlacementReader g_placementReader = nullptr;
TWorkAreaOffsetSource g_offsetSource = nullptr;

void EraseFirst(std::string& text, const char* part) {
  const auto at = text.find(part);
  if (at != std::string::npos) text.erase(at, std::strlen(part));
}

const std::wstring kWideMark = L"* ";

bool StartsWithMark(const std::wstring& title) { return title.compare(0, 2, kWideMark) == 0; }

std::wstring Marked(const std::wstring& own) { return kWideMark + own; }

// The window's title in its own characters, whole. Of another process's window it is read
// without sending anything to it.
std::wstring ReadWindowTitle(HWND handle) {
  wchar_t buffer[256];
  int copied = GetWindowTextW(handle, buffer, 256);
  if (copied <= 0) return std::wstring();
  if (copied < 255) return std::wstring(buffer, static_cast<size_t>(copied));
  // A title that fills the buffer may be longer: read it again with room for all of it.
  std::wstring text;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int length = std::max(GetWindowTextLengthW(handle), copied);
    text.assign(static_cast<size_t>(length) * 2 + 2, L'\0');
    copied = GetWindowTextW(handle, text.data(), static_cast<int>(text.size()));
    if (copied <= 0) return std::wstring();
    if (static_cast<size_t>(copied) + 1 < text.size()) break;
  }
  text.resize(static_cast<size_t>(copied));
  return text;
}

// The caption of a title: the title in UTF-8, cut where the rules of earlier versions, which read
// titles in the ANSI code page into 255 bytes with the zero, cut it: after the last whole
// character whose ANSI form still ends within 254 bytes (a character that the code page lacks
// counts as its one-byte replacement there). A rule stored then matches the same windows now.
std::string CaptionOf(const std::wstring& title) {
  constexpr int kAnsiLimit = 254;
  const auto ansiBytes = [](const wchar_t* text, size_t length) {
    return WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                               nullptr);
  };
  if (ansiBytes(title.data(), title.size()) <= kAnsiLimit) return Narrow(title);
  size_t end = 0;
  int bytes = 0;
  while (end < title.size()) {
    const size_t step =
        IS_HIGH_SURROGATE(title[end]) && end + 1 < title.size() && IS_LOW_SURROGATE(title[end + 1])
            ? 2
            : 1;
    const int more = ansiBytes(title.data() + end, step);
    if (bytes + more > kAnsiLimit) break;
    bytes += more;
    end += step;
  }
  return Narrow(std::wstring_view(title.data(), end));
}

// Sends within the time bound, dispatching none of our own incoming sent messages while it
// waits (a browser that sends to us at that moment costs at most the bound); false when the
// window did not handle the message in time (gone, reported hung, or too slow).
bool SendBounded(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(handle, message, wParam, lParam, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                             kBrowserSendTimeoutMs, &result) != 0;
}

// True once the window has handled everything sent or queued to it before: it answers a
// bounded WM_NULL. Nothing is sent to a window reported hung.
bool Answers(HWND handle) { return !IsHungAppWindow(handle) && SendBounded(handle, WM_NULL, 0, 0); }

bool WriteTitleBounded(HWND handle, const std::wstring& title) {
  return !IsHungAppWindow(handle) &&
         SendBounded(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
}

// A system command is queued to the window's thread: unlike a send that times out, it is never
// cancelled, and the window carries it out in order with the repositionings queued before and
// after it. Then the call waits (bounded, not for a hung window) until it has been carried out.
void SendCommandQueued(HWND handle, UINT message, UINT wParam, LONG lParam) {
  SendNotifyMessageW(handle, message, wParam, lParam);
  Answers(handle);
}

// Integers in window properties. A coordinate goes in sign-extended, so that a negative value
// comes back as it was in 32-bit and 64-bit builds alike.
bool PutProp(HWND handle, const wchar_t* name, LONG value) {
  const auto data = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value));
  return (g_propWriter ? g_propWriter(handle, name, data) : SetPropW(handle, name, data)) != FALSE;
}

LONG GetPropValue(HWND handle, const wchar_t* name) {
  return static_cast<LONG>(reinterpret_cast<INT_PTR>(GetPropW(handle, name)));
}

// What the title-marked property holds: a hash of the exact marked title written (FNV-1a over
// its UTF-16 code units), never 0, so that a later run takes the mark off only that title.
LONG TitleMarkValue(const std::wstring& marked) {
  uint32_t hash = 2166136261u;
  for (wchar_t unit : marked) {
    hash ^= static_cast<uint16_t>(unit);
    hash *= 16777619u;
  }
  return hash == 0 ? 1 : static_cast<LONG>(hash);
}

void RemoveSavedPlacementProps(HWND handle) {
  using namespace SuppressionProps;
  for (const wchar_t* name : {kSuppressed, kSavedLeft, kSavedTop, kSavedRight, kSavedBottom,
                              kSavedMaximized, kSavedTopmost, kSavedMinimized})
    RemovePropW(handle, name);
}

// Every request that changes a browser window's place or state goes on one queue of the
// window's thread, whose order holds on Windows and on Wine alike, and none waits for that
// thread: SetWindowPos with SWP_ASYNCWINDOWPOS ("the system posts the request to the thread that
// owns the window") and ShowWindowAsync ("posts a show-window event to the message queue of the
// given window"). A system command sent to the window, even with SendNotifyMessage, is not on
// that queue: a thread takes sent messages before posted ones, so on Windows a busy browser
// would carry out a maximize sent after a move before the move. For the same reason an answered
// WM_NULL does not show that a move has been carried out; the window's rectangle read back does
// (see PutBackCarriedOut).
void SetWindowPosAsync(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  SetWindowPos(handle, insertAfter, x, y, cx, cy, flags | SWP_ASYNCWINDOWPOS);
}

// True once the window has carried out a putting back (a put-back or a leftover repair): it has
// left the rectangle it was pushed away to (at zero size, or the smallest size its frame allows),
// and is maximized if that was asked for.
bool PutBackCarriedOut(HWND handle, const RECT& pushed, bool maximized) {
  RECT now{};
  if (!GetWindowRect(handle, &now)) return true;  // gone: nothing is pending any more
  if (EqualRect(&now, &pushed)) return false;
  return !maximized || IsZoomed(handle);
}

bool IsTopmost(HWND handle) { return (GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// HWND_BOTTOM takes a window out of the topmost band and HWND_TOP does not put it back:
// HWND_TOPMOST does.
HWND PutBackAfter(bool topmost) { return topmost ? HWND_TOPMOST : HWND_TOP; }

// The rectangle moved onto a monitor when it lies on none now (a monitor unplugged, a laptop
// undocked): into the work area of the nearest monitor, its size kept as far as the work area
// allows. Windows does not do this for SetWindowPos.
RECT OnAMonitor(const RECT& r) {
  if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) return r;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return r;
  const RECT& work = info.rcWork;
  const LONG width = std::min(r.right - r.left, work.right - work.left);
  const LONG height = std::min(r.bottom - r.top, work.bottom - work.top);
  const LONG left = std::clamp(r.left, work.left, work.right - width);
  const LONG top = std::clamp(r.top, work.top, work.bottom - height);
  return RECT{left, top, left + width, top + height};
}

// Puts a pushed-away window back to the bounds (moved onto a monitor if they lie on none now,
// see OnAMonitor), at the top of the z-order (of the topmost band
// if it was in it), without activating it, and maximizes it if it was; true when it asked for
// the maximize. All on the one queue (see SetWindowPosAsync).
// - Suppressing never hides a window, so it is shown again only if it is visible now: one that
//   its browser has hidden meanwhile stays hidden, and is not maximized (that would show it).
// - A window that was minimized was neither moved nor sized (see TIEWindow::Suppress), and goes
//   back in the z-order only.
// - A window that the user minimized while it was pushed away has the pushed-away rectangle as
//   its normal position: it is brought out of the minimized state without being activated,
//   moved, and minimized again, so that restoring it from the taskbar gives the saved bounds.
bool PutBack(HWND handle, const RECT& saved, bool topmost, bool wasMinimized, bool maximized) {
  const RECT r = OnAMonitor(saved);
  const bool visible = IsWindowVisible(handle) != 0;
  const bool iconic = IsIconic(handle) != 0;
  const bool minimizedSince = visible && iconic && !wasMinimized;
  if (minimizedSince) ShowWindowAsync(handle, SW_SHOWNOACTIVATE);
  const UINT show = visible ? SWP_SHOWWINDOW : 0;
  const UINT keep = iconic && !minimizedSince ? SWP_NOMOVE | SWP_NOSIZE : 0;
  SetWindowPosAsync(handle, PutBackAfter(topmost), r.left, r.top, r.right - r.left,
                    r.bottom - r.top, show | keep | SWP_NOACTIVATE);
  if (minimizedSince) {
    ShowWindowAsync(handle, SW_SHOWMINNOACTIVE);
    return false;
  }
  if (!maximized || !visible || iconic) return false;
  ShowWindowAsync(handle, SW_SHOWMAXIMIZED);
  return true;
}

POINT MonitorWorkAreaOffset(HWND handle) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &info)) return {0, 0};
  return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

}  // namespace

void SetTickSource(TTickSource source) { g_tickSource = source; }

void SetPropWriter(TPropWriter writer) { g_propWriter = writer; }

void SetPlacementReader(TPlacementReader reader) { g_placementReader = reader; }

DWORD CurrentTick() { return g_tickSource ? g_tickSource() : GetTickCount(); }

void SetWorkAreaOffsetSource(TWorkAreaOffsetSource source) { g_offsetSource = source; }

POINT WorkAreaOffset(HWND handle) {
  return g_offsetSource ? g_offsetSource(handle) : MonitorWorkAreaOffset(handle);
}

bool RepairLeftoverSuppression(HWND handle, TLeftoverRepair* pending) {
  using namespace SuppressionProps;
  const bool placementSaved = GetPropW(handle, kSuppressed) != nullptr;
  const bool titleMarked = GetPropW(handle, kTitleMarked) != nullptr;
  if (!placementSaved && !titleMarked) return false;
  TLeftoverRepair repair;
  if (placementSaved) {
    repair.bounds = RECT{GetPropValue(handle, kSavedLeft), GetPropValue(handle, kSavedTop),
                         GetPropValue(handle, kSavedRight), GetPropValue(handle, kSavedBottom)};
    GetWindowRect(handle, &repair.pushed);
    repair.topmost = GetPropValue(handle, kSavedTopmost) != 0;
    repair.maximized =
        PutBack(handle, repair.bounds, repair.topmost, GetPropValue(handle, kSavedMinimized) != 0,
                GetPropValue(handle, kSavedMaximized) != 0);
    RemoveSavedPlacementProps(handle);
    // The new entry reads the placement next: has the window carried out the putting back?
    repair.placementPending = !PutBackCarriedOut(handle, repair.pushed, repair.maximized);
  }
  if (titleMarked) {
    const std::wstring title = ReadWindowTitle(handle);
    // Only the title that the run wrote: one that the browser has set since, or a write that was
    // cancelled or never sent, leaves a "* " that is the page's own.
    if (StartsWithMark(title) && TitleMarkValue(title) == GetPropValue(handle, kTitleMarked)) {
      const std::wstring own = title.substr(kWideMark.size());
      if (!WriteTitleBounded(handle, own)) repair.title = own;
    }
    // Kept until the title is seen without our mark, by the entry that takes the write over.
    if (!repair.title) RemovePropW(handle, kTitleMarked);
  }
  if (pending) *pending = repair;
  return true;
}

std::string TIECaptionList::RuleForm(const std::string& caption) {
  std::string form = caption;
  // No byte of a UTF-8 character beyond ASCII lies below 0x20, so each such byte is a character.
  for (char& c : form)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return form;
}

bool IsBrowserWindow(HWND handle) {
  const std::wstring name = ClassNameOf(handle);
  return name == L"CabinetWClass" || name == L"IEFrame";
}

// --- TIEWindow ---------------------------------------------------------------------------

TIEWindow::TIEWindow(HWND handle) : TIEWindow(handle, TLeftoverRepair()) {}

TIEWindow::TIEWindow(HWND handle, const TLeftoverRepair& repair) {
  createdTick_ = CurrentTick();
  handle_ = handle;
  threadId_ = GetWindowThreadProcessId(handle, nullptr);
  className_ = ClassNameOf(handle);
  if (repair.title) pendingTitle_ = OwnWrite(*repair.title, false);
  putBackPending_ = repair.placementPending;
  putBackBounds_ = repair.bounds;
  putBackPushed_ = repair.pushed;
  putBackMaximized_ = repair.maximized;
  putBackTopmost_ = repair.topmost;
  ReadTitle();
  loading_ = ComputeLoading();
  isPopup_ = true;
  CheckPopup();
  suppressed_ = false;
}

TIEWindow::~TIEWindow() {
  if (suppressed_) Restore();
}

TIEWindow::TTitleWrite TIEWindow::OwnWrite(const std::wstring& own, bool marked) {
  return marked ? TTitleWrite{Marked(own), own, own, true, std::nullopt}
                : TTitleWrite{own, Marked(own), own, false, std::nullopt};
}

bool TIEWindow::OursPending(const std::wstring& shown) const {
  return pendingTitle_ && (shown == pendingTitle_->text || shown == pendingTitle_->before);
}

void TIEWindow::NoteBrowsersTitle(const std::wstring& shown) {
  if (pendingTitle_ && !OursPending(shown)) pendingTitle_->browsers = shown;
}

std::wstring TIEWindow::OwnTitle(const std::wstring& shown) const {
  if (OursPending(shown)) return pendingTitle_->own;
  // A mark is ours only where the window shows exactly what we wrote: a title that the browser
  // has set since, "* " in front or not, is the page's own.
  if (suppressed_ && shown == Marked(savedTitle_)) return savedTitle_;
  return shown;
}

std::string TIEWindow::ReadCaption() const { return CaptionOf(OwnTitle(ReadWindowTitle(handle_))); }

void TIEWindow::ReadTitle() {
  const std::wstring shown = ReadWindowTitle(handle_);
  NoteBrowsersTitle(shown);
  ownTitle_ = OwnTitle(shown);
  caption_ = CaptionOf(ownTitle_);
}

bool TIEWindow::Exists() const {
  return IsWindow(handle_) && threadId_ != 0 &&
         GetWindowThreadProcessId(handle_, nullptr) == threadId_ &&
         ClassNameOf(handle_) == className_;
}

bool TIEWindow::Visible() const { return IsWindowVisible(handle_) != 0; }

DWORD TIEWindow::Age() const { return CurrentTick() - createdTick_; }

bool TIEWindow::ComputeLoading() const {
  if (caption_.empty()) return true;
  if (Age() >= kSettleAgeMs) return false;
  if (caption_.compare(0, std::strlen(kAddressPrefix), kAddressPrefix) == 0) return true;
  if (caption_.find(kSuffix) != std::string::npos) return false;
  return true;
}

bool TIEWindow::UpdateLoading() {
  const bool loading = ComputeLoading();
  const bool changed = loading != loading_;
  loading_ = loading;
  return changed;
}

bool TIEWindow::CheckPopup() {
  // Once ordinary, always ordinary: the lookups could not change the verdict any more.
  if (!isPopup_) return false;
  for (const wchar_t* hostClass : kToolbarHostClasses) {
    const HWND host = FindWindowExW(handle_, nullptr, hostClass, nullptr);
    if (IsWindow(host) && IsWindowVisible(host)) {
      isPopup_ = false;
      break;
    }
  }
  return isPopup_;
}

std::string TIEWindow::DisplayCaption() const {
  std::string text = caption_;
  EraseFirst(text, kOfflineSuffix);
  EraseFirst(text, kSuffix);
  EraseFirst(text, kMark);
  return text;
}

bool TIEWindow::RefreshCaption() {
  // The bounds a leftover repair put back stand for the window's only until it has taken them.
  if (putBackPending_ && PutBackCarriedOut(handle_, putBackPushed_, putBackMaximized_))
    putBackPending_ = false;
  SettlePendingTitle();
  const std::string before = DisplayCaption();
  ReadTitle();
  return DisplayCaption() != before;
}

bool TIEWindow::SettleTitleWrite() {
  SettlePendingTitle();
  return TitleWritePending();
}

void TIEWindow::SettlePendingTitle() {
  // Until the window answers, a write that timed out may still be carried out: nothing is known.
  if (!pendingTitle_ || !Answers(handle_)) return;
  const TTitleWrite write = *pendingTitle_;
  pendingTitle_.reset();
  const std::wstring shown = ReadWindowTitle(handle_);
  if (write.browsers && shown == write.text) {
    // Ours landed late, over the title the browser had set meanwhile: that one is written back.
    Write(TTitleWrite{*write.browsers, write.text, *write.browsers, false, std::nullopt});
  } else if (shown == write.before && write.marked == suppressed_) {
    // Still our title from before the write, which we still want: it did not get through, so it
    // is written again.
    Write(write);
  }
  // Otherwise it is done, or the browser has set a title of its own, which stands. The entry
  // that tracks the window now, if any, looks after the property once this one has departed.
  if (!pendingTitle_ && !suppressed_ && !departed_)
    RemovePropW(handle_, SuppressionProps::kTitleMarked);
}

void TIEWindow::WriteTitle(const std::wstring& own, bool marked) { Write(OwnWrite(own, marked)); }

void TIEWindow::Write(const TTitleWrite& write) {
  pendingTitle_ = write;
  if (WriteTitleBounded(handle_, write.text) || !Exists()) pendingTitle_.reset();
}

void TIEWindow::Suppress() {
  if (suppressed_ || outOfReach_ || !Visible()) return;
  RECT bounds{};
  bool maximized = false, topmost = false;
  if (putBackPending_ && !PutBackCarriedOut(handle_, putBackPushed_, putBackMaximized_)) {
    // A put-back has not been carried out yet: the placement still shows the window pushed
    // away, and what it is to get back is what the put-back asked for.
    if (!Exists()) return;
    bounds = putBackBounds_;
    maximized = putBackMaximized_;
    topmost = putBackTopmost_;
  } else {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);  // 44
    const BOOL read = g_placementReader ? g_placementReader(handle_, &placement)
                                        : GetWindowPlacement(handle_, &placement);
    if (!read) return;
    maximized = IsZoomed(handle_) != 0;
    if (!maximized && !IsIconic(handle_)) {
      // Neither minimized nor maximized, the window goes back where it actually is: a snapped
      // window's normal position is where it was before the snap.
      if (!GetWindowRect(handle_, &bounds)) return;
    } else {
      bounds = placement.rcNormalPosition;
      // The normal position of a window that is no tool window is in work-area coordinates;
      // SetWindowPos, which puts it back, takes screen coordinates.
      if ((GetWindowLongW(handle_, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0) {
        const POINT offset = WorkAreaOffset(handle_);
        OffsetRect(&bounds, offset.x, offset.y);
      }
    }
    topmost = IsTopmost(handle_);
  }
  putBackPending_ = false;
  savedBounds_ = bounds;
  savedMaximized_ = maximized;
  savedTopmost_ = topmost;
  savedMinimized_ = IsIconic(handle_) != 0;
  savedCaption_ = caption_;
  savedTitle_ = ownTitle_;
  // What a later run needs to undo this if the program is killed; nothing is sent for it. The
  // first write is also the test whether the window is within reach at all.
  using namespace SuppressionProps;
  if (!PutProp(handle_, kSuppressed, 0) && GetLastError() == ERROR_ACCESS_DENIED) {
    outOfReach_ = true;
    return;
  }
  SavePlacementProps();
  PutProp(handle_, kTitleMarked, TitleMarkValue(Marked(savedTitle_)));
  PutProp(handle_, kSuppressed, 1);
  PushAway();
  // Written also when a write of the title without the mark may still be on its way, so that
  // this one comes after it.
  WriteTitle(savedTitle_, true);
  suppressed_ = true;
}

void TIEWindow::SavePlacementProps() const {
  using namespace SuppressionProps;
  PutProp(handle_, kSavedLeft, savedBounds_.left);
  PutProp(handle_, kSavedTop, savedBounds_.top);
  PutProp(handle_, kSavedRight, savedBounds_.right);
  PutProp(handle_, kSavedBottom, savedBounds_.bottom);
  PutProp(handle_, kSavedMaximized, savedMaximized_ ? 1 : 0);
  PutProp(handle_, kSavedTopmost, savedTopmost_ ? 1 : 0);
  PutProp(handle_, kSavedMinimized, savedMinimized_ ? 1 : 0);
}

void TIEWindow::PushAway() {
  GetWindowRect(handle_, &pushedFrom_);
  pushedKnown_ = false;
  // Out of the maximized state first, on the same queue as the move after it; without being
  // activated or raised.
  if (savedMaximized_) ShowWindowAsync(handle_, SW_SHOWNOACTIVATE);
  // A minimized window goes to the bottom only: moving or sizing it would change the rectangle
  // that restoring it from the taskbar gives (Windows applies a move to a minimized window as
  // its new iconic position and then shows it there at full size).
  const UINT keep = savedMinimized_ ? SWP_NOMOVE | SWP_NOSIZE : 0;
  SetWindowPosAsync(handle_, HWND_BOTTOM, 0, 0, 0, 0, keep | SWP_NOACTIVATE);
}

void TIEWindow::KeepAway() {
  if (!suppressed_ || !Exists()) return;
  RECT now{};
  if (!GetWindowRect(handle_, &now)) return;
  // Minimized by the user while pushed away: it is off the screen, and putting it back sees to
  // its normal position (see PutBack).
  if (IsIconic(handle_)) return;
  if (!savedMinimized_) {
    if (!pushedKnown_) {
      // The push has landed once the window has left where it was; where it lands (Wine gives
      // a frame its smallest size rather than none) is where it stays while pushed away.
      if (!EqualRect(&now, &pushedFrom_)) {
        pushed_ = now;
        pushedKnown_ = true;
      }
      return;
    }
    if (EqualRect(&now, &pushed_)) return;
  }
  // Back on the screen by itself: restored from minimized, or moved or sized by its page. What
  // it gets back at the end is its newest place, and it is pushed away again.
  savedMaximized_ = IsZoomed(handle_) != 0;
  savedMinimized_ = false;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!savedMaximized_) {
    savedBounds_ = now;
  } else if (g_placementReader ? g_placementReader(handle_, &placement)
                               : GetWindowPlacement(handle_, &placement)) {
    savedBounds_ = placement.rcNormalPosition;
    if ((GetWindowLongW(handle_, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0) {
      const POINT offset = WorkAreaOffset(handle_);
      OffsetRect(&savedBounds_, offset.x, offset.y);
    }
  }
  SavePlacementProps();
  PushAway();
}

void TIEWindow::Restore() {
  if (!suppressed_) return;
  if (!Exists()) {
    // Nothing to put back; the handle may name an unrelated window by now.
    pendingTitle_.reset();
    suppressed_ = false;
    return;
  }
  RECT pushed{};
  GetWindowRect(handle_, &pushed);
  const bool maximize =
      PutBack(handle_, savedBounds_, savedTopmost_, savedMinimized_, savedMaximized_);
  // A window that is moved back is known by what it was asked for until it has carried it out
  // (one that was minimized goes back in the z-order only: its placement never changed).
  if (!savedMinimized_ && !PutBackCarriedOut(handle_, pushed, maximize)) {
    putBackPending_ = true;
    putBackBounds_ = savedBounds_;
    putBackPushed_ = pushed;
    putBackMaximized_ = maximize;
    putBackTopmost_ = savedTopmost_;
  }
  const std::wstring shown = ReadWindowTitle(handle_);
  NoteBrowsersTitle(shown);
  if (OursPending(shown))
    WriteTitle(pendingTitle_->own, false);  // our write may still be on its way: this follows it
  else if (shown == Marked(savedTitle_))
    WriteTitle(savedTitle_, false);
  // Otherwise the browser has set a title of its own since, which stands as it is; a write of
  // ours still on its way is seen through (see SettlePendingTitle).
  RemoveSavedPlacementProps(handle_);
  if (!pendingTitle_) RemovePropW(handle_, SuppressionProps::kTitleMarked);
  suppressed_ = false;
}

void TIEWindow::Activate() {
  if (suppressed_ || !Exists()) return;
  if (IsIconic(handle_)) SendSysCommand(WM_SYSCOMMAND, SC_RESTORE, 0);
  SetForegroundWindow(handle_);
}

void TIEWindow::SendSysCommand(UINT message, UINT wParam, LONG lParam) {
  if (!Exists()) return;
  SendCommandQueued(handle_, message, wParam, lParam);
}

// --- TIEWindowList -----------------------------------------------------------------------

TIEWindowList::TIEWindowList()
    : excludeList_(std::make_unique<TIECaptionList>()),
      includeList_(std::make_unique<TIECaptionList>()) {}

TIEWindowList::~TIEWindowList() {
  RestoreAll();
  excludeList_.reset();
  includeList_.reset();
  windows_.clear();
  departed_.clear();
}

void TIEWindowList::RestoreAll() {
  for (size_t i = 0; i < windows_.size(); ++i)
    if (windows_[i]->Suppressed()) windows_[i]->Restore();
  auto settle = [](std::vector<std::unique_ptr<TIEWindow>>& entries) {
    bool pending = false;
    for (const auto& entry : entries)
      if (entry->TitleWritePending() && entry->Exists())
        pending = entry->SettleTitleWrite() || pending;
    return pending;
  };
  // A browser busy for a moment lets a title write time out, and one that was cancelled would
  // leave our mark in its title. Each is asked again once its window answers, within one bound
  // for all of them (on the real clock: the run is ending), so a hung browser cannot hold the
  // end longer than that; what is still pending then is left to the next run's repair.
  const DWORD start = GetTickCount();
  for (;;) {
    const bool pending = settle(windows_) | settle(departed_);
    if (!pending || GetTickCount() - start >= kExitTitleWaitMs) return;
    Sleep(10);
  }
}

void TIEWindowList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw ERangeError(FormatMessageText(
        FormatMessageText(UiTexts().WindowListIndexOutOfBounds, std::to_string(index)),
        std::to_string(Count())));
}

TIEWindow& TIEWindowList::Items(int index) const {
  CheckIndex(index);
  return *windows_[static_cast<size_t>(index)];
}

void TIEWindowList::AddWindow(HWND handle) {
  if (handles_.count(handle) != 0) return;
  TLeftoverRepair repair;
  // A dropped entry that still sees a title write of ours through looks after the window's
  // title; the placement was put back when it was dropped.
  const bool departing =
      std::any_of(departed_.begin(), departed_.end(),
                  [handle](const auto& entry) { return entry->Handle() == handle; });
  if (!departing) RepairLeftoverSuppression(handle, &repair);
  auto window = std::make_unique<TIEWindow>(handle, repair);
  windows_.reserve(windows_.size() + 1);
  handles_.insert(handle);
  windows_.push_back(std::move(window));
}

void TIEWindowList::SettleDeparted() {
  for (size_t i = departed_.size(); i-- > 0;) {
    if (i >= departed_.size()) continue;  // a nested call has settled entries meanwhile
    TIEWindow& entry = *departed_[i];
    if (entry.Exists() && entry.SettleTitleWrite()) continue;
    // Seen through: the mark's property goes, unless an entry that tracks the window now has a
    // mark of its own on it, or on its way.
    const HWND handle = entry.Handle();
    const auto tracking = std::find_if(windows_.begin(), windows_.end(),
                                       [handle](const auto& w) { return w->Handle() == handle; });
    if (entry.Exists() && (tracking == windows_.end() ||
                           (!(*tracking)->Suppressed() && !(*tracking)->TitleWritePending())))
      RemovePropW(handle, SuppressionProps::kTitleMarked);
    departed_.erase(departed_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TIEWindowList::Update() {
  SettleDeparted();
  const int count = Count();
  for (int i = count - 1; i >= 0; --i) {
    if (i >= Count()) continue;  // a nested call has removed entries meanwhile
    TIEWindow& window = *windows_[static_cast<size_t>(i)];
    if (!window.Exists() || window.RefreshCaption()) {
      DeleteWindow(i);
      continue;
    }
    if (window.Loading() && !window.Caption().empty() && window.Age() >= kSettleAgeMs) {
      window.UpdateLoading();
    } else if (window.UpdateLoading()) {
      DeleteWindow(i);
      continue;
    }
    if (paused_) {
      if (window.Suppressed()) window.Restore();
      continue;
    }
    if (!window.Decidable()) continue;
    const bool wanted = RulesSuppress(window);
    if (window.Suppressed() && !wanted)
      window.Restore();
    else if (!window.Suppressed() && wanted)
      window.Suppress();
    else if (wanted)
      window.KeepAway();
  }
}

bool TIEWindowList::RulesSuppress(TIEWindow& window) const {
  if (window.CheckPopup()) return ExcludeList().IndexOf(window.DisplayCaption()) < 0;
  return IncludeList().IndexOf(window.DisplayCaption()) >= 0;
}

void TIEWindowList::CloseWindow(int index) {
  CheckIndex(index);
  TIEWindow& window = Items(index);
  if (window.Suppressed()) window.Restore();
  window.SendSysCommand(WM_SYSCOMMAND, SC_CLOSE, 0);
  DeleteWindow(index);
}

void TIEWindowList::DeleteWindow(int index) {
  CheckIndex(index);
  // Out of the list first: whatever runs while the window is restored sees a whole list.
  std::unique_ptr<TIEWindow> entry = std::move(windows_[static_cast<size_t>(index)]);
  windows_.erase(windows_.begin() + index);
  handles_.erase(entry->Handle());
  entry->Restore();
  // A title write still on its way may land late, over a title the browser has set meanwhile:
  // the entry stays until the window answers and it is seen through.
  if (entry->TitleWritePending() && entry->Exists()) {
    entry->Depart();
    departed_.push_back(std::move(entry));
  }
  entry.reset();
}
