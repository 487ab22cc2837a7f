#include "fakes/web_server_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace lindro::test {

WebServerProcess::WebServerProcess(const std::filesystem::path& root) {
  std::vector<std::string> argv = {Python3(), "-S", "-u", (SourceDir() / "tests/fakes/web_server.py").string(),
                                   "--root", root.string()};
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  toServer_ = in[1];
  fromServer_ = out[0];
  std::string first = readLine();
  if (first.rfind("PORT ", 0) != 0) throw std::runtime_error("web server did not start: " + first);
  port_ = static_cast<uint16_t>(std::stoi(first.substr(5)));
}

WebServerProcess::~WebServerProcess() {
  if (toServer_ >= 0) {
    std::string quit = "quit\n";
    ssize_t ignored = write(toServer_, quit.data(), quit.size());
    (void)ignored;
    close(toServer_);
  }
  if (pid_ > 0) {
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

std::string WebServerProcess::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string WebServerProcess::readLine() {
  while (true) {
    auto end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    pollfd p{fromServer_, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) throw std::runtime_error("web server does not answer");
    char chunk[4096];
    ssize_t n = read(fromServer_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("web server has gone");
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string WebServerProcess::control(const std::string& line) {
  std::string text = line + "\n";
  if (write(toServer_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot reach the web server");
  return readLine();
}

std::vector<std::string> WebServerProcess::requests() {
  std::vector<std::string> out;
  for (std::string line = control("requests"); line != "END"; line = readLine())
    if (line.rfind("R ", 0) == 0) out.push_back(line.substr(2));
  return out;
}

bool WebServerProcess::waitForRequests(int count, std::chrono::milliseconds timeout) {
  return control("wait " + std::to_string(count) + " " + std::to_string(timeout.count())) == "OK";
}

}  // namespace lindro::test
