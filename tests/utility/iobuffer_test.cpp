/*
 * Exercises a byte ring that carries raw bytes, big-endian numbers and length-prefixed texts, and
 * that fills from and flushes to file descriptors. The tests first move the read and write
 * positions by writing and reading local bytes, so that the step under test crosses the end of the
 * ring. They then compare both the returned count or error code and the bytes that come out.
 * Pattern supplies recognisable content, ReadAll empties a buffer for comparison, and Pipe
 * provides nonblocking descriptors for the transfers.
 */
#include "duvoz/iobuffer.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using duvoz::IOBuffer;

// The values repeat only after 251 bytes, which doesn't divide a power-of-two ring, so bytes taken
// from the wrong place show up. A start of 1000 continues exactly where Pattern(1000) ended.
std::string Pattern(int count, int start = 0) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>((start + i) * 7 % 251);
  return bytes;
}

// Asks for exactly what used() reports, so a read that returns less fails the expectation. The
// buffer is consumed by this.
std::string ReadAll(IOBuffer& buffer) {
  std::string bytes(static_cast<std::size_t>(buffer.used()), '\0');
  EXPECT_EQ(buffer.read(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  return bytes;
}

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  int readEnd() const { return fds_[0]; }
  int writeEnd() const { return fds_[1]; }
  void closeRead() {
    // The descriptor is set to -1 once closed, so the destructor can't close the same number again
    // after a test closed an end early.
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }
  void closeWrite() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  void put(const std::string& bytes) { EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Reads until the nonblocking pipe has nothing more or has ended, so it returns what waits now
  // and doesn't hang on an open write end.
  std::string take() {
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(IOBufferTest, CapacityIsAPowerOfTwoWithOneByteFree) {
  IOBuffer buffer(1023);
  EXPECT_EQ(buffer.size(), 1023);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.free(), 1023);
  const std::string bytes = Pattern(1023);
  EXPECT_EQ(buffer.write(bytes.data(), 1023), 1023);
  EXPECT_TRUE(buffer.full());
  // A full ring refuses even one byte with NO_ROOM. The 1024 bytes offered to the empty ring below
  // get TOO_BIG instead, since no amount of reading would make them fit into 1023.
  EXPECT_EQ(buffer.write(std::uint8_t{1}), IOBuffer::NO_ROOM);
  EXPECT_EQ(buffer.write(bytes.data(), 1023), IOBuffer::NO_ROOM);

  IOBuffer fresh;
  EXPECT_EQ(fresh.size(), 1023);
  const std::string big = Pattern(2000);
  EXPECT_EQ(fresh.write(big.data(), 1024), IOBuffer::TOO_BIG);
  EXPECT_EQ(fresh.write(big.data(), 2000), IOBuffer::TOO_BIG);
  EXPECT_TRUE(fresh.empty());

  EXPECT_EQ(IOBuffer(1000).size(), 1023);
  EXPECT_EQ(IOBuffer(16).size(), 15);
  EXPECT_EQ(IOBuffer(1).size(), 1);
  EXPECT_EQ(IOBuffer(-5).size(), 1);
  fresh.init(63);
  EXPECT_EQ(fresh.size(), 63);
}

TEST(IOBufferTest, WritesWrapAroundTheEndOfTheRing) {
  IOBuffer buffer(1024);
  const std::string first = Pattern(1000);
  ASSERT_EQ(buffer.write(first.data(), 1000), 1000);
  std::string head(900, '\0');
  ASSERT_EQ(buffer.read(head.data(), 900), 900);
  EXPECT_EQ(head, first.substr(0, 900));
  // The write position is 1000 in a ring of 1024 bytes, which leaves 24 up to its end.
  EXPECT_EQ(buffer.contigBytesFree(), 24);
  const std::string second = Pattern(900, 1000);
  ASSERT_EQ(buffer.write(second.data(), 900), 900);
  EXPECT_EQ(buffer.used(), 1000);
  // The 900 bytes were split into 24 at the end and 876 at the start. Reading stands at 900, so
  // 1024 - 900 = 124 bytes are contiguous, and one byte of the gap from 876 to 900 stays unused,
  // leaving 23 free.
  EXPECT_EQ(buffer.free(), 23);
  EXPECT_EQ(buffer.contigBytesUsed(), 124);
  EXPECT_EQ(buffer.contigBytesFree(), 899 - 876);
  EXPECT_EQ(ReadAll(buffer), first.substr(900) + second);
  EXPECT_TRUE(buffer.empty());
  char none[4];
  EXPECT_EQ(buffer.read(none, 4), 0);
}

TEST(IOBufferTest, NumbersAreBigEndian) {
  IOBuffer buffer(64);
  EXPECT_EQ(buffer.write(std::uint8_t{0xAB}), 1);
  EXPECT_EQ(buffer.write(std::uint16_t{0x1234}), 2);
  EXPECT_EQ(buffer.write(std::uint32_t{0x89ABCDEF}), 4);
  EXPECT_EQ(ReadAll(buffer), "\xAB\x12\x34\x89\xAB\xCD\xEF");

  buffer.write(std::uint8_t{0xAB});
  buffer.write(std::uint16_t{0x1234});
  buffer.write(std::uint32_t{0x89ABCDEF});
  std::uint8_t b = 0;
  std::uint16_t s = 0;
  std::uint32_t l = 0;
  EXPECT_EQ(buffer.read(b), 1);
  EXPECT_EQ(buffer.read(s), 2);
  EXPECT_EQ(buffer.read(l), 4);
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(s, 0x1234);
  EXPECT_EQ(l, 0x89ABCDEFu);

  // A short number is consumed all the same.
  buffer.write(std::uint8_t{7});
  EXPECT_EQ(buffer.read(s), 1);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.read(l), 0);
}

TEST(IOBufferTest, TextsAreLengthPrefixed) {
  IOBuffer buffer(64);
  // A text takes four bytes of length plus its characters without a terminator, so even the empty
  // one occupies 4 and "abc" occupies 7.
  EXPECT_EQ(buffer.write(""), 4);
  EXPECT_EQ(buffer.write("abc"), 7);
  EXPECT_EQ(buffer.used(), 11);
  char text[16] = "junk";
  EXPECT_EQ(buffer.read(text), 4);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(buffer.read(text), 7);
  EXPECT_STREQ(text, "abc");
  EXPECT_TRUE(buffer.empty());

  // The whole frame has to fit now; it is never cut.
  IOBuffer small(16);
  // Eleven characters and the four length bytes fill all 15 usable bytes. One character more needs
  // 16 and is refused.
  EXPECT_EQ(small.write("0123456789a"), 15);
  EXPECT_EQ(small.write(""), IOBuffer::NO_ROOM);
  EXPECT_EQ(IOBuffer(16).write("0123456789ab"), IOBuffer::NO_ROOM);
}

TEST(IOBufferTest, IncompleteTextsWaitForTheirRest) {
  IOBuffer buffer(64);
  char text[16];
  EXPECT_EQ(buffer.read(text), 0);
  // Only three of the four length bytes arrive here. The \5 below completes the length, and the
  // text stays unread until all five characters are there; the read then takes 4 + 5 = 9 bytes and
  // leaves the '!'.
  buffer.write("\0\0\0", 3);
  EXPECT_EQ(buffer.read(text), 0);
  EXPECT_EQ(buffer.used(), 3);
  buffer.write("\5he", 3);
  EXPECT_EQ(buffer.read(text), 0);
  EXPECT_EQ(buffer.used(), 6);
  buffer.write("llo!", 4);
  EXPECT_EQ(buffer.read(text), 9);
  EXPECT_STREQ(text, "hello");
  std::uint8_t rest = 0;
  EXPECT_EQ(buffer.read(rest), 1);
  EXPECT_EQ(rest, '!');
}

TEST(IOBufferTest, TextLengthsThatCanNeverFitAreRefused) {
  // 2^31 announced by a peer: refused, nothing consumed.
  Pipe peer;
  // The explicit size keeps the zero bytes, at which a plain literal would end.
  peer.put(std::string("\x80\0\0\0xyz", 7));
  IOBuffer buffer(64);
  ASSERT_EQ(buffer.fillFrom(peer.readEnd()), 0);
  char text[16];
  EXPECT_EQ(buffer.read(text), IOBuffer::TOO_BIG);
  EXPECT_EQ(buffer.used(), 7);

  // Longer than the destination (room for 15 bytes and the terminator).
  IOBuffer exact(64);
  exact.write("0123456789abcdef");
  EXPECT_EQ(exact.read(text), IOBuffer::TOO_BIG);
  EXPECT_EQ(exact.used(), 20);
  char larger[17];
  EXPECT_EQ(exact.read(larger), 20);
  EXPECT_STREQ(larger, "0123456789abcdef");

  // Longer than the ring can ever hold.
  IOBuffer ring(16);
  // A length of 12 needs 16 bytes with its prefix, more than the 15 this ring can hold, so waiting
  // would be pointless. A length of 11 needs exactly 15 and merely waits for its characters.
  ring.write(std::uint32_t{12});
  char big[64];
  EXPECT_EQ(ring.readText(big, sizeof big), IOBuffer::TOO_BIG);
  ring.init(16);
  ring.write(std::uint32_t{11});
  EXPECT_EQ(ring.readText(big, sizeof big), 0);
}

TEST(IOBufferTest, FillsFromAndFlushesToPipesAcrossTheWrap) {
  Pipe in, out;
  IOBuffer buffer(16);
  const std::string local = Pattern(10);
  buffer.write(local.data(), 10);
  std::string first(8, '\0');
  buffer.read(first.data(), 8);

  const std::string incoming = Pattern(20, 50);
  in.put(incoming);
  // Six bytes up to the end of the ring, then seven at its start.
  EXPECT_EQ(buffer.fillFrom(in.readEnd()), 0);
  EXPECT_EQ(buffer.used(), 15);
  EXPECT_TRUE(buffer.full());
  // A full buffer has no space to read into, which counts as success and leaves the remaining
  // seven bytes in the pipe.
  EXPECT_EQ(buffer.fillFrom(in.readEnd()), 0);

  EXPECT_EQ(buffer.flushTo(out.writeEnd()), 0);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(out.take(), local.substr(8) + incoming.substr(0, 13));

  EXPECT_EQ(buffer.fillFrom(in.readEnd()), 0);
  EXPECT_EQ(buffer.used(), 7);
  // An empty pipe with an open writer gives -EAGAIN; only after the writer is closed does the same
  // call report the end of the stream.
  EXPECT_EQ(buffer.fillFrom(in.readEnd()), -EAGAIN);
  in.closeWrite();
  EXPECT_EQ(buffer.fillFrom(in.readEnd()), IOBuffer::END_OF_STREAM);
  EXPECT_EQ(buffer.flushTo(out.writeEnd()), 0);
  EXPECT_EQ(out.take(), incoming.substr(13));
  EXPECT_EQ(buffer.flushTo(out.writeEnd()), 0);
  EXPECT_EQ(buffer.fillFrom(-1), -EBADF);
}

// Bytes that end exactly at the end of the ring: the read at its start finds nothing more yet,
// which is no failure of the bytes just taken.
TEST(IOBufferTest, FillUpToTheEndOfTheRingSucceedsWhenNothingMoreWaits) {
  Pipe in;
  IOBuffer buffer(16);
  const std::string local = Pattern(10);
  buffer.write(local.data(), 10);
  std::string first(10, '\0');
  buffer.read(first.data(), 10);
  in.put(Pattern(6, 50));
  EXPECT_EQ(buffer.fillFrom(in.readEnd()), 0);
  EXPECT_EQ(ReadAll(buffer), Pattern(6, 50));
  EXPECT_EQ(buffer.fillFrom(in.readEnd()), -EAGAIN);
}

TEST(IOBufferTest, FlushingToAClosedPipeReportsInsteadOfKillingTheProcess) {
  Pipe pipe;
  pipe.closeRead();
  IOBuffer buffer(16);
  buffer.write("abc", 3);
  EXPECT_EQ(buffer.flushTo(pipe.writeEnd()), -EPIPE);
  // The bytes that couldn't be delivered stay in the buffer.
  EXPECT_EQ(buffer.used(), 3);
}

TEST(IOBufferTest, CopiesAreIndependent) {
  IOBuffer original(32);
  original.write("abcdef", 6);
  char skip[2];
  original.read(skip, 2);
  IOBuffer copy(original);
  // Assignment takes over the capacity as well: this ring grows from 7 usable bytes to 31.
  IOBuffer assigned(8);
  assigned = original;
  original.write("zz", 2);
  EXPECT_EQ(ReadAll(copy), "cdef");
  EXPECT_EQ(ReadAll(assigned), "cdef");
  EXPECT_EQ(assigned.size(), 31);
  EXPECT_EQ(ReadAll(original), "cdefzz");
}

}  // namespace
