// Every server command against the fake server on loopback: the requests' bytes, the host
// messages of the replies, and the files they leave. Time moves only when the test moves it.
#include "clientapi/server_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sys/stat.h>

#include "clientapi/udp_session.h"
#include "clientapi/usb_listener.h"
#include "clientapi/usb_socket.h"
#include "fakes/fake_server_process.h"
#include "platform/ini/ini.h"
#include "support/test_support.h"
#include "tests/netmoor/fake_host.h"
#include "tests/netmoor/reference.h"
#include "tests/netmoor/session_fakes.h"

using namespace netmoor;
namespace fs = std::filesystem;
namespace ini = platform::ini;
using lindro::test::FakeServerProcess;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;
using netmoor_test::Hex;

namespace {

// Logging in with this account and the password "secret" gives the client id 1001, which later
// checks and reference records count on.
constexpr uint64_t kAccount = 10001;

// Texts go to the reference scripts and into the server's control commands as hex, so line breaks,
// spaces and bytes above 0x7F pass through both unchanged.
std::string HexText(const std::string& text) { return Hex(text); }

// Runs a real session, listener and command object against a server process, with a host that
// records what it is told. A test acts through `commands`, steers the server with control(), and
// reads the outcome from host events, the received datagrams and the files in `dir`.
class CommandsTest : public ::testing::Test {
 protected:
  // The session comes first because the listener and the commands hold references to it. Both are
  // then handed back to the session, so that replies find their way to them. All of this happens
  // before a test calls Connect.
  void SetUp() override {
    logger.setFilePath(dir / "socket.log");
    files.setLocations(dir.path(), config);
    session = std::make_unique<UDPSession>(logger, socket, clock, 7);
    listener = std::make_unique<USBListener>(*session, files);
    commands = std::make_unique<ServerCommands>(*session, *listener, files);
    session->setListener(listener.get());
    session->setCommandHandler(commands.get());
    session->setConnectHooks(&hooks);
    session->setHost(host);
    session->setServer("127.0.0.1", server.port());
    // A record sent to the host lives only during the call: its bytes are kept here.
    host->onSend = [this](const FakeHost::Message& m) {
      // An event carries only a pointer, so the size to copy has to come from its code. Records
      // stays empty for a code that is not in this table.
      static const std::map<uintptr_t, std::size_t> sizes = {{event::kServerMessage, sizeof(ServerMessageRecord)},
                                                             {event::kUserInfo, sizeof(UserInfoRecord)},
                                                             {event::kSmcInfo, sizeof(SmcInfoRecord)},
                                                             {event::kScheduleSent, sizeof(schedule_sms_t)}};
      auto size = sizes.find(m.wparam);
      // A null parameter means the request brought no record. Skipping it keeps Records to real
      // ones, so its index can lag behind that of the events.
      if (m.message != WM_NET_EVENT || size == sizes.end() || !m.lparam) return;
      // This handler runs on the thread that sends to the host, while Records reads the same map
      // from the test's thread.
      std::lock_guard lock(recordsMutex);
      records[m.wparam].emplace_back(reinterpret_cast<const char*>(m.lparam), size->second);
    };
  }
  // Shut down while every member is still alive. Members are destroyed in reverse order of
  // declaration, so `records` and its mutex go before the session, and the onSend handler uses
  // both.
  void TearDown() override { session->shutdown(); }

  // Must come first and only once in a test, because it expects the connection event with value 0
  // to be the only one so far. A failed ASSERT here ends this helper, not the test that called it.
  void Connect() {
    ASSERT_TRUE(session->startConnect(21));
    ASSERT_TRUE(host->waitForEvents(event::kConnection, 1));
    ASSERT_EQ(Values(event::kConnection), std::vector<intptr_t>{0});
  }
  // Logged in, with the SMS-centre session that follows every login.
  void Login() {
    // Counted before the login so that a session event from an earlier login does not satisfy the
    // wait. On a second login in the same test there is already one event, so the wait is for the
    // second.
    const std::size_t sessions = host->events(event::kSmcSession).size();
    ASSERT_TRUE(commands->login(kAccount, L"secret", 0));
    ASSERT_TRUE(host->waitForEvents(event::kSmcSession, sessions + 1));
    ASSERT_TRUE(session->loggedIn());
  }
  // Waits for the count-th message of `code` and returns its value.
  intptr_t Await(uintptr_t code, std::size_t count = 1) {
    EXPECT_TRUE(host->waitForEvents(code, count)) << "code " << code;
    auto all = host->events(code);
    // The count runs from the start of the test, not from the last call: Await(code, 2) gives the
    // second event ever recorded for that code. If it did not come in time, the expectation has
    // already failed and -1 stands in for an index past the end.
    return all.size() >= count ? all[count - 1].lparam : -1;
  }
  // Takes what has arrived so far without waiting. Comparing the whole list therefore also shows
  // that no further event came, provided the test has called Sync before.
  std::vector<intptr_t> Values(uintptr_t code) {
    std::vector<intptr_t> out;
    for (auto& m : host->events(code)) out.push_back(m.lparam);
    return out;
  }
  std::vector<std::string> Records(uintptr_t code) {
    std::lock_guard lock(recordsMutex);
    return records[code];
  }
  // Everything the server sent before this call has been handled.
  void Sync() {
    // The pushed notice serves as a marker: when the host has it, what the server sent earlier has
    // been dealt with. Counting first keeps the markers of earlier calls from ending the wait.
    // Each call leaves one more notice event behind, so a test that looks at notices by index must
    // do so before it syncs.
    const std::size_t before = host->events(event::kServerNotice).size();
    ASSERT_EQ(server.control("push 0x1003 ffff0000"), "OK");
    ASSERT_TRUE(host->waitForEvents(event::kServerNotice, before + 1));
  }
  void Advance(int seconds) {
    clock.advanceSeconds(seconds);
    // The wake makes the session look at its time-outs under the new time. Its effect is not
    // awaited here, so callers follow up with Await, Sync or a wait on the server.
    session->wake();
  }
  // The log once everything the server sent has been handled (a host message may come before the
  // line logged with it).
  std::string Log() {
    Sync();
    return ReadFileBytes(dir / "socket.log");
  }
  // Searches the whole log since the test began, so an earlier line with the same text also
  // counts. Each call syncs again and thus adds a notice event.
  bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }
  // The fallback text keeps an absent key apart from an empty one. The check that a lost
  // connection empties the share key depends on that difference.
  std::wstring Ini(const fs::path& file, const wchar_t* section, const wchar_t* key) {
    return ini::ReadValue(file, section, key).value_or(L"<missing>");
  }
  // The datagrams of the last request `command` the server received, and the same request built
  // by the reference script from its header and the given body fields.
  std::pair<std::vector<std::string>, std::vector<std::string>> Request(uint16_t command, const std::string& body) {
    auto all = server.receivedWith(command);
    if (all.empty()) return {};
    // Fragments of one request share its sequence number, so the newest datagram's number picks
    // out the whole request and leaves out earlier ones with the same command.
    UDPInPacket last(all.back().data(), all.back().size());
    std::vector<std::string> got;
    for (auto& d : all) {
      UDPInPacket p(d.data(), d.size());
      if (p.sequence == last.sequence) got.push_back(Hex(d));
    }
    // The ids and the sequence number are copied from the received header, since a test cannot
    // know them beforehand. The comparison therefore covers the layout and the body, while the ids
    // themselves need checks of their own.
    auto ref = netmoor_test::RunReference(
        "wire_reference.py", "[{\"client\": " + std::to_string(last.clientId) + ", \"session\": " +
                                 std::to_string(last.sessionId) + ", \"seq\": " + std::to_string(last.sequence) +
                                 ", \"command\": " + std::to_string(command) + ", \"body\": " + body + "}]");
    return {got, ref.empty() ? std::vector<std::string>() : ref[0]};
  }

  // Declared first because the two paths below are built from it.
  TempDir dir;
  fs::path config = dir / "FuncCfg.ini";
  // This path is never handed to the code under test, which chooses the file name itself inside
  // the directory given to `files`.
  fs::path smgpc = dir / "smgpc.ini";
  FakeServerProcess server;
  Logger logger;
  FakeClock clock;
  USBSocket socket{logger};
  SharedFiles files;
  FakeHooks hooks;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  // These three are destroyed in reverse order, so the commands and the listener go before the
  // session they refer to.
  std::unique_ptr<UDPSession> session;
  std::unique_ptr<USBListener> listener;
  std::unique_ptr<ServerCommands> commands;
  std::mutex recordsMutex;
  // Raw bytes of each record by event code, in the order they were sent.
  std::map<uintptr_t, std::vector<std::string>> records;
};

}  // namespace

TEST_F(CommandsTest, LoginFailsThenSucceedsAndOpensTheSmsCentre) {
  Connect();
  ASSERT_TRUE(commands->login(kAccount, L"wrong", 0));
  EXPECT_EQ(Await(event::kLogin), 1);
  EXPECT_FALSE(session->loggedIn());
  // A refused login must leave no pending entry, or the next attempt would be turned away as
  // already pending.
  EXPECT_EQ(session->pendingCount(), 0u);

  ASSERT_TRUE(commands->login(kAccount, L"secret", 77));
  EXPECT_EQ(Await(event::kLogin, 2), 0);
  EXPECT_TRUE(session->loggedIn());
  EXPECT_EQ(session->clientId(), 1001u);
  // The password goes as the protocol has it: a counted ANSI string.
  auto [got, want] = Request(command::kLogin, R"([["u64", 10001], ["str", ")" + HexText("secret") + R"("], ["u32", 77],
      ["u32", )" + std::to_string(session->localAddress()) +
                                                  R"(], ["u16", )" + std::to_string(session->localPort()) + "]]");
  // The last login request is the second one, so the third argument of login must show up as 77 in
  // the field after the password.
  EXPECT_EQ(got, want);

  // The SMS-centre session follows by itself and configures the gateway.
  EXPECT_EQ(Await(event::kSmcSession), 1);
  // Two logins were tried but only one session was requested: the refused login starts none.
  EXPECT_EQ(server.count(command::kSmcSession), 1);
  EXPECT_TRUE(host->events(event::kNewUser).empty());
  EXPECT_EQ(Ini(smgpc, L"CPInfo", L"CpId"), L"1001");
  EXPECT_EQ(Ini(smgpc, L"CPInfo", L"CpShareKey"), L"KEY-1234");
  EXPECT_EQ(Ini(smgpc, L"CPInfo", L"ServiceMode"), L"2");
  EXPECT_EQ(Ini(smgpc, L"GWInfo", L"ServerIP"), L"127.0.0.1");
  EXPECT_EQ(Ini(smgpc, L"GWInfo", L"ServerPort"), L"7890");
  EXPECT_EQ(Ini(smgpc, L"general_SM", L"ActiveTestCycle"), L"60000");
  EXPECT_EQ(Ini(smgpc, L"metadata", L"zonecode"), L"21");
  struct stat st {};
  ASSERT_EQ(::stat(smgpc.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds. Only the owner may read or write
  // this file, as it contains the share key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string log = Log();
  EXPECT_NE(log.find("Login ret: 1"), std::string::npos);
  EXPECT_NE(log.find("Login ret: 0"), std::string::npos);
  EXPECT_NE(log.find("Smc session create success."), std::string::npos);
  EXPECT_EQ(log.find("KEY-1234"), std::string::npos);  // the share key never reaches the log
}

TEST_F(CommandsTest, NewAccountIsWelcomedBeforeTheLoginResult) {
  ASSERT_EQ(server.control("account 10002 pw 1"), "OK");
  Connect();
  ASSERT_TRUE(commands->login(10002, L"pw", 0));
  EXPECT_EQ(Await(event::kLogin), 0);
  // The session request follows the login, so waiting for it gives a welcome that came after the
  // result time to be recorded, and the order check below would then catch it.
  ASSERT_TRUE(server.waitFor(command::kSmcSession, 1));
  auto all = host->messages();
  auto welcome = std::find_if(all.begin(), all.end(), [](auto& m) { return m.wparam == event::kNewUser; });
  auto result = std::find_if(all.begin(), all.end(), [](auto& m) { return m.wparam == event::kLogin; });
  ASSERT_NE(welcome, all.end());
  // The welcome is sent rather than posted, so the library waits until the host has handled it
  // before it goes on to the login result.
  EXPECT_TRUE(welcome->sent);
  EXPECT_EQ(welcome->lparam, 0);
  EXPECT_LT(welcome - all.begin(), result - all.begin());
  EXPECT_TRUE(Logged("New user, welcome!"));
}

TEST_F(CommandsTest, LoginRefusedLocally) {
  Connect();
  EXPECT_FALSE(commands->login(kAccount, std::nullopt, 0));
  EXPECT_EQ(Await(event::kLogin), ServerCommands::kNoPassword);

  // The server keeps back its login reply until the release, so the first login is certain to be
  // pending when the second is tried.
  ASSERT_EQ(server.control("hold 4"), "OK");
  ASSERT_TRUE(commands->login(kAccount, L"secret", 0));
  EXPECT_FALSE(commands->login(kAccount, L"secret", 0));
  EXPECT_EQ(Await(event::kLogin, 2), ServerCommands::kLoginPending);
  ASSERT_EQ(server.control("release 4"), "OK");
  EXPECT_EQ(Await(event::kLogin, 3), 0);

  EXPECT_FALSE(commands->login(kAccount, L"secret", 0));
  EXPECT_EQ(Await(event::kLogin, 4), ServerCommands::kAlreadyLoggedIn);
  // Five seconds are enough for an unanswered request to time out. Had a refused attempt left an
  // entry behind, a fifth login value would turn up here.
  Advance(5);
  Sync();
  EXPECT_EQ(Values(event::kLogin), (std::vector<intptr_t>{3, 2, 0, 4}));  // no time-out follows
  EXPECT_EQ(server.count(command::kLogin), 1);
  std::string log = Log();
  EXPECT_NE(log.find("Password null"), std::string::npos);
  EXPECT_NE(log.find("Resend login request."), std::string::npos);
  EXPECT_NE(log.find("User has already logined."), std::string::npos);
}

TEST_F(CommandsTest, AccountRequestsNeedALogin) {
  Connect();
  schedule_sms_t record{};
  UserInfoRecord profile{};
  EXPECT_FALSE(commands->logout());
  EXPECT_FALSE(commands->getInfo());
  EXPECT_FALSE(commands->changeInfo(profile));
  EXPECT_FALSE(commands->changePassword(L"a", L"b"));
  EXPECT_FALSE(commands->smcSessionNew());
  EXPECT_FALSE(commands->cancelSmcService(L"x"));
  EXPECT_FALSE(commands->getSmcInfo());
  EXPECT_FALSE(commands->getScheduleSms());
  EXPECT_FALSE(commands->sendScheduleSms(record));
  EXPECT_FALSE(commands->modifyScheduleSms(record));
  EXPECT_FALSE(commands->cancelScheduleSms(1, 2));
  Sync();
  // A refusal must neither queue a request nor, as the counts below show, send one.
  EXPECT_EQ(session->pendingCount(), 0u);
  // The client's acknowledgements may still be on their way: compare counts taken while no
  // datagram arrived.
  int total = 0;
  int expected = 0;
  do {
    // The count for -1 takes in every command. It is read before and after the two single counts,
    // and the loop repeats if it changed, because a datagram that arrived in between would make
    // the sum wrong.
    total = server.count(-1);
    expected = server.count(command::kConnect) + server.count(command::kAck);
  } while (total != server.count(-1));
  EXPECT_EQ(total, expected);
}

TEST_F(CommandsTest, ProfileChangedAndReadBack) {
  Connect();
  Login();
  UserInfoRecord profile{};
  profile.clientId = 0xDEADBEEF;                          // never sent
  std::memset(profile.text1, 'A', sizeof profile.text1);  // fills its field: no terminating zero
  std::strcpy(profile.birthday, "1980-02-29");
  std::strcpy(profile.occupation, "\xc9\xcc\xd2\xb5");
  std::strcpy(profile.city, "Beijing");
  std::memset(profile.text11, 'z', sizeof profile.text11);
  profile.gender = 1;

  // Holding the reply keeps the first change pending while the second is attempted.
  ASSERT_EQ(server.control("hold 0x1004"), "OK");
  ASSERT_TRUE(commands->changeInfo(profile));
  EXPECT_FALSE(commands->changeInfo(profile));  // one at a time
  ASSERT_EQ(server.control("release 0x1004"), "OK");
  EXPECT_EQ(Await(event::kChangeInfo), 0);
  EXPECT_TRUE(Logged(" user Change Info begin"));

  // Each text as far as its field reaches, never into the next one.
  const std::string texts[16] = {
      std::string(20, 'A'), "1980-02-29", "\xc9\xcc\xd2\xb5", "", "", "", "", "", "", "", "", "Beijing", "", "", "",
      std::string(200, 'z')};
  std::string body = "[";
  // The body is the sixteen texts in field order followed by the gender byte. The record's client
  // id has no place in it.
  for (const auto& t : texts) body += "[\"str\", \"" + HexText(t) + "\"], ";
  body += "[\"byte\", 1]]";
  auto [got, want] = Request(command::kChangeInfo, body);
  EXPECT_EQ(got, want);

  ASSERT_TRUE(commands->getInfo());
  // The pointer was valid only during the call, so here it can only be compared with null. The
  // contents come from the copy in Records.
  EXPECT_NE(Await(event::kUserInfo), 0);
  auto received = Records(event::kUserInfo);
  ASSERT_EQ(received.size(), 1u);
  std::string json = R"([{"kind": "user_info", "client": 1001, "gender": 1, "texts": [)";
  for (int i = 0; i < 16; ++i) json += std::string(i ? ", " : "") + "\"" + HexText(texts[i]) + "\"";
  auto ref = netmoor_test::RunReference("record_reference.py", json + "]}]");
  ASSERT_EQ(ref.size(), 1u);
  EXPECT_EQ(Hex(received[0]), ref[0][1]);  // the client id filled in, each text cut to its field

  ASSERT_EQ(server.control("status 0x1006 3"), "OK");
  ASSERT_TRUE(commands->getInfo());
  EXPECT_EQ(Await(event::kUserInfo, 2), 0);
  // Without a record nothing has to stay alive during the call, and the event is posted.
  // SMS-centre information differs: it is sent even when it carries null.
  EXPECT_FALSE(host->events(event::kUserInfo)[1].sent);
  EXPECT_TRUE(Logged("get user information failed"));
}

TEST_F(CommandsTest, UnansweredProfileRequestEndsWithAnEmptyProfile) {
  Connect();
  Login();
  ASSERT_EQ(server.control("hold 0x1006"), "OK");
  ASSERT_TRUE(commands->getInfo());
  ASSERT_TRUE(server.waitFor(command::kGetInfo, 1));
  // The request has arrived and whatever the server has sent so far is handled before time moves,
  // so the five seconds act only on the missing reply.
  Sync();
  Advance(5);
  EXPECT_EQ(Await(event::kUserInfo), 0);
  EXPECT_TRUE(Logged("Get info request timeout"));
}

TEST_F(CommandsTest, PasswordChange) {
  Connect();
  Login();
  // A missing password, old or new, is refused on the spot. The count of 2 further down shows that
  // neither call reached the server.
  EXPECT_FALSE(commands->changePassword(std::nullopt, L"x"));
  EXPECT_FALSE(commands->changePassword(L"x", std::nullopt));
  ASSERT_TRUE(commands->changePassword(L"guess", L"newpass"));
  // The wrong old password changes nothing on the server, which is why "secret" still works in the
  // next request.
  EXPECT_EQ(Await(event::kChangePassword), 1);
  ASSERT_TRUE(commands->changePassword(L"secret", L"newpass"));
  EXPECT_EQ(Await(event::kChangePassword, 2), 0);
  auto [got, want] = Request(command::kChangePassword,
                             R"([["str", ")" + HexText("secret") + R"("], ["str", ")" + HexText("newpass") + R"("]])");
  EXPECT_EQ(got, want);
  EXPECT_EQ(server.password(kAccount), "newpass");
  EXPECT_EQ(server.count(command::kChangePassword), 2);
  EXPECT_TRUE(Logged("Password change: 1"));
  EXPECT_TRUE(Logged("Change password request"));
}

TEST_F(CommandsTest, SmsCentreInformationWritesTheServiceList) {
  Connect();
  Login();
  // An unrelated section is put in the file beforehand, to show that writing the service list
  // keeps what was there.
  WriteFileBytes(config, "[Functions]\r\nServerPort=2346\r\n");
  // The first line of the text is a title and gives no entry. Each further line is a number and a
  // name, so "3|B" becomes SmsSerType3=B and number 2 stays unused.
  ASSERT_EQ(server.control("smcinfo 17 3 100 50 " + HexText("title\n1|A\n3|B")), "OK");
  ASSERT_TRUE(commands->getSmcInfo());
  EXPECT_NE(Await(event::kSmcInfo), 0);
  auto received = Records(event::kSmcInfo);
  ASSERT_EQ(received.size(), 1u);
  SmcInfoRecord info;
  // Copied into a real record because the bytes of a string carry no promise of the alignment the
  // record needs.
  std::memcpy(&info, received[0].data(), sizeof info);
  EXPECT_EQ(info.left1, 17u);
  EXPECT_EQ(info.left2, 3u);
  EXPECT_EQ(info.granted1, 100u);
  EXPECT_EQ(info.granted2, 50u);
  EXPECT_STREQ(info.services, "title\n1|A\n3|B");
  EXPECT_EQ(Ini(config, L"SmsParam", L"SmsSerType1"), L"A");
  EXPECT_EQ(Ini(config, L"SmsParam", L"SmsSerType3"), L"B");
  // 3, although only two services are listed: a reader that goes up to this number has to cope
  // with a gap.
  EXPECT_EQ(Ini(config, L"SmsParam", L"SmsSerMaxCount"), L"3");
  EXPECT_EQ(Ini(config, L"Functions", L"ServerPort"), L"2346");
  auto [got, want] = Request(command::kSmcInfo, R"([["u32", 1001]])");  // the client id
  EXPECT_EQ(got, want);

  // Status 1: no record, and the service list stays as it was.
  ASSERT_EQ(server.control("status 0x1008 1"), "OK");
  ASSERT_EQ(server.control("smcinfo 0 0 0 0 " + HexText("t\n9|Z")), "OK");
  ASSERT_TRUE(commands->getSmcInfo());
  EXPECT_EQ(Await(event::kSmcInfo, 2), 0);
  EXPECT_TRUE(host->events(event::kSmcInfo)[1].sent);
  EXPECT_EQ(Ini(config, L"SmsParam", L"SmsSerMaxCount"), L"3");
}

TEST_F(CommandsTest, SmsCentreSessionRefusedAndCancelled) {
  // Set before the connection is made, because the login asks for the session by itself and leaves
  // no time to set it afterwards.
  ASSERT_EQ(server.control("status 7 4"), "OK");
  Connect();
  Login();
  // The server's status 4 is not passed on: the host gets a plain 0 for a refused session, and no
  // settings file is written.
  EXPECT_EQ(Values(event::kSmcSession), std::vector<intptr_t>{0});
  EXPECT_FALSE(fs::exists(smgpc));
  EXPECT_TRUE(Logged("Smc session create fail!"));

  ASSERT_EQ(server.control("status 7 0"), "OK");
  ASSERT_TRUE(commands->smcSessionNew());
  EXPECT_EQ(Await(event::kSmcSession, 2), 1);
  EXPECT_EQ(Ini(smgpc, L"CPInfo", L"CpShareKey"), L"KEY-1234");

  ASSERT_TRUE(commands->cancelSmcService(L"all"));
  EXPECT_EQ(Await(event::kSmcCancel), 0);
  auto [got, want] = Request(command::kCancelSmc, R"([["str", ")" + HexText("all") + R"("]])");
  EXPECT_EQ(got, want);
  ASSERT_EQ(server.control("status 0x1007 3"), "OK");
  ASSERT_TRUE(commands->cancelSmcService(L""));
  // Cancelling, unlike opening a session, hands the server's status to the host as it is, so 0
  // means success here and 3 is the refusal.
  EXPECT_EQ(Await(event::kSmcCancel, 2), 3);
  EXPECT_TRUE(Logged("Smc: 3"));
  EXPECT_TRUE(Logged("Smc session cancel fail!"));
}

TEST_F(CommandsTest, ScheduledSms) {
  Connect();
  Login();
  schedule_sms_t first{};
  first.sender = kAccount;
  first.receiver = 13912345678ULL;
  first.flag = 1;
  first.sendTime = 1700000000;
  first.scheduleCount = 2;
  first.localId = 42;
  std::strcpy(first.text, "hello");
  schedule_sms_t second = first;
  second.receiver = 13900000000ULL;
  schedule_sms_t full = first;
  full.localId = 43;
  std::memset(full.text, 'q', sizeof full.text);  // no terminating zero: 2052 bytes go, no more

  // Each goes out, although the one before is still waiting for its reply.
  ASSERT_EQ(server.control("hold 0x100A"), "OK");
  ASSERT_TRUE(commands->sendScheduleSms(first));
  ASSERT_TRUE(commands->sendScheduleSms(second));
  ASSERT_TRUE(commands->sendScheduleSms(full));
  ASSERT_TRUE(server.waitFor(command::kSendSchedule, 5));  // the last one in three fragments
  ASSERT_EQ(server.control("release 0x100A"), "OK");
  ASSERT_TRUE(host->waitForEvents(event::kScheduleSent, 3));
  auto [got, want] = Request(command::kSendSchedule, R"([["u64", 13912345678], ["byte", 1], ["u32", 1700000000],
      ["u16", 0], ["u16", 2], ["u32", 43], ["str", ")" + HexText(std::string(2052, 'q')) +
                                                         R"("]])");
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(got, want);
  auto sent = Records(event::kScheduleSent);
  // The server numbers the messages from 5001 in the order they came. The first two share the
  // local id 42, so the receiver is what tells their replies apart.
  ASSERT_EQ(sent.size(), 3u);
  schedule_sms_t reply;
  std::memcpy(&reply, sent[1].data(), sizeof reply);
  EXPECT_EQ(reply.serverId, 5002u);
  EXPECT_EQ(reply.receiver, 13900000000ULL);
  EXPECT_EQ(reply.localId, 42u);
  // The record is made from the reply and is not a copy of the one passed in, which had a sender
  // and the text "hello".
  EXPECT_EQ(reply.sender, 0u);
  EXPECT_EQ(reply.text[0], '\0');

  // The number the server gave to the first message. A successful change reports that number back,
  // while the unknown 999 below gives 0.
  first.serverId = 5001;
  std::strcpy(first.text, "changed");
  ASSERT_TRUE(commands->modifyScheduleSms(first));
  EXPECT_EQ(Await(event::kScheduleModified), 5001);
  first.serverId = 999;
  ASSERT_TRUE(commands->modifyScheduleSms(first));
  EXPECT_EQ(Await(event::kScheduleModified, 2), 0);

  ASSERT_TRUE(commands->cancelScheduleSms(5002, 42));
  EXPECT_EQ(Await(event::kScheduleCancelled), 5002);
  auto [cancelGot, cancelWant] = Request(command::kCancelSchedule, R"([["u32", 5002], ["u32", 42]])");
  EXPECT_EQ(cancelGot, cancelWant);

  ASSERT_TRUE(commands->getScheduleSms());
  EXPECT_FALSE(commands->getScheduleSms());  // its pending entry only lapses with time
  EXPECT_EQ(Await(event::kScheduleList), 0);
  auto ref = netmoor_test::RunReference("record_reference.py", R"([{"kind": "schedule", "records": [
    {"id": 5001, "sender": 10001, "receiver": 13912345678, "flag": 1, "send": 1700000000, "value": 0, "count": 2,
     "listed": 1700000000, "local": 42, "text": ")" + HexText("changed") +
                                                                   R"("},
    {"id": 5003, "sender": 10001, "receiver": 13912345678, "flag": 1, "send": 1700000000, "value": 0, "count": 2,
     "listed": 1700000000, "local": 43, "text": ")" + HexText(std::string(2052, 'q')) +
                                                                   R"("}]}])");
  ASSERT_EQ(ref.size(), 1u);
  const std::string listed = ReadFileBytes(dir / "schedule_sms.dat");
  // The file must hold 5001 with its changed text and 5003, but not 5002, so this also proves that
  // the change and the cancellation took effect on the server.
  EXPECT_EQ(Hex(listed), ref[0][1]);
  EXPECT_TRUE(Logged("Get scheduled sms request"));

  // A failed list leaves the file as it was.
  Advance(5);
  // The five seconds let the pending entry of the previous list request lapse. Without them the
  // next getScheduleSms would return false, as the second call above did.
  Sync();
  ASSERT_EQ(server.control("status 0x1009 5"), "OK");
  ASSERT_TRUE(commands->getScheduleSms());
  EXPECT_EQ(Await(event::kScheduleList, 2), 5);
  EXPECT_EQ(ReadFileBytes(dir / "schedule_sms.dat"), listed);

  // An empty list is a count of 0.
  Advance(5);
  Sync();
  ASSERT_EQ(server.control("reply 0x1009 00000000"), "OK");
  ASSERT_TRUE(commands->getScheduleSms());
  EXPECT_EQ(Await(event::kScheduleList, 3), 0);
  // The file is replaced even by an empty list and then consists of the four bytes of the count
  // alone.
  EXPECT_EQ(ReadFileBytes(dir / "schedule_sms.dat"), std::string(4, '\0'));
}

TEST_F(CommandsTest, ServerMessagesAndTheMessageList) {
  Connect();
  Login();
  auto ref = netmoor_test::RunReference("record_reference.py", R"([
    {"kind": "msgid", "entries": [[8, 1], [9, 0]]},
    {"kind": "msgid", "entries": [[7, 0], [8, 1], [9, 0]]},
    {"kind": "msgid", "entries": [[7, 0], [8, 1], [9, 1]]},
    {"kind": "msglist", "ids": [7, 8, 9]}])");
  // The four answers are msgid.dat before the list arrives, after it is merged and after message 9
  // is received, and then the expected msglist.dat. Each entry pairs an id with a flag that is 1
  // once the message is held.
  ASSERT_EQ(ref.size(), 4u);
  auto bytes = netmoor_test::FromHex(ref[0][1]);
  WriteFileBytes(dir / "msgid.dat", std::string(bytes.begin(), bytes.end()));

  ASSERT_EQ(server.control("msglist 7,8,9"), "OK");
  EXPECT_EQ(Await(event::kMessageList), 0);
  EXPECT_TRUE(host->events(event::kMessageList)[0].sent);
  // Merging adds the unknown id 7 with flag 0 and leaves 8 and 9 with the flags they had.
  EXPECT_EQ(Hex(ReadFileBytes(dir / "msgid.dat")), ref[1][1]);
  EXPECT_EQ(Hex(ReadFileBytes(dir / "msglist.dat")), ref[3][1]);
  ASSERT_TRUE(server.waitFor(command::kMessageList, 1));
  EXPECT_EQ(server.heldMessageIds(), std::vector<uint32_t>{8});  // the server need not send 8 again

  ASSERT_EQ(server.control("message 9 0 1700000000 0 0 30,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0 0 0 0 " +
                           HexText("12345678News of the day")),
            "OK");
  EXPECT_NE(Await(event::kServerMessage), 0);
  // The event alone does not show that the message has been handled to the end, so msgid.dat is
  // read only after this.
  Sync();
  auto received = Records(event::kServerMessage);
  ASSERT_EQ(received.size(), 1u);
  ServerMessageRecord message;
  std::memcpy(&message, received[0].data(), sizeof message);
  EXPECT_EQ(message.id, 9u);
  EXPECT_EQ(message.sortKey, 2u);
  EXPECT_STREQ(message.text, "12345678News of the day");
  // Receiving message 9 turned its flag from 0 to 1 and left the other entries alone.
  EXPECT_EQ(Hex(ReadFileBytes(dir / "msgid.dat")), ref[2][1]);

  // A message the list does not hold changes nothing.
  ASSERT_EQ(server.control("message 42 1 0 0 0 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 0 0 0 -"), "OK");
  EXPECT_NE(Await(event::kServerMessage, 2), 0);
  Sync();
  EXPECT_EQ(Hex(ReadFileBytes(dir / "msgid.dat")), ref[2][1]);
}

TEST_F(CommandsTest, MessageListThatCannotBeMergedIsDropped) {
  Connect();
  Login();
  // A directory in the file's place makes reading it fail whatever rights the user running the
  // test has, which taking away permissions would not do for root.
  fs::create_directory(dir / "msgid.dat");
  ASSERT_EQ(server.control("msglist 1,2"), "OK");
  Sync();
  EXPECT_TRUE(host->events(event::kMessageList).empty());
  EXPECT_FALSE(fs::exists(dir / "msglist.dat"));
  // The server gets no answer to a list that was dropped, and the host hears nothing of it either.
  EXPECT_EQ(server.count(command::kMessageList), 0);
  EXPECT_TRUE(Logged("Fail to open msgid.dat for read."));
}

TEST_F(CommandsTest, ConnectionLossEmptiesTheShareKey) {
  Connect();
  Login();
  ASSERT_EQ(Ini(smgpc, L"CPInfo", L"CpShareKey"), L"KEY-1234");
  ASSERT_EQ(server.control("drop_acks 6 -1"), "OK");
  // Fifteen quiet seconds bring the first heartbeat. Unacknowledged, it goes out again every three
  // seconds until four have been sent, and three seconds later the connection counts as lost: 15 +
  // 3 * 3 + 3 = 27 seconds in all.
  Advance(15);
  ASSERT_TRUE(server.waitFor(command::kHeartbeat, 1));
  for (int sent = 2; sent <= 4; ++sent) {
    Advance(3);
    // Each repeat must have arrived before the clock moves again, or two steps could fall together
    // and yield one datagram instead of two.
    ASSERT_TRUE(server.waitFor(command::kHeartbeat, sent));
  }
  Advance(3);
  EXPECT_EQ(Await(event::kConnection, 2), 1);
  // The key is emptied but stays in the file, and the gateway's address is kept.
  EXPECT_EQ(Ini(smgpc, L"CPInfo", L"CpShareKey"), L"");
  EXPECT_EQ(Ini(smgpc, L"GWInfo", L"ServerIP"), L"127.0.0.1");
}

TEST_F(CommandsTest, LogoutAndLogoutByTheServer) {
  Connect();
  Login();
  ASSERT_TRUE(commands->logout());
  EXPECT_EQ(Await(event::kLogout), 0);
  EXPECT_FALSE(session->loggedIn());
  EXPECT_EQ(session->clientId(), kLoggedOutClientId);
  EXPECT_TRUE(Logged("User logout"));
  EXPECT_TRUE(Logged("Logout succ"));

  Login();
  // A logout nobody asked for. Its status 2 reaches the host as the event's value, which sets it
  // apart from the 0 of a logout the client requested.
  ASSERT_EQ(server.control("push 5 0002"), "OK");
  EXPECT_EQ(Await(event::kLogout, 2), 2);
  EXPECT_FALSE(session->loggedIn());
  EXPECT_TRUE(Logged("Force logout"));
}

TEST_F(CommandsTest, NoticesAndTheServersHello) {
  Connect();
  ASSERT_EQ(server.control("push 0x1003 00070009"), "OK");
  // Only the first two bytes, 0x0007, make up the event's value. This is checked before any Sync,
  // whose own notices would follow it.
  EXPECT_EQ(Await(event::kServerNotice), 7);
  EXPECT_FALSE(host->events(event::kServerNotice)[0].sent);
  // Two zero bytes and then the client id: 0x000004d2 is 1234. The next hello starts with 0001
  // instead, so its id 0x10e1, which is 4321, is not taken.
  ASSERT_EQ(server.control("push 2 0000000004d2"), "OK");
  Sync();
  EXPECT_EQ(session->clientId(), 1234u);
  ASSERT_EQ(server.control("push 2 0001000010e1"), "OK");
  Sync();
  EXPECT_EQ(session->clientId(), 1234u);
}

// Datagrams from the server's address that answer nothing of ours: a connect reply with other
// ids, an SMS-centre session with another gateway and key, a login reply. None is taken.
TEST_F(CommandsTest, ForgedRepliesAreDropped) {
  Connect();
  Login();
  const uint32_t client = session->clientId(), sessionId = session->sessionId();
  const std::string settings = ReadFileBytes(smgpc);
  ASSERT_EQ(server.control("forge 3 4242 0xDEAD0001 000000000000000000"), "OK");
  // This one carries the session's real id in its header, so the reply has to be dropped for more
  // than a wrong session number.
  ASSERT_EQ(server.control("forge 3 4242 " + std::to_string(sessionId) + " 000000000000000000"), "OK");
  // A complete, well-formed success reply: status 0, an address of 7 bytes, port 0x1f90 = 8080 and
  // a key of 4 bytes. The only ground for dropping it is that no session request is waiting.
  const std::string gateway =
      "0000"
      "0007" +
      HexText("6.6.6.6") +
      "1f90"
      "0004" +
      HexText("EVIL") +
      "0015"
      "00000000"
      "00000000"
      "01";
  ASSERT_EQ(server.control("push 7 " + gateway), "OK");
  ASSERT_EQ(server.control("push 4 0000000026fe00"), "OK");
  Sync();
  EXPECT_EQ(session->clientId(), client);
  EXPECT_EQ(session->sessionId(), sessionId);
  EXPECT_EQ(Values(event::kConnection), std::vector<intptr_t>{0});
  EXPECT_EQ(Values(event::kLogin), std::vector<intptr_t>{0});
  EXPECT_EQ(host->events(event::kSmcSession).size(), 1u);
  // Comparing the whole file, not single keys, shows that no part of the dropped reply was
  // written.
  EXPECT_EQ(ReadFileBytes(smgpc), settings);
  EXPECT_TRUE(Logged("Unexpected reply 7 dropped."));

  // The session asked for goes on as before.
  ASSERT_EQ(server.control("smc 10.0.0.5 7000 KEY-5678 21 2"), "OK");
  ASSERT_TRUE(commands->smcSessionNew());
  // This is only the second session event, so the dropped reply produced none, and the requested
  // one still gets through.
  EXPECT_EQ(Await(event::kSmcSession, 2), 2);
  EXPECT_EQ(Ini(smgpc, L"CPInfo", L"CpShareKey"), L"KEY-5678");
}
