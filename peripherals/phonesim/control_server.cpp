#include "control_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "control_protocol.h"
#include "platform/runtime/unix_address.h"

namespace phonesim {

namespace {

using platform::runtime::UniqueFd;

constexpr int kRequestTimeoutMs = 5000;

std::system_error LastError(const std::string& what) {
  return std::system_error(std::error_code(errno, std::generic_category()), what);
}

bool SomeoneListens(const sockaddr_un& address, socklen_t length) {
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe) throw LastError("cannot create a socket");
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
  if (errno == ECONNREFUSED || errno == ENOENT) return false;
  throw LastError("cannot probe the control socket");
}

void WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::send(fd, text.data() + written, text.size() - written, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

}  // namespace

ControlServer::ControlServer(std::filesystem::path path, Handler handler)
    : path_(std::move(path)), handler_(std::move(handler)) {
  sockaddr_un address;
  socklen_t length;
  if (!platform::runtime::MakeUnixAddress(path_, address, length))
    throw std::system_error(std::make_error_code(std::errc::filename_too_long), path_.string());
  listener_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener_) throw LastError("cannot create a socket");
  for (int attempt = 0;; ++attempt) {
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) break;
    if (errno != EADDRINUSE || attempt > 0 || SomeoneListens(address, length))
      throw LastError("cannot bind " + path_.string());
    ::unlink(path_.c_str());  // left by a simulator that is gone
  }
  ::chmod(path_.c_str(), 0600);
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) boundInode_ = st.st_ino;
  if (::listen(listener_.get(), 8) != 0) throw LastError("cannot listen on " + path_.string());
  stop_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_) throw LastError("cannot create an eventfd");
  thread_ = std::thread([this] { Run(); });
}

ControlServer::~ControlServer() {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stop_.get(), &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  // Remove the file only while it is still ours.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == boundInode_) ::unlink(path_.c_str());
}

void ControlServer::Run() {
  for (;;) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) return;
    if (!(fds[0].revents & POLLIN)) continue;
    UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) continue;
    Serve(client.get());
  }
}

void ControlServer::Serve(int client) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) return;

  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    pollfd fds[2] = {{client, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fds[1].revents & POLLIN)) return;
    char buffer[512];
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the client may end its command with the end of the stream
    line.append(buffer, static_cast<size_t>(n));
    if (line.find('\n') != std::string::npos) break;
    if (line.size() > kMaxCommandLine) {
      WriteAll(client, "error: the command line is too long\n");
      return;
    }
  }
  const size_t end = line.find('\n');
  if (end != std::string::npos) line.resize(end);
  if (line.size() > kMaxCommandLine) {
    WriteAll(client, "error: the command line is too long\n");
    return;
  }
  const std::optional<std::vector<std::string>> words = SplitCommandLine(line);
  std::string answer;
  if (!words) {
    answer = "error: a quote is not closed\n";
  } else {
    try {
      answer = handler_(*words);
    } catch (const std::exception& e) {
      answer = std::string("error: ") + e.what() + "\n";
    }
  }
  WriteAll(client, answer);
}

}  // namespace phonesim
