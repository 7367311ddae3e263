#include "tracking/CaptionList.h"

std::string TIECaptionList::RuleForm(const std::string& caption) {
  std::string form = caption;
  // No byte of a UTF-8 character beyond ASCII lies below 0x20, so each such byte is a character.
  for (char& c : form)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return form;
}

int TIECaptionList::Add(const std::string& caption) {
  const std::string form = RuleForm(caption);
  folded_.push_back(FoldCaption(form));
  ++generation_;
  return TStringList::Add(form);
}

void TIECaptionList::SetStrings(int index, const std::string& caption) {
  const std::string form = RuleForm(caption);
  TStringList::SetStrings(index, form);
  folded_[static_cast<size_t>(index)] = FoldCaption(form);
  ++generation_;
}

void TIECaptionList::Delete(int index) {
  TStringList::Delete(index);
  folded_.erase(folded_.begin() + index);
  ++generation_;
}

void TIECaptionList::Clear() {
  TStringList::Clear();
  folded_.clear();
  ++generation_;
}

int TIECaptionList::IndexOf(const std::string& caption) const {
  const std::wstring probe = FoldCaption(RuleForm(caption));
  for (size_t i = 0; i < folded_.size(); ++i)
    if (folded_[i] == probe) return static_cast<int>(i);
  return -1;
}

int TIECaptionList::Match(const TCaptionKey& key) const {
  for (size_t i = 0; i < folded_.size(); ++i)
    if (folded_[i] == key.display || folded_[i] == key.legacy) return static_cast<int>(i);
  return -1;
}

int TIEPatternList::Match(const TCaptionKey& key) const {
  for (size_t i = 0; i < folded_.size(); ++i)
    if (FoldedPatternMatches(folded_[i], key.display)) return static_cast<int>(i);
  return -1;
}
