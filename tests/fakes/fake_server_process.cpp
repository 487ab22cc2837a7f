#include "fakes/fake_server_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace lindro::test {

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

FakeServerProcess::FakeServerProcess(const std::filesystem::path& log) {
  std::string script = (SourceDir() / "tests/fakes/fake_server.py").string();
  std::vector<std::string> argv = {Python3(), "-S", "-u", script};
  if (!log.empty()) {
    argv.push_back("--log");
    argv.push_back(log.string());
  }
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
  if (first.rfind("PORT ", 0) != 0) throw std::runtime_error("fake server did not start: " + first);
  port_ = static_cast<uint16_t>(std::stoi(first.substr(5)));
}

FakeServerProcess::~FakeServerProcess() {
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

std::string FakeServerProcess::readLine() {
  while (true) {
    auto end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    pollfd p{fromServer_, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) throw std::runtime_error("fake server does not answer");
    char chunk[4096];
    ssize_t n = read(fromServer_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("fake server has gone");
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string FakeServerProcess::control(const std::string& line) {
  std::string text = line + "\n";
  if (write(toServer_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot reach the fake server");
  return readLine();
}

bool FakeServerProcess::waitFor(int command, int count, std::chrono::milliseconds timeout) {
  return control("wait " + std::to_string(command) + " " + std::to_string(count) + " " +
                 std::to_string(timeout.count())) == "OK";
}

int FakeServerProcess::count(int command) {
  std::string answer = control("count " + std::to_string(command));
  return std::stoi(answer.substr(6));
}

std::vector<std::vector<uint8_t>> FakeServerProcess::dump(const std::string& what) {
  std::vector<std::vector<uint8_t>> out;
  std::string line = control(what);
  while (line != "END") {
    if (line.rfind("D ", 0) == 0) {
      std::size_t end = line.find(' ', 2);
      out.push_back(FromHex(line.substr(2, end == std::string::npos ? std::string::npos : end - 2)));
      if (end != std::string::npos) lastSourcePort_ = static_cast<uint16_t>(std::stoi(line.substr(end + 1)));
    }
    line = readLine();
  }
  return out;
}

std::vector<std::vector<uint8_t>> FakeServerProcess::received() { return dump("log"); }
std::vector<std::vector<uint8_t>> FakeServerProcess::sentByServer() { return dump("sent"); }

std::vector<std::vector<uint8_t>> FakeServerProcess::receivedWith(uint16_t command) {
  std::vector<std::vector<uint8_t>> out;
  for (auto& d : received())
    if (d.size() >= 14 && ((d[12] << 8) | d[13]) == command) out.push_back(d);
  return out;
}

std::vector<uint32_t> FakeServerProcess::heldMessageIds() {
  std::string answer = control("held");
  if (answer.rfind("HELD ", 0) != 0) throw std::runtime_error("fake server: " + answer);
  std::vector<uint32_t> ids;
  std::size_t at = 5;
  while (at < answer.size()) {
    std::size_t end = answer.find(',', at);
    if (end == std::string::npos) end = answer.size();
    ids.push_back(static_cast<uint32_t>(std::stoul(answer.substr(at, end - at))));
    at = end + 1;
  }
  return ids;
}

std::string FakeServerProcess::password(uint64_t account) {
  std::string answer = control("password " + std::to_string(account));
  if (answer.rfind("PASSWORD ", 0) != 0) throw std::runtime_error("fake server: " + answer);
  auto bytes = FromHex(answer.substr(9));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace lindro::test
