#include "tracking/IEWindow.h"
#include <algorithm>
#include <cstring>
#include "tracking/CaptionList.h"
#include "tracking/TitleMark.h"

namespace {

const char kSuffix[] = " - Microsoft Internet Explorer";
const char kOfflineSuffix[] = " - Microsoft Internet Explorer - [オフライン作業]";
const char kAddressPrefix[] = "http://";
const char kSecureAddressPrefix[] = "https://";
const char kMark[] = "* ";

// The classes of a browser window's toolbar host: a visible direct child of any of them makes
// the window ordinary. Internet Explorer keeps its rebar inside a "WorkerW" (or "WorkerA") host;
// a browser that hosts its rebar in the frame itself shows a "ReBarWindow32" child instead. Since
// Windows 11 22H2, File Explorer's folder window has no WorkerW: its address and command bar are
// a "Microsoft.UI.Content.DesktopChildSiteBridge" beside "ShellTabWindowClass" tabs (since Vista
// a "CabinetWClass" window shows folders, never web pages).
const wchar_t* const kToolbarHostClasses[] = {L"WorkerA", L"WorkerW", L"ReBarWindow32",
                                              L"ShellTabWindowClass",
                                              L"Microsoft.UI.Content.DesktopChildSiteBridge"};

void EraseFirst(std::string& text, const char* part) {
  const auto at = text.find(part);
  if (at != std::string::npos) text.erase(at, std::strlen(part));
}

TTickSource g_tickSource = nullptr;

}  // namespace

void SetTickSource(TTickSource source) { g_tickSource = source; }

DWORD CurrentTick() { return g_tickSource ? g_tickSource() : GetTickCount(); }

bool IsToolbarHostClass(const std::wstring& name) {
  return std::any_of(std::begin(kToolbarHostClasses), std::end(kToolbarHostClasses),
                     [&](const wchar_t* host) { return name == host; });
}

bool IsBrowserWindow(HWND handle) {
  switch (BrowserKindOfClass(WindowClassName(handle))) {
    case TBrowserKind::bkInternetExplorer:
      return true;
    case TBrowserKind::bkChromium:
    case TBrowserKind::bkFirefox:
      return OtherBrowsers().Qualifies(handle);
    default:
      return false;
  }
}

// --- TIEWindow ---------------------------------------------------------------------------

TIEWindow::TIEWindow(HWND handle) : TIEWindow(handle, TLeftoverRepair()) {}

TIEWindow::TIEWindow(HWND handle, const TLeftoverRepair& repair) {
  createdTick_ = CurrentTick();
  handle_ = handle;
  threadId_ = GetWindowThreadProcessId(handle, nullptr);
  classAtom_ = static_cast<ATOM>(GetClassLongPtrW(handle, GCW_ATOM));
  kind_ = BrowserKindOfClass(WindowClassName(handle));
  if (OtherBrowser()) program_ = OtherBrowsers().ProgramOf(handle);
  if (repair.title) pendingTitle_ = OwnWrite(*repair.title, false);
  putBack_ = repair.placement;
  ReadTitle();
  loading_ = ComputeLoading();
  isPopup_ = !OtherBrowser();
  CheckPopup();
  // Windows tracked one after another take their turns at CheckPopupEvery's looks.
  static unsigned created = 0;
  popupAsks_ = created++;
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

bool TIEWindow::ReadTitle() {
  shownTitle_ = ReadWindowTitle(handle_);
  NoteBrowsersTitle(shownTitle_);
  std::wstring own = OwnTitle(shownTitle_);
  // The same title as last time gives the same captions.
  if (titleRead_ && own == ownTitle_) return false;
  titleRead_ = true;
  ownTitle_ = std::move(own);
  caption_ = CaptionOf(ownTitle_);
  keyKnown_ = false;
  std::string display;
  if (OtherBrowser()) {
    display = CaptionOf(TOtherBrowsers::WithoutSuffix(ownTitle_, program_));
    EraseFirst(display, kMark);
  } else {
    display = DisplayFormOf(caption_);
  }
  const bool changed = display != display_;
  display_ = std::move(display);
  return changed;
}

bool TIEWindow::Exists() const {
  // The thread of a handle that names no window is 0. A class is known by its atom, which one
  // query gives (its name takes two under Wine).
  return threadId_ != 0 && GetWindowThreadProcessId(handle_, nullptr) == threadId_ &&
         classAtom_ != 0 && static_cast<ATOM>(GetClassLongPtrW(handle_, GCW_ATOM)) == classAtom_;
}

bool TIEWindow::Visible() const { return IsWindowVisible(handle_) != 0; }

DWORD TIEWindow::Age() const { return CurrentTick() - createdTick_; }

bool TIEWindow::ComputeLoading() const {
  if (caption_.empty()) return true;
  if (OtherBrowser())
    return caption_.starts_with(kAddressPrefix) || caption_.starts_with(kSecureAddressPrefix);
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

bool TIEWindow::CheckPopupEvery(unsigned every) {
  if (!isPopup_) return false;
  if (every > 1 && popupAsks_++ % every != 0) return true;
  return CheckPopup();
}

std::string TIEWindow::DisplayFormOf(std::string text) {
  EraseFirst(text, kOfflineSuffix);
  EraseFirst(text, kSuffix);
  EraseFirst(text, kMark);
  return text;
}

std::string TIEWindow::SavedCaption() const { return CaptionOf(savedTitle_); }

const TCaptionKey& TIEWindow::CaptionKey() const {
  if (!keyKnown_) {
    keyKnown_ = true;
    key_.display = FoldCaption(TIECaptionList::RuleForm(DisplayCaption()));
    // No earlier version tracked today's other browsers: their rules have only the one form.
    key_.legacy =
        OtherBrowser()
            ? key_.display
            : FoldCaption(TIECaptionList::RuleForm(DisplayFormOf(LegacyCaptionOf(ownTitle_))));
    ruleMatches_ = TRuleMatches{};
  }
  return key_;
}

bool TIEWindow::RefreshCaption() {
  // The bounds a leftover repair put back stand for the window's only until it has taken them.
  if (putBack_ && PutBackCarriedOut(handle_, putBack_->pushed, putBack_->maximized))
    putBack_.reset();
  SettlePendingTitle();
  return ReadTitle();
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
  if (suppressed_ || outOfReach_ || !Exists() || !Visible()) return;
  RECT bounds{};
  bool maximized = false, topmost = false;
  const bool minimized = IsIconic(handle_) != 0;
  if (putBack_ && !PutBackCarriedOut(handle_, putBack_->pushed, putBack_->maximized)) {
    // A put-back has not been carried out yet: the placement still shows the window pushed
    // away, and what it is to get back is what the put-back asked for.
    if (!Exists()) return;
    bounds = putBack_->bounds;
    maximized = putBack_->maximized;
    topmost = putBack_->topmost;
  } else {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);  // 44
    RECT seen{};
    if (!GetWindowRect(handle_, &seen) || !ReadPlacement(handle_, &placement)) return;
    maximized = IsZoomed(handle_) != 0;
    bounds = BoundsToPutBack(handle_, placement, seen, maximized, minimized);
    topmost = IsTopmost(handle_);
  }
  putBack_.reset();
  savedBounds_ = bounds;
  savedMaximized_ = maximized;
  savedTopmost_ = topmost;
  savedMinimized_ = minimized;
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
  AskPush();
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

// How the requests of a push reach the browser, and why its landing is judged by the window's
// rectangle alone. A push is two requests on the one queue of the window's thread: out of the
// maximized state (ShowWindowAsync), then to the bottom at zero size (SetWindowPos with
// SWP_ASYNCWINDOWPOS). On Windows both are posted to that thread, and a thread takes sent
// messages (our title write, a bounded WM_NULL) before posted ones: the "* " title that follows
// the push is taken first, and the pass that its name change triggers looks before the push has
// landed; an answered send says nothing about the posted requests. Wine delivers both requests as
// sent notifications, in the order they were made, so there the push lands before the title
// write. Either way a busy browser (a page loading) takes them late, one at a time: the window may
// be seen where it was, moved by its page meanwhile, or out of the maximized state and not moved
// yet, before it lands. So where the push puts a window is known, and the window is judged by
// whether it is there.
void TIEWindow::AskPush() {
  // A window that is to come back maximized (a put-back still on its way included) leaves that
  // state first.
  const bool unmaximize = savedMaximized_;
  TPush push;
  GetWindowRect(handle_, &push.from);
  // A minimized window goes to the bottom only: moving or sizing it would change the rectangle
  // that restoring it from the taskbar gives (Windows applies a move to a minimized window as
  // its new iconic position and then shows it there at full size).
  push.zOrderOnly = savedMinimized_;
  // A window out of the maximized state and not moved yet is still on its way, whichever push
  // took it out.
  push.unmaximize = unmaximize || (push_.state == psAsked && push_.unmaximize);
  push_ = push;
  // Out of the maximized state first, on the same queue as the move after it; without being
  // activated or raised.
  if (unmaximize && !push.zOrderOnly) ShowWindowAsync(handle_, SW_SHOWNOACTIVATE);
  const UINT keep = push.zOrderOnly ? SWP_NOMOVE | SWP_NOSIZE : 0;
  SetWindowPosAsync(handle_, HWND_BOTTOM, kPushedTo.x, kPushedTo.y, 0, 0, keep | SWP_NOACTIVATE);
}

bool TIEWindow::PushedRect(const RECT& r) const {
  return r.left == kPushedTo.x && r.top == kPushedTo.y &&
         r.right - r.left <= push_.from.right - push_.from.left &&
         r.bottom - r.top <= push_.from.bottom - push_.from.top;
}

bool TIEWindow::AtLanding(const RECT& r) const {
  if (!PushedRect(r)) return false;
  const SIZE size{r.right - r.left, r.bottom - r.top};
  // Where it was seen landed before (every later pass of a window pushed away), the monitor's
  // metrics are not asked for.
  if (size.cx == push_.landed.cx && size.cy == push_.landed.cy) return true;
  const SIZE smallest = SmallestFrameAt(kPushedTo);
  if (size.cx <= smallest.cx && size.cy <= smallest.cy) return true;
  // Smaller than it was: the push's sizing has been carried out (a page that puts its size back
  // gives the size it had).
  return size.cx < push_.from.right - push_.from.left ||
         size.cy < push_.from.bottom - push_.from.top;
}

bool TIEWindow::Intermediate(bool zoomed) const {
  return push_.state == psAsked && push_.unmaximize && !zoomed;
}

TIEWindow::TPushState TIEWindow::JudgePush(const RECT& now) const {
  // Off the screen: minimized (by the user, or as it was when pushed) or hidden by its browser.
  if (IsIconic(handle_) || !Visible()) return push_.state;
  if (!push_.zOrderOnly && AtLanding(now)) return psLanded;
  return psCameBack;
}

void TIEWindow::KeepAway() {
  if (!suppressed_) return;
  RECT now{};
  if (!GetWindowRect(handle_, &now)) return;
  switch (JudgePush(now)) {
    case psAsked:
      return;
    case psLanded:
      push_.state = psLanded;
      push_.landed = SIZE{now.right - now.left, now.bottom - now.top};
      return;
    case psCameBack:
      break;
  }
  if (!Exists()) return;
  // Its newest place, unless the push gave it that place or it is on its way to the push. It is
  // on the screen, not minimized (see JudgePush).
  const bool zoomed = IsZoomed(handle_) != 0;
  if (!PushedRect(now) && !Intermediate(zoomed)) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (ReadPlacement(handle_, &placement)) {
      // Where it was judged to be, not a second reading: the push may land meanwhile.
      const RECT bounds = BoundsToPutBack(handle_, placement, now, zoomed, false);
      // Maximized from the taskbar while pushed away: its normal position is where the push put
      // it, and it keeps the normal bounds it had.
      if (!(zoomed && PushedRect(bounds))) savedBounds_ = bounds;
      savedMaximized_ = zoomed;
      savedMinimized_ = false;
      SavePlacementProps();
    }
  } else if (savedMinimized_) {
    savedMinimized_ = false;
    SavePlacementProps();
  }
  AskPush();
}

void TIEWindow::MarkNewTitle() {
  if (!suppressed_ || pendingTitle_ || shownTitle_ == Marked(savedTitle_) || !Exists()) return;
  savedTitle_ = ownTitle_;
  PutProp(handle_, SuppressionProps::kTitleMarked, TitleMarkValue(Marked(savedTitle_)));
  WriteTitle(savedTitle_, true);
}

void TIEWindow::Restore() {
  if (const std::optional<std::wstring> text = RestoreLeavingTitle())
    TitleWritten(WriteTitleBounded(handle_, *text));
}

std::optional<std::wstring> TIEWindow::RestoreLeavingTitle() {
  if (!suppressed_) return std::nullopt;
  if (!Exists()) {
    // Nothing to put back; the handle may name an unrelated window by now.
    pendingTitle_.reset();
    suppressed_ = false;
    return std::nullopt;
  }
  RECT pushed{};
  GetWindowRect(handle_, &pushed);
  const bool maximize =
      PutBack(handle_, savedBounds_, savedTopmost_, savedMinimized_, savedMaximized_);
  // A window that is moved back is known by what it was asked for until it has carried it out
  // (one that was minimized goes back in the z-order only: its placement never changed).
  if (!savedMinimized_ && !PutBackCarriedOut(handle_, pushed, maximize))
    putBack_ = TPutBack{savedBounds_, pushed, maximize, savedTopmost_};
  RemoveSavedPlacementProps(handle_);
  suppressed_ = false;
  const std::wstring shown = ReadWindowTitle(handle_);
  NoteBrowsersTitle(shown);
  if (OursPending(shown)) {
    // Our write may still be on its way: this one follows it.
    pendingTitle_ = OwnWrite(pendingTitle_->own, false);
  } else if (shown == Marked(savedTitle_)) {
    pendingTitle_ = OwnWrite(savedTitle_, false);
  } else {
    // The browser has set a title of its own since, which stands as it is; a write of ours
    // still on its way is seen through (see SettlePendingTitle).
    if (!pendingTitle_) RemovePropW(handle_, SuppressionProps::kTitleMarked);
    return std::nullopt;
  }
  return pendingTitle_->text;
}

void TIEWindow::TitleWritten(bool written) {
  if (written || !Exists()) pendingTitle_.reset();
  if (!pendingTitle_) RemovePropW(handle_, SuppressionProps::kTitleMarked);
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
