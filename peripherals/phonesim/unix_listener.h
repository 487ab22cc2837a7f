#pragma once
// A listening Unix stream socket in the runtime folder with a stop signal, shared by the
// simulators' control and sound sockets. The socket file is removed at the end only while it is
// still the one bound here.
#include <filesystem>
#include <optional>

#include "platform/runtime/unique_fd.h"

namespace phonesim {

class UnixListener {
 public:
  // How a socket file already at the path is treated: kProbe replaces it only when nobody listens
  // on it any more (a live owner makes the constructor throw); kReplace always replaces it.
  enum class Stale { kProbe, kReplace };

  // Binds (mode 0600) and listens; throws std::system_error when it cannot.
  UnixListener(std::filesystem::path path, Stale stale);
  ~UnixListener();
  UnixListener(const UnixListener&) = delete;
  UnixListener& operator=(const UnixListener&) = delete;

  const std::filesystem::path& path() const { return path_; }
  int stopFd() const { return stop_.get(); }

  // Wakes Accept and every wait on stopFd(); stays raised.
  void Stop();
  bool Stopping() const;
  // The next client; nullopt once stopped. A failed accept gives an invalid descriptor.
  std::optional<platform::runtime::UniqueFd> Accept();

 private:
  std::filesystem::path path_;
  platform::runtime::UniqueFd listener_;
  platform::runtime::UniqueFd stop_;  // an eventfd
  unsigned long boundInode_ = 0;
};

}  // namespace phonesim
