#pragma once
// The small controls of the forms: label, paint box, push button, check box and edit box.
#include <string>
#include "ui/Controls.h"

class TLabel : public TWinControl {
public:
  TLabel(TComponent* owner, TForm* parent);
  // Position within the parent's client area; a label sizes itself to its text.
  void SetBounds(int left, int top, int width, int height) override;
  std::string Caption() const;
  void SetCaption(const std::string& text);
  // Its own font (height at 96 DPI, made at the parent's DPI); otherwise the parent's.
  void SetFont(const std::string& face, int height, BYTE charset);
  HFONT Font() const;
  void ParentFontChanged() override;
  void ChangeScale(unsigned newDpi, unsigned oldDpi) override;
  // The control that Alt and the caption's accelerator letter ("&x") give the focus to.
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* control) { focusControl_ = control; }

private:
  TWinControl* focusControl_ = nullptr;
  void AutoSize();
  void MakeFont(unsigned dpi);
  TGdiHandle font_;
  std::string fontFace_;
  int fontHeight_ = 0;
  BYTE fontCharset_ = DEFAULT_CHARSET;
};

using TPaintEvent = std::function<void(TObject* sender, HDC canvas)>;

// A child window of a class of ours that paints through OnPaint (in WM_PAINT, on the window's
// device context; errors go to the error box).
class TPaintBox : public TWinControl {
public:
  TPaintBox(TComponent* owner, TForm* parent);
  TPaintEvent OnPaint;

private:
  static LRESULT CALLBACK StaticWndProc(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) noexcept;
};

class TButton : public TWinControl {
public:
  TButton(TComponent* owner, TForm* parent);
  std::string Caption() const;
  void SetCaption(const std::string& text);
  // Enter presses the default button of its form (BS_DEFPUSHBUTTON).
  bool Default() const { return default_; }
  void SetDefault(bool value);
  // Esc presses the cancel button of its form.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  // Presses the button: OnClick, then, when the button's modal result is not mrNone, the
  // parent's modal result := the button's.
  void Click();
  TNotifyEvent OnClick;

  bool HandleCommand(WORD code, LRESULT& result) override;

private:
  bool default_ = false;
  bool cancel_ = false;
  int modalResult_ = 0;
};

// A check box that the user turns on and off with a click or the space bar; OnClick follows
// each such change (not those of SetChecked).
class TCheckBox : public TWinControl {
public:
  TCheckBox(TComponent* owner, TForm* parent);
  std::string Caption() const;
  void SetCaption(const std::string& text);
  bool Checked() const;
  void SetChecked(bool value);
  TNotifyEvent OnClick;

  bool HandleCommand(WORD code, LRESULT& result) override;
};

// A one-line edit box (its text scrolls sideways, so its length has no limit of the box's width).
class TEdit : public TWinControl {
public:
  TEdit(TComponent* owner, TForm* parent);
  std::string Text() const;
  void SetText(const std::string& text);
  // The box got the keyboard focus.
  TNotifyEvent OnEnter;
  // The box's text has changed (typed, pasted or set).
  TNotifyEvent OnChange;

  bool HandleCommand(WORD code, LRESULT& result) override;
};
