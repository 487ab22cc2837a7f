/*
 * Replaces files of one folder in two phases: Stage writes each new file under a temporary name
 * and queues it, and Commit flushes them together, then renames them in turn. The queue is the
 * state both share: whatever is still in it when the object goes is removed, so a caller that
 * never reaches Commit changes nothing. Single files that need no flush take a separate way, and
 * the identity functions let a caller tell whether a file has changed.
 */
#include "platform/paths/batch_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths/file_io.h"
#include "platform/paths/replace_rule.h"
#include "platform/paths/safe_write.h"

namespace fs = std::filesystem;

namespace platform::paths {

// Nanoseconds count only when the seconds are equal: 10 s 900 ns is before 11 s 5 ns. Equal times
// give false both ways.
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

FileBatchReplacer::FileBatchReplacer(const fs::path& folder) { folder_.Open(folder); }

FileBatchReplacer::~FileBatchReplacer() { RemoveStaged(); }

void FileBatchReplacer::RemoveStaged() {
  for (const Staged& staged : staged_) folder_.RemoveMade(staged.temp, staged.written);
  staged_.clear();
}

bool FileBatchReplacer::Stage(const std::string& name, std::string_view bytes, bool keepTimes) {
  if (!folder_.IsOpen() || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return false;
  const int folder = folder_.Descriptor();
  struct stat old {};
  const bool existed = folder_.Look(name, old);
  // Only ENOENT means there is no old file; after another error its mode and type are unknown, so
  // nothing is staged.
  if (!existed && errno != ENOENT) return false;
  if (existed && (!S_ISREG(old.st_mode) || ::faccessat(folder, name.c_str(), W_OK, 0) != 0)) return false;
  const mode_t mode = existed && TakesModeOf(old, ::geteuid()) ? ModeTaken(old.st_mode) : 0600;

  std::string temp;
  struct stat written {};
  // `written` is filled before the bytes are, so its size and times do not describe the finished
  // file.
  const int fd = folder_.MakeFile(name, {}, temp, written);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (ok && mode != 0600) ok = ::fchmod(fd, mode) == 0;
  if (ok && existed && keepTimes) {
    // Set after the write, which would otherwise move the modification time again.
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ok = ::futimens(fd, times) == 0;
  }
  // A delayed write error may show only at close, so it also discards the file.
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    folder_.RemoveMade(temp, written);
    return false;
  }
  staged_.push_back({name, std::move(temp), written});
  return true;
}

std::vector<std::string> FileBatchReplacer::Commit() {
  std::vector<std::string> replaced;
  if (staged_.empty()) return replaced;
  // One flush for every new file: none is renamed over an old one before its contents are on disk.
  if (::syncfs(folder_.Descriptor()) != 0) {
    RemoveStaged();
    return replaced;
  }
  for (const Staged& staged : staged_) {
    // A failed rename drops only its own file; the loop goes on, so the result can be shorter than
    // the batch.
    if (RenameWritten(folder_.Descriptor(), staged.temp.c_str(), staged.name.c_str(), staged.written))
      replaced.push_back(staged.name);
    else
      folder_.RemoveMade(staged.temp, staged.written);
  }
  staged_.clear();
  folder_.Flush();
  return replaced;
}

bool WriteCacheFile(const fs::path& target, std::string_view bytes) {
  FileReplacement file;
  if (!file.Begin(target)) return false;
  file.Output().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.Commit(nullptr, 0600, true, false);
}

}  // namespace platform::paths
