#pragma once
// A hidden top-level window whose every message goes to a handler bound to an object. It is a
// real top-level window, not a message-only one, so that it also receives broadcasts
// ("TaskbarCreated", the session-end messages). The handler answers each message itself
// (DefWindowProcW for those it does not handle). A close request never reaches it: the window
// lives until its owner destroys it.
#include <windows.h>
#include "ui/Text.h"
#include <functional>
#include "ui/Handles.h"

class THiddenWindow {
public:
  using THandler = std::function<LRESULT(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;

  // The window class of every hidden window; with a distinctive title, another process finds
  // one through FindWindowA.
  static constexpr wchar_t kClassName[] = L"NimbrelHiddenWindow";

  explicit THiddenWindow(THandler handler, const char* title = "");
  ~THiddenWindow() = default;
  THiddenWindow(const THiddenWindow&) = delete;
  THiddenWindow& operator=(const THiddenWindow&) = delete;

  HWND Handle() const { return handle_.get(); }
  // Destroys the window now; no message reaches the handler afterwards.
  void Destroy() { handle_.reset(); }

private:
  static LRESULT CALLBACK StaticWndProc(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) noexcept;

  THandler handler_;
  TWindowHandle handle_;
};
