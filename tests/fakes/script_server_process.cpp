#include "fakes/script_server_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace lindro::test {

ScriptServerProcess::ScriptServerProcess(std::vector<std::string> argv, std::string what) : what_(std::move(what)) {
  // Made before the fork: the child of a process with other threads may not allocate.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  toServer_ = in[1];
  fromServer_ = out[0];
  std::string first = readLine();
  if (first.rfind("PORT ", 0) != 0) throw std::runtime_error(what_ + " did not start: " + first);
  port_ = static_cast<uint16_t>(std::stoi(first.substr(5)));
}

ScriptServerProcess::~ScriptServerProcess() {
  if (toServer_ >= 0) {
    std::string quit = "quit\n";
    ssize_t ignored = write(toServer_, quit.data(), quit.size());
    (void)ignored;
    close(toServer_);
  }
  if (pid_ > 0) {
    // The server leaves on "quit" or at the end of its input; it is stopped if it does not.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      poll(nullptr, 0, 10);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (fromServer_ >= 0) close(fromServer_);
}

std::string ScriptServerProcess::readLine() {
  while (true) {
    auto end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    // Longer than any wait a control line asks of the server, so that its own answer comes first.
    pollfd p{fromServer_, POLLIN, 0};
    if (poll(&p, 1, 180000) <= 0) throw std::runtime_error(what_ + " does not answer");
    char chunk[4096];
    ssize_t n = read(fromServer_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(what_ + " has gone");
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string ScriptServerProcess::control(const std::string& line) {
  std::string text = line + "\n";
  if (write(toServer_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot reach the " + what_);
  return readLine();
}

}  // namespace lindro::test
