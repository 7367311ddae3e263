#pragma once
// The errors the program raises. Messages are UTF-8 text in the user's language; they reach the
// user only through TApplication::HandleException.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// An index outside the valid range of a list.
class ERangeError : public Exception {
public:
  using Exception::Exception;
};

// An object used as a type it is not (a component whose owner must be a form).
class EInvalidCast : public Exception {
public:
  EInvalidCast();
};

// A settings file that cannot be written or read, with the system's error code of the call that
// failed (0 when there is none): it tells one cause of failure from another. Detail is the
// message with the system's reason in it, for a box that must say why.
class EIniFileException : public Exception {
public:
  explicit EIniFileException(const std::string& message, unsigned long error = 0,
                             const std::string& detail = std::string())
      : Exception(message), error_(error), detail_(detail.empty() ? message : detail) {}
  unsigned long Error() const { return error_; }
  const std::string& Detail() const { return detail_; }

private:
  unsigned long error_;
  std::string detail_;
};

// A registry operation that failed.
class ERegistryException : public Exception {
public:
  using Exception::Exception;
};

// The system's message for an error code (FormatMessageW, in the user's language), on one line,
// without a closing full stop; the code in decimal where the system has no message for it.
std::string SystemErrorText(unsigned long error);

// "%s"-style formatting of one string argument, as the error texts use it.
std::string FormatMessageText(const std::string& pattern, const std::string& argument);
