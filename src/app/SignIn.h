#pragma once
// Starting at sign-in: the value "Nimbrel" under the current user's Run key of the shell holds
// this executable's full path in quotation marks. Windows' own switch for it (Settings, Apps,
// Startup, and Task Manager's Startup page) is the binary value of the same name under the
// Explorer's StartupApproved\Run key: first byte 02 on, 03 off; without it the entry is on.
// Nothing else of the program is kept in the registry.
#include <string>

extern const char kRunKeyPath[];
extern const char kRunValueName[];
extern const char kStartupApprovedKeyPath[];

// The program path at the start of a Run value's command line: the text inside a leading pair of
// quotation marks, else the whole value.
std::string RunValuePath(const std::string& value);
// True when the Run value names this executable (paths compared with letter case ignored) and
// Windows' switch for it, if there is one, is on. A value naming another copy, or none, is false.
bool StartsAtSignIn();
// Points the Run value at this executable and takes away a switch of Windows' that says off, or
// removes the Run value. A value that cannot be written raises ERegistryException.
void SetStartAtSignIn(bool value);
