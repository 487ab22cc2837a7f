#pragma once
#include <cstddef>
#include <string>

#include "duvoz/export.h"
#include "duvoz/noncopyable.h"
#include "duvoz/socketaddress.h"

namespace duvoz {

// One IPv4 socket descriptor, blocking or non-blocking. Failed system calls raise
// duvoz::NativeError (file "socket") unless an operation says it returns a code. The descriptor
// is never closed by the destructor: closing is always an explicit call.
class QUICK_API Socket : public noncopyable {
 public:
  enum : int {
    TIMED_OUT = -10060  // read and write: the time-out passed before the socket was ready
  };

  Socket() : fd_(-1) {}
  explicit Socket(int fd) : fd_(fd) {}
  virtual ~Socket();

  // A TCP stream socket when stream is true, a UDP datagram socket otherwise. Returns the
  // descriptor.
  int create(bool stream = true);
  int bind(const SocketAddress& address, int port);
  int listen(int backlog);
  // 0 with the new connection's descriptor given to socket, or (socket untouched) the positive
  // error number when the system reports interrupted, would block or try again.
  int accept(Socket& socket) const;
  // Resolves host first; a name that doesn't resolve raises (EHOSTUNREACH).
  int connect(const std::string& host, int port);
  // 0 when connected or, on a non-blocking socket, when the connection is under way.
  int connect(const SocketAddress& address, int port);
  // The pending error of a connection under way: 0 once it succeeded.
  int checkConnected();

  // Moves count bytes, waiting up to ms for the socket to become ready first (0: no wait).
  // Returns the bytes moved: fewer than count when a read reaches the end of the stream or a
  // non-blocking socket would block after part of the transfer; TIMED_OUT when the time-out
  // passed. Nothing moved on a non-blocking socket that would block raises (EAGAIN).
  int read(void* buffer, std::size_t count, int ms = 0);
  int write(const void* buffer, std::size_t count, int ms = 0);
  // Whether the socket turns readable (writable) within ms; 0 polls, a negative ms waits
  // without limit.
  bool canRead(int ms) const;
  bool canWrite(int ms) const;

  int keepAlive(bool on);
  int setNonBlock(bool on);
  // Bytes readable without blocking.
  int fio_nread() const;

  // 0, or -errno when closing failed; the descriptor is released either way (the system frees
  // it even when it reports an error).
  int close();
  // Shuts both directions down and forgets the descriptor without closing it: 0 or -errno.
  int shutdown();

  // Descriptor 0 counts as invalid.
  bool isValid() const { return fd_ > 0; }
  int getHandle() const { return fd_; }
  void setHandle(int fd) { fd_ = fd; }

  // 0 or -errno.
  int getPeerName(SocketAddress& address, int& port) const;
  int getSockName(SocketAddress& address, int& port) const;
  // The remote end as "a.b.c.d:port".
  std::string toString() const;

 private:
  int fd_;
};

// A listening TCP socket set up in one step: non-blocking, keep-alive, address reuse, no
// linger. Construction raises at the first failing step and then closes what it opened.
class QUICK_API ServerSocket : public noncopyable {
 public:
  // Every local address.
  ServerSocket(int port, int backlog);
  // host as dotted text; the empty text and "*" stand for every address. Text that isn't an
  // address raises (EADDRNOTAVAIL) rather than listening everywhere.
  ServerSocket(const std::string& host, int port, int backlog);
  virtual ~ServerSocket();

  int accept(Socket& socket) const { return socket_.accept(socket); }
  int close() { return socket_.close(); }
  Socket& getServerSocket() { return socket_; }
  const Socket& getServerSocket() const { return socket_; }
  int getHandle() const { return socket_.getHandle(); }
  int getServerAddress(SocketAddress& address, int& port) const { return socket_.getSockName(address, port); }
  // The local end as "a.b.c.d:port".
  std::string toString() const;

 protected:
  void init(const std::string& host, int port, int backlog);

 private:
  Socket socket_;
};

}  // namespace duvoz
