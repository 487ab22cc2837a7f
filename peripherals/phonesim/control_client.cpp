/*
 * Sends one command line over a fresh connection to a simulator's Unix socket and turns the reply
 * into a ControlAnswer. The reply carries no length, so it is collected until the simulator closes
 * the connection and only then split into its first line and the rest. A refusal is returned with
 * ok false, while trouble with the socket, the time limit or the form of the reply is thrown.
 */
#include "control_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "control_protocol.h"
#include "platform/paths/file_io.h"
#include "platform/runtime/unique_fd.h"
#include "platform/runtime/unix_address.h"

namespace phonesim {

namespace {
std::system_error LastError(const std::string& what) {
  return std::system_error(std::error_code(errno, std::generic_category()), what);
}
}  // namespace

ControlAnswer SendControlLine(const std::string& line, std::chrono::milliseconds timeout) {
  return SendControlLine(ControlSocketPath(), "the simulated adapter", line, timeout);
}

ControlAnswer SendControlLine(const std::filesystem::path& path, const std::string& what, const std::string& line,
                              std::chrono::milliseconds timeout) {
  // The server takes the text up to the first line break as the command, so anything after one
  // would be lost.
  if (line.find_first_of("\r\n") != std::string::npos) throw std::runtime_error("a command is one line");
  sockaddr_un address;
  socklen_t length = 0;
  if (!platform::runtime::MakeUnixAddress(path, address, length))
    throw std::system_error(std::make_error_code(std::errc::filename_too_long), path.string());

  platform::runtime::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) throw LastError("cannot create a socket");
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
    throw LastError("no " + (what.rfind("the ", 0) == 0 ? what.substr(4) : what) + " at " + path.string());

  if (!platform::paths::SendAll(socket.get(), line + "\n")) throw LastError("cannot send to " + what);

  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) throw std::runtime_error(what + " did not answer in time");
    pollfd fd{socket.get(), POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw LastError("cannot wait for " + what);
    // Goes round once more so that the deadline check above throws the timeout error.
    if (ready == 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw LastError("cannot read the answer of " + what);
    if (n == 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }

  const size_t end = answer.find('\n');
  // Without a line break end is npos and the whole reply is the first line, so a bare "ok"
  // succeeds with empty text.
  const std::string first = answer.substr(0, end);
  const std::string rest = end == std::string::npos ? std::string() : answer.substr(end + 1);
  if (first == "ok") return {true, rest};
  constexpr std::string_view kError = "error: ";
  // "error: no line" gives the text "no line".
  if (first.rfind(kError, 0) == 0) return {false, first.substr(kError.size())};
  throw std::runtime_error(what + " answered something unexpected");
}

}  // namespace phonesim
