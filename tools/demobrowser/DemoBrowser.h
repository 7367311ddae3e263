#pragma once

#include "Script.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// Class of the hidden top-level window through which another process signals a running
// instance; its window name is the instance name. It is not a message-only window: under Wine a
// message-only window created while the desktop is still starting can land under the desktop or
// under a message parent that another process does not search, so FindWindowEx(HWND_MESSAGE, ...)
// from the signalling process missed a running instance now and then. A top-level window is
// always found by FindWindowA.
extern const char* const kControlClass;
constexpr UINT kMsgReport = WM_USER + 1;  // write the report now; returns 1 when written
constexpr UINT kMsgExit = WM_USER + 2;    // close every window and end; returns 1

// Runs a script: opens its windows on schedule, changes their titles, writes reports, and ends
// when its last window has closed.
class TDemoBrowser {
public:
  explicit TDemoBrowser(Options options);
  ~TDemoBrowser();
  TDemoBrowser(const TDemoBrowser&) = delete;
  TDemoBrowser& operator=(const TDemoBrowser&) = delete;

  int Run();

private:
  enum class State { Pending, Open, Closed };
  struct Window {
    TDemoBrowser* owner = nullptr;
    int index = 0;  // position in the script
    WindowSpec layout;
    State state = State::Pending;
    HWND handle = nullptr;
    HWND toolbar = nullptr;
    DWORD openedTick = 0;
    size_t nextChange = 0;
    bool closeRequested = false;
    std::string address;              // what the toolbar's address box shows
    unsigned foreignTitleWrites = 0;  // title writes from other programs so far
    RECT pageRect{};                  // where the page last put its window itself
    unsigned sizesKept = 0;           // see keepsize=
    bool zoomed = false;              // maximized, as of the last WM_SIZE
  };

  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
  static LRESULT CALLBACK ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
  static LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

  bool RegisterClasses();
  void Tick();
  void Open(Window& w);
  void FrameClosed(Window& w);
  void PaintFrame(const Window& w, HDC dc) const;
  void PaintToolbar(const Window& w, HWND toolbar, HDC dc) const;
  std::string Report() const;
  bool WriteReport() const;
  void Exit();
  // The page moves or sizes its own window (moveTo, resizeTo).
  void PageMoves(Window& w, const RECT& r, UINT flags = 0);
  // Another program has moved or sized the window: what its page does about it.
  void MovedFromOutside(Window& w);
  void QuitIfDone();
  DWORD Elapsed() const { return GetTickCount() - startTick_; }

  Options options_;
  std::vector<std::unique_ptr<Window>> windows_;
  HWND control_ = nullptr;
  DWORD startTick_ = 0;
  size_t nextReport_ = 0;
  bool hung_ = false;
  bool exiting_ = false;
  bool ownTitleWrite_ = false;  // the title write under way is the script's own
  bool ownMove_ = false;        // the move under way is the page's own
  HFONT titleFont_ = nullptr;
  HFONT bodyFont_ = nullptr;
  HFONT bannerFont_ = nullptr;
};
