#pragma once
// The per-user runtime folder: sockets, lock files and the private temporary folder live here.
// $LINDRO_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/lindro, else "lindro-runtime" in the user's
// cache folder ($XDG_CACHE_HOME, default ~/.cache). It is created with mode 0700 and used only
// while it is a real folder (not a link) owned by this user with mode 0700.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/runtime/unique_fd.h"

namespace platform::runtime {

// The runtime folder's name in the cache folder, when the system gives no runtime folder.
inline constexpr const char* kCacheFolderName = "lindro-runtime";

enum class FolderProblem {
  kCannotCreate,  // mkdir or open failed (the system error says why)
  kNotAFolder,    // something else, or a symbolic link, is in its place
  kWrongOwner,    // owned by another user
  kWrongMode,     // others may enter it, or its owner may not use it fully
};

class FolderError : public std::system_error {
 public:
  FolderError(FolderProblem problem, std::filesystem::path path, std::error_code code, const std::string& what);
  FolderProblem problem() const { return problem_; }
  const std::filesystem::path& path() const { return path_; }
  // "private folder <path>: <problem>", with the system's reason only where it adds one (a folder
  // that cannot be made), so that it can be shown to the user as it stands.
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  FolderProblem problem_;
  std::filesystem::path path_;
  std::string message_;
};

// Where the runtime folder is, without creating or checking it.
std::filesystem::path RuntimeDirectoryPath();

// The runtime folder, created when missing. Throws FolderError when it cannot be made or fails
// the checks above.
std::filesystem::path RuntimeDirectory();

// The private folder for the program's temporary files ("tmp" in the runtime folder), with the
// same rules.
std::filesystem::path TempDirectory();

// A new empty file "<prefix>XXXXXX<suffix>" in TempDirectory(), created exclusively (never
// through an existing file or link) with mode 0600. Throws FolderError or std::system_error.
struct TempFile {
  std::filesystem::path path;
  UniqueFd fd;
};
TempFile CreateTempFile(std::string_view prefix, std::string_view suffix = {});

// Creates (when missing) and checks one private folder by the rules above. Exposed for the few
// places that keep private folders elsewhere.
void EnsurePrivateFolder(const std::filesystem::path& path);

}  // namespace platform::runtime
