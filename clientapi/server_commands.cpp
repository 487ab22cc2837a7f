/*
 * Builds the client's requests to the server and decodes what the server sends back. A request
 * method checks the session's state, fills a packet from newRequest in wire order and hands it to
 * the session. handle() picks a handler by command number, which reads the body in wire order and
 * passes the result to the listener, and through SharedFiles to disk where a file is kept. The
 * session carries the state between the two halves: the client id, the logged-in flag and the
 * pending marks that hold back repeated requests. The Read functions turn message bodies into
 * records and touch no session state.
 */
#include "clientapi/server_commands.h"

#include <cstring>

#include "clientapi/udp_session.h"

namespace netmoor {

namespace {

// The profile's text fields lie end to end from text field 1 to the gender byte.
constexpr bool FieldsTileTheProfile() {
  // Walks the field table with a running offset: 72 + 20 gives 92, the second field's offset, and
  // so on until 524 + 200 = 724, where gender must lie. A field resized in the record but not in
  // the table stops the build here instead of shifting the profile's texts.
  std::size_t at = offsetof(UserInfoRecord, text1);
  for (const auto& field : kUserInfoFields) {
    if (field.offset != at) return false;
    at += field.width;
  }
  return at == offsetof(UserInfoRecord, gender);
}
static_assert(FieldsTileTheProfile());

// Numeric fields of one listed scheduled SMS, before its text.
constexpr std::size_t kScheduleFixedBytes = 4 + 8 + 8 + 1 + 4 + 2 + 2 + 4 + 4;

// A fixed text field of a host record: up to its terminating zero, never past its width.
std::string_view FieldText(const char* field, std::size_t width) {
  // A text that fills its field has no terminating zero, so the length must be bounded by the
  // width.
  return std::string_view(field, strnlen(field, width));
}

}  // namespace

UserInfoRecord ReadUserInfo(InPacket& body, uint32_t clientId) {
  // The record starts zeroed, and the client id comes from the caller because the body does not
  // carry it. The table's order is the wire's order, so one loop reads all 16 texts, each limited
  // to its field's width. changeInfo writes the same sequence, so the two must change together.
  UserInfoRecord record{};
  record.clientId = clientId;
  auto* bytes = reinterpret_cast<char*>(&record);
  for (const auto& field : kUserInfoFields) body.readString(bytes + field.offset, field.width);
  record.gender = body.readByte();
  return record;
}

ServerMessageRecord ReadServerMessage(InPacket& body) {
  ServerMessageRecord record{};
  record.id = body.read32();
  record.kind = body.readByte();
  record.valueA = body.read32();
  record.valueB = body.read32();
  record.valueC = body.read16();
  for (std::size_t i = 0; i < 16; ++i) record.numbers[i] = body.read32();
  record.valueD = body.readByte();
  record.valueE = body.readByte();
  record.valueF = body.read32();
  body.readString(record.text, sizeof record.text);
  // The sort key is the index of the first zero among the even entries. With numbers[0] and
  // numbers[2] set and numbers[4] zero it becomes 4. When none of the eight is zero it keeps the 0
  // it was initialised with.
  for (uint32_t i = 0; i < 16; i += 2) {
    if (record.numbers[i] == 0) {
      record.sortKey = i;
      break;
    }
  }
  return record;
}

SmcInfoRecord ReadSmcInfo(InPacket& body) {
  SmcInfoRecord record{};
  record.left1 = body.read32();
  // The text lies between the numbers on the wire and has a variable length, so left2 and the two
  // granted values can only be found after it has been read.
  body.readString(record.services, sizeof record.services);
  record.left2 = body.read32();
  record.granted1 = body.read32();
  record.granted2 = body.read32();
  return record;
}

static schedule_sms_t ReadScheduleRecord(InPacket& body) {
  // The nine numbers take 37 bytes, the sum in kScheduleFixedBytes. A number added or resized here
  // must change that constant too, because ReadScheduleList uses it to decide whether another
  // record can follow. value32 is 16 bits on the wire despite its name.
  schedule_sms_t record{};
  record.serverId = body.read32();
  record.sender = body.read64();
  record.receiver = body.read64();
  record.flag = body.readByte();
  record.sendTime = body.read32();
  record.value32 = body.read16();
  record.scheduleCount = body.read16();
  record.listedTime = body.read32();
  record.localId = body.read32();
  body.readString(record.text, sizeof record.text);
  return record;
}

std::vector<schedule_sms_t> ReadScheduleList(InPacket& body) {
  std::vector<schedule_sms_t> records;
  // The count comes from the message and only sets an upper limit. With a count of 3 and 30 bytes
  // left after the first record, the list ends at one record, since the numbers of the next would
  // need 37.
  const uint16_t count = body.read16();
  // Only records the message holds: a count beyond them does not make up empty ones.
  for (uint16_t i = 0; i < count && body.remaining() >= kScheduleFixedBytes; ++i)
    records.push_back(ReadScheduleRecord(body));
  return records;
}

// ---- requests ----

bool ServerCommands::login(uint64_t account, std::optional<std::wstring_view> password, uint32_t value) {
  Logger& log = session_.logger();
  // Gives the host its answer to a refused login through the same event a server reply would use,
  // then returns false so that each check can return it directly. Without a host the refusal is
  // only logged.
  auto refuse = [&](int result, const char* text) {
    log.log("%s", text);
    if (auto host = session_.host()) host->post(WM_NET_EVENT, event::kLogin, result);
    return false;
  };
  // The order matters: notePending both tests and sets the mark, so it comes last. Asked earlier,
  // a call refused for a missing password would leave a login marked as pending that was never
  // sent, and the next real one would be turned away.
  if (!password) return refuse(kNoPassword, "Password null");
  if (session_.loggedIn()) return refuse(kAlreadyLoggedIn, "User has already logined.");
  if (session_.notePending(command::kLogin)) return refuse(kLoginPending, "Resend login request.");
  log.log("User login");
  auto request = session_.newRequest(command::kLogin);
  request->write64(account);
  request->writeString(*password);
  request->write32(value);
  // The body also tells the server the local address and port the session is using, after the
  // account, the password and the caller's value.
  request->write32(session_.localAddress());
  request->write16(session_.localPort());
  session_.send(std::move(request));
  return true;
}

// The logged-in test comes first so that a call made while logged out leaves no pending mark.
// After true the command is marked, so the caller must go on to send it; an early return in
// between would block later calls of that command.
bool ServerCommands::startAccountRequest(uint16_t command) {
  return session_.loggedIn() && !session_.notePending(command);
}

bool ServerCommands::logout() {
  if (!startAccountRequest(command::kLogout)) return false;
  session_.logger().log("User logout");
  session_.send(session_.newRequest(command::kLogout));
  return true;
}

bool ServerCommands::getInfo() {
  if (!startAccountRequest(command::kGetInfo)) return false;
  session_.send(session_.newRequest(command::kGetInfo));
  return true;
}

bool ServerCommands::changeInfo(const UserInfoRecord& record) {
  if (!startAccountRequest(command::kChangeInfo)) return false;
  session_.logger().log(" user Change Info begin");
  auto request = session_.newRequest(command::kChangeInfo);
  const auto* bytes = reinterpret_cast<const char*>(&record);
  // Each text goes out only as long as its content: "Ann" in a 20-byte field is written as three
  // characters, not 20. The record's clientId is not written to the body.
  for (const auto& field : kUserInfoFields) request->writeString(FieldText(bytes + field.offset, field.width));
  request->writeByte(record.gender);
  session_.send(std::move(request));
  return true;
}

bool ServerCommands::changePassword(std::optional<std::wstring_view> oldPassword,
                                    std::optional<std::wstring_view> newPassword) {
  // Tested before startAccountRequest, so a missing password does not leave the command marked as
  // pending. An empty password is not a missing one and is sent.
  if (!oldPassword || !newPassword) return false;
  if (!startAccountRequest(command::kChangePassword)) return false;
  session_.logger().log("Change password request");
  auto request = session_.newRequest(command::kChangePassword);
  request->writeString(*oldPassword);
  request->writeString(*newPassword);
  session_.send(std::move(request));
  return true;
}

bool ServerCommands::smcSessionNew() {
  if (!startAccountRequest(command::kSmcSession)) return false;
  session_.send(session_.newRequest(command::kSmcSession));
  return true;
}

bool ServerCommands::cancelSmcService(std::wstring_view text) {
  if (!startAccountRequest(command::kCancelSmc)) return false;
  auto request = session_.newRequest(command::kCancelSmc);
  request->writeString(text);
  session_.send(std::move(request));
  return true;
}

bool ServerCommands::getSmcInfo() {
  if (!startAccountRequest(command::kSmcInfo)) return false;
  auto request = session_.newRequest(command::kSmcInfo);
  request->write32(session_.clientId());
  session_.send(std::move(request));
  return true;
}

bool ServerCommands::getScheduleSms() {
  if (!startAccountRequest(command::kListSchedule)) return false;
  session_.logger().log("Get scheduled sms request");
  session_.send(session_.newRequest(command::kListSchedule));
  return true;
}

// Writes the part of a scheduled SMS that the host decides. serverId, sender and listedTime, which
// ReadScheduleRecord reads from a listing, are left out, so this is not the layout of a listed
// record.
void ServerCommands::writeScheduleBody(UDPOutPacket& request, const schedule_sms_t& record) {
  request.write64(record.receiver);
  request.writeByte(record.flag);
  request.write32(record.sendTime);
  request.write16(record.value32);
  request.write16(record.scheduleCount);
  request.write32(record.localId);
  request.writeString(FieldText(record.text, sizeof record.text));
}

// The scheduled-SMS requests go out even while one of their kind is in flight: each is a message
// of its own.
bool ServerCommands::sendScheduleSms(const schedule_sms_t& record) {
  if (!session_.loggedIn()) return false;
  session_.notePending(command::kSendSchedule);
  session_.logger().log("Send scheduled sms request");
  auto request = session_.newRequest(command::kSendSchedule);
  writeScheduleBody(*request, record);
  session_.send(std::move(request));
  return true;
}

bool ServerCommands::modifyScheduleSms(const schedule_sms_t& record) {
  if (!session_.loggedIn()) return false;
  session_.notePending(command::kModifySchedule);
  session_.logger().log("Modify scheduled sms request");
  auto request = session_.newRequest(command::kModifySchedule);
  // The server's id for the message goes ahead of the shared body; this is the only difference in
  // content from a newly sent one.
  request->write32(record.serverId);
  writeScheduleBody(*request, record);
  session_.send(std::move(request));
  return true;
}

bool ServerCommands::cancelScheduleSms(uint32_t first, uint32_t second) {
  if (!session_.loggedIn()) return false;
  session_.notePending(command::kCancelSchedule);
  session_.logger().log("Cancel scheduled sms request");
  auto request = session_.newRequest(command::kCancelSchedule);
  request->write32(first);
  request->write32(second);
  session_.send(std::move(request));
  return true;
}

// ---- the server's messages ----

void ServerCommands::handle(UDPInPacket& m) {
  switch (m.command) {
    case command::kHello:
      onHello(m);
      break;
    case command::kLogin:
      onLoginReply(m);
      break;
    case command::kLogout:
      onLogoutReply(m);
      break;
    case command::kSmcSession:
      onSmcSessionReply(m);
      break;
    case command::kServerNotice: {
      uint16_t number = m.read16();
      m.read16();
      listener_.onServerNotice(number);
      break;
    }
    case command::kChangeInfo: {
      int status = m.read16();
      // The mark is cleared before the listener hears the result, so a new request made in
      // response is not refused as a repeat.
      session_.clearPending(command::kChangeInfo);
      listener_.onChangeInfo(status);
      break;
    }
    case command::kChangePassword: {
      int status = m.read16();
      session_.clearPending(command::kChangePassword);
      listener_.onChangePassword(status);
      break;
    }
    case command::kGetInfo:
      onUserInfoReply(m);
      break;
    case command::kCancelSmc: {
      int status = m.read16();
      session_.clearPending(command::kCancelSmc);
      listener_.onSmcCancel(status);
      session_.logger().log("Smc: %d", status);
      break;
    }
    case command::kSmcInfo:
      onSmcInfoReply(m);
      break;
    case command::kListSchedule:
      onScheduleListReply(m);
      break;
    case command::kSendSchedule:
      onScheduleSentReply(m);
      break;
    case command::kCancelSchedule: {
      // The status is read in a statement of its own. C++ leaves the order in which arguments are
      // evaluated open, so two reads inside the call could swap the status and the id.
      int status = m.read16();
      listener_.onScheduleCancelled(status, m.read32());
      break;
    }
    case command::kModifySchedule: {
      int status = m.read16();
      listener_.onScheduleModified(status, m.read32());
      break;
    }
    case command::kServerMessage:
      onServerMessage(m);
      break;
    case command::kMessageList:
      onMessageList(m);
      break;
    default:
      // The service numbers (0x2005) and unknown commands are only acknowledged.
      break;
  }
}

void ServerCommands::onHello(UDPInPacket& m) {
  // The id is read only when the status is 0; otherwise the session keeps the one it has.
  if (m.read16() == 0) session_.setClientId(m.read32());
}

void ServerCommands::onLoginReply(UDPInPacket& m) {
  const int status = m.read16();
  // Cleared before the status is looked at, so that a failed login can be tried again.
  session_.clearPending(command::kLogin);
  if (status != 0) {
    listener_.onLogin(status);
    return;
  }
  // The new id is set before anything else is sent, and the session is marked logged in before the
  // listener reports success. A request the host makes on that news would otherwise fail the
  // loggedIn test. A new account is announced ahead of the login itself.
  session_.setClientId(m.read32());
  const bool newAccount = m.readByte() == 1;
  if (newAccount) listener_.onNewUser();
  session_.setLoggedIn(true);
  listener_.onLogin(0);
  // The SMS centre is opened with every login; the host does not wait for it.
  session_.send(session_.newRequest(command::kSmcSession));
}

void ServerCommands::onLogoutReply(UDPInPacket& m) {
  const int status = m.read16();
  // The session is logged out locally whatever the status says; the status is only passed on to
  // the listener.
  session_.setClientId(kLoggedOutClientId);
  session_.setLoggedIn(false);
  session_.clearPending(command::kLogout);
  listener_.onLogout(status);
}

void ServerCommands::onSmcSessionReply(UDPInPacket& m) {
  const int status = m.read16();
  session_.clearPending(command::kSmcSession);
  if (status != 0) {
    listener_.onSmcSession(0);
    return;
  }
  char address[64];
  char key[36];
  m.readString(address, sizeof address);
  SmcSessionSettings settings;
  settings.gatewayPort = m.read16();
  m.readString(key, sizeof key);
  settings.zone = m.read16();
  // Two numbers the client does not use. They must still be read, because the type byte lies
  // behind them.
  m.read32();
  m.read32();
  const int type = m.readByte();
  settings.clientId = session_.clientId();
  settings.gatewayAddress = address;
  settings.shareKey = key;
  // A failed write is logged but does not hold back the result: the listener still gets the type
  // from the reply. The file needs the session's client id, which the login reply set.
  if (!files_.writeSmcSession(settings)) session_.logger().log("Fail to write smgpc.ini.");
  listener_.onSmcSession(type);
}

void ServerCommands::onUserInfoReply(UDPInPacket& m) {
  const int status = m.read16();
  session_.clearPending(command::kGetInfo);
  if (status != 0) {
    session_.logger().log("get user information failed");
    listener_.onUserInfoFailed();
    return;
  }
  listener_.onUserInfo(ReadUserInfo(m, session_.clientId()));
}

void ServerCommands::onSmcInfoReply(UDPInPacket& m) {
  const int status = m.read16();
  // Read before the status is tested, and only status 1 withholds it from the listener. The
  // pointer is to a local record, so it is valid only during the call.
  const SmcInfoRecord record = ReadSmcInfo(m);
  session_.clearPending(command::kSmcInfo);
  listener_.onSmcInfo(status == 1 ? nullptr : &record);
}

void ServerCommands::onScheduleListReply(UDPInPacket& m) {
  const int status = m.read16();
  // The body is decoded only for status 0; any other status goes to the listener with an empty
  // list.
  listener_.onScheduleList(status, status == 0 ? ReadScheduleList(m) : std::vector<schedule_sms_t>());
}

void ServerCommands::onScheduleSentReply(UDPInPacket& m) {
  const int status = m.read16();
  // The reply carries only the two ids and the receiver, so the record's other fields reach the
  // listener as zero.
  schedule_sms_t record{};
  record.serverId = m.read32();
  record.receiver = m.read64();
  record.localId = m.read32();
  listener_.onScheduleSent(status, record);
}

void ServerCommands::onServerMessage(UDPInPacket& m) {
  const ServerMessageRecord record = ReadServerMessage(m);
  // The listener has the message before the received mark is written, so a file error cannot lose
  // it. An id that is not in the list is no error; only Failed is logged.
  listener_.onServerMessage(record);
  if (files_.markMessageReceived(record.id) == SharedFiles::MarkResult::Failed)
    session_.logger().log("Fail to open msgid.dat.");
}

void ServerCommands::onMessageList(UDPInPacket& m) {
  m.read16();
  const uint16_t count = m.read16();
  std::vector<uint32_t> ids;
  // Only ids the message holds.
  for (uint16_t i = 0; i < count && m.remaining() >= 4; ++i) ids.push_back(m.read32());

  // Makes the server's list the new content of the id file and returns the listed ids already
  // received. If the file cannot be read or written, the server gets no answer and the listener is
  // not told of the list.
  const SharedFiles::Merge merge = files_.mergeMessageIds(ids);
  if (merge.result == SharedFiles::Merge::Result::ReadFailed) {
    session_.logger().log("Fail to open msgid.dat for read.");
    return;
  }
  if (merge.result == SharedFiles::Merge::Result::WriteFailed) {
    session_.logger().log("Fail to open msgid.dat.");
    return;
  }
  // The server need not send again what has been received.
  auto request = session_.newRequest(command::kMessageList);
  // held is a selection from ids, whose length came from a 16-bit count, so the cast loses
  // nothing. If 7, 8 and 9 are listed and 8 was received, the answer is a count of 1 and the id 8,
  // while the listener gets all three.
  request->write16(static_cast<uint16_t>(merge.held.size()));
  for (uint32_t id : merge.held) request->write32(id);
  session_.send(std::move(request));
  listener_.onMessageList(ids);
}

}  // namespace netmoor
