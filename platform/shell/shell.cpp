/*
 * Opens a web or mail address, a file or a folder with the desktop's handler, after deciding
 * whether it may be opened at all. PlanOpen makes that decision without starting anything: it
 * sorts the target by scheme, sends what has none to PlanFile, and returns either a refusal code
 * or the arguments for xdg-open. Open hands those arguments to the launcher that was set, or to
 * Spawn, and turns the result into a return code. The allowed paths, the launcher and the handlers
 * still running are shared between threads under one mutex.
 */
#include "platform/shell/shell.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/paths/paths.h"

extern char** environ;

namespace fs = std::filesystem;

namespace platform::shell {
namespace {

constexpr int kHandlerWaitMs = 2000;
// In lower case, as SchemeOf returns them. "file" is not among them, so a "file:" address is
// refused and cannot go round the checks of PlanFile.
constexpr std::string_view kSchemes[] = {"http", "https", "mailto", "msnim", "tencent", "skype", "callto"};

// Guards the three variables below. It is not recursive, so it must not be held while a launcher
// runs: Spawn takes it as well.
std::mutex g_mutex;
std::vector<fs::path> g_allowed;  // canonical
// Empty until SetLauncher is called; Open then uses Spawn.
Launcher g_launcher;
std::vector<pid_t> g_running;  // handlers still running when we stopped waiting; reaped later

std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The scheme of an address ("http" of "http://..."), empty when the text has none. One letter
// before a colon is a drive, not a scheme.
std::string SchemeOf(std::string_view text) {
  // Only the first colon counts, and what stands before it must be a letter followed by letters,
  // digits, "+", "-" or ".". "/docs/a.chm::intro" starts with a slash, so it has no scheme and is
  // taken as a file.
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isAlpha(text[0])) return {};
  for (size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return Lower(text.substr(0, colon));
}

// Compares whole components, so "/data/app2" is not under "/data/app", while a path is under
// itself. Both must be canonical, since ".." and links are not resolved here.
bool IsUnder(const fs::path& path, const fs::path& root) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Resolved again at each call: a folder that does not exist yet is left out now and counts once it
// has been made.
std::vector<fs::path> AllowedRoots() {
  std::vector<fs::path> roots = {platform::paths::AppDirectory(), platform::paths::DataDirectory(),
                                 platform::paths::DocumentsDirectory() / platform::paths::kProductFolderName};
  std::vector<fs::path> out;
  for (const auto& root : roots) {
    std::error_code ec;
    fs::path canonical = fs::canonical(root, ec);
    if (!ec) out.push_back(canonical);
  }
  std::lock_guard lock(g_mutex);
  out.insert(out.end(), g_allowed.begin(), g_allowed.end());
  return out;
}

Plan Refuse(int code) { return Plan{code, {}}; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A parameter name as a mail program reads it: escapes decoded, any case.
std::string ParameterName(std::string_view field) {
  std::string name;
  for (size_t i = 0; i < field.size() && field[i] != '='; ++i) {
    // An escape needs two hex digits after it: "%61ttach" reads as "attach", while a broken one
    // such as "%6" stays as written.
    if (field[i] == '%' && i + 2 < field.size() && HexValue(field[i + 1]) >= 0 && HexValue(field[i + 2]) >= 0) {
      name.push_back(static_cast<char>(HexValue(field[i + 1]) * 16 + HexValue(field[i + 2])));
      i += 2;
    } else {
      name.push_back(field[i]);
    }
  }
  return Lower(name);
}

// "mailto:" keeps its addresses and the subject, body, cc and bcc parameters: some mail programs
// honour others, such as "attach=", which would send one of the user's files.
std::string KeepMailParameters(std::string_view address) {
  // The fragment goes first, so that a "?" behind "#" is not taken for the start of the
  // parameters.
  const size_t fragment = address.find('#');
  if (fragment != std::string_view::npos) address = address.substr(0, fragment);
  const size_t query = address.find('?');
  std::string out(address.substr(0, query));
  if (query == std::string_view::npos) return out;
  constexpr std::string_view kKept[] = {"subject", "body", "cc", "bcc"};
  // Changes to "&" only once a parameter has been kept, so the first one kept follows "?" even
  // when others before it were dropped: "mailto:x?attach=f&subject=Hi&cc=y" becomes
  // "mailto:x?subject=Hi&cc=y".
  char separator = '?';
  std::string_view rest = address.substr(query + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view field = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // The decoded name decides, but the field is copied as it was written, with its escapes.
    if (std::find(std::begin(kKept), std::end(kKept), ParameterName(field)) == std::end(kKept)) continue;
    out.push_back(separator);
    out.append(field);
    separator = '&';
  }
  return out;
}

// Downloaded update packages are named by the server, and a handler may run what it opens.
bool InUpdateFolder(const fs::path& real) {
  std::error_code ec;
  const fs::path folder =
      fs::canonical(platform::paths::DataDirectory() / platform::paths::kUpdateFolderName, ec);
  return !ec && IsUnder(real, folder);
}

// Finds the file, resolves it, and only then applies the rules to the resolved path, which is also
// the one handed to the handler. Something missing gives kFileNotFound, something not permitted
// kAccessDenied.
Plan PlanFile(std::string_view target) {
  std::error_code ec;
  fs::path path(target);
  // The whole text is tried first, so a file whose name really contains "::" is opened as itself.
  if (!fs::exists(path, ec)) {
    // "file::topic" names a topic inside a help file; the handler can only open the file.
    size_t topic = target.find("::");
    if (topic == std::string_view::npos || topic == 0) return Refuse(kFileNotFound);
    path = fs::path(target.substr(0, topic));
    if (!fs::exists(path, ec)) return Refuse(kFileNotFound);
  }
  fs::path real = fs::canonical(path, ec);  // links resolved: where a link points is what counts
  if (ec) return Refuse(kFileNotFound);

  const auto roots = AllowedRoots();
  if (std::none_of(roots.begin(), roots.end(), [&](const fs::path& root) { return IsUnder(real, root); }))
    return Refuse(kAccessDenied);

  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) return Refuse(kFileNotFound);
  if (S_ISREG(st.st_mode)) {
    if (InUpdateFolder(real)) return Refuse(kAccessDenied);
    // A handler may run what it opens: programs and launchers are not opened.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return Refuse(kAccessDenied);
    if (Lower(real.extension().string()) == ".desktop") return Refuse(kAccessDenied);
  } else if (!S_ISDIR(st.st_mode)) {
    // Neither a regular file nor a folder: a pipe, socket or device.
    return Refuse(kAccessDenied);
  }
  return Plan{0, {"xdg-open", real.string()}};
}

// Takes back handlers that have ended since they were started.
void ReapEnded() {
  std::lock_guard lock(g_mutex);
  // waitpid gives 0 only while the handler still runs; its pid on ending and -1 on an error both
  // take it off the list.
  g_running.erase(std::remove_if(g_running.begin(), g_running.end(),
                                 [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                  g_running.end());
}

// Starts the program and waits a short while for it to end. A quick failure thus gives an exit
// status, while a handler that keeps running leaves exitStatus empty and is put in g_running for a
// later call to reap.
LaunchResult Spawn(const std::vector<std::string>& argv) {
  LaunchResult result;
  if (argv.empty()) return result;
  ReapEnded();

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // No descriptor of ours (locks, sockets) may live on in the handler or what it starts.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A child inherits blocked and ignored signals; it gets an empty mask and default handling
  // instead. Its own session keeps it apart from the signals of our terminal.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlive the call; posix_spawnp does not write
  // to them.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return result;
  result.started = true;

  int status = 0;
  bool ended = false;
  // The descriptor becomes readable when the process ends, which allows a wait with a time limit;
  // waitpid has none. Where the system gives no such descriptor, the state is looked at once
  // without waiting.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd pfd{pidfd, POLLIN, 0};
    int ready;
    do ready = ::poll(&pfd, 1, kHandlerWaitMs);
    while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    if (ready > 0) ended = ::waitpid(pid, &status, 0) == pid;
  } else {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  if (ended) {
    // A handler ended by a signal is reported as a shell does it: signal 9 gives 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    std::lock_guard lock(g_mutex);
    g_running.push_back(pid);
  }
  return result;
}

}  // namespace

std::string EncodeAddress(std::string_view address) {
  static const char* hex = "0123456789ABCDEF";
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  std::string out;
  for (size_t i = 0; i < address.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(address[i]);
    // Escapes controls, the space, DEL, bytes above ASCII and the characters listed; "&", "?" and
    // "#" stay, since they give the address its structure.
    bool escape = c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) !=
                                                 std::string_view::npos;
    // A "%" that already begins an escape is kept, so encoding twice changes nothing: "a b%20%zz"
    // becomes "a%20b%20%25zz".
    if (c == '%') escape = !(i + 2 < address.size() && isHex(address[i + 1]) && isHex(address[i + 2]));
    if (escape) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

Plan PlanOpen(std::string_view target) {
  // Arguments are passed as C strings, so a NUL would make the handler see a shorter target than
  // the one checked here.
  if (target.empty() || target.find('\0') != std::string_view::npos) return Refuse(kFileNotFound);
  const std::string scheme = SchemeOf(target);
  if (scheme.empty()) return PlanFile(target);
  if (std::find(std::begin(kSchemes), std::end(kSchemes), scheme) == std::end(kSchemes))
    return Refuse(kAccessDenied);
  // "http:name" without the slashes is refused.
  if ((scheme == "http" || scheme == "https") && target.substr(scheme.size()).rfind("://", 0) != 0)
    return Refuse(kAccessDenied);
  const std::string address = scheme == "mailto" ? KeepMailParameters(target) : std::string(target);
  // Measured after the mail parameters were filtered, so "mailto:#x", which shrinks to "mailto:",
  // is refused too.
  if (address.size() == scheme.size() + 1) return Refuse(kAccessDenied);  // nothing after the scheme
  return Plan{0, {"xdg-open", EncodeAddress(address)}};
}

int Open(std::string_view target) {
  Plan plan = PlanOpen(target);
  if (plan.refusal) return plan.refusal;
  Launcher launcher;
  {
    // Copied under the lock and called outside it, because Spawn locks the same mutex and may wait
    // for its handler.
    std::lock_guard lock(g_mutex);
    launcher = g_launcher;
  }
  LaunchResult result = launcher ? launcher(plan.argv) : Spawn(plan.argv);
  if (!result.started) return kNoAssociation;
  // No exit status means the handler was still running when the wait ended, which counts as
  // opened.
  if (!result.exitStatus || *result.exitStatus == 0) return kOpened;
  // xdg-open exits with 2 when the file does not exist; its other failures are reported as no
  // association.
  return *result.exitStatus == 2 ? kFileNotFound : kNoAssociation;
}

void AllowPath(const fs::path& fileOrFolder) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist yet, so it can be allowed before it
  // is made. A file allows itself, a folder also what is below it; a path already listed is not
  // added again.
  fs::path canonical = fs::weakly_canonical(fs::absolute(fileOrFolder, ec), ec);
  if (ec || canonical.empty()) return;
  std::lock_guard lock(g_mutex);
  if (std::find(g_allowed.begin(), g_allowed.end(), canonical) == g_allowed.end()) g_allowed.push_back(canonical);
}

Launcher SpawnLauncher() { return Spawn; }

// Returns the launcher that was set before, so that the caller can put it back; an empty one
// brings Spawn back.
Launcher SetLauncher(Launcher launcher) {
  std::lock_guard lock(g_mutex);
  std::swap(g_launcher, launcher);
  return launcher;
}

}  // namespace platform::shell
