#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace duvoz::detail {

// Reads a whole regular file of at most `limit` bytes; false, with errno set, when it can't be
// opened or read, is no regular file (ENXIO, EISDIR for a folder) or is larger (EFBIG, refused
// before a byte is read).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit);

// A new file beside the one a write replaces, made and written through the descriptor of their
// folder: whoever can change the folder can neither lead the write into another file nor have
// another file put in place of the old one. In a folder others may change (writable by others and
// not sticky) the new file lies in a folder of the user's own made beside the old one for it.
class NewFile {
 public:
  NewFile() = default;
  // Removes the new file unless it was put in place (while its name still is that file).
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Opens the folder of the file `path` names and makes the new file there (O_CREAT | O_EXCL |
  // O_NOFOLLOW) with the permission bits of the old file when it is the user's own (less set-id,
  // sticky and write for others: replace_rule.h), else a new file's. A link at the name is
  // followed, and the file it leads to replaced, only when the user or root owns it and it lies in
  // a folder nobody else can change (one writable by nobody else, or with the sticky bit); any
  // other link fails the write (EPERM). Only a regular file is replaced: a folder (EISDIR), a
  // device, a FIFO or a socket (ENXIO) at the name or at the links' end stays. False, with nothing
  // made and errno set, when it cannot be made.
  bool Make(const std::string& path);
  // The new file's descriptor, owned here; -1 before Make.
  int Descriptor() const { return fd_; }
  // Where the new file lies (the folder as opened, the private folder if any, then its name).
  std::string TemporaryPath() const;
  // Flushes the new file to disk, renames it over the old one only while its name still is the
  // file written (a file found there in its place is never put in place), removes what held the
  // name, and flushes the folder. A folder, a device, a FIFO or a socket found at the name, also
  // one that came there since Make, keeps it (EISDIR, ENXIO). False, with the new file removed and
  // errno set, when it did not take the name.
  bool PutInPlace();

 private:
  int TempFolder() const;
  void Remove();
  void RemovePrivateFolder();

  int dir_ = -1;
  int fd_ = -1;
  int private_ = -1;
  std::string folder_;
  std::string name_;
  std::string temp_;
  std::string privateName_;
  struct stat made_ {};
  struct stat privateMade_ {};
};

// Replaces the file by writing a NewFile beside it and putting that in place, so that a failed
// write keeps the old file whole. A link the user could have made stays a link and its target is
// replaced; the user's own file keeps its permissions. False, with errno set, on any failure.
bool ReplaceFile(const std::string& path, const std::string& bytes);

}  // namespace duvoz::detail
