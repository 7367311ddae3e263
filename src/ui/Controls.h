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

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;

enum class TAlign { alNone, alClient };

class TForm;

// A child window of a form. The form hands it the notifications (WM_NOTIFY, WM_COMMAND) that
// its window sends to the parent.
class TWinControl : public TComponent {
public:
  TWinControl(TComponent* owner, TForm* parent);
  ~TWinControl() override;

  TForm* Parent() const { return parent_; }
  HWND Handle() const { return handle_.get(); }

  // Handles a notification from this control's window; true when handled (result set).
  virtual bool HandleNotify(NMHDR* header, LRESULT& result);
  virtual bool HandleCommand(WORD code, LRESULT& result);
  // The parent form's client area changed size.
  virtual void ParentResized(int clientWidth, int clientHeight);

protected:
  void SetHandle(HWND handle) { handle_.reset(handle); }
  // Releases the window without destroying it (its parent is being destroyed with it).
  void ForgetHandle() { handle_.release(); }

private:
  TForm* parent_;
  TWindowHandle handle_;
};
