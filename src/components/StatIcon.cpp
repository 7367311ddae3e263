#include "components/StatIcon.h"
#include <algorithm>
#include "ui/Text.h"
#include <cstring>
#include <vector>
#include "ui/Application.h"
#include "ui/Dpi.h"

namespace {
// One slot per instance ever constructed, in order; a destroyed instance leaves its slot empty,
// so identifiers (slot + 1) are never shifted or reused. Constant-initialised, so it outlives
// the application object and the forms it destroys at exit.
std::vector<TStatusIcon*> IconRegistry;

// Announced by the shell to every top-level window when it has created the notification area
// again (Explorer restarted); the icons of the old one are gone.
UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

TShiftState ShiftFromKeyboard() {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  TShiftState shift = 0;
  if (keys[VK_SHIFT] & 0x80) shift |= ssShift;
  if (keys[VK_MENU] & 0x80) shift |= ssAlt;
  if (keys[VK_CONTROL] & 0x80) shift |= ssCtrl;
  if (keys[VK_LBUTTON] & 0x80) shift |= ssLeft;
  if (keys[VK_RBUTTON] & 0x80) shift |= ssRight;
  return shift;
}
}  // namespace

std::function<BOOL(DWORD, NOTIFYICONDATAW*)>& ShellNotifyIconCall() {
  static std::function<BOOL(DWORD, NOTIFYICONDATAW*)> call =
      [](DWORD message, NOTIFYICONDATAW* data) { return Shell_NotifyIconW(message, data); };
  return call;
}

std::function<BOOL(DWORD, DWORD, BOOL)>& AttachThreadInputCall() {
  static std::function<BOOL(DWORD, DWORD, BOOL)> call = [](DWORD from, DWORD to, BOOL attach) {
    return AttachThreadInput(from, to, attach);
  };
  return call;
}

std::function<BOOL(HWND)>& BringWindowToTopCall() {
  static std::function<BOOL(HWND)> call = [](HWND window) { return BringWindowToTop(window); };
  return call;
}

TStatusIcon::TStatusIcon(TComponent* owner)
    : TComponent(owner),
      messageWindow_([this](HWND, UINT message, WPARAM wParam,
                            LPARAM lParam) { return WndProc(message, wParam, lParam); },
                     kStatusIconWindowTitle) {
  // The window is bound only after construction; no message reaches WndProc before that.
  IconRegistry.push_back(this);
  (void)TaskbarCreatedMessage();
  iconDpi_ = WindowDpi(messageWindow_.Handle());
}

TStatusIcon::~TStatusIcon() {
  if (visible_) ShellNotify(NIM_DELETE);
  messageWindow_.Destroy();
  icon_.Assign(nullptr);
  std::replace(IconRegistry.begin(), IconRegistry.end(), this, static_cast<TStatusIcon*>(nullptr));
}

void TStatusIcon::Loaded() {
  TComponent::Loaded();
  initializing_ = false;
  ShellNotify(visible_ ? NIM_ADD : NIM_DELETE);
}

void TStatusIcon::SetHint(const std::string& value) {
  if (value == hint_) return;
  hint_ = value;
  if (visible_) ShellNotify(NIM_MODIFY);
}

void TStatusIcon::SetIcon(const TIcon* value) {
  if (value == &icon_) return;
  icon_.Assign(value);
  if (visible_) ShellNotify(NIM_MODIFY);
}

void TStatusIcon::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  ShellNotify(visible_ ? NIM_ADD : NIM_DELETE);
}

void TStatusIcon::SetDimmed(bool value) {
  if (value == dimmed_) return;
  dimmed_ = value;
  if (visible_ && icon_.Empty()) ShellNotify(NIM_MODIFY);
}

HICON TStatusIcon::ApplicationIcon() {
  HICON plain = Application().SmallIcon(iconDpi_);
  if (!dimmed_) return plain;
  if (!dimmedIcon_ || dimmedDpi_ != iconDpi_) {
    dimmedIcon_.reset(NewDimmedIcon(plain, SystemMetricForDpi(SM_CXSMICON, iconDpi_)));
    dimmedDpi_ = iconDpi_;
  }
  return dimmedIcon_ ? dimmedIcon_.get() : plain;
}

void TStatusIcon::ShellNotify(DWORD request) {
  if (Designing() || initializing_) return;
  if (iconAdded_ == (request == NIM_ADD)) return;

  NOTIFYICONDATAW data{};
  data.cbSize = NOTIFYICONDATAW_V1_SIZE;
  data.hWnd = messageWindow_.Handle();
  const auto slot =
      std::find(IconRegistry.begin(), IconRegistry.end(), this) - IconRegistry.begin();
  data.uID = static_cast<UINT>(slot + 1);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kStatusIconCallbackMessage;
  // The application's icon at the notification area's small-icon size, not a large one that
  // the shell would shrink.
  data.hIcon = icon_.Empty() ? ApplicationIcon() : icon_.Handle();
  // The first version of the record has 64 UTF-16 units of tip, the last one the zero; a
  // character of two units across the limit is left out whole.
  const std::wstring tip = Widen(hint_.empty() ? Application().Title() : hint_);
  size_t length = std::min<size_t>(tip.size(), 63);
  if (length < tip.size() && length > 0 && IS_HIGH_SURROGATE(tip[length - 1])) --length;
  std::memcpy(data.szTip, tip.data(), length * sizeof(wchar_t));

  ShellNotifyIconCall()(request, &data);

  if (request == NIM_ADD) iconAdded_ = true;
  if (request == NIM_DELETE) iconAdded_ = false;
}

LRESULT TStatusIcon::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = messageWindow_.Handle();
  if (message != kStatusIconCallbackMessage) {
    // The shell forgot every icon when it created the notification area again: add ours anew.
    if (message == TaskbarCreatedMessage() && message != 0 && visible_) {
      iconAdded_ = false;
      ShellNotify(NIM_ADD);
    }
    // The scale changed: the application's icon is shown at the new small-icon size.
    if (message == WM_DPICHANGED && LOWORD(wParam) != 0 && LOWORD(wParam) != iconDpi_) {
      iconDpi_ = LOWORD(wParam);
      if (visible_ && icon_.Empty()) ShellNotify(NIM_MODIFY);
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  POINT cursor{};
  GetCursorPos(&cursor);
  const int x = cursor.x, y = cursor.y;
  const TShiftState shift = ShiftFromKeyboard();
  switch (lParam) {
    case WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(this, shift, x, y);
      break;
    case WM_LBUTTONDOWN:
      ButtonDown(TMouseButton::mbLeft, shift, x, y);
      break;
    case WM_LBUTTONUP:
      if (OnMouseUp) OnMouseUp(this, TMouseButton::mbLeft, shift, x, y);
      break;
    case WM_LBUTTONDBLCLK:
      if (OnDblClick) OnDblClick(this);
      break;
    case WM_RBUTTONDOWN:
      ButtonDown(TMouseButton::mbRight, shift, x, y);
      break;
    case WM_RBUTTONUP:
      if (OnMouseUp) OnMouseUp(this, TMouseButton::mbRight, shift, x, y);
      break;
    default:
      break;
  }
  return 0;
}

// The menu property is read after the event handler returned: the handler may set it.
void TStatusIcon::ButtonDown(TMouseButton button, TShiftState shift, int x, int y) {
  TPopupMenu* TStatusIcon::*property =
      button == TMouseButton::mbLeft ? &TStatusIcon::leftPopupMenu_ : &TStatusIcon::rightPopupMenu_;
  const std::weak_ptr<int> icon = alive_;
  TPopupMenu* before = this->*property;
  const std::weak_ptr<int> beforeAlive = before ? before->AliveToken() : std::weak_ptr<int>();
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  if (icon.expired()) return;
  TPopupMenu* menu = this->*property;
  // The handler destroyed the menu and left the property pointing at it.
  if (menu && menu == before && beforeAlive.expired()) return;
  MenuStep(menu, x, y);
}

void TStatusIcon::MenuStep(TPopupMenu* menu, int x, int y) {
  if (!menu || !menu->AutoPopup()) return;
  // Both pumps below run handlers, which may destroy this icon or the menu.
  const std::weak_ptr<int> icon = alive_, popup = menu->AliveToken();
  auto gone = [&] { return icon.expired() || popup.expired(); };
  ForceForegroundWindow(Application().Handle());
  if (gone()) return;
  Application().ProcessMessages();
  if (gone()) return;
  menu->Popup(x, y);
}

bool ForceForegroundWindow(HWND window) {
  const DWORD windowThread = GetWindowThreadProcessId(window, nullptr);
  const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  bool result = false;
  if (windowThread == foregroundThread) {
    result = BringWindowToTopCall()(window) != FALSE;
  } else {
    AttachThreadInputCall()(windowThread, foregroundThread, TRUE);
    try {
      result = BringWindowToTopCall()(window) != FALSE;
    } catch (...) {
      AttachThreadInputCall()(windowThread, foregroundThread, FALSE);
      throw;
    }
    AttachThreadInputCall()(windowThread, foregroundThread, FALSE);
  }
  Application().ProcessMessages();
  return result;
}
