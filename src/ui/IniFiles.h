#pragma once
// The settings stores: an INI file (TIniFile) and a registry key (TRegistryIniFile) behind one
// section-and-key interface (TCustomIniFile).
#include <memory>
#include <string>
#include <vector>
#include "ui/CustomIniFile.h"
#include "ui/DurableFile.h"
#include "ui/IniDocument.h"
#include "ui/RegistryIniFile.h"

// An INI file that this program reads and writes whole: TIniDocument holds its text (the reading
// rules of the profile functions, duplicate sections as one, the encoding kept or changed as
// TextEncoding.h says), TDurableFile reads it and puts each new version in place in one step.
// Sections, keys, values and the file name cross the interface as UTF-8. Values are read whole,
// however long.
//
// Outside an update each call reads the file afresh; BeginUpdate reads it once for the calls up
// to the matching EndUpdate, which writes once. A write changes only what it says: a value that
// is already stored is not written again, and a file whose bytes would not change is not replaced
// (its being writable is still checked, so that a file that cannot be written is reported).
//
// What another program wrote meanwhile is not written over. The store keeps each section as this
// program last read or wrote it; a write of the section (WriteSectionValues, or an EraseSection
// and the writes that follow it in one update) takes in what changed in the file since then:
// - a list (keys of one name followed by 0, 1, 2...): the values added and removed outside are
//   added and removed, in their places, each value once; the list is numbered anew;
// - other sections, key by key: a key that changed outside keeps the outside value.
// WriteString of one key likewise leaves a key that changed outside as it is now.
//
// A failing write raises EIniFileException "<path> に書き込めません" (with the system's message in
// its detail). Only a missing file reads as an empty one: a file that exists but cannot be read
// whole reads as empty and is never written over (a write raises "<path> を読み込めません (<the
// system's message>)" instead) until a later read sees it whole.
class TIniFile : public TCustomIniFile {
public:
  explicit TIniFile(const std::string& fileName);
  ~TIniFile() override;
  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) override;
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  // Removes the section (every copy of it) apart from its comments. In an update, the writes of
  // the section that follow make it anew in its place.
  void EraseSection(const std::string& section) override;
  void ReadSection(const std::string& section, TStringList& keys) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  // Ends the open update, however deeply nested, without writing what it changed.
  void CancelUpdate();

  // The section's lines, in file order, of every copy of it: "name=value" with the value as
  // ReadString gives it, or the name alone for a line without "=". Within one copy only the first
  // line of a name counts; comments and lines without a name are left out.
  void ReadSectionValues(const std::string& section, TStringList& lines);
  // Makes the lines ("name=value", each value as it is to be stored) the section's entries, in its
  // place (no lines: the section goes), taking in what changed outside (above). `merged`, when
  // given, receives the lines as written.
  void WriteSectionValues(const std::string& section, const TStringList& lines,
                          TStringList* merged = nullptr);

  // How long a refused step of a write is tried again, in all, in milliseconds (0: once).
  static constexpr unsigned kRetryMs = 2000;
  void SetRetryTime(unsigned milliseconds) { retryMs_ = milliseconds; }

  // The system's error of the last read of the file when it could not be read whole, else 0.
  unsigned long ReadError() const { return readError_; }
  // Raises the read error above when the last read of the file failed.
  void CheckReadable() const;
  // The last save changed the file's encoding and had to write lines whose bytes were no text of
  // the old one as their best reading. Cleared by the call.
  bool TakeLostBytes();
  // The file's stamp when this store last read or wrote it.
  const TFileStamp& Stamp() const { return stamp_; }

private:
  struct TSection {
    std::wstring folded;
    std::string name;
    std::vector<std::string> lines;
  };
  [[noreturn]] void RaiseWriteError(unsigned long error) const;
  void ReadDocument();
  TIniDocument& Document();
  // The document, where the section counts as seen as it is now (unless the open update wrote it).
  TIniDocument& DocumentFor(const std::string& section);
  // After a change: the file written at once, or at the end of the open update.
  void Changed();
  void Save();
  // The lines to write, with what changed outside since the base taken in.
  std::vector<std::string> Merged(const std::string& section,
                                  const std::vector<std::string>& ours) const;

  std::string fileName_;
  const TCodePages pages_;  // the system's: the file is read and written by them
  std::unique_ptr<TIniDocument> document_;
  int updates_ = 0;
  bool dirty_ = false;
  bool lostBytes_ = false;
  unsigned long readError_ = 0;
  unsigned retryMs_ = kRetryMs;
  TFileStamp stamp_;
  // Each section as this program last saw it.
  std::vector<TSection> bases_;
  // The sections written in the open update (or the write outside one): made the base once the
  // file is saved.
  std::vector<TSection> written_;
  // Sections erased in the open update, with the lines written to them since.
  std::vector<TSection> pending_;
};
