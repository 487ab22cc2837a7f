/*
 * Answers control commands on a thread of its own: it accepts a client, reads one command line,
 * passes the words to the handler and sends back the handler's text. The handler runs on that
 * thread, so a slow command holds up later clients and the destructor's join.
 */
#include "control_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "control_protocol.h"
#include "platform/paths/file_io.h"

namespace phonesim {

namespace {

using platform::paths::SendAll;
using platform::runtime::UniqueFd;

constexpr int kRequestTimeoutMs = 5000;

}  // namespace

ControlServer::ControlServer(std::filesystem::path path, Handler handler)
    : listener_(std::move(path), UnixListener::Stale::kProbe), handler_(std::move(handler)) {
  thread_ = std::thread([this] { Run(); });
}

ControlServer::~ControlServer() {
  // Stopping comes before the join because the thread may be waiting for a client or, in Serve,
  // for a command; Serve watches stopFd for this.
  listener_.Stop();
  if (thread_.joinable()) thread_.join();
}

void ControlServer::Run() {
  while (auto client = listener_.Accept()) {
    // An empty optional ends the loop, while an invalid descriptor inside it only skips that
    // client.
    if (*client) Serve(client->get());
  }
}

void ControlServer::Serve(int client) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // A peer of another user, or one that cannot be identified, is dropped without an answer.
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) return;

  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    pollfd fds[2] = {{client, POLLIN, 0}, {listener_.stopFd(), POLLIN, 0}};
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
      SendAll(client, "error: the command line is too long\n");
      return;
    }
  }
  const size_t end = line.find('\n');
  if (end != std::string::npos) line.resize(end);
  // Checked again because the last read may bring the line break along with too much text: 4000
  // bytes held plus 512 ending in a line break make a line of 4511, over 4096.
  if (line.size() > kMaxCommandLine) {
    SendAll(client, "error: the command line is too long\n");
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
  // An answer that cannot be sent is the client's loss: it has gone.
  SendAll(client, answer);
}

}  // namespace phonesim
