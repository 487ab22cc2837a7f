#include "platform/paths/safe_write.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/paths/damaged_files.h"
#include "platform/paths/data_folder.h"
#include "platform/paths/file_io.h"
#include "platform/paths/replace_rule.h"

namespace fs = std::filesystem;

namespace platform::paths {
namespace {

bool Fail(std::error_code* error, int code) {
  if (error) *error = std::error_code(code, std::generic_category());
  return false;
}

// What a name that is not a file names, for the user.
const char* NotAFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Says once for each node at its name that it is not replaced: every later save finds it again.
void TellNotReplaced(const fs::path& path, const struct stat& node) {
  static std::mutex mutex;
  static std::set<std::tuple<std::string, dev_t, ino_t>> told;
  std::lock_guard lock(mutex);
  if (!told.emplace(path.string(), node.st_dev, node.st_ino).second) return;
  std::fprintf(stderr, "Corvel: %s is %s, not a file; nothing is written in its place.\n", path.c_str(),
               NotAFile(node.st_mode));
}

}  // namespace

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Fail(std::error_code* error, int code) {
  Discard();
  return paths::Fail(error, code);
}

bool FileReplacement::Begin(const fs::path& target, std::error_code* error, std::string_view suffix) {
  return Begin(target, NewFileOptions{.suffix = suffix}, error);
}

bool FileReplacement::Begin(const fs::path& target, const NewFileOptions& options, std::error_code* error) {
  if (error) error->clear();
  Discard();
  if (target.empty() || !target.has_filename()) return Fail(error, EINVAL);
  // Replace what a link points to, not the link itself; never through a link another user could
  // have made.
  fs::path resolved = target;
  if (options.followLink && !ResolveWriteTarget(target, resolved, error)) return false;
  // Everything from here on happens in this folder, whatever is later put at its name.
  if (!folder_.Open(FolderOf(resolved), error, options.folder)) return false;
  target_ = resolved;
  name_ = resolved.filename().string();
  fd_ = folder_.MakeFile(name_, options.suffix, temp_, written_, options.unique);
  if (fd_ < 0) return Fail(error, errno);
  output_ = std::make_unique<DescriptorOutput>(fd_);
  return true;
}

std::ostream& FileReplacement::Output() { return *output_; }

fs::path FileReplacement::TemporaryPath() const {
  return temp_.empty() || placed_ ? fs::path() : folder_.Path() / temp_;
}

bool FileReplacement::Place(std::error_code* error, bool replace) {
  if (error) error->clear();
  if (fd_ < 0 || placed_) return Fail(error, EBADF);
  struct stat there {};
  if (folder_.Look(name_, there)) {
    if (!replace) return Fail(error, EEXIST);
    // Only what the program made itself is replaced: a link, a folder or another user's file stays.
    if (!S_ISREG(there.st_mode) || there.st_uid != ::geteuid()) return Fail(error, EPERM);
  }
  if (!folder_.PutInPlace(fd_, temp_, name_, written_, replace)) return Fail(error, errno ? errno : EIO);
  placed_ = true;
  folder_.Flush();
  return true;
}

bool FileReplacement::Commit(std::error_code* error, mode_t newFileMode, bool replace, bool flush) {
  if (error) error->clear();
  if (fd_ < 0 || !output_) return Fail(error, EBADF);
  int code = 0;
  output_->flush();
  if (!*output_) code = output_->Error() ? output_->Error() : EIO;
  if (placed_) {
    // The file is where it belongs already: it is only ended (RemovePlaced can still take it away).
    if (!code && flush && ::fsync(fd_) != 0) code = errno;
    output_.reset();
    if (::close(std::exchange(fd_, -1)) != 0 && !code) code = errno;
    return code ? paths::Fail(error, code) : true;
  }
  struct stat old {};
  const bool there = folder_.Look(name_, old);
  // Only a file is replaced: a device, a FIFO or a socket at the name (where a link the user made
  // leads, say) keeps its name, and the save fails as any other does, its data kept.
  if (!code && there && replace && !Replaceable(old.st_mode) && !S_ISDIR(old.st_mode)) {
    TellNotReplaced(folder_.Path() / name_, old);
    code = ENXIO;
  }
  const mode_t mode = there && TakesModeOf(old, ::geteuid()) ? ModeTaken(old.st_mode) : newFileMode;
  if (!code && (written_.st_mode & 07777) != mode && ::fchmod(fd_, mode) != 0) code = errno;
  if (!code && flush && ::fsync(fd_) != 0) code = errno;
  if (!code && replace) {
    // A file that was read with damage is kept beside it first: it holds what could not be read.
    std::error_code kept;
    if (!KeepDamagedOriginal(target_, &kept)) code = kept.value() ? kept.value() : EIO;
  }
  if (!code && !folder_.PutInPlace(fd_, temp_, name_, written_, replace)) code = errno ? errno : EIO;
  if (code) return Fail(error, code);
  if (flush) folder_.Flush();
  output_.reset();
  ::close(fd_);
  fd_ = -1;
  Discard();
  return true;
}

void FileReplacement::Discard() {
  output_.reset();
  if (fd_ >= 0) {
    if (!placed_) folder_.RemoveMade(temp_, written_);
    ::close(fd_);
    fd_ = -1;
  }
  folder_.Close();
  placed_ = false;
}

void FileReplacement::RemovePlaced() {
  if (placed_) {
    folder_.RemoveMade(name_, written_);
    folder_.Flush();
  }
  Discard();
}

void FileReplacement::Keep() {
  if (output_) output_->flush();
  output_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  Discard();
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
  const int folder = file.Folder().Descriptor();
  const std::string name = file.Target().filename().string();
  struct stat old {};
  const bool existed = ::fstatat(folder, name.c_str(), &old, 0) == 0;
  if (existed && !options.replace) return Fail(error, EEXIST);
  if (existed && S_ISDIR(old.st_mode)) return Fail(error, EISDIR);
  // A file the user made read-only stays untouched, although the folder would allow the rename.
  if (existed && ::faccessat(folder, name.c_str(), W_OK, 0) != 0) return Fail(error, errno);
  file.Output().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.Commit(error, options.newFileMode, options.replace);
}

}  // namespace platform::paths
