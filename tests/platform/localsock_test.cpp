/*
 * Drives the datagram endpoints through real Unix sockets: a receiver binds a socket file in the
 * runtime folder and a sender reaches it by port number alone. Each test builds its
 * IsolatedFolders before it touches an endpoint, because the endpoint's path lies inside that
 * folder. Most tests send first and receive afterwards on the same thread, which works because the
 * kernel queues datagrams until they are read. The later tests add a second process under another
 * user, and a receiver thread that passes datagrams on to a message window.
 */
#include "platform/localsock/localsock.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/msgwin/manual_loop.h"
#include "platform/msgwin/message_port.h"
#include "platform/runtime/runtime_dir.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace ls = platform::localsock;
namespace mw = platform::msgwin;
using lindro::test::IsolatedFolders;
using namespace std::chrono_literals;

namespace {

// The second-instance hand-over: the 32-bit little-endian integer 1234.
const std::string kBringToFront("\xd2\x04\x00\x00", 4);

// The zeroed struct and the copy limit of one less than sun_path keep the path terminated; a
// longer path would be cut without an error.
sockaddr_un AddressOf(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Copies at most four bytes over a zero, so a short datagram leaves the remaining bytes zero: on a
// little-endian machine the single byte 05 gives 5, and an empty datagram gives 0.
std::int32_t CommandOf(std::string_view datagram) {
  std::int32_t command = 0;
  std::memcpy(&command, datagram.data(), std::min<std::size_t>(4, datagram.size()));
  return command;
}

TEST(LocalDatagram, TravelsUnchangedThroughASocketInTheRuntimeFolder) {
  IsolatedFolders folders;
  ls::DatagramReceiver receiver(ls::kCommandPort);
  EXPECT_EQ(receiver.path(), folders.runtime() / "port-6588");
  struct stat st {};
  ASSERT_EQ(::lstat(receiver.path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The explicit length keeps the embedded zero bytes; without it the string would end after the
  // first byte.
  std::string progress("\x04\x00\x00\x00\xff\xff\xff\xff", 8);
  // The empty string must come back as a received empty datagram, which is distinct from the
  // nullopt that Receive gives when it has nothing to return.
  for (const std::string& bytes : {kBringToFront, progress, std::string(), std::string(128, '\0')}) {
    ASSERT_TRUE(ls::SendDatagram(ls::kCommandPort, bytes));
    EXPECT_EQ(receiver.Receive(), bytes);
  }
}

TEST(LocalDatagram, IsCutAtTheReceiversLength) {
  IsolatedFolders folders;
  ls::DatagramReceiver receiver(ls::kCommandPort, 128);
  std::string longer(200, 'x');
  // Index 127 is the last byte that fits in 128, so the marker shows a cut made one byte too
  // early. The other 72 bytes are lost, yet the send still reports success.
  longer[127] = 'y';
  ASSERT_TRUE(ls::SendDatagram(ls::kCommandPort, longer));
  EXPECT_EQ(receiver.Receive(), longer.substr(0, 128));
}

TEST(LocalDatagram, ArrivesFromAnotherProcess) {
  IsolatedFolders folders;
  ls::DatagramReceiver receiver(ls::kUpdaterPort);
  EXPECT_EQ(lindro::test::RunProcess({LINDRO_PLATFORM_TEST_HELPER, "send", "7598", "050000003930000000"}), 0);
  EXPECT_EQ(receiver.Receive(), std::string("\x05\x00\x00\x00\x39\x30\x00\x00\x00", 9));
}

TEST(LocalDatagram, SendingWithoutAReceiverFailsWithoutWaiting) {
  IsolatedFolders folders;
  std::error_code error;
  EXPECT_FALSE(ls::SendDatagram(ls::kCommandPort, kBringToFront, &error));
  EXPECT_TRUE(error);
  {
    ls::DatagramReceiver receiver(ls::kCommandPort);
    receiver.Close();
    EXPECT_FALSE(fs::exists(receiver.path())) << "a closed endpoint is removed";
    EXPECT_FALSE(ls::SendDatagram(ls::kCommandPort, kBringToFront, &error));
    EXPECT_EQ(receiver.Receive(), std::nullopt);
  }
  // A full queue refuses instead of blocking the sender.
  ls::DatagramReceiver receiver(ls::kCommandPort);
  // The cap only keeps the loop finite if the queue never refuses; a count below it proves that a
  // refused send ended the loop, and error then holds that refusal.
  int sent = 0;
  while (ls::SendDatagram(ls::kCommandPort, std::string(1024, 'q'), &error) && sent < 100000) ++sent;
  EXPECT_LT(sent, 100000);
  EXPECT_EQ(error, std::errc::resource_unavailable_try_again);
}

TEST(LocalDatagram, AStaleSocketFileIsReplacedButALiveReceiverIsNot) {
  IsolatedFolders folders;
  fs::path path = ls::EndpointPath(ls::kCommandPort);
  {
    // What a process that died leaves behind: a bound socket file with nobody reading.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    // Binding creates the socket file and closing the descriptor does not remove it, so the path
    // stays occupied when the receiver below starts.
    sockaddr_un address = AddressOf(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  ls::DatagramReceiver receiver(ls::kCommandPort);
  ASSERT_TRUE(ls::SendDatagram(ls::kCommandPort, kBringToFront));
  EXPECT_EQ(receiver.Receive(), kBringToFront);

  EXPECT_THROW(ls::DatagramReceiver second(ls::kCommandPort), std::system_error);
  ASSERT_TRUE(ls::SendDatagram(ls::kCommandPort, kBringToFront)) << "the first receiver keeps its endpoint";
  EXPECT_EQ(receiver.Receive(), kBringToFront);
}

TEST(LocalDatagram, InterruptEndsAWaitingReceive) {
  IsolatedFolders folders;
  ls::DatagramReceiver receiver(ls::kCommandPort);
  // Starts with a value, so that nullopt at the end can only have come from Receive.
  std::optional<std::string> result = "unset";
  std::thread waiting([&] { result = receiver.Receive(); });
  // May run before the thread has entered Receive, so the interrupt has to hold for a wait that
  // has not begun yet.
  receiver.Interrupt();
  waiting.join();
  EXPECT_EQ(result, std::nullopt);
  // The receiver stays usable.
  ASSERT_TRUE(ls::SendDatagram(ls::kCommandPort, kBringToFront));
  EXPECT_EQ(receiver.Receive(), kBringToFront);
}

// The sender connects while it may still reach the folder, then becomes another user and sends:
// the kernel stamps the datagram with the new user, and the receiver must drop it.
TEST(LocalDatagram, ADatagramFromAnotherUserIsDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  IsolatedFolders folders;
  ls::DatagramReceiver receiver(ls::kCommandPort);
  sockaddr_un address = AddressOf(receiver.path());

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on every path, so the destructors of its copies of folders and
  // receiver never run and cannot disturb the parent's endpoint.
  if (child == 0) {
    // Exit codes tell the parent which step failed: 2 connect, 3 change of user, 4 send. The group
    // is changed before the user, since giving up root first would take away the right to change
    // the group.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    // Raw system calls: only this thread exists in the child.
    if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 || ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
      ::_exit(3);
    const char foreign[] = "\xd2\x04\x00\x00";
    ::_exit(::send(fd, foreign, 4, 0) == 4 ? 0 : 4);
  }
  int status = 0;
  // Waiting for the child to end puts its datagram in the queue ahead of the one sent below.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this system does not let the test change its user";
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's datagram was not sent";

  // 6666, unlike the 1234 sent by the child, so the comparison shows which datagram arrived. One
  // Receive call must skip the first and return the second.
  std::string mine("\x0a\x1a\x00\x00", 4);
  ASSERT_TRUE(ls::SendDatagram(ls::kCommandPort, mine));
  EXPECT_EQ(receiver.Receive(), mine) << "the other user's datagram came first and must have been dropped";
  EXPECT_EQ(receiver.droppedCount(), 1u);
}

// The listener's shape: a receiver thread that turns datagrams into messages for a window owned by
// another thread, and stops on a command.
TEST(LocalDatagram, AReceiverThreadPostsToAMessageWindowAndStopsOnCommand) {
  IsolatedFolders folders;
  mw::ManualLoop loop;
  std::vector<std::int32_t> commands;
  mw::MessageWindow window(loop, [&](mw::MessageId m, mw::WParam w, mw::LParam) {
    EXPECT_EQ(m, 0x911u);
    commands.push_back(static_cast<std::int32_t>(w));
    return mw::LResult{0};
  });
  MessagePort port = window.port();
  // Written on the listener's thread before each post and read here only after the posted messages
  // have arrived.
  std::thread::id receivedOn;
  ls::ReceiverThread listener(
      ls::kCommandPort,
      [&](std::string_view datagram) {
        receivedOn = std::this_thread::get_id();
        std::int32_t command = CommandOf(datagram);
        // Posted before the return value is decided, so the stop command 6234 reaches the window
        // too. The unsigned cast is undone by the window's handler, so a negative command would
        // survive the trip.
        MessagePortPost(&port, 0x911, static_cast<std::uint32_t>(command), 0);
        return command != 6234;
      },
      128);
  EXPECT_TRUE(listener.running());
  for (std::int32_t command : {1234, 8887, 6234}) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &command, 4);
    ASSERT_TRUE(ls::SendDatagram(ls::kCommandPort, bytes));
  }
  auto deadline = std::chrono::steady_clock::now() + 20s;
  // Waits in short slices until all three commands are in; at the deadline the loop ends and the
  // comparison below fails instead of hanging.
  while (commands.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    loop.WaitForWork(100ms);
    loop.Pump();
  }
  EXPECT_EQ(commands, (std::vector<std::int32_t>{1234, 8887, 6234}));
  EXPECT_NE(receivedOn, std::this_thread::get_id());
  // The handler's false has already ended the receiving, so Stop must also cope with a listener
  // that finished by itself.
  listener.Stop();
  EXPECT_FALSE(listener.running());
  EXPECT_FALSE(ls::SendDatagram(ls::kCommandPort, kBringToFront)) << "the endpoint is closed after the stop command";
}

TEST(LocalDatagram, AReceiverThreadIsStoppedAndJoinedByItsOwner) {
  IsolatedFolders folders;
  {
    // This handler never asks to stop, so leaving the scope is what has to end the thread and
    // release the endpoint.
    ls::ReceiverThread listener(ls::kCommandPort, [](std::string_view) { return true; });
    EXPECT_TRUE(listener.running());
  }
  // The endpoint can be bound again at once.
  ls::DatagramReceiver again(ls::kCommandPort);
  ASSERT_TRUE(ls::SendDatagram(ls::kCommandPort, kBringToFront));
  EXPECT_EQ(again.Receive(), kBringToFront);
}

}  // namespace
