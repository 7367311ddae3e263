#pragma once
// The small controls of the About box: label, paint box and push button.
#include <string>
#include "ui/Controls.h"

class TLabel : public TWinControl {
public:
  TLabel(TComponent* owner, TForm* parent);
  // Position within the parent's client area; a label sizes itself to its text.
  void SetBounds(int left, int top, int width, int height);
  std::string Caption() const;
  void SetCaption(const std::string& text);
  // Its own font; otherwise the parent's.
  void SetFont(const std::string& face, int height, BYTE charset);

private:
  void AutoSize();
  TGdiHandle font_;
};

using TPaintEvent = std::function<void(TObject* sender, HDC canvas)>;

class TPaintBox : public TWinControl {
public:
  TPaintBox(TComponent* owner, TForm* parent);
  void SetBounds(int left, int top, int width, int height);
  TPaintEvent OnPaint;
};

class TButton : public TWinControl {
public:
  TButton(TComponent* owner, TForm* parent);
  void SetBounds(int left, int top, int width, int height);
  void SetCaption(const std::string& text);
  // Enter presses the default button of its form.
  bool Default() const { return default_; }
  void SetDefault(bool value);
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  void SetTabOrder(int order);
  // Presses the button: OnClick, then the parent's modal result.
  void Click();
  TNotifyEvent OnClick;

  bool HandleCommand(WORD code, LRESULT& result) override;

private:
  bool default_ = false;
  int modalResult_ = 0;
};
