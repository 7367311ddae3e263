#pragma once
// Section-and-key stores: an INI file on the Win32 profile functions and a registry key on
// advapi32, behind one interface. Missing values read as the given default.
#include <windows.h>
#include <string>
#include "ui/Component.h"
#include "ui/Handles.h"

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

  // The lenient integer parse; false when the text is not wholly such a number.
  static bool TryParseInteger(const std::string& text, int& value);
};

// INI file through the Win32 profile functions. A failing write raises EIniFileException
// "<path> に書き込めません". Values are read whole, however long.
class TIniFile : public TCustomIniFile {
public:
  explicit TIniFile(const std::string& fileName) : fileName_(fileName) {}
  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) override;
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  // Removes every section of that name: a hand-edited file may hold one more than once.
  void EraseSection(const std::string& section) override;
  // Reads every key of the section, growing the buffer until the list fits.
  void ReadSection(const std::string& section, TStringList& keys) override;

  // The lines of the section (the first of that name), in one call and whole, in file order:
  // "name=value" with the value as ReadString gives it (blanks and one enclosing pair of
  // quotation marks taken off), or the name alone for a line without "=". Comments and lines
  // without a name are left out.
  void ReadSectionValues(const std::string& section, TStringList& lines);
  // Writes the lines ("name=value", each value as it is to be stored) as the whole section, in
  // one call. After EraseSection the section is made anew at the end of the file. No lines write
  // nothing.
  void WriteSectionValues(const std::string& section, const TStringList& lines);

private:
  [[noreturn]] void RaiseWriteError() const;
  // A buffer large enough for any list of the file's lines.
  size_t ListBufferSize() const;
  // How many sections of that name the file holds (letter case ignored).
  int SectionCount(const std::string& section) const;

  std::string fileName_;
};

// A registry key under HKEY_CURRENT_USER ("\Software\Provider\Product"), opened or created with
// KEY_ALL_ACCESS; each section is a subkey, each key a value.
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
