/*
 * Wraps one IPv4 socket descriptor and builds a listening server on top of it. create() puts a
 * descriptor into fd_, which the other calls use until close() sets it to -1. Failed setup and
 * transfer calls throw NativeError, while close() and the name queries return a negative errno.
 * Addresses are in host byte order everywhere except inside ToSockaddr and QueryName, which
 * convert them at the system call.
 */
#include "duvoz/socket.h"

#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include "duvoz/exception.h"
#include "fdio.h"
#include "resolve.h"

namespace duvoz {
namespace {

constexpr const char* kModule = "socket";

// port must lie between 0 and 65535, since the cast keeps only the low 16 bits: 65616 would turn
// into 80.
sockaddr_in ToSockaddr(const SocketAddress& address, int port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address.getAddress());
  in.sin_port = htons(static_cast<std::uint16_t>(port));
  return in;
}

// Gives 0 or a negative errno, and writes address and port only on success, so callers can preset
// them. The family is checked because the result is read as an IPv4 address.
int QueryName(int fd, bool peer, SocketAddress& address, int& port) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  const int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&in), &length)
                          : ::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
  if (result != 0) return -errno;
  if (in.sin_family != AF_INET) return -EAFNOSUPPORT;
  address = SocketAddress(ntohl(in.sin_addr.s_addr));
  port = ntohs(in.sin_port);
  return 0;
}

std::string Endpoint(const SocketAddress& address, int port) {
  return address.getHostAddress() + ":" + std::to_string(port);
}

}  // namespace

Socket::~Socket() = default;

int Socket::create(bool stream) {
  // Close-on-exec, so that a program the host starts does not keep the connection open.
  int fd = ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) throw NativeError(kModule, __LINE__);
  fd_ = fd;
  return fd_;
}

int Socket::bind(const SocketAddress& address, int port) {
  sockaddr_in in = ToSockaddr(address, port);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) throw NativeError(kModule, __LINE__);
  return 0;
}

int Socket::listen(int backlog) {
  if (::listen(fd_, backlog) != 0) throw NativeError(kModule, __LINE__);
  return 0;
}

// Returns 0 once socket holds the new connection, or a positive errno when a non-blocking listener
// has nothing waiting or a signal cut in; the caller just tries again. On Linux the new descriptor
// doesn't inherit O_NONBLOCK.
int Socket::accept(Socket& socket) const {
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EINTR || error == EWOULDBLOCK || error == EAGAIN) return error;
    throw NativeError(kModule, __LINE__);
  }
  socket.setHandle(fd);
  return 0;
}

int Socket::connect(const std::string& host, int port) {
  std::vector<std::uint32_t> addresses;
  if (!detail::ResolveIPv4(host, addresses)) {
    // Address 0 would reach this machine: a name that doesn't resolve connects nowhere.
    errno = EHOSTUNREACH;
    throw NativeError(kModule, __LINE__);
  }
  return connect(SocketAddress(addresses.front()), port);
}

int Socket::connect(const SocketAddress& address, int port) {
  sockaddr_in in = ToSockaddr(address, port);
  // With a non-blocking socket EINPROGRESS means the handshake is still running, so a result of 0
  // doesn't prove a connection: wait for canWrite(), then ask checkConnected().
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 || errno == EINPROGRESS) return 0;
  throw NativeError(kModule, __LINE__);
}

// Returns the pending error as a positive errno, or 0. Reading SO_ERROR also clears it, so a
// second call no longer reports the same failure.
int Socket::checkConnected() {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) throw NativeError(kModule, __LINE__);
  return error;
}

// Tries to fill the whole buffer: a blocking socket waits for count bytes or the end of the
// stream. ms limits only the wait before the first read, and 0 skips that wait. A non-blocking
// socket with nothing to give throws, so 0 for a non-zero count means the stream has ended.
int Socket::read(void* buffer, std::size_t count, int ms) {
  if (ms != 0 && !canRead(ms)) return TIMED_OUT;
  // The result is an int, so a larger request is cut to what it can report.
  if (count > INT_MAX) count = INT_MAX;
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, bytes + done, count - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // What already arrived is handed over; the caller reads on once the socket is readable.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && done > 0) break;
      throw NativeError(kModule, __LINE__);
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int>(done);
}

int Socket::write(const void* buffer, std::size_t count, int ms) {
  if (ms != 0 && !canWrite(ms)) return TIMED_OUT;
  if (count > INT_MAX) count = INT_MAX;
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = detail::WriteNoSignal(fd_, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Part of the data is already sent, so its count is returned and the caller sends the rest
      // later. With nothing sent yet, the same errno throws.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && done > 0) break;
      throw NativeError(kModule, __LINE__);
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int>(done);
}

bool Socket::canRead(int ms) const { return detail::WaitReady(fd_, false, ms); }

bool Socket::canWrite(int ms) const { return detail::WaitReady(fd_, true, ms); }

int Socket::keepAlive(bool on) {
  int value = on ? 1 : 0;
  if (::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value) != 0) throw NativeError(kModule, __LINE__);
  return 0;
}

int Socket::setNonBlock(bool on) {
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0) throw NativeError(kModule, __LINE__);
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(fd_, F_SETFL, flags) != 0) throw NativeError(kModule, __LINE__);
  return 0;
}

int Socket::fio_nread() const {
  int available = 0;
  if (::ioctl(fd_, FIONREAD, &available) != 0) throw NativeError(kModule, __LINE__);
  return available;
}

int Socket::close() {
  if (fd_ < 0) return 0;
  const int result = ::close(fd_);
  const int error = errno;
  // Linux frees the descriptor even when close reports an error; keeping the number would let
  // a second close hit a descriptor opened meanwhile.
  fd_ = -1;
  return result == 0 ? 0 : -error;
}

int Socket::shutdown() {
  if (fd_ < 0) return 0;
  if (::shutdown(fd_, SHUT_RDWR) != 0) return -errno;
  fd_ = -1;
  return 0;
}

int Socket::getPeerName(SocketAddress& address, int& port) const { return QueryName(fd_, true, address, port); }

int Socket::getSockName(SocketAddress& address, int& port) const { return QueryName(fd_, false, address, port); }

std::string Socket::toString() const {
  // A failed query isn't an error here: the presets stay, and the text then ends in ":0".
  SocketAddress address;
  int port = 0;
  getPeerName(address, port);
  return Endpoint(address, port);
}

ServerSocket::ServerSocket(int port, int backlog) { init("*", port, backlog); }

ServerSocket::ServerSocket(const std::string& host, int port, int backlog) { init(host, port, backlog); }

ServerSocket::~ServerSocket() = default;

void ServerSocket::init(const std::string& host, int port, int backlog) {
  socket_.create(true);
  try {
    socket_.setNonBlock(true);
    socket_.keepAlive(true);
    // Has to be set before bind(), so that a restarted server can take its port while old
    // connections are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(socket_.getHandle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const linger off = {0, 0};
    ::setsockopt(socket_.getHandle(), SOL_SOCKET, SO_LINGER, &off, sizeof off);
    // 0 is the wildcard address; it stays for an empty host or "*" and binds to all interfaces.
    std::uint32_t address = 0;
    // A host that isn't an address (a name, a typo) must not open the server to every network.
    if (!(host.empty() || host == "*") && !detail::ParseDotted(host, address)) {
      errno = EADDRNOTAVAIL;
      throw NativeError(kModule, __LINE__);
    }
    socket_.bind(SocketAddress(address), port);
    socket_.listen(backlog);
  } catch (...) {
    // Nobody else can reach the descriptor of a socket that failed to construct.
    const int error = errno;
    // Closing can overwrite errno, so the value of the first failure is put back before the
    // rethrow.
    socket_.close();
    errno = error;
    throw;
  }
}

std::string ServerSocket::toString() const {
  SocketAddress address;
  int port = 0;
  socket_.getSockName(address, port);
  return Endpoint(address, port);
}

}  // namespace duvoz
