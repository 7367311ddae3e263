#include "tracking/CaptionFold.h"
#include <windows.h>
#include "ui/Text.h"

namespace {
const std::wstring& UserLocaleName() {
  static const std::wstring name = [] {
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    return GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH) > 0 ? std::wstring(buffer)
                                                                        : std::wstring();
  }();
  return name;
}

std::wstring Normalized(std::wstring_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // The estimate can be short for a few characters that decompose; then it is asked again.
  int capacity = NormalizeString(NormalizationC, text.data(), size, nullptr, 0);
  for (int attempt = 0; capacity > 0 && attempt < 4; ++attempt) {
    std::wstring out(static_cast<size_t>(capacity), L'\0');
    const int length = NormalizeString(NormalizationC, text.data(), size, out.data(), capacity);
    if (length > 0) {
      out.resize(static_cast<size_t>(length));
      return out;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    capacity = -length > capacity ? -length : capacity * 2;
  }
  return std::wstring(text);  // not well-formed: compared as it is
}

std::wstring Lowered(const std::wstring& text) {
  if (text.empty()) return text;
  const wchar_t* locale =
      UserLocaleName().empty() ? LOCALE_NAME_USER_DEFAULT : UserLocaleName().c_str();
  const DWORD flags = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
  const int size = static_cast<int>(text.size());
  const int length =
      LCMapStringEx(locale, flags, text.data(), size, nullptr, 0, nullptr, nullptr, 0);
  if (length <= 0) return text;
  std::wstring out(static_cast<size_t>(length), L'\0');
  if (LCMapStringEx(locale, flags, text.data(), size, out.data(), length, nullptr, nullptr, 0) <= 0)
    return text;
  return out;
}
}  // namespace

std::wstring FoldWide(std::wstring_view caption) {
  std::wstring folded = Lowered(Normalized(caption));
  // The Greek final sigma is the lower case of Σ at a word's end: the mapping of one character
  // at a time cannot tell, so both lower-case sigmas are one letter here ("ΝΕΟΣ" is "νεος").
  for (wchar_t& c : folded)
    if (c == L'\u03C2') c = L'\u03C3';
  return folded;
}

std::wstring FoldCaption(std::string_view caption) { return FoldWide(Widen(caption)); }

bool SameCaption(std::string_view a, std::string_view b) {
  return FoldCaption(a) == FoldCaption(b);
}

namespace {
size_t CharLength(std::wstring_view text, size_t at) {
  return at + 1 < text.size() && IS_HIGH_SURROGATE(text[at]) && IS_LOW_SURROGATE(text[at + 1]) ? 2
                                                                                               : 1;
}
}  // namespace

bool FoldedPatternMatches(std::wstring_view pattern, std::wstring_view text) {
  // The greedy walk with one point to come back to: the last '*' and where its run ended.
  size_t p = 0, t = 0;
  size_t starAt = std::wstring_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      starAt = p++;
      starText = t;
    } else if (p < pattern.size() && pattern[p] == L'?') {
      ++p;
      t += CharLength(text, t);
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (starAt != std::wstring_view::npos) {
      p = starAt + 1;
      starText += CharLength(text, starText);
      t = starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

bool PatternTakesEverything(std::string_view pattern) {
  return pattern.find('*') != std::string_view::npos &&
         pattern.find_first_not_of("*?") == std::string_view::npos;
}
