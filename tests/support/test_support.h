#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lindro::test {

// How long a test waits for something it is owed (an answer, a signal, a window, a file, a
// process's end) before it fails. A wait ends as soon as what it waits for comes, so the deadline
// costs nothing while the code works; it is far beyond what a machine with every core busy takes,
// so that only a fault runs it out.
inline constexpr std::chrono::seconds kEventDeadline{30};
inline constexpr int kEventDeadlineMs = 30000;

// The threads of this process, and those of them named `name` (as pthread_setname_np names them).
std::size_t ProcessThreadCount();
std::size_t ProcessThreadsNamed(const std::string& name);

// A private temporary folder, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt unsets) an environment variable and restores the old value.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Points every per-user folder (data, runtime, documents, XDG config) into its own temporary folder.
class IsolatedFolders {
 public:
  IsolatedFolders();
  std::filesystem::path data() const { return root_.path() / "data"; }
  std::filesystem::path runtime() const { return root_.path() / "runtime"; }
  std::filesystem::path documents() const { return root_.path() / "documents"; }
  std::filesystem::path config() const { return root_.path() / "config"; }

 private:
  TempDir root_;
  ScopedEnv data_, runtime_, documents_, config_;
};

// The source tree (for fixtures and scripts) and the built program folder.
std::filesystem::path SourceDir();
std::filesystem::path DistDir();

// The python3 interpreter to run reference scripts with.
std::string Python3();

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The files that never end, as another program or a user may put them where the program reads: a
// FIFO with no writer, or a character device. The device reads as /dev/null does: a node of its
// own where the process may make one, so that a write that replaced it harms nothing, else a link
// to /dev/null, through which nothing can be written. False when it could not be made.
enum class Unending { kFifo, kDevice };
bool MakeUnending(const std::filesystem::path& path, Unending kind);
// Whether the path is still what MakeUnending made there.
bool IsUnending(const std::filesystem::path& path, Unending kind);

// Makes the file `size` bytes long without writing the bytes added: a sparse file, which takes no
// room on the disk however large it is.
void GrowSparse(const std::filesystem::path& file, std::uint64_t size);
// The inode of what is at the path (a link itself), or 0 when nothing is there: whether two names
// are one file, and a file kept by name rather than copied.
std::uint64_t InodeAt(const std::filesystem::path& path);

// The names in the folder (not below it) of a save's temporary files: "<name>.<pid>-<n>.saving",
// or the "<name>.saving" of earlier releases.
std::vector<std::string> TemporarySavesIn(const std::filesystem::path& folder);

// A character device at `path` for the tests of what a write meets where a link leads: a node of
// its own that reads as /dev/null does, where the process may make one; else, for a process that
// cannot replace /dev/null (not root), a link to it. Root without the right to make a node gets
// nothing (false): no test ever leads a write of root's to the system's own device.
bool MakeDeviceForWrites(const std::filesystem::path& path);

// While it lives, no file of this process grows past `bytes` (a write past it fails with EFBIG,
// as on a full disk); what was before comes back at its end.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(unsigned long bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  unsigned long oldCurrent_ = 0;
  void (*oldHandler_)(int) = nullptr;
};

// Runs a command (argv form, no shell) and returns its exit status; stdout goes to *output.
int RunProcess(const std::vector<std::string>& argv, std::string* output = nullptr, const std::string& input = {});

// The folder into which a fixture script of the source tree (a path relative to it, run with
// python3 and the folder as its argument) wrote its files, once per test program. A script that
// fails fails the test that asked for its folder.
const std::filesystem::path& FilesWrittenBy(const std::filesystem::path& script);

}  // namespace lindro::test
