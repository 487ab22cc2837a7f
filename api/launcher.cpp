/*
 * Finds the program file, spawns it detached from the caller, and later collects its exit status.
 * StartProgram fills a Child, which the owner passes to CollectIfEnded until that returns true; a
 * pid of -1 marks one with nothing left to collect. Start errors travel as errno values until
 * StartFailureCode turns them into result codes.
 */
#include "api/launcher.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "api/lindro_api.h"

extern char** environ;

namespace fs = std::filesystem;

namespace lindro::api {

fs::path ProgramPath() {
  if (const char* program = std::getenv("LINDRO_PROGRAM"); program && *program) return program;
  Dl_info info{};
  // The address of a function in this library leads dladdr to the library's own file. That name
  // may be relative, so it is made absolute before its folder is taken.
  if (::dladdr(reinterpret_cast<void*>(&ProgramPath), &info) && info.dli_fname && *info.dli_fname) {
    std::error_code ec;
    fs::path library = fs::absolute(info.dli_fname, ec);
    if (!ec) return library.parent_path() / "LindroU";
  }
  return "LindroU";
}

int StartProgram(const fs::path& program, Child& child) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int rc = ::posix_spawn_file_actions_init(&actions)) return rc;
  if (int rc = ::posix_spawnattr_init(&attributes)) {
    ::posix_spawn_file_actions_destroy(&actions);
    return rc;
  }
  // The program outlives the caller: it must not hold the caller's pipes or terminal.
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Blocked and ignored signals survive an exec, so without this reset the program would inherit
  // the caller's.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  child.pid = pid;
  // The program already runs, so a failure here is not reported: pidfd stays unset and
  // CollectIfEnded waits by pid instead.
  child.pidfd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (child.pidfd) ::fcntl(child.pidfd.get(), F_SETFD, FD_CLOEXEC);
  return 0;
}

bool CollectIfEnded(Child& child, bool* failed) {
  if (child.pid <= 0) return true;
  // With WNOHANG, waitid also returns 0 when the child still runs; only si_pid, zeroed here
  // beforehand, tells the two apart.
  siginfo_t info{};
  int rc = child.pidfd ? ::waitid(P_PIDFD, static_cast<id_t>(child.pidfd.get()), &info, WEXITED | WNOHANG)
                       : ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG);
  bool ended = rc != 0 || info.si_pid != 0;  // an error: collected elsewhere
  if (!ended) return false;
  // Exit status 0 gives false; status 1 or death by a signal gives true. The other returns leave
  // the flag untouched, so callers initialise it.
  if (failed) *failed = rc != 0 ? false : !(info.si_code == CLD_EXITED && info.si_status == 0);
  // Forgetting the pid makes later calls return at once and keeps them from waiting on a reused
  // pid.
  child.pid = -1;
  child.pidfd.Reset();
  return true;
}

int StartFailureCode(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return LINDRO_PROGRAM_NOT_FOUND;
    case EACCES:
    case EPERM:
      return LINDRO_PROGRAM_DENIED;
    case ENOMEM:
    case EAGAIN:
      return LINDRO_PROGRAM_NO_MEMORY;
    case ENOEXEC:
      return LINDRO_PROGRAM_BAD_FORMAT;
    default:
      return LINDRO_PROGRAM_FAILED;
  }
}

}  // namespace lindro::api
