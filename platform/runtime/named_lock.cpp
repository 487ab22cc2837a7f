/*
 * Takes and gives back flock locks on files in the runtime folder, and keeps those this process
 * holds in one map behind one mutex. TryAcquire looks for the name in the map first and goes to
 * the lock file only when it is not there. Each NamedLock that holds stands for one count of its
 * map entry; Release takes that count away, and the entry goes with its descriptor at zero.
 */
#include "platform/runtime/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "platform/runtime/runtime_dir.h"
#include "platform/runtime/unique_fd.h"

namespace platform::runtime {

namespace {

// Locks this process holds, by name. An flock taken twice through two descriptors would conflict
// with itself, so one descriptor per name is shared by the holding thread's NamedLocks.
struct Held {
  UniqueFd fd;
  std::thread::id owner;
  int count = 0;
};

std::mutex& HeldMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, Held, std::less<>>& HeldLocks() {
  static std::map<std::string, Held, std::less<>> locks;
  return locks;
}

}  // namespace

std::string NamedLock::FileName(std::string_view name) {
  static const char* digits = "0123456789ABCDEF";
  std::string file;
  // "Driver:1" becomes "Driver%3A1.lock". "%" is itself escaped, so two names cannot give the same
  // file, and a first "." becomes "%2E".
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || (c == '.' && !file.empty());
    if (plain) {
      file.push_back(static_cast<char>(c));
    } else {
      file.push_back('%');
      file.push_back(digits[c >> 4]);
      file.push_back(digits[c & 15]);
    }
  }
  if (file.empty()) return {};
  file += ".lock";
  // 255 bytes is the usual limit for one file name: 250 plain letters still fit with ".lock", 251
  // do not, and an escaped byte counts as three.
  if (file.size() > 255) return {};
  return file;
}

std::optional<NamedLock> NamedLock::TryAcquire(std::string_view name, std::error_code& error) {
  error.clear();
  std::string file = FileName(name);
  if (file.empty()) {
    error = std::make_error_code(name.empty() ? std::errc::invalid_argument : std::errc::filename_too_long);
    return std::nullopt;
  }

  // Held through the open and the flock, so that two threads cannot both miss the entry and then
  // compete for the file through two descriptors.
  std::lock_guard lock(HeldMutex());
  auto& held = HeldLocks();
  if (auto it = held.find(name); it != held.end()) {
    // Busy, not failed: `error` stays clear, as it does for EWOULDBLOCK below.
    if (it->second.owner != std::this_thread::get_id()) return std::nullopt;
    ++it->second.count;
    NamedLock result{std::string(name)};
    result.held_ = true;
    return result;
  }

  std::filesystem::path path;
  try {
    path = RuntimeDirectory() / file;
  } catch (const std::system_error& e) {
    error = e.code();
    return std::nullopt;
  }
  // An flock belongs to the open file, not to the process: without O_CLOEXEC a program started
  // from here would keep the lock after this process let it go.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  int rc;
  do rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno != EWOULDBLOCK) error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  held.emplace(std::string(name), Held{std::move(fd), std::this_thread::get_id(), 1});
  NamedLock result{std::string(name)};
  result.held_ = true;
  return result;
}

NamedLock::NamedLock(NamedLock&& other) noexcept : name_(std::move(other.name_)), held_(std::exchange(other.held_, false)) {}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
  if (this != &other) {
    // Gives back this object's own count before its name is overwritten; afterwards the entry
    // could no longer be found.
    Release();
    name_ = std::move(other.name_);
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

NamedLock::~NamedLock() { Release(); }

void NamedLock::Release() {
  if (!held_) return;
  held_ = false;
  std::lock_guard lock(HeldMutex());
  auto& held = HeldLocks();
  auto it = held.find(name_);
  if (it == held.end()) return;
  // The file stays: removing it would let a second process lock a file a third no longer sees.
  if (--it->second.count == 0) held.erase(it);
}

}  // namespace platform::runtime
