#include "ui/Exceptions.h"
#include "ui/Language.h"

EInvalidCast::EInvalidCast() : Exception(UiTexts().InvalidCast) {}

std::string FormatMessageText(const std::string& pattern, const std::string& argument) {
  std::string result = pattern;
  const auto at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, argument);
  return result;
}
