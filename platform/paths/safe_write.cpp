#include "platform/paths/safe_write.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/damaged_files.h"
#include "platform/paths/data_folder.h"
#include "platform/paths/file_io.h"

namespace fs = std::filesystem;

namespace platform::paths {
namespace {

std::atomic<unsigned> g_counter{0};

bool Fail(std::error_code* error, int code) {
  if (error) *error = std::error_code(code, std::generic_category());
  return false;
}

fs::path FolderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Gives the written file (`fd`, described by `written`) the name `name` where nothing is. 0 or the
// error (EEXIST when something is there).
int LinkWhereNothingIs(int dir, int fd, const std::string& temp, const std::string& name, const struct stat& written) {
  // Through the descriptor: exactly this file, whatever is at its temporary name now.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int code = errno;
  if (code == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
    // No /proc: by the temporary name, and checked.
    if (::linkat(dir, temp.c_str(), dir, name.c_str(), 0) == 0) {
      struct stat st {};
      return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, written) ? 0 : ESTALE;
    }
    code = errno;
  }
  // A file system without hard links: a rename where nothing is.
  if (code == EPERM || code == ENOTSUP || code == EOPNOTSUPP) {
    if (::faccessat(dir, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return RenameWritten(dir, temp.c_str(), name.c_str(), written) ? 0 : errno;
  }
  return code;
}

}  // namespace

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Fail(std::error_code* error, int code) {
  Discard();
  return paths::Fail(error, code);
}

bool FileReplacement::Begin(const fs::path& target, std::error_code* error, std::string_view suffix) {
  if (error) error->clear();
  Discard();
  if (target.empty() || !target.has_filename()) return Fail(error, EINVAL);
  // Replace what a link points to, not the link itself; never through a link another user could
  // have made.
  fs::path resolved;
  if (!ResolveWriteTarget(target, resolved, error)) return false;
  target_ = resolved;
  folder_ = FolderOf(resolved);
  name_ = resolved.filename().string();
  // Everything from here on happens in this folder, whatever is later put at its name.
  dir_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_ < 0) return Fail(error, errno);
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  if (!suffix.empty()) {
    temp_ = name_ + std::string(suffix);
    // Left by a run that ended while writing it: it holds nothing worth keeping.
    ::unlinkat(dir_, temp_.c_str(), 0);
    fd_ = ::openat(dir_, temp_.c_str(), kCreate, 0600);
  } else {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      temp_ = "." + name_ + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(g_counter.fetch_add(1));
      fd_ = ::openat(dir_, temp_.c_str(), kCreate, 0600);
      if (fd_ < 0 && errno != EEXIST) break;
    }
  }
  if (fd_ < 0) return Fail(error, errno);
  if (::fstat(fd_, &written_) != 0) {
    const int code = errno;
    ::unlinkat(dir_, temp_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
    return Fail(error, code);
  }
  output_ = std::make_unique<DescriptorOutput>(fd_);
  return true;
}

std::ostream& FileReplacement::Output() { return *output_; }

fs::path FileReplacement::TemporaryPath() const { return temp_.empty() ? fs::path() : folder_ / temp_; }

bool FileReplacement::Commit(std::error_code* error, mode_t newFileMode, bool replace) {
  if (error) error->clear();
  if (fd_ < 0 || !output_) return Fail(error, EBADF);
  int code = 0;
  output_->flush();
  if (!*output_) code = output_->Error() ? output_->Error() : EIO;
  struct stat old {};
  const bool existed = ::fstatat(dir_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = existed ? (old.st_mode & 07777) : newFileMode;
  if (!code && (written_.st_mode & 07777) != mode && ::fchmod(fd_, mode) != 0) code = errno;
  if (!code && ::fsync(fd_) != 0) code = errno;
  if (!code && replace) {
    // A file that was read with damage is kept beside it first: it holds what could not be read.
    std::error_code kept;
    if (!KeepDamagedOriginal(target_, &kept)) code = kept.value() ? kept.value() : EIO;
    if (!code && !RenameWritten(dir_, temp_.c_str(), name_.c_str(), written_)) code = errno ? errno : EIO;
  } else if (!code) {
    // A link never replaces what another process put in place meanwhile.
    code = LinkWhereNothingIs(dir_, fd_, temp_, name_, written_);
    if (!code) RemoveWritten(dir_, temp_.c_str(), written_);
  }
  if (code) return Fail(error, code);
  ::fsync(dir_);
  output_.reset();
  ::close(fd_);
  fd_ = -1;
  Discard();
  return true;
}

void FileReplacement::Discard() {
  output_.reset();
  if (fd_ >= 0) {
    RemoveWritten(dir_, temp_.c_str(), written_);
    ::close(fd_);
    fd_ = -1;
  }
  if (dir_ >= 0) {
    ::close(dir_);
    dir_ = -1;
  }
}

bool WriteFileAtomically(const fs::path& requested, std::string_view bytes, std::error_code* error,
                         const AtomicWriteOptions& options) {
  if (error) error->clear();
  if (requested.empty() || !requested.has_filename()) return Fail(error, EINVAL);
  // A link at the name is something there: never followed, never replaced, by a create.
  std::error_code ec;
  if (!options.replace && fs::is_symlink(requested, ec)) return Fail(error, EEXIST);

  FileReplacement file;
  if (!file.Begin(requested, error)) return false;
  struct stat old {};
  const bool existed = ::stat(file.Target().c_str(), &old) == 0;
  if (existed && !options.replace) return Fail(error, EEXIST);
  if (existed && S_ISDIR(old.st_mode)) return Fail(error, EISDIR);
  // A file the user made read-only stays untouched, although the folder would allow the rename.
  if (existed && ::access(file.Target().c_str(), W_OK) != 0) return Fail(error, errno);
  file.Output().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.Commit(error, options.newFileMode, options.replace);
}

}  // namespace platform::paths
