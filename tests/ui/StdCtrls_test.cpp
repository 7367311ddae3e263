#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "ui/Application.h"
#include "ui/Exceptions.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"
#include "ui/Timer.h"

namespace {
SIZE WindowSize(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}
}  // namespace

TEST(Label, SizesItselfToItsTextInItsFont) {
  TForm form(nullptr);
  form.SetFont("MS UI Gothic", -12, SHIFTJIS_CHARSET);
  auto* small = new TLabel(&form, &form);
  small->SetCaption("Nimbrel");
  small->SetBounds(64, 48, 500, 500);
  auto* large = new TLabel(&form, &form);
  large->SetFont("Verdana", -27, ANSI_CHARSET);
  large->SetCaption("Nimbrel");

  EXPECT_EQ(small->Caption(), "Nimbrel");
  const SIZE smallSize = WindowSize(small->Handle());
  const SIZE largeSize = WindowSize(large->Handle());
  EXPECT_GE(smallSize.cy, 12);
  EXPECT_LT(smallSize.cy, 500);
  EXPECT_GE(largeSize.cy, 27);
  EXPECT_GT(largeSize.cx, smallSize.cx);
  RECT rect;
  GetWindowRect(small->Handle(), &rect);
  MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, 64);
  EXPECT_EQ(rect.top, 48);

  small->SetCaption("Version 1.20");
  EXPECT_GT(WindowSize(small->Handle()).cx, smallSize.cx);
  small->SetCaption("");
  EXPECT_EQ(WindowSize(small->Handle()).cx, 0);

  // A new font of the form reaches the label that uses it, not the one with its own.
  small->SetCaption("Nimbrel");
  form.SetFont("MS UI Gothic", -24, SHIFTJIS_CHARSET);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(small->Handle(), WM_GETFONT, 0, 0)), form.Font());
  EXPECT_GT(WindowSize(small->Handle()).cy, smallSize.cy);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(large->Handle(), WM_GETFONT, 0, 0)),
            large->Font());
  EXPECT_NE(large->Font(), form.Font());
}

TEST(PaintBox, PaintsThroughOnPaintAndReportsErrorsToTheErrorBox) {
  std::vector<std::string> errors;
  Application().OnException = [&](const std::string& text) { errors.push_back(text); };
  TForm form(nullptr);
  auto* box = new TPaintBox(&form, &form);
  box->SetBounds(16, 24, 32, 32);
  form.Show();
  UpdateWindow(form.Handle());
  int paints = 0;
  RECT clip{};
  box->OnPaint = [&](TObject* sender, HDC canvas) {
    EXPECT_EQ(sender, box);
    ++paints;
    GetClipBox(canvas, &clip);
    if (paints == 2) throw Exception("描画に失敗しました");
  };
  for (int i = 0; i < 2; ++i) {
    InvalidateRect(box->Handle(), nullptr, TRUE);
    UpdateWindow(box->Handle());
  }
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(clip.right - clip.left, 32);
  EXPECT_EQ(clip.bottom - clip.top, 32);
  EXPECT_EQ(errors, std::vector<std::string>{"描画に失敗しました."});
  // The failed paint was still ended: nothing is left to paint.
  EXPECT_FALSE(GetUpdateRect(box->Handle(), nullptr, FALSE));
  Application().OnException = nullptr;
}

TEST(Button, ClickRunsOnClickThenSetsTheFormsModalResult) {
  TForm form(nullptr);
  auto* ok = new TButton(&form, &form);
  ok->SetCaption("OK");
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* plain = new TButton(&form, &form);
  EXPECT_EQ(GetWindowLongPtrW(ok->Handle(), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongPtrW(plain->Handle(), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  EXPECT_EQ(ok->Caption(), "OK");
  form.Show();

  std::vector<std::string> log;
  ok->OnClick = [&](TObject*) {
    log.push_back("click result=" + std::to_string(form.ModalResult()));
  };
  plain->OnClick = [&](TObject*) { form.SetModalResult(5); };
  // A click as the control reports it (BN_CLICKED through the form).
  SendMessageW(ok->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(log, std::vector<std::string>{"click result=0"});
  EXPECT_EQ(form.ModalResult(), mrOk);
  // A button without a modal result leaves the form's as its OnClick set it.
  plain->Click();
  EXPECT_EQ(form.ModalResult(), 5);
}

TEST(Button, EnterPressesTheDefaultButtonOfAModalFormAndEscDoesNothing) {
  TForm box(nullptr);
  box.SetBorderStyle(TBorderStyle::bsDialog);
  box.SetClientSize(324, 88);
  auto* label = new TLabel(&box, &box);
  label->SetCaption("Version 1.20");
  auto* ok = new TButton(&box, &box);
  ok->SetBounds(240, 56, 75, 25);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };

  TTimer timer(nullptr);
  timer.SetInterval(30);
  int ticks = 0;
  bool openAfterEsc = false;
  timer.OnTimer = [&](TObject*) {
    if (!box.Visible()) return;
    ++ticks;
    if (ticks == 1) PostMessageW(ok->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    if (ticks == 3) {
      openAfterEsc = box.ModalResult() == mrNone;
      // Enter where the button does not have the focus: the default button is pressed.
      PostMessageW(label->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    }
    if (ticks == 20) box.SetModalResult(mrCancel);  // bound: the test ends either way
  };
  EXPECT_EQ(box.ShowModal(), mrOk);
  EXPECT_TRUE(openAfterEsc);
  EXPECT_EQ(clicks, 1);

  // In a form without buttons Enter is left to the focused control (the list's own keys).
  TForm plainForm(nullptr);
  MSG msg{};
  msg.hwnd = plainForm.Handle();
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_RETURN;
  EXPECT_FALSE(TForm::PreTranslateDialogKey(msg));
}

// Keys through the application's own loop, as the user types them into a form with edit boxes and
// buttons: Tab walks the controls in both directions (selecting an edit box's text), Esc presses
// the cancel button, Enter the default one, which an edit box can claim when it gets the focus.
TEST(Edit, TakesTextAndTheFormsTabEscAndEnterKeysReachItsNeighbours) {
  TForm form(nullptr);
  form.SetClientSize(300, 120);
  auto* edit = new TEdit(&form, &form);
  edit->SetBounds(8, 8, 200, 21);
  auto* add = new TButton(&form, &form);
  add->SetBounds(216, 8, 75, 23);
  auto* close = new TButton(&form, &form);
  close->SetBounds(216, 40, 75, 23);
  close->SetCancel(true);
  std::vector<std::string> log;
  add->OnClick = [&](TObject*) { log.push_back("add " + edit->Text()); };
  close->OnClick = [&](TObject*) { log.push_back("close"); };
  edit->OnEnter = [&](TObject*) {
    log.push_back("enter");
    add->SetDefault(true);
  };
  form.Show();

  EXPECT_TRUE(GetWindowLongPtrW(edit->Handle(), GWL_STYLE) & WS_TABSTOP);
  EXPECT_TRUE(GetWindowLongPtrW(edit->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  // Longer than the box is wide, with a double-byte character and blanks at both ends.
  const std::string text = "  広告 " + std::string(280, 'x') + "  ";
  edit->SetText(text);
  EXPECT_EQ(edit->Text(), text);

  auto key = [&](WORD vk) {
    PostMessageW(GetFocus(), WM_KEYDOWN, vk, 0);
    Application().ProcessMessages();
  };
  SetFocus(close->Handle());
  log.clear();  // showing the form gave the edit box the focus first
  key(VK_TAB);  // wraps round to the first control
  EXPECT_EQ(GetFocus(), edit->Handle());
  EXPECT_EQ(log, std::vector<std::string>{"enter"});
  DWORD from = 1, to = 0;
  SendMessageW(edit->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
               reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_GT(to, 280u) << "the whole text is selected";
  key(VK_RETURN);
  key(VK_ESCAPE);
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "add " + text, "close"}));
  key(VK_TAB);
  EXPECT_EQ(GetFocus(), add->Handle());
  SetFocus(edit->Handle());
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  key(VK_TAB);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(GetFocus(), close->Handle()) << "Shift+Tab goes back, wrapping round";
}
