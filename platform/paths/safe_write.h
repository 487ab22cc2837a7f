#pragma once
// Replacing a file's contents so that a crash or a full disk never leaves a half-written file:
// the new contents go into a new file in the same folder, which is flushed to disk, renamed over
// the old one, and the folder is flushed. On any failure the old file stays as it was.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform::paths {

// Keeps the permission bits of an existing file; a new file gets 0666 less the umask. A symbolic
// link is followed: the file it points to is replaced, the link stays.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::error_code* error = nullptr);

}  // namespace platform::paths
