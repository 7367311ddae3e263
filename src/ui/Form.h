#pragma once
// A top-level form: its window (created on demand), bounds, window state, border and
// stay-on-top styles, show/hide, modal showing and deferred release, and the form description
// life cycle.
//
// A form description is code: the constructor of a concrete form creates its components in the
// stated order, assigns their stored properties, binds the handlers, then calls FinishLoading(),
// which runs every component's Loaded() in creation order and then OnCreate. The destructor of a
// concrete form calls BeforeDestruction() first: hide, OnDestroy, destroy the window (so
// subclassers see WM_DESTROY); the components are destroyed afterwards by the base class.
#include <windows.h>
#include <string>
#include "ui/Component.h"
#include "ui/Handles.h"

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TPosition { poDesigned, poScreenCenter };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class TForm : public TComponent {
public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // The window handle; asking for it creates the window when the form has none.
  HWND Handle();
  bool HandleAllocated() const { return static_cast<bool>(handle_); }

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
  // Client area size (sets the outer size from the frame's metrics).
  void SetClientSize(int width, int height);

  TWindowState WindowState() const;
  // On a form that is not showing this only records the state; on a showing form it also shows
  // the window in that state.
  void SetWindowState(TWindowState state);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetBorderStyle(TBorderStyle style);
  // Only the system menu (close box) when false for minimize/maximize.
  void SetBorderIcons(bool systemMenu, bool minimize, bool maximize);
  void SetFormStyle(TFormStyle style);
  void SetPosition(TPosition position) { position_ = position; }
  void SetFont(const std::string& face, int height, BYTE charset);
  HFONT Font() const { return static_cast<HFONT>(font_.get()); }

  bool Visible() const;
  void Show();
  void Hide();
  // Shows the form, brings it to the front.
  void BringToFront();
  // Runs a modal loop until ModalResult is non-zero or the form is closed; other windows of the
  // program are disabled meanwhile. Returns the modal result.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  // Asks the form to close: OnClose decides (caHide by default for the main form, caFree...).
  void Close();
  // Destroys the form once the messages already queued for it have been handled.
  void Release();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TCloseEvent OnClose;

protected:
  // Ends the form description: Loaded() of every component in creation order, then OnCreate.
  void FinishLoading();
  // Hide, OnDestroy, destroy the window. Idempotent; concrete forms call it first in their
  // destructors.
  void BeforeDestruction();
  // The form's own message handling; the default answers with DefWindowProcA.
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
  void CreateHandle();
  static LRESULT CALLBACK StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

  TWindowHandle handle_;
  TGdiHandle font_;
  std::string caption_;
  int left_ = 0, top_ = 0, width_ = 320, height_ = 240;
  TWindowState windowState_ = TWindowState::wsNormal;
  TBorderStyle borderStyle_ = TBorderStyle::bsSizeable;
  TFormStyle formStyle_ = TFormStyle::fsNormal;
  TPosition position_ = TPosition::poDesigned;
  bool biSystemMenu_ = true, biMinimize_ = true, biMaximize_ = true;
  int modalResult_ = 0;
  bool destroying_ = false;
};
