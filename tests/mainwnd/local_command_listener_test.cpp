/*
 * Checks how local datagrams are read and what the listener makes of them. The first tests decode
 * byte strings directly. The fixture then sends real datagrams to the command port, where the
 * listener's thread takes them, and turns a manual loop until the resulting callbacks, window
 * messages or timer ticks have filled the fixture's counters and lists. Nothing arrives in those
 * lists unless the loop runs, so each expectation about them follows a RunUntil. The last test
 * takes the receiving side itself and checks the bytes of the updater notices.
 */
#include "mainwnd/local_command_listener.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/localsock/localsock.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"

namespace mw = platform::msgwin;
namespace drv = Logic::Phone::Driver;
using namespace std::chrono_literals;

namespace {

// A datagram as the senders lay it out: command, first parameter, then a value or text.
std::string Datagram(int32_t command, int16_t first = 0, std::string rest = {}) {
  // Six bytes of header: the command at offset 0 and the first parameter at offset 4, both in the
  // machine's byte order. Whatever is in `rest` therefore starts at offset 6.
  std::string bytes(6, '\0');
  std::memcpy(bytes.data(), &command, 4);
  std::memcpy(bytes.data() + 4, &first, 2);
  return bytes + rest;
}
std::string Value(int16_t value) { return std::string(reinterpret_cast<const char*>(&value), 2); }

TEST(LocalCommandDatagram, FieldsAreReadWithinTheBuffer) {
  // The two bytes of Value(0) sit at offset 6 and the number at offset 8, so the same datagram
  // yields `second` and `text8`. Commands without a second value have their text at offset 6,
  // which is `text6`.
  LocalCommand c = ReadLocalCommand(Datagram(8887, 14, Value(0) + "013812345678"));
  EXPECT_EQ(c.command, 8887);
  EXPECT_EQ(c.first, 14);
  EXPECT_EQ(c.second, 0);
  EXPECT_EQ(c.text8, "013812345678");

  // A text without a zero byte ends at the end of the 128-byte buffer; what is longer is cut.
  c = ReadLocalCommand(Datagram(5234, 1, std::string(200, 'x')));
  // Six header bytes and 200 characters make 206 bytes, of which 128 are kept: 128 - 6 = 122 for
  // the text at offset 6 and 128 - 8 = 120 for the one at offset 8.
  EXPECT_EQ(c.text6, std::string(122, 'x'));
  EXPECT_EQ(c.text8, std::string(120, 'x'));
  // The explicit length 5 keeps the zero byte inside the string; without it the literal would end
  // at "42" and the cut at the zero would not be tested.
  EXPECT_EQ(ReadLocalCommand(Datagram(5234, -1, std::string("42\0zz", 5))).text6, "42");
  // 0xD2 + 0x04 * 256 = 210 + 1024 = 1234: the bytes that a short datagram lacks count as zero.
  EXPECT_EQ(ReadLocalCommand(std::string("\xD2\x04", 2)).command, 1234);
  EXPECT_EQ(ReadLocalCommand("").command, 0);
  EXPECT_EQ(ReadLocalCommand(Datagram(5234, -1)).first, -1);
}

TEST(LocalCommandDatagram, InjectedEventsCarryCodeValueKeyNumberAndTime) {
  std::tm received{};
  // std::tm counts years from 1900 and months from 0, so 124 and 2 have to come out as 2024 and 3
  // below.
  received.tm_year = 124, received.tm_mon = 2, received.tm_mday = 3, received.tm_hour = 9, received.tm_min = 5,
  received.tm_sec = 7;
  // The trailing p must come out as a capital P in the event's number.
  drv::Event e = MakeInjectedEvent(ReadLocalCommand(Datagram(8887, 14, Value(0) + "013812345678p")), received);
  EXPECT_EQ(e.code, drv::EventIncomingNumber);
  EXPECT_FALSE(e.flag);
  EXPECT_EQ(e.number, "013812345678P");
  EXPECT_EQ(e.dateTime, (drv::EventDateTime{2024, 3, 3, 9, 5, 7}));

  // Here the value is 11: it sets the flag because it is not zero, is kept as the state value, and
  // selects the key '*'.
  e = MakeInjectedEvent(ReadLocalCommand(Datagram(8887, 12, Value(11) + "99")), received);
  EXPECT_EQ(e.code, drv::EventKey);
  EXPECT_TRUE(e.flag);
  EXPECT_EQ(e.stateValue, 11);
  EXPECT_EQ(e.key.character(), '*');
  EXPECT_EQ(e.number, "") << "only a caller ID carries a number";
}

class ListenerTest : public ::testing::Test {
 protected:
  ListenerTest() {
    LocalCommandListener::Targets targets;
    // These callbacks change plain fields without a lock, so the listener has to run them on the
    // loop's thread, the one on which RunUntil reads them.
    targets.bringToFront = [this] { ++fronts; };
    targets.postDeviceEvent = [this](const drv::Event& event) { posted.push_back(event); };
    // A fixed time lets a test work out the expected date of an event.
    targets.clock = [] { return std::time_t(1700000000); };
    listener = std::make_unique<LocalCommandListener>(window, std::move(targets));
    window.RegisterMessage(kNetProgressMessage, [this](mw::WParam code, std::unique_ptr<MessagePayload>) {
      progress.push_back(static_cast<int32_t>(code));
    });
    window.RegisterMessage(WM_REMOTE_REQUEST, [this](mw::WParam kind, std::unique_ptr<MessagePayload> payload) {
      auto* text = dynamic_cast<RemoteRequestText*>(payload.get());
      requests.emplace_back(static_cast<int32_t>(kind), text ? text->text : L"<none>");
    });
    window.RegisterTimer(kShutdownTimer, [this] {
      // The timer is ended at its first tick, so one shutdown command counts as one shutdown
      // however long the loop runs on.
      window.KillTimer(kShutdownTimer);
      ++shutdowns;
    });
  }

  static bool Send(const std::string& bytes) {
    return platform::localsock::SendDatagram(platform::localsock::kCommandPort, bytes);
  }
  // Runs the loop until `done` holds, the datagrams being handled on the listener's thread.
  bool RunUntil(const std::function<bool()>& done) {
    // The wait gives the other thread real time, while Advance moves the loop's own clock for the
    // timers. If every wait lasts its full 10ms, the limit is 30 seconds of real time and 3
    // seconds of loop time.
    for (int i = 0; i < 3000 && !done(); ++i) {
      loop.WaitForWork(10ms);
      loop.Advance(1ms);
    }
    return done();
  }

  lindro::test::IsolatedFolders folders;
  mw::ManualLoop loop;
  MainMessageWindow window{loop};
  // Declared after the loop and the window, so it is destroyed before both of them.
  std::unique_ptr<LocalCommandListener> listener;
  int fronts = 0, shutdowns = 0;
  std::vector<drv::Event> posted;
  std::vector<int32_t> progress;
  std::vector<std::pair<int32_t, std::wstring>> requests;
};

TEST_F(ListenerTest, DatagramsBecomeWorkOnTheGuiThread) {
  ASSERT_TRUE(listener->Start());
  ASSERT_TRUE(Send(Datagram(8887, 14, Value(0) + "013812345678")));
  ASSERT_TRUE(Send(Datagram(8887, 13, Value(1))));
  // Four bytes with the command 1234 and no parameters are enough to bring the window to the
  // front.
  ASSERT_TRUE(Send(std::string("\xD2\x04\x00\x00", 4)));
  ASSERT_TRUE(Send(Datagram(3234)));
  ASSERT_TRUE(Send(Datagram(5234, 2, "5551234")));
  ASSERT_TRUE(Send(Datagram(4321)));  // not a command: ignored
  ASSERT_TRUE(RunUntil([&] { return posted.size() == 2 && fronts == 1 && progress.size() == 1 && requests.size() == 1; }));

  EXPECT_EQ(posted[0].code, drv::EventIncomingNumber);
  EXPECT_EQ(posted[0].number, "013812345678");
  EXPECT_FALSE(posted[0].flag);
  std::tm local{};
  // The same time as the fixture's clock, converted with localtime_r, so that the expected date
  // fits any time zone the test runs in.
  const std::time_t when = 1700000000;
  ::localtime_r(&when, &local);
  EXPECT_EQ(posted[0].dateTime.year, local.tm_year + 1900);
  EXPECT_EQ(posted[0].dateTime.month, local.tm_mon + 1);
  EXPECT_EQ(posted[0].dateTime.day, local.tm_mday);
  EXPECT_EQ(posted[1].code, drv::EventIncomingRing);
  EXPECT_EQ(progress, std::vector<int32_t>{kNetProgressStartDownload});
  EXPECT_EQ(requests[0], (std::pair<int32_t, std::wstring>{2, L"5551234"}));
  EXPECT_EQ(shutdowns, 0);
  EXPECT_TRUE(listener->running());
}

// A caller's number with control characters is refused: the event never reaches the phone logic.
TEST_F(ListenerTest, AnInjectedCallerNumberWithControlCharactersIsRefused) {
  ASSERT_TRUE(listener->Start());
  ASSERT_TRUE(Send(Datagram(8887, 14, Value(0) + "0138\x1b[2J\a")));
  ASSERT_TRUE(Send(Datagram(8887, 14, Value(0) + "013812345678")));
  ASSERT_TRUE(RunUntil([&] { return !posted.empty(); }));
  // The refused datagram was sent first, so the second one's arrival with a count of one shows
  // that the first left nothing behind.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].number, "013812345678");
}

TEST_F(ListenerTest, TheStopCommandClosesTheEndpoint) {
  ASSERT_TRUE(listener->Start());
  ASSERT_TRUE(Send(Datagram(6234)));
  ASSERT_TRUE(RunUntil([&] { return !listener->running(); }));
  EXPECT_FALSE(Send(std::string("\xD2\x04\x00\x00", 4))) << "nobody receives after the stop";
  EXPECT_EQ(shutdowns, 0);
}

TEST_F(ListenerTest, TheShutdownCommandStopsListeningAndArmsTheShutdownTimer) {
  ASSERT_TRUE(listener->Start());
  ASSERT_TRUE(Send(Datagram(2234)));
  ASSERT_TRUE(RunUntil([&] { return shutdowns == 1; }));
  EXPECT_FALSE(listener->running());
  EXPECT_FALSE(Send(Datagram(8887, 15, Value(0))));
}

// The sender connects while it may still reach the folder, then becomes another user and sends.
TEST_F(ListenerTest, ADatagramFromAnotherUserIsDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  ASSERT_TRUE(listener->Start());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = platform::localsock::EndpointPath(platform::localsock::kCommandPort).string();
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // Built before the fork: the listener's thread is running, and a child forked from a threaded
  // process must not rely on the heap.
  const std::string foreign = Datagram(8887, 13, Value(1));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The group changes before the user, because without root the child could no longer change its
  // group. It leaves through _exit, so no test cleanup runs twice, and its code names the failed
  // step: 2 connect, 3 identity, 4 send.
  if (child == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    // Raw system calls: only this thread exists in the child.
    if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 || ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
      ::_exit(3);
    ::_exit(::send(fd, foreign.data(), foreign.size(), 0) == static_cast<ssize_t>(foreign.size()) ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this system does not let the test change its user";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Sent after the child has ended, so the other user's datagram is already ahead of this one.
  ASSERT_TRUE(Send(Datagram(8887, 15, Value(0))));
  ASSERT_TRUE(RunUntil([&] { return !posted.empty(); }));
  ASSERT_EQ(posted.size(), 1u) << "the other user's event came first and must have been dropped";
  EXPECT_EQ(posted[0].code, drv::EventPeerHangUp);
}

TEST_F(ListenerTest, AnEndpointThatIsTakenLeavesTheProgramWithoutLocalCommands) {
  platform::localsock::DatagramReceiver other(platform::localsock::kCommandPort);
  EXPECT_FALSE(listener->Start());
  EXPECT_FALSE(listener->running());
}

TEST(UpdaterNotice, ProgressOfTheDownloadGoesOutAsEightBytes) {
  lindro::test::IsolatedFolders folders;
  // The receiver must exist before the notices go out; they then wait in its socket until they are
  // read.
  platform::localsock::DatagramReceiver updater(platform::localsock::kUpdaterPort);
  SendUpdaterNotice(4, 123456);
  SendUpdaterNotice(7, 1);  // kept, not sent
  SendUpdaterNotice(5, -2);
  // 123456 is 0x0001E240, which is 40 E2 01 00 with the low byte first. The length 8 is needed
  // because of the zero bytes.
  EXPECT_EQ(updater.Receive(), std::string("\x04\x00\x00\x00\x40\xE2\x01\x00", 8));
  // The second datagram read is already notice 5, which proves that nothing was sent for notice 7.
  // The value -2 goes out as FE FF FF FF.
  EXPECT_EQ(updater.Receive(), std::string("\x05\x00\x00\x00\xFE\xFF\xFF\xFF", 8));
}

}  // namespace
