#pragma once
// File names in the ANSI code page, aware of double-byte characters: in code page 932 the second
// byte of a character may be 0x5C, the byte of "\".
#include <string>

// The running executable's full name.
std::string ExecutablePath();

// The directory of the running executable, with its trailing backslash.
std::string ExecutableDirectory();

// The position of the last "\" or ":" that is a character of its own (not the second byte of a
// double-byte character), or std::string::npos.
std::string::size_type LastPathDelimiter(const std::string& path);

// True when the name holds a "\" or ":" of its own, so it names a path rather than a bare file.
bool HasPathDelimiter(const std::string& name);
