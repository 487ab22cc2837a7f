#pragma once
#include <exception>
#include <string>

#include "duvoz/export.h"

namespace duvoz {

// Base of the library's exceptions: a message, a numeric code (the system error number for
// system failures) and the file and line that raised it.
class QUICK_API Exception : public std::exception {
 public:
  ~Exception() override;
  Exception(const Exception&);
  Exception& operator=(const Exception&);

  const char* what() const noexcept override;
  const char* getMessage() const noexcept { return what(); }
  int getCode() const noexcept { return code_; }
  const char* getFile() const noexcept { return file_.c_str(); }
  int getLine() const noexcept { return line_; }

 protected:
  Exception(const char* message, int code, const char* file, int line);

 private:
  std::string message_;
  int code_;
  std::string file_;
  int line_;
};

// A failed system call: the text and number of errno as it was at construction.
class QUICK_API NativeError : public Exception {
 public:
  explicit NativeError(const char* file = "", int line = 0);

 private:
  NativeError(int code, const char* file, int line);
};

class QUICK_API LockError : public Exception {
 public:
  explicit LockError(int code = 0, const char* file = "", int line = 0);
};

class QUICK_API ResourceError : public Exception {
 public:
  explicit ResourceError(int code = 0, const char* file = "", int line = 0);
};

class QUICK_API OutOfRangeError : public Exception {
 public:
  explicit OutOfRangeError(const char* file = "", int line = 0);
};

}  // namespace duvoz
