#pragma once
#include <cstddef>
#include <string>

#include "duvoz/export.h"

namespace util {

// Converts byte strings between one fixed pair of encodings. Characters the target can't
// represent are dropped; the result ends before the first invalid or incomplete input sequence.
// Each conversion starts from the converter's initial state. One object serves one thread at a
// time, also through the const conv.
class QUICK_API IConv {
 public:
  // Throws duvoz::NativeError (with the errno of the failed open) for an unknown encoding.
  IConv(const std::string& from, const std::string& to);
  IConv(const IConv& other);
  IConv& operator=(const IConv& other);
  ~IConv();

  std::string conv(const std::string& text) const;
  std::string conv(const char* bytes, std::size_t length) const;

 private:
  void open();
  void close();

  std::string from_;
  std::string to_;  // the target followed by "//IGNORE"
  // The conversion runs in two steps through UCS-4, so that input the source can't decode
  // (which ends the result) is told apart from characters the target can't hold (which are
  // skipped). A handle of -1 means none.
  void* handle_;
  void* output_;
};

}  // namespace util
