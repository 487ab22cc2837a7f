// The simulator in process: its message thread, its clocks and its control socket.
#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "control_client.h"
#include "control_protocol.h"
#include "platform/devnotice/devnotice.h"
#include "platform/msgwin/manual_loop.h"
#include "platform/runtime/unique_fd.h"
#include "simulator.h"
#include "support/test_support.h"

using namespace phonesim;

namespace phonesim {
// Has to stand in the namespace of Message, where googletest finds it by argument-dependent
// lookup; failed comparisons then show the type and parameter instead of raw bytes.
inline void PrintTo(const Message& message, std::ostream* out) {
  *out << "(" << message.type << ", " << message.parameter << ")";
}
}  // namespace phonesim
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Joining must quote whatever splitting would otherwise break up or lose: spaces, tabs, quotes,
// backslashes and the empty word.
TEST(ControlProtocol, WordsSurviveQuoting) {
  const std::vector<std::string> words = {"ring", "555 1234", "", "say \"hi\"", "back\\slash", "plain", "tab\there"};
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(words)), words);
  EXPECT_EQ(SplitCommandLine("  ring  5551234\t\"Jane Doe\" 3 \r\n"),
            (std::vector<std::string>{"ring", "5551234", "Jane Doe", "3"}));
  // A quote may open inside a word and does not end it, so the three pieces make one word.
  EXPECT_EQ(SplitCommandLine("a\"b c\"d"), (std::vector<std::string>{"ab cd"}));
  EXPECT_EQ(SplitCommandLine(""), std::vector<std::string>{});
  // An unclosed quote gives no result at all, which differs from the empty list an empty line
  // gives.
  EXPECT_FALSE(SplitCommandLine("ring \"open"));
}

// A window on a hand-pumped loop that keeps what the adapter posts to it.
class SimulatorTest : public ::testing::Test {
 protected:
  SimulatorTest()
      : window(loop, [this](platform::msgwin::MessageId message, platform::msgwin::WParam type,
                            platform::msgwin::LParam parameter) {
          // Other messages of the window are left out, so the tests can compare the whole list
          // exactly.
          if (message == kDeviceMessage) received.push_back({static_cast<int32_t>(type), static_cast<int32_t>(parameter)});
          return 0;
        }) {}

  // Pumps until the condition holds, waiting for the simulator's threads within a deadline.
  bool PumpUntil(const std::function<bool()>& condition) {
    // Measured on the real clock, because the simulator's threads run in real time though the loop
    // is pumped by hand. The condition is tested before the deadline, so work that arrives at the
    // last moment still counts, and the bounded wait lets the deadline be noticed when nothing is
    // posted.
    const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
    for (;;) {
      loop.Pump();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.WaitForWork(100ms);
    }
  }
  // Leaves the messages in place, so a following Take still returns them. One that arrived earlier
  // satisfies it at once; a test that waits for a fresh message of the same type has to Take
  // first.
  bool Received(int32_t type) {
    return PumpUntil([&] {
      for (const Message& m : received)
        if (m.type == type) return true;
      return false;
    });
  }
  // Pumps what is already posted but does not wait. It is complete after a Control answer, since a
  // command's messages are posted before it; otherwise call Received first.
  std::vector<Message> Take() {
    loop.Pump();
    return std::exchange(received, {});
  }
  // A command as the tool sends it; the answer's text after "ok", or "error: ...".
  std::string Control(const std::vector<std::string>& words) {
    // Blocks the test's thread until the answer comes. That works without pumping because the
    // simulator answers from a thread of its own.
    const ControlAnswer answer = SendControlLine(JoinCommandLine(words));
    return answer.ok ? answer.text : "error: " + answer.text;
  }

  // Declared first, so the isolated folders exist before anything else here and outlast it; the
  // control socket is found through them.
  lindro::test::IsolatedFolders folders;
  platform::msgwin::ManualLoop loop;
  std::vector<Message> received;
  // Declared last because its handler writes to received: it is built after the list and the loop
  // and destroyed before them.
  platform::msgwin::MessageWindow window;
};

TEST_F(SimulatorTest, AttachesAndAnswersCommandsFromItsOwnThread) {
  Simulator sim(window.port());
  ASSERT_TRUE(Received(kAttached));
  EXPECT_EQ(Take(), (std::vector<Message>{{kAttached, 1}}));
  EXPECT_EQ(sim.SendCommand(0, 0, nullptr), 1);
  EXPECT_EQ(sim.SendCommand(9, 0, nullptr), 1);
  // The report is the later of the two messages, so once it is here the line's message is too.
  ASSERT_TRUE(Received(kStateReport));
  EXPECT_EQ(Take(), (std::vector<Message>{{kLineTaken, 0}, {kStateReport, kReportLineHeld}}));
  EXPECT_EQ(sim.ReadStatus(), kReportLineHeld);
}

TEST_F(SimulatorTest, ControlRingsWithCallerIdOnTheManualClock) {
  Simulator sim(window.port());
  ASSERT_TRUE(Received(kAttached));
  Take();
  EXPECT_EQ(Control({"clock", "manual"}).rfind("manual ", 0), 0u);
  EXPECT_EQ(Control({"ring", "5551234", "Jane Doe", "2"}), "");
  // What a command makes happen is posted before its answer.
  EXPECT_EQ(Take(), (std::vector<Message>{{kRing, 0}}));
  // With the default timing the caller ID comes 2000 ms after the ring starts: nothing at 1999,
  // and one millisecond more brings it. On the manual clock, wait moves the time just as advance
  // does.
  EXPECT_EQ(Control({"advance", "1999"}), "");
  EXPECT_EQ(Take(), std::vector<Message>{});
  EXPECT_EQ(Control({"wait", "1"}), "");
  EXPECT_EQ(Take(), (std::vector<Message>{{kCallerId, 0}}));
  char id[64] = {};
  char name[32] = {};
  ASSERT_EQ(sim.ReadCallId(id), 1);
  ASSERT_EQ(sim.ReadCallerName(name), 1);
  // The caller's number follows eight leading characters in this buffer. Both buffers start
  // zeroed, so the strings end even after a short text.
  EXPECT_EQ(std::string(id + 8), "5551234");
  EXPECT_EQ(std::string(name), "Jane Doe");

  const std::string state = Control({"state"});
  EXPECT_NE(state.find("call: ringing\n"), std::string::npos) << state;
  EXPECT_NE(state.find("name: Jane Doe\n"), std::string::npos) << state;
  EXPECT_NE(state.find("clock: manual "), std::string::npos) << state;

  EXPECT_EQ(Control({"lift"}), "");
  EXPECT_EQ(Control({"hangup"}), "");
  EXPECT_EQ(Control({"advance", "1000"}), "");
  EXPECT_EQ(Take(), (std::vector<Message>{{kHandsetLifted, 0}, {kPeerHangUp, 0}}));
  // A word of digits is dialled one digit at a time, and the hash counts as a digit; record is
  // reported as a key, under another message type.
  EXPECT_EQ(Control({"key", "12", "#", "record"}), "");
  EXPECT_EQ(Take(), (std::vector<Message>{{kDigitDialled, 1}, {kDigitDialled, 2}, {kDigitDialled, kKeyHash}, {kKey, kKeyRecord}}));
  EXPECT_EQ(Control({"unplug"}), "");
  EXPECT_EQ(Control({"plug"}), "");
  EXPECT_EQ(Take(), (std::vector<Message>{{kDetached, 0}, {kAttached, 1}}));
}

// The cable is announced as the system announces a USB device, after the adapter's own message,
// so that its driver has that first; a window taken away hears nothing, a new one hears the
// adapter report itself.
TEST_F(SimulatorTest, TheCableIsAnnouncedAfterTheAdaptersOwnMessage) {
  // Puts the system's announcement into the same list as the adapter's messages, so that one
  // comparison shows their order.
  constexpr int32_t kAnnounced = 1000;
  // The listener keeps its own copy of the port, so it goes on posting after the simulator's is
  // taken away. The lambda is mutable because posting takes a pointer to a non-const port.
  platform::devnotice::Listener listener([port = window.port()](platform::devnotice::Change change) mutable {
    MessagePortPost(&port, kDeviceMessage, kAnnounced, change == platform::devnotice::Change::kAdded ? 1 : 0);
  });
  Simulator sim(window.port());
  ASSERT_TRUE(Received(kAttached));
  Take();
  EXPECT_EQ(Control({"unplug"}), "");
  // The command's answer does not vouch for the announcement, which is therefore waited for.
  ASSERT_TRUE(Received(kAnnounced));
  EXPECT_EQ(Take(), (std::vector<Message>{{kDetached, 0}, {kAnnounced, 0}}));

  sim.Unbind();
  EXPECT_FALSE(sim.bound());
  EXPECT_EQ(Control({"plug"}), "");
  // Shows that the plugging in was carried out though the adapter had no window to tell; the ring
  // that follows leaves no message either.
  ASSERT_TRUE(Received(kAnnounced));
  EXPECT_EQ(Control({"ring", "5551234"}), "");
  EXPECT_EQ(Take(), (std::vector<Message>{{kAnnounced, 1}}));
  sim.Bind(window.port());
  // Binding posts the adapter's report before it returns, so no wait is needed. The call already
  // ringing is not told again.
  EXPECT_EQ(Take(), (std::vector<Message>{{kAttached, 1}}));
}

TEST_F(SimulatorTest, ControlRefusesWhatItCannotDo) {
  Simulator sim(window.port());
  // Each case pairs a command with a piece of the expected reason. They share one simulator and
  // count on its starting state: real clock, plugged in, handset on hook and no call. A command
  // that succeeded here could change the outcome of those after it.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"bogus"}, "unknown command"},
      {{}, "no command"},
      {{"ring"}, "wrong number of arguments"},
      {{"ring", "1", "A", "0"}, "number of rings"},
      {{"ring", "1", "A", "x"}, "number of rings"},
      {{"ring", "1 2"}, "caller's number"},
      {{"ring", "1", "date=12"}, "8 digits"},
      {{"advance", "5"}, "clock is real"},
      {{"replace"}, "already on hook"},
      {{"answer"}, "no call"},
      {{"key", "x"}, "unknown key"},
      {{"key", "code:256"}, "key code"},
      {{"set", "codepage", "1"}, "code page"},
      {{"set", "ring-on", "0"}, "ring-on"},
      {{"set", "volume", "3"}, "unknown setting"},
      {{"far-end", "maybe"}, "far end"},
      {{"clock", "fast"}, "real or manual"},
      {{"plug"}, "already plugged"},
  };
  for (const auto& [words, reason] : cases) {
    const std::string answer = Control(words);
    EXPECT_EQ(answer.rfind("error: ", 0), 0u) << JoinCommandLine(words) << ": " << answer;
    EXPECT_NE(answer.find(reason), std::string::npos) << JoinCommandLine(words) << ": " << answer;
  }
  EXPECT_NE(Control({"help"}).find("ring <number>"), std::string::npos);
  // Sent as a raw line, because JoinCommandLine would escape the quote and make the line valid.
  EXPECT_EQ(SendControlLine("ring \"open").text, "a quote is not closed");
}

TEST_F(SimulatorTest, CallerNamesInTheChosenCodePageCutAtWholeCharacters) {
  Simulator sim(window.port());
  EXPECT_EQ(Control({"clock", "manual"}).substr(0, 6), "manual");
  EXPECT_EQ(Control({"set", "codepage", "936"}), "");
  // Six bytes of UTF-8 become four in GBK. The driver's side reads the GBK bytes, while the state
  // command still answers in UTF-8.
  EXPECT_EQ(Control({"ring", "1", "\xe5\xbc\xa0\xe4\xb8\x89", "1"}), "");  // two Chinese characters
  EXPECT_EQ(Control({"advance", "2000"}), "");
  char name[32] = {};
  ASSERT_EQ(sim.ReadCallerName(name), 1);
  EXPECT_EQ(std::string(name), "\xd5\xc5\xc8\xfd");  // as GBK
  EXPECT_NE(Control({"state"}).find("name: \xe5\xbc\xa0\xe4\xb8\x89\n"), std::string::npos);

  EXPECT_EQ(Control({"hangup"}), "");
  // Sixteen characters need 32 bytes in GBK, but the 32-byte buffer also holds the terminator.
  // Fifteen take 30, and half of the next one must not fill the byte left over.
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "\xe5\xbc\xa0";
  EXPECT_EQ(Control({"ring", "2", sixteen, "1"}), "");
  EXPECT_EQ(Control({"advance", "2000"}), "");
  ASSERT_EQ(sim.ReadCallerName(name), 1);
  EXPECT_EQ(std::string(name).size(), 30u);  // 15 characters: the 16th would not fit whole
}

TEST_F(SimulatorTest, RealClockRunsTheCadenceByItself) {
  Simulator sim(window.port());
  ASSERT_TRUE(Received(kAttached));
  // With 20 ms of ring and 30 of silence the second ring starts at 50 ms. The caller ID's delay is
  // shortened as well so that it still falls between the two rings.
  EXPECT_EQ(Control({"set", "ring-on", "20"}), "");
  EXPECT_EQ(Control({"set", "ring-off", "30"}), "");
  EXPECT_EQ(Control({"set", "caller-id-delay", "25"}), "");
  EXPECT_EQ(Control({"ring", "42", "A", "2"}), "");
  // The attach message is not taken beforehand, so it counts as the first of the four.
  EXPECT_TRUE(PumpUntil([&] { return received.size() >= 4; }));
  EXPECT_EQ(received, (std::vector<Message>{{kAttached, 1}, {kRing, 0}, {kCallerId, 0}, {kRing, 0}}));
}

// In a soak the program's clock runs fast, and the line's real clock with it: its waits and its
// cadence take that much less real time.
TEST_F(SimulatorTest, ARealClockRunsAsFastAsItsScale) {
  Simulator sim(window.port(), 100);
  ASSERT_TRUE(Received(kAttached));
  Take();
  const auto started = std::chrono::steady_clock::now();
  // The line's defaults: a second of ring, four of silence; caller ID after the first ring.
  EXPECT_EQ(Control({"ring", "42", "A", "2"}), "");
  // Waits 100000 ms of the line's time, about one second of real time at this scale, and long
  // enough for both rings.
  EXPECT_EQ(Control({"wait", "100000"}), "");
  const auto real = std::chrono::steady_clock::now() - started;
  // A hundred seconds unscaled: far past what a busy machine adds to the one it takes.
  EXPECT_LT(real, lindro::test::kEventDeadline) << "a hundred seconds of the line at 100 times take one";
  EXPECT_TRUE(PumpUntil([&] { return received.size() >= 3; }));
  // Only the first three messages are compared. The minimum keeps resize from filling a shorter
  // list with default messages, which would blur the failure.
  received.resize(std::min<size_t>(received.size(), 3));
  EXPECT_EQ(received, (std::vector<Message>{{kRing, 0}, {kCallerId, 0}, {kRing, 0}}));
  const std::string clock = Control({"clock"});
  ASSERT_EQ(clock.rfind("real ", 0), 0u) << clock;
  // Skips the five characters of "real " and reads the line's time, which must include the whole
  // wait although only about a second passed.
  EXPECT_GE(std::stoll(clock.substr(5)), 100000) << clock;
}

TEST_F(SimulatorTest, OneSimulatorPerRuntimeFolderAndItsSocketGoesWithIt) {
  fs::path socket;
  {
    Simulator sim(window.port());
    socket = sim.controlPath();
    EXPECT_EQ(socket, ControlSocketPath());
    // The mask leaves just the permission bits; the socket is open to its owner alone.
    EXPECT_EQ(fs::status(socket).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The refusal comes from the constructor while the first simulator still lives. The scope then
    // ends it, and its socket file must go with it.
    EXPECT_THROW(Simulator second(window.port()), std::system_error);
  }
  EXPECT_FALSE(fs::exists(socket));
  EXPECT_THROW(SendControlLine("state"), std::system_error);
}

TEST_F(SimulatorTest, SocketLeftByAProcessThatDiedIsReplaced) {
  // Bound and closed without removing the file: what a process that died leaves behind.
  {
    platform::runtime::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = ControlSocketPath().string();
    // Strictly smaller, so that a terminating zero remains after the copy, which brings none
    // itself; the address was zeroed above.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ASSERT_TRUE(fs::exists(ControlSocketPath()));
  // A socket file with nobody listening must not count as a running simulator, so this constructor
  // may not throw. The command after it shows that the new socket answers.
  Simulator sim(window.port());
  EXPECT_EQ(Control({"far-end", "busy"}), "");
}

}  // namespace
