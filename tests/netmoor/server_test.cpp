// The session engine on its real socket and threads, against the fake server on loopback. Time
// moves only when the test moves the session's clock.
#include <gtest/gtest.h>

#include <future>

#include "clientapi/udp_session.h"
#include "clientapi/usb_socket.h"
#include "fakes/fake_server_process.h"
#include "support/test_support.h"
#include "tests/netmoor/fake_host.h"
#include "tests/netmoor/session_fakes.h"

using namespace netmoor;
using lindro::test::FakeServerProcess;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;

namespace {

constexpr uint64_t kAccount = 10001;

// A real session on a real socket, with the clock, the host and the callbacks faked. The handler
// takes the place of the library's commands: its onMessage puts the login result into the session
// and tells the listener, which the tests wait on.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logger.setFilePath(dir / "socket.log");
    session = std::make_unique<UDPSession>(logger, socket, clock, 99);
    session->setListener(&listener);
    session->setCommandHandler(&handler);
    session->setConnectHooks(&hooks);
    session->setHost(host);
    session->setServer("127.0.0.1", server.port());
    // The login and logout replies, as far as the session's values go.
    handler.onMessage = [this](UDPInPacket& m) {
      if (m.command == command::kLogin) {
        uint16_t status = m.read16();
        // The client id is read only after a status of 0; a refused login leaves the session's id
        // and login state alone.
        if (status == 0) {
          session->setClientId(m.read32());
          session->setLoggedIn(true);
        }
        // Cleared for a refusal too, since a login left pending is reported as "login 9" once its
        // time has run out.
        session->clearPending(command::kLogin);
        listener.onLogin(status);
      } else if (m.command == 0x2001) {
        // Runs on the receive thread and blocks there while the host holds its sends, which the
        // unload test depends on.
        host->send(WM_NET_EVENT, event::kServerMessage, 0);
      }
    };
  }
  // Stops the session while the listener and handler it calls still exist. After the unload test
  // this is a second shutdown, which has to work as well.
  void TearDown() override { session->shutdown(); }

  void Connect() {
    ASSERT_TRUE(session->startConnect(21));
    ASSERT_TRUE(listener.waitFor("connect 0"));
    ASSERT_TRUE(session->connected());
  }
  void SendLogin(const std::string& password = "secret") {
    // Noted before the request goes out, so that a fast reply cannot come in before there is a
    // note to clear. The answer false means no login was pending yet.
    ASSERT_FALSE(session->notePending(command::kLogin));
    auto request = session->newRequest(command::kLogin);
    request->write64(kAccount);
    request->writeString(std::string_view(password));
    request->write32(0);
    request->write32(session->localAddress());
    request->write16(session->localPort());
    session->send(std::move(request));
  }
  // Moving the fake clock wakes nobody, so wake is needed to make the session look at the new time
  // without waiting out its real timeout.
  void Advance(int seconds) {
    clock.advanceSeconds(seconds);
    session->wake();
  }
  // Sequence and fragment index of every acknowledgement the server received.
  std::vector<std::pair<int, int>> AcksAtServer() {
    std::vector<std::pair<int, int>> out;
    for (auto& d : server.receivedWith(command::kAck))
      out.emplace_back(GetU16(&d[kOffSequence]), GetU16(&d[kOffFragmentIndex]));
    return out;
  }
  // Sequence numbers the server gave its own datagrams of one command, in the order sent; the
  // session's acknowledgements must name the same numbers.
  std::vector<uint16_t> ServerSequences(uint16_t cmd) {
    std::vector<uint16_t> out;
    for (auto& d : server.sentByServer())
      if (GetU16(&d[kOffCommand]) == cmd) out.push_back(GetU16(&d[kOffSequence]));
    return out;
  }
  // Every datagram the server sent before this call has been through the receive path.
  void Sync() {
    auto notices = [&] {
      auto all = handler.messages();
      return static_cast<std::size_t>(
          std::count_if(all.begin(), all.end(), [](auto& m) { return m.command == 0x1003; }));
    };
    // Counted before the push, so a notice left from an earlier Sync cannot end the wait. When the
    // new notice has been handled, the datagrams ahead of it have been too.
    std::size_t before = notices();
    ASSERT_EQ(server.control("push 0x1003 00070000"), "OK");
    ASSERT_TRUE(handler.waitFor(0x1003, before + 1));
  }
  int Calls(const std::string& call) {
    auto all = listener.calls();
    return static_cast<int>(std::count(all.begin(), all.end(), call));
  }

  // Members are destroyed in reverse order: the session goes first, while the logger, socket and
  // clock it was given still exist, and the folder with the log files goes last.
  TempDir dir;
  FakeServerProcess server{dir / "server.log"};
  Logger logger;
  FakeClock clock;
  USBSocket socket{logger};
  RecordingListener listener;
  RecordingHandler handler;
  FakeHooks hooks;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::unique_ptr<UDPSession> session;
};

}  // namespace

TEST_F(ServerTest, ConnectsAndLogsIn) {
  Connect();
  EXPECT_TRUE(session->receiveThreadRunning());
  auto connects = server.receivedWith(command::kConnect);
  ASSERT_EQ(connects.size(), 1u);
  UDPInPacket request(connects[0].data(), connects[0].size());
  EXPECT_EQ(request.clientId, 0u);
  // Read only to get past the four bytes ahead of the port.
  request.read32();
  const uint16_t port = server.lastSourcePort();
  const uint16_t wirePort = request.read16();
  // The two bytes change places: port 12345 is 0x3039 and is expected as 0x3930.
  EXPECT_EQ(wirePort, static_cast<uint16_t>(((port & 0xFF) << 8) | (port >> 8)));  // low byte first
  // The text is FakeHooks::version, and the 21 after it is what Connect gave to startConnect.
  EXPECT_EQ(request.readString(), "Corvel 20240105");
  EXPECT_EQ(request.read16(), 21);
  EXPECT_EQ(session->clientId(), 1001u);
  EXPECT_EQ(hooks.jobs.size(), 1u);
  // The connect reply was acknowledged in the server's new session.
  ASSERT_TRUE(server.waitFor(command::kAck, 1));
  EXPECT_EQ(AcksAtServer(), (std::vector<std::pair<int, int>>{{ServerSequences(command::kConnect)[0], 0}}));

  // The refusal has to clear the pending login, or the first check in the second SendLogin would
  // fail.
  SendLogin("wrong");
  ASSERT_TRUE(listener.waitFor("login 1"));
  EXPECT_FALSE(session->loggedIn());
  SendLogin();
  ASSERT_TRUE(listener.waitFor("login 0"));
  EXPECT_TRUE(session->loggedIn());
  EXPECT_EQ(session->pendingCount(), 0u);
  // Three replies so far, one to the connect and two to the logins.
  EXPECT_TRUE(server.waitFor(command::kAck, 3));
  auto logins = server.receivedWith(command::kLogin);
  ASSERT_EQ(logins.size(), 2u);
  UDPInPacket login(logins[1].data(), logins[1].size());
  EXPECT_EQ(login.sessionId, session->sessionId());
  EXPECT_EQ(login.clientId, 1001u);
  EXPECT_EQ(login.read64(), kAccount);
  EXPECT_EQ(login.readString(), "secret");
  // Every server datagram was acknowledged once, and the server acknowledged every request.
  Sync();
  EXPECT_EQ(session->sentCount(), 0u);
}

TEST_F(ServerTest, ReplyInThreeFragmentsIsJoined) {
  Connect();
  // The reply to command 4, the login, comes in three fragments in the order 2, 0, 1.
  ASSERT_EQ(server.control("split 4 3 2,0,1"), "OK");
  SendLogin();
  ASSERT_TRUE(listener.waitFor("login 0"));
  // Three datagrams, but the handler sees one message, and only once it is whole.
  EXPECT_EQ(handler.messages().size(), 1u);
  EXPECT_EQ(session->clientId(), 1001u);
  ASSERT_TRUE(server.waitFor(command::kAck, 4));
  const int seq = ServerSequences(command::kLogin)[0];
  auto acks = AcksAtServer();
  // Leaves out the first acknowledgement, which belongs to the connect reply.
  std::vector<std::pair<int, int>> replyAcks(acks.begin() + 1, acks.end());
  // Each fragment is acknowledged as it arrives, under the one sequence number, and not only when
  // the message is complete.
  std::vector<std::pair<int, int>> expected = {{seq, 2}, {seq, 0}, {seq, 1}};
  EXPECT_EQ(replyAcks, expected);
  std::string log = ReadFileBytes(dir / "socket.log");
  EXPECT_NE(log.find("new packet actived"), std::string::npos);
  EXPECT_NE(log.find("Packed"), std::string::npos);
}

TEST_F(ServerTest, LostAcknowledgementIsResentAndHandledOnce) {
  Connect();
  // The server withholds one acknowledgement for command 4 but still answers the login.
  ASSERT_EQ(server.control("drop_acks 4 1"), "OK");
  SendLogin();
  ASSERT_TRUE(listener.waitFor("login 0"));
  EXPECT_EQ(session->sentCount(), 1u);  // the login request is still unacknowledged
  Advance(3);
  ASSERT_TRUE(server.waitFor(command::kLogin, 2));
  auto logins = server.receivedWith(command::kLogin);
  EXPECT_EQ(logins[0], logins[1]);  // the same datagram again
  Sync();
  EXPECT_EQ(session->sentCount(), 0u);
  // The resent request has been acknowledged, so another 3 s must not bring a third.
  Advance(3);
  Sync();
  EXPECT_EQ(server.count(command::kLogin), 2);
  // The request reached the server twice, yet the listener hears of the login once.
  EXPECT_EQ(Calls("login 0"), 1);
  EXPECT_NE(ReadFileBytes(dir / "socket.log").find("** cmd:4 attempts:1"), std::string::npos);
}

TEST_F(ServerTest, ReplyAfterTimeOutIsStillHandled) {
  Connect();
  ASSERT_EQ(server.control("hold 4"), "OK");
  SendLogin();
  ASSERT_TRUE(server.waitFor(command::kLogin, 1));
  Sync();  // the server's acknowledgement is in
  Advance(4);
  Sync();
  EXPECT_EQ(Calls("login 9"), 0);  // not yet: more than 4 s must pass
  Advance(1);
  ASSERT_TRUE(listener.waitFor("login 9"));
  EXPECT_EQ(server.count(command::kLogin), 1);  // acknowledged, never resent
  // The late reply still counts: the listener gets "login 0" after the "login 9" of the same
  // request.
  ASSERT_EQ(server.control("release 4"), "OK");
  ASSERT_TRUE(listener.waitFor("login 0"));
  EXPECT_TRUE(session->loggedIn());
}

TEST_F(ServerTest, HeartbeatLossLeadsToReconnect) {
  Connect();
  SendLogin();
  ASSERT_TRUE(listener.waitFor("login 0"));
  // After 15 s the session sends a heartbeat, command 6.
  Advance(15);
  ASSERT_TRUE(server.waitFor(command::kHeartbeat, 1));
  Sync();
  EXPECT_EQ(session->sentCount(), 0u);  // acknowledged

  ASSERT_EQ(server.control("drop_acks 6 -1"), "OK");
  Advance(15);
  ASSERT_TRUE(server.waitFor(command::kHeartbeat, 2));
  // The second heartbeat stays unacknowledged and is sent again after 3, 6 and 9 s, so the server
  // counts 1 + 1 + 3 = 5. Waiting for each one keeps two advances from falling into one pass of
  // the session.
  for (int sent = 3; sent <= 5; ++sent) {
    Advance(3);
    ASSERT_TRUE(server.waitFor(command::kHeartbeat, sent));
  }
  // At 12 s there is no further resend; the connection is given up instead, and the count stays at
  // 5.
  Advance(3);
  ASSERT_TRUE(listener.waitFor("connect 1"));
  EXPECT_FALSE(session->connected());
  EXPECT_FALSE(session->loggedIn());
  EXPECT_EQ(server.count(command::kHeartbeat), 5);

  // The host reconnects.
  ASSERT_EQ(server.control("drop_acks 6 0"), "OK");
  ASSERT_TRUE(session->startConnectRetry());
  // The count is 2 because the "connect 0" of the first connection is still in the record.
  ASSERT_TRUE(listener.waitFor("connect 0", 2));
  EXPECT_TRUE(session->connected());
  EXPECT_TRUE(session->receiveThreadRunning());
  Advance(15);
  ASSERT_TRUE(server.waitFor(command::kHeartbeat, 6));
  auto beats = server.receivedWith(command::kHeartbeat);
  // A heartbeat is a bare header, and it must carry the session id got by reconnecting.
  EXPECT_EQ(beats.back().size(), kHeaderSize);
  EXPECT_EQ(GetU32(&beats.back()[kOffSessionId]), session->sessionId());
  std::string log = ReadFileBytes(dir / "socket.log");
  EXPECT_NE(log.find("Heartbit lost."), std::string::npos);
  EXPECT_NE(log.find("Connect retry..."), std::string::npos);
}

// UnloadSocket on the host thread while the receive thread waits on that thread in a send.
TEST_F(ServerTest, UnloadReleasesAWaitingSendAndJoinsTheThreads) {
  Connect();
  // Held before the push, or the send would return at once and leave nothing to release.
  host->holdSends(true);
  ASSERT_EQ(server.control("push 0x2001 00000001"), "OK");
  ASSERT_TRUE(host->waitForWaitingSend());
  // shutdown has to release the waiting send before it joins the receive thread: that thread
  // cannot end while it is in the send, so joining first would leave both waiting.
  auto done = std::async(std::launch::async, [&] { session->shutdown(); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(session->receiveThreadRunning());
  EXPECT_FALSE(socket.isOpen());
}
