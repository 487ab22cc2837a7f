#pragma once
#include <cstddef>
#include <cstdint>

#include "duvoz/export.h"

namespace duvoz {

// A fixed-size ring of bytes between a program and a descriptor. Numbers travel big-endian,
// texts as a 4-byte big-endian length followed by the bytes. The capacity is a power of two and
// one byte always stays free, so the ring holds capacity - 1 bytes.
class QUICK_API IOBuffer {
 public:
  enum : int {
    NO_ROOM = -10035,    // would fit into an emptier buffer
    TOO_BIG = -10040,    // can never fit
    END_OF_STREAM = -32  // fillFrom: the descriptor reached its end
  };

  // Sizes are raised to the next power of two (1023 gives 1024); the smallest capacity is 2.
  explicit IOBuffer(int size = 1024);
  IOBuffer(const IOBuffer& other);
  IOBuffer& operator=(const IOBuffer& other);
  ~IOBuffer();

  // Empties the buffer and gives it new storage.
  void init(int size);

  int size() const { return capacity_ - 1; }
  int used() const { return (write_ - read_) & (capacity_ - 1); }
  int free() const { return capacity_ - used() - 1; }
  bool empty() const { return read_ == write_; }
  bool full() const { return used() + 1 == capacity_; }
  int contigBytesUsed() const;
  int contigBytesFree() const;

  // All or nothing: count, NO_ROOM or TOO_BIG.
  int write(const void* bytes, int count);
  int write(std::uint8_t value);
  int write(std::uint16_t value);
  int write(std::uint32_t value);
  // A zero-terminated text as length and bytes: its length + 4, or NO_ROOM.
  int write(const char* text);

  // As many bytes as are held, up to count.
  int read(void* destination, int count);
  // The bytes read; when fewer than the value's size were held they are consumed all the same
  // and the value is not meaningful.
  int read(std::uint8_t& value);
  int read(std::uint16_t& value);
  int read(std::uint32_t& value);
  // A length-prefixed text into a buffer of capacity bytes, terminated with a zero: its length
  // + 4 once it has arrived whole; 0 (nothing consumed) while it is incomplete; TOO_BIG
  // (nothing consumed) when its length does not fit the destination or this ring.
  int readText(char* destination, std::size_t capacity);
  template <std::size_t N>
  int read(char (&destination)[N]) {
    return readText(destination, N);
  }

  // One read into the free space (two when it wraps): 0, END_OF_STREAM or -errno.
  int fillFrom(int fd);
  // Writes what is held, as much as the descriptor takes (both pieces when it wraps): 0 or -errno.
  int flushTo(int fd);

 private:
  char* storage_;
  int capacity_;
  int read_;
  int write_;
};

}  // namespace duvoz
