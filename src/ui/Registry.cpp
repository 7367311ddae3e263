#include "ui/Registry.h"
#include <vector>
#include "ui/Exceptions.h"

bool TRegistry::OpenKeyReadOnly(const std::string& path) {
  HKEY key = nullptr;
  key_.reset(RegOpenKeyExA(root_, path.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS
                 ? key
                 : nullptr);
  return static_cast<bool>(key_);
}

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
  HKEY key = nullptr;
  const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE;
  const LONG status = canCreate
                          ? RegCreateKeyExA(root_, path.c_str(), 0, nullptr,
                                            REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
                          : RegOpenKeyExA(root_, path.c_str(), 0, access, &key);
  key_.reset(status == ERROR_SUCCESS ? key : nullptr);
  return static_cast<bool>(key_);
}

std::optional<std::string> TRegistry::ReadString(const std::string& name) const {
  if (!key_) return std::nullopt;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  // One byte more than the data, for data stored without its terminating zero.
  std::vector<char> data(size + 1, '\0');
  if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(data.data());
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  if (!key_ || RegSetValueExA(key_.get(), name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText("'%s' の設定に失敗しました", name));
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!key_) return false;
  const LONG status = RegDeleteValueA(key_.get(), name.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}
