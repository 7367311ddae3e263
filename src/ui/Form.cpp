#include "ui/Form.h"
#include <algorithm>
#include <cstring>
#include "ui/Language.h"
#include "ui/Text.h"
#include <vector>
#include "ui/Application.h"
#include "ui/Callback.h"
#include "ui/Graphics.h"
#include "ui/Controls.h"
#include "ui/Dpi.h"
#include "ui/Exceptions.h"
#include "ui/HiddenWindow.h"
#include "ui/StdCtrls.h"

namespace {
constexpr UINT kReleaseMessage = WM_APP + 1;

// Zero until the first window is created. FromHandle compares a window's class atom with it before
// it takes the window's user data for a form.
ATOM formClass = 0;

// Deferred release: the posted message carries the form's window and the form. A form deleted
// meanwhile has lost its window, so a stale message finds no form and does nothing.
THiddenWindow& ReleaseWindow() {
  static THiddenWindow window(
      [](HWND hidden, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == kReleaseMessage) {
          auto* form = reinterpret_cast<TForm*>(lParam);
          // The pointer from the message is only compared, not followed, until FromHandle has
          // confirmed that the window still belongs to this form. A second release message for the
          // same form finds the window gone and deletes nothing.
          if (TForm::FromHandle(reinterpret_cast<HWND>(wParam)) == form) delete form;
          return 0;
        }
        return DefWindowProcW(hidden, message, wParam, lParam);
      });
  return window;
}

// What ShowModal hands to the enumeration: the modal form's own window, to be left alone, and the
// list of windows to disable and later enable again.
struct TDisableContext {
  HWND except;
  std::vector<HWND> disabled;
};

BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM context) noexcept {
  auto* ctx = reinterpret_cast<TDisableContext*>(context);
  // Windows that are already disabled are left out, so the end of a modal form does not enable
  // what something else had disabled. With nested modal forms, each one undoes just its own share.
  if (window != ctx->except && IsWindowVisible(window) && IsWindowEnabled(window)) {
    // No exception may travel through the enumeration, which is Windows code calling back. A
    // window that could not be recorded stays enabled.
    try {
      ctx->disabled.push_back(window);
    } catch (...) {
    }
  }
  return TRUE;
}
}  // namespace

TForm::TForm(TComponent* owner) : TComponent(owner) {}

TForm::~TForm() { BeforeDestruction(); }

TForm* TForm::FromHandle(HWND window) {
  if (!window || !formClass || !IsWindow(window)) return nullptr;
  // Windows of other classes may keep anything in their user data, so the class is checked before
  // the value is read as a form pointer.
  if (static_cast<ATOM>(GetClassLongPtrW(window, GCW_ATOM)) != formClass) return nullptr;
  return reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

HWND TForm::Handle() {
  // While the window is being destroyed (subclassers handling WM_DESTROY) it is still the
  // form's; once destruction has begun no new window is made.
  if (window_) return window_;
  if (destroying_) return nullptr;
  CreateHandle();
  return window_;
}

// Builds the style from the fields alone, without state bits such as WS_VISIBLE; ApplyStyles adds
// those back. For example, bsSizeable with the system menu on and minimize off gives a caption, a
// thick frame, the system menu and a maximize box.
DWORD TForm::WindowStyle() const {
  DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  bool boxes = false;
  switch (borderStyle_) {
    case TBorderStyle::bsNone:
      style |= WS_POPUP;
      break;
    case TBorderStyle::bsSingle:
      style |= WS_CAPTION;
      boxes = true;
      break;
    case TBorderStyle::bsSizeable:
      style |= WS_CAPTION | WS_THICKFRAME;
      boxes = true;
      break;
    case TBorderStyle::bsDialog:
      style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME;
      break;
    case TBorderStyle::bsToolWindow:
      style |= WS_CAPTION;
      break;
    case TBorderStyle::bsSizeToolWin:
      style |= WS_CAPTION | WS_THICKFRAME;
      break;
  }
  // The minimize and maximize boxes sit beside the close box and depend on the system menu, so
  // without it neither is set.
  if (borderStyle_ != TBorderStyle::bsNone && biSystemMenu_) {
    style |= WS_SYSMENU;
    if (boxes && biMinimize_) style |= WS_MINIMIZEBOX;
    if (boxes && biMaximize_) style |= WS_MAXIMIZEBOX;
  }
  return style;
}

DWORD TForm::WindowExStyle() const {
  DWORD ex = 0;
  if (borderStyle_ == TBorderStyle::bsDialog) ex |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  if (borderStyle_ == TBorderStyle::bsToolWindow || borderStyle_ == TBorderStyle::bsSizeToolWin)
    ex |= WS_EX_TOOLWINDOW;
  if (formStyle_ == TFormStyle::fsStayOnTop) ex |= WS_EX_TOPMOST;
  return ex;
}

void TForm::OuterSizeFromClient() {
  // The frame grows the rectangle outwards, making left and top negative, so the size is the
  // difference of the edges. A client area of 300 by 200 with borders of 8 and a top of 31 becomes
  // (-8, -31, 308, 208), which is 316 by 239 outside.
  RECT rect{0, 0, clientWidth_, clientHeight_};
  // The frame is drawn at the DPI of the window's monitor.
  AdjustWindowRectForDpi(rect, WindowStyle(), WindowExStyle(),
                         window_ ? WindowDpi(window_) : SystemDpi());
  width_ = rect.right - rect.left;
  height_ = rect.bottom - rect.top;
}

void TForm::CreateHandle() {
  if (!formClass) {
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TForm::StaticWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = TForm::kClassName;
    formClass = RegisterClassW(&wc);
  }
  if (clientSizeSet_) OuterSizeFromClient();
  // Owned by the application window: a form never gets a taskbar button of its own.
  HWND window = CreateWindowExW(WindowExStyle(), TForm::kClassName, Widen(caption_).c_str(),
                                WindowStyle(), left_, top_, width_, height_, Application().Handle(),
                                nullptr, GetModuleHandleW(nullptr), this);
  if (!window) throw Exception(UiTexts().WindowNotCreated);
  if (borderStyle_ != TBorderStyle::bsDialog)
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Application().Icon()));
}

LRESULT CALLBACK TForm::StaticWndProc(HWND window, UINT message, WPARAM wParam,
                                      LPARAM lParam) noexcept {
  // The form arrives as the last argument of CreateWindowExW. Messages sent before this one find
  // no user data and go straight to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->window_ = window;
    form->handle_.reset(window);
  }
  auto* self = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  // The last message a window gets. The link is cut in both directions, so FromHandle no longer
  // finds the form and the form no longer uses a dead handle.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    self->lastFocus_ = nullptr;
    // Destroyed by someone else: the form no longer owns a window.
    self->handle_.release();
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // The procedure is noexcept and called by Windows, so an error raised in a handler has to be
  // stopped here; one that left the function would end the program.
  return Guarded<LRESULT>(0, [&] { return self->WndProc(message, wParam, lParam); });
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // Once destruction has begun, the handlers' data may be gone.
      if (!destroying_ && header) {
        if (TWinControl* control = FindControl(header->hwndFrom)) {
          LRESULT result = 0;
          if (control->HandleNotify(header, result)) return result;
        }
      }
      break;
    }
    case WM_COMMAND:
      if (!destroying_ && lParam) {
        if (TWinControl* control = FindControl(reinterpret_cast<HWND>(lParam))) {
          LRESULT result = 0;
          if (control->HandleCommand(HIWORD(wParam), result)) return result;
        }
      }
      break;
    case WM_SIZE:
      if (wParam == SIZE_MAXIMIZED)
        windowState_ = TWindowState::wsMaximized;
      else if (wParam == SIZE_MINIMIZED)
        windowState_ = TWindowState::wsMinimized;
      else if (wParam == SIZE_RESTORED)
        windowState_ = TWindowState::wsNormal;
      if (wParam != SIZE_MINIMIZED) {
        for (int i = 0; i < ComponentCount(); ++i) {
          auto* control = dynamic_cast<TWinControl*>(Components(i));
          if (control && control->Parent() == this)
            control->ParentResized(LOWORD(lParam), HIWORD(lParam));
        }
        if (OnResize && !destroying_) OnResize(this);
      }
      break;
    case WM_GETMINMAXINFO:
      if (lParam && (minWidth_ > 0 || minHeight_ > 0)) {
        DefWindowProcW(window_, message, wParam, lParam);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, Scaled(minWidth_));
        info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, Scaled(minHeight_));
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window_, focus)) lastFocus_ = focus;
      }
      break;
    case WM_SETFOCUS:
      FocusFirstControl();
      return 0;
    case WM_DPICHANGED:
      if (lParam) {
        ScaleTo(LOWORD(wParam), movingSelf_ ? nullptr : reinterpret_cast<const RECT*>(lParam));
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// The parent is not checked, so a control placed inside another control is found too, as long as
// the form owns it.
TWinControl* TForm::FindControl(HWND window) const {
  if (!window) return nullptr;
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* control = dynamic_cast<TWinControl*>(Components(i));
    if (control && control->Handle() == window) return control;
  }
  return nullptr;
}

void TForm::FocusFirstControl() {
  if (lastFocus_ && IsWindow(lastFocus_) && IsChild(window_, lastFocus_) &&
      IsWindowVisible(lastFocus_)) {
    SetFocus(lastFocus_);
    return;
  }
  TWinControl* first = activeControl_ && activeControl_->CanFocus() ? activeControl_ : nullptr;
  for (int i = 0; !first && i < ComponentCount(); ++i) {
    auto* control = dynamic_cast<TWinControl*>(Components(i));
    if (control && control->Parent() == this && control->CanFocus() &&
        (!first || control->TabOrder() < first->TabOrder()))
      first = control;
  }
  if (first) SetFocus(first->Handle());
}

void TForm::ForgetControlHandles() {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* control = dynamic_cast<TWinControl*>(Components(i));
    if (control && control->Parent() == this) control->ForgetHandle();
  }
}

// The user can move and resize the window without the fields hearing of it, so this and the next
// three getters ask the window first and use the field only when there is none.
int TForm::Left() const {
  RECT rect;
  if (window_ && GetWindowRect(window_, &rect)) return rect.left;
  return left_;
}

int TForm::Top() const {
  RECT rect;
  if (window_ && GetWindowRect(window_, &rect)) return rect.top;
  return top_;
}

int TForm::Width() const {
  RECT rect;
  if (window_ && GetWindowRect(window_, &rect)) return rect.right - rect.left;
  return width_;
}

int TForm::Height() const {
  RECT rect;
  if (window_ && GetWindowRect(window_, &rect)) return rect.bottom - rect.top;
  return height_;
}

// Each single setter goes through SetBounds with the other three values as they are now, so it
// also ends the effect of an earlier SetClientSize.
void TForm::SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
void TForm::SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
void TForm::SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
void TForm::SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }

void TForm::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // From here on the outer size counts. Were the flag left set, CreateHandle would work the size
  // out again from the client size and overwrite these bounds.
  clientSizeSet_ = false;
  if (window_) PlaceWindow(left, top, width, height, 0);
}

void TForm::SetMinSize(int width, int height) {
  minWidth_ = width;
  minHeight_ = height;
  if (window_ && !IsIconic(window_) && !IsZoomed(window_)) {
    // A window smaller than that now grows to it.
    RECT rect{};
    GetWindowRect(window_, &rect);
    if (rect.right - rect.left < Scaled(width) || rect.bottom - rect.top < Scaled(height))
      PlaceWindow(rect.left, rect.top, std::max<int>(rect.right - rect.left, Scaled(width)),
                  std::max<int>(rect.bottom - rect.top, Scaled(height)), 0);
  }
}

void TForm::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  clientSizeSet_ = true;
  OuterSizeFromClient();
  // The position is ignored because of SWP_NOMOVE, so the zeros do not move the window.
  if (window_) PlaceWindow(0, 0, width_, height_, SWP_NOMOVE);
}

// Asking for the client size creates the window if there is none, unlike Width and Height.
int TForm::ClientWidth() {
  RECT rect;
  if (GetClientRect(Handle(), &rect)) return rect.right;
  return 0;
}

int TForm::ClientHeight() {
  RECT rect;
  if (GetClientRect(Handle(), &rect)) return rect.bottom;
  return 0;
}

TWindowState TForm::WindowState() const {
  if (window_ && IsWindowVisible(window_)) {
    if (IsIconic(window_)) return TWindowState::wsMinimized;
    if (IsZoomed(window_)) return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
  }
  // A hidden window cannot tell how it will be shown next, so the recorded state is the answer.
  return windowState_;
}

namespace {
int ShowCommand(TWindowState state) {
  switch (state) {
    case TWindowState::wsMinimized:
      return SW_SHOWMINIMIZED;
    case TWindowState::wsMaximized:
      return SW_SHOWMAXIMIZED;
    default:
      return SW_SHOWNORMAL;
  }
}
}  // namespace

void TForm::SetWindowState(TWindowState state) {
  windowState_ = state;
  if (Visible()) ShowWindow(window_, ShowCommand(state));
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (window_) SetWindowTextW(window_, Widen(caption_).c_str());
}

void TForm::ApplyStyles() {
  if (!window_) return;
  HWND window = window_;
  // These bits describe the window's present state, not its design. Writing the style without them
  // would make Windows take a visible or disabled window for a hidden or enabled one.
  const LONG_PTR kept =
      GetWindowLongPtrW(window, GWL_STYLE) & (WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE | WS_DISABLED);
  SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WindowStyle()) | kept);
  // The topmost bit takes effect through the window order, not through this call, so it is masked
  // out here and set or cleared by SetWindowPos below.
  SetWindowLongPtrW(window, GWL_EXSTYLE,
                    static_cast<LONG_PTR>(WindowExStyle() & ~static_cast<DWORD>(WS_EX_TOPMOST)));
  const HWND after = formStyle_ == TFormStyle::fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST;
  // SWP_FRAMECHANGED makes Windows work the frame out again for the new style. The outer size
  // stays, so a thicker or thinner frame changes the client area.
  SetWindowPos(window, after, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style;
  ApplyStyles();
}

void TForm::SetBorderIcons(bool systemMenu, bool minimize, bool maximize) {
  biSystemMenu_ = systemMenu;
  biMinimize_ = minimize;
  biMaximize_ = maximize;
  ApplyStyles();
}

void TForm::SetFormStyle(TFormStyle style) {
  formStyle_ = style;
  ApplyStyles();
}

void TForm::SetFont(const std::string& face, int height, BYTE charset) {
  fontFace_ = face;
  fontHeight_ = height;
  fontCharset_ = charset;
  MakeFont();
}

void TForm::SetMessageFont() {
  const TMessageFont font = SystemMessageFont();
  SetFont(font.face, font.height, font.charset);
}

void TForm::MakeFont() {
  // The old font is deleted only after every control has taken the new one.
  TGdiHandle old = std::move(font_);
  // The stored height stays at 96 DPI and is scaled afresh each time, so rounding does not add up
  // over several DPI changes. A height of -12 gives -18 at 144 DPI.
  font_.reset(CreateFontFor(fontFace_, Scaled(fontHeight_), fontCharset_));
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* control = dynamic_cast<TWinControl*>(Components(i));
    if (control && control->Parent() == this) control->ParentFontChanged();
  }
}

int TForm::Scaled(int value) const { return ScaleValue(value, pixelsPerInch_); }

// Brings the sizes from the old DPI to the new one; zero or an unchanged value does nothing, so a
// repeated notification does not scale twice.
void TForm::ScaleTo(UINT dpi, const RECT* bounds) {
  const UINT old = pixelsPerInch_;
  if (dpi == 0 || dpi == old) return;
  // Set before the font is made, because MakeFont reads it through Scaled.
  pixelsPerInch_ = dpi;
  clientWidth_ = ScaleValue(clientWidth_, dpi, old);
  clientHeight_ = ScaleValue(clientHeight_, dpi, old);
  if (font_) MakeFont();
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* control = dynamic_cast<TWinControl*>(Components(i));
    // Components that are not controls are scaled here along with the form's direct children. A
    // control inside another control is passed over.
    if (!control || control->Parent() == this) Components(i)->ChangeScale(dpi, old);
  }
  if (bounds) {
    // SetBounds clears the flag, but this rectangle comes from a DPI change and not from a caller
    // choosing an outer size, so the flag is put back.
    const bool clientSizeSet = clientSizeSet_;
    SetBounds(bounds->left, bounds->top, bounds->right - bounds->left,
              bounds->bottom - bounds->top);
    clientSizeSet_ = clientSizeSet;
  }
}

void TForm::PlaceWindow(int left, int top, int width, int height, UINT flags) {
  // Windows may change the window's DPI during the move (it reaches a monitor of another
  // scale): the form keeps the bounds it asked for, in pixels.
  const bool moving = movingSelf_;
  // The earlier value is restored afterwards, not false: a resize handler may place the form again
  // during SetWindowPos, and that inner call must not end the outer one's protection.
  movingSelf_ = true;
  SetWindowPos(window_, nullptr, left, top, width, height, flags | SWP_NOZORDER | SWP_NOACTIVATE);
  movingSelf_ = moving;
}

bool TForm::Visible() const { return window_ && IsWindowVisible(window_); }

void TForm::Show() {
  HWND window = Handle();
  // Centred before it is shown, so it does not jump. On a primary screen 1920 pixels wide, a form
  // 320 wide gets left = (1920 - 320) / 2 = 800.
  if (!IsWindowVisible(window) && position_ == TPosition::poScreenCenter) {
    const int width = Width(), height = Height();
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetBounds(left, top, width, height);
  }
  // A form already showing keeps its state; one coming from hidden takes the recorded state, for
  // example maximized.
  ShowWindow(window, IsWindowVisible(window) ? SW_SHOW : ShowCommand(windowState_));
}

void TForm::Hide() {
  if (!window_ || !IsWindowVisible(window_)) return;
  // Saved while the window is still visible, since WindowState reads the real state only then; the
  // next Show brings it back.
  windowState_ = WindowState();
  ShowWindow(window_, SW_HIDE);
}

void TForm::BringToFront() {
  Show();
  HWND window = window_;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
}

void TForm::Close() {
  // Only the result is set here. The loop in ShowModal sees it and calls CloseModal, which runs
  // OnClose, so the event is not raised twice for one closing.
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  switch (action) {
    case TCloseAction::caNone:
      break;
    case TCloseAction::caHide:
      Hide();
      break;
    case TCloseAction::caMinimize:
      SetWindowState(TWindowState::wsMinimized);
      break;
    case TCloseAction::caFree:
      Release();
      break;
  }
}

// caNone resets the result to mrNone, which sends the loop in ShowModal round again. Hiding is
// left to the end of ShowModal. Release merely posts a message, so the form still exists when
// ShowModal cleans up and returns its result.
void TForm::CloseModal() {
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone)
    modalResult_ = mrNone;
  else if (action == TCloseAction::caFree)
    Release();
}

int TForm::ShowModal() {
  HWND window = Handle();
  TDisableContext context{window, {}};
  // All windows are collected first and disabled afterwards, so the list holds exactly those that
  // this call changes.
  EnumThreadWindows(GetCurrentThreadId(), &CollectEnabledWindow,
                    reinterpret_cast<LPARAM>(&context));
  for (HWND other : context.disabled) EnableWindow(other, FALSE);
  HWND previousActive = GetActiveWindow();

  // Undoes the modal state however the loop ends.
  struct TRestore {
    TForm* form;
    TDisableContext& context;
    HWND previousActive;
    // The other windows are enabled before the form is hidden. In the opposite order Windows would
    // find no enabled window of this program to activate and could bring another program to the
    // front.
    ~TRestore() {
      form->modal_ = false;
      for (HWND other : context.disabled)
        if (IsWindow(other)) EnableWindow(other, TRUE);
      form->Hide();
      if (previousActive && IsWindow(previousActive)) SetActiveWindow(previousActive);
    }
  } restore{this, context, previousActive};

  modalResult_ = mrNone;
  modal_ = true;
  Show();
  SetActiveWindow(window);
  for (;;) {
    if (Application().Terminated() && modalResult_ == mrNone) modalResult_ = mrCancel;
    // Without a window there is nothing left to ask or hide, so the loop ends without OnClose; a
    // result already set is kept, otherwise it is mrCancel.
    if (!window_) {
      if (modalResult_ == mrNone) modalResult_ = mrCancel;
      break;
    }
    if (modalResult_ != mrNone) {
      CloseModal();
      if (modalResult_ != mrNone) break;
      continue;
    }
    // With no message to handle, the thread sleeps until one arrives instead of spinning.
    if (!Application().HandleMessage()) WaitMessage();
  }
  return modalResult_;
}

void TForm::Release() {
  // A form without a window gets one here, because the receiver of the message recognises the form
  // by its window.
  HWND window = Handle();
  PostMessageW(ReleaseWindow().Handle(), kReleaseMessage, reinterpret_cast<WPARAM>(window),
               reinterpret_cast<LPARAM>(this));
}

void TForm::FinishLoading() {
  // The description is at 96 DPI; the placement keeper's saved bounds, applied when it has
  // loaded, are in the pixels Windows reports, so scaling comes first. The bounds are scaled as
  // described: the window itself may have been widened to the frame's minimum at 96 DPI.
  const UINT designDpi = pixelsPerInch_;
  // The window has to exist before its monitor's DPI can be known, so this creates it at the
  // described size first.
  const UINT dpi = WindowDpi(Handle());
  if (dpi != designDpi) {
    ScaleTo(dpi, nullptr);
    // ScaleTo has already scaled the client size but not the outer bounds, so only the latter are
    // converted here. From 96 to 144 DPI a left of 100 becomes 150 and a width of 320 becomes 480.
    if (clientSizeSet_)
      SetClientSize(clientWidth_, clientHeight_);
    else
      SetBounds(ScaleValue(left_, dpi, designDpi), ScaleValue(top_, dpi, designDpi),
                ScaleValue(width_, dpi, designDpi), ScaleValue(height_, dpi, designDpi));
  }
  TComponent::Loaded();
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
  // Set before OnCreate, so OnDestroy still runs for a form whose OnCreate failed. If a
  // component's Loaded() throws, the flag stays false and OnDestroy is skipped.
  loaded_ = true;
  if (OnCreate) Guarded([&] { OnCreate(this); });
}

// A concrete form has to call this from its own destructor: by the time ~TForm runs, the members
// its handlers use are gone and its WndProc override is no longer reached.
void TForm::BeforeDestruction() {
  if (destroying_) return;
  // Set first: from now on Handle() makes no new window, control notifications are ignored and a
  // second call returns at once. OnDestroy runs before the window goes, so its handler can still
  // read the controls.
  destroying_ = true;
  Hide();
  if (loaded_ && OnDestroy) Guarded([&] { OnDestroy(this); });
  // The child windows go with the form's window.
  ForgetControlHandles();
  handle_.reset();
}

bool TForm::DialogKey(WPARAM key) {
  HWND focus = GetFocus();
  if (key == VK_TAB) {
    HWND next = GetNextDlgTabItem(window_, focus, GetKeyState(VK_SHIFT) < 0);
    // False lets the key go on to the focused control as ordinary input.
    if (!next || next == focus) return false;
    SetFocus(next);
    // Controls that report a text selection, such as edit fields, get their whole text selected,
    // as in a Windows dialog.
    if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
      SendMessageW(next, EM_SETSEL, 0, -1);
    return true;
  }
  TButton* target = nullptr;
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* button = dynamic_cast<TButton*>(Components(i));
    // Hidden and disabled buttons do not count, so Enter cannot press a default button that the
    // user could not click.
    if (!button || button->Parent() != this || !button->Handle() ||
        !IsWindowVisible(button->Handle()) || !IsWindowEnabled(button->Handle()))
      continue;
    if (key == VK_ESCAPE) {
      if (button->Cancel()) {
        target = button;
        break;
      }
      continue;
    }
    // For Enter, the focused button ends the search, while a default button is only remembered and
    // the search goes on. With OK as default and the focus on Cancel, OK is noted first, but
    // Cancel is pressed.
    if (button->Handle() == focus) {
      target = button;
      break;
    }
    if (button->Default() && !target) target = button;
  }
  if (!target) return false;
  target->Click();
  return true;
}

namespace {
// One character in upper case (CharUpperW takes a single character in the pointer's low word).
wchar_t UpperLetter(wchar_t letter) {
  return static_cast<wchar_t>(
      reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(letter))));
}

// The accelerator letter of a caption ("&x"; "&&" is a plain "&"), in upper case; 0 for none.
wchar_t AcceleratorOf(const std::string& caption) {
  const std::wstring text = Widen(caption);
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] != L'&') return UpperLetter(text[i + 1]);
    ++i;
  }
  return 0;
}
}  // namespace

bool TForm::Mnemonic(wchar_t letter) {
  const wchar_t wanted = UpperLetter(letter);
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* control = dynamic_cast<TWinControl*>(Components(i));
    if (!control || control->Parent() != this || !control->Handle() ||
        !IsWindowVisible(control->Handle()) || !IsWindowEnabled(control->Handle()))
      continue;
    if (auto* button = dynamic_cast<TButton*>(control);
        button && AcceleratorOf(button->Caption()) == wanted) {
      SetFocus(button->Handle());
      button->Click();
      return true;
    }
    if (auto* label = dynamic_cast<TLabel*>(control); label && label->FocusControl() &&
                                                      label->FocusControl()->CanFocus() &&
                                                      AcceleratorOf(label->Caption()) == wanted) {
      SetFocus(label->FocusControl()->Handle());
      return true;
    }
  }
  return false;
}

bool TForm::PreTranslateDialogKey(const MSG& msg) noexcept {
  if (msg.message == WM_SYSCHAR && msg.hwnd) {
    TForm* form = FromHandle(GetAncestor(msg.hwnd, GA_ROOT));
    if (!form || !IsWindowEnabled(form->window_)) return false;
    return Guarded<bool>(true, [&] { return form->Mnemonic(static_cast<wchar_t>(msg.wParam)); });
  }
  if (msg.message != WM_KEYDOWN || !msg.hwnd) return false;
  if (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE && msg.wParam != VK_TAB) return false;
  TForm* form = FromHandle(GetAncestor(msg.hwnd, GA_ROOT));
  if (!form || !IsWindowEnabled(form->window_)) return false;
  return Guarded<bool>(true, [&] { return form->DialogKey(msg.wParam); });
}
