#pragma once
// The listener of the library: each result becomes a WM_NET_EVENT for the host window (posted,
// or sent when it carries a record that lives only during the call), with its log line and the
// file it updates first.
#include "clientapi/listener.h"
#include "clientapi/settings.h"
#include "clientapi/shared_files.h"

namespace netmoor {

class UDPSession;

class USBListener final : public Listener {
 public:
  // The host window and the log are the session's.
  USBListener(UDPSession& session, SharedFiles& files) : session_(session), files_(files) {}
  USBListener(const USBListener&) = delete;
  USBListener& operator=(const USBListener&) = delete;

  // Where "Version.ini" is; set once, before the first update check.
  void setFolders(const Folders& folders) { folders_ = folders; }

  void onConnect(int status) override;
  void onLogin(int result) override;
  void onNewUser() override;
  void onLogout(int status) override;
  void onSmcSession(int type) override;
  void onSmcCancel(int status) override;
  void onSmcInfo(const SmcInfoRecord* record) override;
  void onUserInfo(const UserInfoRecord& record) override;
  void onUserInfoFailed() override;
  void onChangeInfo(int status) override;
  void onChangePassword(int status) override;
  void onServerNotice(uint32_t number) override;
  void onServerMessage(const ServerMessageRecord& record) override;
  void onScheduleList(int status, const std::vector<schedule_sms_t>& records) override;
  void onScheduleSent(int status, const schedule_sms_t& record) override;
  void onScheduleModified(int status, uint32_t number) override;
  void onScheduleCancelled(int status, uint32_t number) override;
  void onMessageList(const std::vector<uint32_t>& ids) override;
  // Records the offer in "Version.ini" and posts WM_NET_PROGRESS 2 (newer) or 1 (current).
  void onNewVersion(const std::wstring& version, const std::wstring& updaterUrl,
                    const std::wstring& packageUrl) override;

 private:
  void post(uintptr_t code, intptr_t value);
  void send(uintptr_t code, intptr_t value);

  UDPSession& session_;
  SharedFiles& files_;
  Folders folders_;
};

}  // namespace netmoor
