#pragma once
// Section-and-key stores: an INI file read and written whole by this program and a registry key
// on advapi32, behind one interface. Missing values read as the given default.
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include "ui/Component.h"
#include "ui/Handles.h"

class TStringList;

// The file operations through which TIniFile reads and replaces its file, each standing for the
// system call named, with its arguments and result (the error in GetLastError). Tests replace one
// to make the system fail as Windows can and Wine cannot show, or to watch the calls.
struct TIniFileOperations {
  std::function<BOOL(HANDLE file, void* buffer, DWORD size, DWORD* read)> Read;   // ReadFile
  std::function<BOOL(const wchar_t* from, const wchar_t* to, DWORD flags)> Move;  // MoveFileExW
  // ReplaceFileW without a backup file
  std::function<BOOL(const wchar_t* replaced, const wchar_t* replacement, DWORD flags)> Replace;
  // GetFinalPathNameByHandleW with FILE_NAME_NORMALIZED | VOLUME_NAME_DOS
  std::function<DWORD(HANDLE file, wchar_t* name, DWORD size)> FinalName;
};
TIniFileOperations& IniFileOperations();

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

// An INI file, read and written whole by this class. Sections, keys, values and the file name
// cross the interface as UTF-8. Its reading rules for a file in the ANSI code page are those of
// the Win32 profile functions: lines split at line breaks, blanks around names and values dropped,
// one pair of equal quotation marks around a value taken off, the first section and the first key
// of a name (letter case ignored) used, a line without "=" a key without a value, a line starting
// with ";" a comment.
// Unlike the profile functions it keeps the file's encoding. A file that starts with a byte-order
// mark (UTF-8, UTF-16) is read in that encoding; one without a mark in the encoding that makes
// sense of it, the ANSI code page or UTF-8 (see DetectUnmarkedEncoding in IniFiles.cpp). It is
// written back in the encoding it had, every line that no write touched kept byte for byte,
// except that it is written whole as UTF-8 with a mark when it is to hold a character that the
// ANSI code page lacks, or when its new bytes without a mark would read as other text. A new file
// is in the ANSI code page where that is CP932 (the format of every earlier file), else UTF-8 with
// a mark.
// Each write replaces the file in one step: the whole new file is written beside it under a
// temporary name (TemporaryFileName), flushed, and put in its place, so a reader sees the old
// file or the new one and never a part. The file keeps what it is: a symbolic link is followed
// and its target replaced (the temporary file beside the target), an existing file is replaced
// with ReplaceFileW (its attributes, security and streams kept), and a missing one is made by
// moving the temporary file to its name. A written file always ends with a line break, so that a
// temporary file found complete can stand in for a file that is missing (RecoverTemporaryFile). A
// step that another program's hold on a file refuses (a sharing violation, a lock violation, access
// denied) is tried again for up to RetryTime ms, with short pauses in which no message is handled.
// A failing write raises EIniFileException
// "<path> に書き込めません". Values are read whole, however long.
// Only a missing file reads as an empty one. A file that exists but cannot be read whole (an open
// or a read that fails, fewer bytes than its size) reads as empty too, so every value is its
// default, but it is never written over: a write raises EIniFileException "<path> を読み込めません
// (<the system's message>)" instead, until a later read of the file (each update, or each write
// outside one, reads it afresh) sees it whole.
class TIniFile : public TCustomIniFile {
public:
  explicit TIniFile(const std::string& fileName);
  ~TIniFile() override;
  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) override;
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  // Removes every section of that name: a hand-edited file may hold one more than once.
  void EraseSection(const std::string& section) override;
  void ReadSection(const std::string& section, TStringList& keys) override;
  // The file is read at BeginUpdate; the writes until the matching EndUpdate change it in memory
  // and EndUpdate replaces the file once. Reads in between see the writes.
  void BeginUpdate() override;
  void EndUpdate() override;
  // Ends the open update, however deeply nested, without writing what it changed.
  void CancelUpdate();

  // The lines of the section (the first of that name), whole, in file order: "name=value" with
  // the value as ReadString gives it (blanks and one enclosing pair of quotation marks taken
  // off), or the name alone for a line without "=". Comments and lines without a name are left
  // out.
  void ReadSectionValues(const std::string& section, TStringList& lines);
  // Writes the lines ("name=value", each value as it is to be stored) as the whole section. After
  // EraseSection the section is made anew at the end of the file. No lines write nothing.
  void WriteSectionValues(const std::string& section, const TStringList& lines);

  // How long a refused step of a write is tried again, in milliseconds (0: tried once).
  static constexpr unsigned kRetryMs = 2000;
  unsigned RetryTime() const { return retryMs_; }
  void SetRetryTime(unsigned milliseconds) { retryMs_ = milliseconds; }

  // The system's error of the last read of the file when it could not be read whole, else 0.
  unsigned long ReadError() const { return readError_; }
  // Raises the read error above when the last read of the file failed.
  void CheckReadable() const;

  // The file a name stands for: a symbolic link (or a chain of them) followed to its target; the
  // name itself when it names no file.
  static std::string RealFileName(const std::string& fileName);
  // Deals with a temporary file that a writer ended part way left beside the file (at start,
  // before the file is used): one that is complete (read whole, its last line ending in a line
  // break) while the file itself is missing is the file as it was to become, and takes its place;
  // any other is removed.
  static void RecoverTemporaryFile(const std::string& fileName);

  // The name under which a new file is written before it replaces `fileName`. One left behind by
  // a process that was ended while writing is never read.
  static std::string TemporaryFileName(const std::string& fileName);

  // Reads a file whole into `bytes`: ERROR_SUCCESS when every byte of it was read (as many as its
  // size), ERROR_FILE_NOT_FOUND when there is no file at that path (nothing, or a folder), else the
  // system's error of the open or read that failed; `bytes` is then empty.
  static unsigned long ReadWholeFile(const std::string& fileName, std::string& bytes);

  // The file as it is held in memory (defined in IniFiles.cpp).
  struct TDocument;

private:
  [[noreturn]] void RaiseWriteError() const;
  void ReadDocument();
  // The file as it is now: the one of the open update, else read afresh.
  TDocument& Document();
  // After a change: the file replaced at once, or at the end of the open update.
  void Changed();
  void Save(const TDocument& document) const;

  std::string fileName_;
  std::unique_ptr<TDocument> document_;
  int updates_ = 0;
  bool dirty_ = false;
  unsigned long readError_ = 0;
  unsigned retryMs_ = kRetryMs;
};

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
