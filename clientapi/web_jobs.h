#pragma once
// The library's HTTP jobs, each on a thread of its own: the keep-alive request every two minutes,
// the update check ("newversion.ini"), the download of the update package, and usage-statistics
// hits. Addresses come from the host's function-configuration file ([ExtParam] KeepAliveUrl,
// UpdateUrl, StatServer, StatPageFolder) and from the version description; a job whose address
// is not configured does not run. Every thread is joined when the jobs stop.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clientapi/connect_hooks.h"
#include "clientapi/down_file.h"
#include "clientapi/host_notifier.h"
#include "clientapi/listener.h"
#include "clientapi/logger.h"
#include "clientapi/settings.h"
#include "clientapi/worker_threads.h"

namespace netmoor {

inline constexpr char kNewVersionFile[] = "newversion.ini";
inline constexpr char kKeepAliveFile[] = "CorvelKeepAlive.tmp";
// Packages are downloaded into this folder of the per-user data folder, so that no name the
// server gives can replace a file of the program's own.
inline constexpr char kPackageFolder[] = "update";
inline constexpr wchar_t kDefaultStatId[] = L"0443";

// A URL parameter: the text's bytes in the ANSI code page, each kept when it is one of A-Z a-z
// 0-9 ! ' ( ) * - . _ and written "%xx" (lowercase hex) otherwise.
std::string EncodeUrlParameter(std::wstring_view text);

// The file name of a package address: the part after its last "/", without query or fragment.
// Nothing when that is empty or holds a separator or "..".
std::optional<std::wstring> PackageFileName(std::wstring_view address);

// Whether `offered` is newer than `installed`. Each is a name and a number ("Corvel 20240105"):
// a different name is newer; with the same name the number decides, read from the digits of the
// second word (the first nine).
bool OfferedVersionIsNewer(std::wstring_view installed, std::wstring_view offered);

// The statistics page of a usage kind (1 incoming call, 2 outgoing call, 3 SMS received, 4 SMS
// sent); empty for any other kind.
std::wstring StatisticsPage(int kind);

class WebJobs final : public ConnectHooks {
 public:
  static constexpr std::chrono::milliseconds kKeepAliveInterval{120000};

  WebJobs(Logger& log, Listener& listener);
  // Stops and joins every job.
  ~WebJobs() override;
  WebJobs(const WebJobs&) = delete;
  WebJobs& operator=(const WebJobs&) = delete;

  // Set once, before the first job: the host window, the folders and the configuration file.
  void configure(std::shared_ptr<HostNotifier> host, const Folders& folders,
                 const std::filesystem::path& configuration);
  void setKeepAliveInterval(std::chrono::milliseconds interval);

  // ---- ConnectHooks ----
  std::wstring installedVersion() override;
  void startWebJobs(const std::wstring& version, uint16_t zone) override;

  // Each is true when it started a thread.
  // Once per load: the version and zone of the first call are used for the whole load.
  bool keepAlive(const std::wstring& version, uint16_t zone);
  // Unless a check runs already.
  bool checkUpdate(const std::wstring& version, uint16_t zone);
  // Unless a download runs already.
  bool downUpdate();
  bool usageFeedback(int kind);

  // Ends every wait and transfer; later jobs do not start.
  void requestStop();
  // Joins every job thread (after requestStop).
  void join();
  bool stopped() const { return stop_.stopped(); }

  std::filesystem::path packageFolder() const;

 private:
  bool start(std::function<void()> body);
  std::wstring setting(std::wstring_view section, std::wstring_view key) const;
  std::string jobAddress(std::wstring_view base, const std::wstring& version, const std::wstring& zone) const;
  void keepAliveThread();
  void checkUpdateThread();
  void downUpdateThread();
  void usageFeedbackThread(int kind);
  std::shared_ptr<HostNotifier> host() const;
  Folders folders() const;

  CurlLibrary curl_;
  Logger& log_;
  Listener& listener_;
  JobStop stop_;

  mutable std::mutex mutex_;
  std::shared_ptr<HostNotifier> host_;
  Folders folders_;
  std::filesystem::path configuration_;
  std::chrono::milliseconds interval_ = kKeepAliveInterval;
  bool keepAliveRunning_ = false;
  bool keepAliveWanted_ = false;
  bool checkRunning_ = false;
  bool downloadRunning_ = false;
  std::wstring keepAliveVersion_, keepAliveZone_;
  std::wstring checkVersion_, checkZone_;

  WorkerThreads workers_{[this] { return stop_.stopped(); }};
};

}  // namespace netmoor
