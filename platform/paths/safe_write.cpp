#include "platform/paths/safe_write.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::paths {
namespace {

std::atomic<unsigned> g_counter{0};

bool Fail(std::error_code* error, int code) {
  if (error) *error = std::error_code(code, std::generic_category());
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const fs::path& requested, std::string_view bytes, std::error_code* error) {
  if (error) error->clear();
  if (requested.empty() || !requested.has_filename()) return Fail(error, EINVAL);

  // Replace what a link points to, not the link itself.
  fs::path target = requested;
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec) return Fail(error, ec.value());
    target = resolved;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return Fail(error, EISDIR);
  // A file the user made read-only stays untouched, although the folder would allow the rename.
  if (existed && ::access(target.c_str(), W_OK) != 0) return Fail(error, errno);

  int fd = -1;
  fs::path temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + ".new-" + std::to_string(::getpid()) + "-" +
                     std::to_string(g_counter.fetch_add(1)));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                existed ? (old.st_mode & 07777) : 0666);
    if (fd < 0 && errno != EEXIST) return Fail(error, errno);
  }
  if (fd < 0) return Fail(error, EEXIST);

  int code = 0;
  if (existed && ::fchmod(fd, old.st_mode & 07777) != 0) code = errno;
  if (!code && !WriteAll(fd, bytes)) code = errno ? errno : EIO;
  if (!code && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && !code) code = errno;
  if (!code && ::rename(temp.c_str(), target.c_str()) != 0) code = errno;
  if (code) {
    ::unlink(temp.c_str());
    return Fail(error, code);
  }
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace platform::paths
