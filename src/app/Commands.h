#pragma once
// The commands a command line hands to the running copy: "Nimbrel.exe /show" (also /rules,
// /pause, /resume, /exit). The copy that is started finds the running copy's main window by the
// property it carries and sends it one WM_COPYDATA that names the command; the running copy takes
// only that exact form and ignores anything else it receives.
#include <windows.h>
#include <string>
#include <vector>

enum class TCommand { none, show, rules, pause, resume, exit };

// The command of the process's arguments (the program's name first): none without arguments.
// False when they are not one command of the list (any letter case, "/" or "-" before it).
bool CommandFromArguments(const std::vector<std::string>& arguments, TCommand& command);

// The command a WM_COPYDATA carries when it is exactly one of ours; none for anything else.
TCommand CommandFromCopyData(const COPYDATASTRUCT* data);

// Marks the window that takes the commands (the main window), or takes the mark off again.
void SetCommandWindow(HWND window, bool commands);
// Hands the command to the running copy (waiting at most `timeoutMs` for a copy that is still
// starting to mark its window); true when it took it.
bool SendCommand(TCommand command, DWORD timeoutMs);
