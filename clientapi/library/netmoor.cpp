// The library's C interface over its process-wide objects.
#define NETMOOR_BUILDING_LIBRARY
#include "clientapi/netmoor.h"

#include <cwchar>
#include <filesystem>
#include <mutex>
#include <optional>

#include "clientapi/port_host_notifier.h"
#include "clientapi/records.h"
#include "clientapi/runtime.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace netmoor {

static_assert(NETMOOR_WM_NET_EVENT == WM_NET_EVENT && NETMOOR_WM_NET_PROGRESS == WM_NET_PROGRESS);
static_assert(NETMOOR_EVENT_LOGIN == event::kLogin && NETMOOR_EVENT_USER_INFO == event::kUserInfo &&
              NETMOOR_EVENT_CONNECTION == event::kConnection && NETMOOR_EVENT_SMC_INFO == event::kSmcInfo &&
              NETMOOR_EVENT_SCHEDULE_CANCELLED == event::kScheduleCancelled &&
              NETMOOR_EVENT_LOG_LINE == event::kLogLine);
static_assert(NETMOOR_PROGRESS_UPDATE_DOWNLOADED == progress::kUpdateDownloaded &&
              NETMOOR_PROGRESS_TOTAL_SIZE == progress::kTotalSize && NETMOOR_PROGRESS_RECEIVED == progress::kReceived);

// Created on first use; destroyed, with every thread joined, when the library is unloaded.
Runtime& TheRuntime() {
  static Runtime runtime;
  return runtime;
}

namespace {

constexpr std::size_t kUpdatePathChars = 128;

std::mutex g_initMutex;
bool g_initialized = false;

std::optional<std::wstring_view> Text(const wchar_t* text) {
  if (!text) return std::nullopt;
  return std::wstring_view(text);
}

}  // namespace

}  // namespace netmoor

using netmoor::TheRuntime;

extern "C" {

int initSocket(const MessagePort* window, const wchar_t* configuration, uint16_t zone) {
  namespace cp = platform::codepage;
  if (!window || !MessagePortIsValid(window) || !configuration) return -1;
  std::error_code ec;
  if (std::filesystem::read_symlink("/proc/self/exe", ec).empty() || ec) return -1;
  {
    std::lock_guard lock(netmoor::g_initMutex);
    netmoor::Runtime& runtime = TheRuntime();
    if (netmoor::g_initialized || runtime.stopped()) return -1;
    netmoor::g_initialized = true;
    runtime.configure(std::make_shared<netmoor::PortHostNotifier>(*window), cp::NativePath(configuration),
                      netmoor::FindFolders());
    runtime.logger().log("Initializing socket.");
  }
  Connect(zone);
  return 0;
}

uintptr_t Connect(uint16_t zone) {
  netmoor::Runtime& runtime = TheRuntime();
  runtime.logger().log("Connecting %s:%d", runtime.server().address.c_str(), runtime.server().port);
  return runtime.session().startConnect(zone) ? 1 : 0;
}

void disconnect(void) { TheRuntime().session().disconnect(); }

uintptr_t connectRetry(void) { return TheRuntime().session().startConnectRetry() ? 1 : 0; }

void UnloadSocket(void) { TheRuntime().stop(); }

const MessagePort* setDebugHwnd(const MessagePort* window) {
  std::shared_ptr<netmoor::HostNotifier> debug;
  if (window && window->send) debug = std::make_shared<netmoor::PortHostNotifier>(*window);
  TheRuntime().logger().setDebugWindow(std::move(debug));
  return window;
}

void UsrLogin(uint32_t accountLow, uint32_t accountHigh, const wchar_t* password, uint32_t value) {
  const uint64_t account = (uint64_t{accountHigh} << 32) | accountLow;
  TheRuntime().commands().login(account, netmoor::Text(password), value);
}

void UsrLogout(void) { TheRuntime().commands().logout(); }

void GetInfo(void) { TheRuntime().commands().getInfo(); }

void ChangeInfo(const UserInfoRecord* record) {
  if (record) TheRuntime().commands().changeInfo(*record);
}

void ChangePasswd(const wchar_t* oldPassword, const wchar_t* newPassword) {
  TheRuntime().commands().changePassword(netmoor::Text(oldPassword), netmoor::Text(newPassword));
}

void SmcSessionNew(void) { TheRuntime().commands().smcSessionNew(); }

void CancelSmcService(const wchar_t* text) {
  if (text) TheRuntime().commands().cancelSmcService(text);
}

void GetSmcInfo(void) { TheRuntime().commands().getSmcInfo(); }

void getScheduleSms(void) { TheRuntime().commands().getScheduleSms(); }

void sendScheduleSms(const schedule_sms_t* record) {
  if (record) TheRuntime().commands().sendScheduleSms(*record);
}

void modifyScheduleSms(const schedule_sms_t* record) {
  if (record) TheRuntime().commands().modifyScheduleSms(*record);
}

void cancelScheduleSms(uint32_t first, uint32_t second) { TheRuntime().commands().cancelScheduleSms(first, second); }

void KeepAlive(const wchar_t* version, uint16_t zone) {
  TheRuntime().jobs().keepAlive(version ? version : L"", zone);
}

void CheckUpdate(const wchar_t* version, uint16_t zone) {
  TheRuntime().jobs().checkUpdate(version ? version : L"", zone);
}

uintptr_t DownUpdate(void) { return TheRuntime().jobs().downUpdate() ? 1 : 0; }

void GetUpdatePath(wchar_t* buffer) {
  namespace cp = platform::codepage;
  if (!buffer) return;
  netmoor::Runtime& runtime = TheRuntime();
  std::filesystem::path folder = runtime.folders().program;
  if (folder.empty()) folder = platform::paths::DataDirectory();
  std::wstring text = cp::WidePath(folder);
  if (text.empty() || text.back() != L'/') text.push_back(L'/');
  // A path that does not fit is not cut: a cut path would name another folder.
  if (text.size() >= netmoor::kUpdatePathChars) text.clear();
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
}

uintptr_t usageFeedback(int kind) { return TheRuntime().jobs().usageFeedback(kind) ? 1 : 0; }

}  // extern "C"
