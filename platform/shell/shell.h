#pragma once
// Opening an address or one of the program's own files with the desktop's handler, the way the
// Windows shell's "open" verb did. Only these are opened:
//  - addresses with the schemes http, https, mailto and the messenger schemes msnim, tencent,
//    skype and callto; a "mailto:" address keeps only its addresses and the subject, body, cc and
//    bcc parameters;
//  - files and folders inside the program folder, the data folder, the program's folder in the
//    documents folder, and any place the program registered with AllowPath (files it wrote);
//    a file with an execute bit, a ".desktop" launcher or a file of the data folder's update
//    folder (named by a server) is never opened; that folder itself may be shown.
// Everything else is refused and reported as a failure. The handler is xdg-open, started through
// posix_spawn with the target as one argument (no shell ever parses it); characters that are not
// allowed in an address are percent-encoded first.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

// Results in the Windows shell's convention: more than 32 is success.
inline constexpr int kOpened = 42;
inline constexpr int kFileNotFound = 2;   // the file does not exist
inline constexpr int kAccessDenied = 5;   // refused: not something this program opens
inline constexpr int kNoAssociation = 31; // no handler could be started, or the handler failed

// What opening a target would run: argv, or the refusal code when it is not opened.
struct Plan {
  int refusal = 0;
  std::vector<std::string> argv;
};
// The target is UTF-8 text: an address or a path. A help path may carry "::topic", which is
// dropped (the handler opens the file).
Plan PlanOpen(std::string_view target);

// Opens the target; returns kOpened or one of the failure codes.
int Open(std::string_view target);

// Registers a file or folder that the program wrote itself (a recordings or backup folder, an
// exported file), so that it may be opened.
void AllowPath(const std::filesystem::path& fileOrFolder);

// The launcher starts the handler. It reports whether it started and, when the handler ended in
// time, its exit status. The default one spawns argv[0] from PATH, without inherited descriptors
// beyond 0-2, in its own session, and waits at most two seconds for it to end (the handler of a
// scheme that nothing handles ends with a failure at once; a handler still running counts as
// opened). Tests put in one that records argv.
struct LaunchResult {
  bool started = false;
  std::optional<int> exitStatus;
};
using Launcher = std::function<LaunchResult(const std::vector<std::string>& argv)>;
Launcher SpawnLauncher();
// Replaces the launcher and returns the previous one.
Launcher SetLauncher(Launcher launcher);

// Percent-encodes what may not stand in an address: controls, space, non-ASCII bytes,
// '"' '<' '>' '\' '^' '`' '{' '|' '}', and a '%' that does not start an escape.
std::string EncodeAddress(std::string_view address);

}  // namespace platform::shell
