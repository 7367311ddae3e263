#include "tracking/IEWindow.h"
#include <cstring>
#include "ui/Exceptions.h"

namespace {

const char kSuffix[] = " - Microsoft Internet Explorer";
const char kOfflineSuffix[] = " - Microsoft Internet Explorer - [オフライン作業]";
const char kAddressPrefix[] = "http://";
const char kMark[] = "* ";
const DWORD kSettleAgeMs = 4000;

TTickSource g_tickSource = nullptr;

void EraseFirst(std::string& text, const char* part) {
  const auto at = text.find(part);
  if (at != std::string::npos) text.erase(at, std::strlen(part));
}

// Sends within the time bound; false when the window did not handle the message in time
// (gone, reported hung, or too slow).
bool SendBounded(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(handle, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                             kBrowserSendTimeoutMs, &result) != 0;
}

// To a hung window a system command is queued behind the calls made before, so that it carries
// them out in order when it wakes; nothing waits for it. Otherwise the send is bounded.
bool SendCommandBounded(HWND handle, UINT message, UINT wParam, LONG lParam) {
  if (IsHungAppWindow(handle)) {
    SendNotifyMessageA(handle, message, wParam, lParam);
    return false;
  }
  return SendBounded(handle, message, wParam, lParam);
}

// Integers in window properties. A coordinate goes in sign-extended, so that a negative value
// comes back as it was in 32-bit and 64-bit builds alike.
void PutProp(HWND handle, const char* name, LONG value) {
  SetPropA(handle, name, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)));
}

LONG GetPropValue(HWND handle, const char* name) {
  return static_cast<LONG>(reinterpret_cast<INT_PTR>(GetPropA(handle, name)));
}

void RemoveSavedPlacementProps(HWND handle) {
  using namespace SuppressionProps;
  for (const char* name :
       {kSuppressed, kSavedLeft, kSavedTop, kSavedRight, kSavedBottom, kSavedMaximized})
    RemovePropA(handle, name);
}

// Repositioning never waits for the browser's thread: for a window of another thread the call
// is queued to it, behind whatever was sent before, and returns at once.
void SetWindowPosAsync(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  SetWindowPos(handle, insertAfter, x, y, cx, cy, flags | SWP_ASYNCWINDOWPOS);
}

}  // namespace

void SetTickSource(TTickSource source) { g_tickSource = source; }

DWORD CurrentTick() { return g_tickSource ? g_tickSource() : GetTickCount(); }

bool RepairLeftoverSuppression(HWND handle) {
  using namespace SuppressionProps;
  const bool placementSaved = GetPropA(handle, kSuppressed) != nullptr;
  const bool titleMarked = GetPropA(handle, kTitleMarked) != nullptr;
  if (!placementSaved && !titleMarked) return false;
  bool waited = false;  // a bounded send has been answered, so earlier queued calls are done
  if (placementSaved) {
    const RECT r{GetPropValue(handle, kSavedLeft), GetPropValue(handle, kSavedTop),
                 GetPropValue(handle, kSavedRight), GetPropValue(handle, kSavedBottom)};
    SetWindowPosAsync(handle, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                      SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (GetPropValue(handle, kSavedMaximized) != 0)
      waited = SendCommandBounded(handle, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RemoveSavedPlacementProps(handle);
  }
  if (titleMarked) {
    char buffer[256] = {};
    GetWindowTextA(handle, buffer, 255);
    const std::string title(buffer, strnlen(buffer, 254));
    bool done = true;
    if (title.compare(0, std::strlen(kMark), kMark) == 0) {
      const std::string unmarked = title.substr(std::strlen(kMark));
      done = SendBounded(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(unmarked.c_str()));
      waited = waited || done;
    }
    if (done) RemovePropA(handle, kTitleMarked);
  }
  // The new entry reads the placement next: the window must have carried out the repositioning.
  if (placementSaved && !waited) SendBounded(handle, WM_NULL, 0, 0);
  return true;
}

std::string TIECaptionList::RuleForm(const std::string& caption) {
  std::string form = caption;
  // No byte of a double-byte character lies below 0x20, so each such byte is a character.
  for (char& c : form)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return form;
}

bool IsBrowserWindow(HWND handle) {
  char name[256] = {};
  if (GetClassNameA(handle, name, 255) <= 0) return false;
  return std::strcmp(name, "CabinetWClass") == 0 || std::strcmp(name, "IEFrame") == 0;
}

// --- TIEWindow ---------------------------------------------------------------------------

TIEWindow::TIEWindow(HWND handle) {
  createdTick_ = CurrentTick();
  handle_ = handle;
  caption_ = ReadCaption();
  loading_ = ComputeLoading();
  isPopup_ = true;
  CheckPopup();
  suppressed_ = false;
}

TIEWindow::~TIEWindow() {
  if (suppressed_) Restore();
}

std::string TIEWindow::ReadCaption() const {
  char buffer[256] = {};
  if (GetWindowTextA(handle_, buffer, 255) <= 0) return std::string();
  return std::string(buffer, strnlen(buffer, 254));
}

bool TIEWindow::Exists() const { return IsWindow(handle_) != 0; }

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
  const HWND workerA = FindWindowExA(handle_, nullptr, "WorkerA", nullptr);
  const HWND workerW = FindWindowExA(handle_, nullptr, "WorkerW", nullptr);
  if ((IsWindow(workerA) && IsWindowVisible(workerA)) ||
      (IsWindow(workerW) && IsWindowVisible(workerW)))
    isPopup_ = false;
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
  if (pendingTitle_) {
    const std::string title = *pendingTitle_;
    WriteTitle(title);
    if (!pendingTitle_ && !suppressed_) RemovePropA(handle_, SuppressionProps::kTitleMarked);
  }
  const std::string before = DisplayCaption();
  caption_ = ReadCaption();
  return DisplayCaption() != before;
}

void TIEWindow::WriteTitle(const std::string& title) {
  if (SendBounded(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str())))
    pendingTitle_.reset();
  else if (Exists())
    pendingTitle_ = title;
  else
    pendingTitle_.reset();
}

void TIEWindow::Suppress() {
  if (suppressed_) return;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);  // 44
  if (!GetWindowPlacement(handle_, &placement)) return;
  savedBounds_ = placement.rcNormalPosition;
  savedMaximized_ = IsZoomed(handle_) != 0;
  savedCaption_ = caption_;
  // What a later run needs to undo this if the program is killed; nothing is sent for it.
  using namespace SuppressionProps;
  PutProp(handle_, kSavedLeft, savedBounds_.left);
  PutProp(handle_, kSavedTop, savedBounds_.top);
  PutProp(handle_, kSavedRight, savedBounds_.right);
  PutProp(handle_, kSavedBottom, savedBounds_.bottom);
  PutProp(handle_, kSavedMaximized, savedMaximized_ ? 1 : 0);
  PutProp(handle_, kTitleMarked, 1);
  PutProp(handle_, kSuppressed, 1);
  if (savedMaximized_) SendSysCommand(WM_SYSCOMMAND, SC_RESTORE, 0);
  SetWindowPosAsync(handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE);
  WriteTitle(kMark + caption_);
  suppressed_ = true;
}

void TIEWindow::Restore() {
  if (!suppressed_) return;
  const RECT& r = savedBounds_;
  SetWindowPosAsync(handle_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    SWP_SHOWWINDOW | SWP_NOACTIVATE);
  if (savedMaximized_) SendSysCommand(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  WriteTitle(savedCaption_);
  RemoveSavedPlacementProps(handle_);
  if (!pendingTitle_) RemovePropA(handle_, SuppressionProps::kTitleMarked);
  suppressed_ = false;
}

void TIEWindow::Activate() {
  if (suppressed_) return;
  if (IsIconic(handle_)) SendSysCommand(WM_SYSCOMMAND, SC_RESTORE, 0);
  SetForegroundWindow(handle_);
}

void TIEWindow::SendSysCommand(UINT message, UINT wParam, LONG lParam) {
  if (!Exists()) return;
  SendCommandBounded(handle_, message, wParam, lParam);
}

// --- TIEWindowList -----------------------------------------------------------------------

TIEWindowList::TIEWindowList()
    : excludeList_(std::make_unique<TIECaptionList>()),
      includeList_(std::make_unique<TIECaptionList>()) {}

TIEWindowList::~TIEWindowList() {
  for (const auto& window : windows_)
    if (window->Suppressed()) window->Restore();
  excludeList_.reset();
  includeList_.reset();
  windows_.clear();
}

void TIEWindowList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw ERangeError("ウィンドウリストのインデックスが範囲を超えています (" +
                      std::to_string(index) + ", 件数 " + std::to_string(Count()) + ")");
}

TIEWindow& TIEWindowList::Items(int index) const {
  CheckIndex(index);
  return *windows_[static_cast<size_t>(index)];
}

void TIEWindowList::AddWindow(HWND handle) {
  if (handles_.count(handle) != 0) return;
  RepairLeftoverSuppression(handle);
  auto window = std::make_unique<TIEWindow>(handle);
  windows_.reserve(windows_.size() + 1);
  handles_.insert(handle);
  windows_.push_back(std::move(window));
}

void TIEWindowList::Update() {
  const int count = Count();
  for (int i = count - 1; i >= 0; --i) {
    TIEWindow& window = *windows_[static_cast<size_t>(i)];
    if (!window.Exists() || window.RefreshCaption()) {
      DeleteWindow(i);
      continue;
    }
    if (window.Loading() && !window.Caption().empty() && window.Age() >= 4000) {
      window.UpdateLoading();
    } else if (window.UpdateLoading()) {
      DeleteWindow(i);
      continue;
    }
    if (window.Loading()) continue;
    if (window.CheckPopup()) {
      const bool exempted = ExcludeList().IndexOf(window.DisplayCaption()) >= 0;
      if (window.Suppressed() && exempted)
        window.Restore();
      else if (!window.Suppressed() && !exempted)
        window.Suppress();
    } else {
      const bool listed = IncludeList().IndexOf(window.DisplayCaption()) >= 0;
      if (!window.Suppressed() && listed)
        window.Suppress();
      else if (window.Suppressed() && !listed)
        window.Restore();
    }
  }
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
  const auto slot = windows_.begin() + index;
  const HWND handle = (*slot)->Handle();
  slot->reset();
  windows_.erase(slot);
  handles_.erase(handle);
}
