/*
 * Exchanges datagrams with one server over a non-blocking IPv4 socket, and lets another thread
 * break a wait through an eventfd. open() creates the socket, finds the server's address and binds
 * a local port; after that a caller can wait, receive and send until close(). The mutex guards the
 * socket pointer, the address and the ports, and is not held during look-ups, polls or transfers.
 * Those work on a shared pointer taken beforehand, so a close() on another thread cannot free the
 * descriptor number while they use it.
 */
#include "clientapi/usb_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netmoor {

// On failure the result is false and *out must not be used.
bool ResolveIPv4(const std::string& host, in_addr* out) {
  if (host.empty()) return false;
  if (inet_pton(AF_INET, host.c_str(), out) == 1) return true;
  if (host == "255.255.255.255") return false;
  addrinfo hints{};
  // Restricting the look-up to AF_INET is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  *out = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
  freeaddrinfo(list);
  return true;
}

USBSocket::Descriptor::~Descriptor() { ::close(fd); }

// The eventfd must be non-blocking, because wait() reads it until nothing is left and would
// otherwise hang on the last read.
USBSocket::USBSocket(Logger& logger) : log_(logger) { wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

USBSocket::~USBSocket() {
  close();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::shared_ptr<USBSocket::Descriptor> USBSocket::current() const {
  std::lock_guard lock(mutex_);
  return socket_;
}

bool USBSocket::isOpen() const { return current() != nullptr; }

// Works in separate locked steps, so that the name look-up, which can take seconds, does not hold
// up other threads. After a failed look-up or bind the socket exists all the same, so the caller
// must call close() before trying again, or the next call fails with "Socket already exist."
bool USBSocket::open(const std::string& host, uint16_t port) {
  const char* failure = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (socket_) {
      failure = "Socket already exist.";
    } else {
      int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) {
        failure = "INVALID_SOCKET.";
      } else {
        // From here the socket stays open until close(), whatever fails below.
        socket_ = std::make_shared<Descriptor>(fd);
        serverPort_ = port;
        // The address found for a host is kept across close(): opening the same host again skips
        // the look-up, and only another name discards it.
        if (host != cachedHost_) {
          cachedHost_ = host;
          haveAddress_ = false;
        }
      }
    }
  }
  if (failure) {
    log_.log("%s", failure);
    return false;
  }

  std::string hostToResolve;
  bool needAddress;
  {
    std::lock_guard lock(mutex_);
    needAddress = !haveAddress_;
    hostToResolve = cachedHost_;
  }
  if (needAddress) {
    in_addr address{};
    if (!ResolveIPv4(hostToResolve, &address)) {
      log_.log("Can not resolve host.");
      return false;
    }
    std::lock_guard lock(mutex_);
    serverAddress_ = address;
    haveAddress_ = true;
  }

  // Another thread may have called close() during the look-up, so the pointer is fetched again and
  // may be null.
  auto descriptor = current();
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // Port 0 lets the system choose a free port; getsockname then reads back which one it chose.
  local.sin_port = 0;
  socklen_t length = sizeof local;
  if (!descriptor || ::bind(descriptor->fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(descriptor->fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    log_.log("getsockname error.");
    return false;
  }
  std::lock_guard lock(mutex_);
  localPort_ = ntohs(local.sin_port);
  return true;
}

// Taking the pointer out under the lock makes the socket count as closed at once, while the
// descriptor itself closes with its last holder. A second call finds null and does nothing.
void USBSocket::close() {
  std::shared_ptr<Descriptor> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(socket_);
  }
  // A thread waiting on the old descriptor wakes up and lets go of it.
  if (old) interrupt();
}

// A buffer under 16 bytes gives 0 and leaves the datagram queued. Nothing is returned when there
// is no socket, when no datagram is waiting, or when one came from another address or port; that
// last one has been taken off the queue and is lost.
std::optional<std::size_t> USBSocket::receive(uint8_t* buffer, std::size_t size) {
  if (size < 16) return 0;
  auto descriptor = current();
  if (!descriptor) return std::nullopt;
  sockaddr_in from{};
  socklen_t length = sizeof from;
  ssize_t n;
  do {
    n = ::recvfrom(descriptor->fd, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!haveAddress_ || from.sin_family != AF_INET || from.sin_addr.s_addr != serverAddress_.s_addr ||
      ntohs(from.sin_port) != serverPort_)
    return std::nullopt;
  return static_cast<std::size_t>(n);
}

// Without a socket or a resolved address the datagram is dropped silently. The same happens when
// the send buffer is full, since MSG_DONTWAIT does not wait for room; callers learn of neither.
void USBSocket::send(const uint8_t* bytes, std::size_t count) {
  auto descriptor = current();
  if (!descriptor) return;
  sockaddr_in to{};
  {
    std::lock_guard lock(mutex_);
    if (!haveAddress_) return;
    to.sin_family = AF_INET;
    to.sin_addr = serverAddress_;
    to.sin_port = htons(serverPort_);
  }
  ssize_t n;
  do {
    n = ::sendto(descriptor->fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
  } while (n < 0 && errno == EINTR);
}

uint32_t USBSocket::localAddress() {
  // One byte is held back from gethostname, so the zeroed array stays terminated even when the
  // name fills it.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return 0;
  in_addr address{};
  if (!ResolveIPv4(name, &address)) return 0;
  const auto* octet = reinterpret_cast<const uint8_t*>(&address.s_addr);
  // The first octet in the low byte: the big-endian write then puts the last octet first.
  return uint32_t{octet[0]} | (uint32_t{octet[1]} << 8) | (uint32_t{octet[2]} << 16) | (uint32_t{octet[3]} << 24);
}

// Swaps the two bytes: port 0x1234 comes back as 0x3412. The value is 0 until an open() has bound
// a port, and close() does not reset it.
uint16_t USBSocket::localPort() {
  std::lock_guard lock(mutex_);
  // The low byte first on the wire.
  return static_cast<uint16_t>(((localPort_ & 0xFF) << 8) | (localPort_ >> 8));
}

Socket::Wait USBSocket::wait(int timeoutMs) {
  auto descriptor = current();
  // The wake descriptor comes first and is polled even without a socket, so interrupt() also ends
  // a wait while the socket is closed.
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {descriptor ? descriptor->fd : -1, POLLIN, 0}};
  int n = ::poll(fds, descriptor ? 2 : 1, timeoutMs);
  // A poll broken off by a signal returns -1 and counts as a timeout too, so the wait can end
  // before timeoutMs is over.
  if (n <= 0) return Wait::Timeout;
  // A wake-up goes before data: if both are ready, the datagram stays queued for the next wait.
  // The first read returns the counter and resets it to zero, the second fails and ends the loop,
  // so several interrupts merge into one.
  if (fds[0].revents & POLLIN) {
    uint64_t value;
    while (::read(wakeFd_, &value, sizeof value) > 0) {
    }
    return Wait::Interrupted;
  }
  // POLLERR counts as readable, so that the caller's next receive() fetches the pending socket
  // error and clears it.
  if (descriptor && (fds[1].revents & (POLLIN | POLLERR))) return Wait::Readable;
  return Wait::Timeout;
}

// The counter keeps its value until a wait() reads it, so an interrupt that comes before the wait
// is not lost: the next wait() returns at once.
void USBSocket::interrupt() {
  uint64_t one = 1;
  ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
  (void)ignored;
}

}  // namespace netmoor
