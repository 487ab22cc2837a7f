#pragma once
// Replacing a file's contents so that a crash or a full disk never leaves a half-written file:
// the new contents go into a new file in the same folder, which is flushed to disk, renamed over
// the old one, and the folder is flushed. On any failure the old file stays as it was. An old file
// that was read with damage keeps a copy of its original first (damaged_files.h).
//
// The new file is written through the descriptor that made it and never opened again by name; it
// is renamed into place only while its name still is that file, so whoever can change the folder
// can neither lead the write into another file nor have another file put in place by the rename.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::paths {

class DescriptorOutput;

struct AtomicWriteOptions {
  // The permission bits of a new file (the program's files are the user's own); an existing file
  // keeps its own.
  mode_t newFileMode = 0600;
  // False: a file that exists, or that another process puts there meanwhile, is never replaced
  // (the write fails with EEXIST).
  bool replace = true;
};

// A symbolic link is followed: the file it points to is replaced, the link stays; but only a link
// the user could have made (data_folder.h): any other fails the write with EPERM. A file the user
// made read-only is not replaced.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::error_code* error = nullptr, const AtomicWriteOptions& options = {});

// The steps of WriteFileAtomically for a writer that produces its contents as a stream.
class FileReplacement {
 public:
  FileReplacement();
  // What was begun and not committed is removed; the target stays as it was.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Makes the new file (private, 0600) in the folder of the file a write to `target` replaces: the
  // target itself, or where the links at its name lead when the user could have made them
  // (ResolveWriteTarget); EPERM for any other link. The new file is "<name><suffix>" when a suffix
  // is given (a file of that name left by an earlier run is removed first), else a name of its own
  // (".<name>.new-<pid>-<n>"). False, with nothing made, when it cannot be made.
  bool Begin(const std::filesystem::path& target, std::error_code* error = nullptr, std::string_view suffix = {});
  // The new file's contents: a stream over its descriptor (valid from Begin to Commit).
  std::ostream& Output();
  // The new file's descriptor, owned here.
  int Descriptor() const { return fd_; }
  // Where the new file lies, and the file it is to replace.
  std::filesystem::path TemporaryPath() const;
  const std::filesystem::path& Target() const { return target_; }

  // Flushes the output and the file to disk, gives it the target's permission bits (newFileMode
  // when there is no target), keeps a damaged target's original, renames the new file over the
  // target while its name still is this file, and flushes the folder. With `replace` false the
  // new file takes the target's name only where nothing is. On any failure the new file is removed
  // and the target stays as it was.
  bool Commit(std::error_code* error = nullptr, mode_t newFileMode = 0600, bool replace = true);
  // Removes the new file (when its name still is this file).
  void Discard();

 private:
  bool Fail(std::error_code* error, int code);

  std::filesystem::path target_;
  std::filesystem::path folder_;
  std::string name_;
  std::string temp_;
  int dir_ = -1;
  int fd_ = -1;
  struct stat written_ {};
  std::unique_ptr<DescriptorOutput> output_;
};

}  // namespace platform::paths
