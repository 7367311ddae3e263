#include "ui/HiddenWindow.h"
#include "ui/Callback.h"
#include "ui/Text.h"

namespace {
constexpr const wchar_t* kClassName = THiddenWindow::kClassName;

void RegisterHiddenClass() {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc);
  }();
  (void)atom;
}
}  // namespace

THiddenWindow::THiddenWindow(THandler handler, const char* title) : handler_(std::move(handler)) {
  RegisterHiddenClass();
  // Created with the default procedure and bound afterwards: no message reaches the handler
  // before the object is complete.
  handle_.reset(CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, Widen(title).c_str(), WS_POPUP, 0, 0,
                                0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  if (handle_) {
    SetWindowLongPtrW(handle_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StaticWndProc));
  }
}

LRESULT CALLBACK THiddenWindow::StaticWndProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) noexcept {
  // A close request (taskkill without /F posts one to every top-level window of the process)
  // would let DefWindowProc destroy the window under its owner: only the owner ends it.
  if (message == WM_CLOSE) return 0;
  auto* self = reinterpret_cast<THiddenWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (!self || !self->handler_) return DefWindowProcW(window, message, wParam, lParam);
  return Guarded<LRESULT>(0, [&] { return self->handler_(window, message, wParam, lParam); });
}
