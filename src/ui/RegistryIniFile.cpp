#include "ui/RegistryIniFile.h"
#include <iterator>
#include <vector>
#include "ui/Exceptions.h"
#include "ui/Language.h"
#include "ui/StringList.h"
#include "ui/Text.h"

namespace {
// Opens a section's subkey for reading; null when it does not exist.
TRegKeyHandle OpenSection(HKEY root, const std::string& section) {
  HKEY key = nullptr;
  if (!root || RegOpenKeyExW(root, Widen(section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return TRegKeyHandle();
  return TRegKeyHandle(key);
}

// Opens a section's subkey for writing, creating it when missing.
TRegKeyHandle CreateSection(HKEY root, const std::string& section) {
  HKEY key = nullptr;
  if (!root || RegCreateKeyExW(root, Widen(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText(UiTexts().RegistryKeyNotCreated, section));
  return TRegKeyHandle(key);
}

// The type of a value, or false when it does not exist.
bool ValueType(HKEY key, const std::string& name, DWORD& type) {
  const LONG status = RegQueryValueExW(key, Widen(name).c_str(), nullptr, &type, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
    throw ERegistryException(FormatMessageText(UiTexts().RegistryValueNotRead, name));
  return true;
}

std::string ReadText(HKEY key, const std::string& name) {
  const std::wstring wideName = Widen(name);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText(UiTexts().RegistryValueNotRead, name));
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException(FormatMessageText(UiTexts().RegistryValueBadType, name));
  // Room for a terminating zero that the data may lack (an odd size is rounded up).
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
  size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
  if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText(UiTexts().RegistryValueNotRead, name));
  // The text ends at its terminating zero (or at the data's end when it has none).
  return Narrow(data.data());
}

void SetValue(HKEY key, const std::string& name, DWORD type, const void* data, DWORD size) {
  if (RegSetValueExW(key, Widen(name).c_str(), 0, type, static_cast<const BYTE*>(data), size) !=
      ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText(UiTexts().RegistryValueNotWritten, name));
}

void SetText(HKEY key, const std::string& name, const std::string& text) {
  const std::wstring wide = Widen(text);
  SetValue(key, name, REG_SZ, wide.c_str(),
           static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void DeleteTree(HKEY parent, const std::wstring& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    TRegKeyHandle owner(key);
    // Deeper subkeys first. One that stays (it could not be deleted) ends the walk; the key
    // itself then stays too.
    wchar_t child[256];
    for (;;) {
      DWORD length = static_cast<DWORD>(std::size(child));
      if (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      DeleteTree(key, child);
      HKEY still = nullptr;
      if (RegOpenKeyExW(key, child, 0, KEY_READ, &still) == ERROR_SUCCESS) {
        RegCloseKey(still);
        break;
      }
    }
  }
  RegDeleteKeyW(parent, name.c_str());
}
}  // namespace

TRegistryIniFile::TRegistryIniFile(const std::string& keyPath) : keyPath_(keyPath) {
  // A leading backslash names the key from the root, HKEY_CURRENT_USER.
  const std::string path = !keyPath.empty() && keyPath[0] == '\\' ? keyPath.substr(1) : keyPath;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, Widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS)
    key_.reset(key);
  // Otherwise the store stays without a key: reads give the defaults and writes fail with the
  // subkey error, rather than landing beneath the root key.
}

std::string TRegistryIniFile::ReadString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) {
  TRegKeyHandle sectionKey = OpenSection(key_.get(), section);
  DWORD type = 0;
  if (!sectionKey || !ValueType(sectionKey.get(), key, type)) return defaultValue;
  return ReadText(sectionKey.get(), key);
}

void TRegistryIniFile::WriteString(const std::string& section, const std::string& key,
                                   const std::string& value) {
  TRegKeyHandle sectionKey = CreateSection(key_.get(), section);
  SetText(sectionKey.get(), key, value);
}

int TRegistryIniFile::ReadInteger(const std::string& section, const std::string& key,
                                  int defaultValue) {
  TRegKeyHandle sectionKey = OpenSection(key_.get(), section);
  DWORD type = 0;
  if (!sectionKey || !ValueType(sectionKey.get(), key, type)) return defaultValue;
  if (type == REG_SZ) {
    int value = defaultValue;
    return TryParseInteger(ReadText(sectionKey.get(), key), value) ? value : defaultValue;
  }
  if (type != REG_DWORD)
    throw ERegistryException(FormatMessageText(UiTexts().RegistryValueBadType, key));
  DWORD value = 0, size = sizeof(value);
  if (RegQueryValueExW(sectionKey.get(), Widen(key).c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText(UiTexts().RegistryValueNotRead, key));
  return static_cast<int>(value);
}

void TRegistryIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  TRegKeyHandle sectionKey = CreateSection(key_.get(), section);
  DWORD type = 0;
  if (ValueType(sectionKey.get(), key, type) && type == REG_SZ) {
    SetText(sectionKey.get(), key, std::to_string(value));
    return;
  }
  const auto data = static_cast<DWORD>(value);
  SetValue(sectionKey.get(), key, REG_DWORD, &data, sizeof(data));
}

void TRegistryIniFile::EraseSection(const std::string& section) {
  if (key_) DeleteTree(key_.get(), Widen(section));
}

void TRegistryIniFile::ReadSection(const std::string& section, TStringList& keys) {
  keys.Clear();
  TRegKeyHandle sectionKey = OpenSection(key_.get(), section);
  if (!sectionKey) return;
  DWORD longest = 0;  // in UTF-16 units, without the terminating zero
  if (RegQueryInfoKeyW(sectionKey.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::vector<wchar_t> name(longest + 1);
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    if (RegEnumValueW(sectionKey.get(), index, name.data(), &length, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS)
      break;
    keys.Add(Narrow(std::wstring_view(name.data(), length)));
  }
}
