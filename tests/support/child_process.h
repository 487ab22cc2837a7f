#pragma once
// A child process for tests that run programs for real: started without a shell, waited for with
// a time limit (so that a hanging program fails the test instead of stalling it), killed when the
// test ends early.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace lindro::test {

// What becomes of the child's standard error.
enum class ErrorOutput {
  kShared,  // the test's own standard error
  // Copied line by line into the test's standard error (so into the test log), each line headed
  // with the program's name, and kept for the test to read (ErrorText()).
  kKept,
};

class ChildProcess {
 public:
  // Runs argv[0] with this process's environment and the extra "NAME=VALUE" entries (which win),
  // standard input from /dev/null, standard output shared with the test or, given `output`, into
  // that file (made anew).
  explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                        ErrorOutput errors = ErrorOutput::kShared, const std::filesystem::path& output = {})
      : name_(std::filesystem::path(argv.at(0)).filename().string()) {
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; ++e) {
      const char* equals = std::strchr(*e, '=');
      const std::string name(*e, equals ? static_cast<size_t>(equals - *e) : std::strlen(*e));
      bool overridden = false;
      for (const std::string& extra : environment) overridden |= extra.compare(0, name.size() + 1, name + "=") == 0;
      if (!overridden) env.emplace_back(*e);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int errorPipe[2] = {-1, -1};
    if (errors == ErrorOutput::kKept && (::pipe2(errorPipe, O_CLOEXEC) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0))
      throw std::runtime_error("cannot make a pipe for the standard error of " + argv[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!output.empty())
      posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errorPipe[1] >= 0) posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (errorPipe[1] >= 0) ::close(errorPipe[1]);
    if (rc != 0) {
      if (errorPipe[0] >= 0) {
        ::close(errorPipe[0]);
        ClosePipe(stopPipe_);
      }
      throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (errorPipe[0] >= 0) reader_ = std::thread([this, from = errorPipe[0]] { CopyErrors(from); });
  }

  ~ChildProcess() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    StopReading();
    if (pidfd_ >= 0) ::close(pidfd_);
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The file name of the program.
  const std::string& name() const { return name_; }
  // With ErrorOutput::kKept, what the program wrote to its standard error so far (all of it once
  // Wait() has seen it end).
  std::string ErrorText() const {
    std::lock_guard lock(errorsMutex_);
    return errors_;
  }
  void Signal(int signal) const {
    if (!status_) ::kill(pid_, signal);
  }

  // The wait status once the process has ended, nullopt when it still runs after the timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    if (pidfd_ >= 0) {
      pollfd fd{pidfd_, POLLIN, 0};
      int ready;
      do ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
      while (ready < 0 && errno == EINTR);
      if (ready == 0) return std::nullopt;
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_) status_ = status;
    if (status_) StopReading();
    return status_;
  }

 private:
  static void ClosePipe(int (&fds)[2]) {
    for (int& fd : fds)
      if (fd >= 0) ::close(std::exchange(fd, -1));
  }

  // Copies the child's standard error until its end, or until told to stop (the child has ended,
  // but a process it started may still hold the pipe): then what is already there is taken.
  void CopyErrors(int from) {
    ::fcntl(from, F_SETFL, ::fcntl(from, F_GETFL) | O_NONBLOCK);
    std::string line;
    char chunk[4096];
    for (bool stopping = false;;) {
      pollfd fds[2] = {{from, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (!stopping && ::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      const ssize_t n = ::read(from, chunk, sizeof chunk);
      if (n > 0) {
        Keep(std::string_view(chunk, static_cast<size_t>(n)), line);
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
      if (stopping) break;
      stopping = (fds[1].revents & POLLIN) != 0;
    }
    if (!line.empty()) Forward(line + "\n");
    ::close(from);
  }

  void Keep(std::string_view text, std::string& line) {
    {
      std::lock_guard lock(errorsMutex_);
      errors_.append(text);
    }
    line.append(text);
    for (size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1))
      Forward(line.substr(0, end + 1));
  }

  void Forward(const std::string& line) const {
    const std::string headed = "[" + name_ + "] " + line;
    for (size_t done = 0; done < headed.size();) {
      const ssize_t n = ::write(STDERR_FILENO, headed.data() + done, headed.size() - done);
      if (n <= 0 && errno != EINTR) return;
      if (n > 0) done += static_cast<size_t>(n);
    }
  }

  void StopReading() {
    if (!reader_.joinable()) return;
    const char stop = 0;
    while (::write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
    ClosePipe(stopPipe_);
  }

  std::string name_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
  int stopPipe_[2] = {-1, -1};
  std::thread reader_;
  mutable std::mutex errorsMutex_;
  std::string errors_;
};

// How a wait status reads in a failure: "exit status 2", "killed by signal 9", "still running".
inline std::string DescribeStatus(const std::optional<int>& status) {
  if (!status) return "still running";
  if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) return "killed by signal " + std::to_string(WTERMSIG(*status));
  return "wait status " + std::to_string(*status);
}

inline bool ExitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

inline bool KilledBy(const std::optional<int>& status, int signal) {
  return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal;
}

}  // namespace lindro::test
