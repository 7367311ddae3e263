#include "components/LocKeep.h"
#include <algorithm>
#include "ui/Text.h"
#include <vector>
#include "ui/Application.h"
#include "ui/Callback.h"
#include "ui/Exceptions.h"
#include "ui/Form.h"
#include "ui/IniFiles.h"
#include "ui/Paths.h"

namespace {
std::string CurrentDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return std::string();
    if (length < buffer.size()) return Narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length);  // too small: the length asked for includes the terminating zero
  }
}
}  // namespace

std::function<int()>& StartupShowCommand() {
  static std::function<int()> call = [] {
    STARTUPINFOW info{};
    info.cb = sizeof(info);
    GetStartupInfoW(&info);
    return (info.dwFlags & STARTF_USESHOWWINDOW) ? static_cast<int>(info.wShowWindow)
                                                 : SW_SHOWDEFAULT;
  };
  return call;
}

TLocationKeeper::TLocationKeeper(TComponent* owner) : TComponent(owner) {
  // Without an owner there is no form to watch; the keeper only holds its values.
  if (!owner) return;
  ownerForm_ = dynamic_cast<TForm*>(owner);
  if (!ownerForm_) throw EInvalidCast();
  if (Designing()) return;
  HWND window = ownerForm_->Handle();
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &StubWndProc)
    below_ = static_cast<TLocationKeeper*>(GetPropW(window, kWindowProperty));
  window_ = window;
  SetPropW(window, kWindowProperty, this);
  prevWndProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TLocationKeeper::StubWndProc)));
}

TLocationKeeper::~TLocationKeeper() {
  // Only while the window still exists: the form (already destroyed in part when its components
  // go) is not asked.
  if (!window_ || !IsWindow(window_)) return;
  auto* top = static_cast<TLocationKeeper*>(GetPropW(window_, kWindowProperty));
  if (top == this) {
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window_, GWLP_WNDPROC)) == &StubWndProc)
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prevWndProc_));
    if (below_)
      SetPropW(window_, kWindowProperty, below_);
    else
      RemovePropW(window_, kWindowProperty);
    return;
  }
  // Further down the chain: the keeper above this one takes over where this one handed on to.
  for (TLocationKeeper* keeper = top; keeper && keeper->window_ == window_;
       keeper = keeper->below_) {
    if (keeper->below_ == this) {
      keeper->below_ = below_;
      keeper->prevWndProc_ = prevWndProc_;
      return;
    }
  }
}

LRESULT CALLBACK TLocationKeeper::StubWndProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) noexcept {
  auto* keeper = static_cast<TLocationKeeper*>(GetPropW(window, kWindowProperty));
  if (!keeper || keeper->window_ != window) {
    // Reached through a procedure that outlived its keeper: the window class's own procedure.
    auto classProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(window, GCLP_WNDPROC));
    return CallWindowProcW(classProc, window, message, wParam, lParam);
  }
  // The last message of the window: the property goes with it.
  if (message == WM_NCDESTROY) RemovePropW(window, kWindowProperty);
  return keeper->FormWndProc(message, wParam, lParam);
}

LRESULT TLocationKeeper::FormWndProc(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  // A store error at this point would unwind through the window manager while the window is
  // being destroyed: it goes to the error box, and the message is passed on all the same.
  if (message == WM_DESTROY && enabled_) Guarded([&] { SaveLocation(); });
  HWND window = window_;
  const LRESULT result = below_ ? below_->FormWndProc(message, wParam, lParam)
                                : CallWindowProcW(prevWndProc_, window, message, wParam, lParam);
  if (message == WM_WINDOWPOSCHANGING && enabled_ && (keepStyle_ & ksBounds) && lParam)
    KeepOnMonitor(window, *reinterpret_cast<WINDOWPOS*>(lParam));
  if (message == WM_NCDESTROY) {
    window_ = nullptr;
    below_ = nullptr;
  }
  return result;
}

void TLocationKeeper::KeepOnMonitor(HWND window, WINDOWPOS& pos) {
  if (!(pos.flags & SWP_SHOWWINDOW) || IsWindowVisible(window) || IsIconic(window) ||
      IsZoomed(window))
    return;
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return;
  if (!(pos.flags & SWP_NOMOVE)) OffsetRect(&rect, pos.x - rect.left, pos.y - rect.top);
  if (!(pos.flags & SWP_NOSIZE)) {
    rect.right = rect.left + pos.cx;
    rect.bottom = rect.top + pos.cy;
  }
  if (MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  const int width = std::min<int>(rect.right - rect.left, work.right - work.left);
  const int height = std::min<int>(rect.bottom - rect.top, work.bottom - work.top);
  pos.x = std::clamp<int>(rect.left, work.left, work.right - width);
  pos.y = std::clamp<int>(rect.top, work.top, work.bottom - height);
  pos.flags &= ~static_cast<UINT>(SWP_NOMOVE);
  if (width != rect.right - rect.left || height != rect.bottom - rect.top) {
    pos.cx = width;
    pos.cy = height;
    pos.flags &= ~static_cast<UINT>(SWP_NOSIZE);
  }
}

void TLocationKeeper::Loaded() {
  TComponent::Loaded();
  if (Designing() || !ownerForm_) return;
  if (enabled_) LoadLocation();
  if (checkCmdShow_) {
    switch (StartupShowCommand()()) {
      case SW_SHOWMAXIMIZED:
        ownerForm_->SetWindowState(TWindowState::wsMaximized);
        break;
      case SW_MINIMIZE:
        Application().Minimize();
        break;
      default:
        break;
    }
  }
}

HWND TLocationKeeper::FormWindow() const {
  // While the window is being destroyed the form no longer reports it as its own; asking the
  // form then would make it create a new one.
  if (window_ && IsWindow(window_)) return window_;
  return ownerForm_->Handle();
}

std::string TLocationKeeper::IniFilePath() const {
  return HasPathDelimiter(fileName_) ? fileName_ : ExecutableDirectory() + fileName_;
}

std::unique_ptr<TCustomIniFile> TLocationKeeper::OpenStore() const {
  if (keepPlace_ == TKeepPlace::kpIniFile) return std::make_unique<TIniFile>(IniFilePath());
  return std::make_unique<TRegistryIniFile>("\\Software\\" + providerName_ + "\\" + productName_);
}

void TLocationKeeper::LoadLocation() {
  if (!ownerForm_) return;
  TForm& form = *ownerForm_;
  const std::unique_ptr<TCustomIniFile> owned = store_ ? nullptr : OpenStore();
  TCustomIniFile* store = store_ ? store_ : owned.get();
  // One update: an INI file is read once for all the values.
  store->BeginUpdate();
  if (keepStyle_ & ksBounds) {
    const TWindowState state = form.WindowState();
    form.SetWindowState(TWindowState::wsNormal);
    const int left = store->ReadInteger(sectionName_, "Left", form.Left());
    const int top = store->ReadInteger(sectionName_, "Top", form.Top());
    const int width = store->ReadInteger(sectionName_, "Width", form.Width());
    const int height = store->ReadInteger(sectionName_, "Height", form.Height());
    form.SetBounds(left, top, width, height);
    form.SetWindowState(state);
  }
  if (keepStyle_ & ksMaximize) {
    if (store->ReadBool(sectionName_, "Maximized", form.WindowState() == TWindowState::wsMaximized))
      ShowWindow(FormWindow(), SW_SHOWMAXIMIZED);
  }
  if (keepStyle_ & ksCurrentDir) {
    const std::string directory = store->ReadString(sectionName_, "CurrentDir", CurrentDirectory());
    SetCurrentDirectoryW(Widen(directory).c_str());
  }
  store->EndUpdate();
}

void TLocationKeeper::SaveLocation() {
  if (!ownerForm_) return;
  TForm& form = *ownerForm_;
  const std::unique_ptr<TCustomIniFile> owned = store_ ? nullptr : OpenStore();
  TCustomIniFile* store = store_ ? store_ : owned.get();
  // The section is erased and written anew in one update of the store: an INI file is replaced
  // once, with the whole section.
  store->BeginUpdate();
  store->EraseSection(sectionName_);
  const bool maximized = form.WindowState() == TWindowState::wsMaximized;
  if (keepStyle_ & ksMaximize) store->WriteBool(sectionName_, "Maximized", maximized);
  if (keepStyle_ & ksBounds) {
    if (maximized) {
      // The restored rectangle, not the maximized one.
      WINDOWPLACEMENT placement{};
      placement.length = sizeof(placement);
      GetWindowPlacement(FormWindow(), &placement);
      const RECT& normal = placement.rcNormalPosition;
      store->WriteInteger(sectionName_, "Left", normal.left);
      store->WriteInteger(sectionName_, "Top", normal.top);
      store->WriteInteger(sectionName_, "Width", normal.right - normal.left);
      store->WriteInteger(sectionName_, "Height", normal.bottom - normal.top);
    } else {
      store->WriteInteger(sectionName_, "Left", form.Left());
      store->WriteInteger(sectionName_, "Top", form.Top());
      store->WriteInteger(sectionName_, "Width", form.Width());
      store->WriteInteger(sectionName_, "Height", form.Height());
    }
  }
  if (keepStyle_ & ksCurrentDir) store->WriteString(sectionName_, "CurrentDir", CurrentDirectory());
  store->EndUpdate();
}

void TLocationKeeper::SetFileName(const std::string& value) {
  if (!value.empty()) fileName_ = value;
}

void TLocationKeeper::SetProductName(const std::string& value) {
  if (!value.empty()) productName_ = value;
}

void TLocationKeeper::SetProviderName(const std::string& value) {
  if (!value.empty()) providerName_ = value;
}

void TLocationKeeper::SetSectionName(const std::string& value) {
  if (!value.empty()) sectionName_ = value;
}
