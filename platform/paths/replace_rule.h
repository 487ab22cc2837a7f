#pragma once
// What a new file may take the place of, and the mode it takes: one rule for the program's writers
// and the utility library's. Header only, so that the library compiles it in and links nothing of
// the program.
#include <sys/stat.h>
#include <sys/types.h>

namespace platform::paths {

// A regular file, or a link itself (never what it leads to). A folder, a device, a FIFO or a
// socket keeps its name: it may be the only one it has (a device node where a link the user made
// leads), and it is no file of the writer's.
inline bool Replaceable(mode_t mode) { return S_ISREG(mode) || S_ISLNK(mode); }

// Whether the new file takes the permission bits of `old` (what lstat or fstatat told of what it
// replaces): only of a regular file of the user's own. Another user's file has no say in the mode of
// the user's; elsewhere the new file keeps a new file's mode.
inline bool TakesModeOf(const struct stat& old, uid_t user) { return S_ISREG(old.st_mode) && old.st_uid == user; }

// The bits it takes: the old file's, less the set-user-id and set-group-id bits (the kernel clears
// them as well when an unprivileged process writes a file), the sticky bit and write for others.
inline mode_t ModeTaken(mode_t mode) { return mode & 0777 & ~static_cast<mode_t>(S_IWOTH); }

}  // namespace platform::paths
