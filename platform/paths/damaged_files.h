#pragma once
// Files that were read with damage: cut short, a count that runs past the end, a record or a node
// in part. What could be read was used; the rest is still in the file and would be lost when the
// file is written again. So before a damaged file is first replaced or removed by the program's
// writers (FileReplacement, WriteFileAtomically, the data store's migration and restore), its original
// is kept beside it as "<name>.damaged", or "<name>.damaged.1", ".2", ... when that name is taken:
// kept by its name, never copied, so that keeping a file costs no room whatever its size.
//
// A file is known by its identity (device and inode), so another path to it finds it too, and the
// new file that replaces it is not damaged.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace platform::paths {

// What its reader took of a damaged file, as the reader tells it: the name of the data the file
// holds (a data section's, a list's) and how many of its records were read, -1 when the reader
// does not count them. The user is told it beside the file.
struct DamagedFileRead {
  std::string data;
  int64_t records = -1;
};

struct DamagedFile {
  std::filesystem::path file;  // as reported
  std::filesystem::path copy;  // the second name that keeps its original (before the file is first written)
  DamagedFileRead read;
  // The original already has that second name: the file has been, or is being, written again.
  // False while its first save is still to come.
  bool kept = false;
};

// Reports a file as read with damage, with what was read of it. The first report of a file
// chooses the name of its copy and logs both; later reports of the same file change nothing. A
// file that is not there, or is not a regular file, is ignored. Thread-safe, like the rest.
void ReportDamagedFile(const std::filesystem::path& file, DamagedFileRead read = {});

// Whether the file is reported damaged and its original not yet kept.
bool IsReportedDamaged(const std::filesystem::path& file);

// For the writers, before they replace or remove a file: when it is reported damaged and its
// original not yet kept, gives the original the first free name of "<name>.damaged",
// "<name>.damaged.1", ... beside it, without copying a byte of it: a second name (a hard link)
// that alone holds it once the file is replaced or removed, or, on a file system without them, the
// file renamed. An earlier ".damaged" file is never replaced (its name is passed over), unless it
// is this file already. True when the file may now be replaced or removed: it was not reported, or
// its original is kept. False when it could not be kept: the file must stay as it is, and error
// says why.
bool KeepDamagedOriginal(const std::filesystem::path& target, std::error_code* error = nullptr);

// The reports not yet handed out, in the order they came, each as it stands now (whether its
// original is kept already); each is handed out once, so that the user is told once.
std::vector<DamagedFile> TakeDamagedFileNotices();

// Called after each first report of a file (on the reporting thread, outside the lock of these),
// so that damage found after the start is told as it is found; empty removes it.
void SetDamagedFileListener(std::function<void()> listener);

// Forgets every report and the listener (tests start from this).
void ForgetDamagedFiles();

}  // namespace platform::paths
