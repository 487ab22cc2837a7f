#pragma once
// The low-level file pieces every writer of the program shares.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::paths {

// Writes all the bytes, going on after interruptions and short writes. False with errno set when
// the descriptor refuses them.
bool WriteAll(int fd, const void* data, std::size_t size);
inline bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// Reads a whole regular file of at most `limit` bytes into `bytes`. Opened without blocking and
// checked on the open descriptor, so a FIFO or a device never holds or floods the caller. False
// (bytes empty) for anything else, a larger file or a read error.
bool ReadRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& bytes);

// Makes a rename, link or removal in the folder durable; a folder that cannot be flushed is no
// error (not every file system can).
void FlushFolder(const std::filesystem::path& folder);

// Creates the folder and every missing parent, each new level with mode 0700 (the program's data
// is the user's own); folders that exist are left as they are. True when the folder is there.
bool MakePrivateFolders(const std::filesystem::path& folder, std::error_code* error = nullptr);

}  // namespace platform::paths
