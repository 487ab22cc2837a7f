#pragma once
// A child process for tests that run programs for real: started without a shell, waited for with
// a time limit (so that a hanging program fails the test instead of stalling it), killed when the
// test ends early.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace lindro::test {

class ChildProcess {
 public:
  // Runs argv[0] with this process's environment and the extra "NAME=VALUE" entries (which win),
  // standard input from /dev/null, standard output and error shared with the test.
  explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {}) {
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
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
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }

  ~ChildProcess() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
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
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
};

inline bool ExitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

inline bool KilledBy(const std::optional<int>& status, int signal) {
  return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal;
}

}  // namespace lindro::test
