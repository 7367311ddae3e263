#include "tracking/TitleMark.h"
#include <cstdint>
#include "ui/Text.h"

const std::wstring kWideMark = L"* ";

bool StartsWithMark(const std::wstring& title) { return title.compare(0, 2, kWideMark) == 0; }

std::wstring Marked(const std::wstring& own) { return kWideMark + own; }

// What the title-marked property holds: a hash of the exact marked title written (FNV-1a over
// its UTF-16 code units), never 0, so that a later run takes the mark off only that title.
LONG TitleMarkValue(const std::wstring& marked) {
  uint32_t hash = 2166136261u;
  for (wchar_t unit : marked) {
    hash ^= static_cast<uint16_t>(unit);
    hash *= 16777619u;
  }
  return hash == 0 ? 1 : static_cast<LONG>(hash);
}

namespace {
constexpr int kAnsiLimit = 254;

int AnsiBytes(const wchar_t* text, size_t length) {
  return WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                             nullptr);
}

size_t StepAt(const std::wstring& text, size_t at) {
  return IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() && IS_LOW_SURROGATE(text[at + 1]) ? 2
                                                                                               : 1;
}

// Where earlier versions, which read titles in the ANSI code page into 255 bytes with the zero,
// cut a title: after the last whole character whose ANSI form still ends within 254 bytes (a
// character that the code page lacks counts as its one-byte replacement there).
size_t LegacyCut(const std::wstring& title) {
  if (AnsiBytes(title.data(), title.size()) <= kAnsiLimit) return title.size();
  size_t end = 0;
  int bytes = 0;
  while (end < title.size()) {
    const size_t step = StepAt(title, end);
    const int more = AnsiBytes(title.data() + end, step);
    if (bytes + more > kAnsiLimit) break;
    bytes += more;
    end += step;
  }
  return end;
}

char32_t CodePointAt(const std::wstring& text, size_t at) {
  if (StepAt(text, at) == 2)
    return 0x10000 + ((static_cast<char32_t>(text[at]) - 0xD800) << 10) +
           (static_cast<char32_t>(text[at + 1]) - 0xDC00);
  return text[at];
}

// The start of the code point that ends at `at`.
size_t PreviousStart(const std::wstring& text, size_t at) {
  return at >= 2 && IS_LOW_SURROGATE(text[at - 1]) && IS_HIGH_SURROGATE(text[at - 2]) ? at - 2
                                                                                      : at - 1;
}

bool InRange(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// A character that joins the one before it into one grapheme: combining marks (the platform's
// non-spacing class, and the blocks of combining marks, the kana voicing marks among them),
// joiners, variation selectors, skin-tone modifiers and emoji tags.
bool Extends(char32_t c) {
  if (c < 0x10000) {
    const wchar_t unit = static_cast<wchar_t>(c);
    WORD type = 0;
    if (GetStringTypeW(CT_CTYPE3, &unit, 1, &type) && (type & C3_NONSPACING) && c >= 0x300)
      return true;
  }
  return InRange(c, 0x0300, 0x036F) || InRange(c, 0x0483, 0x0489) || InRange(c, 0x1AB0, 0x1AFF) ||
         InRange(c, 0x1DC0, 0x1DFF) || InRange(c, 0x200C, 0x200D) || InRange(c, 0x20D0, 0x20FF) ||
         InRange(c, 0x3099, 0x309A) || InRange(c, 0xFE00, 0xFE0F) || InRange(c, 0xFE20, 0xFE2F) ||
         InRange(c, 0x1F3FB, 0x1F3FF) || InRange(c, 0xE0020, 0xE007F) ||
         InRange(c, 0xE0100, 0xE01EF);
}

bool RegionalIndicator(char32_t c) { return InRange(c, 0x1F1E6, 0x1F1FF); }

// Hangul syllable parts: leading consonant, vowel, trailing consonant, and the precomposed
// syllables (with a trailing consonant or without).
enum class THangul { none, l, v, t, lv, lvt };
THangul HangulPart(char32_t c) {
  if (InRange(c, 0x1100, 0x115F) || InRange(c, 0xA960, 0xA97C)) return THangul::l;
  if (InRange(c, 0x1160, 0x11A7) || InRange(c, 0xD7B0, 0xD7C6)) return THangul::v;
  if (InRange(c, 0x11A8, 0x11FF) || InRange(c, 0xD7CB, 0xD7FB)) return THangul::t;
  if (InRange(c, 0xAC00, 0xD7A3)) return (c - 0xAC00) % 28 == 0 ? THangul::lv : THangul::lvt;
  return THangul::none;
}

// A grapheme may end at `at` (between the code points on either side).
bool GraphemeBoundary(const std::wstring& text, size_t at) {
  if (at == 0 || at >= text.size()) return true;
  const char32_t next = CodePointAt(text, at);
  const size_t prevStart = PreviousStart(text, at);
  const char32_t prev = CodePointAt(text, prevStart);
  if (Extends(next) || prev == 0x200D) return false;
  if (RegionalIndicator(prev) && RegionalIndicator(next)) {
    // Flags pair up from the start of their run.
    size_t run = 0;
    for (size_t i = prevStart;; i = PreviousStart(text, i)) {
      if (!RegionalIndicator(CodePointAt(text, i))) break;
      ++run;
      if (i == 0) break;
    }
    return run % 2 == 0;
  }
  const THangul a = HangulPart(prev), b = HangulPart(next);
  if (a == THangul::l && b != THangul::none && b != THangul::t) return false;
  if ((a == THangul::lv || a == THangul::v) && (b == THangul::v || b == THangul::t)) return false;
  if ((a == THangul::lvt || a == THangul::t) && b == THangul::t) return false;
  return true;
}
}  // namespace

// The caption of a title: the title in UTF-8, cut where earlier versions cut it (see LegacyCut),
// so that a rule stored then matches the same windows now; where that cut would split a grapheme
// (a letter and its combining mark, an emoji sequence), at the grapheme's start.
std::string CaptionOf(const std::wstring& title) {
  size_t end = LegacyCut(title);
  while (end > 0 && !GraphemeBoundary(title, end)) end = PreviousStart(title, end);
  return Narrow(std::wstring_view(title.data(), end));
}

std::string LegacyCaptionOf(const std::wstring& title) {
  const size_t end = LegacyCut(title);
  if (end == 0) return std::string();
  const int bytes = AnsiBytes(title.data(), end);
  std::string ansi(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, title.data(), static_cast<int>(end), ansi.data(), bytes, nullptr,
                      nullptr);
  const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, wide.data(), units);
  return Narrow(wide);
}
