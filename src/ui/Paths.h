#pragma once
// File names in UTF-8, as all text inside the program.
#include <string>

// The running executable's full name.
std::string ExecutablePath();

// The directory of the running executable, with its trailing backslash.
std::string ExecutableDirectory();

// The position of the last "\" or ":", or std::string::npos.
std::string::size_type LastPathDelimiter(const std::string& path);

// True when the name holds a "\" or ":" of its own, so it names a path rather than a bare file.
bool HasPathDelimiter(const std::string& name);
