/*
 * Finds the running executable's full name, cuts it after the last delimiter to get the directory,
 * and tells bare file names from paths.
 */
#include "ui/Paths.h"
#include <windows.h>
#include "ui/Text.h"
#include <vector>

std::string::size_type LastPathDelimiter(const std::string& path) {
  std::string::size_type last = std::string::npos;
  // In UTF-8 no byte of a character beyond ASCII is ever "\\" or ":".
  for (std::string::size_type i = 0; i < path.size(); ++i)
    if (path[i] == '\\' || path[i] == ':') last = i;
  return last;
}

bool HasPathDelimiter(const std::string& name) {
  return LastPathDelimiter(name) != std::string::npos;
}

std::string ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) return Narrow(std::wstring_view(buffer.data(), length));
    // A length equal to the buffer's size means the name was cut, so the buffer doubles, from 260
    // to 520 characters, and the call repeats.
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableDirectory() {
  const std::string path = ExecutablePath();
  const auto at = LastPathDelimiter(path);
  // The delimiter is kept: in "C:\Apps\x.exe" it is at 7, so the first 8 characters, "C:\Apps\",
  // remain.
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}
