#pragma once

namespace duvoz {

// Base of classes that own something a copy must not share (a descriptor, a pipe).
class noncopyable {
 protected:
  noncopyable() = default;
  ~noncopyable() = default;

 public:
  noncopyable(const noncopyable&) = delete;
  noncopyable& operator=(const noncopyable&) = delete;
};

}  // namespace duvoz
