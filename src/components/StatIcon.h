#pragma once
// TStatusIcon: one icon in the notification area, its picture and tool tip kept current, the
// shell's mouse callbacks turned into mouse events and, on a button press, a popup menu at the
// cursor. ForceForegroundWindow brings a window to the top even while another thread owns the
// foreground window.
#include <windows.h>
#include <shellapi.h>
#include <functional>
#include <memory>
#include <string>
#include "ui/Component.h"
#include "ui/Controls.h"
#include "ui/Graphics.h"
#include "ui/HiddenWindow.h"
#include "ui/Menus.h"

// The message the shell sends to an icon's hidden window: WM_APP + 100.
constexpr UINT kStatusIconCallbackMessage = WM_APP + 100;

// The title of every instance's hidden window, so that another process can find it with
// FindWindowW(THiddenWindow::kClassName, L"TStatusIcon") and drive the icon through its
// callback message.
constexpr char kStatusIconWindowTitle[] = "TStatusIcon";

class TStatusIcon : public TComponent {
public:
  explicit TStatusIcon(TComponent* owner);
  ~TStatusIcon() override;

  // End of loading: from now on the icon follows Visible in the notification area.
  void Loaded() override;

  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value);
  // The component's own icon; when empty, the application's icon is shown.
  TIcon* Icon() { return &icon_; }
  // Copies `value` into the own icon; none empties it.
  void SetIcon(const TIcon* value);
  TPopupMenu* LeftPopupMenu() const { return leftPopupMenu_; }
  void SetLeftPopupMenu(TPopupMenu* value) { leftPopupMenu_ = value; }
  TPopupMenu* RightPopupMenu() const { return rightPopupMenu_; }
  void SetRightPopupMenu(TPopupMenu* value) { rightPopupMenu_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  // The application's icon shown dimmed, at the notification area's size, as a program that is
  // switched off for a while shows itself. Without effect while the own icon is set.
  bool Dimmed() const { return dimmed_; }
  void SetDimmed(bool value);

  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

  bool Initializing() const { return initializing_; }
  HWND MessageWindow() const { return messageWindow_.Handle(); }
  // Whether this instance's icon is in the notification area as far as its own requests go.
  bool IconAdded() const { return iconAdded_; }

private:
  void ShellNotify(DWORD request);
  // The application's icon as shown now: at the icon's DPI, dimmed or not.
  HICON ApplicationIcon();
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  void ButtonDown(TMouseButton button, TShiftState shift, int x, int y);
  void MenuStep(TPopupMenu* menu, int x, int y);

  bool initializing_ = true;
  std::string hint_;
  TIcon icon_;
  TPopupMenu* leftPopupMenu_ = nullptr;
  TPopupMenu* rightPopupMenu_ = nullptr;
  bool visible_ = true;
  bool iconAdded_ = false;
  bool dimmed_ = false;
  // The dimmed picture, made at dimmedDpi_ when first shown there.
  TIconHandle dimmedIcon_;
  UINT dimmedDpi_ = 0;
  // The DPI whose small-icon size the application's icon is shown at.
  UINT iconDpi_ = 96;
  THiddenWindow messageWindow_;
  // Expires with the icon: the event handlers and the pumps of the menu step may destroy it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Brings `window` to the top, attaching to the foreground thread's input for the call when that
// thread is another one. True when BringWindowToTop succeeded.
bool ForceForegroundWindow(HWND window);

// The calls that leave nothing a test can read back, replaceable by tests. Each starts as the
// Win32 function of the same name.
std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>& ShellNotifyIconCall();
std::function<BOOL(DWORD attachingThread, DWORD targetThread, BOOL attach)>&
AttachThreadInputCall();
std::function<BOOL(HWND window)>& BringWindowToTopCall();
