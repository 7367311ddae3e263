#include "ui/Paths.h"
#include <windows.h>
#include <vector>

std::string::size_type LastPathDelimiter(const std::string& path) {
  std::string::size_type last = std::string::npos;
  for (std::string::size_type i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (IsDBCSLeadByte(byte) && i + 1 < path.size()) {
      ++i;  // the trail byte belongs to this character
      continue;
    }
    if (byte == '\\' || byte == ':') last = i;
  }
  return last;
}

bool HasPathDelimiter(const std::string& name) {
  return LastPathDelimiter(name) != std::string::npos;
}

std::string ExecutablePath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableDirectory() {
  const std::string path = ExecutablePath();
  const auto at = LastPathDelimiter(path);
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}
