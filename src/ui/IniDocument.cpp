#include "ui/IniDocument.h"
#include <windows.h>
#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include "ui/Text.h"

namespace {
bool IsProfileBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

std::ptrdiff_t At(size_t index) { return static_cast<std::ptrdiff_t>(index); }
}  // namespace

std::string TrimProfileBlanks(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsProfileBlank(text[begin])) ++begin;
  while (end > begin && IsProfileBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string ProfileReadValue(const std::string& stored) {
  const std::string value = TrimProfileBlanks(stored);
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

std::wstring FoldedName(const std::string& name) {
  std::wstring folded = Widen(name);
  CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

TIniDocument::TIniDocument() = default;

TIniDocument::TIniDocument(std::string_view bytes, const TCodePages& pages)
    : TIniDocument(bytes, ReadingEncoding(bytes, pages), pages.legacy) {}

TIniDocument::TIniDocument(std::string_view bytes, TTextEncoding encoding, unsigned codePage)
    : encoding_(encoding), codePage_(codePage), newFile_(bytes.empty()), original_(bytes) {
  bytes.remove_prefix(MarkOf(encoding_).size());
  const bool utf16 = encoding_ == TTextEncoding::Utf16Le || encoding_ == TTextEncoding::Utf16Be;
  const size_t unit = utf16 ? 2 : 1;
  // The byte of a line break in the unit at `at` (0 when it is none): UTF-16 units are read
  // whole, so that no byte of another character counts.
  const auto breakAt = [&](size_t at) -> char {
    if (at + unit > bytes.size()) return 0;
    if (utf16) {
      const bool big = encoding_ == TTextEncoding::Utf16Be;
      const char low = bytes[at + (big ? 1 : 0)], high = bytes[at + (big ? 0 : 1)];
      return high == 0 && (low == '\r' || low == '\n') ? low : 0;
    }
    return bytes[at] == '\r' || bytes[at] == '\n' ? bytes[at] : 0;
  };
  bool breakSeen = false;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = at;
    while (end < bytes.size() && !breakAt(end)) end += unit;
    end = std::min(end, bytes.size());
    size_t next = end;
    std::string brk;
    if (const char first = breakAt(end)) {
      brk = first;
      next += unit;
      if (first == '\r' && breakAt(next) == '\n') {
        brk += '\n';
        next += unit;
      }
    }
    TLine line;
    std::string text;
    line.decodable = DecodeText(encoding_, codePage_, bytes.substr(at, end - at), text);
    SetText(line, std::move(text));
    line.brk = brk;
    line.bytes.assign(bytes.substr(at, next - at));
    line.kept = true;
    if (!breakSeen && !brk.empty()) {
      lineBreak_ = brk;
      breakSeen = true;
    }
    lines_.push_back(std::move(line));
    at = next;
  }
}

void TIniDocument::SetText(TLine& line, std::string text) {
  line.parsed = Parse(text);
  line.folded = line.parsed.name.empty() ? std::wstring() : FoldedName(line.parsed.name);
  line.text = std::move(text);
}

TIniDocument::TParsed TIniDocument::Parse(const std::string& raw) {
  TParsed line;
  const std::string text = TrimProfileBlanks(raw);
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
  line.comment = line.key && line.name[0] == ';';
  return line;
}

std::vector<std::pair<size_t, size_t>> TIniDocument::Sections(const std::string& name) const {
  const std::wstring wanted = FoldedName(TrimProfileBlanks(name));
  std::vector<std::pair<size_t, size_t>> found;
  bool open = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const TParsed& line = lines_[i].parsed;
    if (!line.header) continue;
    // The comments right above a header belong to its section, not to the one before.
    if (open) found.back().second = std::max(found.back().first + 1, LeadStart(i));
    open = lines_[i].folded == wanted;
    if (open) found.emplace_back(i, lines_.size());
  }
  return found;
}

size_t TIniDocument::LeadStart(size_t header) const {
  size_t start = header;
  for (size_t i = header; i > 0; --i) {
    const std::string text = TrimProfileBlanks(lines_[i - 1].text);
    if (text.empty()) continue;
    if (text[0] != ';') break;
    start = i - 1;
  }
  return start;
}

bool TIniDocument::Find(const std::string& section, const std::string& key,
                        std::string& value) const {
  const std::wstring wanted = FoldedName(TrimProfileBlanks(key));
  for (const auto& [header, end] : Sections(section)) {
    for (size_t i = header + 1; i < end; ++i) {
      const TParsed& line = lines_[i].parsed;
      if (!line.key || lines_[i].folded != wanted) continue;
      if (!line.equals) return false;
      value = ProfileReadValue(line.value);
      return true;
    }
  }
  return false;
}

std::vector<std::string> TIniDocument::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  for (const auto& [header, end] : Sections(section)) {
    for (size_t i = header + 1; i < end; ++i) {
      const TParsed& line = lines_[i].parsed;
      if (line.key && line.equals && !line.comment) keys.push_back(line.name);
    }
  }
  return keys;
}

std::vector<std::string> TIniDocument::Entries(const std::string& section, bool stored) const {
  std::vector<std::string> entries;
  for (const auto& [header, end] : Sections(section)) {
    std::unordered_set<std::wstring> names;
    for (size_t i = header + 1; i < end; ++i) {
      const TParsed& line = lines_[i].parsed;
      // A line without a name cannot be read by its key; a comment is no key at all.
      if (!line.key || line.comment) continue;
      // Nor can a later line of a name in the same copy.
      if (!names.insert(lines_[i].folded).second) continue;
      entries.push_back(line.equals
                            ? line.name + "=" + (stored ? line.value : ProfileReadValue(line.value))
                            : line.name);
    }
  }
  return entries;
}

void TIniDocument::Insert(size_t at, const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  // What follows the last line starts a line of its own.
  if (at == lines_.size() && !lines_.empty() && lines_.back().brk.empty()) {
    TLine& last = lines_.back();
    last.brk = lineBreak_;
    if (last.kept) EncodeText(encoding_, codePage_, lineBreak_, last.bytes);
  }
  std::vector<TLine> added;
  for (const std::string& text : texts) {
    TLine line;
    SetText(line, text);
    line.brk = lineBreak_;
    added.push_back(std::move(line));
  }
  lines_.insert(lines_.begin() + At(at), added.begin(), added.end());
  changed_ = true;
}

void TIniDocument::Append(const std::string& section, const std::vector<std::string>& texts) {
  std::vector<std::string> all{"[" + section + "]"};
  all.insert(all.end(), texts.begin(), texts.end());
  Insert(lines_.size(), all);
}

void TIniDocument::SetValue(const std::string& section, const std::string& key,
                            const std::string& value) {
  const std::string text = key + "=" + value;
  const auto copies = Sections(section);
  if (copies.empty()) {
    Append(section, {text});
    return;
  }
  const std::wstring wanted = FoldedName(TrimProfileBlanks(key));
  for (const auto& [header, end] : copies) {
    for (size_t i = header + 1; i < end; ++i) {
      const TParsed& line = lines_[i].parsed;
      if (!line.key || lines_[i].folded != wanted) continue;
      if (line.equals && line.value == TrimProfileBlanks(value)) return;
      SetText(lines_[i], text);
      lines_[i].kept = false;
      changed_ = true;
      return;
    }
  }
  // After the first copy's last line that is not blank.
  size_t last = copies[0].first;
  for (size_t i = copies[0].first + 1; i < copies[0].second; ++i)
    if (!TrimProfileBlanks(lines_[i].text).empty()) last = i;
  Insert(last + 1, {text});
}

void TIniDocument::SetEntries(const std::string& section, const std::vector<std::string>& texts) {
  const auto copies = Sections(section);
  if (copies.empty()) {
    if (!texts.empty()) Append(section, texts);
    return;
  }
  const auto erase = [&](size_t from, size_t to) {
    lines_.erase(lines_.begin() + At(from), lines_.begin() + At(to));
    changed_ = true;
  };
  // Whether the section from `header` to `end` holds nothing but blank lines.
  const auto empty = [&](size_t header, size_t end) {
    for (size_t i = header + 1; i < end; ++i)
      if (!TrimProfileBlanks(lines_[i].text).empty()) return false;
    return true;
  };
  // The later copies, last first, so that the indexes before them stay.
  for (size_t c = copies.size(); c-- > 1;) {
    auto [header, end] = copies[c];
    for (size_t i = end; i-- > header + 1;) {
      const TParsed& line = lines_[i].parsed;
      if (line.key && !line.comment) {
        erase(i, i + 1);
        --end;
      }
    }
    if (empty(header, end)) erase(header, header + 1);
  }
  const auto [header, end] = copies[0];
  std::vector<size_t> entries;
  for (size_t i = header + 1; i < end; ++i) {
    const TParsed& line = lines_[i].parsed;
    if (line.key && !line.comment) entries.push_back(i);
  }
  for (size_t k = 0; k < std::min(entries.size(), texts.size()); ++k) {
    TLine& line = lines_[entries[k]];
    const TParsed& now = line.parsed;
    const TParsed wanted = Parse(texts[k]);
    if (now.equals == wanted.equals && now.name == wanted.name && now.value == wanted.value)
      continue;
    SetText(line, texts[k]);
    line.kept = false;
    changed_ = true;
  }
  if (texts.size() > entries.size()) {
    const size_t after = entries.empty() ? header : entries.back();
    Insert(after + 1, std::vector<std::string>(texts.begin() + At(entries.size()), texts.end()));
    return;
  }
  size_t last = end;
  for (size_t k = entries.size(); k-- > texts.size();) {
    erase(entries[k], entries[k] + 1);
    --last;
  }
  if (texts.empty() && empty(header, last)) erase(header, header + 1);
}

bool TIniDocument::Encode(TTextEncoding encoding, unsigned codePage, bool keep,
                          std::string& out) const {
  out.assign(MarkOf(encoding));
  for (size_t i = 0; i < lines_.size(); ++i) {
    const TLine& line = lines_[i];
    // A written file ends with a line break, so that a complete copy can be told from a part.
    const bool endless = i + 1 == lines_.size() && line.brk.empty();
    if (keep && line.kept) {
      out += line.bytes;
      if (endless && !EncodeText(encoding, codePage, lineBreak_, out)) return false;
    } else if (!EncodeText(encoding, codePage, line.text + (endless ? lineBreak_ : line.brk),
                           out)) {
      return false;
    }
  }
  return true;
}

TIniDocument::TBytes TIniDocument::Bytes(const TCodePages& pages) const {
  TBytes result;
  if (!changed_) {
    result.bytes = original_;
    result.encoding = encoding_;
    return result;
  }
  TWriteFacts facts;
  facts.read = encoding_;
  facts.newFile = newFile_;
  facts.ascii = true;
  facts.fitsAnsi = pages.ansi == 932;
  const bool legacy932 = encoding_ == TTextEncoding::Legacy && codePage_ == 932;
  std::string scratch;
  for (const TLine& line : lines_) {
    facts.ascii = facts.ascii && line.decodable && IsAscii(line.text);
    facts.undecodable = facts.undecodable || !line.decodable;
    // Lines kept in CP932 keep their bytes; every other one must go into it and back.
    if (facts.fitsAnsi && !(legacy932 && line.kept))
      facts.fitsAnsi = EncodeText(TTextEncoding::Legacy, 932, line.text, scratch);
  }
  TTextEncoding target = WritingEncoding(facts, pages);
  unsigned codePage = codePage_;
  if (target == TTextEncoding::Legacy && !facts.ascii)
    codePage = pages.ansi == 932 && facts.fitsAnsi ? 932u : pages.LegacyOrUtf8();
  bool keep = !newFile_ && target == encoding_ &&
              (target != TTextEncoding::Legacy || facts.ascii || codePage == codePage_ ||
               (!codePage_ && codePage == 65001u));
  bool written = Encode(target, codePage, keep, result.bytes);
  // Unmarked bytes must read back in this same encoding (each line already goes into it and
  // back as itself).
  if (written && target == TTextEncoding::Legacy && !facts.ascii)
    written = ReadingEncoding(result.bytes, pages) == TTextEncoding::Legacy;
  if (!written) {
    target = TTextEncoding::Utf16Le;
    keep = encoding_ == target;
    Encode(target, 0, keep, result.bytes);
  }
  result.encoding = target;
  result.lossy = facts.undecodable && !keep;
  return result;
}

void TIniDocument::Saved(const TBytes& written, const TCodePages& pages) {
  if (written.encoding != encoding_ || newFile_) {
    // The bytes read back in the encoding they were written in (Bytes sees to it).
    *this = TIniDocument(written.bytes, written.encoding, pages.legacy);
    return;
  }
  // The same encoding: each line is what it was written as.
  for (size_t i = 0; i < lines_.size(); ++i) {
    TLine& line = lines_[i];
    if (line.brk.empty() && i + 1 == lines_.size()) {
      line.brk = lineBreak_;
      if (line.kept) EncodeText(encoding_, codePage_, lineBreak_, line.bytes);
    }
    if (line.kept) continue;
    line.bytes.clear();
    EncodeText(encoding_, codePage_, line.text + line.brk, line.bytes);
    line.kept = true;
  }
  original_ = written.bytes;
  changed_ = false;
}
