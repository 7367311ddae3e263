/*
 * Runs the message loop of the GUI thread around one hidden window and sends escaping errors to
 * one error box. Run, HandleMessage and ProcessMessages take messages off the thread's queue and
 * pass them to Dispatch, which offers them to the dialog-key and OnPreTranslate hooks before
 * normal delivery. They share terminated_, which Terminate or WM_QUIT sets and Run tests between
 * messages. Handle creates the window on first use, so posting to it or owning a box with it needs
 * no earlier set-up call.
 */
#include "ui/Application.h"
#include <objbase.h>
#include "ui/Language.h"
#include <algorithm>
#include "ui/Callback.h"
#include "ui/Dpi.h"
#include "ui/Exceptions.h"
#include "ui/Form.h"
#include "ui/Text.h"

namespace {
const wchar_t kAppClassName[] = L"NimbrelApplication";
// Posted by ProcessMessages to its own window; wParam numbers it.
constexpr UINT kMarkerMessage = WM_APP + 2;
const wchar_t kIconName[] = L"MAINICON";
}  // namespace

// Built on the first call and destroyed at process exit, so forms not destroyed by then go in its
// destructor.
TApplication& Application() {
  static TApplication application;
  return application;
}

void HandleCurrentException() noexcept { Application().HandleException(std::current_exception()); }

TApplication::TApplication() = default;

// Forms go first, while the icon, COM and the application window still exist; handle_ is a member
// and is released after this body.
TApplication::~TApplication() {
  DestroyForms();
  if (icon_) DestroyIcon(icon_);
  if (comInitialized_) CoUninitialize();
}

// SUCCEEDED also accepts S_FALSE (COM was already initialized on this thread), which needs its own
// CoUninitialize; a failure such as RPC_E_CHANGED_MODE must not be balanced.
void TApplication::Initialize() {
  if (initializeCalled_) return;
  initializeCalled_ = true;
  // The shell's document handlers expect a single-threaded apartment on the calling thread.
  comInitialized_ =
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

int TApplication::RunGuarded(const std::function<int()>& body) noexcept {
  try {
    return body();
  } catch (...) {
    HandleException(std::current_exception());
    return 1;
  }
}

HWND TApplication::Handle() {
  if (!handle_) {
    // The static registers the class once, however often the window is created.
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &TApplication::StaticWndProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kAppClassName;
      return RegisterClassW(&wc);
    }();
    (void)atom;
    // Passing `this` as the creation parameter lets StaticWndProc find the object from WM_NCCREATE
    // on.
    handle_.reset(
        CreateWindowExW(0, kAppClassName, Widen(title_).c_str(),
                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                        GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                        nullptr, nullptr, GetModuleHandleW(nullptr), this));
  }
  return handle_.get();
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_) SetWindowTextW(handle_.get(), Widen(title_).c_str());
}

HICON TApplication::Icon() {
  // Set before loading, so a missing resource is looked up once and not at each call. The fallback
  // is a shared system icon, which must not be destroyed and so is not kept in icon_.
  if (!iconLoaded_) {
    iconLoaded_ = true;
    icon_ = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), kIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  }
  return icon_ ? icon_ : LoadIconW(nullptr, IDI_APPLICATION);
}

HICON TApplication::SmallIcon(UINT dpi) {
  // A change from 96 to 144 DPI replaces the icon, so a handle returned earlier must not be kept
  // across it. A failed load leaves smallIcon_ empty and is tried again at the next call.
  if (!smallIcon_ || smallIconDpi_ != dpi) {
    smallIcon_.reset(LoadSmallIconForDpi(GetModuleHandleW(nullptr), kIconName, dpi));
    smallIconDpi_ = dpi;
  }
  return smallIcon_ ? smallIcon_.get() : Icon();
}

HICON TApplication::NewIcon(int size) const {
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), kIconName, IMAGE_ICON, size, size, 0));
}

void TApplication::RegisterForm(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::UnregisterForm(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

bool TApplication::Dispatch(MSG& msg) {
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return false;
  }
  // Dialog keys of our forms (Enter presses the default button), then the program's own hook.
  if (!TForm::PreTranslateDialogKey(msg) && !(OnPreTranslate && OnPreTranslate(msg))) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// True means only that a message was taken: it is returned for WM_QUIT as well, which shows in
// Terminated().
bool TApplication::HandleMessage() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  Dispatch(msg);
  return true;
}

// The window is compared too, because WM_APP numbers may mean something else to another window.
bool TApplication::IsMarker(const MSG& msg) const {
  return msg.message == kMarkerMessage && handle_ && msg.hwnd == handle_.get();
}

// With marker 3 posted, the loop dispatches until markersSeen_ reaches 3. If a handler calls this
// again, the inner call posts 4 and may take both markers; markersSeen_ is then 4, so the outer
// loop stops too instead of waiting for a marker that is gone. If the post fails, nothing is
// dispatched.
void TApplication::ProcessMessages() {
  const WPARAM marker = ++markersPosted_;
  if (!PostMessageW(Handle(), kMarkerMessage, marker, 0)) return;
  MSG msg;
  // A nested loop of a handler may take the marker; the window procedure then notes it.
  while (markersSeen_ < marker && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (IsMarker(msg))
      markersSeen_ = std::max(markersSeen_, msg.wParam);
    else
      Dispatch(msg);
  }
}

void TApplication::Run() {
  if (showMainForm_ && mainForm_) Guarded([&] { mainForm_->Show(); });
  MSG msg;
  while (!terminated_) {
    // GetMessageW returns 0 for WM_QUIT, so that message is handled here and does not reach
    // Dispatch from this loop; -1 is an error and would otherwise repeat.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      terminated_ = true;
      break;
    }
    Dispatch(msg);
  }
}

void TApplication::Terminate() {
  terminated_ = true;
  // Wakes the loop should it be waiting, without a WM_QUIT.
  PostMessageW(Handle(), WM_NULL, 0, 0);
}

void TApplication::Minimize() { ShowWindow(Handle(), SW_MINIMIZE); }

void TApplication::DestroyForms() {
  while (!ownedForms_.empty()) {
    std::unique_ptr<TForm> last = std::move(ownedForms_.back());
    // The form leaves the list and stops being the main form before its destructor runs, so code
    // called from there cannot reach it through either.
    ownedForms_.pop_back();
    UnregisterForm(last.get());
    Guarded([&] { last.reset(); });
  }
}

int TApplication::ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
  // The box disables its owner while it is open, so the thread's active window is preferred to the
  // hidden one.
  HWND owner = GetActiveWindow();
  if (!owner) owner = Handle();
  return MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), flags);
}

std::string TApplication::ExceptionMessage(const std::exception_ptr& error) {
  try {
    // Rethrowing is how the type of a stored exception is found; a null pointer or a type not
    // derived from std::exception falls through to the general text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return UiTexts().UnknownError;
}

void TApplication::HandleException(const std::exception_ptr& error) noexcept {
  try {
    std::string text = ExceptionMessage(error);
    // "Disk full" becomes "Disk full." and a text that has its stop is unchanged; the empty test
    // keeps back() off an empty string.
    if (text.empty() || text.back() != '.') text += '.';
    if (OnException) {
      OnException(text);
      return;
    }
    ShowMessageBox(text, title_, MB_OK | MB_ICONERROR);
  } catch (...) {
    // Nothing is left to report with: the error box itself failed.
  }
}

LRESULT CALLBACK TApplication::StaticWndProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) noexcept {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TApplication*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // self was read before this, so WM_NCDESTROY itself still reaches WndProc and later messages do
  // not.
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return Guarded<LRESULT>(0, [&] { return self->WndProc(window, message, wParam, lParam); });
}

LRESULT TApplication::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Reached when another loop, such as a message box's, dispatches the marker. It is consumed
  // before OnMessage can see it.
  if (message == kMarkerMessage) {
    markersSeen_ = std::max(markersSeen_, wParam);
    return 0;
  }
  LRESULT result = 0;
  if (OnMessage && OnMessage(message, wParam, lParam, result)) return result;
  // A close request (taskkill without /F, or the window's system menu) ends the program as
  // Terminate does; DefWindowProc would destroy the window and the forms it owns with it.
  if (message == WM_CLOSE) {
    Terminate();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
