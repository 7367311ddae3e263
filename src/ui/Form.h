#pragma once
// A top-level form: its window (created on demand), bounds, window state, border and
// stay-on-top styles, show/hide, modal showing and deferred release, and the form description
// life cycle.
//
// Sizes in a form description (bounds, client size, font heights, control bounds, column
// widths, picture sizes) are at 96 pixels per inch. FinishLoading() scales the form and its
// components to the DPI of the form's window; WM_DPICHANGED (the window moved to a monitor of
// another scale) scales them again and gives the window the rectangle Windows suggests.
//
// A form description is code: the constructor of a concrete form creates its components in the
// stated order, assigns their stored properties, binds the handlers, then calls FinishLoading(),
// which runs every component's Loaded() in creation order and then OnCreate. The destructor of a
// concrete form calls BeforeDestruction() first: hide, OnDestroy, destroy the window (so
// subclassers see WM_DESTROY); the components are destroyed afterwards by the base class.
#include <windows.h>
#include <functional>
#include <string>
#include "ui/Component.h"
#include "ui/Handles.h"

class TWinControl;

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TPosition { poDesigned, poScreenCenter };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// Modal results.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class TForm : public TComponent {
public:
  // The window class of every form.
  static constexpr wchar_t kClassName[] = L"NimbrelForm";
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // The form whose window this is (a window of the form class), or none.
  static TForm* FromHandle(HWND window);
  // Dialog keys, called by the message loops before a message is translated: Enter in a form
  // presses the focused push button, else the form's default button; Esc presses the form's
  // cancel button (none: Esc does nothing); Tab and Shift+Tab move the focus to the next or the
  // previous control that takes it; Alt and a letter presses the button whose caption has that
  // accelerator ("&x"), or gives the focus to the control of the label that has it. True when
  // the key was used.
  static bool PreTranslateDialogKey(const MSG& msg) noexcept;
  // The control that gets the focus the first time the form gets it (none: the one with the
  // lowest tab order).
  void SetActiveControl(TWinControl* control) { activeControl_ = control; }

  // The window handle; asking for it creates the window when the form has none (none once the
  // form's destruction has begun).
  HWND Handle();
  // True from the window's creation until it is gone (also while it handles WM_DESTROY).
  bool HandleAllocated() const { return window_ != nullptr; }

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int value);
  void SetTop(int value);
  void SetWidth(int value);
  void SetHeight(int value);
  // Outer bounds, screen pixels, in one step.
  void SetBounds(int left, int top, int width, int height);
  // Client area size (sets the outer size from the frame's metrics; a form without a window
  // works it out again with its final border style when the window is created).
  void SetClientSize(int width, int height);
  int ClientWidth();
  int ClientHeight();
  // The smallest outer size, at 96 DPI, that the window takes (WM_GETMINMAXINFO): neither the
  // user's dragging nor a SetBounds makes it smaller. 0 by 0, the default, leaves Windows' own.
  void SetMinSize(int width, int height);

  TWindowState WindowState() const;
  // On a form that is not showing this only records the state; on a showing form it also shows
  // the window in that state.
  void SetWindowState(TWindowState state);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style);
  // Only the system menu (close box) when false for minimize/maximize. Dialog and tool-window
  // borders never have minimize or maximize boxes.
  void SetBorderIcons(bool systemMenu, bool minimize, bool maximize);
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  TPosition Position() const { return position_; }
  // poScreenCenter centres the form on the screen each time it is shown from hidden.
  void SetPosition(TPosition position) { position_ = position; }
  // A font for the form's controls (those that use their parent's font take it); the height is
  // at 96 DPI, and the font is made at the form's DPI.
  void SetFont(const std::string& face, int height, BYTE charset);
  // The system's message font (that of message boxes), scaled with the form like any other.
  void SetMessageFont();
  HFONT Font() const { return static_cast<HFONT>(font_.get()); }

  // The DPI the form's sizes are at: 96 while its description runs, then its window's.
  UINT PixelsPerInch() const { return pixelsPerInch_; }
  // A size at 96 DPI, at the form's DPI.
  int Scaled(int value) const;

  bool Visible() const;
  void Show();
  void Hide();
  // Shows the form, brings it to the front.
  void BringToFront();
  // Runs a modal loop until ModalResult is non-zero or the form is closed; the other visible
  // windows of the thread are disabled meanwhile and the loop dispatches every message (timers
  // go on). When ModalResult becomes non-zero OnClose runs (caNone keeps the form open, caFree
  // releases it); closing the form sets mrCancel. Returns the modal result; the form is hidden.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  // Asks the form to close (as the close box and WM_CLOSE do): OnClose decides with caHide as the
  // default action; caNone keeps it, caHide hides, caMinimize minimizes, caFree releases it. On
  // a modal form it ends the modal loop with mrCancel instead.
  void Close();
  // Deletes the form once the messages already queued have been handled (a form owned by a
  // component leaves its owner). The form must have been created with new and not be owned by
  // the application object.
  void Release();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TCloseEvent OnClose;
  // The client area changed size (after the controls aligned to it have followed).
  TNotifyEvent OnResize;

protected:
  // Ends the form description: Loaded() of every component in creation order, then OnCreate
  // (an error from OnCreate goes to the application's error box and the form stays usable).
  void FinishLoading();
  // Hide, OnDestroy (only after FinishLoading; errors go to the error box), destroy the window.
  // Idempotent; concrete forms call it first in their destructors (~TForm calls it too, for a
  // plain TForm).
  void BeforeDestruction();
  // The form's own message handling (close, notifications of its controls, resizing, focus);
  // overrides call it for what they do not handle. It ends in DefWindowProcW.
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
  void CreateHandle();
  DWORD WindowStyle() const;
  DWORD WindowExStyle() const;
  void ApplyStyles();
  void OuterSizeFromClient();
  void MakeFont();
  // Scales the font and the components to `dpi`; the window takes `bounds` when given.
  void ScaleTo(UINT dpi, const RECT* bounds);
  // SetWindowPos on the form's own window, keeping the bounds asked for across a DPI change.
  void PlaceWindow(int left, int top, int width, int height, UINT flags);
  TWinControl* FindControl(HWND window) const;
  void FocusFirstControl();
  void ForgetControlHandles();
  bool DialogKey(WPARAM key);
  bool Mnemonic(wchar_t letter);
  TWinControl* activeControl_ = nullptr;
  void CloseModal();
  static LRESULT CALLBACK StaticWndProc(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) noexcept;

  TWindowHandle handle_;
  // The window the procedure is bound to, from WM_NCCREATE to WM_NCDESTROY.
  HWND window_ = nullptr;
  HWND lastFocus_ = nullptr;
  TGdiHandle font_;
  std::string fontFace_;
  int fontHeight_ = 0;
  BYTE fontCharset_ = DEFAULT_CHARSET;
  UINT pixelsPerInch_ = 96;
  std::string caption_;
  int left_ = 0, top_ = 0, width_ = 320, height_ = 240;
  TWindowState windowState_ = TWindowState::wsNormal;
  TBorderStyle borderStyle_ = TBorderStyle::bsSizeable;
  TFormStyle formStyle_ = TFormStyle::fsNormal;
  TPosition position_ = TPosition::poDesigned;
  bool biSystemMenu_ = true, biMinimize_ = true, biMaximize_ = true;
  bool clientSizeSet_ = false;
  int clientWidth_ = 0, clientHeight_ = 0;
  int minWidth_ = 0, minHeight_ = 0;
  int modalResult_ = 0;
  bool modal_ = false;
  bool loaded_ = false;
  bool destroying_ = false;
  bool movingSelf_ = false;
};
