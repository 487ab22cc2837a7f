#include "platform/paths/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ios>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/replace_rule.h"

namespace fs = std::filesystem;

namespace platform::paths {

bool WriteAll(int fd, const void* data, std::size_t size) {
  return TransferAll([fd](const char* bytes, std::size_t left) { return ::write(fd, bytes, left); }, data, size);
}

bool SendAll(int fd, const void* data, std::size_t size) {
  return TransferAll([fd](const char* bytes, std::size_t left) { return ::send(fd, bytes, left, MSG_NOSIGNAL); }, data,
                     size);
}

bool SendAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds timeout) {
  const int waitMs = static_cast<int>(std::clamp<std::int64_t>(timeout.count(), 0, 24 * 3600 * 1000));
  return TransferAll(
      [fd, waitMs](const char* bytes, std::size_t left) -> ssize_t {
        for (;;) {
          pollfd entry{fd, POLLOUT, 0};
          const int ready = ::poll(&entry, 1, waitMs);
          if (ready < 0) return -1;  // EINTR comes back here through the loop
          if (ready == 0) {
            errno = ETIMEDOUT;
            return -1;
          }
          const ssize_t sent = ::send(fd, bytes, left, MSG_NOSIGNAL | MSG_DONTWAIT);
          if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return sent;
        }
      },
      data, size);
}

int OpenRegularFile(const fs::path& path, const ReadOptions& options, struct stat* info) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer, and a device's may wait for its line.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (options.noFollow ? O_NOFOLLOW : 0);
  int fd;
  do fd = ::openat(options.folder, path.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  int refused = 0;
  if (::fstat(fd, &st) != 0)
    refused = errno;
  else if (S_ISDIR(st.st_mode))
    refused = EISDIR;
  else if (!S_ISREG(st.st_mode))
    refused = ENXIO;
  else if (static_cast<std::uint64_t>(st.st_size) > options.maxBytes)
    refused = EFBIG;
  // A regular file reads alike either way; what reads it later need not know of the flag.
  else if (const int mode = ::fcntl(fd, F_GETFL); mode < 0 || ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0)
    refused = errno;
  if (refused != 0) {
    ::close(fd);
    errno = refused;
    return -1;
  }
  if (info) *info = st;
  return fd;
}

InputFile::InputFile(const fs::path& path, const ReadOptions& options) : std::istream(nullptr) {
  rdbuf(&buffer_);
  buffer_.fd = OpenRegularFile(path, options, &info_);
  if (buffer_.fd < 0) {
    error_ = errno;
    setstate(std::ios::failbit);
    return;
  }
  buffer_.space.resize(std::size_t{1} << 16);
}

InputFile::~InputFile() {
  if (buffer_.fd >= 0) ::close(buffer_.fd);
}

InputFile::Buffer::int_type InputFile::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd < 0) return traits_type::eof();
  ssize_t n;
  do n = ::read(fd, space.data(), space.size());
  while (n < 0 && errno == EINTR);
  // As a file stream does: the stream that called turns bad.
  if (n < 0) throw std::ios_base::failure("read error", std::error_code(errno, std::generic_category()));
  setg(space.data(), space.data(), space.data() + n);
  return n == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

InputFile::Buffer::pos_type InputFile::Buffer::seekoff(off_type offset, std::ios::seekdir direction,
                                                       std::ios::openmode which) {
  if (fd < 0 || !(which & std::ios::in)) return pos_type(off_type(-1));
  // What the buffer holds unread lies before the descriptor's place.
  const off_t buffered = egptr() - gptr();
  if (direction == std::ios::cur) {
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0) return pos_type(off_type(-1));
    if (offset == 0) return pos_type(here - buffered);
    offset += here - buffered;
    direction = std::ios::beg;
  }
  const off_t at = ::lseek(fd, offset, direction == std::ios::beg ? SEEK_SET : SEEK_END);
  if (at < 0) return pos_type(off_type(-1));
  setg(space.data(), space.data(), space.data());
  return pos_type(at);
}

InputFile::Buffer::pos_type InputFile::Buffer::seekpos(pos_type position, std::ios::openmode which) {
  return seekoff(off_type(position), std::ios::beg, which);
}

bool ReadRegularFile(const fs::path& path, std::size_t limit, std::string& bytes, const ReadOptions& options) {
  bytes.clear();
  ReadOptions bounded = options;
  bounded.maxBytes = std::min<std::uint64_t>(options.maxBytes, limit);
  struct stat st {};
  const int fd = OpenRegularFile(path, bounded, &st);
  if (fd < 0) return false;
  // The file may grow while it is read: one byte past the limit is enough to refuse it.
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t filled = 0;
  int failure = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) failure = errno;
      break;
    }
    filled += static_cast<std::size_t>(n);
    if (filled == bytes.size() && filled <= limit)
      bytes.resize(std::min(limit == SIZE_MAX ? limit : limit + 1, filled * 2));
  }
  ::close(fd);
  if (failure == 0 && filled > limit) failure = EFBIG;
  bytes.resize(failure == 0 ? filled : 0);
  if (failure != 0) errno = failure;
  return failure == 0;
}

bool FileHoldsBytes(const fs::path& path, std::string_view bytes) {
  struct stat st {};
  const int fd = OpenRegularFile(path, {}, &st);
  if (fd < 0) return false;
  bool same = static_cast<uint64_t>(st.st_size) == bytes.size();
  char chunk[65536];
  std::size_t at = 0;
  while (same) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == bytes.size();
      break;
    }
    const auto got = static_cast<std::size_t>(n);
    same = got <= bytes.size() - at && std::memcmp(chunk, bytes.data() + at, got) == 0;
    at += got;
  }
  ::close(fd);
  return same;
}

DescriptorOutput::Buffer::Buffer(int descriptor) : fd(descriptor), space(1 << 16) {
  setp(space.data(), space.data() + space.size());
}

bool DescriptorOutput::Buffer::Drain() {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  if (pending == 0) return error == 0;
  setp(space.data(), space.data() + space.size());
  if (error == 0 && !WriteAll(fd, space.data(), pending)) error = errno ? errno : EIO;
  return error == 0;
}

DescriptorOutput::Buffer::int_type DescriptorOutput::Buffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorOutput::Buffer::xsputn(const char* data, std::streamsize size) {
  if (size <= 0) return 0;
  const auto count = static_cast<std::size_t>(size);
  if (count <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, count);
    pbump(static_cast<int>(count));
    return size;
  }
  // Larger than the room left: what is buffered goes first, then these bytes, straight through
  // when they would fill the buffer anyway.
  if (!Drain()) return 0;
  if (count < space.size()) {
    std::memcpy(pptr(), data, count);
    pbump(static_cast<int>(count));
    return size;
  }
  if (!WriteAll(fd, data, count)) {
    error = errno ? errno : EIO;
    return 0;
  }
  return size;
}

int DescriptorOutput::Buffer::sync() { return Drain() ? 0 : -1; }

DescriptorOutput::DescriptorOutput(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

namespace {

bool Fails(int code) {
  errno = code;
  return false;
}

// Whether the file system cannot swap or refuse names in one step (an old kernel, a file system
// without them).
bool Unsupported(int code) { return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP; }

// The rename as it was before the kernel could swap names: looked at before and after.
bool RenameChecked(int fromFolder, const char* from, int toFolder, const char* to, const struct stat& written) {
  if (::renameat(fromFolder, from, toFolder, to) != 0) return false;
  // Whoever could swap the names could do it between the look and the rename.
  struct stat st {};
  if (::fstatat(toFolder, to, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return SameFile(st, written) ? true : Fails(ESTALE);
}

}  // namespace

bool RenameWritten(int fromFolder, const char* from, int toFolder, const char* to, const struct stat& written,
                   bool replace) {
  // Someone who can change the folder may swap a name between any two steps: the step that puts
  // the file in place is one that is taken back when what it put there is not the file written.
  const auto inPlace = [&] {
    struct stat now {};
    return ::fstatat(toFolder, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, written);
  };
  for (int attempt = 0; attempt < 16; ++attempt) {
    struct stat st {};
    if (::fstatat(fromFolder, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode) || !SameFile(st, written)) return Fails(ESTALE);
    struct stat old {};
    const bool occupied = ::fstatat(toFolder, to, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (occupied && !replace) return Fails(EEXIST);
    if (occupied && S_ISDIR(old.st_mode)) return Fails(EISDIR);
    // A device, a FIFO or a socket is no file of the program's: its name may be the only one it
    // has (a device node where a link the user made leads), and it is never taken away.
    if (occupied && !Replaceable(old.st_mode)) return Fails(ENXIO);
    // The two names swapped in one step (the old file then goes from the temporary name), or the
    // name taken where nothing is.
    if (::renameat2(fromFolder, from, toFolder, to, occupied ? RENAME_EXCHANGE : RENAME_NOREPLACE) != 0) {
      if (errno == ENOENT || errno == EEXIST) continue;  // the names changed since the look
      if (!Unsupported(errno)) return false;
      if (!replace && ::faccessat(toFolder, to, F_OK, AT_SYMLINK_NOFOLLOW) == 0) return Fails(EEXIST);
      return RenameChecked(fromFolder, from, toFolder, to, written);
    }
    if (inPlace()) {
      if (!occupied) return true;
      // What the swap took away must be what was looked at: anything else put there meanwhile
      // goes back to its name, so that no device or FIFO ever loses it.
      struct stat displaced {};
      if (::fstatat(fromFolder, from, &displaced, AT_SYMLINK_NOFOLLOW) == 0 && !SameFile(displaced, old) &&
          !Replaceable(displaced.st_mode)) {
        ::renameat2(fromFolder, from, toFolder, to, RENAME_EXCHANGE);
        return Fails(ENXIO);
      }
      RemoveWritten(fromFolder, from, old);
      return true;
    }
    // Another file came to the temporary name after the look: it goes back.
    if (occupied || ::renameat2(toFolder, to, fromFolder, from, RENAME_NOREPLACE) != 0)
      ::renameat2(fromFolder, from, toFolder, to, RENAME_EXCHANGE);
    return inPlace() ? true : Fails(ESTALE);
  }
  return Fails(EBUSY);
}

void RemoveWritten(int folder, const char* name, const struct stat& written) {
  const int saved = errno;
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, written)) ::unlinkat(folder, name, 0);
  errno = saved;
}

void FlushFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

namespace {

bool IsFolder(const fs::path& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeLevels(const fs::path& folder) {
  if (folder.empty() || IsFolder(folder)) return 0;
  if (folder.has_relative_path() && folder.has_parent_path() && folder.parent_path() != folder) {
    if (int code = MakeLevels(folder.parent_path())) return code;
  }
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // 0700 whatever the umask; a failure shows to whoever checks the mode.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      (void)::fchmod(fd, 0700);
      ::close(fd);
    }
    return 0;
  }
  // Another process may have made it meanwhile.
  if (errno == EEXIST && IsFolder(folder)) return 0;
  return errno == EEXIST ? ENOTDIR : errno;
}

}  // namespace

bool MakePrivateFolders(const fs::path& folder, std::error_code* error) {
  if (error) error->clear();
  // "a/b/" names the folder "a/b".
  const fs::path path = folder.has_filename() || !folder.has_relative_path() ? folder : folder.parent_path();
  int code = path.empty() ? ENOENT : MakeLevels(path);
  if (code && error) *error = std::error_code(code, std::generic_category());
  return code == 0;
}

}  // namespace platform::paths
