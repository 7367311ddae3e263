#pragma once
// The application object: title, the hidden application window that owns the forms, the main
// form, the message loop, the application icon and the standard error box.
#include <windows.h>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "ui/Handles.h"

class TForm;

class TApplication {
public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The hidden top-level window that stands for the program; created on first use.
  HWND Handle();

  // Start-up of the GUI thread: COM as the shell expects it (apartment-threaded, OLE1 DDE off),
  // once; balanced when the application object goes.
  void Initialize();
  // Runs the program's main work; an error that escapes it is shown in the standard error box
  // and the result is 1.
  int RunGuarded(const std::function<int()>& body) noexcept;

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  bool ShowMainForm() const { return showMainForm_; }
  void SetShowMainForm(bool value) { showMainForm_ = value; }

  // The application icon: the resource "MAINICON" of the executable, else the system's default.
  HICON Icon();
  // The application icon at the small-icon size of a DPI (the notification area's), drawn at
  // that size where the resource has it; owned here, kept until another DPI is asked for.
  HICON SmallIcon(UINT dpi);
  // A new copy of the application icon, `size` pixels square (the caller destroys it), or none
  // when the executable has no icon resource.
  HICON NewIcon(int size) const;

  // The first form registered becomes the main form.
  TForm* MainForm() const { return mainForm_; }
  void RegisterForm(TForm* form);
  void UnregisterForm(TForm* form);

  // Creates a form of type T owned by the application and makes the first one the main form.
  template <typename T>
  T* CreateForm() {
    auto form = std::make_unique<T>(nullptr);
    T* raw = form.get();
    ownedForms_.push_back(std::move(form));
    RegisterForm(raw);
    return raw;
  }

  // Runs the message loop until Terminate is called (or WM_QUIT arrives). A close request to the
  // application window (WM_CLOSE) terminates.
  void Run();
  // Ends the message loop once the message being handled returns. No WM_QUIT is posted: one left
  // in the queue would close the first message box of the shutdown (an error box) at once.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Dispatches the messages queued when it is called, then returns; messages that arrive
  // meanwhile (the next tick of a timer whose handler outlasts its interval) wait for the loop.
  void ProcessMessages();
  // Handles one message if there is one; false when the queue was empty.
  bool HandleMessage();
  void Minimize();

  // Destroys the forms the application owns, last created first.
  void DestroyForms();

  int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags);

  // The standard error box: the message with a full stop added, the title as caption and the
  // error icon. The program then carries on. Never throws.
  void HandleException(const std::exception_ptr& error) noexcept;
  // Lets a caller (a test, a log) see errors before the box: when set, it replaces the box.
  std::function<void(const std::string& message)> OnException;

  // The text the error box shows for an exception.
  static std::string ExceptionMessage(const std::exception_ptr& error);

  // Messages that reach the application window, before its own handling: true when handled
  // (result in `result`). Start-up hooks the session-end messages here.
  std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)> OnMessage;

  // A hook for message pre-translation (dialog keys of modal forms); true when handled.
  std::function<bool(MSG&)> OnPreTranslate;

private:
  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK StaticWndProc(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) noexcept;
  bool Dispatch(MSG& msg);
  bool IsMarker(const MSG& msg) const;

  std::string title_;
  bool showMainForm_ = true;
  bool terminated_ = false;
  TForm* mainForm_ = nullptr;
  TWindowHandle handle_;
  HICON icon_ = nullptr;
  bool iconLoaded_ = false;
  bool comInitialized_ = false;
  bool initializeCalled_ = false;
  // ProcessMessages posts a numbered marker behind the queued messages and stops at it.
  WPARAM markersPosted_ = 0;
  WPARAM markersSeen_ = 0;
  TIconHandle smallIcon_;
  UINT smallIconDpi_ = 0;
  std::vector<std::unique_ptr<TForm>> ownedForms_;
};

// The one application object of the process.
TApplication& Application();
