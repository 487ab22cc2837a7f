#pragma once
// Turns the session's results into host messages. The engine reports connection results and the
// time-outs of the requests the host waits for; the command handlers report the rest. Records
// given by reference or pointer live only during the call.
#include <cstdint>
#include <string>
#include <vector>

#include "clientapi/records.h"

namespace netmoor {

class Listener {
 public:
  virtual ~Listener() = default;
  // 0 connected; 1 failed or lost; 9 no reply in time.
  virtual void onConnect(int status) = 0;
  // 0 logged in; 9 no reply in time; else the server's status or a local refusal.
  virtual void onLogin(int result) = 0;
  // The account has logged in for the first time.
  virtual void onNewUser() = 0;
  // 0 or 1 logged out; 2 logged out by the server.
  virtual void onLogout(int status) = 0;
  // The SMS-centre session type; 0 when no session could be opened.
  virtual void onSmcSession(int type) = 0;
  virtual void onSmcCancel(int status) = 0;
  // Null when the server reported failure.
  virtual void onSmcInfo(const SmcInfoRecord* record) = 0;
  virtual void onUserInfo(const UserInfoRecord& record) = 0;
  virtual void onUserInfoFailed() = 0;
  virtual void onChangeInfo(int status) = 0;
  virtual void onChangePassword(int status) = 0;
  virtual void onServerNotice(uint32_t number) = 0;
  virtual void onServerMessage(const ServerMessageRecord& record) = 0;
  // Records only with status 0.
  virtual void onScheduleList(int status, const std::vector<schedule_sms_t>& records) = 0;
  virtual void onScheduleSent(int status, const schedule_sms_t& record) = 0;
  virtual void onScheduleModified(int status, uint32_t number) = 0;
  virtual void onScheduleCancelled(int status, uint32_t number) = 0;
  // The ids of the server's message list, in its order.
  virtual void onMessageList(const std::vector<uint32_t>& ids) = 0;
  // The update check found a version description: the version offered, the updater's and the
  // package's addresses.
  virtual void onNewVersion(const std::wstring& version, const std::wstring& updaterUrl,
                            const std::wstring& packageUrl) = 0;
};

}  // namespace netmoor
