#include "clientapi/logger.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "platform/paths/write_folder.h"

namespace netmoor {
namespace cp = platform::codepage;

namespace {

std::tm SystemLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

}  // namespace

Logger::Logger(std::function<std::tm()> localTime)
    : localTime_(localTime ? std::move(localTime) : SystemLocalTime) {}

void Logger::setFilePath(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  path_ = path;
}

std::filesystem::path Logger::filePath() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void Logger::setDebugWindow(std::shared_ptr<HostNotifier> window) {
  std::lock_guard lock(mutex_);
  debug_ = std::move(window);
}

void Logger::releaseSends() {
  std::shared_ptr<HostNotifier> window;
  {
    std::lock_guard lock(mutex_);
    window = debug_;
  }
  if (window) window->releaseSends();
}

void Logger::log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(format, args);
  va_end(args);
}

void Logger::vlog(const char* format, va_list args) {
  if (!format || !*format) return;
  std::wstring message;
  std::shared_ptr<HostNotifier> window;
  {
    std::lock_guard lock(mutex_);
    if (path_.empty()) return;

    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) return;
    // The message holds at most kMessageChars characters; an ANSI character takes at most two bytes.
    std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(needed), 2 * kMessageChars);
    std::vector<char> narrow(size + 1);
    std::vsnprintf(narrow.data(), narrow.size(), format, args);
    message = cp::ToWide(std::string_view(narrow.data(), size), cp::kAnsi);
    if (message.size() > kMessageChars - 1) message.resize(kMessageChars - 1);

    std::tm tm = localTime_();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    append(std::string(stamp) + " : " + cp::ToNarrow(message, cp::kUtf8) + "\r\n");
    window = debug_;
  }
  // The copy goes out after the lock is released: a host thread that logs while it handles this
  // message must not wait for us.
  if (window) window->send(WM_NET_EVENT, event::kLogLine, reinterpret_cast<intptr_t>(message.c_str()));
}

void Logger::append(const std::string& line) {
  // Never through a link another user could have put at the log's name.
  int fd = platform::paths::OpenForAppend(path_, 0600);
  if (fd < 0) return;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) >= kRotateSize) {
    ::close(fd);
    std::filesystem::path backup = path_;
    backup += ".bak";
    // The full log becomes the backup (replacing the older one) in its own folder, and a new log
    // is begun there.
    platform::paths::MoveFile(path_, backup);
    fd = platform::paths::OpenForAppend(path_, 0600);
    if (fd < 0) return;
    // Where the backup's name cannot take it (a folder or another thing that is no file is there),
    // the full log begins again all the same: nothing put at a name lets the log grow without end.
    if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) >= kRotateSize) (void)::ftruncate(fd, 0);
  }
  platform::paths::WriteAll(fd, line);
  ::close(fd);
}

}  // namespace netmoor
