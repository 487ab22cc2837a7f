#pragma once
#include <cstdint>
#include <string>

#include "duvoz/export.h"

namespace duvoz {

// A linear byte buffer that grows on demand, between a program and a descriptor. The unread
// bytes run from begin() to end(); once the last of them is read the buffer starts over at
// offset 0. Numbers travel big-endian, texts as a 4-byte big-endian length followed by the bytes.
class QUICK_API SocketBuffer {
 public:
  explicit SocketBuffer(std::uint32_t size = 4096);
  SocketBuffer(const SocketBuffer& other);
  SocketBuffer& operator=(const SocketBuffer& other);
  ~SocketBuffer();

  std::uint32_t maxSize() const { return capacity_; }
  std::uint32_t begin() const { return begin_; }
  std::uint32_t end() const { return end_; }
  char* buffer() { return storage_; }
  const char* buffer() const { return storage_; }
  char* data() { return storage_ + begin_; }
  const char* data() const { return storage_ + begin_; }
  char* space() { return storage_ + end_; }
  std::uint32_t size() const { return end_ - begin_; }
  std::uint32_t freeSize() const { return capacity_ - end_; }
  bool empty() const { return begin_ >= end_; }
  bool full() const { return end_ >= capacity_; }

  // After the caller wrote count bytes at space() / consumed count bytes at data(). Unchecked:
  // both must stay within the storage.
  void increase(std::uint32_t count) { end_ += count; }
  void decrease(std::uint32_t count) { begin_ += count; }

  void reset();
  // Moves the unread bytes to new storage of size bytes, unless they number size or more.
  // Returns the capacity afterwards.
  std::uint32_t resize(std::uint32_t size);

  // The byte at begin() + index; index < size() is the caller's duty.
  char& operator[](std::uint32_t index) { return storage_[begin_ + index]; }
  // The first occurrence of needle among the unread bytes, or null.
  char* find(const char* needle);
  // The first unread byte without consuming it: 1, or 0 when nothing is unread.
  int peek(std::uint8_t& value) const;

  // Writes append, growing the storage as needed, and return the bytes written.
  int write(const void* bytes, std::uint32_t count);
  int write(std::uint8_t value);
  int write(std::uint16_t value);
  int write(std::uint32_t value);
  int write(const std::string& text);
  // Appends the other buffer's unread bytes; the other buffer stays as it is.
  int write(const SocketBuffer& other);
  SocketBuffer& operator<<(std::uint8_t value);
  SocketBuffer& operator<<(std::uint16_t value);
  SocketBuffer& operator<<(std::uint32_t value);
  SocketBuffer& operator<<(const std::string& text);
  SocketBuffer& operator<<(const SocketBuffer& other);

  // Reads are all or nothing: the bytes consumed, or 0 with nothing consumed.
  int read(void* destination, std::uint32_t count);
  int read(std::uint8_t& value);
  int read(std::uint16_t& value);
  int read(std::uint32_t& value);
  // A length-prefixed text: its length + 4 once it has arrived whole; 0 with nothing consumed
  // while it is incomplete, so that the rest can arrive.
  int read(std::string& text);
  SocketBuffer& operator>>(std::uint8_t& value);
  SocketBuffer& operator>>(std::uint16_t& value);
  SocketBuffer& operator>>(std::uint32_t& value);
  SocketBuffer& operator>>(std::string& text);

  // Reads once into the free space: the bytes read, 0 at end of stream or when the buffer is
  // full (see full()), or -errno.
  int recvFrom(int fd);
  // Writes the unread bytes once: the bytes written, 0 when there were none, or -errno.
  int sendTo(int fd);

 private:
  bool validRange(std::uint32_t count) const { return begin_ < end_ && end_ - begin_ >= count; }
  void copy(const SocketBuffer& other);
  void makeRoom(std::uint32_t count);
  void consume(std::uint32_t count);

  std::uint32_t capacity_;
  std::uint32_t begin_;
  std::uint32_t end_;
  char* storage_;
};

}  // namespace duvoz
