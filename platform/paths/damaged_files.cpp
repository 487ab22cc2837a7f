#include "platform/paths/damaged_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/file_io.h"
#include "platform/paths/write_folder.h"

namespace fs = std::filesystem;

namespace platform::paths {
namespace {

// A file as it was when it was reported: the same inode that has since changed is another file.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};

  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

struct Report {
  DamagedFile names;
  Identity identity;
  bool kept = false;  // the copy is made: the file may be replaced
  bool told = false;  // handed out by TakeDamagedFileNotices
};

std::mutex g_mutex;
std::vector<Report>& Reports() {
  static std::vector<Report> reports;
  return reports;
}
std::function<void()>& Listener() {
  static std::function<void()> listener;
  return listener;
}

bool IdentityOf(const fs::path& file, Identity& identity) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  identity = Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  return true;
}

bool Taken(const fs::path& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0) return true;
  for (const Report& report : Reports())
    if (report.names.copy == name && !report.kept) return true;
  return false;
}

// "<name>.damaged", then "<name>.damaged.1", ".2", ...
fs::path CopyName(const fs::path& file, int number) {
  fs::path copy = file;
  copy += ".damaged";
  if (number > 0) copy += "." + std::to_string(number);
  return copy;
}

constexpr int kMaxNumber = 9999;

fs::path FreeCopyName(const fs::path& file) {
  for (int number = 0; number < kMaxNumber; ++number) {
    fs::path copy = CopyName(file, number);
    if (!Taken(copy)) return copy;
  }
  return CopyName(file, kMaxNumber);
}

// Copies the file into a new file of that name, flushed to disk. 0, or the error (EEXIST when the
// name is taken; nothing is left behind then or on any other failure).
int CopyInto(const fs::path& source, const fs::path& copy) {
  const int in = OpenRegularFile(source);
  if (in < 0) return errno;
  WriteFolder folder;
  const std::string name = copy.filename().string();
  struct stat made {};
  const int out = folder.Open(FolderOf(copy)) ? folder.CreateNew(name, made) : -1;
  if (out < 0) {
    const int code = errno;
    ::close(in);
    return code;
  }
  int code = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = errno;
    if (n <= 0) break;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
      code = errno ? errno : EIO;
      break;
    }
  }
  ::close(in);
  if (!code && ::fsync(out) != 0) code = errno;
  if (::close(out) != 0 && !code) code = errno;
  if (code) {
    folder.RemoveMade(name, made);
    return code;
  }
  folder.Flush();
  return 0;
}

}  // namespace

void ReportDamagedFile(const fs::path& file) {
  Identity identity;
  if (file.empty() || !IdentityOf(file, identity)) return;
  std::unique_lock lock(g_mutex);
  for (const Report& report : Reports())
    if (!report.kept && report.identity == identity) return;
  // Beside the file itself, also when the name given is a link to it.
  std::error_code ec;
  fs::path real = file;
  if (fs::is_symlink(file, ec)) real = fs::canonical(file, ec);
  if (ec) real = file;
  Report report;
  report.names.file = file;
  report.names.copy = FreeCopyName(real);
  report.identity = identity;
  Reports().push_back(report);
  std::fprintf(stderr,
               "Corvel: %s was read with damage; what could be read was loaded. Its original is kept as %s "
               "before the file is written again.\n",
               file.c_str(), report.names.copy.c_str());
  const std::function<void()> listener = Listener();
  lock.unlock();
  if (listener) listener();
}

void SetDamagedFileListener(std::function<void()> listener) {
  std::lock_guard lock(g_mutex);
  Listener() = std::move(listener);
}

bool IsReportedDamaged(const fs::path& file) {
  Identity identity;
  if (!IdentityOf(file, identity)) return false;
  std::lock_guard lock(g_mutex);
  for (const Report& report : Reports())
    if (!report.kept && report.identity == identity) return true;
  return false;
}

bool KeepDamagedOriginal(const fs::path& target, std::error_code* error) {
  if (error) error->clear();
  Identity identity;
  if (!IdentityOf(target, identity)) return true;  // nothing there that could be lost
  std::lock_guard lock(g_mutex);
  for (Report& report : Reports()) {
    if (report.kept || !(report.identity == identity)) continue;
    fs::path copy = report.names.copy;
    int code = CopyInto(target, copy);
    // A name taken since it was chosen: the next free one.
    for (int tries = 0; code == EEXIST && tries < kMaxNumber; ++tries) {
      copy = FreeCopyName(target);
      code = CopyInto(target, copy);
    }
    if (code) {
      std::fprintf(stderr, "Corvel: the damaged original of %s cannot be kept as %s (%s); the file is not replaced.\n",
                   target.c_str(), copy.c_str(), std::strerror(code));
      if (error) *error = std::error_code(code, std::generic_category());
      return false;
    }
    report.names.copy = copy;
    report.kept = true;
    std::fprintf(stderr, "Corvel: the damaged original of %s is kept as %s.\n", target.c_str(), copy.c_str());
    return true;
  }
  return true;
}

std::vector<DamagedFile> TakeDamagedFileNotices() {
  std::lock_guard lock(g_mutex);
  std::vector<DamagedFile> notices;
  for (Report& report : Reports()) {
    if (report.told) continue;
    report.told = true;
    notices.push_back(report.names);
  }
  return notices;
}

void ForgetDamagedFiles() {
  std::lock_guard lock(g_mutex);
  Reports().clear();
  Listener() = nullptr;
}

}  // namespace platform::paths
