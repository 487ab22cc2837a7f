#pragma once
// The server's commands: the requests the host asks for (with their local checks) and the
// handlers of every reply and server-initiated message. Bodies use the packet encodings: numbers
// big-endian, strings as a 16-bit count and ANSI bytes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "clientapi/command_handler.h"
#include "clientapi/listener.h"
#include "clientapi/records.h"
#include "clientapi/shared_files.h"

namespace netmoor {

class UDPSession;

namespace command {
inline constexpr uint16_t kServerNotice = 0x1003;
inline constexpr uint16_t kCancelSmc = 0x1007;
inline constexpr uint16_t kSmcInfo = 0x1008;
inline constexpr uint16_t kListSchedule = 0x1009;
inline constexpr uint16_t kSendSchedule = 0x100A;
inline constexpr uint16_t kCancelSchedule = 0x100B;
inline constexpr uint16_t kModifySchedule = 0x100C;
inline constexpr uint16_t kServerMessage = 0x2001;
inline constexpr uint16_t kServiceNumbers = 0x2005;
inline constexpr uint16_t kMessageList = 0x2007;
}  // namespace command

// Logout reply: the client id the session falls back to.
inline constexpr uint32_t kLoggedOutClientId = 100000;

// A text field of the account profile: where it lies in the record, and how wide it is.
struct UserInfoField {
  std::size_t offset;
  std::size_t width;
};
// The 16 text fields in the order the wire carries them (the order of their offsets).
inline constexpr UserInfoField kUserInfoFields[16] = {
    {72, 20},  {92, 17},  {109, 20}, {129, 12}, {141, 50}, {191, 50}, {241, 30}, {271, 18},
    {289, 18}, {307, 40}, {347, 40}, {387, 40}, {427, 40}, {467, 50}, {517, 7},  {524, 200}};

class ServerCommands final : public CommandHandler {
 public:
  // Local login results, posted as WM_NET_EVENT code 1.
  static constexpr int kLoginPending = 2;
  static constexpr int kNoPassword = 3;
  static constexpr int kAlreadyLoggedIn = 4;

  ServerCommands(UDPSession& session, Listener& listener, SharedFiles& files)
      : session_(session), listener_(listener), files_(files) {}
  ServerCommands(const ServerCommands&) = delete;
  ServerCommands& operator=(const ServerCommands&) = delete;

  // ---- requests; each is true when it went out ----
  // A missing password, a login in flight or a session already logged in is answered at once
  // with WM_NET_EVENT code 1 (3, 2, 4). The password travels as the server's protocol has it:
  // ANSI text, not encrypted.
  bool login(uint64_t account, std::optional<std::wstring_view> password, uint32_t value);
  // The account requests below need a logged-in session, and (except the scheduled-SMS ones)
  // do nothing while the same request is in flight.
  bool logout();
  bool getInfo();
  bool changeInfo(const UserInfoRecord& record);
  bool changePassword(std::optional<std::wstring_view> oldPassword, std::optional<std::wstring_view> newPassword);
  bool smcSessionNew();
  bool cancelSmcService(std::wstring_view text);
  bool getSmcInfo();
  bool getScheduleSms();
  bool sendScheduleSms(const schedule_sms_t& record);
  bool modifyScheduleSms(const schedule_sms_t& record);
  bool cancelScheduleSms(uint32_t first, uint32_t second);

  // ---- the server's messages (receive thread) ----
  void handle(UDPInPacket& message) override;

 private:
  // Notes the request as pending; false when it already was, or when not logged in.
  bool startAccountRequest(uint16_t command);
  void writeScheduleBody(UDPOutPacket& request, const schedule_sms_t& record);

  void onHello(UDPInPacket& m);
  void onLoginReply(UDPInPacket& m);
  void onLogoutReply(UDPInPacket& m);
  void onSmcSessionReply(UDPInPacket& m);
  void onUserInfoReply(UDPInPacket& m);
  void onSmcInfoReply(UDPInPacket& m);
  void onScheduleListReply(UDPInPacket& m);
  void onScheduleSentReply(UDPInPacket& m);
  void onServerMessage(UDPInPacket& m);
  void onMessageList(UDPInPacket& m);

  UDPSession& session_;
  Listener& listener_;
  SharedFiles& files_;
};

// Decoding of the fixed parts, shared with the tests.
// A profile from the body of a successful 0x1006 reply (after its status).
UserInfoRecord ReadUserInfo(InPacket& body, uint32_t clientId);
// The SMS-centre information from the body of a 0x1008 reply (after its status).
SmcInfoRecord ReadSmcInfo(InPacket& body);
// A server message from the body of 0x2001.
ServerMessageRecord ReadServerMessage(InPacket& body);
// The records of a successful 0x1009 reply (after its status): count, then the records.
std::vector<schedule_sms_t> ReadScheduleList(InPacket& body);

}  // namespace netmoor
