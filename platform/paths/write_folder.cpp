#include "platform/paths/write_folder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/paths/data_folder.h"
#include "platform/paths/file_io.h"

namespace fs = std::filesystem;

namespace platform::paths {
namespace {

// Where the numbers of a process's new names start: a fresh name is not one anybody could have
// put something at beforehand.
unsigned RandomStart() {
  unsigned start = 0;
  if (::getrandom(&start, sizeof start, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof start))
    start = static_cast<unsigned>(::getpid()) * 2654435761u ^ static_cast<unsigned>(::time(nullptr));
  return start;
}

std::atomic<unsigned> g_counter{RandomStart()};

bool Fail(std::error_code* error, int code) {
  if (error) *error = std::error_code(code, std::generic_category());
  errno = code;
  return false;
}

// "a/b/" is "a/b"; "" is ".".
fs::path FolderPath(const fs::path& folder) {
  if (folder.empty()) return ".";
  if (!folder.has_filename() && folder.has_relative_path()) return folder.parent_path();
  return folder;
}

bool Private(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

// Gives the written file (`fd`, described by `made`) the name `name` where nothing is. 0 or the
// error (EEXIST when something is there).
int LinkWhereNothingIs(int dir, int fd, const std::string& temp, const std::string& name, const struct stat& made) {
  // Through the descriptor: exactly this file, whatever is at its temporary name now.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int code = errno;
  // No /proc, or a file system without hard links: a rename that never replaces, checked.
  if ((code == ENOENT && ::access("/proc/self/fd", F_OK) != 0) || code == EPERM || code == ENOTSUP ||
      code == EOPNOTSUPP)
    return RenameWritten(dir, temp.c_str(), name.c_str(), made, false) ? 0 : errno;
  return code;
}

}  // namespace

PrivateFolderCheck CheckPrivateFolder(const fs::path& requested) {
  PrivateFolderCheck check;
  std::error_code error;
  fs::path folder;
  if (!ResolveWriteTarget(FolderPath(requested), folder, &error)) return check;
  check.folder = folder;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) check.standing = PrivateFolderCheck::Standing::kMissing;
    return check;
  }
  if (!S_ISDIR(st.st_mode)) return check;
  check.mode = st.st_mode & 07777;
  check.owner = st.st_uid;
  check.standing = Private(st)                ? PrivateFolderCheck::Standing::kPrivate
                   : st.st_uid != ::geteuid() ? PrivateFolderCheck::Standing::kOtherOwner
                                              : PrivateFolderCheck::Standing::kWritableByOthers;
  return check;
}

fs::path FolderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

WriteFolder::~WriteFolder() { Close(); }

WriteFolder::WriteFolder(WriteFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

WriteFolder& WriteFolder::operator=(WriteFolder&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void WriteFolder::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool WriteFolder::Open(const fs::path& requested, std::error_code* error, FolderRule rule) {
  if (error) error->clear();
  Close();
  fs::path folder;
  if (!ResolveWriteTarget(FolderPath(requested), folder, error)) return false;
  int fd;
  do fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    struct stat st {};
    // A link put at its name since it was checked: nothing goes through it.
    if (code == ELOOP || (code == ENOTDIR && ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
      std::fprintf(stderr, "Corvel: %s was replaced by a link while it was opened; nothing is written in it.\n",
                   folder.c_str());
      return Fail(error, EPERM);
    }
    return Fail(error, code);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    const int code = errno ? errno : ENOTDIR;
    ::close(fd);
    return Fail(error, code);
  }
  if (rule == FolderRule::kPrivate && !Private(st)) {
    if (st.st_uid != ::geteuid())
      std::fprintf(stderr, "Corvel: %s is another user's (owner uid %u); nothing is written in it.\n", folder.c_str(),
                   static_cast<unsigned>(st.st_uid));
    else
      std::fprintf(stderr, "Corvel: others may write %s (mode %04o); nothing is written in it. Run chmod go-w on it.\n",
                   folder.c_str(), static_cast<unsigned>(st.st_mode & 07777));
    ::close(fd);
    return Fail(error, EPERM);
  }
  fd_ = fd;
  path_ = std::move(folder);
  return true;
}

bool WriteFolder::Look(const std::string& name, struct stat& st) const {
  return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int WriteFolder::CreateNew(const std::string& name, struct stat& made, mode_t mode) const {
  if (fd_ < 0 || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    errno = fd_ < 0 ? EBADF : EINVAL;
    return -1;
  }
  int fd;
  do fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (::fstat(fd, &made) != 0) {
    const int code = errno;
    ::unlinkat(fd_, name.c_str(), 0);
    ::close(fd);
    errno = code;
    return -1;
  }
  return fd;
}

int WriteFolder::MakeFile(const std::string& name, std::string_view suffix, std::string& temp, struct stat& made,
                          bool unique) const {
  if (fd_ >= 0 && !suffix.empty() && !unique) {
    temp = name + std::string(suffix);
    // Left by a run that ended while writing it: it holds nothing worth keeping.
    if (name.find('/') == std::string::npos) ::unlinkat(fd_, temp.c_str(), 0);
    return CreateNew(temp, made);
  }
  const std::string pid = std::to_string(::getpid());
  int fd = -1;
  // Whatever is at a name stays there: the next number is tried.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    const std::string number = std::to_string(g_counter.fetch_add(1));
    temp = unique ? name + "." + pid + "-" + number + std::string(suffix) : "." + name + ".new-" + pid + "-" + number;
    fd = CreateNew(temp, made);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

bool WriteFolder::PutInPlace(int fd, const std::string& temp, const std::string& name, const struct stat& made,
                             bool replace) const {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (replace) return RenameWritten(fd_, temp.c_str(), name.c_str(), made);
  // A link never replaces what another process put in place meanwhile.
  if (const int code = LinkWhereNothingIs(fd_, fd, temp, name, made)) {
    errno = code;
    return false;
  }
  RemoveMade(temp, made);
  return true;
}

void WriteFolder::RemoveMade(const std::string& name, const struct stat& made) const {
  if (fd_ >= 0) RemoveWritten(fd_, name.c_str(), made);
}

void WriteFolder::Flush() const {
  if (fd_ >= 0) ::fsync(fd_);
}

int OpenForAppend(const fs::path& path, mode_t mode) {
  fs::path target;
  WriteFolder folder;
  if (!ResolveWriteTarget(path, target) || !folder.Open(FolderOf(target))) return -1;
  int fd;
  // Opened without waiting: a FIFO at the name would hold the writer until someone read it.
  do
    fd = ::openat(folder.Descriptor(), target.filename().c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // Only a regular file is written to, and then as one that waits for its writes to be done.
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = ENXIO;
    return -1;
  }
  return fd;
}

bool MoveFile(const fs::path& from, const fs::path& to, FolderRule rule, std::error_code* error) {
  if (error) error->clear();
  if (!from.has_filename() || !to.has_filename()) return Fail(error, EINVAL);
  WriteFolder source;
  if (!source.Open(FolderOf(from), error, rule)) return false;
  WriteFolder other;
  const bool sameFolder = FolderOf(from).lexically_normal() == FolderOf(to).lexically_normal();
  if (!sameFolder && !other.Open(FolderOf(to), error, rule)) return false;
  const WriteFolder& target = sameFolder ? source : other;
  const std::string name = from.filename().string();
  struct stat st {};
  if (!source.Look(name, st)) return Fail(error, errno);
  // A name is moved only for a file the program made: a link or another user's file stays.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return Fail(error, EPERM);
  if (!RenameWritten(source.Descriptor(), name.c_str(), target.Descriptor(), to.filename().c_str(), st))
    return Fail(error, errno);
  target.Flush();
  if (!sameFolder) source.Flush();
  return true;
}

bool RemoveFileInFolder(const fs::path& path, FolderRule rule, std::error_code* error) {
  if (error) error->clear();
  if (!path.has_filename()) return Fail(error, EINVAL);
  WriteFolder folder;
  if (!folder.Open(FolderOf(path), error, rule)) return false;
  const std::string name = path.filename().string();
  struct stat st {};
  if (!folder.Look(name, st)) return Fail(error, errno);
  if (S_ISDIR(st.st_mode)) return Fail(error, EISDIR);
  if (::unlinkat(folder.Descriptor(), name.c_str(), 0) != 0) return Fail(error, errno);
  return true;
}

}  // namespace platform::paths
