#pragma once
// The low-level file and descriptor pieces every writer of the program shares.
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>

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

// Reads a whole regular file of at most `limit` bytes into `bytes`. Opened without blocking and
// checked on the open descriptor, so a FIFO or a device never holds or floods the caller. False
// (bytes empty) for anything else, a larger file or a read error.
bool ReadRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& bytes);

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
