/*
 * Exercises a growable byte buffer that sits between a socket and the code reading messages from
 * it. Most tests append bytes, take some off the front and then check the begin and end offsets,
 * the capacity and the bytes left unread. Numbers travel big-endian and texts carry a four-byte
 * length, and a read that can't be met in full must leave the buffer as it was. The descriptor
 * tests run over a connected socket pair, with the test acting as the peer on one end and the
 * buffer working on the other.
 */
#include "duvoz/socketbuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using duvoz::SocketBuffer;

// The explicit length keeps zero bytes, which the length prefixes are full of, from cutting the
// text short.
std::string Unread(const SocketBuffer& buffer) { return std::string(buffer.data(), buffer.size()); }

// Looks at the whole storage, maxSize bytes from its start, so bytes already consumed count too.
bool AllZero(const SocketBuffer& buffer) {
  return std::all_of(buffer.buffer(), buffer.buffer() + buffer.maxSize(), [](char c) { return c == 0; });
}

// Both ends are non-blocking, so a receive with nothing queued returns at once instead of hanging
// the test.
class SocketPair {
 public:
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_), 0); }
  ~SocketPair() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  int local() const { return fds_[0]; }
  void closePeer() {
    ::close(fds_[1]);
    // Marks the end as closed, or the destructor would close the same number again, which may by
    // then belong to another descriptor.
    fds_[1] = -1;
  }
  void send(const std::string& bytes) {
    EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string receive() {
    char chunk[4096];
    ssize_t n = ::read(fds_[1], chunk, sizeof chunk);
    return n > 0 ? std::string(chunk, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(SocketBufferTest, NumbersAndTextsAreBigEndianFrames) {
  SocketBuffer buffer(8);
  buffer << std::uint8_t{0xAB} << std::uint16_t{0x1234} << std::uint32_t{0x89ABCDEF} << std::string("hi");
  // 1 + 2 + 4 bytes of numbers, 4 of text length and 2 of text make 13, past the initial 8, so the
  // buffer has grown on the way.
  EXPECT_EQ(Unread(buffer), std::string("\xAB\x12\x34\x89\xAB\xCD\xEF\0\0\0\2hi", 13));
  // The count includes the length prefix: 4 for an empty text and 7 for "abc", while raw bytes go
  // in without one.
  EXPECT_EQ(buffer.write(std::string()), 4);
  EXPECT_EQ(buffer.write("xy", 2), 2);
  EXPECT_EQ(buffer.write(std::string("abc")), 7);

  std::uint8_t b = 0;
  std::uint16_t s = 0;
  std::uint32_t l = 0;
  std::string text, empty = "junk";
  buffer >> b >> s >> l >> text;
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(s, 0x1234);
  EXPECT_EQ(l, 0x89ABCDEFu);
  EXPECT_EQ(text, "hi");
  EXPECT_EQ(buffer.read(empty), 4);
  EXPECT_EQ(empty, "");
  char two[2];
  EXPECT_EQ(buffer.read(two, 2), 2);
  EXPECT_EQ(buffer.read(text), 7);
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(buffer.empty());
}

TEST(SocketBufferTest, ReadsAreAllOrNothing) {
  SocketBuffer buffer;
  buffer.write("\1\2\3", 3);
  std::uint32_t value = 0;
  // Four bytes are needed and three are there, so nothing is taken; the two-byte read below still
  // starts at the first byte.
  EXPECT_EQ(buffer.read(value), 0);
  EXPECT_EQ(buffer.size(), 3u);
  char four[4];
  EXPECT_EQ(buffer.read(four, 4), 0);
  std::uint16_t s = 0;
  EXPECT_EQ(buffer.read(s), 2);
  EXPECT_EQ(s, 0x0102);
  std::uint8_t peeked = 0;
  EXPECT_EQ(buffer.peek(peeked), 1);
  EXPECT_EQ(peeked, 3);
  EXPECT_EQ(buffer.size(), 1u);
  std::uint8_t b = 0;
  EXPECT_EQ(buffer.read(b), 1);
  EXPECT_EQ(buffer.read(b), 0);
  EXPECT_EQ(buffer.peek(peeked), 0);
}

TEST(SocketBufferTest, TextsWaitUntilTheyHaveArrivedWhole) {
  SocketBuffer buffer;
  std::string text = "kept";
  buffer.write("\0\0\0", 3);
  EXPECT_EQ(buffer.read(text), 0);
  // Completes the length as 10 with three of the ten bytes present. The literal is split because
  // "\x0aabc" would be read as a single hex escape.
  buffer.write("\x0a" "abc", 4);
  EXPECT_EQ(buffer.read(text), 0);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(buffer.size(), 7u);
  buffer.write("defghij", 7);
  buffer.write(std::uint8_t{'!'});
  // 4 bytes of length and 10 of text; the "!" behind them stays unread.
  EXPECT_EQ(buffer.read(text), 14);
  EXPECT_EQ(text, "abcdefghij");
  EXPECT_EQ(Unread(buffer), "!");
}

TEST(SocketBufferTest, AHugeLengthFromAPeerNeitherConsumesNorGrows) {
  SocketPair pair;
  SocketBuffer buffer(64);
  pair.send(std::string("\x80\0\0\0partial", 11));
  EXPECT_EQ(buffer.recvFrom(pair.local()), 11);
  std::string text;
  // The announced length is 0x80000000 with only 7 bytes behind it. The read must refuse without
  // reserving room for it, or a peer could make the buffer grow at will.
  EXPECT_EQ(buffer.read(text), 0);
  EXPECT_EQ(buffer.size(), 11u);
  EXPECT_EQ(buffer.maxSize(), 64u);
  std::uint32_t length = 0;
  EXPECT_EQ(buffer.read(length), 4);
  EXPECT_EQ(length, 0x80000000u);
}

TEST(SocketBufferTest, EmptyingStartsOverAtOffsetZero) {
  SocketBuffer buffer(16);
  buffer.write("abcdef", 6);
  char three[3];
  buffer.read(three, 3);
  EXPECT_EQ(buffer.begin(), 3u);
  EXPECT_EQ(buffer.end(), 6u);
  buffer.decrease(3);
  EXPECT_EQ(buffer.begin(), 6u);  // decrease never resets
  // Reading this last byte is what empties the buffer: read puts both offsets back to 0 and zeroes
  // the storage, where decrease left them at 6.
  buffer.write("g", 1);
  EXPECT_EQ(buffer.read(three, 1), 1);
  EXPECT_EQ(buffer.begin(), 0u);
  EXPECT_EQ(buffer.end(), 0u);
  EXPECT_TRUE(AllZero(buffer));

  // Bytes placed directly at space() count as unread only once increase() moves the end over them.
  std::memcpy(buffer.space(), "xyz", 3);
  buffer.increase(3);
  EXPECT_EQ(Unread(buffer), "xyz");
  EXPECT_EQ(buffer.freeSize(), 13u);
  buffer[1] = 'Y';
  EXPECT_EQ(buffer[1], 'Y');
  buffer.reset();
  EXPECT_TRUE(buffer.empty());
  EXPECT_TRUE(AllZero(buffer));
}

TEST(SocketBufferTest, ResizeCompactsAndWritesGrowToWhatIsAsked) {
  SocketBuffer buffer(8);
  buffer.write("abcdefgh", 8);
  EXPECT_TRUE(buffer.full());
  char two[2];
  buffer.read(two, 2);
  // Six bytes are unread and a new size must be larger than that, so 6 is refused like 4, and a
  // refusal doesn't compact either.
  EXPECT_EQ(buffer.resize(6), 8u);
  EXPECT_EQ(buffer.resize(4), 8u);
  EXPECT_EQ(buffer.begin(), 2u);
  EXPECT_EQ(buffer.resize(10), 10u);
  EXPECT_EQ(buffer.begin(), 0u);
  EXPECT_EQ(buffer.end(), 6u);
  EXPECT_EQ(Unread(buffer), "cdefgh");
  EXPECT_EQ(std::string(buffer.buffer() + 6, 4), std::string(4, '\0'));

  buffer.read(two, 2);
  // Room for five more at end 6: grows to exactly 11 and compacts, leaving begin to spare.
  buffer.write("12345", 5);
  // The four unread bytes and five new ones would fit into 10, but the need is counted from the
  // end offset: 6 + 5 = 11.
  EXPECT_EQ(buffer.maxSize(), 11u);
  EXPECT_EQ(buffer.begin(), 0u);
  EXPECT_EQ(Unread(buffer), "efgh12345");
  EXPECT_EQ(buffer.resize(3), 11u);  // shrinking below the unread bytes changes nothing
  EXPECT_EQ(buffer.resize(9), 11u);
  EXPECT_EQ(buffer.resize(10), 10u);
  EXPECT_EQ(buffer.freeSize(), 1u);
}

TEST(SocketBufferTest, FindAndAppendingBuffers) {
  SocketBuffer buffer;
  buffer.write("xxGET / HTTP/1.0\r\n\r\nbody", 24);
  char two[2];
  buffer.read(two, 2);
  // "GET / HTTP/1.0" is 14 bytes long, counted from the first unread byte and not from the start
  // of the storage.
  EXPECT_EQ(buffer.find("\r\n\r\n"), buffer.data() + 14);
  EXPECT_EQ(buffer.find(""), buffer.data());
  EXPECT_EQ(buffer.find("xx"), nullptr);
  EXPECT_EQ(buffer.find("bodyx"), nullptr);

  SocketBuffer other(2);
  other.write("ab", 2);
  other.read(two, 1);
  SocketBuffer target(1);
  // Appends just the unread bytes, without a length prefix, and leaves the source as it was.
  EXPECT_EQ(target.write(other), 1);
  target << other;
  EXPECT_EQ(Unread(target), "bb");
  EXPECT_EQ(Unread(other), "b");
  // The source bytes lie in the very storage that may have to grow, and they must survive that.
  EXPECT_EQ(target.write(target), 2);
  EXPECT_EQ(Unread(target), "bbbb");
}

TEST(SocketBufferTest, CopiesHoldTheirOwnBytes) {
  SocketBuffer original(16);
  original.write("abcdef", 6);
  char two[2];
  original.read(two, 2);
  SocketBuffer copy(original);
  SocketBuffer assigned(2);
  // The target had room for 2; it takes over the capacity of 16 and the offsets along with the
  // bytes.
  assigned = original;
  assigned = assigned;
  original.write("zz", 2);
  for (const SocketBuffer* buffer : {&copy, &assigned}) {
    EXPECT_EQ(buffer->maxSize(), 16u);
    EXPECT_EQ(buffer->begin(), 2u);
    EXPECT_EQ(Unread(*buffer), "cdef");
  }
  EXPECT_EQ(Unread(original), "cdefzz");
}

TEST(SocketBufferTest, ReceivesAndSendsThroughADescriptor) {
  SocketPair pair;
  SocketBuffer buffer(8);
  EXPECT_EQ(buffer.recvFrom(pair.local()), -EAGAIN);
  pair.send("0123456789");
  // Only as much as there is room for is taken; "89" waits in the socket for the next call.
  EXPECT_EQ(buffer.recvFrom(pair.local()), 8);
  EXPECT_TRUE(buffer.full());
  EXPECT_EQ(buffer.recvFrom(pair.local()), 0);  // full, not the end of the stream

  EXPECT_EQ(buffer.sendTo(pair.local()), 8);
  EXPECT_EQ(pair.receive(), "01234567");
  EXPECT_EQ(buffer.end(), 0u);
  EXPECT_EQ(buffer.sendTo(pair.local()), 0);
  EXPECT_EQ(buffer.recvFrom(pair.local()), 2);
  EXPECT_EQ(Unread(buffer), "89");

  pair.closePeer();
  // Six bytes are free now, so this 0 does mean the end of the stream; full() tells the two cases
  // apart.
  EXPECT_EQ(buffer.recvFrom(pair.local()), 0);
  EXPECT_EQ(buffer.sendTo(pair.local()), -EPIPE);  // reported, no SIGPIPE
  EXPECT_EQ(Unread(buffer), "89");
  EXPECT_EQ(buffer.sendTo(-1), -EBADF);
}

}  // namespace
