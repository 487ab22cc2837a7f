#pragma once
// The program's side of the server account: binds the server client libNetmoor.so at run time,
// keeps what it reports (login, connection, profile, SMS-centre information, scheduled SMS) and
// holds the server messages and advertisements, which a display thread of its own asks the main
// window to show within their daily time windows. Used on the GUI thread; the display thread
// only keeps time and hands each scan of the message list to the manager's window.
#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/netmoor.h"
#include "clientapi/records.h"
#include "platform/msgwin/msgwin.h"
#include "sms/network_files.h"
#include "sms/sms_seams.h"

class ISmsWaiter;
class SmsManager;
class SmsSendCenter;

inline constexpr platform::msgwin::MessageId WM_NET_EVENT = NETMOOR_WM_NET_EVENT;
inline constexpr platform::msgwin::MessageId WM_NET_PROGRESS = NETMOOR_WM_NET_PROGRESS;
// wparam: an AdShowCtrl* copy that the receiver deletes; lparam: the display seconds.
inline constexpr platform::msgwin::MessageId WM_SERVER_MESSAGE = 0x4406;

// The server client's exports the program keeps; null when the library lacks one ("DownMsg"
// always: the library has no such export).
struct NetmoorEntryPoints {
  decltype(&::initSocket) initSocket = nullptr;
  decltype(&::UsrLogin) UsrLogin = nullptr;
  decltype(&::DownUpdate) DownUpdate = nullptr;
  decltype(&::UsrLogout) UsrLogout = nullptr;
  decltype(&::ChangeInfo) ChangeInfo = nullptr;
  decltype(&::ChangePasswd) ChangePasswd = nullptr;
  decltype(&::GetInfo) GetInfo = nullptr;
  void (*DownMsg)(const wchar_t* file, const wchar_t* address, uint32_t id) = nullptr;
  decltype(&::connectRetry) connectRetry = nullptr;
  decltype(&::GetSmcInfo) GetSmcInfo = nullptr;
  decltype(&::getScheduleSms) getScheduleSms = nullptr;
  decltype(&::sendScheduleSms) sendScheduleSms = nullptr;
  decltype(&::cancelScheduleSms) cancelScheduleSms = nullptr;
  decltype(&::UnloadSocket) UnloadSocket = nullptr;
  void* library = nullptr;
};

struct NetworkManagerEnvironment {
  // Where libNetmoor.so and the shipped "Adinfos.Dat" are.
  std::filesystem::path programFolder;
  // The per-user data folder: "Adinfos.Dat", "AdData", and the files the server client writes.
  std::filesystem::path dataFolder;
  // The function-configuration file the server client reads and writes ([SmsParam]).
  std::function<std::filesystem::path()> configurationPath;
  // The settings' local area code (sp_localcode).
  std::function<std::string()> localAreaCode;
  // Seconds since 1970, and the local time of day in seconds.
  std::function<int64_t()> now;
  std::function<uint32_t()> secondsOfDay;
  // The display thread's waits; Wake ends them.
  std::shared_ptr<ISmsWaiter> displayWaiter;
  // The store that lists scheduled messages; may be null.
  std::function<SmsManager*()> store;
  // Whether a number is a mobile number written with its trunk zero.
  std::function<bool(const std::string& number)> mobileWithTrunkZero;
};

// The program's environment: the program and data folders, the settings, the process-wide store.
NetworkManagerEnvironment DefaultNetworkManagerEnvironment();

class NetworkManager : public IScheduledSmsSource {
 public:
  explicit NetworkManager(NetworkManagerEnvironment environment);
  // Stops the display thread and releases the library when Unload did not run.
  ~NetworkManager() override;
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;

  // Binding and account.
  bool Init(platform::msgwin::WindowId window, uint16_t zone);
  bool IsBound() const { return bound_ != 0; }
  platform::msgwin::WindowId BoundWindow() const { return bound_; }
  int Login(uint32_t accountLow, uint32_t accountHigh, const std::wstring& password);
  void Logout();
  void RequestUserInfo();
  void SubmitUserInfo();
  void ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword);
  void Reconnect();
  void RequestSmcInfo();
  int DownloadUpdate();
  void DownloadMessageFile(const std::wstring& file, const std::wstring& address, uint32_t id);
  // Stops and joins the display thread and unloads the library while sent messages are answered,
  // saves the advert file and frees every held record.
  void Unload();

  // What the server client reports (the main window's WM_NET_EVENT handler).
  void SetLoginResult(int32_t result);
  int32_t GetLoginResult() const override { return loginResult_; }
  void SetConnected(bool connected);
  bool IsConnected() const { return connected_; }
  void SetNotifyWindow(platform::msgwin::WindowId window) { notify_ = window; }
  platform::msgwin::WindowId NotifyWindow() const { return notify_; }
  // Null (the events' 0 and 1) clears the copy.
  void SetUserInfo(const UserInfoRecord* record);
  const UserInfoRecord& UserInfo() const { return userInfo_; }
  UserInfoRecord& UserInfo() { return userInfo_; }
  bool HasUserInfo() const { return userInfoValid_; }
  void SetSmcInfo(const SmcInfoRecord* record);
  const SmcInfoRecord& SmcInfo() const { return smcInfo_; }
  bool HasSmcInfo() const { return smcInfoValid_; }
  void SetSmcSessionType(int32_t type) { sessionType_ = type; }
  int32_t SmcSessionType() const { return sessionType_; }
  void ForwardSmcCancelResult(int32_t result);
  void DeductSentSms();
  void ResetSubmittedCount() { submitted_ = 0; }
  void AddSubmittedCount(uint32_t count) { submitted_ += count; }
  uint32_t SubmittedCount() const { return submitted_; }
  // Counts the group sends of the gateway client into the submitted count.
  void ConnectGroupSend(SmsSendCenter& center);
  const std::wstring& ZoneQuery() const { return zoneQuery_; }
  uint32_t AreaCode() const { return areaCode_; }

  // The record a WM_NET_EVENT lparam points to; null for the values 0 and 1.
  template <class Record>
  static const Record* EventRecord(platform::msgwin::LParam lparam) {
    return lparam == 0 || lparam == 1 ? nullptr : reinterpret_cast<const Record*>(lparam);
  }

  // Scheduled SMS.
  void AddScheduleSms(std::unique_ptr<schedule_sms_t> record);
  void SendScheduleSms(const schedule_sms_t& record);
  void RequestScheduleList();
  const schedule_sms_t* FindScheduleSms(uint32_t localId) const;
  void CancelScheduleSms(uint32_t localId);
  bool SetScheduleSmsServerId(uint32_t localId, uint64_t receiver, uint32_t serverId);
  bool GetScheduleSmsText(uint32_t localId, std::wstring& receivers, std::wstring& text) const override;
  void LoadScheduleSms();
  size_t ScheduleCount() const { return scheduled_.size(); }

  // Server messages.
  bool HasServerMessage(uint32_t id) const;
  bool AddServerMessage(std::unique_ptr<AdShowCtrl> record);
  void ActivateServerMessage(uint32_t id);
  void LoadMessageList();
  bool SaveAdvertInfo();
  void LoadAdvertInfo();
  // Needs a message loop on the calling thread; false when not bound or already running.
  bool StartMessageThread();
  void RequestStop();
  // Copies of the held messages, in list order, and the ids of the start-up queue.
  std::vector<AdShowCtrl> ServerMessages() const;
  std::vector<uint32_t> StartupQueue() const;
  // Zeroes every held message's shown flags (the clock was changed).
  void ClearShownFlags();
  // One scan of the message list at this time of day: posts WM_SERVER_MESSAGE for every window
  // now open and not yet shown. GUI thread; the display thread asks for it every 3 seconds.
  void ScanServerMessages(uint32_t secondsOfDay);
  std::filesystem::path AdvertFilePath() const { return advertFile_; }
  std::filesystem::path PictureFolder() const { return env_.dataFolder / kAdPictureFolder; }

 private:
  enum : platform::msgwin::MessageId { kScanStartup = 0x0400, kStartupDone, kScan };
  platform::msgwin::LResult OnWindow(platform::msgwin::MessageId message, platform::msgwin::WParam wparam);
  void DisplayLoop();
  bool Wait(uint32_t seconds);
  uint32_t ShowStartupMessage(size_t index);
  bool PostServerMessage(const AdShowCtrl& record, uint32_t seconds) const;
  bool PictureShowable(const AdShowCtrl& record) const;
  std::filesystem::path CheckedPicture(const AdShowCtrl& record) const;
  void DeletePicture(const AdShowCtrl& record) const;
  void ReadAreaCode();
  void ReleaseLibrary();
  // The advert file's records (nullopt as ParseAdvertFile, or when it cannot be read); a damaged
  // file is reported (damaged_files.h), so that its original is kept before it is written again.
  std::optional<std::vector<AdShowCtrl>> ReadAdvertFile() const;

  NetworkManagerEnvironment env_;
  UserInfoRecord userInfo_{};
  SmcInfoRecord smcInfo_{};
  std::atomic<bool> startupPhase_{false};
  uint32_t submitted_ = 0;
  std::wstring zoneQuery_;
  uint32_t areaCode_ = 0;
  bool userInfoValid_ = false;
  bool smcInfoValid_ = false;
  std::filesystem::path advertFile_;
  mutable std::mutex listMutex_;
  std::vector<std::unique_ptr<AdShowCtrl>> messages_;
  std::vector<uint32_t> startupQueue_;
  std::vector<std::unique_ptr<schedule_sms_t>> scheduled_;
  platform::msgwin::WindowId bound_ = 0;
  MessagePort boundPort_{};
  platform::msgwin::WindowId notify_ = 0;
  std::atomic<bool> stop_{false};
  int32_t loginResult_ = 1;
  int32_t sessionType_ = 0;
  bool connected_ = false;
  NetmoorEntryPoints netmoor_;
  std::unique_ptr<platform::msgwin::MessageWindow> window_;
  platform::msgwin::WindowId windowId_ = 0;
  std::thread displayThread_;
  boost::signals2::scoped_connection groupSend_;
};

// The process-wide manager, built on first use with the program's environment; the process-wide
// SMS store and gateway client are attached to it.
NetworkManager& GetNetworkManager();

// Writes the advertisement page: an HTML file in gb2312 showing the picture named (a path or a
// name; only its file name counts) from the data folder's "AdData" (else "usbpiclogo.bmp") and
// linking to the link. Texts are ANSI. Every server text is escaped, and a link that is not
// http or https becomes "about:blank". True when the page was written.
bool WriteAdvertPage(const std::filesystem::path& page, std::string_view picture, std::string_view link,
                     const std::filesystem::path& dataFolder);
