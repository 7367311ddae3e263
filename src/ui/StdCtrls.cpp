#include "ui/StdCtrls.h"
#include <cstring>
#include "ui/Text.h"
#include <vector>
#include "ui/Callback.h"
#include "ui/Dpi.h"
#include "ui/Form.h"
#include "ui/Graphics.h"

namespace {
const wchar_t kPaintBoxClassName[] = L"NimbrelPaintBox";

std::string WindowText(HWND window) {
  if (!window) return std::string();
  // One more than the length, for the terminating zero that GetWindowTextW writes but does not
  // count.
  std::vector<wchar_t> buffer(static_cast<size_t>(GetWindowTextLengthW(window)) + 1);
  const int length = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
  return Narrow(std::wstring_view(buffer.data(), static_cast<size_t>(length > 0 ? length : 0)));
}
}  // namespace

TLabel::TLabel(TComponent* owner, TForm* parent) : TWinControl(owner, parent) {
  CreateControlWindow(0, L"STATIC", "", WS_VISIBLE | SS_LEFT, 0, 0, 0, 0);
}

HFONT TLabel::Font() const { return font_ ? static_cast<HFONT>(font_.get()) : ParentFont(); }

void TLabel::SetBounds(int left, int top, int width, int height) {
  TWinControl::SetBounds(left, top, width, height);
  // The width and height passed in last only until here, where the size of the text replaces them.
  AutoSize();
}

std::string TLabel::Caption() const { return WindowText(Handle()); }

void TLabel::SetCaption(const std::string& text) {
  SetWindowTextW(Handle(), Widen(text).c_str());
  AutoSize();
}

void TLabel::SetFont(const std::string& face, int height, BYTE charset) {
  fontFace_ = face;
  fontHeight_ = height;
  fontCharset_ = charset;
  MakeFont(Parent() ? Parent()->PixelsPerInch() : kDesignDpi);
}

void TLabel::MakeFont(unsigned dpi) {
  // Keeps the old font until the window has been given the new one, since a static control goes on
  // using the handle it was last sent.
  TGdiHandle old = std::move(font_);
  font_.reset(CreateFontFor(fontFace_, ScaleValue(fontHeight_, dpi), fontCharset_));
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
  AutoSize();
}

void TLabel::ChangeScale(unsigned newDpi, unsigned oldDpi) {
  if (font_) MakeFont(newDpi);
  TWinControl::ChangeScale(newDpi, oldDpi);
}

void TLabel::ParentFontChanged() {
  if (font_) return;
  TWinControl::ParentFontChanged();
  AutoSize();
}

void TLabel::AutoSize() {
  HWND window = Handle();
  if (!window) return;
  const std::wstring text = Widen(Caption());
  HDC dc = GetDC(window);
  if (!dc) return;
  // A fresh device context has the system font selected, so without this the text would be
  // measured in the wrong font.
  HGDIOBJ previous = SelectObject(dc, Font());
  RECT rect{0, 0, 0, 0};
  // An empty caption is measured as a space so that the label keeps the height of a line; its
  // width is then set to 0.
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &rect,
            DT_CALCRECT | DT_LEFT | DT_SINGLELINE);
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  if (text.empty()) rect.right = 0;
  SetWindowPos(window, nullptr, 0, 0, rect.right, rect.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TPaintBox::TPaintBox(TComponent* owner, TForm* parent) : TWinControl(owner, parent) {
  // The initialiser of a static local runs once, so the class is registered with the first paint
  // box and shared by later ones.
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TPaintBox::StaticWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // In a window class, a system colour's index plus one stands for the brush of that colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPaintBoxClassName;
    return RegisterClassW(&wc);
  }();
  (void)atom;
  CreateControlWindow(0, kPaintBoxClassName, "", WS_VISIBLE, 0, 0, 105, 105);
  // Until the pointer is stored, StaticWndProc finds no object and leaves even WM_PAINT to
  // DefWindowProcW.
  if (Handle()) SetWindowLongPtrW(Handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

LRESULT CALLBACK TPaintBox::StaticWndProc(HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam) noexcept {
  auto* self = reinterpret_cast<TPaintBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (message != WM_PAINT || !self) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  // BeginPaint is called even without a handler, because it validates the update region; otherwise
  // Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(window, &paint);
  if (dc && self->OnPaint) Guarded([&] { self->OnPaint(self, dc); });
  EndPaint(window, &paint);
  return 0;
}

TButton::TButton(TComponent* owner, TForm* parent) : TWinControl(owner, parent) {
  CreateControlWindow(0, L"BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 75, 25);
}

std::string TButton::Caption() const { return WindowText(Handle()); }

void TButton::SetCaption(const std::string& text) { SetWindowTextW(Handle(), Widen(text).c_str()); }

void TButton::SetDefault(bool value) {
  default_ = value;
  SendMessageW(Handle(), BM_SETSTYLE, value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  if (OnClick) OnClick(this);
  // The result is read after OnClick, so a handler can still change or clear what reaches the
  // parent.
  if (modalResult_ != mrNone && Parent()) Parent()->SetModalResult(modalResult_);
}

bool TButton::HandleCommand(WORD code, LRESULT& result) {
  if (code != BN_CLICKED) return false;
  Click();
  result = 0;
  return true;
}

TCheckBox::TCheckBox(TComponent* owner, TForm* parent) : TWinControl(owner, parent) {
  CreateControlWindow(0, L"BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 97, 17);
}

std::string TCheckBox::Caption() const { return WindowText(Handle()); }

void TCheckBox::SetCaption(const std::string& text) {
  SetWindowTextW(Handle(), Widen(text).c_str());
}

bool TCheckBox::Checked() const { return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool value) {
  SendMessageW(Handle(), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::HandleCommand(WORD code, LRESULT& result) {
  if (code != BN_CLICKED) return false;
  if (OnClick) OnClick(this);
  result = 0;
  return true;
}

TEdit::TEdit(TComponent* owner, TForm* parent) : TWinControl(owner, parent) {
  CreateControlWindow(WS_EX_CLIENTEDGE, L"EDIT", "",
                      WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 0, 0, 121, 21);
}

std::string TEdit::Text() const { return WindowText(Handle()); }

void TEdit::SetText(const std::string& text) { SetWindowTextW(Handle(), Widen(text).c_str()); }

bool TEdit::HandleCommand(WORD code, LRESULT& result) {
  const TNotifyEvent& event = code == EN_SETFOCUS ? OnEnter
                              : code == EN_CHANGE ? OnChange
                                                  : nullptr;
  if (!event) return false;
  event(this);
  result = 0;
  return true;
}
