/*
 * A ring buffer of bytes that also carries big-endian integers and length-prefixed text, and that
 * fills from and drains to file descriptors. read_ marks the next byte to take and write_ the next
 * place to fill; both wrap at capacity_, a power of two. Equal positions mean an empty ring, so
 * one byte stays unused and a capacity of 8 holds at most 7. The typed calls go through the raw
 * read and write, while fillFrom and flushTo hand the ring's own memory to the system. No call
 * takes a lock, so threads sharing a buffer must take turns.
 */
#include "duvoz/iobuffer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "fdio.h"

namespace duvoz {
namespace {

// The used-byte count is a mask, so the capacity must be a power of two.
int Capacity(int size) {
  if (size < 2) return 2;
  // 2^30 is the largest power of two an int can hold, so rounding up stays in range. A size of
  // 1000 becomes 1024.
  if (size > (1 << 30)) throw std::length_error("IOBuffer: size too large");
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(size)));
}

// Copies count bytes out of the ring from position from, in up to two pieces.
void CopyOut(const char* storage, int capacity, int from, void* destination, int count) {
  // With capacity 8, from 6 and count 5, two bytes come from the end and three from the start.
  int first = std::min(count, capacity - from);
  std::memcpy(destination, storage + from, static_cast<std::size_t>(first));
  std::memcpy(static_cast<char*>(destination) + first, storage, static_cast<std::size_t>(count - first));
}

std::uint32_t BigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

}  // namespace

IOBuffer::IOBuffer(int size) : storage_(nullptr), capacity_(Capacity(size)), read_(0), write_(0) {
  storage_ = new char[static_cast<std::size_t>(capacity_)];
}

IOBuffer::IOBuffer(const IOBuffer& other)
    : storage_(new char[static_cast<std::size_t>(other.capacity_)]),
      capacity_(other.capacity_),
      read_(other.read_),
      write_(other.write_) {
  std::memcpy(storage_, other.storage_, static_cast<std::size_t>(capacity_));
}

IOBuffer& IOBuffer::operator=(const IOBuffer& other) {
  if (this != &other) {
    // Allocating before the old storage is released leaves this buffer intact if new throws.
    char* storage = new char[static_cast<std::size_t>(other.capacity_)];
    std::memcpy(storage, other.storage_, static_cast<std::size_t>(other.capacity_));
    delete[] storage_;
    storage_ = storage;
    capacity_ = other.capacity_;
    read_ = other.read_;
    write_ = other.write_;
  }
  return *this;
}

IOBuffer::~IOBuffer() { delete[] storage_; }

// Unread bytes are dropped. The size check and the allocation can both throw, so they come before
// the old storage goes.
void IOBuffer::init(int size) {
  int capacity = Capacity(size);
  char* storage = new char[static_cast<std::size_t>(capacity)];
  delete[] storage_;
  storage_ = storage;
  capacity_ = capacity;
  read_ = write_ = 0;
}

int IOBuffer::contigBytesUsed() const { return write_ >= read_ ? write_ - read_ : capacity_ - read_; }

// The free run at write_ without wrapping. It stops one short of read_, as filling it completely
// would make the positions equal and the ring look empty. With read_ at 0 the spare byte is the
// last one: capacity 8 and write_ 5 give 2.
int IOBuffer::contigBytesFree() const {
  int limit = write_ < read_ ? read_ - 1 : capacity_;
  if (read_ == 0) limit -= 1;
  return limit - write_;
}

int IOBuffer::write(const void* bytes, int count) {
  if (count <= 0 || bytes == nullptr) return 0;
  // All or nothing: after NO_ROOM the same write can succeed once data is read, but TOO_BIG is
  // final for this capacity.
  if (free() < count) return count < capacity_ ? NO_ROOM : TOO_BIG;
  int first = std::min(count, capacity_ - write_);
  std::memcpy(storage_ + write_, bytes, static_cast<std::size_t>(first));
  std::memcpy(storage_, static_cast<const char*>(bytes) + first, static_cast<std::size_t>(count - first));
  // The mask wraps the position: 6 + 5 in a ring of 8 gives 11 & 7 = 3.
  write_ = (write_ + count) & (capacity_ - 1);
  return count;
}

int IOBuffer::write(std::uint8_t value) { return write(&value, 1); }

int IOBuffer::write(std::uint16_t value) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return write(bytes, 2);
}

int IOBuffer::write(std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return write(bytes, 4);
}

int IOBuffer::write(const char* text) {
  if (text == nullptr) return 0;
  std::size_t length = std::strlen(text);
  // The first test keeps the cast to int in range. Prefix and text are checked together, so half a
  // record is never left behind.
  if (length > static_cast<std::size_t>(free()) || free() - static_cast<int>(length) < 4) return NO_ROOM;
  write(static_cast<std::uint32_t>(length));
  write(text, static_cast<int>(length));
  return static_cast<int>(length) + 4;
}

int IOBuffer::read(void* destination, int count) {
  if (count <= 0 || destination == nullptr) return 0;
  int n = std::min(count, used());
  CopyOut(storage_, capacity_, read_, destination, n);
  read_ = (read_ + n) & (capacity_ - 1);
  return n;
}

int IOBuffer::read(std::uint8_t& value) { return read(&value, 1); }

int IOBuffer::read(std::uint16_t& value) {
  unsigned char bytes[2] = {0, 0};
  int n = read(bytes, 2);
  value = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
  return n;
}

int IOBuffer::read(std::uint32_t& value) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  int n = read(bytes, 4);
  value = BigEndian32(bytes);
  return n;
}

// Peeks at the length prefix and consumes nothing until the whole text is there, so 0 means try
// again after more data arrives. The destination needs one byte beyond the text for the
// terminator.
int IOBuffer::readText(char* destination, std::size_t capacity) {
  if (used() < 4) return 0;
  unsigned char prefix[4];
  CopyOut(storage_, capacity_, read_, prefix, 4);
  const std::uint32_t length = BigEndian32(prefix);
  // A text longer than this ring or the destination can never be taken whole.
  if (destination == nullptr || length > static_cast<std::uint32_t>(size() - 4) || length >= capacity)
    return TOO_BIG;
  const int total = static_cast<int>(length) + 4;
  if (used() < total) return 0;
  read_ = (read_ + 4) & (capacity_ - 1);
  read(destination, static_cast<int>(length));
  destination[length] = '\0';
  return total;
}

// Returns 0 after taking bytes and also when the ring is full. A second read follows only if the
// first one filled the ring up to its physical end.
int IOBuffer::fillFrom(int fd) {
  int piece = contigBytesFree();
  if (piece <= 0) return 0;
  ssize_t n = ::read(fd, storage_ + write_, static_cast<std::size_t>(piece));
  if (n == 0) return END_OF_STREAM;
  if (n < 0) return -errno;
  write_ += static_cast<int>(n);
  if (write_ < capacity_) return 0;
  write_ = 0;
  if (n == piece) {
    int more = contigBytesFree();
    if (more > 0) {
      ssize_t m = ::read(fd, storage_, static_cast<std::size_t>(more));
      // Bytes were taken already: nothing more to read yet is no failure.
      if (m < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -errno;
      // An end of stream here gives 0 and is left for a later call to report, as the first read
      // did bring bytes.
      write_ = static_cast<int>(m);
    }
  }
  return 0;
}

// Makes at most two writes, one up to the physical end and one from the start. A partial write
// returns 0 too, with the rest still unread, so callers check used() to see whether all went out.
int IOBuffer::flushTo(int fd) {
  while (true) {
    int piece = write_ < read_ ? capacity_ - read_ : write_ - read_;
    if (piece == 0) return 0;
    ssize_t n = detail::WriteNoSignal(fd, storage_ + read_, static_cast<std::size_t>(piece));
    if (n < 0) return -errno;
    read_ += static_cast<int>(n);
    if (read_ < capacity_) return 0;
    read_ = 0;
    if (write_ == 0) return 0;
  }
}

}  // namespace duvoz
