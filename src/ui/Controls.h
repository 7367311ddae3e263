#pragma once
// Shared control types: shift state, mouse buttons, and the base of child controls on a form.
#include <windows.h>
#include <functional>
#include <string>
#include "ui/Component.h"
#include "ui/Handles.h"

// Shift state as a bit set.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                      ssDouble = 64;

// The modifier keys held down now, as GetKeyState reports them.
TShiftState KeyboardShiftState();

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;

enum class TAlign { alNone, alClient };

class TForm;

// A child window of a form (the parent must be a form; creating a control makes the form create
// its window). The form hands it the notifications (WM_NOTIFY, WM_COMMAND) that its window sends
// to the parent, when the control is one of the form's components.
class TWinControl : public TComponent {
public:
  TWinControl(TComponent* owner, TForm* parent);
  ~TWinControl() override;

  TForm* Parent() const { return parent_; }
  HWND Handle() const { return handle_.get(); }

  // Position and size within the parent's client area.
  virtual void SetBounds(int left, int top, int width, int height);
  int TabOrder() const { return tabOrder_; }
  // The form gives the focus to the control with the lowest tab order when it gets the focus.
  void SetTabOrder(int order) { tabOrder_ = order; }
  // A visible, enabled control with WS_TABSTOP.
  bool CanFocus() const;

  // Handles a notification from this control's window; true when handled (result set).
  virtual bool HandleNotify(NMHDR* header, LRESULT& result);
  virtual bool HandleCommand(WORD code, LRESULT& result);
  // The parent form's client area changed size.
  virtual void ParentResized(int clientWidth, int clientHeight);
  // The parent form's font changed: controls that use it take the new one.
  virtual void ParentFontChanged();
  // The parent form's DPI changed: the control's position and size follow.
  void ChangeScale(unsigned newDpi, unsigned oldDpi) override;

protected:
  // Creates the control's window as a child of the parent form and gives it the parent's font.
  void CreateControlWindow(DWORD exStyle, const wchar_t* className, const char* text, DWORD style,
                           int left, int top, int width, int height);
  // The parent's font, or the system's GUI font when the parent has none.
  HFONT ParentFont() const;
  void SetHandle(HWND handle) { handle_.reset(handle); }
  // Releases the window without destroying it (its parent is being destroyed with it).
  void ForgetHandle() { handle_.release(); }

private:
  friend class TForm;

  TForm* parent_;
  TWindowHandle handle_;
  int tabOrder_ = 0;
};
