// app_browser_host: fake browsers in a process of their own, so that their window events reach
// a hook that skips its own process, as a real browser's do. It prints the handle of its control
// window, then carries out commands sent to that window as WM_COPYDATA text, on its own thread
// (as a browser changes its own windows), and answers each with a number:
//   browser CLASS TOOLBAR TITLE...  a fake browser (TOOLBAR none, visible or hidden); its handle
//   window CLASS TITLE...           a top-level window of another program; its handle
//   child CLASS PARENT              a visible child window of PARENT; its handle
//   title HANDLE TITLE...           retitles one of its windows; 1
//   burst HANDLE N PAGE             retitles it N times, "PAGE 0" to "PAGE N-1" with the suffix; 1
//   ticker HANDLE MS PAGE           retitles it every MS milliseconds, "PAGE 0", "PAGE 1"... with
//                                   the suffix, while it carries out other commands; MS 0 stops; 1
//   toolbar HANDLE show|hide        shows or hides a fake browser's toolbar host; 1
//   event EVENT HANDLE OBJECT CHILD raises a window event as given (numbers in decimal); 1
//   destroy HANDLE                  destroys one of its windows; 1
// It runs until the test ends it.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include "support/Support.h"
#include "ui/Text.h"

namespace {

const std::string kSuffix = " - Microsoft Internet Explorer";

std::map<HWND, std::unique_ptr<TFakeBrowser>> g_browsers;

struct TTicker {
  HWND window;
  std::string page;
  int next = 0;
};
std::map<UINT_PTR, TTicker> g_tickers;

void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
  const auto found = g_tickers.find(id);
  if (found == g_tickers.end()) return;
  TTicker& ticker = found->second;
  SetWindowTextW(ticker.window,
                 Widen(ticker.page + " " + std::to_string(ticker.next++) + kSuffix).c_str());
}

HWND ToHandle(const std::string& text) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(text.c_str(), nullptr, 10)));
}

LRESULT ToResult(HWND handle) { return static_cast<LRESULT>(reinterpret_cast<UINT_PTR>(handle)); }

std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

void EnsurePlainClass(const std::string& name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = Widen(name).c_str();
  RegisterClassExW(&wc);
}

LRESULT Carry(const std::string& command) {
  std::istringstream in(command);
  std::string verb;
  in >> verb;
  if (verb == "browser") {
    std::string className, toolbar;
    in >> className >> toolbar;
    TFakeBrowserOptions options;
    options.className = className;
    options.toolbar = toolbar == "visible"  ? TToolbar::Visible
                      : toolbar == "hidden" ? TToolbar::Hidden
                                            : TToolbar::None;
    options.title = Rest(in);
    auto browser = std::make_unique<TFakeBrowser>(options);
    const HWND handle = browser->Handle();
    g_browsers[handle] = std::move(browser);
    return ToResult(handle);
  }
  if (verb == "window" || verb == "child") {
    std::string className, text;
    in >> className;
    text = Rest(in);
    EnsurePlainClass(className);
    const bool child = verb == "child";
    return ToResult(CreateWindowExW(0, Widen(className).c_str(), Widen(child ? "" : text).c_str(),
                                    (child ? WS_CHILD : WS_OVERLAPPEDWINDOW) | WS_VISIBLE, 0, 0,
                                    100, 50, child ? ToHandle(text) : nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr));
  }
  std::string handleText;
  in >> handleText;
  const HWND handle = ToHandle(handleText);
  if (verb == "title") return SetWindowTextW(handle, Widen(Rest(in)).c_str()) ? 1 : 0;
  if (verb == "burst") {
    int count = 0;
    std::string page;
    in >> count >> page;
    for (int i = 0; i < count; ++i)
      SetWindowTextW(handle, Widen((page + " " + std::to_string(i) + kSuffix)).c_str());
    return 1;
  }
  if (verb == "ticker") {
    unsigned period = 0;
    std::string page;
    in >> period >> page;
    for (auto at = g_tickers.begin(); at != g_tickers.end();) {
      if (at->second.window != handle) {
        ++at;
        continue;
      }
      KillTimer(nullptr, at->first);
      at = g_tickers.erase(at);
    }
    if (period > 0) g_tickers[SetTimer(nullptr, 0, period, &Tick)] = TTicker{handle, page};
    return 1;
  }
  if (verb == "toolbar") {
    const auto found = g_browsers.find(handle);
    if (found == g_browsers.end()) return 0;
    ShowWindow(found->second->Toolbar(), Rest(in) == "show" ? SW_SHOW : SW_HIDE);
    return 1;
  }
  if (verb == "event") {
    long event = 0, object = 0, child = 0;
    in >> event >> object >> child;
    NotifyWinEvent(static_cast<DWORD>(event), handle, object, child);
    return 1;
  }
  if (verb == "destroy") {
    g_browsers.erase(handle);
    if (IsWindow(handle)) DestroyWindow(handle);
    return 1;
  }
  return 0;
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    try {
      return Carry(std::string(static_cast<const char*>(data->lpData), data->cbData));
    } catch (...) {
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ControlProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"NimbrelTest.BrowserHost";
  RegisterClassExW(&wc);
  const HWND control = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(control)));
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
