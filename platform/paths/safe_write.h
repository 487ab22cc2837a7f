#pragma once
// Replacing a file's contents so that a crash or a full disk never leaves a half-written file:
// the new contents go into a new file in the same folder, which is flushed to disk, renamed over
// the old one, and the folder is flushed. On any failure the old file stays as it was. An old file
// that was read with damage keeps a copy of its original first (damaged_files.h).
//
// The new file is made and written as write_folder.h says: through the folder's descriptor, never
// opened again by name, and renamed into place only while its name still is that file.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/paths/write_folder.h"

namespace platform::paths {

class DescriptorOutput;

struct AtomicWriteOptions {
  // The permission bits of a new file (the program's files are the user's own); one that replaces
  // a file of the user's own takes that file's, less set-id, sticky and write for others
  // (replace_rule.h).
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

// How FileReplacement::Begin makes the new file.
struct NewFileOptions {
  // The new file is "<name><suffix>" when a suffix is given (a file of that name left by an earlier
  // run is removed first), else a name of its own (".<name>.new-<pid>-<n>").
  std::string_view suffix = {};
  // With a suffix: a fresh name of its own that ends with it ("<name>.<pid>-<n><suffix>"), made
  // where nothing is, so that nothing put at any one name keeps the file from being made.
  bool unique = false;
  FolderRule folder = FolderRule::kAny;
  // True: a link at the target's name that the user could have made is followed, and the file it
  // leads to is replaced (EPERM for any other link). False: the name itself is written, whatever
  // is there (a name the program gives a new file of its own).
  bool followLink = true;
};

// The steps of WriteFileAtomically for a writer that produces its contents as a stream, or over a
// long time. Made, written and put in place through the folder's descriptor (write_folder.h).
class FileReplacement {
 public:
  FileReplacement();
  // What was begun and not committed or placed is removed; the target stays as it was.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Makes the new file (private, 0600) in the folder of the file a write to `target` replaces: the
  // target itself, or where the links at its name lead when the user could have made them
  // (ResolveWriteTarget); EPERM for any other link. False, with nothing made, when it cannot be
  // made.
  bool Begin(const std::filesystem::path& target, std::error_code* error = nullptr, std::string_view suffix = {});
  bool Begin(const std::filesystem::path& target, const NewFileOptions& options, std::error_code* error = nullptr);
  // The new file's contents: a stream over its descriptor (valid from Begin to Commit).
  std::ostream& Output();
  // The new file's descriptor, owned here.
  int Descriptor() const { return fd_; }
  // What fstat said of the new file when it was made.
  const struct stat& Made() const { return written_; }
  // Where the new file lies, and the file it is to replace.
  std::filesystem::path TemporaryPath() const;
  const std::filesystem::path& Target() const { return target_; }
  // The folder it is made in, open from Begin to Commit.
  const WriteFolder& Folder() const { return folder_; }

  // Flushes the output and (with `flush`) the file to disk, gives it the target's permission bits
  // when the target is a file of the user's own, less set-id, sticky and write for others
  // (newFileMode otherwise: replace_rule.h), keeps a damaged target's original, renames the new file
  // over the target while its name still is this file, and (with `flush`) flushes the folder. With
  // `replace` false the new file takes the target's name only where nothing is. On any failure the
  // new file is removed and the target stays as it was. After Place: flushes and closes the file.
  bool Commit(std::error_code* error = nullptr, mode_t newFileMode = 0600, bool replace = true, bool flush = true);
  // For a file written over a long time (a recording), which a crash should leave where it belongs
  // as far as it got: puts the new file at the target's name now, while its name still is this file
  // and what is there is nothing or a regular file of the user's own (EPERM for anything else);
  // without `replace` only where nothing is. The writing goes on through Descriptor(); Commit ends
  // it (and RemovePlaced may still take it away). False, with the new file removed, when it cannot
  // be put there.
  bool Place(std::error_code* error = nullptr, bool replace = true);
  // Removes the new file (when its name still is this file); a placed file stays, closed.
  void Discard();
  // Removes the placed file while the target's name still is it (a recording that never began),
  // and ends.
  void RemovePlaced();
  // Ends without removing what was written: it stays under its temporary name (a download that
  // failed keeps what came).
  void Keep();

 private:
  bool Fail(std::error_code* error, int code);

  std::filesystem::path target_;
  std::string name_;
  std::string temp_;
  WriteFolder folder_;
  int fd_ = -1;
  bool placed_ = false;
  struct stat written_ {};
  std::unique_ptr<DescriptorOutput> output_;
};

}  // namespace platform::paths
