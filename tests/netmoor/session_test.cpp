// The session engine over a fake socket and a fake clock: acknowledgements, resends, time-outs,
// reassembly, duplicates and the random session values.
#include "clientapi/udp_session.h"

#include <gtest/gtest.h>

#include <future>
#include <random>

#include "support/test_support.h"
#include "tests/netmoor/fake_host.h"
#include "tests/netmoor/session_fakes.h"

using namespace netmoor;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;

namespace {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logger.setFilePath(dir / "socket.log");
    session = std::make_unique<UDPSession>(logger, socket, clock, 42);
    session->setListener(&listener);
    session->setCommandHandler(&handler);
    session->setConnectHooks(&hooks);
    session->setHost(host);
    session->setServer("127.0.0.1", 2345);
  }
  void TearDown() override { session->shutdown(); }

  // A connection attempt answered by the server, which assigns client and session ids.
  void Connect(uint32_t serverSession = 0x12345678, uint32_t client = 777) {
    ASSERT_FALSE(session->notePending(command::kConnect));
    ASSERT_TRUE(session->connect(L"Corvel 1", 21));
    auto request = socket.sentWith(command::kConnect).back();
    Feed(ServerDatagram(0, request.sessionId, request.sequence, command::kAck));
    ASSERT_EQ(session->sentCount(), 0u);
    Feed(ServerDatagram(client, serverSession, 100, command::kConnect, 1, 0, {0, 0, 0, 0, 0, 1, 0, 2}));
    ASSERT_TRUE(session->connected());
    socket.clearSent();
  }
  void Feed(const std::vector<uint8_t>& d) { session->processDatagram(d.data(), d.size()); }
  // A datagram of the current session.
  std::vector<uint8_t> Server(uint16_t seq, uint16_t cmd, uint16_t count = 1, uint16_t index = 0,
                              const std::vector<uint8_t>& body = {}) {
    return ServerDatagram(session->clientId(), session->sessionId(), seq, cmd, count, index, body);
  }
  std::vector<std::pair<int, int>> Acks() {
    std::vector<std::pair<int, int>> out;
    for (auto& p : socket.sentWith(command::kAck)) out.emplace_back(p.sequence, p.fragmentIndex);
    return out;
  }
  std::string Log() { return ReadFileBytes(dir / "socket.log"); }
  int Count(const std::string& text) {
    std::string log = Log();
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  TempDir dir;
  Logger logger;
  FakeClock clock;
  FakeSocket socket;
  RecordingListener listener;
  RecordingHandler handler;
  FakeHooks hooks;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::unique_ptr<UDPSession> session;
};

}  // namespace

TEST_F(SessionTest, ConnectRequestCarriesLocalValuesAndTheReplyAssignsIds) {
  ASSERT_FALSE(session->notePending(command::kConnect));
  ASSERT_TRUE(session->connect(L"Corvel 1", 21));
  auto sent = socket.sentWith(command::kConnect);
  ASSERT_EQ(sent.size(), 1u);
  auto& request = sent[0];
  EXPECT_EQ(request.clientId, 0u);
  EXPECT_EQ(request.sessionId, session->sessionId());
  EXPECT_EQ(request.read32(), 0x0100007Fu);  // on the wire 01 00 00 7f: the last octet first
  EXPECT_EQ(request.read16(), 0x3930);
  EXPECT_EQ(request.readString(), "Corvel 1");
  EXPECT_EQ(request.read16(), 21);
  ASSERT_EQ(hooks.jobs.size(), 1u);
  EXPECT_EQ(hooks.jobs[0].second, 21);

  // The reply comes with the server's session id, which only a connect reply may do.
  Feed(ServerDatagram(555, 0xABCDEF01, 9, command::kConnect, 1, 0, {0, 0}));
  EXPECT_TRUE(session->connected());
  EXPECT_EQ(session->clientId(), 555u);
  EXPECT_EQ(session->sessionId(), 0xABCDEF01u);
  EXPECT_EQ(session->pendingCount(), 0u);
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"connect 0"});
  EXPECT_EQ(Acks(), (std::vector<std::pair<int, int>>{{9, 0}}));
  EXPECT_EQ(socket.sentWith(command::kAck)[0].sessionId, 0xABCDEF01u);

  // A failed connect reply, to the next attempt.
  session->disconnect();
  ASSERT_TRUE(session->connect(L"Corvel 1", 21));
  Feed(ServerDatagram(555, 0xABCDEF02, 10, command::kConnect, 1, 0, {0, 3}));
  EXPECT_FALSE(session->connected());
  EXPECT_EQ(listener.calls().back(), "connect 1");
}

// One datagram from the server's address must not take the session over: a connect reply is
// taken only for a connect of ours not yet answered, and any reply only for a request of ours.
TEST_F(SessionTest, RepliesNothingAwaitsAreDroppedUnacknowledged) {
  // No connect sent yet.
  Feed(ServerDatagram(666, 0x0BADBAD0, 50, command::kConnect, 1, 0, {0, 0}));
  EXPECT_FALSE(session->connected());
  EXPECT_EQ(session->clientId(), 0u);
  EXPECT_TRUE(socket.sent().empty());

  Connect(0x12345678, 777);
  // A second connect reply, with or without the session's id.
  for (uint32_t id : {0x0BADBAD0u, 0x12345678u}) {
    Feed(ServerDatagram(666, id, 51, command::kConnect, 1, 0, {0, 0}));
    EXPECT_EQ(session->sessionId(), 0x12345678u);
    EXPECT_EQ(session->clientId(), 777u);
  }
  // Replies to requests never sent, in the session's own id: the SMS-centre session (which would
  // rewrite the gateway's settings), a login, a profile; a split one is not even held.
  Feed(Server(52, command::kSmcSession, 1, 0, {0, 0, 0, 1, 'x', 0, 1, 0, 1, 'k', 0, 21}));
  Feed(Server(53, command::kLogin, 1, 0, {0, 0, 0, 0, 0, 9, 0}));
  Feed(Server(54, command::kGetInfo, 1, 0, {0, 0}));
  Feed(Server(55, command::kSmcSession, 2, 0, {0, 0}));
  EXPECT_EQ(session->partialCount(), 0u);
  // A logout the server did not send by itself (status 2) is a reply too.
  Feed(Server(56, command::kLogout, 1, 0, {0, 0}));
  EXPECT_TRUE(handler.messages().empty());
  EXPECT_TRUE(Acks().empty());
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"connect 0"});
  EXPECT_EQ(Count("Unexpected reply 7 dropped."), 2);

  // Server messages need no request.
  Feed(Server(57, command::kHello, 1, 0, {0, 0, 0, 0, 0, 1}));
  Feed(Server(58, command::kLogout, 1, 0, {0, 2}));
  EXPECT_EQ(handler.messages().size(), 2u);
}

TEST_F(SessionTest, EachRequestTakesOneReplyEvenAfterItsTimeOut) {
  Connect();
  session->send(session->newRequest(command::kSmcSession));
  session->send(session->newRequest(command::kSmcSession));
  EXPECT_EQ(session->awaitingCount(command::kSmcSession), 2);
  // A heartbeat and a message list of ours await nothing.
  session->send(session->newRequest(command::kHeartbeat));
  session->send(session->newRequest(0x2007));
  EXPECT_EQ(session->awaitingCount(command::kHeartbeat), 0);
  EXPECT_EQ(session->awaitingCount(0x2007), 0);

  Feed(Server(60, command::kSmcSession, 1, 0, {0, 1}));
  Feed(Server(60, command::kSmcSession, 1, 0, {0, 1}));  // its duplicate: acknowledged again only
  // A reply after its request timed out is still taken.
  clock.advanceSeconds(UDPSession::kPendingLifetimeSec + 1);
  session->timeoutSweep();
  Feed(Server(61, command::kSmcSession, 1, 0, {0, 1}));
  Feed(Server(62, command::kSmcSession, 1, 0, {0, 1}));
  EXPECT_EQ(handler.messages().size(), 2u);
  EXPECT_EQ(Acks(), (std::vector<std::pair<int, int>>{{60, 0}, {60, 0}, {61, 0}}));
  EXPECT_EQ(session->awaitingCount(command::kSmcSession), 0);

  // A request of the last connection awaits nothing in the next.
  session->send(session->newRequest(command::kSmcSession));
  session->disconnect();
  Connect();
  EXPECT_EQ(session->awaitingCount(command::kSmcSession), 0);
  EXPECT_EQ(session->awaitingCount(command::kConnect), 0);
}

TEST_F(SessionTest, SessionValuesComeFromTheSeededRandomSource) {
  auto ids = [](uint64_t seed) {
    Logger quiet;
    FakeClock c;
    FakeSocket s;
    UDPSession one(quiet, s, c, seed);
    std::vector<uint32_t> values;
    for (int i = 0; i < 3; ++i) {
      s.close();
      one.connect(L"", 0);
      UDPInPacket p = s.sentWith(command::kConnect).back();
      EXPECT_EQ(p.sessionId & 0x80000000u, 0u);
      EXPECT_GE(p.sequence, 1);
      EXPECT_LE(p.sequence, 0x8000);
      values.push_back(p.sessionId);
      values.push_back(p.sequence);
    }
    return values;
  };
  EXPECT_EQ(ids(7), ids(7));
  EXPECT_NE(ids(7), ids(8));
  auto v = ids(9);
  EXPECT_NE(v[0], v[2]);  // each attempt has a new session id
}

TEST_F(SessionTest, ARequestIsTrackedBeforeItIsSent) {
  Connect();
  // The server acknowledges before the send call has even returned.
  socket.onSend = [&](const std::vector<uint8_t>& d) {
    UDPInPacket p(d.data(), d.size());
    if (p.command != command::kAck) Feed(Server(p.sequence, command::kAck, 1, p.fragmentIndex));
  };
  auto request = session->newRequest(command::kLogout);
  session->send(std::move(request));
  EXPECT_EQ(session->sentCount(), 0u);

  std::string text(2500, 't');
  auto big = session->newRequest(0x100A);
  big->writeString(std::string_view(text));
  session->send(std::move(big));
  EXPECT_EQ(socket.sentWith(0x100A).size(), 3u);
  EXPECT_EQ(session->sentCount(), 0u);
}

TEST_F(SessionTest, AcknowledgementsRemoveOnlyTheirOwnFragment) {
  Connect();
  std::string text(1500, 't');
  auto big = session->newRequest(0x100A);
  const uint16_t seq = big->sequence();
  big->writeString(std::string_view(text));
  session->send(std::move(big));
  ASSERT_EQ(session->sentCount(), 2u);
  Feed(Server(seq + 1, command::kAck, 1, 0));  // unknown sequence
  Feed(Server(seq, command::kAck, 1, 5));      // unknown fragment
  auto stranger = Server(seq, command::kAck, 1, 0);
  PutU32(stranger.data() + kOffSessionId, session->sessionId() + 1);
  Feed(stranger);  // another session's
  EXPECT_EQ(session->sentCount(), 2u);
  Feed(Server(seq, command::kAck, 1, 1));
  EXPECT_EQ(session->sentCount(), 1u);
  Feed(Server(seq, command::kAck, 1, 0));
  EXPECT_EQ(session->sentCount(), 0u);
  EXPECT_TRUE(Acks().empty());  // acknowledgements are never acknowledged
}

TEST_F(SessionTest, ThreeFragmentsInAnyOrderAreHandledOnceWhenComplete) {
  Connect();
  std::vector<uint8_t> body;
  for (int i = 0; i < 2500; ++i) body.push_back(static_cast<uint8_t>(i * 7));
  auto piece = [&](int i) {
    std::size_t from = i * kMaxBodyPerDatagram, to = std::min(body.size(), from + kMaxBodyPerDatagram);
    return Server(300, 0x2001, 3, i, std::vector<uint8_t>(body.begin() + from, body.begin() + to));
  };
  Feed(piece(2));
  Feed(piece(0));
  Feed(piece(0));  // a repeated fragment changes nothing
  EXPECT_TRUE(handler.messages().empty());
  EXPECT_EQ(session->partialCount(), 1u);
  Feed(piece(1));
  ASSERT_EQ(handler.messages().size(), 1u);
  EXPECT_EQ(handler.messages()[0].body, body);
  EXPECT_EQ(session->partialCount(), 0u);
  EXPECT_EQ(Acks(), (std::vector<std::pair<int, int>>{{300, 2}, {300, 0}, {300, 0}, {300, 1}}));
  EXPECT_EQ(Count("new packet actived"), 1);
  EXPECT_EQ(Count("Packed"), 1);

  // The whole message again: acknowledged, not handled.
  socket.clearSent();
  for (int i : {0, 1, 2}) Feed(piece(i));
  EXPECT_EQ(handler.messages().size(), 1u);
  EXPECT_EQ(Acks(), (std::vector<std::pair<int, int>>{{300, 0}, {300, 1}, {300, 2}}));
  EXPECT_EQ(session->partialCount(), 0u);
}

TEST_F(SessionTest, MalformedFragmentsAreDroppedWithoutAcknowledgement) {
  Connect();
  std::vector<uint8_t> b(10, 1);
  Feed(Server(400, 0x2001, 3, 3, b));  // index beyond count
  Feed(Server(400, 0x2001, 3, 0, b));
  Feed(Server(400, 0x2001, 4, 1, b));  // count disagrees with the first fragment
  Feed(Server(400, 0x2001, 3, 1, b));
  Feed(Server(400, 0x2001, 3, 2, b));
  EXPECT_EQ(Acks(), (std::vector<std::pair<int, int>>{{400, 0}, {400, 1}, {400, 2}}));
  ASSERT_EQ(handler.messages().size(), 1u);
  EXPECT_EQ(handler.messages()[0].body.size(), 30u);

  // Too many fragments for one message.
  Feed(Server(401, 0x2001, UDPSession::kMaxFragments + 1, 0, b));
  EXPECT_EQ(session->partialCount(), 0u);
}

TEST_F(SessionTest, PartialMessagesAreCappedAndDroppedWhenStale) {
  Connect();
  std::vector<uint8_t> b(kMaxBodyPerDatagram, 2);
  for (uint16_t s = 0; s < UDPSession::kMaxPartialMessages + 5; ++s) Feed(Server(500 + s, 0x2001, 2, 0, b));
  EXPECT_EQ(session->partialCount(), UDPSession::kMaxPartialMessages);
  EXPECT_EQ(Acks().size(), UDPSession::kMaxPartialMessages);  // the refused ones are not acknowledged

  // No request is pending, yet the sweep drops them after their ten seconds.
  clock.advanceSeconds(10);
  session->timeoutSweep();
  EXPECT_EQ(session->partialCount(), UDPSession::kMaxPartialMessages);
  clock.advanceSeconds(1);
  session->timeoutSweep();
  EXPECT_EQ(session->partialCount(), 0u);
  EXPECT_EQ(Count("erase packet"), static_cast<int>(UDPSession::kMaxPartialMessages));
  // A new fragment of a dropped message starts over.
  Feed(Server(500, 0x2001, 2, 1, b));
  EXPECT_EQ(session->partialCount(), 1u);
}

TEST_F(SessionTest, DuplicatesAreAcknowledgedAgainButHandledOnce) {
  Connect();
  Feed(Server(600, 0x1003, 1, 0, {0, 4, 0, 0}));
  Feed(Server(600, 0x1003, 1, 0, {0, 4, 0, 0}));
  EXPECT_EQ(handler.messages().size(), 1u);
  EXPECT_EQ(Acks(), (std::vector<std::pair<int, int>>{{600, 0}, {600, 0}}));
  EXPECT_EQ(Count("seq 600 is ignored"), 1);

  // The seen set ages, so the sequence can come round again on a long connection.
  clock.advanceSeconds(UDPSession::kSeenLifetimeSec);
  Feed(Server(600, 0x1003));
  EXPECT_EQ(handler.messages().size(), 1u);
  clock.advanceSeconds(1);
  Feed(Server(600, 0x1003));
  EXPECT_EQ(handler.messages().size(), 2u);

  // A new connection attempt forgets every sequence.
  session->disconnect();
  Connect();
  Feed(Server(600, 0x1003));
  EXPECT_EQ(handler.messages().size(), 3u);
}

TEST_F(SessionTest, ForeignSessionsShortDatagramsAndHeartbeats) {
  Connect();
  auto foreign = Server(700, 0x1003);
  PutU32(foreign.data() + kOffSessionId, 1);
  Feed(foreign);
  std::vector<uint8_t> small(21, 0);
  Feed(small);
  EXPECT_TRUE(Acks().empty());
  EXPECT_EQ(Count("recv too small packet "), 1);

  Feed(Server(701, command::kHeartbeat));  // 22 bytes: acknowledged, nothing else
  EXPECT_EQ(Acks(), (std::vector<std::pair<int, int>>{{701, 0}}));
  EXPECT_TRUE(handler.messages().empty());
}

TEST_F(SessionTest, UnansweredRequestTimesOutAndIsNoLongerResent) {
  Connect();
  ASSERT_FALSE(session->notePending(command::kLogin));
  EXPECT_TRUE(session->notePending(command::kLogin));  // one entry per key
  session->send(session->newRequest(command::kLogin));
  clock.advanceSeconds(3);
  session->timeoutSweep();
  session->resendSweep();
  EXPECT_EQ(socket.sentWith(command::kLogin).size(), 2u);
  clock.advanceSeconds(1);  // 4 s: not yet
  session->timeoutSweep();
  EXPECT_TRUE(listener.calls().size() == 1);
  clock.advanceSeconds(1);  // 5 s
  session->timeoutSweep();
  session->resendSweep();
  EXPECT_EQ(listener.calls().back(), "login 9");
  EXPECT_EQ(session->pendingCount(), 0u);
  EXPECT_EQ(session->sentCount(), 0u);
  clock.advanceSeconds(10);
  session->resendSweep();
  EXPECT_EQ(socket.sentWith(command::kLogin).size(), 2u);
  EXPECT_EQ(Count("Login request timeout"), 1);

  // The other keys with a time-out message; a key without one expires quietly.
  for (uint32_t key : {uint32_t{command::kConnect}, uint32_t{command::kChangeInfo}, uint32_t{command::kChangePassword},
                       uint32_t{command::kGetInfo}, uint32_t{0x1009}})
    session->notePending(key);
  clock.advanceSeconds(5);
  session->timeoutSweep();
  auto calls = listener.calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"connect 9", "changeinfo 9", "password 9", "userinfo failed"}));
  EXPECT_EQ(session->pendingCount(), 0u);
}

TEST_F(SessionTest, RequestsAreSentFourTimesThenGivenUp) {
  Connect();
  session->setLoggedIn(true);
  session->send(session->newRequest(command::kLogout));
  session->send(session->newRequest(command::kHeartbeat));
  for (int i = 0; i < 5; ++i) {
    clock.advanceSeconds(3);
    session->resendSweep();
  }
  EXPECT_EQ(socket.sentWith(command::kLogout).size(), 4u);
  EXPECT_EQ(socket.sentWith(command::kHeartbeat).size(), 4u);
  EXPECT_EQ(session->sentCount(), 0u);
  EXPECT_EQ(listener.calls().back(), "connect 1");
  EXPECT_FALSE(session->connected());
  EXPECT_FALSE(session->loggedIn());
  EXPECT_EQ(Count("Heartbit lost."), 1);
  EXPECT_EQ(Count("** cmd:6 attempts:4"), 1);
}

TEST_F(SessionTest, HeartbeatOnlyWhileConnected) {
  socket.waitCapMs = 0;
  session->receivePass();  // not connected, no socket
  clock.advanceSeconds(15);
  session->receivePass();
  EXPECT_TRUE(socket.sentWith(command::kHeartbeat).empty());
  Connect();
  clock.advanceSeconds(15);
  session->receivePass();
  session->receivePass();
  auto beats = socket.sentWith(command::kHeartbeat);
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_EQ(beats[0].length(), kHeaderSize);
}

TEST_F(SessionTest, FailedSocketOpenTellsTheHostAtOnce) {
  socket.openSucceeds = false;
  ASSERT_FALSE(session->notePending(command::kConnect));
  EXPECT_FALSE(session->connect(L"v", 1));
  auto events = host->events(event::kConnection);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].sent);
  EXPECT_EQ(events[0].lparam, 1);
  EXPECT_EQ(session->pendingCount(), 0u);
  EXPECT_TRUE(socket.sent().empty());
  EXPECT_TRUE(hooks.jobs.empty());
}

TEST_F(SessionTest, DisconnectClearsTheSession) {
  Connect();
  session->setLoggedIn(true);
  session->send(session->newRequest(command::kLogout));
  session->notePending(command::kLogin);
  clock.advanceSeconds(5);
  session->disconnect();
  EXPECT_FALSE(session->connected());
  EXPECT_FALSE(session->loggedIn());
  EXPECT_FALSE(socket.isOpen());
  EXPECT_EQ(session->sentCount(), 0u);
  EXPECT_EQ(listener.calls().back(), "login 9");  // the sweep ran
  EXPECT_EQ(Count("Disconnected from server"), 1);
}

// Random and malformed datagrams: nothing crashes, memory stays bounded, and the session still
// works afterwards.
TEST_F(SessionTest, RandomDatagramsNeitherCrashNorGrow) {
  Connect();
  handler.onMessage = [](UDPInPacket& m) {
    // Read every field kind until the end, as the real handlers do.
    while (m.remaining()) {
      m.read16();
      m.readString();
      m.read64();
      char field[20];
      m.readString(field, sizeof field);
    }
  };
  std::mt19937 random(12345);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  std::size_t maxPartials = 0, maxBytes = 0;
  for (int i = 0; i < 60000; ++i) {
    std::vector<uint8_t> d(pick(1100));
    for (auto& b : d) b = static_cast<uint8_t>(random());
    if (d.size() >= kHeaderSize && pick(4) != 0) {
      // Mostly of this session, with small sequence, count and index ranges to hit reassembly.
      PutU32(d.data() + kOffSessionId, session->sessionId());
      PutU16(d.data() + kOffSequence, static_cast<uint16_t>(pick(64)));
      PutU16(d.data() + kOffCommand, static_cast<uint16_t>(pick(3) == 0 ? pick(8) : 0x1000 + pick(12)));
      PutU16(d.data() + kOffFragmentCount, static_cast<uint16_t>(pick(5) == 0 ? random() : pick(6)));
      PutU16(d.data() + kOffFragmentIndex, static_cast<uint16_t>(pick(5) == 0 ? random() : pick(7)));
    }
    if (d.size() >= kHeaderSize && GetU16(d.data() + kOffCommand) == command::kConnect) continue;
    Feed(d);
    maxPartials = std::max(maxPartials, session->partialCount());
    maxBytes = std::max(maxBytes, session->partialBytes());
    if (i % 500 == 0) {
      clock.advanceSeconds(3);
      session->timeoutSweep();
      session->resendSweep();
      socket.clearSent();
    }
  }
  EXPECT_LE(maxPartials, UDPSession::kMaxPartialMessages);
  EXPECT_LE(maxBytes, UDPSession::kMaxPartialMessages * UDPSession::kMaxMessageBytes);
  clock.advanceSeconds(11);
  session->timeoutSweep();
  EXPECT_EQ(session->partialCount(), 0u);
  EXPECT_TRUE(session->connected());
  std::size_t before = handler.messages().size();
  Feed(Server(60000, 0x1003));
  EXPECT_EQ(handler.messages().size(), before + 1);
}

// The host thread unloads while a Netmoor thread waits on that very thread in a send: stopping
// releases the send, and every thread is joined.
TEST_F(SessionTest, ShutdownReleasesAWaitingHostSendAndJoinsThreads) {
  socket.openSucceeds = false;  // the connect thread will tell the host synchronously
  host->holdSends(true);
  ASSERT_TRUE(session->startConnect(3));
  ASSERT_TRUE(host->waitForWaitingSend());
  auto done = std::async(std::launch::async, [&] { session->shutdown(); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(session->receiveThreadRunning());
  EXPECT_FALSE(session->startConnect(3));  // stopped for good
  auto events = host->events(event::kConnection);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].released);
}

TEST_F(SessionTest, OneReceiveThreadPerLoadJoinedAtShutdown) {
  ASSERT_TRUE(session->startConnect(3));
  ASSERT_TRUE(socket.waitForSent(command::kConnect, 1));
  for (std::size_t attempt = 2; attempt <= 3; ++attempt) {
    clock.advanceSeconds(5);
    session->timeoutSweep();  // the connect key expires, so a retry may start
    ASSERT_TRUE(session->startConnectRetry());
    ASSERT_TRUE(socket.waitForSent(command::kConnect, attempt));
  }
  session->shutdown();
  EXPECT_FALSE(session->receiveThreadRunning());
  EXPECT_EQ(Count("Listener thread created."), 1);
  EXPECT_EQ(Count("Connect retry..."), 2);
}

// Results and log copies reach the host with the session lock released: a host thread that
// calls into the session meanwhile is not blocked.
TEST_F(SessionTest, HostIsReachedWithoutTheSessionLock) {
  auto probe = [this] {
    auto other = std::async(std::launch::async, [this] { return session->pendingCount(); });
    if (other.wait_for(lindro::test::kEventDeadline) != std::future_status::ready) std::abort();  // deadlock
  };
  struct ProbingListener : RecordingListener {
    std::function<void()> probe;
    void onLogin(int result) override {
      probe();
      RecordingListener::onLogin(result);
    }
  } probing;
  probing.probe = probe;
  session->setListener(&probing);
  auto debug = std::make_shared<FakeHost>();
  int copies = 0;
  debug->onSend = [&](const FakeHost::Message&) {
    probe();
    ++copies;
  };
  logger.setDebugWindow(debug);
  session->notePending(command::kLogin);
  clock.advanceSeconds(5);
  session->timeoutSweep();
  EXPECT_EQ(probing.calls(), std::vector<std::string>{"login 9"});
  EXPECT_GE(copies, 1);
  logger.setDebugWindow(nullptr);
  session->setListener(&listener);
}
