#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lindro::test {

std::size_t ProcessThreadCount() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

std::size_t ProcessThreadsNamed(const std::string& name) {
  std::size_t count = 0;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  return count;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lindro-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

IsolatedFolders::IsolatedFolders()
    : data_("LINDRO_DATA_DIR", (root_.path() / "data").string()),
      runtime_("LINDRO_RUNTIME_DIR", (root_.path() / "runtime").string()),
      documents_("LINDRO_DOCUMENTS_DIR", (root_.path() / "documents").string()),
      config_("XDG_CONFIG_HOME", (root_.path() / "config").string()) {}

fs::path SourceDir() {
  const char* dir = std::getenv("LINDRO_TEST_SOURCE_DIR");
  return dir && *dir ? fs::path(dir) : fs::path(LINDRO_SOURCE_DIR_DEFAULT);
}

fs::path DistDir() {
  const char* dir = std::getenv("LINDRO_DIST_DIR");
  return dir && *dir ? fs::path(dir) : fs::path(LINDRO_DIST_DIR_DEFAULT);
}

std::string Python3() {
  // The system interpreter starts fast; a version manager's shim on PATH can take seconds.
  std::error_code ec;
  return fs::exists("/usr/bin/python3", ec) ? "/usr/bin/python3" : "python3";
}

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool MakeUnending(const fs::path& path, Unending kind) {
  if (kind == Unending::kFifo) return ::mkfifo(path.c_str(), 0600) == 0;
  if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return true;
  std::error_code error;
  fs::create_symlink("/dev/null", path, error);
  return !error;
}

void GrowSparse(const fs::path& file, std::uint64_t size) {
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(size)), 0) << file;
}

std::uint64_t InodeAt(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

std::vector<std::string> TemporarySavesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".saving") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  oldCurrent_ = limit.rlim_cur;
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = oldCurrent_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, oldHandler_);
}

bool MakeDeviceForWrites(const fs::path& path) {
  if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return true;
  if (::geteuid() == 0) return false;
  std::error_code error;
  fs::create_symlink("/dev/null", path, error);
  return !error;
}

bool IsUnending(const fs::path& path, Unending kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return kind == Unending::kFifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode);
}

int RunProcess(const std::vector<std::string>& argv, std::string* output, const std::string& input) {
  // The arguments are made before the fork: a child of a process with other threads may not
  // allocate (a lock another thread held at the fork stays held in the child for ever).
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  size_t written = 0;
  while (written < input.size()) {
    ssize_t n = write(toChild[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(toChild[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fromChild[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fromChild[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const fs::path& FilesWrittenBy(const fs::path& script) {
  struct Written {
    TempDir folder;
    bool ok = false;
  };
  static std::mutex mutex;
  static std::map<fs::path, std::unique_ptr<Written>> scripts;
  std::lock_guard lock(mutex);
  std::unique_ptr<Written>& written = scripts[script];
  if (!written) {
    written = std::make_unique<Written>();
    written->ok = RunProcess({Python3(), (SourceDir() / script).string(), written->folder.path().string()}) == 0;
  }
  EXPECT_TRUE(written->ok) << script.string() << " failed";
  return written->folder.path();
}

}  // namespace lindro::test
