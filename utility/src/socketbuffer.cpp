/*
 * Keeps a growable byte queue for socket traffic. Writes append at end_, reads take from begin_,
 * and the bytes between the two are unread; begin_ <= end_ <= capacity_ holds between calls.
 * Numbers travel high byte first, and strings carry a four-byte length in front. recvFrom() and
 * sendTo() move raw bytes between the queue and a descriptor, so a message can arrive or leave in
 * pieces.
 */
#include "duvoz/socketbuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

#include "fdio.h"

namespace duvoz {
namespace {

// At least one byte, and zeroed, so that storage_ can be passed to memcpy and memset even at
// capacity 0.
char* Allocate(std::uint32_t size) { return new char[size ? size : 1](); }

}  // namespace

SocketBuffer::SocketBuffer(std::uint32_t size) : capacity_(size), begin_(0), end_(0), storage_(Allocate(size)) {}

SocketBuffer::SocketBuffer(const SocketBuffer& other) : capacity_(0), begin_(0), end_(0), storage_(nullptr) {
  copy(other);
}

SocketBuffer& SocketBuffer::operator=(const SocketBuffer& other) {
  if (this != &other) copy(other);
  return *this;
}

SocketBuffer::~SocketBuffer() { delete[] storage_; }

// The new block is allocated before the old one is freed, so a failed allocation leaves this
// buffer intact.
void SocketBuffer::copy(const SocketBuffer& other) {
  char* storage = Allocate(other.capacity_);
  std::memcpy(storage, other.storage_, other.end_);
  delete[] storage_;
  storage_ = storage;
  capacity_ = other.capacity_;
  begin_ = other.begin_;
  end_ = other.end_;
}

void SocketBuffer::reset() {
  begin_ = end_ = 0;
  std::memset(storage_, 0, capacity_);
}

// Moves the unread bytes to the front of a new block, dropping those already read. A size that
// isn't larger than the unread part changes nothing; compare the returned capacity to find out.
std::uint32_t SocketBuffer::resize(std::uint32_t size) {
  const std::uint32_t unread = end_ > begin_ ? end_ - begin_ : 0;
  if (unread >= size) return capacity_;
  char* storage = Allocate(size);
  std::memcpy(storage, storage_ + begin_, unread);
  delete[] storage_;
  storage_ = storage;
  begin_ = 0;
  end_ = unread;
  capacity_ = size;
  return capacity_;
}

// The overflow test comes first because end_ + count would wrap. With capacity 8, begin_ 4, end_ 8
// and count 4, the block grows to 12 and the 4 unread bytes move to the front, leaving 8 free.
void SocketBuffer::makeRoom(std::uint32_t count) {
  if (count > std::numeric_limits<std::uint32_t>::max() - end_) throw std::length_error("SocketBuffer: too large");
  if (capacity_ < end_ + count) resize(end_ + count);
}

// count must not exceed size(). Once everything is read, both offsets return to 0, which frees the
// whole capacity for recvFrom().
void SocketBuffer::consume(std::uint32_t count) {
  begin_ += count;
  if (begin_ >= end_) reset();
}

// Searches only the unread bytes. A null or empty needle matches at once, and the pointer returned
// is good only until the buffer next changes.
char* SocketBuffer::find(const char* needle) {
  std::string_view unread(data(), size());
  std::size_t at = unread.find(needle ? needle : "");
  return at == std::string_view::npos ? nullptr : data() + at;
}

int SocketBuffer::peek(std::uint8_t& value) const {
  if (empty()) return 0;
  value = static_cast<std::uint8_t>(storage_[begin_]);
  return 1;
}

// bytes must not point into this buffer, because makeRoom() may free the old block before the
// copy.
int SocketBuffer::write(const void* bytes, std::uint32_t count) {
  if (count == 0) return 0;
  makeRoom(count);
  std::memcpy(storage_ + end_, bytes, count);
  end_ += count;
  return static_cast<int>(count);
}

int SocketBuffer::write(std::uint8_t value) { return write(&value, 1); }

int SocketBuffer::write(std::uint16_t value) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return write(bytes, 2);
}

int SocketBuffer::write(std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return write(bytes, 4);
}

// "ab" is stored as 00 00 00 02 61 62 and gives 6. Room for prefix and text is made up front, so a
// failure to grow can't leave a lone prefix behind.
int SocketBuffer::write(const std::string& text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max() - 4) throw std::length_error("SocketBuffer: too large");
  const auto length = static_cast<std::uint32_t>(text.size());
  makeRoom(length + 4);
  write(length);
  write(text.data(), length);
  return static_cast<int>(length + 4);
}

int SocketBuffer::write(const SocketBuffer& other) {
  if (&other == this) {
    // Growing may move the bytes being copied.
    const std::string own(data(), size());
    return write(own.data(), static_cast<std::uint32_t>(own.size()));
  }
  return write(other.storage_ + other.begin_, other.size());
}

SocketBuffer& SocketBuffer::operator<<(std::uint8_t value) {
  write(value);
  return *this;
}
SocketBuffer& SocketBuffer::operator<<(std::uint16_t value) {
  write(value);
  return *this;
}
SocketBuffer& SocketBuffer::operator<<(std::uint32_t value) {
  write(value);
  return *this;
}
SocketBuffer& SocketBuffer::operator<<(const std::string& text) {
  write(text);
  return *this;
}
SocketBuffer& SocketBuffer::operator<<(const SocketBuffer& other) {
  write(other);
  return *this;
}

// All or nothing: with fewer than count bytes unread it returns 0 and takes none.
int SocketBuffer::read(void* destination, std::uint32_t count) {
  if (count == 0 || !validRange(count)) return 0;
  std::memcpy(destination, data(), count);
  consume(count);
  return static_cast<int>(count);
}

int SocketBuffer::read(std::uint8_t& value) { return read(&value, 1); }

int SocketBuffer::read(std::uint16_t& value) {
  unsigned char bytes[2];
  if (read(bytes, 2) != 2) return 0;
  value = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
  return 2;
}

int SocketBuffer::read(std::uint32_t& value) {
  unsigned char bytes[4];
  if (read(bytes, 4) != 4) return 0;
  value = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
          std::uint32_t{bytes[3]};
  return 4;
}

// The prefix is looked at without being consumed, so an incomplete string stays whole until the
// rest arrives. With a prefix of 5 and 7 bytes unread, 7 - 4 = 3 is less than 5 and the result is
// 0.
int SocketBuffer::read(std::string& text) {
  if (!validRange(4)) return 0;
  const auto* prefix = reinterpret_cast<const unsigned char*>(data());
  const std::uint32_t length = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                               (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
  if (size() - 4 < length) return 0;
  text.assign(data() + 4, length);
  consume(length + 4);
  return static_cast<int>(length + 4);
}

// The extraction operators drop the count, and a short buffer leaves the value untouched; call
// read() where that matters.
SocketBuffer& SocketBuffer::operator>>(std::uint8_t& value) {
  read(value);
  return *this;
}
SocketBuffer& SocketBuffer::operator>>(std::uint16_t& value) {
  read(value);
  return *this;
}
SocketBuffer& SocketBuffer::operator>>(std::uint32_t& value) {
  read(value);
  return *this;
}
SocketBuffer& SocketBuffer::operator>>(std::string& text) {
  read(text);
  return *this;
}

// Makes one read into the free space at the end and doesn't grow the buffer. 0 means either the
// end of the stream or a full buffer, so have space before calling.
int SocketBuffer::recvFrom(int fd) {
  if (end_ >= capacity_) return 0;
  ssize_t n = ::read(fd, storage_ + end_, capacity_ - end_);
  if (n < 0) return -errno;
  end_ += static_cast<std::uint32_t>(n);
  return static_cast<int>(n);
}

// Makes one write; what the descriptor doesn't take stays queued for the next call.
int SocketBuffer::sendTo(int fd) {
  if (empty()) return 0;
  ssize_t n = detail::WriteNoSignal(fd, data(), size());
  if (n < 0) return -errno;
  if (n > 0) consume(static_cast<std::uint32_t>(n));
  return static_cast<int>(n);
}

}  // namespace duvoz
