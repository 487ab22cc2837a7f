#pragma once
// Plain HTTP requests of the web jobs, over libcurl: one download into a file with progress sent
// to the host window, or one request whose answer is not read.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clientapi/host_notifier.h"
#include "clientapi/logger.h"

namespace platform::paths {
class FileReplacement;
}

namespace netmoor {

// First parameter of WM_NET_PROGRESS.
namespace progress {
inline constexpr uintptr_t kVersionCurrent = 1;
inline constexpr uintptr_t kVersionOffered = 2;
inline constexpr uintptr_t kUpdateDownloaded = 3;
inline constexpr uintptr_t kTotalSize = 4;
inline constexpr uintptr_t kReceived = 5;
}  // namespace progress

// libcurl's entry points (down_file.cpp); libcurl is opened when the first transfer starts.
struct CurlApi;

// libcurl's process-wide set-up, made when the first transfer starts and held for as long as
// transfers may run.
class CurlLibrary {
 public:
  CurlLibrary() = default;
  ~CurlLibrary();
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;

  // Opens and sets libcurl up on the first call; false when it cannot be had.
  bool Use();

 private:
  std::once_flag once_;
  bool ready_ = false;
};

// The end of the web jobs: wakes their waits and ends their transfers at once, also while a
// transfer waits for a server that sends nothing.
class JobStop {
 public:
  bool stopped() const { return stopped_; }
  void stop();
  // Waits up to `duration`; true when stopped (at once, or while waiting).
  bool waitFor(std::chrono::milliseconds duration);

 private:
  friend class CDownFile;
  // A transfer's wait that stop() must wake; false when already stopped.
  bool attach(void* multi);
  void detach(void* multi);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stopped_{false};
  std::vector<void*> waiting_;
};

class CInternetHttp {
 public:
  virtual ~CInternetHttp() = default;
};

// One download. Only http and https addresses are fetched, redirects included.
class CDownFile final : public CInternetHttp {
 public:
  static constexpr int kDownloaded = 0;
  static constexpr int kFailed = 1;
  static constexpr int kSkipped = 2;

  // Progress (WM_NET_PROGRESS 4 and 5) is sent to `host` when there is one.
  CDownFile(Logger& log, JobStop& stop, std::shared_ptr<HostNotifier> host);
  ~CDownFile() override;
  CDownFile(const CDownFile&) = delete;
  CDownFile& operator=(const CDownFile&) = delete;

  // Fetches `address` into `target` through "<target>.tmp": kDownloaded, kFailed, or kSkipped when
  // the target already holds a file of the announced size. Only a 200 answer is taken; after a
  // failure the temporary file stays.
  int download(const std::string& address, const std::filesystem::path& target);
  // kDownloaded when the server answered at all (any status); nothing is read.
  int request(const std::string& address);

 private:
  struct Download;
  bool open(const std::string& address);
  // Runs the transfer to its end; the transfer's own result.
  int perform();
  void close();
  bool startBody(Download& d);
  void sendProgress(uintptr_t code, intptr_t value);
  static std::size_t OnDownloadData(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnRequestData(char* data, std::size_t size, std::size_t count, void* self);

  Logger& log_;
  JobStop& stop_;
  std::shared_ptr<HostNotifier> host_;
  std::unique_ptr<platform::paths::FileReplacement> file_;  // the file being written
  const CurlApi* curl_ = nullptr;  // libcurl, once a transfer was opened
  void* session_ = nullptr;  // libcurl multi handle
  void* request_ = nullptr;  // libcurl easy handle
  void* headers_ = nullptr;  // request header list
  Download* download_ = nullptr;
  bool answered_ = false;
};

}  // namespace netmoor
