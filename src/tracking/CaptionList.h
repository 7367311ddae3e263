#pragma once
// The caption rule lists' types: exact captions (TIECaptionList) and patterns (TIEPatternList).
#include <string>
#include <vector>
#include "tracking/CaptionFold.h"
#include "ui/StringList.h"

// A rule list of exact captions, in their rule form: every control character (bytes below 0x20)
// is a blank there, since one line of the settings file cannot hold a caption with a line break.
// Rules are added in that form and probes are compared in it, so a rule matches the same windows
// before and after it went through the file. Lookups use the one comparison of captions
// (CaptionFold.h); the first equal entry wins. Each change counts in Generation(), so that what
// was decided by the list can be kept until it changes.
class TIECaptionList : private TStringList {
public:
  // Every change goes through the operations below, which keep the folded forms in step.
  using TStringList::Count;
  using TStringList::Strings;
  static std::string RuleForm(const std::string& caption);

  int Add(const std::string& caption);
  void SetStrings(int index, const std::string& caption);
  void Delete(int index);
  void Clear();
  // The first entry equal to the caption, or -1.
  int IndexOf(const std::string& caption) const;
  // The entry's folded form.
  const std::wstring& Folded(int index) const { return folded_[static_cast<size_t>(index)]; }
  // The first entry that decides a window of this caption: equal to its display caption, or to
  // its legacy form (a rule stored by an earlier version); -1 when none.
  int Match(const TCaptionKey& key) const;
  unsigned long Generation() const { return generation_; }

protected:
  std::vector<std::wstring> folded_;
  unsigned long generation_ = 0;
};

// A rule list of patterns: "*" any run of characters, "?" one, matched against the whole display
// caption in the folded form. Stored, added and compared for duplicates as exact captions are.
class TIEPatternList : public TIECaptionList {
public:
  // The first pattern that the window's display caption matches, or -1.
  int Match(const TCaptionKey& key) const;
};
