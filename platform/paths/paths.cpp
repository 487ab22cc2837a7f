/*
 * Works out the program's folders on Linux from override variables, XDG variables, the user's
 * user-dirs.dirs file and the password database. The functions ending in From hold the lookup
 * rules and read variables only through the lookup passed to them; most of the Directory functions
 * run over the process's own environment and keep the first result in a function-local static. A
 * later change of HOME or an XDG variable therefore has no effect on a folder already cached. An
 * override is returned before the cached value is reached and is never stored in it.
 */
#include "platform/paths/paths.h"

#include "platform/paths/file_io.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform::paths {
namespace {

std::optional<fs::path> Override(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return fs::path(value);
}

fs::path CurrentDirectory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path("/") : cwd;
}

fs::path ExecutableFolder() {
  std::error_code ec;
  // The kernel's link to the running binary, so the result depends neither on argv[0] nor on PATH.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty() || !exe.has_parent_path()) return CurrentDirectory();
  return exe.parent_path();
}

// Creates the folder and its missing parents (private ones 0700, as the XDG rules ask for the data
// home); a failure is left for the caller's first use of the folder to meet.
void EnsureFolder(const fs::path& folder, bool ownerOnly) {
  std::error_code ec;
  // An existing folder, also one reached through a link, keeps the mode it has.
  if (fs::is_directory(folder, ec)) return;
  if (ownerOnly)
    MakePrivateFolders(folder);
  else
    fs::create_directories(folder, ec);
}

// Expands the value form of user-dirs.dirs: "$HOME/Documents" or "/absolute/path", with quotes.
std::optional<fs::path> UserDirsValue(const std::string& line, const std::string& key, const fs::path& home) {
  size_t at = line.find_first_not_of(" \t");
  // This matches only a prefix; the check for '=' below turns away longer names such as
  // XDG_DOCUMENTS_DIR_OLD.
  if (at == std::string::npos || line.compare(at, key.size(), key) != 0) return std::nullopt;
  at = line.find_first_not_of(" \t", at + key.size());
  if (at == std::string::npos || line[at] != '=') return std::nullopt;
  std::string value = line.substr(at + 1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
  size_t start = value.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  value.erase(0, start);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  std::string unescaped;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    unescaped.push_back(value[i]);
  }
  if (unescaped.rfind("$HOME", 0) == 0) {
    std::string rest = unescaped.substr(5);
    if (rest.empty()) return home;
    // "$HOMEWORK/a" leaves "WORK/a" here, which does not refer to HOME.
    if (rest[0] != '/') return std::nullopt;
    // The slash is cut off because joining an absolute path would replace home: "/Documents" is
    // joined as "Documents".
    return home / rest.substr(1);
  }
  if (!unescaped.empty() && unescaped[0] == '/') return fs::path(unescaped);
  return std::nullopt;
}

}  // namespace

EnvLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

fs::path HomeFrom(const EnvLookup& env) {
  if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with found left null, so both are checked. pw_dir points into
  // buffer, hence the copy into a path before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return fs::path(found->pw_dir);
  return fs::path("/");
}

fs::path DataHomeFrom(const EnvLookup& env) {
  // Relative values are invalid by the XDG rules and are ignored.
  if (auto value = env("XDG_DATA_HOME"); value && !value->empty() && (*value)[0] == '/') return fs::path(*value);
  return HomeFrom(env) / ".local" / "share";
}

fs::path CacheHomeFrom(const EnvLookup& env) {
  if (auto value = env("XDG_CACHE_HOME"); value && !value->empty() && (*value)[0] == '/') return fs::path(*value);
  return HomeFrom(env) / ".cache";
}

fs::path DocumentsFrom(const EnvLookup& env) {
  const fs::path home = HomeFrom(env);
  if (auto value = env("XDG_DOCUMENTS_DIR"); value && !value->empty() && (*value)[0] == '/')
    return fs::path(*value);
  fs::path config = home / ".config";
  if (auto value = env("XDG_CONFIG_HOME"); value && !value->empty() && (*value)[0] == '/') config = *value;
  InputFile in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // A line with an unusable value counts as no match, and the search goes on to the next.
    if (auto found = UserDirsValue(line, "XDG_DOCUMENTS_DIR", home)) return *found;
  }
  return home / "Documents";
}

fs::path AppDirectory() {
  if (auto folder = Override("LINDRO_APP_DIR")) return *folder;
  static const fs::path cached = ExecutableFolder();
  return cached;
}

fs::path AppDataDirectory() {
  static const fs::path cached = [] {
    fs::path folder = DataHomeFrom(ProcessEnvironment());
    // Runs only on the first call: a folder deleted later is not made again by this function.
    EnsureFolder(folder, true);
    return folder;
  }();
  return cached;
}

fs::path DataDirectory() {
  if (auto folder = Override("LINDRO_DATA_DIR")) return *folder;
  // Reached only without an override, so a redirected run does not create the XDG data home here.
  static const fs::path cached = AppDataDirectory() / kProductFolderName;
  return cached;
}

fs::path FindDocumentsDirectory() {
  if (auto folder = Override("LINDRO_DOCUMENTS_DIR")) return *folder;
  static const fs::path cached = DocumentsFrom(ProcessEnvironment());
  return cached;
}

fs::path DocumentsDirectory() {
  fs::path folder = FindDocumentsDirectory();
  // Runs on every call, for an override too, so a documents folder removed meanwhile is made
  // again.
  EnsureFolder(folder, false);
  return folder;
}

}  // namespace platform::paths
