/*
 * Works out where the per-user runtime folder is, makes it when missing and refuses it unless it
 * is a real folder of this user with mode 0700. RuntimeDirectoryPath only computes the path,
 * RuntimeDirectory adds the check, and TempDirectory and CreateTempFile build on that. Nothing is
 * cached: each call reads the environment and checks the folder again, and a failed check throws
 * FolderError.
 */
#include "platform/runtime/runtime_dir.h"

#include "platform/paths/file_io.h"
#include "platform/paths/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace platform::runtime {

// The base class is built first, so its what(), which adds the system's reason to the text, can
// already be used for message_.
FolderError::FolderError(FolderProblem problem, fs::path path, std::error_code code, const std::string& what)
    : std::system_error(code, what),
      problem_(problem),
      path_(std::move(path)),
      message_(problem == FolderProblem::kCannotCreate ? std::system_error::what() : what) {}

namespace {

[[noreturn]] void Fail(FolderProblem problem, const fs::path& path, int error, const std::string& why) {
  throw FolderError(problem, path, std::error_code(error, std::generic_category()),
                    "private folder " + path.string() + ": " + why);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

// Makes the folder first and judges it afterwards through one descriptor, so a folder that was
// already there meets the same checks as a new one, and owner and mode are read from the very
// folder that was opened.
void EnsurePrivateFolder(const fs::path& path) {
  if (path.empty() || !path.is_absolute())
    Fail(FolderProblem::kCannotCreate, path, EINVAL, "is not an absolute path");
  // Something else in its place is told apart below.
  if (std::error_code made;
      !platform::paths::MakePrivateFolders(path, &made) && made != std::errc::not_a_directory)
    Fail(FolderProblem::kCannotCreate, path, made.value(), "cannot be created");
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // A link at the last step gives ELOOP or ENOTDIR, depending on the system; both are reported
    // as ENOTDIR.
    if (errno == ELOOP || errno == ENOTDIR)
      Fail(FolderProblem::kNotAFolder, path, ENOTDIR, "is not a folder (or is a link)");
    Fail(FolderProblem::kCannotCreate, path, errno, "cannot be opened");
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail(FolderProblem::kCannotCreate, path, errno, "cannot be examined");
  if (!S_ISDIR(st.st_mode)) Fail(FolderProblem::kNotAFolder, path, ENOTDIR, "is not a folder");
  if (st.st_uid != ::geteuid())
    Fail(FolderProblem::kWrongOwner, path, EACCES, "is owned by another user (uid " + std::to_string(st.st_uid) + ")");
  // Only the nine permission bits count. The match is exact: 0755 is refused as too open and 0500
  // because the owner could not write.
  if ((st.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 0777));
    Fail(FolderProblem::kWrongMode, path, EACCES, std::string("has mode ") + mode + ", expected 0700");
  }
}

// A relative LINDRO_RUNTIME_DIR is returned as it is and refused later by EnsurePrivateFolder; a
// relative XDG_RUNTIME_DIR is passed over for the cache folder.
fs::path RuntimeDirectoryPath() {
  fs::path path;
  if (std::string dir = Env("LINDRO_RUNTIME_DIR"); !dir.empty())
    path = fs::path(dir).lexically_normal();
  else if (std::string xdg = Env("XDG_RUNTIME_DIR"); !xdg.empty() && xdg.front() == '/')
    path = (fs::path(xdg) / "lindro").lexically_normal();
  else  // never a shared folder such as /tmp, where another user could take the name first
    path = (platform::paths::CacheHomeFrom(platform::paths::ProcessEnvironment()) / kCacheFolderName).lexically_normal();
  // With a trailing separator, open would follow a link at the last step in spite of O_NOFOLLOW.
  // "/" has no relative part and stays.
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // "/x/" is "/x"
  return path;
}

fs::path RuntimeDirectory() {
  fs::path path = RuntimeDirectoryPath();
  EnsurePrivateFolder(path);
  return path;
}

fs::path TempDirectory() {
  fs::path path = RuntimeDirectory() / "tmp";
  EnsurePrivateFolder(path);
  return path;
}

TempFile CreateTempFile(std::string_view prefix, std::string_view suffix) {
  if (prefix.find('/') != std::string_view::npos || suffix.find('/') != std::string_view::npos)
    throw std::invalid_argument("temporary file name with a folder separator");
  // An empty prefix still leaves the separator after "tmp", so the name begins inside the folder.
  std::string name = (TempDirectory() / std::string(prefix)).string() + "XXXXXX" + std::string(suffix);
  // mkostemps writes the chosen letters over the X's, so it needs a writable copy ending in NUL.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkostemps creates with O_EXCL (never through an existing file or link) and mode 0600.
  int fd = ::mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a temporary file");
  return TempFile{fs::path(buffer.data()), UniqueFd(fd)};
}

}  // namespace platform::runtime
