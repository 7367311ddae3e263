#pragma once
// Today's browsers besides Internet Explorer. Edge, Chrome and the browsers built on Chromium
// draw their whole window in one of the class "Chrome_WidgetWin_1", Firefox in one of the class
// "MozillaWindowClass"; applications built on the same engines use the same classes, so such a
// window is a browser's only when its process runs one of the browsers' programs (the setting
// [Browsers]). A program is known by the file name of its process's image, read once per process.
//
// What else tells a browser's main window from its other windows of that class (menus, pop-up
// bubbles, hidden message windows): it is shown, has a title, is no tool window and has no owner.
#include <windows.h>
#include <string>
#include <unordered_map>
#include <vector>
#include "ui/Handles.h"

// Which browser a window class is of.
enum class TBrowserKind { bkNone, bkInternetExplorer, bkChromium, bkFirefox };
TBrowserKind BrowserKindOfClass(const std::wstring& className);
// A kind of today's browsers (Chromium's, Firefox), not Internet Explorer's.
inline bool IsOtherBrowserKind(TBrowserKind kind) {
  return kind == TBrowserKind::bkChromium || kind == TBrowserKind::bkFirefox;
}

class TOtherBrowsers {
public:
  // The programs watched unless the settings name others.
  static const std::vector<std::string>& DefaultPrograms();

  // Watched at all (on from the start). Off, no window of theirs is a browser window.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  // The image file names watched ("msedge.exe"), compared without regard to letter case. An
  // empty list stands for the defaults.
  const std::vector<std::string>& Programs() const;
  void SetPrograms(std::vector<std::string> programs);

  // The window is a main window of a watched program (see above). Its class is not looked at.
  bool Qualifies(HWND window);
  // The watched program that the window's process runs, as listed; empty when none.
  const std::string& ProgramOf(HWND window);
  // The title without the suffix that the program puts after the page's title (" - Google
  // Chrome"), compared with zero-width characters ignored; the title as it is when it has none.
  static std::wstring WithoutSuffix(const std::wstring& title, const std::string& program);

  // Process images read so far (QueryFullProcessImageNameW).
  unsigned long ImageReads() const { return imageReads_; }

private:
  struct TProcessImage {
    // Held open while the entry is kept: Windows gives no other process this one's id meanwhile.
    TKernelHandle process;
    std::wstring image;     // the image's file name; empty when it could not be read
    ULONGLONG retryAt = 0;  // an image that could not be read is asked for again from then on
    std::string program;    // the watched program it runs, as listed; empty when none
    unsigned long programsSeen = 0;  // the generation of the list that `program` was found in
  };
  // The process's entry in the cache, read when it is missing.
  TProcessImage& ImageOf(DWORD processId);
  // Forgets the processes that have ended (now and then).
  void Prune(ULONGLONG now);

  bool enabled_ = true;
  std::vector<std::string> programs_;
  unsigned long programsGeneration_ = 1;  // changes with the list
  std::unordered_map<DWORD, TProcessImage> images_;
  ULONGLONG prunedAt_ = 0;
  unsigned long imageReads_ = 0;
};

// The one setting of the run.
TOtherBrowsers& OtherBrowsers();
