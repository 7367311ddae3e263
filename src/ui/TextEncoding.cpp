#include "ui/TextEncoding.h"
#include <windows.h>
#include <vector>
#include "ui/Text.h"

namespace {
const char kUtf8Mark[] = "\xEF\xBB\xBF";

// Reads strict UTF-8 and hands each character to `visit`. False when a byte is not UTF-8.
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
    visit(code);
    i += length;
  }
  return true;
}

std::wstring FromCodePage(unsigned codePage, std::string_view bytes, bool strict, bool& ok) {
  ok = true;
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  int length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
  if (length <= 0) {
    ok = false;
    length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
  }
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, ok ? flags : 0, bytes.data(), size, wide.data(), length);
  return wide;
}

bool IsValidIn(unsigned codePage, std::string_view bytes) {
  bool ok = true;
  FromCodePage(codePage, bytes, true, ok);
  return ok;
}

// How odd a character is in text a person wrote.
int CharacterOddness(char32_t c) {
  if (c < 0x80) return 0;
  if (c < 0xA0) return 5;                  // C1 controls
  if (c <= 0x17F) return 0;                // Latin-1, Latin Extended-A
  if (c >= 0x1A0 && c <= 0x1B0) return 0;  // Vietnamese horned letters
  if (c >= 0x218 && c <= 0x21B) return 0;  // Romanian comma letters
  if (c <= 0x24F) return 2;                // the rest of Latin Extended-B
  if (c <= 0x2FF) return 1;                // IPA, modifier letters (ʻ)
  if (c <= 0x36F) return 1;                // combining marks (NFD text)
  if (c >= 0x386 && c <= 0x3CE) return 0;  // Greek letters
  if (c <= 0x3FF) return 2;
  if (c <= 0x45F) return 0;  // Cyrillic
  if (c <= 0x52F) return 2;
  if (c >= 0x531 && c <= 0x6FF) return 0;  // Armenian, Hebrew, Arabic
  if (c >= 0x900 && c <= 0xDFF) return 0;  // the Indic scripts
  if (c >= 0xE00 && c <= 0xEFF) return 0;  // Thai, Lao
  if (c < 0x1E00) return 1;
  if (c <= 0x1EFF) return 0;                 // Latin Extended Additional (Vietnamese)
  if (c <= 0x1FFF) return 1;                 // Greek Extended
  if (c <= 0x206F) return 0;                 // punctuation, joiners
  if (c >= 0x20A0 && c <= 0x20CF) return 0;  // currency
  if (c >= 0x2100 && c <= 0x21FF) return 0;  // letterlike signs, arrows
  if (c >= 0x2460 && c <= 0x24FF) return 0;  // enclosed numbers
  if (c >= 0x2500 && c <= 0x27BF) return 0;  // boxes, shapes, symbols, dingbats
  if (c >= 0x2800 && c <= 0x28FF) return 3;  // Braille
  if (c <= 0x2BFF) return 1;
  if (c >= 0x2E80 && c <= 0x2FFF) return 3;  // radicals
  if (c >= 0x3000 && c <= 0x30FF) return 0;  // CJK punctuation, kana
  if (c <= 0x33FF) return 1;
  if (c <= 0x4DBF) return 3;                 // CJK Extension A
  if (c <= 0x9FFF) return 0;                 // CJK ideographs
  if (c <= 0xABFF) return 3;                 // Yi, Saurashtra, ...
  if (c >= 0xAC00 && c <= 0xD7A3) return 0;  // Hangul
  if (c >= 0xE000 && c <= 0xF8FF) return 4;  // private use
  if (c >= 0xF900 && c <= 0xFAFF) return 2;  // compatibility ideographs
  if (c >= 0xFE00 && c <= 0xFE0F) return 0;  // variation selectors
  if (c >= 0xFF00 && c <= 0xFFEF) return 0;  // full-width and half-width forms
  if (c <= 0xFFFF) return 2;
  if (c >= 0x1F000 && c <= 0x1FAFF) return 0;  // emoji
  if (c >= 0xF0000) return 4;                  // private use planes
  return 2;
}

bool IsHalfWidthKana(char32_t c) { return c >= 0xFF61 && c <= 0xFF9F; }

// The kinds of characters whose neighbourhood tells: half-width kana stand in runs of their own
// or beside blanks, digits and punctuation, hardly ever glued to a letter or an ideograph.
enum class TKind { Other, Letter, HalfKana, Wide };

int Neighbours(TKind previous, TKind next) {
  const auto glued = [](TKind a, TKind b) {
    return a == TKind::HalfKana && (b == TKind::Letter || b == TKind::Wide);
  };
  return glued(previous, next) || glued(next, previous) ? 1 : 0;
}

bool IsAsciiLetter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// A double-byte character of CP932 by its place in the code table: the common part of JIS X 0208
// (kana, symbols, the first level of ideographs) is ordinary text, the second level less so, the
// NEC and IBM extensions rare, the user-defined area never written by chance.
int Cp932Oddness(unsigned lead, unsigned trail, char32_t c) {
  const unsigned code = lead << 8 | trail;
  if (lead <= 0x84) {
    if ((c >= 0x391 && c <= 0x3C9) || (c >= 0x410 && c <= 0x451)) return 1;
    return c >= 0x2500 && c <= 0x257F ? 1 : 0;
  }
  if (lead == 0x87) return 1;
  if (lead >= 0x88 && code <= 0x9872) return 0;
  if (lead <= 0x9F || (lead >= 0xE0 && lead <= 0xEA)) return 1;
  if (lead >= 0xF0 && lead <= 0xF9) return 4;
  return 2;
}
}  // namespace

TCodePages TCodePages::System() {
  TCodePages pages;
  pages.ansi = GetACP();
  pages.legacy = pages.ansi;
  if (pages.ansi == CP_UTF8) {
    DWORD value = 0;
    pages.legacy =
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&value), sizeof(value) / sizeof(wchar_t))
            ? value
            : 0;
    if (pages.legacy == CP_UTF8 || (pages.legacy && !IsValidCodePage(pages.legacy)))
      pages.legacy = 0;
  }
  return pages;
}

bool IsDoubleByteCodePage(unsigned codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

bool IsUtf8(std::string_view bytes) {
  return ForEachUtf8(bytes, [](char32_t) {});
}

bool IsAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string_view MarkOf(TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::Utf8Mark:
      return kUtf8Mark;
    case TTextEncoding::Utf16Le:
      return "\xFF\xFE";
    case TTextEncoding::Utf16Be:
      return "\xFE\xFF";
    default:
      return std::string_view();
  }
}

int Utf8Oddness(std::string_view bytes) {
  int oddness = 0;
  TKind previous = TKind::Other;
  char32_t last = 0;
  ForEachUtf8(bytes, [&](char32_t c) {
    const int odd = CharacterOddness(c);
    oddness += odd;
    // Two letters of one alphabet in a row (Greek, Cyrillic, Hebrew, Arabic, the Indic scripts,
    // Thai) make a word; CP932 text read as UTF-8 gives such letters one at a time, from a
    // half-width kana and the byte after it.
    if (odd == 0 && c >= 0x370 && c <= 0xEFF && last >= 0x370 && (c >> 7) == (last >> 7)) --oddness;
    last = odd == 0 ? c : 0;
    const TKind kind = IsHalfWidthKana(c) ? TKind::HalfKana
                       : IsAsciiLetter(c) ? TKind::Letter
                       : c >= 0x3000      ? TKind::Wide
                                          : TKind::Other;
    oddness += Neighbours(previous, kind);
    previous = kind;
  });
  return oddness;
}

int LegacyOddness(std::string_view bytes, unsigned codePage) {
  int oddness = 0;
  TKind previous = TKind::Other;
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const size_t length =
        lead >= 0x80 && IsDBCSLeadByteEx(codePage, lead) && i + 1 < bytes.size() ? 2 : 1;
    bool ok = true;
    const std::wstring wide = FromCodePage(codePage, bytes.substr(i, length), true, ok);
    const char32_t c = ok && wide.size() == 1 ? wide[0] : 0xFFFD;
    TKind kind = TKind::Other;
    if (!ok) {
      oddness += 5;
    } else if (length == 2) {
      kind = TKind::Wide;
      oddness += codePage == 932 ? Cp932Oddness(lead, static_cast<unsigned char>(bytes[i + 1]), c)
                                 : CharacterOddness(c) + ((c >= 0x391 && c <= 0x451) ? 1 : 0);
    } else {
      kind = IsHalfWidthKana(c) ? TKind::HalfKana : IsAsciiLetter(c) ? TKind::Letter : TKind::Other;
      oddness += CharacterOddness(c);
    }
    oddness += Neighbours(previous, kind);
    previous = kind;
    i += length;
  }
  return oddness;
}

TTextEncoding ReadingEncoding(std::string_view bytes, const TCodePages& pages) {
  if (bytes.substr(0, 3) == kUtf8Mark) return TTextEncoding::Utf8Mark;
  if (bytes.substr(0, 2) == "\xFF\xFE") return TTextEncoding::Utf16Le;
  if (bytes.substr(0, 2) == "\xFE\xFF") return TTextEncoding::Utf16Be;
  if (IsAscii(bytes) || !IsUtf8(bytes)) return TTextEncoding::Legacy;
  if (!IsDoubleByteCodePage(pages.legacy) || !IsValidIn(pages.legacy, bytes))
    return TTextEncoding::Utf8;
  return Utf8Oddness(bytes) < LegacyOddness(bytes, pages.legacy) ? TTextEncoding::Utf8
                                                                 : TTextEncoding::Legacy;
}

bool DecodeText(TTextEncoding encoding, unsigned codePage, std::string_view bytes,
                std::string& text) {
  if (encoding == TTextEncoding::Legacy && codePage && codePage != CP_UTF8) {
    bool ok = true;
    text = Narrow(FromCodePage(codePage, bytes, true, ok));
    return ok;
  }
  if (encoding == TTextEncoding::Utf16Le || encoding == TTextEncoding::Utf16Be) {
    const bool bigEndian = encoding == TTextEncoding::Utf16Be;
    std::wstring units(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < units.size(); ++i) {
      const auto first = static_cast<unsigned char>(bytes[2 * i]);
      const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
      units[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    text = Narrow(units);
    // An odd last byte, or a surrogate without its pair, is no character.
    return bytes.size() % 2 == 0 && Widen(text) == units;
  }
  if (IsUtf8(bytes)) {
    text.assign(bytes);
    return true;
  }
  text = Narrow(Widen(bytes));
  return false;
}

bool EncodeText(TTextEncoding encoding, unsigned codePage, std::string_view text,
                std::string& bytes) {
  if (encoding == TTextEncoding::Utf16Le || encoding == TTextEncoding::Utf16Be) {
    for (wchar_t unit : Widen(text)) {
      const auto value = static_cast<unsigned>(unit);
      const char low = static_cast<char>(value & 0xFF), high = static_cast<char>(value >> 8);
      bytes.push_back(encoding == TTextEncoding::Utf16Be ? high : low);
      bytes.push_back(encoding == TTextEncoding::Utf16Be ? low : high);
    }
    return true;
  }
  if (encoding != TTextEncoding::Legacy || !codePage || codePage == CP_UTF8 || IsAscii(text)) {
    bytes += text;
    return true;
  }
  const std::wstring wide = Widen(text);
  const int size = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                         0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  std::string encoded(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, encoded.data(), length,
                      nullptr, &usedDefault);
  bool ok = true;
  // A character given only as a look-alike, or one that reads back as another, does not fit.
  if (usedDefault || FromCodePage(codePage, encoded, true, ok) != wide || !ok) return false;
  bytes += encoded;
  return true;
}

TTextEncoding WritingEncoding(const TWriteFacts& facts, const TCodePages& pages) {
  switch (facts.read) {
    case TTextEncoding::Utf16Le:
    case TTextEncoding::Utf16Be:
      return facts.read;
    case TTextEncoding::Utf8Mark:
      return TTextEncoding::Utf16Le;
    default:
      break;
  }
  if (facts.ascii) return TTextEncoding::Legacy;
  if (pages.ansi == 932 && (facts.newFile || facts.read == TTextEncoding::Legacy) && facts.fitsAnsi)
    return TTextEncoding::Legacy;
  if (!pages.legacy && facts.undecodable) return TTextEncoding::Legacy;
  return TTextEncoding::Utf16Le;
}
