/*
 * Wraps the wide Windows functions for callers that hold only std::string: Widen converts what
 * goes in and Narrow what comes out. Text that cannot be read comes back empty, or as nullopt from
 * the registry.
 */
#include "support/Support.h"
#include "ui/Text.h"

std::string WindowTextOf(HWND window) {
  // One character more than the length, because GetWindowTextW needs room for the terminator but
  // leaves it out of its result.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return Narrow(text);
}

std::string ClassNameOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return Narrow(name);
}

std::string ModulePath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return Narrow(path);
}

std::string TempDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, path);
  return Narrow(path);
}

std::string ProfileString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
  wchar_t value[4096] = {};
  GetPrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), Widen(defaultValue).c_str(),
                           value, 4096, Widen(file).c_str());
  return Narrow(value);
}

std::vector<std::string> ProfileSection(const std::string& file, const std::string& section) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length =
      GetPrivateProfileSectionW(Widen(section).c_str(), buffer.data(),
                                static_cast<DWORD>(buffer.size()), Widen(file).c_str());
  std::vector<std::string> lines;
  // The section arrives as strings that each end in a null: "a=1" and "b=2" start at 0 and 4, and
  // the length 8 ends the loop.
  for (DWORD at = 0; at < length && buffer[at];) {
    const std::wstring line(buffer.data() + at);
    lines.push_back(Narrow(line));
    at += static_cast<DWORD>(line.size()) + 1;
  }
  return lines;
}

std::optional<std::string> RegistryText(HKEY key, const std::string& name) {
  wchar_t value[2048] = {};
  // One character is held back from the size, so data stored without a terminator still ends at a
  // zero of the buffer.
  DWORD size = sizeof value - sizeof(wchar_t), type = 0;
  if (RegQueryValueExW(key, Widen(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value),
                       &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  return Narrow(value);
}

void SetRegistryText(HKEY key, const std::string& name, const std::string& value) {
  const std::wstring wide = Widen(value);
  RegSetValueExW(key, Widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                 static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}
