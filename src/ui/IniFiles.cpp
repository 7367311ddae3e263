#include "ui/IniFiles.h"
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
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

// Where the value that the profile functions read lies within a stored value: without the blanks
// around it and without one pair of equal quotation marks (" or ') that encloses it. Neither a
// blank nor a quotation mark is ever the second byte of a double-byte character.
std::pair<size_t, size_t> ReadValueSpan(const std::string& stored) {
  size_t begin = 0, end = stored.size();
  while (begin < end && IsProfileBlank(stored[begin])) ++begin;
  while (end > begin && IsProfileBlank(stored[end - 1])) --end;
  if (end - begin >= 2 && (stored[begin] == '"' || stored[begin] == '\'') &&
      stored[end - 1] == stored[begin]) {
    ++begin;
    --end;
  }
  return {begin, end};
}

std::string ReadValueOf(const std::string& stored) {
  const auto [begin, end] = ReadValueSpan(stored);
  return stored.substr(begin, end - begin);
}

std::wstring ToWide(UINT codePage, const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string FromWide(UINT codePage, const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// A name in the form in which the profile functions compare names: letter case ignored.
std::wstring Folded(UINT codePage, const std::string& name) {
  std::wstring folded = ToWide(codePage, name);
  CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF). `longest` is the length
// of the longest sequence met.
bool IsUtf8(const std::string& bytes, int& longest) {
  longest = 1;
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int length = 1;
    unsigned min = 0, code = lead;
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
    if (i + static_cast<size_t>(length) > bytes.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    longest = std::max(longest, length);
    i += static_cast<size_t>(length);
  }
  return true;
}

// A file without a byte-order mark is UTF-8 only when its bytes are UTF-8 and cannot be ANSI
// text: they are no valid text of the ANSI code page, or they hold a sequence of three or four
// bytes (a Japanese or other Asian character, a symbol, an emoji), which double-byte ANSI text
// forms only by a freak. Text of ASCII and two-byte sequences alone (accented Latin letters) is
// also valid double-byte ANSI text (half-width katakana); it stays ANSI, and is still written back
// byte for byte.
bool IsUtf8Text(const std::string& bytes) {
  int longest = 1;
  if (!IsUtf8(bytes, longest) || longest == 1) return false;
  if (longest >= 3) return true;
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(),
                             static_cast<int>(bytes.size()), nullptr, 0) == 0;
}

std::string Utf16Bytes(const std::wstring& wide, bool bigEndian) {
  std::string bytes;
  bytes.reserve(wide.size() * 2 + 2);
  auto put = [&](wchar_t c) {
    const auto unit = static_cast<unsigned>(c);
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  };
  put(L'\xFEFF');
  for (wchar_t c : wide) put(c);
  return bytes;
}

std::wstring FromUtf16Bytes(const std::string& bytes, size_t from, bool bigEndian) {
  std::wstring wide;
  wide.reserve(bytes.size() / 2);
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    wide.push_back(static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
  }
  return wide;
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
  TEncoding encoding = TEncoding::Ansi;
  // The code page of `lines`: the ANSI one, or UTF-8 for a file in a Unicode encoding.
  UINT codePage = CP_ACP;
  std::vector<std::string> lines;
  // Values of a file in a Unicode encoding whose ANSI form lost characters, by section (folded)
  // and ANSI form, in file order: a value written back in the same ANSI form takes them back.
  std::map<std::pair<std::wstring, std::string>, std::deque<std::string>> recovered;

  std::string ToAnsi(const std::string& text) const {
    return codePage == CP_ACP ? text : FromWide(CP_ACP, ToWide(codePage, text));
  }
  std::string FromAnsi(const std::string& text) const {
    return codePage == CP_ACP ? text : FromWide(codePage, ToWide(CP_ACP, text));
  }

  // The line, read by the profile functions' rules.
  TLine Parse(size_t index) const {
    TLine line;
    const std::string text = TrimProfileBlanks(lines[index]);
    if (text.empty()) return line;
    if (text[0] == '[') {
      // The last "]" that is a character of its own ends the name.
      size_t close = std::string::npos;
      for (size_t i = 1; i < text.size(); ++i) {
        if (codePage == CP_ACP && IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size())
          ++i;
        else if (text[i] == ']')
          close = i;
      }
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
  std::vector<std::pair<size_t, size_t>> Sections(const std::string& ansiName) const {
    const std::wstring wanted = Folded(CP_ACP, ansiName);
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t i = 0; i < lines.size(); ++i) {
      const TLine line = Parse(i);
      if (!line.header) continue;
      if (!found.empty() && found.back().second == lines.size()) found.back().second = i;
      if (Folded(codePage, line.name) == wanted) found.emplace_back(i, lines.size());
    }
    return found;
  }

  // The stored form of an ANSI value in this document; in a Unicode file a value read from the
  // section in that ANSI form gets its own characters back.
  std::string StoredValue(const std::string& ansiSection, const std::string& ansiValue) {
    if (codePage == CP_ACP) return ansiValue;
    const auto [begin, end] = ReadValueSpan(ansiValue);
    auto it = recovered.find({Folded(CP_ACP, ansiSection), ansiValue.substr(begin, end - begin)});
    if (it == recovered.end() || it->second.empty()) return FromAnsi(ansiValue);
    std::string value =
        FromAnsi(ansiValue.substr(0, begin)) + it->second.front() + FromAnsi(ansiValue.substr(end));
    it->second.pop_front();
    return value;
  }

  void NoteLossyValues() {
    std::wstring section;
    for (size_t i = 0; i < lines.size(); ++i) {
      const TLine line = Parse(i);
      if (line.header) section = Folded(codePage, line.name);
      if (!line.key || !line.equals) continue;
      const std::string value = ReadValueOf(line.value);
      const std::string ansi = ToAnsi(value);
      if (FromAnsi(ansi) != value) recovered[{section, ansi}].push_back(value);
    }
  }

  // Inserts lines (in the document's code page, without line breaks) at `at`, each ending in
  // CR LF.
  void Insert(size_t at, const std::vector<std::string>& text) {
    // A last line without a line break gets one, so that what follows starts a line.
    if (at == lines.size() && !lines.empty() && LineBreak(lines.back()).empty())
      lines.back() += "\r\n";
    std::vector<std::string> added;
    for (const std::string& line : text) added.push_back(line + "\r\n");
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  }

  static TDocument Read(const std::string& fileName) {
    TDocument document;
    // A missing file, or a directory of that name, reads as an empty one.
    TKernelHandle file = OpenFile(CreateFileA(
        fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return document;
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
      bytes.append(buffer, read);

    std::string text;
    if (bytes.compare(0, 3, kUtf8Mark) == 0) {
      document.encoding = TEncoding::Utf8Mark;
      text = bytes.substr(3);
    } else if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
      const bool bigEndian = bytes[0] == '\xFE';
      document.encoding = bigEndian ? TEncoding::Utf16Be : TEncoding::Utf16Le;
      text = FromWide(CP_UTF8, FromUtf16Bytes(bytes, 2, bigEndian));
    } else {
      document.encoding = IsUtf8Text(bytes) ? TEncoding::Utf8 : TEncoding::Ansi;
      text = std::move(bytes);
    }
    if (document.encoding != TEncoding::Ansi) document.codePage = CP_UTF8;
    // A line ends at a carriage return, a line feed, or the pair of them.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos)
        end = text.size();
      else
        end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
      document.lines.push_back(text.substr(at, end - at));
      at = end;
    }
    document.NoteLossyValues();
    return document;
  }

  std::string Bytes() const {
    std::string text;
    for (const std::string& line : lines) text += line;
    switch (encoding) {
      case TEncoding::Utf8Mark:
        return kUtf8Mark + text;
      case TEncoding::Utf16Le:
      case TEncoding::Utf16Be:
        return Utf16Bytes(ToWide(CP_UTF8, text), encoding == TEncoding::Utf16Be);
      default:
        return text;
    }
  }
};

TIniFile::TIniFile(const std::string& fileName) : fileName_(fileName) {}

TIniFile::~TIniFile() = default;

std::string TIniFile::TemporaryFileName(const std::string& fileName) { return fileName + ".tmp"; }

void TIniFile::RaiseWriteError() const {
  throw EIniFileException(FormatMessageText("%s に書き込めません", fileName_), GetLastError());
}

TIniFile::TDocument& TIniFile::Document() {
  if (!updates_ || !document_) document_ = std::make_unique<TDocument>(TDocument::Read(fileName_));
  return *document_;
}

void TIniFile::Changed() {
  dirty_ = true;
  if (updates_) return;
  dirty_ = false;
  Save(*document_);
}

void TIniFile::BeginUpdate() {
  if (updates_++ == 0) {
    dirty_ = false;
    document_ = std::make_unique<TDocument>(TDocument::Read(fileName_));
  }
}

void TIniFile::EndUpdate() {
  if (updates_ == 0 || --updates_ > 0) return;
  if (dirty_) {
    dirty_ = false;
    Save(*document_);
  }
}

void TIniFile::Save(const TDocument& document) const {
  const std::string bytes = document.Bytes();
  const std::string temporary = TemporaryFileName(fileName_);
  {
    TKernelHandle file = OpenFile(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseWriteError();
    DWORD written = 0;
    const bool ok =
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file.get());
    if (!ok) {
      const DWORD error = GetLastError();
      file.reset();
      DeleteFileA(temporary.c_str());
      SetLastError(error);
      RaiseWriteError();
    }
  }
  if (!MoveFileExW(ToWide(CP_ACP, temporary).c_str(), ToWide(CP_ACP, fileName_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileA(temporary.c_str());
    SetLastError(error);
    RaiseWriteError();
  }
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
  TDocument& document = Document();
  const auto sections = document.Sections(section);
  if (sections.empty()) return defaultValue;
  const std::wstring wanted = Folded(CP_ACP, TrimProfileBlanks(key));
  for (size_t i = sections[0].first + 1; i < sections[0].second; ++i) {
    const TLine line = document.Parse(i);
    if (!line.key || Folded(document.codePage, line.name) != wanted) continue;
    return line.equals ? document.ToAnsi(ReadValueOf(line.value)) : defaultValue;
  }
  return defaultValue;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  TDocument& document = Document();
  const auto sections = document.Sections(section);
  const std::string line = document.FromAnsi(key + "=") + document.StoredValue(section, value);
  if (sections.empty()) {
    document.Insert(document.lines.size(), {document.FromAnsi("[" + section + "]"), line});
    Changed();
    return;
  }
  const std::wstring wanted = Folded(CP_ACP, key);
  size_t last = sections[0].first;
  for (size_t i = sections[0].first + 1; i < sections[0].second; ++i) {
    const TLine parsed = document.Parse(i);
    if (parsed.key && Folded(document.codePage, parsed.name) == wanted) {
      std::string& stored = document.lines[i];
      stored = line + LineBreak(stored);
      Changed();
      return;
    }
    if (!TrimProfileBlanks(document.lines[i]).empty()) last = i;
  }
  document.Insert(last + 1, {line});
  Changed();
}

void TIniFile::EraseSection(const std::string& section) {
  TDocument& document = Document();
  const auto sections = document.Sections(section);
  for (auto it = sections.rbegin(); it != sections.rend(); ++it)
    document.lines.erase(document.lines.begin() + static_cast<std::ptrdiff_t>(it->first),
                         document.lines.begin() + static_cast<std::ptrdiff_t>(it->second));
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
    if (line.key && line.equals && line.name[0] != ';') keys.Add(document.ToAnsi(line.name));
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
    const std::string name = document.ToAnsi(line.name);
    lines.Add(line.equals ? name + "=" + document.ToAnsi(ReadValueOf(line.value)) : name);
  }
}

void TIniFile::WriteSectionValues(const std::string& section, const TStringList& lines) {
  if (lines.Count() == 0) return;
  TDocument& document = Document();
  std::vector<std::string> stored;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines.Strings(i);
    const size_t equals = line.find('=');
    stored.push_back(equals == std::string::npos
                         ? document.FromAnsi(line)
                         : document.FromAnsi(line.substr(0, equals + 1)) +
                               document.StoredValue(section, line.substr(equals + 1)));
  }
  const auto sections = document.Sections(section);
  size_t at = document.lines.size();
  if (sections.empty()) {
    stored.insert(stored.begin(), document.FromAnsi("[" + section + "]"));
  } else {
    // The section's lines are replaced; its header stays.
    at = sections[0].first + 1;
    document.lines.erase(document.lines.begin() + static_cast<std::ptrdiff_t>(at),
                         document.lines.begin() + static_cast<std::ptrdiff_t>(sections[0].second));
  }
  document.Insert(at, stored);
  Changed();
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
