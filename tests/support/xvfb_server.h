#pragma once
// A private X server for the few tests that need a real window system (keyboard focus, the
// PRIMARY selection): Xvfb on a display number it picks itself, without TCP, ended with the
// object. The offscreen platform cannot show focus: it focuses every window it shows.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/test_support.h"
#include "support/wait.h"

namespace lindro::test {

class XvfbServer {
 public:
  // Starts the server and waits up to 10 s until it takes connections. When it cannot,
  // available() is false and reason() says why (a test then skips with it).
  XvfbServer() {
    const std::optional<std::filesystem::path> program = FindOnPath("Xvfb");
    if (!program) {
      reason_ = "Xvfb is not installed (scripts/install-deps installs it)";
      return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      reason_ = "no pipe for Xvfb's display number";
      return;
    }
    // Only the writing end is handed down.
    ::fcntl(fds[1], F_SETFD, 0);
    try {
      server_ = std::make_unique<ChildProcess>(std::vector<std::string>{program->string(), "-displayfd",
                                                                        std::to_string(fds[1]), "-nolisten", "tcp",
                                                                        "-noreset", "-screen", "0", "1280x800x24"});
    } catch (const std::exception& e) {
      reason_ = e.what();
    }
    ::close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
    while (server_ && number.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd fd{fds[0], POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[16];
      const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    if (!server_) return;
    if (number.find('\n') == std::string::npos) {
      reason_ = "waited up to " + Seconds(kEventDeadline) + " for Xvfb to report its display number, saw " +
                (number.empty() ? std::string("nothing") : "\"" + number + "\"") +
                "; Xvfb: " + DescribeStatus(server_->Wait(std::chrono::milliseconds(0)));
      server_.reset();
      return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
  }
  ~XvfbServer() {
    if (server_) {
      server_->Signal(SIGTERM);
      if (!server_->Wait(std::chrono::seconds(5))) server_->Signal(SIGKILL);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool available() const { return server_ != nullptr; }
  // Ends the server at once, as a session's end takes the display away from its programs.
  void Kill() {
    if (!server_) return;
    server_->Signal(SIGKILL);
    server_->Wait(std::chrono::seconds(5));
    server_.reset();
  }
  // ":<n>", for DISPLAY.
  const std::string& display() const { return display_; }
  const std::string& reason() const { return reason_; }

  static std::optional<std::filesystem::path> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
      if (folder.empty()) continue;
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
  }

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string display_;
  std::string reason_;
};

}  // namespace lindro::test
