#pragma once
// Replacing many files of one folder at once, and what the file system shows of a file's identity.
//
// Each file is replaced whole, as WriteFileAtomically replaces one: the new contents go into a new
// file beside the old one, which is renamed over it. Instead of two flushes per file, the new files
// of a batch reach the disk with one flush of their file system before any of them is renamed, and
// the folder is flushed once after the renames. A crash at any moment leaves every file either old
// or new, and whole.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths/write_folder.h"

namespace platform::paths {

// A file as the file system shows it: its device and inode, its size and its modification and
// change times. Writing to the file, renaming another file over it or changing its times changes
// it (the change time is set by the file system, never by a program).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  int64_t changedSeconds = 0;
  int64_t changedNanoseconds = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  // The change time is strictly earlier than the other's.
  bool ChangedBefore(const FileIdentity& other) const;
};

FileIdentity IdentityOf(const struct stat& st);
// Of the file the path names (a link is followed); nullopt when there is none.
std::optional<FileIdentity> FileIdentityOf(const std::filesystem::path& path);

class FileBatchReplacer {
 public:
  // Files directly in the folder, opened once (write_folder.h): a folder that cannot be opened
  // stages nothing.
  explicit FileBatchReplacer(const std::filesystem::path& folder);
  // What was staged and not committed is removed; the old files stay.
  ~FileBatchReplacer();
  FileBatchReplacer(const FileBatchReplacer&) = delete;
  FileBatchReplacer& operator=(const FileBatchReplacer&) = delete;

  // Writes the bytes into a new file beside the named one, to be renamed over it by Commit. The
  // new file takes the old one's permission bits (0600 when there is none) and, with keepTimes,
  // its access and modification times. False, and the old file stays, when the new file cannot be
  // written whole, and when the name is not a plain regular file the user may write (a link, a
  // folder, a read-only file): WriteFileAtomically is the way for those.
  bool Stage(const std::string& name, std::string_view bytes, bool keepTimes);
  // Flushes the staged files to disk with one flush of their file system, renames each over its
  // name and flushes the folder. Returns the names replaced, in staging order; when the flush
  // fails nothing is replaced.
  std::vector<std::string> Commit();

 private:
  struct Staged {
    std::string name;
    std::string temp;
    struct stat written;  // renamed only while the temporary name still is this file
  };
  void RemoveStaged();

  WriteFolder folder_;
  std::vector<Staged> staged_;
};

// Replaces a file that only saves work (a stamp, a cache) without flushing anything: after a
// crash it may be old, new or empty, and its reader must tell a damaged one. False when it could
// not be written; the old one then stays.
bool WriteCacheFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace platform::paths
