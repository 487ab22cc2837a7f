/*
 * Carries byte messages between processes of one user over Unix datagram sockets, each endpoint
 * being a socket file in the runtime folder. Sending uses a fresh unbound socket for each message
 * and reports failure through an error code, while the receiving side throws. A receiver binds the
 * path, then waits on two descriptors, the socket and an eventfd, so that another thread can end
 * the wait. The threaded receiver loops over it and passes on what it yields until the handler
 * declines or receiving is closed.
 */
#include "platform/localsock/localsock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/runtime/runtime_dir.h"
#include "platform/runtime/unix_address.h"

namespace fs = std::filesystem;

namespace platform::localsock {

namespace {

using runtime::UniqueFd;

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// Whether a receiver is bound to the socket file: connecting is refused when nobody is.
bool SomeoneReceives(const sockaddr_un& address, socklen_t length) {
  // Connecting a datagram socket transfers no data, so a live receiver's queue is untouched.
  // ENOENT counts as nobody too: the file can vanish after the failed bind.
  UniqueFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!probe) throw std::system_error(LastError(), "cannot create a socket");
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
  if (errno == ECONNREFUSED || errno == ENOENT) return false;
  // Any other failure proves nothing about the owner, so it throws rather than let the caller
  // unlink the file.
  throw std::system_error(LastError(), "cannot probe the local endpoint");
}

// The endpoint that replaces a port.
std::string PortName(std::uint16_t port) { return "port-" + std::to_string(port); }

}  // namespace

fs::path EndpointPath(std::uint16_t port) { return EndpointPath(PortName(port)); }
fs::path EndpointPath(std::string_view name) { return runtime::RuntimeDirectory() / name; }

bool SendDatagram(std::uint16_t port, std::string_view bytes, std::error_code* error) {
  return SendDatagram(PortName(port), bytes, error);
}

bool SendDatagram(std::string_view name, std::string_view bytes, std::error_code* error) {
  std::error_code ignored;
  std::error_code& result = error ? *error : ignored;
  result.clear();
  fs::path path;
  try {
    path = EndpointPath(name);
  } catch (const std::system_error& e) {
    result = e.code();
    return false;
  }
  sockaddr_un address;
  socklen_t length;
  if (!platform::runtime::MakeUnixAddress(path, address, length)) {
    result = std::make_error_code(std::errc::filename_too_long);
    return false;
  }
  UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) {
    result = LastError();
    return false;
  }
  ssize_t sent;
  // A full receiver queue fails at once with EAGAIN instead of blocking; only an interrupted call
  // is retried.
  do sent = ::sendto(socket.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&address), length);
  while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    result = LastError();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

DatagramReceiver::DatagramReceiver(std::uint16_t port, std::size_t maxLength)
    : DatagramReceiver(PortName(port), maxLength) {}

// A limit of 0 is raised to 1 so that Receive always has a buffer to read into.
DatagramReceiver::DatagramReceiver(std::string_view name, std::size_t maxLength)
    : path_(EndpointPath(name)), maxLength_(maxLength == 0 ? 1 : maxLength) {
  sockaddr_un address;
  socklen_t length;
  if (!platform::runtime::MakeUnixAddress(path_, address, length))
    throw std::system_error(std::make_error_code(std::errc::filename_too_long), path_.string());
  socket_.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket_) throw std::system_error(LastError(), "cannot create a socket");
  // Before binding, so that no datagram arrives without its sender's credentials.
  int on = 1;
  if (::setsockopt(socket_.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
    throw std::system_error(LastError(), "cannot ask for sender credentials");
  // At most two tries: if the first bind finds the address in use and the probe finds nobody
  // there, the file is unlinked and bind runs again. A second failure throws, even if another
  // process took the name in between.
  for (int attempt = 0;; ++attempt) {
    if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) break;
    if (errno != EADDRINUSE || attempt > 0 || SomeoneReceives(address, length))
      throw std::system_error(LastError(), "cannot bind " + path_.string());
    ::unlink(path_.c_str());  // left by a process that is gone
  }
  ::chmod(path_.c_str(), 0600);
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) boundInode_ = st.st_ino;
  interrupt_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!interrupt_) throw std::system_error(LastError(), "cannot create an eventfd");
}

DatagramReceiver::~DatagramReceiver() { Close(); }

void DatagramReceiver::Interrupt() {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(interrupt_.get(), &one, sizeof one);
}

void DatagramReceiver::Close() {
  // The exchange lets exactly one caller do the cleanup, whether that is Stop, the destructor or
  // the receiving thread.
  if (closed_.exchange(true)) return;
  // Remove the file only while it is still ours: a new receiver may have replaced it.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == boundInode_) ::unlink(path_.c_str());
  // The descriptor itself stays open until destruction, so that a Receive waiting on another
  // thread never polls a reused number.
  Interrupt();
}

std::optional<std::string> DatagramReceiver::Receive() {
  std::vector<char> buffer(maxLength_);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * 4)];
  for (;;) {
    // The eventfd ends only one wait after Close; later calls end here because the flag stays set.
    if (closed_.load()) return std::nullopt;
    pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {interrupt_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(LastError(), "cannot wait for local datagrams");
    }
    // Looked at before the socket, so an interrupt wins over queued datagrams, which stay for a
    // later Receive unless the receiver is closed. The read resets the counter, so several
    // interrupts before it yield a single nullopt.
    if (fds[1].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(interrupt_.get(), &count, sizeof count);
      return std::nullopt;
    }
    if (!(fds[0].revents & POLLIN)) continue;

    iovec io{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = ::recvmsg(socket_.get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (received < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      throw std::system_error(LastError(), "cannot receive a local datagram");
    }
    const ucred* credentials = nullptr;
    // The control messages are walked to the end before the sender is judged, so descriptors are
    // closed even when the datagram is then dropped.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET) continue;
      if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        credentials = reinterpret_cast<const ucred*>(CMSG_DATA(c));
      } else if (c->cmsg_type == SCM_RIGHTS) {
        // Nobody has a reason to pass us descriptors: close what came.
        std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        // Two descriptors arrive with a length of CMSG_LEN(8), so with 4-byte ints the count is 8
        // / 4 = 2.
        for (std::size_t i = 0; i < count; ++i) {
          int fd;
          std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
          ::close(fd);
        }
      }
    }
    if (!credentials || credentials->uid != ::geteuid()) {
      ++dropped_;
      continue;
    }
    // An empty datagram comes back as an empty string, distinct from nullopt.
    return std::string(buffer.data(), static_cast<std::size_t>(received));
  }
}

// ---------------------------------------------------------------------------------------------

ReceiverThread::ReceiverThread(std::uint16_t port, Handler handler, std::size_t maxLength)
    : ReceiverThread(PortName(port), std::move(handler), maxLength) {}

ReceiverThread::ReceiverThread(std::string_view name, Handler handler, std::size_t maxLength)
    : receiver_(name, maxLength), handler_(std::move(handler)) {
  // Started last because Run uses the bound receiver and the handler at once; a failed bind throws
  // before any thread exists.
  thread_ = std::thread([this] { Run(); });
}

ReceiverThread::~ReceiverThread() { Stop(); }

void ReceiverThread::Stop() {
  receiver_.Close();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void ReceiverThread::Run() {
  try {
    // The handler gets a view into this string, so it must copy whatever it keeps beyond the call.
    while (auto datagram = receiver_.Receive()) {
      if (!handler_(*datagram)) {
        receiver_.Close();
        break;
      }
    }
  } catch (const std::exception& e) {
    // Standard exceptions thrown by the handler land here too; one leaving the thread function
    // would terminate the program.
    std::fprintf(stderr, "local command receiver on %s stopped: %s\n", receiver_.path().c_str(), e.what());
    receiver_.Close();
  }
  running_.store(false);
}

}  // namespace platform::localsock
