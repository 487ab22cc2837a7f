#include "unix_listener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/runtime/unix_address.h"

namespace phonesim {

namespace {

using platform::runtime::UniqueFd;

std::system_error LastError(const std::string& what) {
  return std::system_error(std::error_code(errno, std::generic_category()), what);
}

bool SomeoneListens(const sockaddr_un& address, socklen_t length) {
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe) throw LastError("cannot create a socket");
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
  if (errno == ECONNREFUSED || errno == ENOENT) return false;
  throw LastError("cannot probe the socket");
}

}  // namespace

UnixListener::UnixListener(std::filesystem::path path, Stale stale) : path_(std::move(path)) {
  sockaddr_un address;
  socklen_t length;
  if (!platform::runtime::MakeUnixAddress(path_, address, length))
    throw std::system_error(std::make_error_code(std::errc::filename_too_long), path_.string());
  listener_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener_) throw LastError("cannot create a socket");
  for (int attempt = 0;; ++attempt) {
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) break;
    if (errno != EADDRINUSE || attempt > 0 || (stale == Stale::kProbe && SomeoneListens(address, length)))
      throw LastError("cannot bind " + path_.string());
    ::unlink(path_.c_str());  // left by a simulator that is gone
  }
  ::chmod(path_.c_str(), 0600);
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) boundInode_ = st.st_ino;
  if (::listen(listener_.get(), 8) != 0) throw LastError("cannot listen on " + path_.string());
  stop_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_) throw LastError("cannot create an eventfd");
}

UnixListener::~UnixListener() {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == boundInode_) ::unlink(path_.c_str());
}

void UnixListener::Stop() {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stop_.get(), &one, sizeof one);
}

bool UnixListener::Stopping() const {
  pollfd fd{stop_.get(), POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

std::optional<UniqueFd> UnixListener::Accept() {
  for (;;) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (fds[1].revents & POLLIN) return std::nullopt;
    if (!(fds[0].revents & POLLIN)) continue;
    return UniqueFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
}

}  // namespace phonesim
