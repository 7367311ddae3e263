#pragma once
// Logoff and shutdown end the program as its exit command does: rules written, windows restored,
// bounds saved, icon removed.
class TApplication;

// Hooks the session-end messages of the application window. WM_QUERYENDSESSION agrees without
// tearing anything down (the shutdown may still be cancelled); WM_ENDSESSION with a true wParam
// destroys the forms before it returns, since the process is ended right after.
void InstallSessionEndHandler(TApplication& application);
