#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The demonstration browser's script: which windows to open, how they look, and what happens to
// their titles over time. All text is in the ANSI code page, as the program's windows carry it.

enum class ToolbarMode { Shown, Hidden, None };

struct TitleChange {
  unsigned ms = 0;  // after the window opens
  std::string title;
};

struct WindowSpec {
  std::string name;  // key in the report; unique
  std::string className = "IEFrame";
  bool popup = false;     // kind=popup: no toolbar host unless toolbar= says so
  bool explorer = false;  // kind=explorer: also the tab and input-site children
  ToolbarMode toolbar = ToolbarMode::Shown;
  std::string hostClass = "WorkerW";   // class of the toolbar host child (kToolbarHostClasses)
  std::string title;                   // the title the window opens with
  std::vector<TitleChange> changes;    // in time order
  unsigned openAt = 0;                 // ms after start
  std::optional<unsigned> closeAfter;  // ms after the window opens
  bool maximized = false;
  bool visible = true;
  // slowtext=N:MS: the N-th title write from another program (1 the first) takes MS ms, as in a
  // browser busy for a moment.
  unsigned slowWrite = 0;
  unsigned slowWriteMs = 0;
  std::optional<int> x, y, w, h;
  // What the page does when another program moves or sizes its window. comeback=MS: MS ms later
  // it puts the window back where it had it (moveTo and resizeTo), every time. keepsize=N: the
  // first N times it puts its size back at once, where the window is now (resizeTo).
  std::optional<unsigned> comebackMs;
  unsigned keepSize = 0;
  // busymove=X:Y:W:H: halfway through the browser's busy time (--hang), the page moves the window
  // there.
  std::optional<RECT> busyMove;
  // restorestall=MS: when another program takes the window out of the maximized state, the
  // browser is busy for MS ms right after (the page reflows), before it takes anything else.
  unsigned restoreStallMs = 0;

  // The title the window carries once every change has run.
  const std::string& FinalTitle() const { return changes.empty() ? title : changes.back().title; }
};

struct Options {
  std::vector<WindowSpec> windows;
  std::string reportFile;  // "" none, "-" standard output
  std::vector<unsigned> reportAfter;
  std::optional<unsigned> exitAfter;
  std::optional<unsigned> hangAt;  // the GUI thread stops answering at this time...
  unsigned hangFor = 0;            // ...for this long
  std::string instanceName = "demobrowser";
  std::string signal;  // "report" or "exit": send to a running instance
  bool selfCheck = false;
  bool help = false;
};

// Parses one window layout ("kind=popup,title=...,then=800:..."); index is its 1-based position,
// which gives the default name. Returns false and sets error on a malformed layout.
bool ParseWindowSpec(const std::string& layout, int index, WindowSpec& out, std::string& error);

// Parses the arguments after the program name.
bool ParseCommandLine(const std::vector<std::string>& args, Options& out, std::string& error);

// Splits a script file's text into its window layouts: one per line, blank lines and lines starting
// with '#' skipped. Text that is valid UTF-8 is converted to the ANSI code page first.
std::vector<std::string> ScriptLines(const std::string& fileText);

// Replaces "{ie}" and "{offline}" by the browser's title suffixes and resolves "\," "\\" "\{".
std::string ExpandTitle(const std::string& raw);

// The classes a toolbar host child may have (host=), and whether a name is one of them.
extern const char* const kToolbarHostClasses[4];
// The other children of today's File Explorer window (kind=explorer), beside its command bar.
extern const char* const kExplorerChildClasses[2];
bool IsToolbarHostClass(const std::string& name);

// The browser's title suffixes.
extern const char* const kIeSuffix;
extern const char* const kOfflineSuffix;

// The command-line help.
extern const char* const kUsage;
