#pragma once
// One registry key at a time, as a program reads and writes its own values under another
// program's key (the sign-in list of the shell): opened read-only for reading, so that reading
// creates nothing, and created only for writing.
#include <windows.h>
#include <optional>
#include <string>
#include "ui/Handles.h"

class TRegistry {
public:
  explicit TRegistry(HKEY root = HKEY_CURRENT_USER) : root_(root) {}

  // Opens the key for reading; false when it does not exist or cannot be read.
  bool OpenKeyReadOnly(const std::string& path);
  // Opens the key for reading and writing, creating it when it does not exist and `canCreate`;
  // false when it cannot.
  bool OpenKey(const std::string& path, bool canCreate);
  void CloseKey() { key_.reset(); }

  // The text of a string value (REG_SZ or REG_EXPAND_SZ, unexpanded), or none when the value is
  // missing or holds no text.
  std::optional<std::string> ReadString(const std::string& name) const;
  // The bytes of a binary value (REG_BINARY), or none when the value is missing or of another
  // type.
  std::optional<std::string> ReadBinary(const std::string& name) const;
  // Raises ERegistryException when the value cannot be written.
  void WriteString(const std::string& name, const std::string& value);
  // True when the value is gone (also when it was never there).
  bool DeleteValue(const std::string& name);

private:
  HKEY root_;
  TRegKeyHandle key_;
};
