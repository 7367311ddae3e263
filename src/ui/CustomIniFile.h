#pragma once
// The section-and-key interface that an INI file and a registry key share. Missing values read as
// the given default.
#include <string>
#include "ui/Component.h"

class TStringList;

class TCustomIniFile : public TObject {
public:
  ~TCustomIniFile() override = default;

  virtual std::string ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) = 0;
  virtual void WriteString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;
  // Integers are read leniently: leading blanks, a sign, decimal digits or hexadecimal after "$"
  // or "0x"; anything else (or a value too large for 32 bits) gives the default.
  virtual int ReadInteger(const std::string& section, const std::string& key, int defaultValue);
  virtual void WriteInteger(const std::string& section, const std::string& key, int value);
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  // Removes the section with every key in it.
  virtual void EraseSection(const std::string& section) = 0;
  // The key names of a section, in stored order.
  virtual void ReadSection(const std::string& section, TStringList& keys) = 0;
  // Writes between BeginUpdate and the matching EndUpdate reach the store together, at EndUpdate
  // (a store that writes each value on its own may write them at once).
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}

  // The lenient integer parse; false when the text is not wholly such a number.
  static bool TryParseInteger(const std::string& text, int& value);
};
