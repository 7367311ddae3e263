#pragma once
// The caption rule lists' type.
#include <string>
#include "ui/StringList.h"

// The rule-list type: the string list's matching rule (whole strings, letter case ignored,
// first match wins, texts that differ in more than letter case never equal), applied to
// captions in their rule form: every control character (bytes below 0x20) is a blank there, since
// one line of the settings file cannot hold a caption with a line break. Rules are added in that
// form and probes are compared in it, so a rule matches the same windows before and after it went
// through the file.
class TIECaptionList : public TStringList {
public:
  static std::string RuleForm(const std::string& caption);

  int Add(const std::string& caption) { return TStringList::Add(RuleForm(caption)); }
  void SetStrings(int index, const std::string& caption) {
    TStringList::SetStrings(index, RuleForm(caption));
  }
  int IndexOf(const std::string& caption) const { return TStringList::IndexOf(RuleForm(caption)); }
};
