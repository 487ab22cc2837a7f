/*
 * Hands each result it is told of to the host window as an event code with one integer, through
 * two small helpers that look the window up anew for each event. Where a record goes along, the
 * integer is the address of a local copy, which must outlive the delivery. Lists and version
 * offers reach the host through files, written before the message that announces them. The version
 * offer goes out as a progress message with codes of its own.
 */
#include "clientapi/usb_listener.h"

#include <cstring>
#include <memory>
#include <new>

#include "clientapi/udp_session.h"
#include "clientapi/web_jobs.h"
#include "platform/codepage/codepage.h"

namespace netmoor {

// The window is held in a local pointer for the call. While the session has no host, the event is
// dropped.
void USBListener::post(uintptr_t code, intptr_t value) {
  if (auto host = session_.host()) host->post(WM_NET_EVENT, code, value);
}

// Needed wherever the value is the address of a local copy: the copy dies when the calling method
// returns, so such a value must not go through post().
void USBListener::send(uintptr_t code, intptr_t value) {
  if (auto host = session_.host()) host->send(WM_NET_EVENT, code, value);
}

// Any non-zero status clears the share key, and does so before the event is posted, so a host that
// reacts to the event finds the key already gone.
void USBListener::onConnect(int status) {
  // The gateway's session ended with the connection; its key must not outlive it.
  if (status != 0) files_.clearShareKey();
  post(event::kConnection, status);
}

void USBListener::onLogin(int result) {
  post(event::kLogin, result);
  session_.logger().log("Login ret: %d", result);
}

void USBListener::onNewUser() {
  send(event::kNewUser, 0);
  session_.logger().log("New user, welcome!");
}

// Statuses 0 and 1 share a log line and 2 has its own; any other value still reaches the host but
// is not logged.
void USBListener::onLogout(int status) {
  post(event::kLogout, status);
  if (status == 0 || status == 1)
    session_.logger().log("Logout succ");
  else if (status == 2)
    session_.logger().log("Force logout");
}

// Here a non-zero type means success, the reverse of onSmcCancel, where 0 does.
void USBListener::onSmcSession(int type) {
  post(event::kSmcSession, type);
  session_.logger().log("Smc type: %d", type);
  session_.logger().log(type != 0 ? "Smc session create success." : "Smc session create fail!");
}

void USBListener::onSmcCancel(int status) {
  post(event::kSmcCancel, status);
  session_.logger().log(status == 0 ? "Smc session cancel success." : "Smc session cancel fail!");
}

void USBListener::onSmcInfo(const SmcInfoRecord* record) {
  // A null record still yields an event, with value 0, so the host must test the value before
  // using it as a pointer. The service file keeps its former content.
  if (!record) {
    send(event::kSmcInfo, 0);
    return;
  }
  SmcInfoRecord copy = *record;
  // The field may fill its array without a closing zero, so strnlen stops at the array's size.
  files_.writeServiceList(std::string_view(copy.services, strnlen(copy.services, sizeof copy.services)));
  send(event::kSmcInfo, reinterpret_cast<intptr_t>(&copy));
}

void USBListener::onUserInfo(const UserInfoRecord& record) {
  // A failed allocation gives null here instead of throwing, and the host then gets the same zero
  // value as from onUserInfoFailed.
  std::unique_ptr<UserInfoRecord> copy(new (std::nothrow) UserInfoRecord(record));
  if (!copy) {
    post(event::kUserInfo, 0);
    return;
  }
  send(event::kUserInfo, reinterpret_cast<intptr_t>(copy.get()));
}

void USBListener::onUserInfoFailed() { post(event::kUserInfo, 0); }

void USBListener::onChangeInfo(int status) { post(event::kChangeInfo, status); }

void USBListener::onChangePassword(int status) {
  post(event::kChangePassword, status);
  session_.logger().log("Password change: %d", status);
}

void USBListener::onServerNotice(uint32_t number) { post(event::kServerNotice, static_cast<intptr_t>(number)); }

void USBListener::onServerMessage(const ServerMessageRecord& record) {
  ServerMessageRecord copy = record;
  send(event::kServerMessage, reinterpret_cast<intptr_t>(&copy));
}

void USBListener::onScheduleList(int status, const std::vector<schedule_sms_t>& records) {
  // For a non-zero status the && skips the write, so the former file stays. A failed write turns 0
  // into 1, so that the host does not take an old list for the new one.
  if (status == 0 && !files_.writeScheduleList(records)) {
    session_.logger().log("Fail to open schedule_sms.dat.");
    status = 1;
  }
  send(event::kScheduleList, status);
}

void USBListener::onScheduleSent(int status, const schedule_sms_t& record) {
  if (status != 0) {
    send(event::kScheduleSent, 0);
    return;
  }
  schedule_sms_t copy = record;
  send(event::kScheduleSent, reinterpret_cast<intptr_t>(&copy));
}

void USBListener::onScheduleModified(int status, uint32_t number) {
  // The value is the number on success and 0 on failure: number 12 sends 12 with status 0, but 0
  // with status 3.
  send(event::kScheduleModified, status == 0 ? static_cast<intptr_t>(number) : 0);
}

void USBListener::onScheduleCancelled(int status, uint32_t number) {
  send(event::kScheduleCancelled, status == 0 ? static_cast<intptr_t>(number) : 0);
}

void USBListener::onMessageList(const std::vector<uint32_t>& ids) {
  // Unlike in onScheduleList, a failed write sends no event: the value is fixed at 0 and could not
  // tell the host of the failure.
  if (!files_.writeMessageList(ids)) {
    session_.logger().log("Fail to open msglist.dat.");
    return;
  }
  send(event::kMessageList, 0);
}

}  // namespace netmoor

namespace netmoor {

void USBListener::onNewVersion(const std::wstring& version, const std::wstring& updaterUrl,
                               const std::wstring& packageUrl) {
  namespace cp = platform::codepage;
  auto ansi = [](const std::wstring& text) { return cp::ToNarrow(text, cp::kAnsi); };
  Logger& log = session_.logger();
  VersionFile versions(folders_);
  // The package address and the version are each stored under two keys. WebJobs::downUpdateThread
  // reads PackageUrl and NewVersion, so both must be in the file before the host hears of the
  // offer and asks for the download.
  versions.setValue(L"UpdaterUrl", updaterUrl);
  versions.setValue(L"PackageUrl", packageUrl);
  versions.setValue(L"NewVersion", version);
  versions.setValue(L"DownAddr", packageUrl);
  versions.setValue(L"NewVer", version);
  log.log("New version %s", ansi(version).c_str());
  // "Version" is not among the keys written above, so this is still the installed version and not
  // the offered one.
  const std::wstring installed = versions.value(L"Version");
  const uintptr_t code = OfferedVersionIsNewer(installed, version) ? progress::kVersionOffered : progress::kVersionCurrent;
  if (auto host = session_.host()) host->post(WM_NET_PROGRESS, code, 0);
  log.log(" send version to UI = %d", static_cast<int>(code));
  log.log(" local version = %s, new version = %s", ansi(installed).c_str(), ansi(version).c_str());
  log.log(" updater url = %s, package url = %s", ansi(updaterUrl).c_str(), ansi(packageUrl).c_str());
}

}  // namespace netmoor
