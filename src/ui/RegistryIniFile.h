#pragma once
// The section-and-key store in a registry key under HKEY_CURRENT_USER.
#include <windows.h>
#include <string>
#include "ui/CustomIniFile.h"
#include "ui/Handles.h"

// A registry key under HKEY_CURRENT_USER ("\Software\Provider\Product"), opened or created with
// KEY_ALL_ACCESS; each section is a subkey, each key a value. Names and text values are UTF-8 here
// and UTF-16 in the registry.
class TRegistryIniFile : public TCustomIniFile {
public:
  explicit TRegistryIniFile(const std::string& keyPath);
  const std::string& FileName() const { return keyPath_; }
  HKEY RootKey() const { return key_.get(); }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) override;
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) override;
  void WriteInteger(const std::string& section, const std::string& key, int value) override;
  void EraseSection(const std::string& section) override;
  void ReadSection(const std::string& section, TStringList& keys) override;

private:
  std::string keyPath_;
  TRegKeyHandle key_;
};
