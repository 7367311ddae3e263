/*
 * Turns Windows error codes and "%s" patterns into text for messages.
 */
#include "ui/Exceptions.h"
#include <windows.h>
#include "ui/Language.h"
#include "ui/Text.h"

EInvalidCast::EInvalidCast() : Exception(UiTexts().InvalidCast) {}

std::string SystemErrorText(unsigned long error) {
  wchar_t* buffer = nullptr;
  // Windows allocates the buffer, hence LocalFree below; inserts such as %1 stay as they are,
  // since no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  for (wchar_t& c : text)
    if (c == L'\r' || c == L'\n') c = L' ';
  // "Access is denied.\r\n" ends as "Access is denied"; a code without a text gives its decimal
  // number.
  while (!text.empty() && (text.back() == L' ' || text.back() == L'.' || text.back() == L'\x3002'))
    text.pop_back();
  return text.empty() ? std::to_string(error) : Narrow(text);
}

std::string FormatMessageText(const std::string& pattern, const std::string& argument) {
  std::string result = pattern;
  // Only the first "%s" is replaced.
  const auto at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, argument);
  return result;
}
