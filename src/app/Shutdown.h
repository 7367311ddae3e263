#pragma once
// Logoff and shutdown end the program as its exit command does: rules written, windows restored,
// bounds saved, icon removed.
class TApplication;

// Hooks the session-end messages of the application window. WM_QUERYENDSESSION agrees without
// tearing anything down (the shutdown may still be cancelled); WM_ENDSESSION with a true wParam
// does the shutdown's work before it returns, since the process is ended right after, and asks
// the loop to end. Restart Manager sends the same pair (lParam ENDSESSION_CLOSEAPP) and lets the
// process go on: the loop ends and the program ends as after its exit command. It frees nothing:
// the message may arrive inside a nested loop (the About box, the icon's menu, an error box) that
// still uses the forms.
void InstallSessionEndHandler(TApplication& application);
