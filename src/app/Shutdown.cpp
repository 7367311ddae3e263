/*
 * Hooks the application's messages so that the end of a Windows session is agreed to at the query
 * and acted on only at the final message.
 */
#include "app/Shutdown.h"
#include <windows.h>
#include "app/FormMainU.h"
#include "ui/Application.h"

void InstallSessionEndHandler(TApplication& application) {
  application.OnMessage = [&application](UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (message) {
      case WM_QUERYENDSESSION:
        result = TRUE;
        return true;
      case WM_ENDSESSION:
        if (wParam) {
          // Saving comes before the loop is told to end; without a main window only the loop ends.
          if (NimbrelWin) NimbrelWin->EndSession();
          application.Terminate();
        }
        result = 0;
        return true;
      default:
        return false;
    }
  };
}
