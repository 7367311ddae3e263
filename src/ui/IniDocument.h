#pragma once
// A settings file's contents: its bytes read into lines and sections, edited, and given back as
// bytes. No I/O. Names and values cross the interface as UTF-8.
//
// Reading follows the Win32 profile functions for a plain file: lines split at line breaks,
// blanks around names and values dropped, one pair of equal quotation marks around a value taken
// off, the first key of a name (letter case ignored) used, a line without "=" a key without a
// value, a line starting with ";" a comment. One exception: a section that appears more than once
// is one section, its lines in file order (the profile functions see only the first copy, and a
// save through them would lose the rest).
//
// Editing changes only what it must: a line whose key and value are already what is written keeps
// its bytes, comments and blank lines stay where they are, other sections are not touched, and
// new lines take the file's own line break. The bytes out are the bytes in while nothing changed;
// after a change they are in the encoding that WritingEncoding gives, every line that no edit
// touched kept byte for byte while the encoding stays.
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "ui/TextEncoding.h"

class TIniDocument {
public:
  // A new file (no bytes).
  TIniDocument();
  // A file's bytes, read in the encoding that ReadingEncoding decides.
  TIniDocument(std::string_view bytes, const TCodePages& pages);

  // The value of a key (the first line of that name); false when there is none, or the line has
  // no "=".
  bool Find(const std::string& section, const std::string& key, std::string& value) const;
  // The names of the keys that have a value, in file order.
  std::vector<std::string> Keys(const std::string& section) const;
  // The entries in file order, every copy of the section: "name=value" with the value as Find
  // gives it (`stored`: as it is stored, blanks around it taken off), or the name alone for a line
  // without "=". Within one copy only the first line of a name counts, as the profile functions
  // read a key. Comments and lines without a name are left out.
  std::vector<std::string> Entries(const std::string& section, bool stored = false) const;

  // Sets one key: its first line is replaced (it keeps its bytes where it already says this), or a
  // new line follows the section's last entry; a missing section is added at the end.
  void SetValue(const std::string& section, const std::string& key, const std::string& value);
  // Makes the section's entries these lines ("name=value", the value as it is to be stored), in
  // place: the n-th entry line becomes the n-th line, the ones left over go, further lines follow
  // the last entry. Copies of the section after the first give up their entries to the first (a
  // copy left with nothing but blank lines loses its header too). No lines: the section goes,
  // apart from its comments. A missing section is added at the end.
  void SetEntries(const std::string& section, const std::vector<std::string>& lines);

  // Whether an edit changed the text since the bytes were read.
  bool Changed() const { return changed_; }
  // The bytes read (none for a new file).
  const std::string& Original() const { return original_; }

  struct TBytes {
    std::string bytes;
    TTextEncoding encoding = TTextEncoding::Legacy;
    // Lines whose bytes were no characters of the file's encoding had to be written as their
    // best reading, because the encoding changed.
    bool lossy = false;
  };
  // The file's bytes: those read while nothing changed, else the text in its writing encoding,
  // ending in a line break.
  TBytes Bytes(const TCodePages& pages) const;
  // The bytes were written: they are the file's now.
  void Saved(const TBytes& written, const TCodePages& pages);

private:
  struct TParsed {
    bool header = false;
    bool key = false;  // a line with a name (it may lack "=")
    bool equals = false;
    bool comment = false;
    std::string name;
    std::string value;  // as stored, blanks around it taken off
  };
  struct TLine {
    std::string text;   // UTF-8, without its line break
    std::string brk;    // the line break: "\r\n", "\n", "\r" or none (the last line)
    std::string bytes;  // its bytes in the file, line break included, while kept
    bool kept = false;
    bool decodable = true;
    TParsed parsed;       // the text read by the profile functions' rules
    std::wstring folded;  // its name, letter case ignored
  };
  // Bytes in a known encoding (legacy: in that code page).
  TIniDocument(std::string_view bytes, TTextEncoding encoding, unsigned codePage);
  static TParsed Parse(const std::string& text);
  // Gives a line new text (and its reading).
  static void SetText(TLine& line, std::string text);
  // The copies of a section, each as [header, end) line indexes, in file order.
  std::vector<std::pair<size_t, size_t>> Sections(const std::string& name) const;
  // Where the comments directly above a header begin (blank lines among them go with them); the
  // header itself when there are none.
  size_t LeadStart(size_t header) const;
  void Insert(size_t at, const std::vector<std::string>& texts);
  void Append(const std::string& section, const std::vector<std::string>& texts);
  bool Encode(TTextEncoding encoding, unsigned codePage, bool keep, std::string& out) const;

  TTextEncoding encoding_ = TTextEncoding::Legacy;
  unsigned codePage_ = 0;  // of the legacy encoding
  bool newFile_ = true;
  bool changed_ = false;
  std::string original_;
  std::string lineBreak_ = "\r\n";
  std::vector<TLine> lines_;
};

// The blanks of the profile functions, which they take off both ends of names and values.
std::string TrimProfileBlanks(const std::string& text);
// The value that the profile functions read from a stored one: without the blanks around it and
// without one pair of equal quotation marks (" or ') that encloses it.
std::string ProfileReadValue(const std::string& stored);
// A name in the form in which the profile functions compare names: letter case ignored.
std::wstring FoldedName(const std::string& name);
