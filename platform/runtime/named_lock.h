#pragma once
// Named locks between processes of one user, in place of named mutexes: an flock on a file in the
// runtime folder. The system drops the lock when its process ends, however it ends.
//
// As with a mutex, a lock belongs to a thread: the thread that holds a name takes it again at
// once (each NamedLock releases once, the file lock goes with the last); other threads of the
// process, and other processes, find it busy.
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::runtime {

// Process-wide lock names.
inline constexpr std::string_view kSingleInstanceLock = "Corvel-2.0";
inline constexpr std::string_view kDriverLockPrefix = "LindroDriverExists:";

class NamedLock {
 public:
  // Takes the lock without waiting. nullopt with `error` clear when someone else holds it;
  // nullopt with `error` set when the lock file cannot be made (bad name, unusable runtime folder).
  static std::optional<NamedLock> TryAcquire(std::string_view name, std::error_code& error);

  NamedLock(NamedLock&& other) noexcept;
  NamedLock& operator=(NamedLock&& other) noexcept;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  ~NamedLock();

  void Release();
  const std::string& name() const { return name_; }

  // The lock file's name for a lock name: letters, digits, ".", "-" and "_" as they are, every
  // other byte as %XX, then ".lock". Empty when the name is empty or too long for a file name.
  static std::string FileName(std::string_view name);

 private:
  explicit NamedLock(std::string name) : name_(std::move(name)) {}
  std::string name_;
  bool held_ = false;
};

}  // namespace platform::runtime
