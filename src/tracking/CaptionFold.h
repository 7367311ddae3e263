#pragma once
// The one comparison of captions that every rule, lookup and row uses: both sides in Unicode
// normal form C, then in lower case by the user locale's own casing rules, then compared code
// unit for code unit. Width and kana type count, and so does everything beyond letter case.
// Patterns ("*" any run of characters, "?" one character) match on the same folded form.
#include <string>
#include <string_view>

// The caption in its folded form (UTF-16).
std::wstring FoldCaption(std::string_view caption);
std::wstring FoldWide(std::wstring_view caption);
bool SameCaption(std::string_view a, std::string_view b);

// What a window's caption is compared in: its display caption folded, and the folded display
// caption of its legacy form (the title as earlier versions read it, see LegacyCaptionOf), which
// an exact rule also matches.
struct TCaptionKey {
  std::wstring display;
  std::wstring legacy;
  bool operator==(const TCaptionKey&) const = default;
};

// Both folded: the whole text matches the pattern ('*' any run of characters, '?' one character,
// a surrogate pair being one).
bool FoldedPatternMatches(std::wstring_view pattern, std::wstring_view text);
// The pattern is wildcards only, one '*' at least ("*", "**", "*?*"): it matches every caption
// (of a few characters or more), so such a rule would decide every window.
bool PatternTakesEverything(std::string_view pattern);
