#include "ui/IniFiles.h"
#include <winioctl.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>
#include <vector>
#include "ui/Exceptions.h"
#include "ui/Language.h"
#include "ui/StringList.h"
#include "ui/Text.h"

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
enum class TEncoding { Ansi, Utf8, Utf8Mark, Utf16Le, Utf16Be };

const char kUtf8Mark[] = "\xEF\xBB\xBF";

// The blanks of the profile functions: they take them off both ends of names and values.
bool IsProfileBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

std::string TrimProfileBlanks(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsProfileBlank(text[begin])) ++begin;
  while (end > begin && IsProfileBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The value that the profile functions read from a stored value: without the blanks around it
// and without one pair of equal quotation marks (" or ') that encloses it.
std::string ReadValueOf(const std::string& stored) {
  size_t begin = 0, end = stored.size();
  while (begin < end && IsProfileBlank(stored[begin])) ++begin;
  while (end > begin && IsProfileBlank(stored[end - 1])) --end;
  if (end - begin >= 2 && (stored[begin] == '"' || stored[begin] == '\'') &&
      stored[end - 1] == stored[begin]) {
    ++begin;
    --end;
  }
  return stored.substr(begin, end - begin);
}

// A name in the form in which the profile functions compare names: letter case ignored.
std::wstring Folded(const std::string& name) {
  std::wstring folded = Widen(name);
  CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

// Reads strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) and hands each
// character to `visit`, until `visit` returns false. False when a byte is not UTF-8.
template <typename Visit>
bool ForEachUtf8(std::string_view bytes, Visit&& visit) {
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 1;
    char32_t min = 0, code = lead;
    if (lead < 0x80) {
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, min = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (!visit(code)) return true;
    i += length;
  }
  return true;
}

bool IsUtf8(std::string_view bytes) {
  return ForEachUtf8(bytes, [](char32_t) { return true; });
}

// Text of a caller in the form in which it is stored: UTF-8, anything else in it replaced.
std::string WellFormed(const std::string& text) {
  return IsUtf8(text) ? text : Narrow(Widen(text));
}

std::wstring FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

bool IsAnsiText(std::string_view bytes) {
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(),
                             static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

// The text in the ANSI code page, appended to `bytes`; false when the code page lacks one of its
// characters. A character that the code page could only give as a look-alike ("a" for "ä", a
// default character) is one that it lacks: its bytes would not read back as that character.
bool AppendAnsi(const std::wstring& wide, std::string& bytes) {
  if (wide.empty()) return true;
  if (GetACP() == CP_UTF8) {  // ANSI is UTF-8 there: every character fits
    bytes += Narrow(wide);
    return true;
  }
  const int size = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                         0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  std::string ansi(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, ansi.data(), length, nullptr,
                      &usedDefault);
  if (usedDefault || FromAnsi(ansi) != wide) return false;
  bytes += ansi;
  return true;
}

// Which characters the ANSI code page has, worked out once per character.
class TAnsiRepertoire {
public:
  bool Has(char32_t c) {
    if (c > 0xFFFF) return false;  // no ANSI code page has a character beyond the BMP
    signed char& known = known_[c];
    if (known < 0) {
      std::string bytes;
      known = AppendAnsi(std::wstring(1, static_cast<wchar_t>(c)), bytes) ? 1 : 0;
    }
    return known == 1;
  }

private:
  std::vector<signed char> known_ = std::vector<signed char>(0x10000, -1);
};

// Whether a character of a file's UTF-8 reading is one that someone who wrote the file in UTF-8
// may have written, where the file is valid text of the ANSI code page as well.
bool IsPlausibleInUtf8(char32_t c, TAnsiRepertoire& ansi) {
  if (c < 0x80) return true;
  if (c < 0xA0) return false;  // C1 controls
  // Letters of the common alphabets, and the signs of Latin-1: Latin-1 Supplement, Latin
  // Extended-A and -B, Greek, Cyrillic, Latin Extended Additional (Vietnamese), Greek Extended.
  if (c <= 0x24F || (c >= 0x370 && c <= 0x52F) || (c >= 0x1E00 && c <= 0x1FFF)) return true;
  // Punctuation (the zero-width joiner among it), currency, letterlike and technical signs,
  // arrows, mathematical operators, boxes, shapes, dingbats, miscellaneous symbols.
  if (c >= 0x2000 && c <= 0x2BFF) return true;
  if (c >= 0xFE00 && c <= 0xFE0F) return true;  // variation selectors (emoji presentation)
  // Hangul syllables: CP932 text read as UTF-8 gives them only from the NEC-selected duplicates
  // of IBM's extension (lead byte 0xED), which Windows never writes.
  if (c >= 0xAC00 && c <= 0xD7A3) return true;
  // Private use: in CP932 the user-defined characters, read as UTF-8 from nothing but CP932 text.
  if (c >= 0xE000 && c <= 0xF8FF) return false;
  // Beyond the BMP: emoji, symbols, the supplementary ideographs, tags, variation selectors.
  // CP932 text reads as such a character only from a user-defined character (lead bytes
  // 0xF0-0xF4). The private use planes are the exception.
  if (c >= 0x10000) return c < 0xF0000;
  // The rest counts where the ANSI code page has the character too (kana, the ideographs of
  // JIS X 0208 and IBM's extension, full-width forms). What it leaves out are the characters
  // that CP932 text produces when it is read as UTF-8 and no one writes: CJK Extension A, Yi,
  // Saurashtra... and with them the ideographs that CP932 lacks (simplified Chinese among them).
  return ansi.Has(c);
}

// The encoding of a file without a byte-order mark, from its bytes. Validity alone cannot tell:
// short CP932 text is often valid UTF-8 as well ("苺大福" is E4 95 91 E5 95 9F, which UTF-8 reads
// as "䕑啟"), and UTF-8 text is often valid CP932 ("25°C" is "25ﾂｰC" in CP932). So the file is
// read in the encoding under which it makes sense:
// - bytes that are not UTF-8, or nothing but ASCII: the ANSI code page (the format that every
//   file of earlier versions has);
// - UTF-8 that is no text of the ANSI code page: UTF-8;
// - text of both: UTF-8 when every character of its UTF-8 reading is one that a person writes
//   (IsPlausibleInUtf8: a character that the ANSI code page has as well, a letter of the common
//   alphabets, a symbol or emoji, which no ANSI file can hold), else the ANSI code page: CP932
//   text read as UTF-8 gives characters of CJK Extension A, Yi, Saurashtra, private use, C1
//   controls, which no one writes.
// A file that this class writes without a mark is checked with the same rules before it replaces
// the old one (TIniFile::Save), so what it writes is always read back as it was meant.
TEncoding DetectUnmarkedEncoding(std::string_view bytes) {
  bool ascii = true;
  const bool utf8 = ForEachUtf8(bytes, [&](char32_t c) {
    ascii = ascii && c < 0x80;
    return true;
  });
  if (!utf8 || ascii) return TEncoding::Ansi;
  if (!IsAnsiText(bytes)) return TEncoding::Utf8;
  TAnsiRepertoire ansi;
  bool plausible = true;
  ForEachUtf8(bytes, [&](char32_t c) { return plausible = IsPlausibleInUtf8(c, ansi); });
  return plausible ? TEncoding::Utf8 : TEncoding::Ansi;
}

// The encoding of a new file: the ANSI code page where that is CP932, the format of every file
// that earlier versions wrote; elsewhere UTF-8 with a mark, which every character fits.
TEncoding NewFileEncoding() { return GetACP() == 932 ? TEncoding::Ansi : TEncoding::Utf8Mark; }

bool IsUtf16(TEncoding encoding) {
  return encoding == TEncoding::Utf16Le || encoding == TEncoding::Utf16Be;
}

bool IsUtf8Form(TEncoding encoding) {
  return encoding == TEncoding::Utf8 || encoding == TEncoding::Utf8Mark;
}

void AppendUtf16Unit(wchar_t unit, bool bigEndian, std::string& bytes) {
  const auto value = static_cast<unsigned>(unit);
  const char low = static_cast<char>(value & 0xFF), high = static_cast<char>(value >> 8);
  bytes.push_back(bigEndian ? high : low);
  bytes.push_back(bigEndian ? low : high);
}

// UTF-8 text appended to `bytes` in an encoding (without a mark); false when the encoding lacks
// one of its characters (only the ANSI code page can).
bool AppendEncoded(TEncoding encoding, const std::string& text, std::string& bytes) {
  switch (encoding) {
    case TEncoding::Ansi:
      return AppendAnsi(Widen(text), bytes);
    case TEncoding::Utf16Le:
    case TEncoding::Utf16Be:
      for (wchar_t unit : Widen(text)) AppendUtf16Unit(unit, encoding == TEncoding::Utf16Be, bytes);
      return true;
    default:
      bytes += text;
      return true;
  }
}

// The text of bytes in a byte encoding (ANSI or UTF-8), as UTF-8; what is no character becomes
// U+FFFD or the code page's default character.
std::string Decoded(TEncoding encoding, std::string_view bytes) {
  if (encoding == TEncoding::Ansi) return Narrow(FromAnsi(bytes));
  return IsUtf8(bytes) ? std::string(bytes) : Narrow(Widen(bytes));
}

// The line break at the end of a line, empty on a last line that has none.
std::string LineBreak(const std::string& line) {
  const size_t at = line.find_first_of("\r\n");
  return at == std::string::npos ? std::string() : line.substr(at);
}

TKernelHandle OpenFile(HANDLE file) {
  return file == INVALID_HANDLE_VALUE ? TKernelHandle() : TKernelHandle(file);
}

// A line of the file as the profile functions read it.
struct TLine {
  bool header = false;  // "[name]"
  bool key = false;     // a line with a name (it may lack "=")
  bool equals = false;
  std::string name;   // section or key name
  std::string value;  // as stored, blanks at its start taken off
};
}  // namespace

struct TIniFile::TDocument {
  // A line of the file, its line break included: its text, and while no write has touched it,
  // its bytes in the file. A line is written back in those bytes while the file keeps its
  // encoding: text of the ANSI code page does not always come back to the same bytes through
  // Unicode (the NEC and IBM duplicates of CP932, bytes that are no character).
  struct TFileLine {
    std::string text;  // UTF-8
    std::string bytes;
    bool kept = true;
  };

  TEncoding encoding = TEncoding::Ansi;
  std::vector<TFileLine> lines;
  // The comments that stood above an erased section's header, by its folded name: they come
  // back above the header when the section is made anew.
  std::map<std::wstring, std::vector<TFileLine>> erasedLeads;

  // Where the comments directly above a header begin (blank lines among them and the header go
  // with them); the header itself when there are none. A comment above a header belongs to that
  // section, not to the one before.
  size_t LeadStart(size_t header) const {
    size_t start = header;
    for (size_t i = header; i > 0; --i) {
      const std::string text = TrimProfileBlanks(lines[i - 1].text);
      if (text.empty()) continue;
      if (text[0] != ';') break;
      start = i - 1;
    }
    return start;
  }

  // The line, read by the profile functions' rules.
  TLine Parse(size_t index) const {
    TLine line;
    const std::string text = TrimProfileBlanks(lines[index].text);
    if (text.empty()) return line;
    if (text[0] == '[') {
      // The last "]" ends the name (in UTF-8 no byte of another character is one).
      const size_t close = text.rfind(']');
      if (close != std::string::npos) {
        line.header = true;
        line.name = TrimProfileBlanks(text.substr(1, close - 1));
        return line;
      }
    }
    const size_t equals = text.find('=');
    line.equals = equals != std::string::npos;
    line.name = line.equals ? TrimProfileBlanks(text.substr(0, equals)) : text;
    if (line.equals) line.value = TrimProfileBlanks(text.substr(equals + 1));
    line.key = !line.name.empty();
    return line;
  }

  // The sections of that name, each as [header, end) line indexes, in file order.
  std::vector<std::pair<size_t, size_t>> Sections(const std::string& name) const {
    const std::wstring wanted = Folded(name);
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t i = 0; i < lines.size(); ++i) {
      const TLine line = Parse(i);
      if (!line.header) continue;
      if (!found.empty() && found.back().second == lines.size())
        found.back().second = std::max(found.back().first + 1, LeadStart(i));
      if (Folded(line.name) == wanted) found.emplace_back(i, lines.size());
    }
    return found;
  }

  // Replaces a line with new text (UTF-8, without a line break); it keeps its line break.
  void Replace(size_t index, const std::string& text) {
    lines[index] = {text + LineBreak(lines[index].text), std::string(), false};
  }

  // A last line without a line break gets one.
  void EndWithLineBreak() {
    if (lines.empty() || !LineBreak(lines.back().text).empty()) return;
    TFileLine& last = lines.back();
    last.text += "\r\n";
    if (last.kept) AppendEncoded(encoding, "\r\n", last.bytes);
  }

  // Adds a section (its header and lines, UTF-8, without line breaks) at the end, below the
  // comments that stood above it before it was erased.
  void AppendSection(const std::string& name, const std::vector<std::string>& text) {
    EndWithLineBreak();
    const auto lead = erasedLeads.find(Folded(name));
    if (lead != erasedLeads.end()) {
      lines.insert(lines.end(), lead->second.begin(), lead->second.end());
      erasedLeads.erase(lead);
    }
    Insert(lines.size(), text);
  }

  // Inserts lines (UTF-8, without line breaks) at `at`, each ending in CR LF.
  void Insert(size_t at, const std::vector<std::string>& text) {
    // What follows the last line starts a line of its own.
    if (at == lines.size()) EndWithLineBreak();
    std::vector<TFileLine> added;
    for (const std::string& line : text) added.push_back({line + "\r\n", std::string(), false});
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  }

  // The whole text, as UTF-8.
  std::string Text() const {
    std::string text;
    for (const TFileLine& line : lines) text += line.text;
    return text;
  }

  // The file's bytes in an encoding, its mark included; false when the encoding lacks a
  // character of a line that has to be encoded (only the ANSI code page can).
  bool Bytes(TEncoding target, std::string& bytes) const {
    bytes.clear();
    if (target == TEncoding::Utf8Mark) bytes = kUtf8Mark;
    if (IsUtf16(target)) AppendUtf16Unit(L'\xFEFF', target == TEncoding::Utf16Be, bytes);
    const bool sameForm = target == encoding || (IsUtf8Form(target) && IsUtf8Form(encoding));
    for (const TFileLine& line : lines) {
      if (line.kept && sameForm)
        bytes += line.bytes;
      else if (!AppendEncoded(target, line.text, bytes))
        return false;
    }
    return true;
  }

  // A file's bytes (empty for a new file) read into lines. A line ends at a carriage return, a
  // line feed, or the pair of them.
  static TDocument FromBytes(std::string_view bytes) {
    TDocument document;
    if (bytes.empty()) {
      document.encoding = NewFileEncoding();
    } else if (bytes.substr(0, 3) == kUtf8Mark) {
      document.encoding = TEncoding::Utf8Mark;
      bytes.remove_prefix(3);
    } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
      document.encoding = bytes[0] == '\xFE' ? TEncoding::Utf16Be : TEncoding::Utf16Le;
      document.SplitUtf16(bytes.substr(2));
      return document;
    } else {
      document.encoding = DetectUnmarkedEncoding(bytes);
    }
    for (size_t at = 0; at < bytes.size();) {
      size_t end = bytes.find_first_of("\r\n", at), next = end;
      if (end == std::string_view::npos)
        end = next = bytes.size();
      else
        next += bytes.substr(end, 2) == "\r\n" ? 2 : 1;
      // The line break is decoded on its own: a lead byte left without its trail byte at the
      // end of a line must not take the line break with it.
      document.lines.push_back({Decoded(document.encoding, bytes.substr(at, end - at)) +
                                    std::string(bytes.substr(end, next - end)),
                                std::string(bytes.substr(at, next - at)), true});
      at = next;
    }
    return document;
  }

  // UTF-16 (after its mark) in lines; a last odd byte is no character and is dropped.
  void SplitUtf16(std::string_view bytes) {
    const bool bigEndian = encoding == TEncoding::Utf16Be;
    std::wstring units(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < units.size(); ++i) {
      const auto first = static_cast<unsigned char>(bytes[2 * i]);
      const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
      units[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    for (size_t at = 0; at < units.size();) {
      size_t end = units.find_first_of(L"\r\n", at), next = end;
      if (end == std::wstring::npos)
        end = next = units.size();
      else
        next += units.compare(end, 2, L"\r\n") == 0 ? 2 : 1;
      lines.push_back({Narrow(std::wstring_view(units).substr(at, end - at)) +
                           Narrow(std::wstring_view(units).substr(end, next - end)),
                       std::string(bytes.substr(2 * at, 2 * (next - at))), true});
      at = next;
    }
  }

  // A missing file, or a directory of that name, reads as an empty one; so does a file that
  // cannot be read whole, `error` then telling why.
  static TDocument Read(const std::string& fileName, unsigned long& error) {
    std::string bytes;
    error = ReadWholeFile(fileName, bytes);
    if (error == ERROR_FILE_NOT_FOUND) error = ERROR_SUCCESS;
    return FromBytes(error == ERROR_SUCCESS ? bytes : std::string());
  }
};

TIniFile::TIniFile(const std::string& fileName) : fileName_(fileName) {}

TIniFileOperations& IniFileOperations() {
  static TIniFileOperations operations{
      [](HANDLE file, void* buffer, DWORD size, DWORD* read) {
        return ReadFile(file, buffer, size, read, nullptr);
      },
      [](const wchar_t* from, const wchar_t* to, DWORD flags) {
        return MoveFileExW(from, to, flags);
      },
      [](const wchar_t* replaced, const wchar_t* replacement, DWORD flags) {
        return ReplaceFileW(replaced, replacement, nullptr, flags, nullptr, nullptr);
      },
      [](HANDLE file, wchar_t* name, DWORD size) {
        return GetFinalPathNameByHandleW(file, name, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      },
  };
  return operations;
}

namespace {
// What another program's hold on a file makes a step fail with, for a while.
bool IsTransientError(DWORD error) {
  // ReplaceFileW gives ERROR_UNABLE_TO_REMOVE_REPLACED when the file it replaces is held.
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Runs `step` until it succeeds, fails for another cause, or `retryMs` have passed. The pauses
// grow from 10 to 250 ms; they are plain sleeps, so no handler of the program runs in the middle
// of a write. The last error stays in GetLastError.
template <typename Step>
bool Retried(unsigned retryMs, Step&& step) {
  const DWORD start = GetTickCount();
  DWORD pause = 10;
  for (;;) {
    if (step()) return true;
    const DWORD error = GetLastError();
    const DWORD elapsed = GetTickCount() - start;
    if (!IsTransientError(error) || elapsed >= retryMs) {
      SetLastError(error);
      return false;
    }
    Sleep(std::min<DWORD>(pause, retryMs - elapsed));
    pause = std::min<DWORD>(pause * 2, 250);
  }
}
}  // namespace

unsigned long TIniFile::ReadWholeFile(const std::string& fileName, std::string& bytes) {
  bytes.clear();
  const std::wstring path = Widen(fileName);
  TKernelHandle file = OpenFile(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)))
      return ERROR_FILE_NOT_FOUND;
    return error ? error : ERROR_READ_FAULT;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return GetLastError();
  char buffer[65536];
  DWORD read = 0;
  for (;;) {
    if (!IniFileOperations().Read(file.get(), buffer, sizeof(buffer), &read)) {
      const DWORD error = GetLastError();
      bytes.clear();
      return error ? error : ERROR_READ_FAULT;
    }
    if (read == 0) break;
    bytes.append(buffer, read);
  }
  // A read that ends before the file does (or runs past it) has not seen the file as it is.
  if (bytes.size() != static_cast<unsigned long long>(size.QuadPart)) {
    bytes.clear();
    return ERROR_HANDLE_EOF;
  }
  return ERROR_SUCCESS;
}

TIniFile::~TIniFile() = default;

std::string TIniFile::TemporaryFileName(const std::string& fileName) { return fileName + ".tmp"; }

namespace {
// A symbolic link's reparse data (REPARSE_DATA_BUFFER of the driver kit, the link's part).
struct TSymbolicLinkData {
  DWORD tag;
  WORD dataLength, reserved;
  WORD substituteOffset, substituteLength, printOffset, printLength;
  ULONG flags;
  wchar_t names[1];
};
constexpr ULONG kLinkIsRelative = 1;  // SYMLINK_FLAG_RELATIVE

// Where the symbolic link at `path` points, as a full path; empty when it is no such link.
std::wstring LinkTarget(const std::wstring& path) {
  TKernelHandle link = OpenFile(CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!link) return std::wstring();
  std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &size, nullptr) ||
      size < offsetof(TSymbolicLinkData, names))
    return std::wstring();
  const auto* data = reinterpret_cast<const TSymbolicLinkData*>(buffer.data());
  if (data->tag != IO_REPARSE_TAG_SYMLINK) return std::wstring();
  const bool print = data->printLength > 0;
  std::wstring target(data->names + (print ? data->printOffset : data->substituteOffset) / 2,
                      (print ? data->printLength : data->substituteLength) / 2);
  if (target.rfind(L"\\??\\", 0) == 0) target = target.substr(4);
  if (data->flags & kLinkIsRelative) {
    const size_t slash = path.find_last_of(L"\\/");
    target = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + target;
  }
  std::wstring full(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(target.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return std::wstring();
  full.resize(length);
  return full;
}
}  // namespace

std::string TIniFile::RealFileName(const std::string& fileName) {
  // The file's own links first, one after the other (a bounded chain), then what the system says
  // of the file at their end (which also sees links among its folders, where it can).
  std::wstring path = Widen(fileName);
  for (int hop = 0; hop < 32; ++hop) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      break;
    const std::wstring target = LinkTarget(path);
    if (target.empty()) break;
    path = target;
  }
  const std::string followed = Narrow(path);
  TKernelHandle file =
      OpenFile(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return followed;
  std::wstring name(32768, L'\0');
  const DWORD length =
      IniFileOperations().FinalName(file.get(), name.data(), static_cast<DWORD>(name.size()));
  if (length == 0 || length >= name.size()) return followed;
  name.resize(length);
  if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
    name = L"\\\\" + name.substr(8);
  else if (name.rfind(L"\\\\?\\", 0) == 0)
    name = name.substr(4);
  return Narrow(name);
}

void TIniFile::RecoverTemporaryFile(const std::string& fileName) {
  const std::string target = RealFileName(fileName);
  const std::wstring path = Widen(target);
  const std::wstring temporary = Widen(TemporaryFileName(target));
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::string bytes;
    if (ReadWholeFile(TemporaryFileName(target), bytes) == ERROR_SUCCESS && !bytes.empty()) {
      const std::string text = TDocument::FromBytes(bytes).Text();
      if (!text.empty() && text.back() == '\n' &&
          MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH))
        return;
    }
  }
  DeleteFileW(temporary.c_str());
}

void TIniFile::RaiseWriteError() const {
  const DWORD error = GetLastError();
  const std::string message = FormatMessageText(UiTexts().IniFileNotWritable, fileName_);
  throw EIniFileException(message, error,
                          error ? message + " (" + SystemErrorText(error) + ")" : message);
}

void TIniFile::CheckReadable() const {
  if (!readError_) return;
  const std::string message = FormatMessageText(
      FormatMessageText(UiTexts().IniFileNotReadable, fileName_), SystemErrorText(readError_));
  throw EIniFileException(message, readError_, message);
}

void TIniFile::ReadDocument() {
  document_ = std::make_unique<TDocument>(TDocument::Read(fileName_, readError_));
}

TIniFile::TDocument& TIniFile::Document() {
  if (!updates_ || !document_) ReadDocument();
  return *document_;
}

void TIniFile::Changed() {
  dirty_ = true;
  if (updates_) return;
  dirty_ = false;
  // What could not be read is never written over.
  CheckReadable();
  document_->EndWithLineBreak();
  Save(*document_);
}

void TIniFile::BeginUpdate() {
  if (updates_++ == 0) {
    dirty_ = false;
    ReadDocument();
  }
}

void TIniFile::CancelUpdate() {
  updates_ = 0;
  dirty_ = false;
  document_.reset();
}

void TIniFile::EndUpdate() {
  if (updates_ == 0 || --updates_ > 0) return;
  if (dirty_) {
    dirty_ = false;
    CheckReadable();
    document_->EndWithLineBreak();
    Save(*document_);
  }
}

void TIniFile::Save(const TDocument& document) const {
  // The file keeps its encoding, with two exceptions, where it is written whole as UTF-8 with a
  // mark: a file in the ANSI code page that is to hold a character the code page lacks, and a
  // file without a mark whose new bytes the next read would take for the other encoding (what
  // remains of a UTF-8 file can look like CP932 text, and the other way round).
  std::string bytes;
  bool keep = document.Bytes(document.encoding, bytes);
  if (keep && (document.encoding == TEncoding::Ansi || document.encoding == TEncoding::Utf8))
    keep = TDocument::FromBytes(bytes).Text() == document.Text();
  if (!keep) document.Bytes(TEncoding::Utf8Mark, bytes);

  const std::string target = RealFileName(fileName_);
  const std::wstring path = Widen(target);
  const std::wstring temporary = Widen(TemporaryFileName(target));
  {
    TKernelHandle file;
    Retried(retryMs_, [&] {
      file = OpenFile(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      return bool(file);
    });
    if (!file) RaiseWriteError();
    DWORD written = 0;
    const bool ok =
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file.get());
    if (!ok) {
      const DWORD error = GetLastError();
      file.reset();
      DeleteFileW(temporary.c_str());
      SetLastError(error);
      RaiseWriteError();
    }
  }
  // A folder in the file's place is never replaced.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(temporary.c_str());
    SetLastError(ERROR_ACCESS_DENIED);
    RaiseWriteError();
  }
  // Whether the file is there is asked at each try: it may come or go in the meantime.
  if (!Retried(retryMs_, [&] {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
          return IniFileOperations().Replace(path.c_str(), temporary.c_str(),
                                             REPLACEFILE_IGNORE_MERGE_ERRORS);
        return IniFileOperations().Move(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
      })) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    SetLastError(error);
    RaiseWriteError();
  }
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
  TDocument& document = Document();
  const auto sections = document.Sections(section);
  if (sections.empty()) return defaultValue;
  const std::wstring wanted = Folded(TrimProfileBlanks(key));
  for (size_t i = sections[0].first + 1; i < sections[0].second; ++i) {
    const TLine line = document.Parse(i);
    if (!line.key || Folded(line.name) != wanted) continue;
    return line.equals ? ReadValueOf(line.value) : defaultValue;
  }
  return defaultValue;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  TDocument& document = Document();
  const auto sections = document.Sections(section);
  const std::string line = WellFormed(key + "=" + value);
  if (sections.empty()) {
    document.AppendSection(section, {WellFormed("[" + section + "]"), line});
    Changed();
    return;
  }
  const std::wstring wanted = Folded(key);
  size_t last = sections[0].first;
  for (size_t i = sections[0].first + 1; i < sections[0].second; ++i) {
    const TLine parsed = document.Parse(i);
    if (parsed.key && Folded(parsed.name) == wanted) {
      document.Replace(i, line);
      Changed();
      return;
    }
    if (!TrimProfileBlanks(document.lines[i].text).empty()) last = i;
  }
  document.Insert(last + 1, {line});
  Changed();
}

void TIniFile::EraseSection(const std::string& section) {
  TDocument& document = Document();
  const auto sections = document.Sections(section);
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
    // The comments above the header go with the section, and come back with it.
    const size_t from = document.LeadStart(it->first);
    if (it + 1 == sections.rend() && from < it->first)
      document.erasedLeads[Folded(section)].assign(
          document.lines.begin() + static_cast<std::ptrdiff_t>(from),
          document.lines.begin() + static_cast<std::ptrdiff_t>(it->first));
    document.lines.erase(document.lines.begin() + static_cast<std::ptrdiff_t>(from),
                         document.lines.begin() + static_cast<std::ptrdiff_t>(it->second));
  }
  // A file that cannot be written is reported even when there was nothing to erase.
  Changed();
}

void TIniFile::ReadSection(const std::string& section, TStringList& keys) {
  keys.Clear();
  TDocument& document = Document();
  const auto sections = document.Sections(section);
  if (sections.empty()) return;
  for (size_t i = sections[0].first + 1; i < sections[0].second; ++i) {
    const TLine line = document.Parse(i);
    if (line.key && line.equals && line.name[0] != ';') keys.Add(line.name);
  }
}

void TIniFile::ReadSectionValues(const std::string& section, TStringList& lines) {
  lines.Clear();
  TDocument& document = Document();
  const auto sections = document.Sections(section);
  if (sections.empty()) return;
  for (size_t i = sections[0].first + 1; i < sections[0].second; ++i) {
    const TLine line = document.Parse(i);
    // A line without a name cannot be read by its key; a comment is no key at all.
    if (!line.key || line.name[0] == ';') continue;
    lines.Add(line.equals ? line.name + "=" + ReadValueOf(line.value) : line.name);
  }
}

void TIniFile::WriteSectionValues(const std::string& section, const TStringList& lines) {
  if (lines.Count() == 0) return;
  TDocument& document = Document();
  std::vector<std::string> stored;
  for (int i = 0; i < lines.Count(); ++i) stored.push_back(WellFormed(lines.Strings(i)));
  const auto sections = document.Sections(section);
  if (sections.empty()) {
    stored.insert(stored.begin(), WellFormed("[" + section + "]"));
    document.AppendSection(section, stored);
  } else {
    // The section's lines are replaced; its header stays.
    const size_t at = sections[0].first + 1;
    document.lines.erase(document.lines.begin() + static_cast<std::ptrdiff_t>(at),
                         document.lines.begin() + static_cast<std::ptrdiff_t>(sections[0].second));
    document.Insert(at, stored);
  }
  Changed();
}

// --- Registry ----------------------------------------------------------------------------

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
