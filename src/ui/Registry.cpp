/*
 * Opens one key under the root and reads, writes or deletes values in it through the handle that
 * both open methods store. Each open replaces the previous key, and a failed one leaves none,
 * after which reads return nothing, deletes return false and writes throw. Names and text are
 * converted to UTF-16 for each call, while binary data is carried as raw bytes in a std::string.
 */
#include "ui/Registry.h"
#include <vector>
#include "ui/Language.h"
#include "ui/Text.h"
#include "ui/Exceptions.h"

bool TRegistry::OpenKeyReadOnly(const std::string& path) {
  HKEY key = nullptr;
  // KEY_QUERY_VALUE alone lets this succeed on a key that the user may read but not change;
  // writing or deleting values needs OpenKey.
  key_.reset(RegOpenKeyExW(root_, Widen(path).c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS
                 ? key
                 : nullptr);
  return static_cast<bool>(key_);
}

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
  HKEY key = nullptr;
  const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE;
  const LONG status = canCreate
                          ? RegCreateKeyExW(root_, Widen(path).c_str(), 0, nullptr,
                                            REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
                          : RegOpenKeyExW(root_, Widen(path).c_str(), 0, access, &key);
  key_.reset(status == ERROR_SUCCESS ? key : nullptr);
  return static_cast<bool>(key_);
}

std::optional<std::string> TRegistry::ReadString(const std::string& name) const {
  if (!key_) return std::nullopt;
  const std::wstring wideName = Widen(name);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  // One character more than the data, for data stored without its terminating zero.
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // Narrow is given the text up to the first zero, so neither a stored terminator nor the spare
  // character ends up in the result.
  return Narrow(data.data());
}

std::optional<std::string> TRegistry::ReadBinary(const std::string& name) const {
  if (!key_) return std::nullopt;
  const std::wstring wideName = Widen(name);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      type != REG_BINARY)
    return std::nullopt;
  std::string data(size, '\0');
  if (RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The second call sets size to the bytes it copied, which can be fewer than the first call
  // reported.
  data.resize(size);
  return data;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The size passed below counts bytes, with the terminating zero: "abc" gives (3 + 1) * 2 = 8.
  const std::wstring wide = Widen(value);
  if (!key_ ||
      RegSetValueExW(key_.get(), Widen(name).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(wide.c_str()),
                     static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText(UiTexts().RegistryValueNotWritten, name));
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!key_) return false;
  const LONG status = RegDeleteValueW(key_.get(), Widen(name).c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}
