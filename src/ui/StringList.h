#pragma once
// An ordered list of 8-bit strings, never sorted, duplicates allowed. Lookups compare whole
// strings with the user's locale, ignoring letter case; the first equal entry wins.
#include <string>
#include <vector>
#include "ui/Component.h"

class TStringList : public TObject {
public:
  TStringList() = default;
  ~TStringList() override = default;

  int Count() const { return static_cast<int>(items_.size()); }
  // The string at an index; an index outside 0..Count-1 raises ERangeError.
  const std::string& Strings(int index) const;
  void SetStrings(int index, const std::string& value);
  // Appends and returns the new index.
  int Add(const std::string& value);
  void Delete(int index);
  void Clear() {
    items_.clear();
    wide_.clear();
  }
  // The index of the first entry equal to the probe apart from letter case, or -1.
  int IndexOf(const std::string& probe) const;

  // Equality of the lookup: letter case ignored, as the user's locale compares text
  // (CompareStringW, NORM_IGNORECASE), and nothing else: texts that the locale's comparison takes
  // as equal although they differ in more than letter case (symbols and emoji that it gives no
  // weight, such as "🎁" and "🎉") are not equal.
  static bool SameText(const std::string& a, const std::string& b);

private:
  static bool SameWideText(const std::wstring& a, const std::wstring& b);
  void CheckIndex(int index) const;
  std::vector<std::string> items_;
  std::vector<std::wstring> wide_;  // items_ in UTF-16, for the lookup
};
