#pragma once
// Starting at sign-in: the value "Nimbrel" under the current user's Run key of the shell holds
// this executable's full path in quotation marks. Nothing else of the program is kept in the
// registry.
#include <string>

extern const char kRunKeyPath[];
extern const char kRunValueName[];

// The program path at the start of a Run value's command line: the text inside a leading pair of
// quotation marks, else the whole value.
std::string RunValuePath(const std::string& value);
// True when the Run value names this executable (paths compared with letter case ignored). A
// value naming another copy, or none, is false.
bool StartsAtSignIn();
// Points the Run value at this executable, or removes it. A value that cannot be written raises
// ERegistryException.
void SetStartAtSignIn(bool value);
