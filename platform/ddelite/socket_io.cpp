/*
 * Moves whole packets over a connected socket and reads the peer's credentials. Each transfer is a
 * nonblocking call, retried when a signal interrupts it, so waiting happens only in SendPacket,
 * which polls between attempts for as long as MillisLeft allows. Nothing is kept between calls:
 * the descriptor and the receive buffer belong to the caller.
 */
#include "platform/ddelite/socket_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/ddelite/wire.h"

namespace platform::ddelite::io {

std::optional<uid_t> PeerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // The kernel writes back how much it filled in. A shorter answer could leave the uid at its
  // initial zero, which would read as root.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

ReceiveStatus ReceivePacket(int fd, std::vector<char>& buffer, std::string_view& packet) {
  // The buffer only grows, so it can be reused from call to call. The packet is a view into it and
  // holds only until the next receive.
  if (buffer.size() < wire::kMaxPacket) buffer.resize(wire::kMaxPacket);
  for (;;) {
    iovec io{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    ssize_t received = ::recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (received < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ReceiveStatus::kWouldBlock;
      return ReceiveStatus::kClosed;
    }
    // Every packet holds at least its kind, so an empty read is the end of the conversation.
    if (received == 0 || (message.msg_flags & MSG_TRUNC)) return ReceiveStatus::kClosed;
    packet = std::string_view(buffer.data(), static_cast<std::size_t>(received));
    return ReceiveStatus::kPacket;
  }
}

bool SendPacketNow(int fd, std::string_view packet) {
  for (;;) {
    ssize_t sent = ::send(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent) == packet.size();
    if (errno != EINTR) return false;
  }
}

bool SendPacket(int fd, std::string_view packet, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    ssize_t sent = ::send(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent) == packet.size();
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd out{fd, POLLOUT, 0};
    int ready = ::poll(&out, 1, MillisLeft(deadline));
    if (ready == 0) return false;
    if (ready < 0 && errno != EINTR) return false;
    if (out.revents & (POLLHUP | POLLERR)) return false;
  }
}

int MillisLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounded up because 0.4 ms cut to 0 would make poll() return at once and SendPacket give up
  // before its deadline.
  auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return millis > INT_MAX ? INT_MAX : static_cast<int>(millis);
}

}  // namespace platform::ddelite::io
