/*
 * Keeps each string twice, in UTF-8 for callers and in UTF-16 for lookups, in two vectors with
 * matching indexes. Every change must touch both, which lets IndexOf convert just the probe before
 * it scans from the front. Indexes passed in are checked first, so a bad one throws before
 * anything changes.
 */
#include "ui/StringList.h"
#include <windows.h>
#include "ui/Exceptions.h"
#include "ui/Language.h"
#include "ui/Text.h"

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw ERangeError(FormatMessageText(UiTexts().ListIndexOutOfBounds, std::to_string(index)));
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void TStringList::SetStrings(int index, const std::string& value) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)] = value;
  wide_[static_cast<size_t>(index)] = Widen(value);
}

int TStringList::Add(const std::string& value) {
  items_.push_back(value);
  wide_.push_back(Widen(value));
  return Count() - 1;
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  wide_.erase(wide_.begin() + index);
}

bool TStringList::SameWideText(const std::wstring& a, const std::wstring& b) {
  const int aLength = static_cast<int>(a.size()), bLength = static_cast<int>(b.size());
  // Both tests must pass: the first applies the locale's rules, and the second compares UTF-16
  // units apart from case, so "a" equals "A" but characters without weight still count.
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), aLength, b.data(),
                        bLength) == CSTR_EQUAL &&
         CompareStringOrdinal(a.data(), aLength, b.data(), bLength, TRUE) == CSTR_EQUAL;
}

bool TStringList::SameText(const std::string& a, const std::string& b) {
  return SameWideText(Widen(a), Widen(b));
}

int TStringList::IndexOf(const std::string& probe) const {
  const std::wstring wide = Widen(probe);
  for (int i = 0; i < Count(); ++i)
    if (SameWideText(wide_[static_cast<size_t>(i)], wide)) return i;
  return -1;
}
