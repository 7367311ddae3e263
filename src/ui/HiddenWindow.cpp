#include "ui/HiddenWindow.h"
#include "ui/Callback.h"

namespace {
constexpr const char* kClassName = THiddenWindow::kClassName;

void RegisterHiddenClass() {
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassA(&wc);
  }();
  (void)atom;
}
}  // namespace

THiddenWindow::THiddenWindow(THandler handler, const char* title) : handler_(std::move(handler)) {
  RegisterHiddenClass();
  // Created with the default procedure and bound afterwards: no message reaches the handler
  // before the object is complete.
  handle_.reset(CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, title, WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr));
  if (handle_) {
    SetWindowLongPtrA(handle_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(handle_.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StaticWndProc));
  }
}

LRESULT CALLBACK THiddenWindow::StaticWndProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) noexcept {
  // A close request (taskkill without /F posts one to every top-level window of the process)
  // would let DefWindowProc destroy the window under its owner: only the owner ends it.
  if (message == WM_CLOSE) return 0;
  auto* self = reinterpret_cast<THiddenWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  if (!self || !self->handler_) return DefWindowProcA(window, message, wParam, lParam);
  return Guarded<LRESULT>(0, [&] { return self->handler_(window, message, wParam, lParam); });
}
