/*
 * Gives child controls their window, font and bounds on a form. CreateControlWindow makes the
 * window and sends it the parent's font; afterwards ParentFontChanged sends the font again and
 * ChangeScale recomputes the bounds through SetBounds. Without a window these later calls do
 * nothing.
 */
#include "ui/Controls.h"
#include "ui/Dpi.h"
#include "ui/Form.h"
#include "ui/Text.h"

TShiftState KeyboardShiftState() {
  TShiftState shift = 0;
  // A held key sets the high bit, which makes the SHORT negative. Shift with Ctrl gives 1 | 4 = 5.
  if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

TWinControl::TWinControl(TComponent* owner, TForm* parent) : TComponent(owner), parent_(parent) {}

TWinControl::~TWinControl() = default;

void TWinControl::CreateControlWindow(DWORD exStyle, const wchar_t* className, const char* text,
                                      DWORD style, int left, int top, int width, int height) {
  // For a child window the menu argument is its identifier; one counter serves all forms, so
  // siblings get different ones. The parent must not be null here.
  static int nextId = 100;
  HWND window = CreateWindowExW(exStyle, className, Widen(text).c_str(), WS_CHILD | style, left,
                                top, width, height, parent_->Handle(),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)),
                                GetModuleHandleW(nullptr), nullptr);
  SetHandle(window);
  if (window) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(ParentFont()), FALSE);
}

HFONT TWinControl::ParentFont() const {
  if (parent_ && parent_->Font()) return parent_->Font();
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (handle_)
    SetWindowPos(handle_.get(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TWinControl::CanFocus() const {
  HWND window = handle_.get();
  // IsWindowVisible is also false while a parent is hidden.
  return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(window) &&
         IsWindowEnabled(window);
}

bool TWinControl::HandleNotify(NMHDR*, LRESULT&) { return false; }

bool TWinControl::HandleCommand(WORD, LRESULT&) { return false; }

void TWinControl::ParentResized(int, int) {}

void TWinControl::ParentFontChanged() {
  if (handle_)
    SendMessageW(handle_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(ParentFont()), TRUE);
}

void TWinControl::ChangeScale(unsigned newDpi, unsigned oldDpi) {
  RECT rect;
  HWND window = handle_.get();
  if (!window || !GetWindowRect(window, &rect)) return;
  // Turns the screen rectangle into the parent's client coordinates, which SetBounds expects. From
  // 96 to 144 DPI, left 10 and width 80 become 15 and 120.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  SetBounds(ScaleValue(rect.left, newDpi, oldDpi), ScaleValue(rect.top, newDpi, oldDpi),
            ScaleValue(rect.right - rect.left, newDpi, oldDpi),
            ScaleValue(rect.bottom - rect.top, newDpi, oldDpi));
}
