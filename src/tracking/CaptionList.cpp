#include "tracking/CaptionList.h"

std::string TIECaptionList::RuleForm(const std::string& caption) {
  std::string form = caption;
  // No byte of a UTF-8 character beyond ASCII lies below 0x20, so each such byte is a character.
  for (char& c : form)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return form;
}
