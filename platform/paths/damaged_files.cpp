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

enum class Name { kFree, kTaken, kThisFile };

// Whether the name is free for the original of the file `identity` names; a name that already is
// that file (kept by a run that ended before it replaced the file) is its own.
Name Look(const fs::path& name, const Identity& identity) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0)
    return st.st_dev == identity.device && st.st_ino == identity.inode ? Name::kThisFile : Name::kTaken;
  for (const Report& report : Reports())
    if (report.names.copy == name && !report.kept) return Name::kTaken;
  return Name::kFree;
}

// "<name>.damaged", then "<name>.damaged.1", ".2", ...
fs::path CopyName(const fs::path& file, int number) {
  fs::path copy = file;
  copy += ".damaged";
  if (number > 0) copy += "." + std::to_string(number);
  return copy;
}

constexpr int kMaxNumber = 9999;

fs::path FreeCopyName(const fs::path& file, const Identity& identity) {
  for (int number = 0; number < kMaxNumber; ++number) {
    fs::path copy = CopyName(file, number);
    if (Look(copy, identity) != Name::kTaken) return copy;
  }
  return CopyName(file, kMaxNumber);
}

// Whether the file system cannot give the file (`st`) a second name here, so that it is renamed
// instead. EPERM says so for the user's own file (a file system without hard links gives it), but
// for another user's it is the kernel's refusal to link what the user may not write (protected
// hard links): that file is never renamed, and its original is not kept.
bool NoHardLinks(int code, const struct stat& st) {
  if (code == EPERM) return st.st_uid == ::geteuid();
  return code == ENOTSUP || code == EOPNOTSUPP || code == EMLINK || code == EXDEV || code == ENOSYS;
}

// Gives the file at `real` (whose folder holds it; `identity` is what it was when reported) the
// first free name of "<name>.damaged", "<name>.damaged.1", ... in its folder, without a byte of it
// copied: a second name for it, which alone keeps it once the new file takes its place; where the
// file system has no second names, the file itself is renamed, when it is the user's own. Any other
// failure of the link fails the keep. An earlier copy is never replaced:
// its name is passed over, unless it is this very file already (a run that ended between the two
// steps kept it). 0 with the name in `kept`, or the error.
int KeepUnderFreeName(const fs::path& real, const Identity& identity, fs::path& kept) {
  WriteFolder folder;
  if (!folder.Open(FolderOf(real))) return errno ? errno : EIO;
  const int dir = folder.Descriptor();
  const std::string name = real.filename().string();
  struct stat file {};
  if (::fstatat(dir, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(file.st_mode) || !(Identity{file.st_dev, file.st_ino, file.st_size, file.st_mtim} == identity))
    return ESTALE;  // another file than the one reported is at the name now
  for (int number = 0; number <= kMaxNumber; ++number) {
    const fs::path copy = CopyName(real, number);
    const std::string copyName = copy.filename().string();
    struct stat there {};
    if (::fstatat(dir, copyName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
      if (SameFile(there, file)) {
        kept = copy;
        return 0;
      }
      continue;
    }
    if (errno != ENOENT) return errno;
    if (::linkat(dir, name.c_str(), dir, copyName.c_str(), 0) == 0) {
      // The name may have changed between the look and the link: only that file is kept.
      if (::fstatat(dir, copyName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(there, file)) {
        folder.Flush();
        kept = copy;
        return 0;
      }
      ::unlinkat(dir, copyName.c_str(), 0);
      return ESTALE;
    }
    const int code = errno;
    if (code == EEXIST) continue;  // taken since the look
    // Only the user's own file is ever renamed.
    if (!NoHardLinks(code, file) || file.st_uid != ::geteuid()) return code;
    if (!RenameWritten(dir, name.c_str(), copyName.c_str(), file, false)) {
      if (errno == EEXIST) continue;
      return errno;
    }
    folder.Flush();
    kept = copy;
    return 0;
  }
  return EEXIST;
}

}  // namespace

void ReportDamagedFile(const fs::path& file, DamagedFileRead read) {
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
  report.names.copy = FreeCopyName(real, identity);
  report.names.read = std::move(read);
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
    // Beside the file itself, also when the name given is a link to it.
    std::error_code ec;
    fs::path real = target;
    if (fs::is_symlink(target, ec)) real = fs::canonical(target, ec);
    if (ec) real = target;
    fs::path copy;
    const int code = KeepUnderFreeName(real, identity, copy);
    if (code) {
      std::fprintf(stderr, "Corvel: the damaged original of %s cannot be kept as %s (%s); the file is not replaced.\n",
                   target.c_str(), report.names.copy.c_str(), std::strerror(code));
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
    notices.back().kept = report.kept;
  }
  return notices;
}

void ForgetDamagedFiles() {
  std::lock_guard lock(g_mutex);
  Reports().clear();
  Listener() = nullptr;
}

}  // namespace platform::paths
