// The program's entry point: one instance at a time, the main window created hidden, no taskbar
// button, and the message loop until the exit command.
#include <windows.h>
#include "app/Commands.h"
#include "app/FormMainU.h"
#include "app/Shutdown.h"
#include "app/Texts.h"
#include "ui/Application.h"
#include "ui/Handles.h"
#include "ui/Text.h"

namespace {
// How long a command line waits for a copy that is still starting to show its window.
constexpr DWORD kCommandTimeoutMs = 10000;

int RunNimbrel(TApplication& app) {
  TCommand command = TCommand::none;
  if (!CommandFromArguments(CommandLineArguments(), command)) {
    app.ShowMessageBox(Texts().BadCommandLine, Texts().ApplicationTitle, MB_OK | MB_ICONERROR);
    return 2;
  }
  // These only act on a running copy: without one they end at once, starting nothing.
  if (command == TCommand::pause || command == TCommand::resume || command == TCommand::exit) {
    TKernelHandle running(OpenMutexW(SYNCHRONIZE, FALSE, L"Nimbrel"));
    return running && SendCommand(command, kCommandTimeoutMs) ? 0 : 1;
  }
  // Creating the named mutex is the test: two copies started at the same moment can never both
  // see it missing. The handle stays open until the process ends.
  TKernelHandle guard(CreateMutexW(nullptr, FALSE, L"Nimbrel"));
  if (guard && GetLastError() == ERROR_ALREADY_EXISTS) {
    guard.reset();
    if (command != TCommand::none) return SendCommand(command, kCommandTimeoutMs) ? 0 : 1;
    app.ShowMessageBox(Texts().AlreadyRunning, Texts().AlreadyRunningCaption, MB_OK | MB_ICONERROR);
    return 0;
  }

  app.Initialize();
  app.SetShowMainForm(false);
  app.SetTitle(Texts().ApplicationTitle);
  InstallSessionEndHandler(app);
  NimbrelWin = app.CreateForm<TNimbrelWin>();

  HWND appWindow = app.Handle();
  SetWindowLongW(appWindow, GWL_EXSTYLE, GetWindowLongW(appWindow, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);

  // A command line of the first copy: the program starts, then does it.
  if (command != TCommand::none) NimbrelWin->RunCommand(command);
  app.Run();
  app.DestroyForms();
  guard.release();  // the guard goes with the process, after everything above has finished
  return 0;
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  TApplication& app = Application();
  app.Handle();
  // A start-up that fails (a window that cannot be created) is reported like any other error,
  // and the process ends with a failure status.
  return app.RunGuarded([&] { return RunNimbrel(app); });
}
