#pragma once
// The library's text log "socket.log": one line per message with the local time, written whole
// from any thread, moved to "socket.log.bak" when it reaches 2 MiB, and copied to a debug window.
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "clientapi/host_notifier.h"

namespace netmoor {

class Logger {
 public:
  static constexpr std::uintmax_t kRotateSize = 0x200000;
  static constexpr std::size_t kMessageChars = 102400;

  // `localTime` gives the broken-down local time of each line; the system's by default.
  explicit Logger(std::function<std::tm()> localTime = {});

  // Nothing is logged while the path is empty.
  void setFilePath(const std::filesystem::path& path);
  std::filesystem::path filePath() const;

  // Window that receives a copy of every line as WM_NET_EVENT code 101; null ends the copies.
  void setDebugWindow(std::shared_ptr<HostNotifier> window);
  // Releases a copy that waits on the debug window (see HostNotifier::releaseSends).
  void releaseSends();

  // printf-style; the text is taken as ANSI code page bytes. An empty format does nothing.
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vlog(const char* format, va_list args);

 private:
  void append(const std::string& line);

  std::function<std::tm()> localTime_;
  mutable std::mutex mutex_;
  std::filesystem::path path_;
  std::shared_ptr<HostNotifier> debug_;
};

}  // namespace netmoor
