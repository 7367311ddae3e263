#include "ui/IniFiles.h"
#include <algorithm>
#include <cstdint>
#include <vector>
#include "ui/Exceptions.h"
#include "ui/StringList.h"

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool TCustomIniFile::TryParseInteger(const std::string& text, int& value) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  bool hex = false;
  if (at < text.size() && text[at] == '$') {
    hex = true;
    ++at;
  } else if (at + 1 < text.size() && text[at] == '0' &&
             (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    hex = true;
    at += 2;
  }
  if (at == text.size()) return false;
  // Decimal numbers must fit a signed 32-bit integer; hexadecimal ones 32 bits ($FFFFFFFF = -1).
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const int digit =
        hex ? HexDigit(text[at]) : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (magnitude > limit) return false;
  }
  const auto bits = static_cast<uint32_t>(magnitude);
  value = static_cast<int>(negative ? 0u - bits : bits);
  return true;
}

int TCustomIniFile::ReadInteger(const std::string& section, const std::string& key,
                                int defaultValue) {
  int value = defaultValue;
  return TryParseInteger(ReadString(section, key, ""), value) ? value : defaultValue;
}

void TCustomIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

bool TCustomIniFile::ReadBool(const std::string& section, const std::string& key,
                              bool defaultValue) {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

// --- INI file ------------------------------------------------------------------------------

namespace {
// The blanks of the profile functions: they take them off both ends of names and values.
bool IsProfileBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

std::string TrimProfileBlanks(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsProfileBlank(text[begin])) ++begin;
  while (end > begin && IsProfileBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A value as the profile functions read it from a line: without the blanks around it and without
// one pair of equal quotation marks (" or ') that encloses it. No trail byte of a double-byte
// character is a quotation mark, so the last byte is a whole character here.
std::string ReadValueOf(const std::string& stored) {
  std::string value = TrimProfileBlanks(stored);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

// A zero-separated list from a profile read, `read(buffer, size)`, called again with a larger
// buffer until the list fits. Empty entries are left out.
template <typename Read>
std::vector<std::string> ReadList(size_t size, Read read) {
  std::vector<char> buffer(size);
  DWORD length = 0;
  for (;;) {
    length = read(buffer.data(), static_cast<DWORD>(buffer.size()));
    // A list that did not fit comes back cut, with a length of the buffer's size less two.
    if (length + 2 < buffer.size()) break;
    buffer.resize(buffer.size() * 2);
  }
  std::vector<std::string> items;
  for (size_t at = 0; at < length;) {
    size_t end = at;
    while (end < length && buffer[end]) ++end;
    if (end > at) items.emplace_back(buffer.data() + at, end - at);
    at = end + 1;
  }
  return items;
}
}  // namespace

void TIniFile::RaiseWriteError() const {
  throw EIniFileException(FormatMessageText("%s に書き込めません", fileName_));
}

size_t TIniFile::ListBufferSize() const {
  // A list of the file's lines is hardly ever longer than the file: each line break becomes a
  // zero byte. The buffer is grown if it is.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  size_t size = 0;
  if (GetFileAttributesExA(fileName_.c_str(), GetFileExInfoStandard, &data) &&
      !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    size = data.nFileSizeLow;
  return std::max<size_t>(size + 16, 4096);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
  std::vector<char> buffer(2048);
  for (;;) {
    const DWORD length =
        GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                 static_cast<DWORD>(buffer.size()), fileName_.c_str());
    // A value that did not fit comes back cut, with a length of the buffer's size less one.
    if (length + 1 < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), fileName_.c_str()))
    RaiseWriteError();
}

int TIniFile::SectionCount(const std::string& section) const {
  int count = 0;
  for (const std::string& name : ReadList(ListBufferSize(), [&](char*buffer, DWORD size) {
         return GetPrivateProfileSectionNamesA(buffer, size, fileName_.c_str());
       }))
    if (TStringList::SameText(name, section)) ++count;
  return count;
}

void TIniFile::EraseSection(const std::string& section) {
  // Each erase removes the first section of the name. One is made even when there is none, so
  // that a file that cannot be written is reported.
  const int count = std::max(1, SectionCount(section));
  for (int i = 0; i < count; ++i)
    if (!WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, fileName_.c_str()))
      RaiseWriteError();
}

void TIniFile::ReadSection(const std::string& section, TStringList& keys) {
  keys.Clear();
  for (const std::string& name : ReadList(ListBufferSize(), [&](char*buffer, DWORD size) {
         return GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer, size,
                                         fileName_.c_str());
       }))
    keys.Add(name);
}

void TIniFile::ReadSectionValues(const std::string& section, TStringList& lines) {
  lines.Clear();
  for (const std::string& line : ReadList(ListBufferSize(), [&](char*buffer, DWORD size) {
         return GetPrivateProfileSectionA(section.c_str(), buffer, size, fileName_.c_str());
       })) {
    const size_t equals = line.find('=');
    const std::string name = TrimProfileBlanks(line.substr(0, equals));
    // A line without a name cannot be read by its key; a comment is no key at all.
    if (name.empty() || name[0] == ';') continue;
    if (equals == std::string::npos)
      lines.Add(name);
    else
      lines.Add(name + "=" + ReadValueOf(line.substr(equals + 1)));
  }
}

void TIniFile::WriteSectionValues(const std::string& section, const TStringList& lines) {
  if (lines.Count() == 0) return;
  size_t size = 1;
  for (int i = 0; i < lines.Count(); ++i) size += lines.Strings(i).size() + 1;
  std::string block;
  block.reserve(size);
  for (int i = 0; i < lines.Count(); ++i) {
    block += lines.Strings(i);
    block.push_back('\0');
  }
  block.push_back('\0');
  if (!WritePrivateProfileSectionA(section.c_str(), block.data(), fileName_.c_str()))
    RaiseWriteError();
}

// --- Registry ----------------------------------------------------------------------------

namespace {
// Opens a section's subkey for reading; null when it does not exist.
TRegKeyHandle OpenSection(HKEY root, const std::string& section) {
  HKEY key = nullptr;
  if (!root || RegOpenKeyExA(root, section.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return TRegKeyHandle();
  return TRegKeyHandle(key);
}

// Opens a section's subkey for writing, creating it when missing.
TRegKeyHandle CreateSection(HKEY root, const std::string& section) {
  HKEY key = nullptr;
  if (!root || RegCreateKeyExA(root, section.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText("キー %s の作成に失敗しました", section));
  return TRegKeyHandle(key);
}

// The type of a value, or false when it does not exist.
bool ValueType(HKEY key, const std::string& name, DWORD& type) {
  const LONG status = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
    throw ERegistryException(FormatMessageText("'%s' の取得に失敗しました", name));
  return true;
}

std::string ReadText(HKEY key, const std::string& name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText("'%s' の取得に失敗しました", name));
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException(FormatMessageText("'%s' のデータ型が不正です", name));
  std::vector<char> data(size + 1, '\0');
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText("'%s' の取得に失敗しました", name));
  // The text ends at its terminating zero (or at the data's end when it has none).
  return std::string(data.data());
}

void SetValue(HKEY key, const std::string& name, DWORD type, const void* data, DWORD size) {
  if (RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) !=
      ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText("'%s' の設定に失敗しました", name));
}

void DeleteTree(HKEY parent, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    TRegKeyHandle owner(key);
    // Deeper subkeys first. One that stays (it could not be deleted) ends the walk; the key
    // itself then stays too.
    char child[256];
    for (;;) {
      DWORD length = sizeof(child);
      if (RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      DeleteTree(key, child);
      HKEY still = nullptr;
      if (RegOpenKeyExA(key, child, 0, KEY_READ, &still) == ERROR_SUCCESS) {
        RegCloseKey(still);
        break;
      }
    }
  }
  RegDeleteKeyA(parent, name.c_str());
}
}  // namespace

TRegistryIniFile::TRegistryIniFile(const std::string& keyPath) : keyPath_(keyPath) {
  // A leading backslash names the key from the root, HKEY_CURRENT_USER.
  const std::string path = !keyPath.empty() && keyPath[0] == '\\' ? keyPath.substr(1) : keyPath;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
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
  SetValue(sectionKey.get(), key, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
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
    throw ERegistryException(FormatMessageText("'%s' のデータ型が不正です", key));
  DWORD value = 0, size = sizeof(value);
  if (RegQueryValueExA(sectionKey.get(), key.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    throw ERegistryException(FormatMessageText("'%s' の取得に失敗しました", key));
  return static_cast<int>(value);
}

void TRegistryIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  TRegKeyHandle sectionKey = CreateSection(key_.get(), section);
  DWORD type = 0;
  if (ValueType(sectionKey.get(), key, type) && type == REG_SZ) {
    const std::string text = std::to_string(value);
    SetValue(sectionKey.get(), key, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
    return;
  }
  const auto data = static_cast<DWORD>(value);
  SetValue(sectionKey.get(), key, REG_DWORD, &data, sizeof(data));
}

void TRegistryIniFile::EraseSection(const std::string& section) {
  if (key_) DeleteTree(key_.get(), section);
}

void TRegistryIniFile::ReadSection(const std::string& section, TStringList& keys) {
  keys.Clear();
  TRegKeyHandle sectionKey = OpenSection(key_.get(), section);
  if (!sectionKey) return;
  DWORD longest = 0;
  if (RegQueryInfoKeyA(sectionKey.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::vector<char> name(longest + 1);
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    if (RegEnumValueA(sectionKey.get(), index, name.data(), &length, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS)
      break;
    keys.Add(std::string(name.data(), length));
  }
}
