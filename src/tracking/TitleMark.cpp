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

// The caption of a title: the title in UTF-8, cut where the rules of earlier versions, which read
// titles in the ANSI code page into 255 bytes with the zero, cut it: after the last whole
// character whose ANSI form still ends within 254 bytes (a character that the code page lacks
// counts as its one-byte replacement there). A rule stored then matches the same windows now.
std::string CaptionOf(const std::wstring& title) {
  constexpr int kAnsiLimit = 254;
  const auto ansiBytes = [](const wchar_t* text, size_t length) {
    return WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                               nullptr);
  };
  if (ansiBytes(title.data(), title.size()) <= kAnsiLimit) return Narrow(title);
  size_t end = 0;
  int bytes = 0;
  while (end < title.size()) {
    const size_t step =
        IS_HIGH_SURROGATE(title[end]) && end + 1 < title.size() && IS_LOW_SURROGATE(title[end + 1])
            ? 2
            : 1;
    const int more = ansiBytes(title.data() + end, step);
    if (bytes + more > kAnsiLimit) break;
    bytes += more;
    end += step;
  }
  return Narrow(std::wstring_view(title.data(), end));
}
