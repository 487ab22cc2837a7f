#include "platform/paths/batch_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/paths/data_folder.h"
#include "platform/paths/file_io.h"

namespace fs = std::filesystem;

namespace platform::paths {
namespace {

std::atomic<unsigned> g_counter{0};

// A new private file beside the named one (in the folder), with a name no other file has.
int CreateBeside(int folder, const std::string& name, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    static const std::string pid = std::to_string(::getpid());
    temp = "." + name + ".new-" + pid + "-b" + std::to_string(g_counter.fetch_add(1));
    const int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool FileIdentity::ChangedBefore(const FileIdentity& other) const {
  return changedSeconds != other.changedSeconds ? changedSeconds < other.changedSeconds
                                                : changedNanoseconds < other.changedNanoseconds;
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.inode = static_cast<uint64_t>(st.st_ino);
  identity.size = static_cast<uint64_t>(st.st_size);
  identity.modifiedSeconds = st.st_mtim.tv_sec;
  identity.modifiedNanoseconds = st.st_mtim.tv_nsec;
  identity.changedSeconds = st.st_ctim.tv_sec;
  identity.changedNanoseconds = st.st_ctim.tv_nsec;
  return identity;
}

std::optional<FileIdentity> FileIdentityOf(const fs::path& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

FileBatchReplacer::FileBatchReplacer(const fs::path& folder) : folderPath_(folder.empty() ? fs::path(".") : folder) {
  // The folder itself too: what is staged in it is renamed within it.
  if (CheckWriteFolders(folderPath_ / "-")) folder_ = ::open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FileBatchReplacer::~FileBatchReplacer() {
  RemoveStaged();
  if (folder_ >= 0) ::close(folder_);
}

void FileBatchReplacer::RemoveStaged() {
  for (const Staged& staged : staged_) RemoveWritten(folder_, staged.temp.c_str(), staged.written);
  staged_.clear();
}

bool FileBatchReplacer::Stage(const std::string& name, std::string_view bytes, bool keepTimes) {
  if (folder_ < 0 || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
  struct stat old {};
  const bool existed = ::fstatat(folder_, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!existed && errno != ENOENT) return false;
  if (existed && (!S_ISREG(old.st_mode) || ::faccessat(folder_, name.c_str(), W_OK, 0) != 0)) return false;
  const mode_t mode = existed ? (old.st_mode & 07777) : 0600;

  std::string temp;
  const int fd = CreateBeside(folder_, name, temp);
  if (fd < 0) return false;
  struct stat written {};
  bool ok = ::fstat(fd, &written) == 0 && WriteAll(fd, bytes);
  if (ok && mode != 0600) ok = ::fchmod(fd, mode) == 0;
  if (ok && existed && keepTimes) {
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ok = ::futimens(fd, times) == 0;
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlinkat(folder_, temp.c_str(), 0);
    return false;
  }
  staged_.push_back({name, std::move(temp), written});
  return true;
}

std::vector<std::string> FileBatchReplacer::Commit() {
  std::vector<std::string> replaced;
  if (staged_.empty()) return replaced;
  // One flush for every new file: none is renamed over an old one before its contents are on disk.
  if (::syncfs(folder_) != 0) {
    RemoveStaged();
    return replaced;
  }
  for (const Staged& staged : staged_) {
    if (RenameWritten(folder_, staged.temp.c_str(), staged.name.c_str(), staged.written))
      replaced.push_back(staged.name);
    else
      RemoveWritten(folder_, staged.temp.c_str(), staged.written);
  }
  staged_.clear();
  ::fsync(folder_);
  return replaced;
}

bool WriteCacheFile(const fs::path& target, std::string_view bytes) {
  if (target.empty() || !target.has_filename() || !CheckWriteFolders(target)) return false;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  std::string temp;
  const std::string name = target.filename().string();
  bool ok = false;
  const int fd = CreateBeside(dir, name, temp);
  if (fd >= 0) {
    struct stat written {};
    ok = ::fstat(fd, &written) == 0 && WriteAll(fd, bytes);
    if (::close(fd) != 0) ok = false;
    if (ok) ok = RenameWritten(dir, temp.c_str(), name.c_str(), written);
    if (!ok) RemoveWritten(dir, temp.c_str(), written);
  }
  ::close(dir);
  return ok;
}

}  // namespace platform::paths
