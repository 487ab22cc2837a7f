#pragma once
// The data folder is the user's alone, as the runtime folder is: what the program reads there
// (its configuration, the server's address, the SMS gateway's) and what it writes there must be
// out of other users' reach.
//
// Links: a link is followed for a write only when the user (or the administrator) owns it and it
// lies in a folder nobody else can change (one of the user's or the administrator's that others
// cannot write, or whose sticky bit keeps others from its entries). So a link the user made (a
// recordings folder on another disk) keeps working, and one another user planted never leads a
// write into another file.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform::paths {

// Whether a write may go through the link; `link` is what lstat gave for it.
bool IsTrustedLink(const std::filesystem::path& path, const struct stat& link);

// The file a write to `path` replaces: the path itself, or where the links at its end lead. Every
// link on the way is checked: the path's own folders from the data folder down (for a path in the
// data folder), and the links at its end. False, with EPERM (said on standard error, naming the
// link), when one is not trusted; ELOOP for too many links.
bool ResolveWriteTarget(const std::filesystem::path& path, std::filesystem::path& target,
                        std::error_code* error = nullptr);

// What of a data folder other users could change.
struct UnsafeEntry {
  enum class Kind {
    kOtherOwner,  // a folder not the user's, or a file others can reach that is neither the user's nor root's
    kWritable,    // a folder (or a file they can reach) that the group or others may write
    kLink,        // a link another user owns; or the data folder itself, a link in a folder others may change
  };
  std::filesystem::path path;
  Kind kind;
  uid_t owner = 0;
  mode_t mode = 0;  // the permission bits
  // The link in the data folder that leads there, for what lies on the way to a file it names;
  // empty for what lies in the data folder or on its own way.
  std::filesystem::path via = {};
};

struct DataFolderReport {
  // A folder before what it holds, names in byte order.
  std::vector<UnsafeEntry> unsafe;
  // Temporary files of the writers here (".<name>.new-<pid>-<n>") whose process no longer runs.
  std::vector<std::filesystem::path> staleTemporaryFiles;
  // Temporary files of the data store's saves ("<name>.saving"). Their name tells no process: only
  // one that holds the single-instance lock knows that no save of another is writing them.
  std::vector<std::filesystem::path> interruptedSaves;
};

// What of the folders above a data folder would let another user put another folder in its place:
// every folder from its folder up to the root folder (as OpenSSH checks the folders above a key),
// a folder another user owns, a folder the group or others may write without the sticky bit, a
// link on the way another user owns. In a sticky folder (/tmp) others cannot move what they do not
// own: an entry of the user's or root's there is safe. Where links on the way lead, the folders
// above the real place are checked too. For a folder that is not there yet, the folders it would
// be made in.
std::vector<UnsafeEntry> InspectFoldersAbove(const std::filesystem::path& folder);

// Checks the folders above it (InspectFoldersAbove), then walks the folder and every folder below
// it, not following the links in it (a link the user made to a folder elsewhere leads where the
// user chose). A folder that is not there yet reports only what is above it: it is made private
// when it is first needed. Files are looked at only where the group or others can reach them.
// A link of the user's there that leads to a file (or to nothing yet) is where the program reads
// and writes that file: the folder it leads to, and every folder above, must pass the rule of the
// folders above the data folder, every link on the way be the user's or root's, and a file at its
// end the user's own (InspectLinkEnd).
DataFolderReport InspectDataFolder(const std::filesystem::path& folder);

// What of the way from the link to where it leads lets another user change the file a write there
// makes, or hands the program another user's file: nothing when it leads to a folder (whose files
// have rules of their own). Otherwise each link after it another user owns, the folders above each
// of those links and above the end (InspectFoldersAbove), and a regular file at the end that is not
// the user's own. Each entry names `link` as its `via`.
std::vector<UnsafeEntry> InspectLinkEnd(const std::filesystem::path& link);

// The process that made a temporary file of the writers here, from its name; nullopt for any other
// name.
std::optional<pid_t> TemporaryFileProcess(std::string_view name);

// Removes those of the files (regular files of the user's; not links, folders or another user's
// files) whose process still does not run. The number removed.
std::size_t RemoveStaleTemporaryFiles(const std::vector<std::filesystem::path>& files);

// Whether the name is that of a save's temporary file: "<name>.<pid>-<n>.saving", or the
// "<name>.saving" of earlier releases.
bool IsInterruptedSaveName(std::string_view name);

// Removes those of the files that are still a save's temporary file (a regular file of the user's
// with that name; not a link or a folder). For a process that holds the single-instance lock. The
// number removed.
std::size_t RemoveInterruptedSaves(const std::vector<std::filesystem::path>& files);

}  // namespace platform::paths
