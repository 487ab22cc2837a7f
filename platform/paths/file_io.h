#pragma once
// The low-level file and descriptor pieces every reader and writer of the program shares.
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace platform::paths {

// The loop under WriteAll and SendAll: hands the bytes not yet taken to `step` (a call like
// write(2): the count taken, or -1 with errno) until all are taken, going on after interruptions
// and short writes. False with errno set when a step fails; EIO when a step takes nothing.
template <typename Step>
bool TransferAll(Step&& step, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = step(next, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // nothing taken and no error: never loop on it
      errno = EIO;
      return false;
    }
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes all the bytes, going on after interruptions and short writes. False with errno set when
// the descriptor refuses them.
bool WriteAll(int fd, const void* data, std::size_t size);
inline bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// The same on a socket, sent without SIGPIPE: a peer that has gone is EPIPE, never the end of the
// process. A non-blocking socket that is full fails with EAGAIN.
bool SendAll(int fd, const void* data, std::size_t size);
inline bool SendAll(int fd, std::string_view bytes) { return SendAll(fd, bytes.data(), bytes.size()); }
// The same, waiting at most `timeout` for room before each piece (whatever the socket's blocking
// mode); a socket that stays full that long fails with ETIMEDOUT.
bool SendAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds timeout);

// A buffered output stream over a descriptor it does not own: what is written goes to that file
// and no other, whatever is later put at its name. A write the descriptor refuses sets badbit; its
// errno is kept.
class DescriptorOutput : public std::ostream {
 public:
  explicit DescriptorOutput(int fd);
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;
  // The errno of the first write that failed; 0 while none did.
  int Error() const { return buffer_.error; }

 private:
  struct Buffer : std::streambuf {
    explicit Buffer(int fd);
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;
    bool Drain();

    int fd;
    int error = 0;
    std::vector<char> space;
  };
  Buffer buffer_;
};

// Whether the two describe one file (its device and inode).
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Renames `from` over `to` (names in the folders, a folder's descriptor or AT_FDCWD) only while `from`
// still is the regular file `written` describes (fstat of the descriptor it was written through):
// a file someone put at its name meanwhile is never put in place, also when it comes between the
// look and the rename (the names are swapped in one step and swapped back when the file put in
// place is not that file). What is at `to` is replaced when it is a regular file or a link (the
// link itself): never a folder (EISDIR), nor a device, a FIFO or a socket (ENXIO). With `replace`
// false the rename happens only where nothing is (EEXIST). True once `to` is that file; false with
// errno set otherwise (ESTALE when a name is not that file).
bool RenameWritten(int fromFolder, const char* from, int toFolder, const char* to, const struct stat& written,
                   bool replace = true);
inline bool RenameWritten(int folder, const char* from, const char* to, const struct stat& written,
                          bool replace = true) {
  return RenameWritten(folder, from, folder, to, written, replace);
}

// Removes the name when it still is that file; another file put there is left alone.
void RemoveWritten(int folder, const char* name, const struct stat& written);

// How OpenRegularFile opens a file besides its path.
struct ReadOptions {
  // A larger file is refused (EFBIG).
  std::uint64_t maxBytes = UINT64_MAX;
  // A link at the name is refused (ELOOP) rather than followed.
  bool noFollow = false;
  // The folder a relative path is taken in: a folder's descriptor, or AT_FDCWD.
  int folder = AT_FDCWD;
};

// Opens a file to read, as every reader of the program does: without waiting on what the name
// leads to and checked on the open descriptor, so that a FIFO, a device, a socket or a folder put
// at the name never holds or floods the reader; each is refused (EISDIR for a folder, ENXIO for the
// others). The descriptor, the caller's to close, or -1 with errno set (ENOENT: no such file).
// `info` gets what fstat told of it.
int OpenRegularFile(const std::filesystem::path& path, const ReadOptions& options = {}, struct stat* info = nullptr);

// A regular file read as a stream, opened as OpenRegularFile opens it. A file that cannot be
// opened leaves the stream failed, with the reason in Error(); a read error sets badbit, as a file
// stream's does. Seeks and positions work as on a file stream.
class InputFile : public std::istream {
 public:
  explicit InputFile(const std::filesystem::path& path, const ReadOptions& options = {});
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  bool is_open() const { return buffer_.fd >= 0; }
  // The errno of a failed open; 0 once opened.
  int Error() const { return error_; }
  // What fstat told of the file when it was opened.
  const struct stat& Info() const { return info_; }

 private:
  struct Buffer : std::streambuf {
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios::seekdir direction, std::ios::openmode which) override;
    pos_type seekpos(pos_type position, std::ios::openmode which) override;

    int fd = -1;
    std::vector<char> space;
  };
  Buffer buffer_;
  int error_ = 0;
  struct stat info_ {};
};

// Reads a whole regular file of at most `limit` bytes into `bytes`, opened as OpenRegularFile
// opens it. False (bytes empty, errno set) for anything else, a larger file or a read error.
bool ReadRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& bytes,
                     const ReadOptions& options = {});

// Whether the path is a regular file that holds exactly these bytes. Compared in pieces as it is
// read, so that no copy of the file is made.
bool FileHoldsBytes(const std::filesystem::path& path, std::string_view bytes);

// Makes a rename, link or removal in the folder durable; a folder that cannot be flushed is no
// error (not every file system can).
void FlushFolder(const std::filesystem::path& folder);

// Creates the folder and every missing parent, each new level with mode 0700 (the program's data
// is the user's own); folders that exist are left as they are. True when the folder is there.
bool MakePrivateFolders(const std::filesystem::path& folder, std::error_code* error = nullptr);

}  // namespace platform::paths
