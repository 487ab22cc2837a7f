// The built simulator library and tool as the program and people use them: the library loaded by
// the adapter driver through the program folder's description file, and lindro-phonesim ringing
// the line of this running process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "logic/driver/device_registry.h"
#include "logic/driver/qv_driver.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"

using namespace Logic::Phone::Driver;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path Library() { return lindro::test::DistDir() / "libLindroPhoneSim.so"; }
std::string Tool() { return (lindro::test::DistDir() / "lindro-phonesim").string(); }

// Runs lindro-phonesim; its exit status, and its output in *output.
int Phonesim(const std::vector<std::string>& arguments, std::string* output = nullptr) {
  std::vector<std::string> argv{Tool()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return lindro::test::RunProcess(argv, output);
}

TEST(PhonesimLibrary, ExportsExactlyTheNineEntryPoints) {
  std::string output;
  ASSERT_EQ(lindro::test::RunProcess({"nm", "-D", "--defined-only", Library().string()}, &output), 0);
  std::set<std::string> exported;
  std::istringstream lines(output);
  std::string address, type, name;
  while (lines >> address >> type >> name) exported.insert(name);
  EXPECT_EQ(exported, (std::set<std::string>{"InitQVUsb", "SendCmd", "ReadStatus", "SetDTMFDialTime", "EndQVUsb", "ReadCallId",
                                             "ReadCIDName", "TestInitQVUsb", "UsbPnpDector"}));
}

TEST(PhonesimLibrary, EntryPointsWithoutTheDriver) {
  lindro::test::IsolatedFolders folders;
  platform::msgwin::ManualLoop loop;
  std::vector<std::pair<uintptr_t, intptr_t>> received;
  platform::msgwin::MessageWindow window(loop, [&](platform::msgwin::MessageId message, platform::msgwin::WParam type,
                                                   platform::msgwin::LParam parameter) {
    if (message == QVDriver::kDeviceMessage) received.emplace_back(type, parameter);
    return 0;
  });
  std::string error;
  std::optional<DriverLibraryBinding> binding = LoadDriverLibrary(Library().string(), &error);
  ASSERT_TRUE(binding) << error;
  ASSERT_TRUE(binding->ReadStatus && binding->SetDTMFDialTime && binding->TestInitQVUsb && binding->UsbPnpDector);

  EXPECT_EQ(binding->SendCmd(9, 0, nullptr), 0);  // not started
  EXPECT_EQ(binding->TestInitQVUsb(), 1);
  EXPECT_EQ(binding->InitQVUsb(0, nullptr), 0);
  MessagePort port = window.port();
  ASSERT_NE(binding->InitQVUsb(0, &port), 0);
  EXPECT_TRUE(fs::exists(folders.runtime() / "LindroPhoneSim.sock"));
  ASSERT_TRUE(loop.WaitForWork(lindro::test::kEventDeadline));
  loop.Pump();
  EXPECT_EQ(received, (std::vector<std::pair<uintptr_t, intptr_t>>{{1, 1}}));
  EXPECT_EQ(binding->ReadStatus(), 0);
  EXPECT_EQ(binding->SendCmd(0, 0, nullptr), 1);
  EXPECT_EQ(binding->ReadStatus(), 2);
  EXPECT_EQ(binding->SetDTMFDialTime(80, 80), 1);
  EXPECT_EQ(binding->SetDTMFDialTime(0, 80), 0);
  EXPECT_EQ(binding->UsbPnpDector(), 1);
  char buffer[64] = {};
  EXPECT_EQ(binding->ReadCallId(buffer), 0);  // no call yet
  EXPECT_EQ(binding->ReadCIDName(buffer), 0);

  EXPECT_EQ(binding->EndQVUsb(), 1);
  EXPECT_EQ(binding->EndQVUsb(), 0);
  EXPECT_EQ(binding->SendCmd(9, 0, nullptr), 0);
  EXPECT_EQ(binding->ReadStatus(), -1);
  ReleaseDriverLibrary(*binding);
}

// A window that keeps the adapter's device messages (type, parameter).
struct DeviceWindow {
  explicit DeviceWindow(platform::msgwin::ManualLoop& loop)
      : window(loop, [this](platform::msgwin::MessageId message, platform::msgwin::WParam type,
                            platform::msgwin::LParam parameter) {
          if (message == QVDriver::kDeviceMessage) received.emplace_back(type, parameter);
          return 0;
        }) {}
  std::vector<std::pair<uintptr_t, intptr_t>> Take() { return std::exchange(received, {}); }

  std::vector<std::pair<uintptr_t, intptr_t>> received;
  platform::msgwin::MessageWindow window;
};

// The adapter is a device, not the driver's: released, it keeps its cable and its line and answers
// its control socket; the next driver finds it as it was and hears it report itself.
TEST(PhonesimLibrary, TheAdapterOutlivesItsDriverAndItsLibrary) {
  lindro::test::IsolatedFolders folders;
  platform::msgwin::ManualLoop loop;
  DeviceWindow first(loop), second(loop);
  const std::pair<uintptr_t, intptr_t> attached{1, 1}, ring{11, 0};
  std::optional<DriverLibraryBinding> binding = LoadDriverLibrary(Library().string());
  ASSERT_TRUE(binding);
  MessagePort port = first.window.port();
  ASSERT_NE(binding->InitQVUsb(0, &port), 0);
  ASSERT_EQ(Phonesim({"clock", "manual"}), 0);
  ASSERT_EQ(Phonesim({"lift"}), 0);
  loop.Pump();
  EXPECT_EQ(first.Take(), (std::vector{attached, std::pair<uintptr_t, intptr_t>{5, 0}}));
  ASSERT_EQ(binding->EndQVUsb(), 1);
  ReleaseDriverLibrary(*binding);

  // Without a driver the person still reaches it; nobody hears it.
  std::string state;
  ASSERT_EQ(Phonesim({"state"}, &state), 0) << "the adapter went with its library";
  EXPECT_NE(state.find("handset: off hook\n"), std::string::npos) << state;
  ASSERT_EQ(Phonesim({"unplug"}), 0);
  ASSERT_EQ(Phonesim({"replace"}), 0);
  loop.Pump();
  EXPECT_TRUE(first.Take().empty());

  // Loaded again while unplugged: the driver starts it, but it reports itself only when plugged in.
  binding = LoadDriverLibrary(Library().string());
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->TestInitQVUsb(), 0);
  port = second.window.port();
  ASSERT_NE(binding->InitQVUsb(0, &port), 0);
  EXPECT_EQ(binding->ReadStatus(), -1);
  ASSERT_EQ(Phonesim({"plug"}), 0);
  loop.Pump();
  EXPECT_EQ(second.Take(), std::vector{attached});
  EXPECT_EQ(binding->ReadStatus(), 0);

  // A second start hands the adapter to the new window as it is.
  ASSERT_EQ(Phonesim({"lift"}), 0);
  port = first.window.port();
  ASSERT_NE(binding->InitQVUsb(0, &port), 0);
  EXPECT_EQ(binding->ReadStatus(), 3);
  ASSERT_EQ(Phonesim({"replace"}), 0);
  ASSERT_EQ(Phonesim({"advance", "1000"}), 0);
  ASSERT_EQ(Phonesim({"ring", "5550100", "", "1"}), 0);
  loop.Pump();
  EXPECT_EQ(first.received.front(), attached);
  EXPECT_EQ(first.received.back(), ring);
  EXPECT_EQ(second.Take(), (std::vector{std::pair<uintptr_t, intptr_t>{5, 0}})) << "only until the second start";

  // Another runtime folder has an adapter of its own, fresh.
  {
    lindro::test::IsolatedFolders other;
    ASSERT_NE(binding->InitQVUsb(0, &port), 0);
    ASSERT_EQ(Phonesim({"state"}, &state), 0);
    EXPECT_NE(state.find("call: none\n"), std::string::npos) << state;
    EXPECT_TRUE(fs::exists(other.runtime() / "LindroPhoneSim.sock"));
    EXPECT_FALSE(fs::exists(folders.runtime() / "LindroPhoneSim.sock"));
    EXPECT_EQ(binding->EndQVUsb(), 1);
  }
  ReleaseDriverLibrary(*binding);
}

TEST(PhonesimTool, SaysSoWhenNoSimulatorRuns) {
  lindro::test::IsolatedFolders folders;
  EXPECT_EQ(Phonesim({"state"}), 2);
  EXPECT_EQ(Phonesim({}), 2);
  EXPECT_EQ(Phonesim({"--help"}), 0);
  std::string help;
  EXPECT_EQ(Phonesim({"help"}, &help), 0);
  EXPECT_NE(help.find("ring <number>"), std::string::npos) << help;
  EXPECT_EQ(Phonesim({"key", "1\n2"}), 2);
}

// The program's side: the registry scans the program folder's description files and the adapter
// driver loads the simulator; device events reach the registry's signal.
class PhonesimEndToEnd : public ::testing::Test {
 protected:
  void Start(const fs::path& driverFolder) {
    DeviceRegistryEnvironment environment;
    environment.driverFolder = [driverFolder] { return driverFolder; };
    QVDriverEnvironment driverEnvironment;
    driverEnvironment.loop = &loop.loop();
    environment.factory = std::make_shared<QVDriverFactory>(driverEnvironment);
    environment.startWatchers = [](platform::msgwin::WindowId) { return SystemWatchers{}; };
    environment.loop = &loop.loop();
    registry = std::make_unique<DeviceRegistry>(std::move(environment));
    connection = registry->ConnectDeviceEvent([this](const Event& event) {
      events.push_back(event);
      return true;
    });
    ASSERT_GE(registry->ScanDriverFolder(), 1);
    driver = dynamic_cast<QVDriver*>(registry->FindDriver(Library().string()));
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return registry->CurrentDriver() == driver; }));
    // The state query of the new current device is answered after the connect.
    ASSERT_TRUE(WaitFor(EventStateSync));
  }
  ~PhonesimEndToEnd() override { registry.reset(); }

  bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
    for (;;) {
      loop.Pump();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.WaitForWork(100ms);
    }
  }
  // Waits for an event with the code and takes the events up to it.
  std::optional<Event> WaitFor(int32_t code) {
    std::optional<Event> found;
    PumpUntil([&] {
      for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].code == code) {
          found = events[i];
          events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(i) + 1);
          return true;
        }
      }
      return false;
    });
    return found;
  }

  lindro::test::IsolatedFolders folders;
  platform::msgwin::ManualLoop loop;
  std::unique_ptr<DeviceRegistry> registry;
  QVDriver* driver = nullptr;
  std::vector<Event> events;
  Logic::DeviceEventConnection connection;
};

TEST_F(PhonesimEndToEnd, ToolRingsTheLineWithCallerIdThroughTheRegistry) {
  Start(lindro::test::DistDir() / "Driver");
  EXPECT_TRUE(driver->IsConnected());
  EXPECT_EQ(driver->GetModelName(), L"PhoneSim 100");

  ASSERT_EQ(Phonesim({"clock", "manual"}), 0);
  ASSERT_EQ(Phonesim({"ring", "5551234", "Jane Doe", "3"}), 0);
  ASSERT_TRUE(WaitFor(EventIncomingRing));
  ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
  const std::optional<Event> callerId = WaitFor(EventIncomingNumber);
  ASSERT_TRUE(callerId);
  EXPECT_EQ(callerId->number, "5551234");
  EXPECT_EQ(callerId->name, L"Jane Doe");
  EXPECT_GE(callerId->dateTime.month, 1);
  EXPECT_GT(callerId->dateTime.year, 2000);
  ASSERT_EQ(Phonesim({"advance", "3000"}), 0);
  ASSERT_TRUE(WaitFor(EventIncomingRing));

  std::string state;
  ASSERT_EQ(Phonesim({"state"}, &state), 0);
  EXPECT_NE(state.find("call: ringing\n"), std::string::npos) << state;
  EXPECT_NE(state.find("rings: 2 of 3\n"), std::string::npos) << state;

  // Answered with the handset; the caller hangs up; the handset goes back.
  ASSERT_EQ(Phonesim({"lift"}), 0);
  ASSERT_TRUE(WaitFor(EventHandsetGet));
  ASSERT_EQ(Phonesim({"hangup"}), 0);
  ASSERT_EQ(Phonesim({"advance", "1000"}), 0);
  ASSERT_TRUE(WaitFor(EventPeerHangUp));
  ASSERT_EQ(Phonesim({"replace"}), 0);
  ASSERT_TRUE(WaitFor(EventHandsetRelease));
  EXPECT_EQ(Phonesim({"replace"}), 1);  // refused: already on hook
}

TEST_F(PhonesimEndToEnd, ProgramDialsAndTheFarEndAnswers) {
  Start(lindro::test::DistDir() / "Driver");
  ASSERT_EQ(Phonesim({"clock", "manual"}), 0);
  ASSERT_EQ(Phonesim({"far-end", "wait"}), 0);
  EXPECT_TRUE(driver->HookOff());
  ASSERT_TRUE(WaitFor(EventSelfLineGet));
  EXPECT_TRUE(driver->DialString("5550100"));
  ASSERT_EQ(Phonesim({"advance", "1400"}), 0);  // seven digits of 200 ms
  ASSERT_TRUE(WaitFor(EventDialEnd));
  ASSERT_EQ(Phonesim({"advance", "3000"}), 0);
  std::string state;
  ASSERT_EQ(Phonesim({"state"}, &state), 0);
  EXPECT_NE(state.find("call: ringing back\n"), std::string::npos) << state;
  EXPECT_NE(state.find("number: 5550100\n"), std::string::npos) << state;
  ASSERT_EQ(Phonesim({"answer"}), 0);
  ASSERT_EQ(Phonesim({"state"}, &state), 0);
  EXPECT_NE(state.find("call: connected\n"), std::string::npos) << state;
  EXPECT_TRUE(driver->HangUp());
  ASSERT_TRUE(WaitFor(EventSelfLineRelease));
}

TEST_F(PhonesimEndToEnd, ScenarioReplaysACall) {
  Start(lindro::test::DistDir() / "Driver");
  lindro::test::TempDir temp;
  lindro::test::WriteFileBytes(temp / "call.txt",
                               "# a missed call without caller ID, then one answered\r\n"
                               "clock manual\r\n"
                               "ring - \"\" 1\r\n"
                               "wait 6000\r\n"
                               "\r\n"
                               "ring 5550001 \"Al Bo\" 4\n"
                               "wait 2000\n"
                               "  lift\n"
                               "key 1 #\n"
                               "hangup\n"
                               "wait 1000\n");
  std::string output;
  ASSERT_EQ(Phonesim({"play", (temp / "call.txt").string()}, &output), 0);
  std::vector<int32_t> codes;
  std::vector<Event> callerIds;
  PumpUntil([&] {
    for (const Event& event : std::exchange(events, {})) {
      codes.push_back(event.code);
      if (event.code == EventIncomingNumber) callerIds.push_back(event);
    }
    return !codes.empty() && codes.back() == EventPeerHangUp;
  });
  EXPECT_EQ(codes, (std::vector<int32_t>{EventIncomingRing, EventIncomingRing, EventIncomingNumber, EventHandsetGet,
                                         EventNumberDialled, EventNumberDialled, EventPeerHangUp}));
  ASSERT_EQ(callerIds.size(), 1u);
  EXPECT_EQ(callerIds[0].number, "5550001");
  EXPECT_EQ(callerIds[0].name, L"Al Bo");

  // Paced, the waits take the real time of a clock ten times fast; a pause starts the pace over.
  lindro::test::WriteFileBytes(temp / "paced.txt",
                               "pace 10\nwait 1500\nwait 1500\npause 100\nwait 1000\npace 0\nwait 60000\n");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Phonesim({"play", (temp / "paced.txt").string()}), 0);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(300 + 100 + 100));
  EXPECT_LT(took, std::chrono::seconds(30)) << "the last minute of the manual clock is not paced";
  lindro::test::WriteFileBytes(temp / "fast.txt", "pace 1001\n");
  EXPECT_EQ(Phonesim({"play", (temp / "fast.txt").string()}), 2);

  // A refused line stops the scenario and says where.
  lindro::test::WriteFileBytes(temp / "bad.txt", "state\nlift\n");
  EXPECT_EQ(Phonesim({"play", (temp / "bad.txt").string()}), 1);
  EXPECT_EQ(Phonesim({"play", (temp / "missing.txt").string()}), 2);
}

// A driver that feeds one play step by step reads up to each step's mark; with "on-refusal skip" a
// refused line skips the rest of its step only, and the mark says how many were refused.
TEST_F(PhonesimEndToEnd, MarksEndEachStepAndARefusalSkipsToTheNextMark) {
  Start(lindro::test::DistDir() / "Driver");
  lindro::test::TempDir temp;
  lindro::test::WriteFileBytes(temp / "steps.txt",
                               "on-refusal skip\nmark one\nreplace\nstate\npause 60000\nmark two\n"
                               "lift\nmark three\n");
  std::string output;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Phonesim({"play", (temp / "steps.txt").string()}, &output), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "the skipped pause was slept";
  EXPECT_EQ(output, "mark one 0\nmark two 1\nmark three 0\n");
  std::string state;
  ASSERT_EQ(Phonesim({"state"}, &state), 0);
  EXPECT_NE(state.find("handset: off hook\n"), std::string::npos) << "the step after the refusal was played\n" << state;

  // Without it the first refusal ends the play.
  lindro::test::WriteFileBytes(temp / "stop.txt", "mark one\nlift\nmark two\n");
  EXPECT_EQ(Phonesim({"play", (temp / "stop.txt").string()}, &output), 1);
  EXPECT_EQ(output, "mark one 0\n");
  lindro::test::WriteFileBytes(temp / "wrong.txt", "on-refusal maybe\n");
  EXPECT_EQ(Phonesim({"play", (temp / "wrong.txt").string()}), 2);
}

// The clock's reading in a state report.
long ClockMs(const std::string& state) {
  const size_t at = state.find("clock: manual ");
  return at == std::string::npos ? -1 : std::atol(state.c_str() + at + 14);
}

// "until" moves the clock a step at a time until the state holds a line, or stands and looks in
// real time (step 0); what did not come is refused.
TEST_F(PhonesimEndToEnd, UntilMovesTheClockUntilTheStateHoldsALine) {
  Start(lindro::test::DistDir() / "Driver");
  ASSERT_EQ(Phonesim({"clock", "manual"}), 0);
  lindro::test::TempDir temp;
  struct Case {
    const char* scenario;
    int status;
    long moved;  // ms the clock moved
  } const cases[] = {
      {"until 100 500 handset: off hook\n", 1, 500},
      {"until 100 500 handset: on hook\n", 0, 0},
      {"until 0 50 handset: off hook\n", 1, 0},
      {"lift\nuntil 100 500 handset: off hook\nreplace\n", 0, 0},
      {"until 100 500\n", 2, 0},
      {"until x 500 handset: on hook\n", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    lindro::test::WriteFileBytes(temp / "until.txt", c.scenario);
    std::string state;
    ASSERT_EQ(Phonesim({"state"}, &state), 0);
    const long before = ClockMs(state);
    EXPECT_EQ(Phonesim({"play", (temp / "until.txt").string()}), c.status);
    ASSERT_EQ(Phonesim({"state"}, &state), 0);
    EXPECT_EQ(ClockMs(state) - before, c.moved);
  }

  // Paced waits that come late (here after 300 ms of looking) keep their own real time each: a
  // burst would give the program a ring cadence faster than the adapter's.
  lindro::test::WriteFileBytes(temp / "late.txt",
                               "on-refusal skip\npace 10\nwait 100\nuntil 0 300 never\nmark late\n"
                               "wait 1000\nwait 1000\nwait 1000\n");
  std::string output;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Phonesim({"play", (temp / "late.txt").string()}, &output), 1);
  // The first late wait goes at once, each after it 100 ms later.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(10 + 300 + 2 * 100));
  EXPECT_EQ(output, "mark late 1\n");
}

TEST_F(PhonesimEndToEnd, HardwareTypeAskedOfTheSimulator) {
  lindro::test::TempDir temp;
  fs::create_directories(temp / "Driver");
  lindro::test::WriteFileBytes(temp / "Driver" / "sim.ini", "[Device]\r\nname=AskedSim\r\nDriver=" + Library().string() +
                                                                "\r\n[ProtocolProperty]\r\nhasHardwareType=1\r\n"
                                                                "[DeviceNames]\r\n7=PhoneSim 700\r\n");
  DeviceRegistryEnvironment environment;
  const fs::path folder = temp / "Driver";
  environment.driverFolder = [folder] { return folder; };
  QVDriverEnvironment driverEnvironment;
  driverEnvironment.loop = &loop.loop();
  environment.factory = std::make_shared<QVDriverFactory>(driverEnvironment);
  environment.startWatchers = [](platform::msgwin::WindowId) { return SystemWatchers{}; };
  environment.loop = &loop.loop();
  registry = std::make_unique<DeviceRegistry>(std::move(environment));
  ASSERT_EQ(registry->ScanDriverFolder(), 1);
  driver = dynamic_cast<QVDriver*>(registry->FindDriver(Library().string()));
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(Phonesim({"set", "hardware-type", "7"}), 0);
  // The attach message starts the polling timer; its first run asks the simulator.
  ASSERT_TRUE(PumpUntil([&] {
    const auto due = loop.loop().NextTimerDue();
    return due && *due <= loop.Now() + 1ms;
  }));
  loop.Advance(1ms);
  ASSERT_TRUE(PumpUntil([&] { return driver->IsConnected(); }));
  EXPECT_EQ(driver->GetHardwareType(), 7);
  EXPECT_EQ(driver->GetModelName(), L"PhoneSim 700");
}

}  // namespace
