#pragma once
// A stream buffer that passes bytes on to a stream until a budget is spent, then fails like a
// full disk.
#include <cstddef>
#include <ostream>
#include <streambuf>

namespace lindro::test {

class FailingBuffer : public std::streambuf {
 public:
  FailingBuffer(std::ostream& out, size_t budget) : out_(out), left_(budget) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (left_ == 0) return traits_type::eof();
    --left_;
    out_.put(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::streamsize k = static_cast<size_t>(n) <= left_ ? n : static_cast<std::streamsize>(left_);
    out_.write(s, k);
    left_ -= static_cast<size_t>(k);
    return k;
  }

 private:
  std::ostream& out_;
  size_t left_;
};

}  // namespace lindro::test
