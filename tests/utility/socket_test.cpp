/*
 * Runs the socket classes against real kernel sockets, on the loopback address and on local stream
 * pairs, and checks results, error codes and who still holds a descriptor. The loopback tests
 * share a fixture whose SetUp starts a listener; Connect then joins client_ and accepted_ as the
 * two ends of one connection, for tests that need it ready-made. Failures come in two forms that
 * the tests keep apart: a raised NativeError carrying an errno value, or a returned code such as
 * TIMED_OUT or a negated errno. The other tests make their own sockets and close them by hand.
 */
#include "duvoz/socket.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "duvoz/exception.h"

namespace {

using duvoz::ServerSocket;
using duvoz::Socket;
using duvoz::SocketAddress;

// A listening loopback server and one connection to it, both ends owned by the fixture.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, so no fixed number can be in use already;
    // getServerAddress reads the chosen one back into port_.
    server_ = std::make_unique<ServerSocket>("127.0.0.1", 0, 8);
    SocketAddress address;
    ASSERT_EQ(server_->getServerAddress(address, port_), 0);
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    // This runs even when a test never connected; close on a socket without a descriptor returns
    // 0.
    for (Socket* socket : {&client_, &accepted_}) socket->close();
    server_->close();
  }
  // Connects the client (blocking) and accepts its connection.
  void Connect() {
    client_.create(true);
    ASSERT_EQ(client_.connect(SocketAddress::getLocalHost(), port_), 0);
    // The listener is non-blocking, so accept would return EWOULDBLOCK if no connection were
    // queued yet; the wait of up to 2000 ms comes first for that reason.
    ASSERT_TRUE(server_->getServerSocket().canRead(2000));
    ASSERT_EQ(server_->accept(accepted_), 0);
  }
  void Send(Socket& socket, const std::string& bytes) {
    ASSERT_EQ(socket.write(bytes.data(), bytes.size()), static_cast<int>(bytes.size()));
  }

  std::unique_ptr<ServerSocket> server_;
  int port_ = 0;
  Socket client_, accepted_;
};

TEST_F(LoopbackTest, ServerEndsAndAddresses) {
  EXPECT_EQ(server_->toString(), "127.0.0.1:" + std::to_string(port_));
  EXPECT_TRUE(server_->getServerSocket().isValid());
  const int fd = server_->getHandle();
  EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  int value = 0;
  socklen_t length = sizeof value;
  ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &value, &length), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, &length), 0);
  EXPECT_EQ(value, 1);

  Connect();
  SocketAddress local, peer;
  int localPort = 0, peerPort = 0;
  ASSERT_EQ(client_.getSockName(local, localPort), 0);
  ASSERT_EQ(accepted_.getPeerName(peer, peerPort), 0);
  EXPECT_EQ(peer, local);
  EXPECT_EQ(peerPort, localPort);
  // toString names the far end: the client shows the server's port, the accepted socket the
  // client's own local port.
  EXPECT_EQ(client_.toString(), "127.0.0.1:" + std::to_string(port_));
  EXPECT_EQ(accepted_.toString(), "127.0.0.1:" + std::to_string(localPort));
}

TEST_F(LoopbackTest, ReadGivesWhatArrivedBeforeTheEndOfTheStream) {
  Connect();
  Send(client_, std::string(40, 'x'));
  ASSERT_TRUE(accepted_.canRead(2000));
  EXPECT_EQ(accepted_.fio_nread(), 40);
  // With the stream ended, the blocking read below returns the 40 bytes it has instead of waiting
  // for the other 60 the buffer could hold; the read after it gets 0.
  client_.close();
  char buffer[100];
  EXPECT_EQ(accepted_.read(buffer, sizeof buffer), 40);
  EXPECT_EQ(std::string(buffer, 40), std::string(40, 'x'));
  EXPECT_EQ(accepted_.read(buffer, sizeof buffer, 1000), 0);
}

TEST_F(LoopbackTest, ReadWaitsForEveryByteOnABlockingSocket) {
  Connect();
  Send(client_, "abc");
  Send(client_, "defgh");
  char buffer[8];
  // The two sends may arrive apart, yet one read without a timeout gathers 3 + 5 = 8 bytes.
  EXPECT_EQ(accepted_.read(buffer, sizeof buffer), 8);
  EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
}

TEST_F(LoopbackTest, ReadAndWriteTimeOut) {
  Connect();
  char buffer[10];
  EXPECT_EQ(accepted_.read(buffer, sizeof buffer, 100), Socket::TIMED_OUT);
  // A negative value can't be mistaken for a byte count or for the 0 that marks the end of the
  // stream.
  EXPECT_EQ(Socket::TIMED_OUT, -10060);
  EXPECT_FALSE(accepted_.canRead(0));
  EXPECT_TRUE(accepted_.canWrite(0));

}

TEST(SocketTest, WriteTimesOutWhenThePeerReadsNothing) {
  // A local stream pair: once full it stays full, as nothing drains it.
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  Socket writer(fds[0]);
  std::vector<char> chunk(1 << 16, 'y');
  // A write that moves only part returns its count, so the loop goes on until a write moves
  // nothing and raises EAGAIN; only then is the pair full.
  for (;;) {
    try {
      writer.write(chunk.data(), chunk.size());
    } catch (const duvoz::NativeError& e) {
      EXPECT_EQ(e.getCode(), EAGAIN);
      break;
    }
  }
  // The descriptor is non-blocking, but with a timeout given a full pair yields TIMED_OUT after
  // the wait, not a raised EAGAIN.
  EXPECT_EQ(writer.write("z", 1, 50), Socket::TIMED_OUT);
  EXPECT_FALSE(writer.canWrite(0));
  writer.close();
  ::close(fds[1]);
}

TEST_F(LoopbackTest, NonBlockingTransfersHandOverWhatMovedBeforeTheyWouldBlock) {
  Connect();
  accepted_.setNonBlock(true);
  char buffer[100];
  // Nothing to read has to raise, since a returned 0 would look like the end of the stream.
  try {
    accepted_.read(buffer, sizeof buffer);
    ADD_FAILURE() << "a read with nothing to read must raise";
  } catch (const duvoz::NativeError& e) {
    EXPECT_EQ(e.getCode(), EAGAIN);
    EXPECT_STREQ(e.getFile(), "socket");
    EXPECT_GT(e.getLine(), 0);
  }

  Send(client_, std::string(40, 'q'));
  ASSERT_TRUE(accepted_.canRead(2000));
  EXPECT_EQ(accepted_.read(buffer, sizeof buffer), 40);

  // A write bigger than the connection can hold moves part and reports that part.
  client_.setNonBlock(true);
  // 16 << 20 is 16,777,216 bytes, and accepted_ reads none of it until the write has returned, so
  // the count must lie strictly between 0 and that size.
  std::vector<char> big(16 << 20, 'b');
  const int moved = client_.write(big.data(), big.size());
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, static_cast<int>(big.size()));
  std::size_t received = 0;
  // Ends when the moved bytes have all arrived, when the stream ends, or when nothing comes for a
  // second, so lost bytes fail the count below rather than hang the test.
  while (accepted_.canRead(1000)) {
    std::vector<char> sink(1 << 20);
    try {
      int n = accepted_.read(sink.data(), sink.size());
      if (n == 0) break;
      received += static_cast<std::size_t>(n);
    } catch (const duvoz::NativeError&) {
    }
    if (received == static_cast<std::size_t>(moved)) break;
  }
  EXPECT_EQ(received, static_cast<std::size_t>(moved));
}

TEST_F(LoopbackTest, WritingToAClosedPeerRaisesInsteadOfEndingTheProcess) {
  Connect();
  accepted_.close();
  char buffer[1];
  // The 0 shows that the peer's close has reached the client before it starts writing.
  EXPECT_EQ(client_.read(buffer, 1, 2000), 0);
  std::vector<char> data(1 << 16, 'w');
  try {
    // The first write may still succeed, because the kernel takes the bytes before the peer's
    // reset comes back. Later ones fail with EPIPE or ECONNRESET, depending on timing; an
    // unsuppressed SIGPIPE would end the process by default.
    for (int i = 0; i < 100; ++i) client_.write(data.data(), data.size());
    ADD_FAILURE() << "writing to a closed connection must fail";
  } catch (const duvoz::NativeError& e) {
    EXPECT_TRUE(e.getCode() == EPIPE || e.getCode() == ECONNRESET) << e.getCode();
  }
}

TEST_F(LoopbackTest, NonBlockingAcceptAndConnect) {
  Socket none;
  // An empty queue is an ordinary result here: accept returns the positive errno value and leaves
  // the socket without a descriptor.
  EXPECT_EQ(server_->accept(none), EWOULDBLOCK);
  EXPECT_EQ(none.getHandle(), -1);

  client_.create(true);
  client_.setNonBlock(true);
  // 0 doesn't mean connected yet on a non-blocking socket. Writability tells that the attempt is
  // over, and checkConnected then tells how it ended.
  EXPECT_EQ(client_.connect("127.0.0.1", port_), 0);
  ASSERT_TRUE(client_.canWrite(2000));
  EXPECT_EQ(client_.checkConnected(), 0);
  ASSERT_TRUE(server_->getServerSocket().canRead(2000));
  EXPECT_EQ(server_->accept(accepted_), 0);
  EXPECT_TRUE(accepted_.isValid());

  // A port where nobody listens: the connection's own error comes back.
  Socket bound, refused;
  // Bound but not listening, this socket keeps the port from being given to another program, so a
  // connection to it is refused.
  bound.create(true);
  bound.bind(SocketAddress::getLocalHost(), 0);
  SocketAddress address;
  int closedPort = 0;
  ASSERT_EQ(bound.getSockName(address, closedPort), 0);
  refused.create(true);
  refused.setNonBlock(true);
  EXPECT_EQ(refused.connect(SocketAddress::getLocalHost(), closedPort), 0);
  ASSERT_TRUE(refused.canWrite(2000));
  EXPECT_EQ(refused.checkConnected(), ECONNREFUSED);
  bound.close();
  refused.close();
}

TEST(SocketTest, ConnectToANameThatDoesNotResolveFails) {
  // An empty label: refused by the resolver without asking any server.
  Socket socket;
  socket.create(true);
  try {
    socket.connect("no..such.invalid", 80);
    ADD_FAILURE() << "connected to an unknown host";
  } catch (const duvoz::NativeError& e) {
    EXPECT_EQ(e.getCode(), EHOSTUNREACH);
  }
  socket.close();
}

TEST(SocketTest, CloseShutdownAndValidity) {
  EXPECT_FALSE(Socket().isValid());
  EXPECT_FALSE(Socket(0).isValid());
  EXPECT_TRUE(Socket(3).isValid());

  Socket socket;
  EXPECT_EQ(socket.close(), 0);
  socket.create(true);
  EXPECT_GT(socket.getHandle(), 0);
  EXPECT_EQ(socket.close(), 0);
  EXPECT_EQ(socket.getHandle(), -1);
  EXPECT_EQ(socket.close(), 0);

  // Closing a descriptor that is already gone reports it and forgets the number all the same.
  socket.create(true);
  ::close(socket.getHandle());
  // close and shutdown return errno negated, unlike accept, which returns EWOULDBLOCK as a
  // positive value.
  EXPECT_EQ(socket.close(), -EBADF);
  EXPECT_EQ(socket.getHandle(), -1);

  // shutdown forgets the descriptor without closing it.
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Socket end(fds[0]);
  EXPECT_EQ(end.shutdown(), 0);
  EXPECT_EQ(end.getHandle(), -1);
  EXPECT_EQ(end.close(), 0);
  // F_GETFD works only on an open descriptor, so after shutdown the number must be closed by
  // whoever kept it, as the test does below.
  EXPECT_NE(::fcntl(fds[0], F_GETFD), -1);  // still open
  char byte;
  EXPECT_EQ(::read(fds[1], &byte, 1), 0);  // the peer sees the end of the stream
  ::close(fds[0]);
  ::close(fds[1]);

  Socket unconnected;
  unconnected.create(true);
  // A failed shutdown, unlike a successful one, keeps the descriptor, and close is still needed.
  EXPECT_EQ(unconnected.shutdown(), -ENOTCONN);
  EXPECT_GT(unconnected.getHandle(), 0);
  unconnected.close();
}

TEST(SocketTest, CreateOptionsAndFailures) {
  Socket udp;
  udp.create(false);
  int type = 0;
  socklen_t length = sizeof type;
  ASSERT_EQ(::getsockopt(udp.getHandle(), SOL_SOCKET, SO_TYPE, &type, &length), 0);
  EXPECT_EQ(type, SOCK_DGRAM);
  EXPECT_NE(::fcntl(udp.getHandle(), F_GETFD) & FD_CLOEXEC, 0);

  Socket tcp;
  tcp.create(true);
  EXPECT_EQ(tcp.keepAlive(true), 0);
  int value = 0;
  // getsockopt overwrites the length with the size it stored, so it is set again before the next
  // call.
  length = sizeof value;
  ::getsockopt(tcp.getHandle(), SOL_SOCKET, SO_KEEPALIVE, &value, &length);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(tcp.setNonBlock(true), 0);
  EXPECT_NE(::fcntl(tcp.getHandle(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(tcp.setNonBlock(false), 0);
  EXPECT_EQ(::fcntl(tcp.getHandle(), F_GETFL) & O_NONBLOCK, 0);

  // A port already taken: bind raises with the system's error.
  ServerSocket server("127.0.0.1", 0, 1);
  SocketAddress address;
  int port = 0;
  server.getServerAddress(address, port);
  try {
    tcp.bind(address, port);
    ADD_FAILURE() << "bound a port in use";
  } catch (const duvoz::NativeError& e) {
    EXPECT_EQ(e.getCode(), EADDRINUSE);
    EXPECT_STREQ(e.getFile(), "socket");
  }
  // The failed bind leaves the descriptor open and with the caller, who closes it.
  EXPECT_GT(tcp.getHandle(), 0);
  tcp.close();
  udp.close();

  // Without create there is no descriptor: these three calls raise, while getPeerName returns the
  // negated errno.
  Socket closed;
  EXPECT_THROW(closed.listen(1), duvoz::NativeError);
  EXPECT_THROW(closed.fio_nread(), duvoz::NativeError);
  EXPECT_THROW(closed.setNonBlock(true), duvoz::NativeError);
  SocketAddress none;
  int nonePort = 0;
  EXPECT_EQ(closed.getPeerName(none, nonePort), -EBADF);
  server.close();
}

// The lowest descriptor number not in use, which the next socket gets.
int NextDescriptor() {
  // dup takes the lowest free number, and closing it at once frees that number again; descriptor 0
  // must be open for this.
  int fd = ::dup(0);
  ::close(fd);
  return fd;
}

TEST(ServerSocketTest, AFailedSetUpClosesWhatItOpened) {
  ServerSocket taken("127.0.0.1", 0, 1);
  SocketAddress address;
  int port = 0;
  taken.getServerAddress(address, port);
  // Taken after the first server has its descriptor. A constructor that throws leaves no object to
  // close, so a leaked socket would show as a higher number: with 6 before, 7 after.
  const int before = NextDescriptor();
  try {
    ServerSocket second("127.0.0.1", port, 1);
    ADD_FAILURE() << "listened twice on one port";
  } catch (const duvoz::NativeError& e) {
    EXPECT_EQ(e.getCode(), EADDRINUSE);
  }
  EXPECT_EQ(NextDescriptor(), before);

  // A host that isn't an address is refused rather than listening on every network.
  for (const char* host : {"localhost", "10.0.0.999"}) {
    try {
      ServerSocket named(host, 0, 1);
      ADD_FAILURE() << host;
    } catch (const duvoz::NativeError& e) {
      EXPECT_EQ(e.getCode(), EADDRNOTAVAIL) << host;
    }
    EXPECT_EQ(NextDescriptor(), before);
  }
  taken.close();

  ServerSocket any(0, 4);
  // rfind with position 0 tests only the prefix, as the port after the colon is the system's
  // choice.
  EXPECT_EQ(any.toString().rfind("0.0.0.0:", 0), 0u) << any.toString();
  any.close();
  ServerSocket star("*", 0, 4);
  EXPECT_EQ(star.toString().rfind("0.0.0.0:", 0), 0u) << star.toString();
  star.close();
}

}  // namespace
