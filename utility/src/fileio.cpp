#include "fileio.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/paths/replace_rule.h"

namespace duvoz::detail {
using platform::paths::ModeTaken;
using platform::paths::Replaceable;
using platform::paths::TakesModeOf;

namespace {

class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string RandomSuffix() {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix += kDigits[device() % 36];
  return suffix;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit) {
  // Opened without waiting and read only when it is a regular file: a FIFO or a device at the
  // name would hold or flood the reader for good.
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    return false;
  }
  // Refused before a byte is read.
  if (static_cast<unsigned long long>(info.st_size) > limit) {
    errno = EFBIG;
    return false;
  }
  std::string data;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    // It may grow while it is read.
    if (static_cast<size_t>(n) > limit - data.size()) {
      errno = EFBIG;
      return false;
    }
    data.append(buffer, static_cast<size_t>(n));
  }
  bytes.swap(data);
  return true;
}

namespace {

constexpr int kMaxLinks = 40;

bool Trusted(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// Whether nobody but the user or root can put another entry in place of one in the folder.
bool NobodyElseChanges(int dir) {
  struct stat st;
  if (::fstat(dir, &st) != 0 || !Trusted(st.st_uid)) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

void Split(const std::string& path, std::string& folder, std::string& name) {
  const std::string::size_type slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder (opened into `dir`) and the name of the file a write to `path` replaces: where the
// links at its name lead while each is one the user could have made. False with errno.
bool FindTarget(const std::string& path, OwnedFd& dir, std::string& folder, std::string& name) {
  Split(path, folder, name);
  OwnedFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return false;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat link;
    if (::fstatat(opened.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) {
      dir.reset(opened.release());
      return true;
    }
    if (!Trusted(link.st_uid) || !NobodyElseChanges(opened.get())) {
      errno = EPERM;
      return false;
    }
    char text[4096];
    const ssize_t length = ::readlinkat(opened.get(), name.c_str(), text, sizeof text);
    struct stat again;
    // What was read is that link's: a link is never changed, only replaced by another.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text ||
        ::fstatat(opened.get(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_ino != link.st_ino ||
        again.st_dev != link.st_dev) {
      errno = EPERM;
      return false;
    }
    const std::string target(text, static_cast<size_t>(length));
    std::string next;
    Split(target, next, name);
    folder = target[0] == '/' ? next : folder + "/" + next;
    OwnedFd nextDir(
        ::openat(target[0] == '/' ? AT_FDCWD : opened.get(), next.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (nextDir.get() < 0) return false;
    opened.reset(nextDir.release());
  }
  errno = ELOOP;
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Renames `from` (in `fromDir`) over `to` (in `dir`) only while `from` is the file `made`
// describes; true when that file took the name. The names are swapped in one step (or the name taken where nothing is),
// and what the swap moved to `from` is removed as a rename would have, also when the name was
// taken from the new file at once. Nothing is put back: whoever could have put a file at `from`
// can as well put it at `to`, and putting back would undo a later rename of another writer.
bool RenameMade(int fromDir, const char* from, int dir, const char* to, const struct stat& made) {
  const auto inPlace = [&] {
    struct stat now;
    return ::fstatat(dir, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, made);
  };
  for (int attempt = 0; attempt < 16; ++attempt) {
    struct stat st;
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode) || !SameFile(st, made)) {
      errno = ESTALE;
      return false;
    }
    struct stat old;
    const bool occupied = ::fstatat(dir, to, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (occupied && !Replaceable(old.st_mode)) {
      errno = S_ISDIR(old.st_mode) ? EISDIR : ENXIO;
      return false;
    }
    if (::renameat2(fromDir, from, dir, to, occupied ? RENAME_EXCHANGE : RENAME_NOREPLACE) != 0) {
      if (errno == ENOENT || errno == EEXIST) continue;  // the names changed since the look
      if (errno != EINVAL && errno != ENOSYS) return false;
      // A file system that cannot swap names: the rename, looked at after.
      if (::renameat(fromDir, from, dir, to) == 0 && inPlace()) return true;
      errno = ESTALE;
      return false;
    }
    if (!occupied) {
      if (inPlace()) return true;
      errno = ESTALE;
      return false;
    }
    // What held the name, now under the temporary one: the file looked at, or one that came in its
    // place since. A folder, a device, a FIFO or a socket that came meanwhile goes back.
    struct stat displaced;
    if (::fstatat(fromDir, from, &displaced, AT_SYMLINK_NOFOLLOW) == 0 && !Replaceable(displaced.st_mode)) {
      ::renameat2(fromDir, from, dir, to, RENAME_EXCHANGE);
      errno = S_ISDIR(displaced.st_mode) ? EISDIR : ENXIO;
      return false;
    }
    ::unlinkat(fromDir, from, 0);
    if (inPlace()) return true;
    errno = ESTALE;
    return false;
  }
  errno = EBUSY;
  return false;
}

// A folder of the user's own, made for one new file in a folder others may change: only the user
// (or root) can put another entry at a name in it, so what is renamed out of it is what was written.
// -1, with errno set, when it cannot be made; `made` describes it.
int MakePrivateFolder(int dir, const std::string& name, struct stat& made) {
  if (::mkdirat(dir, name.c_str(), 0700) != 0) return -1;
  OwnedFd opened(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (opened.get() < 0) return -1;
  // Another's folder put at the name since (an empty one of the user's own they cannot make).
  if (::fstat(opened.get(), &made) != 0 || made.st_uid != ::geteuid() || (made.st_mode & 077) != 0) {
    errno = EPERM;
    return -1;
  }
  return opened.release();
}

}  // namespace

NewFile::~NewFile() {
  // The caller reads why a write failed from errno after this has run.
  const int saved = errno;
  Remove();
  if (dir_ >= 0) ::close(dir_);
  errno = saved;
}

int NewFile::TempFolder() const { return private_ >= 0 ? private_ : dir_; }

void NewFile::Remove() {
  const int saved = errno;
  if (fd_ >= 0) {
    struct stat st;
    if (::fstatat(TempFolder(), temp_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, made_))
      ::unlinkat(TempFolder(), temp_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
  }
  RemovePrivateFolder();
  errno = saved;
}

void NewFile::RemovePrivateFolder() {
  if (private_ < 0) return;
  // Only while its name still is that folder: another may have been put there since.
  struct stat st;
  if (::fstatat(dir_, privateName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, privateMade_))
    ::unlinkat(dir_, privateName_.c_str(), AT_REMOVEDIR);
  ::close(private_);
  private_ = -1;
}

bool NewFile::Make(const std::string& path) {
  if (path.empty() || fd_ >= 0 || dir_ >= 0) return false;
  OwnedFd dir(-1);
  if (!FindTarget(path, dir, folder_, name_)) return false;
  // The old file's permission bits, before anything is written, when it is the user's own (the
  // program's rule, replace_rule.h). Otherwise the new file gets a new file's (the umask's).
  struct stat old;
  const bool there = ::fstatat(dir.get(), name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  // Nothing is made beside what no write may take the place of.
  if (there && !Replaceable(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : ENXIO;
    return false;
  }
  const bool own = there && TakesModeOf(old, ::geteuid());
  // Where others may rename entries, one could swap the new file's name for another entry between
  // the last look at it and the rename, and so have that entry put in place of the old file.
  if (!NobodyElseChanges(dir.get())) {
    for (int attempt = 0; attempt < 100 && private_ < 0; ++attempt) {
      privateName_ = "." + name_ + "." + RandomSuffix() + ".tmp";
      private_ = MakePrivateFolder(dir.get(), privateName_, privateMade_);
      if (private_ < 0 && errno != EEXIST) return false;
    }
    if (private_ < 0) return false;
  }
  dir_ = dir.release();
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = private_ >= 0 ? name_ : "." + name_ + "." + RandomSuffix() + ".tmp";
    fd_ = ::openat(TempFolder(), temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   own ? 0600 : 0666);
    if (fd_ < 0 && (errno != EEXIST || private_ >= 0)) break;
  }
  if (fd_ < 0 || ::fstat(fd_, &made_) != 0 || (own && ::fchmod(fd_, ModeTaken(old.st_mode)) != 0)) {
    Remove();
    ::close(std::exchange(dir_, -1));
    return false;
  }
  return true;
}

std::string NewFile::TemporaryPath() const {
  return folder_ + "/" + (private_ >= 0 ? privateName_ + "/" : "") + temp_;
}

bool NewFile::PutInPlace() {
  if (fd_ < 0) return false;
  bool ok = ::fsync(fd_) == 0;
  if (ok) ok = RenameMade(TempFolder(), temp_.c_str(), dir_, name_.c_str(), made_);
  if (!ok) {
    Remove();
    return false;
  }
  ::close(fd_);
  fd_ = -1;
  RemovePrivateFolder();
  // The rename is durable only once the folder itself is on disk.
  ::fsync(dir_);
  return true;
}

bool ReplaceFile(const std::string& path, const std::string& bytes) {
  NewFile file;
  return file.Make(path) && WriteAll(file.Descriptor(), bytes.data(), bytes.size()) && file.PutInPlace();
}

}  // namespace duvoz::detail
