#pragma once
// Text inside the program is Unicode: std::string holds UTF-8, and it becomes UTF-16 only where
// it crosses into Win32, where every call that takes or returns text is the wide (W) form.
// These are the two conversions of that boundary. Ill-formed input is never dropped silently:
// each unpaired surrogate or invalid byte becomes U+FFFD.
#include <string>
#include <string_view>
#include <vector>

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The process's command line split as the C runtime splits it (CommandLineToArgvW), in UTF-8:
// the program's name first, then each argument. argv of main() is in the ANSI code page and
// loses what the code page lacks.
std::vector<std::string> CommandLineArguments();
