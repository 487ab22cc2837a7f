#pragma once
// The one way the program makes, replaces, moves and removes a file: through the descriptor of the
// folder that holds it. The folder is opened once, where the links the user could have made lead
// (data_folder.h), its last step without following a link, and checked on that descriptor; every
// name in it is then looked at, made, renamed and removed relative to that descriptor, never
// through its path again. A file is made new (O_CREAT | O_EXCL | O_NOFOLLOW, 0600), written
// through the descriptor that made it, and given its name only while the name it was made under
// still is that file. So whoever can change the folder or the folders above it can neither lead a
// write into another file nor have another file put in place.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::paths {

// What a folder must be, besides reached only through links the user could have made.
enum class FolderRule {
  kAny,
  // The user's own and writable by nobody else: for files written over a long time and moved
  // about by name afterwards (recordings and their parts).
  kPrivate,
};

class WriteFolder {
 public:
  WriteFolder() = default;
  ~WriteFolder();
  WriteFolder(WriteFolder&& other) noexcept;
  WriteFolder& operator=(WriteFolder&& other) noexcept;
  WriteFolder(const WriteFolder&) = delete;
  WriteFolder& operator=(const WriteFolder&) = delete;

  // Opens the folder: where the links at its end lead when the user could have made them (EPERM,
  // said on standard error, for any other), the last step without following a link (a link put
  // there after the check fails it with EPERM too), then checked by the rule on the descriptor
  // (EPERM, said on standard error). False, with nothing open, when it cannot be opened.
  bool Open(const std::filesystem::path& folder, std::error_code* error = nullptr, FolderRule rule = FolderRule::kAny);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The folder opened, as reached (the links at its end followed).
  const std::filesystem::path& Path() const { return path_; }

  // What is at the name, the name itself (a link is not followed). False with errno.
  bool Look(const std::string& name, struct stat& st) const;

  // Makes a new file at the name, where nothing is (O_CREAT | O_EXCL | O_NOFOLLOW): its descriptor,
  // and what fstat says of it in `made`; -1 with errno (EEXIST when something is there).
  int CreateNew(const std::string& name, struct stat& made, mode_t mode = 0600) const;

  // Makes a new private file (0600) in the folder, where nothing is: "<name><suffix>" when a suffix
  // is given (a file an earlier run left at that name is removed first), "<name>.<pid>-<n><suffix>"
  // when it is to be `unique`, else ".<name>.new-<pid>-<n>". The numbers <n> of a process start at
  // a random one, so that nothing put at a name beforehand keeps a unique file from being made.
  // Its descriptor, its name in `temp` and what fstat says of it in `made`; -1 with errno when it
  // cannot be made.
  int MakeFile(const std::string& name, std::string_view suffix, std::string& temp, struct stat& made,
               bool unique = false) const;

  // Gives the file `made` describes (a regular file written through its own descriptor `fd`) the
  // name `name`, only while `temp` still is that file: a file someone put at `temp` meanwhile is
  // never put in place (ESTALE). With `replace`, what is at `name` is replaced; without, only
  // where nothing is (EEXIST otherwise, and nothing put there meanwhile is replaced). True once
  // `name` is that file; false with errno.
  bool PutInPlace(int fd, const std::string& temp, const std::string& name, const struct stat& made,
                  bool replace = true) const;

  // Removes the name while it still is the file `made` describes; another file there stays.
  void RemoveMade(const std::string& name, const struct stat& made) const;

  // Makes what was renamed or removed in the folder durable (not every file system can).
  void Flush() const;

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// What a write finds of a folder that must be the user's alone (FolderRule::kPrivate), said before
// any write: there is nothing at its name yet (it is made the user's own when it is first needed),
// it is the user's alone, others may write it, it is another user's, or it cannot be reached (a
// link on the way not trusted, a file at its name, no access).
struct PrivateFolderCheck {
  enum class Standing { kMissing, kPrivate, kWritableByOthers, kOtherOwner, kUnreachable };
  Standing standing = Standing::kUnreachable;
  // The folder as reached, with its mode and owner (kWritableByOthers, kOtherOwner).
  std::filesystem::path folder;
  mode_t mode = 0;
  uid_t owner = 0;
  // Whether files can be written into it under the rule: it is the user's alone, or not there yet.
  bool Takes() const { return standing == Standing::kPrivate || standing == Standing::kMissing; }
};
PrivateFolderCheck CheckPrivateFolder(const std::filesystem::path& folder);

// The folder that holds the path, and the name within it: "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& file);

// Opens the regular file a write to `path` goes to (where the links at its name lead when the user
// could have made them) through its folder's descriptor, to append to it, made with `mode` when it
// is not there, never through a link at its name and never waiting on what is there; -1 when it
// cannot be opened, a link on the way is not trusted, or something else than a regular file is
// there (ENXIO).
int OpenForAppend(const std::filesystem::path& path, mode_t mode);

// Gives a regular file of the user's own another name (in its folder or another on the same file
// system), through the folders' descriptors, only while its name still is that file; what is at
// the new name is replaced (never a folder). False with the error, and nothing moved.
bool MoveFile(const std::filesystem::path& from, const std::filesystem::path& to, FolderRule rule = FolderRule::kAny,
              std::error_code* error = nullptr);

// Removes the file at the path (a link there is removed, not followed; a folder never) through
// its folder's descriptor. False with the error; ENOENT when nothing is there.
bool RemoveFileInFolder(const std::filesystem::path& path, FolderRule rule = FolderRule::kAny,
                        std::error_code* error = nullptr);

}  // namespace platform::paths
