/*
 * Exception types that carry a message, an error code and the file and line they are given. The
 * derived constructors only compose the message, mostly from the system's text for the code, and
 * leave storage to the base class.
 */
#include "duvoz/exception.h"

#include <cerrno>
#include <cstring>

#include "errtext.h"

namespace duvoz {

// Null pointers become empty text, since a string can't be built from them.
Exception::Exception(const char* message, int code, const char* file, int line)
    : message_(message ? message : ""), code_(code), file_(file ? file : ""), line_(line) {}

Exception::~Exception() = default;
Exception::Exception(const Exception&) = default;
Exception& Exception::operator=(const Exception&) = default;

const char* Exception::what() const noexcept { return message_.c_str(); }

// errno is taken before anything else runs, so nothing in between can change it.
NativeError::NativeError(const char* file, int line) : NativeError(errno, file, line) {}

NativeError::NativeError(int code, const char* file, int line)
    : Exception(detail::ErrorText(code).c_str(), code, file, line) {}

namespace {
std::string WithErrorText(const char* what, int code) {
  std::string text = what;
  // Code 0 adds nothing, so a LockError with it reads just "lock error"; another code adds a colon
  // and its text.
  if (code != 0) text += ": " + detail::ErrorText(code);
  return text;
}
}  // namespace

LockError::LockError(int code, const char* file, int line)
    : Exception(WithErrorText("lock error", code).c_str(), code, file, line) {}

ResourceError::ResourceError(int code, const char* file, int line)
    : Exception(WithErrorText("resource error", code).c_str(), code, file, line) {}

OutOfRangeError::OutOfRangeError(const char* file, int line) : Exception("out of range", 0, file, line) {}

}  // namespace duvoz
