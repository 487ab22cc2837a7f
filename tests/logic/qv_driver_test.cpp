// The adapter driver against a fake adapter library: binding, device messages and their tables,
// caller ID, commands with the 15-second re-synchronisation, switches and the window timers.
#include "logic/driver/qv_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logic/driver/device_registry.h"
#include "logic/driver/phone_logic_parameters.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"

using namespace Logic::Phone::Driver;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// ----------------------------------------------------------------------------------------------
// The tables as they are written down for the adapter, "from: to" pairs.

const char kMessageTableText[] =
    "1: 0, 2: 1, 29: 2, 5: 4, 6: 5, 7: 6, 8: 7, 9: 8, 10: 9, 11: 13, 12: 12, 34: 10, 13: 16, 14: 14, "
    "15: 11, 22: 15, 24: 17, 25: 17, 26: 17, 27: 18, 30: 10, 38: 24, 31: 25";
// Parameters 0 and 255 both lead to state 0, so the table has five rows but four states.
const char kStateTableText[] = "0: 0, 1: 3, 2: 1, 3: 2, 255: 0";
// A target of 0 is still a listed row: the key is accepted and carries code 0. A number missing
// from the table is refused. Several numbers can share a code, such as 10 and 40, which both give
// 11.
const char kKeyTableText[] =
    "0: 1, 1: 2, 2: 3, 3: 4, 4: 5, 5: 6, 6: 7, 7: 8, 8: 9, 9: 10, 10: 11, 11: 12, 20: 13, 12: 14, 13: 17, "
    "14: 18, 15: 19, 24: 20, 16: 21, 17: 16, 19: 15, 21: 22, 22: 25, 18: 28, 23: 29, 25: 30, 38: 31, 39: 32, "
    "26: 0, 27: 0, 28: 0, 29: 0, 30: 0, 31: 0, 32: 0, 33: 0, 34: 0, 35: 0, 36: 26, 37: 0, 40: 11, 41: 12, "
    "42: 33, 43: 34, 44: 35, 45: 36, 46: 37, 128: 24, 129: 23";

// Extraction splits at white space, so "29: 2," arrives as the tokens "29:" and "2,". std::stoi
// stops at the colon, giving the pair 29 and 2. The space after the colon is required: "29:2"
// would be one token and would shift the pairs that follow.
std::vector<std::pair<int, int>> ParseTable(const std::string& text) {
  std::vector<std::pair<int, int>> rows;
  std::istringstream in(text);
  std::string from, to;
  while (in >> from >> to) {
    if (!to.empty() && to.back() == ',') to.pop_back();
    rows.emplace_back(std::stoi(from), std::stoi(to));
  }
  return rows;
}

// ----------------------------------------------------------------------------------------------
// The fake adapter library: plain functions over one shared record.

struct Sent {
  int command;
  std::vector<uint8_t> data;
  // Lets EXPECT_EQ compare whole vectors of commands, data included.
  bool operator==(const Sent&) const = default;
};

// GoogleTest prints mismatches through this operator: command 4 with the byte 12 appears as "4{ 12
// }". The cast to int matters because a uint8_t would be written as a character.
std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  out << sent.command;
  if (!sent.data.empty()) {
    out << "{";
    for (uint8_t b : sent.data) out << " " << int(b);
    out << " }";
  }
  return out;
}

// Holds both sides of the conversation: what the driver asked for, and what the fake functions
// shall answer. In the result fields 1 means success and 0 failure, and the defaults let
// everything succeed.
struct FakeAdapter {
  std::vector<Sent> sent;
  // Commands for which FakeSendCmd returns 0. They are still entered in sent, so a test can tell a
  // refused command from one that was not attempted.
  std::set<int> failing;
  int initResult = 1;
  int inits = 0;
  // Starts at -1 so that the 0 expected after opening must come from the driver's call.
  int initReserved = -1;
  int ends = 0;
  int releases = 0;
  // A copy of the port given to FakeInit, from which a test can post messages the way the library
  // would.
  MessagePort port{};
  std::string callId;  // up to 64 bytes as they land in the buffer
  int callIdResult = 1;
  std::string name;
  int nameResult = 1;
  std::vector<std::string> reads;
};

// The entry points are plain function pointers without a context argument, so they find the
// fixture's record through this pointer. It must be set before a driver opens and stay set until
// the last driver has closed, since the functions dereference it unchecked.
FakeAdapter* g_adapter = nullptr;
// Its address alone serves as the library handle; the value is not used.
int g_handle = 0;

int FakeInit(int reserved, MessagePort* port) {
  ++g_adapter->inits;
  g_adapter->initReserved = reserved;
  g_adapter->port = *port;
  return g_adapter->initResult;
}
// Checks the calling convention along the way: a data pointer must be given exactly when the
// length is above zero. With a null pointer and length 0 the recorded data is an empty vector.
int FakeSendCmd(int command, int length, const unsigned char* data) {
  if (length > 0 && data == nullptr) ADD_FAILURE() << "data missing for command " << command;
  if (length == 0 && data != nullptr) ADD_FAILURE() << "data given without a length for command " << command;
  // The bytes are copied here, so the record stays valid after the driver's buffer is gone, and
  // the entry is made before success or failure is decided.
  g_adapter->sent.push_back({command, std::vector<uint8_t>(data, data + length)});
  return g_adapter->failing.count(command) ? 0 : 1;
}
int FakeEnd() { return ++g_adapter->ends; }
// Expects 64 zeroed bytes from the driver, because the text is copied without a terminator and the
// rest of the buffer has to end it. The text is written even when callIdResult is 0, so a test can
// show that the driver obeys the result and not the contents.
int FakeReadCallId(char* buffer) {
  g_adapter->reads.push_back("id");
  for (int i = 0; i < 64; ++i)
    if (buffer[i] != 0) ADD_FAILURE() << "caller-ID buffer not zeroed";
  std::memcpy(buffer, g_adapter->callId.data(), std::min<size_t>(g_adapter->callId.size(), 64));
  return g_adapter->callIdResult;
}
// Works like FakeReadCallId with a buffer of 32 bytes; a failed read also leaves its text behind.
int FakeReadName(char* buffer) {
  g_adapter->reads.push_back("name");
  for (int i = 0; i < 32; ++i)
    if (buffer[i] != 0) ADD_FAILURE() << "name buffer not zeroed";
  std::memcpy(buffer, g_adapter->name.data(), std::min<size_t>(g_adapter->name.size(), 32));
  return g_adapter->nameResult;
}

DriverLibraryBinding FakeBinding() {
  DriverLibraryBinding binding;
  binding.handle = &g_handle;
  binding.InitQVUsb = &FakeInit;
  binding.SendCmd = &FakeSendCmd;
  binding.EndQVUsb = &FakeEnd;
  binding.ReadCallId = &FakeReadCallId;
  binding.ReadCIDName = &FakeReadName;
  return binding;
}

// std::tm counts years from 1900 and months from 0, so 2024 and March are stored as 124 and 2.
// Weekday and day of the year stay 0.
std::tm MakeTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// The numbers under DeviceNames are hardware types, and each name leads to its own Capability
// section: type 1 is "Fake One", type 3 "Fake Three". The keyCodeMap of "Fake One" turns key 50
// into 1 and key 3 into 255, a number the key table does not list.
std::string Description(bool hasHardwareType = false, bool handFreeToPc = false) {
  return std::string("[Device]\r\nname=Fake\r\nDriver=fake.so\r\n") +
         "[ProtocolProperty]\r\nclockSyncYear=1\r\nhasHardwareType=" + (hasHardwareType ? "1" : "0") + "\r\n" +
         "[DeviceNames]\r\n1=Fake One\r\n3=Fake Three\r\n" +
         "[Fake One.Capability]\r\nhasHandset=1\r\nkeyCodeMap=50:1, 3:255\r\nhasHandFreeToPc=" +
         (handFreeToPc ? "1" : "0") + "\r\n" + "[Fake Three.Capability]\r\nhasHandFreeToPc=1\r\n";
}

// Runs a real registry and real drivers over a scripted surrounding. Two clocks move
// independently: loop.Advance runs the window timers, while nowMs feeds the 15-second rule. A test
// can therefore let timers expire without causing a re-synchronisation, or the reverse.
class QVDriverTest : public ::testing::Test {
 protected:
  QVDriverTest() {
    // Comes first because the fake functions need the record as soon as a scan opens a driver.
    g_adapter = &adapter;
    fs::create_directories(folder);
    lindro::test::WriteFileBytes(folder / "adapter.ini", Description());

    QVDriverEnvironment driverEnvironment;
    driverEnvironment.loop = &loop.loop();
    // The lambdas read the fixture's members at the time of the call, so a test can change the
    // time or libraryLoads after the registry has been built.
    driverEnvironment.monotonicMs = [this] { return nowMs; };
    driverEnvironment.localTime = [this] { return localNow; };
    driverEnvironment.loadLibrary = [this](const std::string& path) -> std::optional<DriverLibraryBinding> {
      loadedPaths.push_back(path);
      if (!libraryLoads) return std::nullopt;
      return FakeBinding();
    };
    driverEnvironment.releaseLibrary = [this](const DriverLibraryBinding& binding) {
      // The binding handed back for release must be the one that loadLibrary returned.
      EXPECT_EQ(binding.handle, &g_handle);
      ++adapter.releases;
    };
    // Passed as a pointer, so a change to parameters takes effect on a driver that is already
    // open.
    driverEnvironment.parameters = &parameters;
    driverEnvironment.debugOutput = [this](std::string_view text) { debug += text; };

    DeviceRegistryEnvironment environment;
    environment.driverFolder = [this] { return folder; };
    environment.factory = std::make_shared<QVDriverFactory>(driverEnvironment);
    environment.startWatchers = [](platform::msgwin::WindowId) { return SystemWatchers{}; };
    environment.loop = &loop.loop();
    registry = std::make_unique<DeviceRegistry>(std::move(environment));
    connection = registry->ConnectDeviceEvent([this](const Event& event) {
      events.push_back(event);
      return true;
    });
  }
  ~QVDriverTest() override {
    // The drivers must go while g_adapter is still set, because closing them calls FakeEnd. Doing
    // it here, before the members are destroyed, also keeps the record, the loop and the event
    // list alive for what the closing reports.
    registry.reset();
    g_adapter = nullptr;
  }

  // Scans just when no driver is registered, so description files have to be written before the
  // first call. The reference belongs to the registry and dangles after RemoveAllDevices.
  QVDriver& Open(const std::string& file = "adapter.ini") {
    if (registry->RegisteredDrivers().empty()) {
      EXPECT_GE(registry->ScanDriverFolder(), 1);
    }
    QVDriver* found = nullptr;
    for (Base* driver : registry->RegisteredDrivers())
      if (fs::path(driver->GetDescriptionPath()).filename() == file) found = static_cast<QVDriver*>(driver);
    // ASSERT macros need a function returning void, so a missing driver ends the test with an
    // exception.
    if (!found) throw std::runtime_error("no driver for " + file);
    return *found;
  }
  // Opened and attached with hardware type 1, at the time nowMs; what that sent is forgotten.
  QVDriver& Attached() {
    QVDriver& driver = Open();
    // This also uses up the re-synchronisation of the first command. A test that starts here has
    // the full 15 seconds, counted from the present nowMs, before the next one.
    driver.OnDeviceMessage(1, 1);
    Clear();
    return driver;
  }
  void Clear() {
    adapter.sent.clear();
    events.clear();
  }
  // Takes the record and leaves it empty, so consecutive checks see just what was sent in between.
  std::vector<Sent> TakeSent() { return std::exchange(adapter.sent, {}); }
  std::vector<int> TakeCommands() {
    std::vector<int> commands;
    for (const Sent& sent : TakeSent()) commands.push_back(sent.command);
    return commands;
  }
  // Empties events as well, so flags and other fields must be checked before this is called.
  std::vector<int32_t> TakeEventCodes() {
    std::vector<int32_t> codes;
    for (const Event& event : std::exchange(events, {})) codes.push_back(event.code);
    return codes;
  }

  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir temp;
  // Built from temp, which therefore has to be declared before it.
  fs::path folder = temp.path() / "Driver";
  platform::msgwin::ManualLoop loop;
  FakeAdapter adapter;
  int64_t nowMs = 1000000;
  std::tm localNow = MakeTime(2024, 3, 5, 14, 7, 9);
  bool libraryLoads = true;
  std::vector<std::string> loadedPaths;
  PhoneLogicParameters parameters;
  std::string debug;
  std::unique_ptr<DeviceRegistry> registry;
  std::vector<Event> events;
  Logic::DeviceEventConnection connection;
};

// ----------------------------------------------------------------------------------------------
// The library

TEST_F(QVDriverTest, OpenBindsTheLibraryOfTheDescriptionAndHandsItTheWindow) {
  QVDriver& driver = Open();
  // The bare file name in the description is resolved against the driver folder, and the library
  // is loaded once.
  EXPECT_EQ(loadedPaths, (std::vector<std::string>{(folder / "fake.so").string()}));
  EXPECT_TRUE(driver.IsBound());
  EXPECT_EQ(adapter.inits, 1);
  EXPECT_EQ(adapter.initReserved, 0);
  // The port is the library's route to the driver, so it must lead to the driver's own window.
  // Opening sends no command yet.
  EXPECT_EQ(platform::msgwin::WindowOfPort(adapter.port), driver.GetWindow());
  EXPECT_NE(driver.GetWindow(), 0u);
  EXPECT_TRUE(adapter.sent.empty());
}

TEST_F(QVDriverTest, OpenFailsWhenTheLibraryDoesNotStartOrLoad) {
  // A library that loads but refuses to start is still ended and released once, and its driver is
  // not registered.
  adapter.initResult = 0;
  EXPECT_EQ(registry->ScanDriverFolder(), 0);
  EXPECT_EQ(debug, "failed\n");
  EXPECT_EQ(adapter.ends, 1);
  EXPECT_EQ(adapter.releases, 1);
  EXPECT_TRUE(registry->RegisteredDrivers().empty());

  libraryLoads = false;
  // Assigning resets the counters but keeps the object's address, so g_adapter remains valid. With
  // no library loaded, there is nothing to start or release.
  adapter = FakeAdapter();
  EXPECT_EQ(registry->ScanDriverFolder(), 0);
  EXPECT_EQ(adapter.inits, 0);
  EXPECT_EQ(adapter.releases, 0);
}

TEST(DriverLibrary, LoadNeedsTheEntryPointsTheDriverCalls) {
  // Uses the real loader without the fixture. A missing file and a library lacking the entry
  // points both fail with a message, and the second message has to say which kind of failure it
  // is.
  std::string error;
  EXPECT_FALSE(LoadDriverLibrary("/nonexistent/libNothing.so", &error));
  EXPECT_FALSE(error.empty());
  // A library that loads but is no adapter library.
  EXPECT_FALSE(LoadDriverLibrary("libc.so.6", &error));
  EXPECT_NE(error.find("entry point"), std::string::npos) << error;
}

TEST_F(QVDriverTest, DestroyingAConnectedDriverDetachesEndsAndReleases) {
  QVDriver& driver = Attached();
  // Fetched beforehand because the driver no longer exists once the devices are removed.
  const platform::msgwin::WindowId window = driver.GetWindow();
  // One second is inside the 15-second limit, so the detach commands go out as they are, with no
  // state query in place of the first.
  nowMs += 1000;
  registry->RemoveAllDevices();
  EXPECT_EQ(TakeCommands(), (std::vector<int>{19, 38, 12}));
  // Command 12 reports hands-free off; then the registry reports the disconnect.
  EXPECT_EQ(TakeEventCodes(), (std::vector<int32_t>{EventHandsFreeSwitched, EventDisconnect}));
  EXPECT_EQ(adapter.ends, 1);
  EXPECT_EQ(adapter.releases, 1);
  EXPECT_FALSE(platform::msgwin::IsWindow(window));
}

TEST_F(QVDriverTest, CloseReleasesOnce) {
  QVDriver& driver = Open();
  // The second call must find nothing left to do; otherwise ends and releases would reach 2.
  driver.Close();
  driver.Close();
  EXPECT_FALSE(driver.IsBound());
  EXPECT_EQ(adapter.ends, 1);
  EXPECT_EQ(adapter.releases, 1);
  // Nothing reaches a library that is gone.
  nowMs += 1;
  // The result is not checked because the first command of a driver returns false even with a
  // library. The second call would succeed on an open driver, so its false is the one that shows
  // the library is gone.
  driver.HookOff();
  nowMs += 1;
  EXPECT_FALSE(driver.HookOff());
  EXPECT_TRUE(adapter.sent.empty());
}

// ----------------------------------------------------------------------------------------------
// Attach and detach

TEST_F(QVDriverTest, AttachReSynchronisesThenConnects) {
  QVDriver& driver = Open();
  driver.OnDeviceMessage(1, 1);
  // Becoming current asks for the state: the first command re-synchronises, then 38 follows.
  EXPECT_EQ(TakeCommands(), (std::vector<int>{9, 38}));
  // EventReset shows that the driver was already current when it re-synchronised, since a driver
  // that is not current sends 9 without that event. The connect report comes after it.
  EXPECT_EQ(TakeEventCodes(), (std::vector<int32_t>{EventReset, EventConnect}));
  EXPECT_TRUE(driver.IsConnected());
  EXPECT_EQ(driver.GetHardwareType(), 1);
  EXPECT_EQ(driver.GetModelName(), L"Fake One");
  EXPECT_EQ(registry->CurrentDriver(), &driver);
}

TEST_F(QVDriverTest, DetachMessageRunsTheDetachSequence) {
  QVDriver& driver = Attached();
  // Gives the detach something to clear: without it the switch word and the applied outputs would
  // be zero from the start.
  driver.SetSwitches(DeviceSwitches::FromBits(0x12, 0x12), false);
  Clear();
  driver.OnDeviceMessage(2, 0);
  EXPECT_EQ(TakeCommands(), (std::vector<int>{19, 38, 12}));
  // Command 12 reports hands-free off, the registry the disconnect; the driver's own disconnect
  // event then finds it no longer current.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, EventHandsFreeSwitched);
  EXPECT_FALSE(events[0].flag);
  EXPECT_EQ(TakeEventCodes(), (std::vector<int32_t>{EventHandsFreeSwitched, EventDisconnect}));
  EXPECT_FALSE(driver.IsConnected());
  EXPECT_EQ(driver.GetHardwareType(), -1);
  EXPECT_EQ(driver.GetSwitchWord(), 0);
  EXPECT_EQ(driver.GetAppliedOutputs(), QVDriver::Outputs{});
  EXPECT_EQ(registry->CurrentDriver(), nullptr);
}

TEST_F(QVDriverTest, AttachWhileKnownAndDetachWhileUnknownAreIgnored) {
  QVDriver& driver = Open();
  // A detach before any attach has no device to act on, so it causes neither commands nor events.
  driver.OnDeviceMessage(2, 0);
  EXPECT_TRUE(adapter.sent.empty());
  EXPECT_TRUE(events.empty());
  driver.OnDeviceMessage(1, 1);
  Clear();
  // The second attach names type 3, but the driver keeps type 1 until a detach has been handled.
  driver.OnDeviceMessage(1, 3);
  EXPECT_TRUE(adapter.sent.empty());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(driver.GetHardwareType(), 1);
}

TEST_F(QVDriverTest, HardwareTypeIsPolledUntilTheDeviceAnswers) {
  // Has to be written before Open, which is when the description is read.
  lindro::test::WriteFileBytes(folder / "adapter.ini", Description(true));
  QVDriver& driver = Open();
  ASSERT_TRUE(driver.GetProtocolProperty().hasHardwareType);
  // With hasHardwareType set, the parameter of the attach message is not taken as the type. The
  // driver stays at -1 and unconnected until message 37 brings the answer.
  driver.OnDeviceMessage(1, 0);
  EXPECT_TRUE(adapter.sent.empty());
  EXPECT_EQ(driver.GetHardwareType(), -1);

  loop.Advance(1ms);
  // The state query is the driver's first command: it re-synchronises (and sends 9 itself).
  EXPECT_EQ(TakeCommands(), (std::vector<int>{9, 30}));
  // The first query comes after 1 ms and the next 1000 ms later, so 999 ms must still be quiet.
  loop.Advance(999ms);
  EXPECT_TRUE(adapter.sent.empty());
  loop.Advance(1ms);
  EXPECT_EQ(TakeCommands(), (std::vector<int>{9, 30}));

  driver.OnDeviceMessage(37, 3);
  EXPECT_EQ(driver.GetHardwareType(), 3);
  EXPECT_EQ(driver.GetModelName(), L"Fake Three");
  EXPECT_TRUE(driver.IsConnected());
  EXPECT_EQ(TakeCommands(), (std::vector<int>{9, 38}));  // the query as it becomes current, then 38
  // The answer ends the polling: five more periods pass without a query.
  loop.Advance(5000ms);
  EXPECT_TRUE(adapter.sent.empty());
  // A late answer changes nothing.
  Clear();
  driver.OnDeviceMessage(37, 1);
  EXPECT_EQ(driver.GetHardwareType(), 3);
  EXPECT_TRUE(events.empty());
}

TEST_F(QVDriverTest, MessagesArriveThroughTheWindowFromTheLibrarysThread) {
  QVDriver& driver = Open();
  // The thread gets its own copy of the port and merely posts. The driver handles the message
  // later, inside loop.Pump on the test's thread, with the same result as a direct
  // OnDeviceMessage(1, 1).
  std::thread library([port = adapter.port] { MessagePortPost(&port, QVDriver::kDeviceMessage, 1, 1); });
  library.join();
  ASSERT_TRUE(loop.WaitForWork(lindro::test::kEventDeadline));
  loop.Pump();
  EXPECT_TRUE(driver.IsConnected());
  EXPECT_EQ(TakeEventCodes(), (std::vector<int32_t>{EventReset, EventConnect}));
}

TEST_F(QVDriverTest, SwitchesClearedMessageIsNotPassedOn) {
  QVDriver& driver = Attached();
  driver.SetSwitches(DeviceSwitches::FromBits(0x12, 0x12), false);
  Clear();
  // TranslateMessage does accept type 29 and gives it code 2, but OnDeviceMessage uses the message
  // to clear the driver's own state and reports no event.
  driver.OnDeviceMessage(29, 0);
  EXPECT_EQ(driver.GetSwitchWord(), 0);
  EXPECT_EQ(driver.GetAppliedOutputs(), QVDriver::Outputs{});
  EXPECT_TRUE(events.empty());
}

// ----------------------------------------------------------------------------------------------
// The tables

TEST_F(QVDriverTest, MessageTable) {
  QVDriver& driver = Open();
  // Types 14, 24, 25 and 26 read the caller ID and are refused without a number, so one has to be
  // ready before the rows are tried.
  adapter.callId = "01010101555";
  const auto rows = ParseTable(kMessageTableText);
  ASSERT_EQ(rows.size(), 23u);
  std::set<int> listed;
  for (const auto& [type, code] : rows) {
    listed.insert(type);
    Event event;
    // Parameter 0 suits each row: it is a listed key for types 12, 30 and 34 and a listed state
    // for type 13.
    EXPECT_TRUE(driver.TranslateMessage(event, type, 0)) << "type " << type;
    EXPECT_EQ(event.code, code) << "type " << type;
  }
  // The range goes below zero and beyond one byte, so that a lookup by plain index or a cut-off
  // number would show up.
  for (int type = -5; type <= 300; ++type) {
    if (listed.count(type)) continue;
    Event event;
    EXPECT_FALSE(driver.TranslateMessage(event, type, 0)) << "type " << type;
  }
}

TEST_F(QVDriverTest, KeyTable) {
  // Detached: no model, so no key renumbering.
  QVDriver& driver = Open();
  const auto rows = ParseTable(kKeyTableText);
  ASSERT_EQ(rows.size(), 49u);
  std::set<int> listed;
  for (const auto& [number, code] : rows) {
    listed.insert(number);
    // Three message types share the key table. Type 12 reports a pressed key, while 30 and 34
    // report a dialled number.
    for (int type : {12, 30, 34}) {
      Event event;
      ASSERT_TRUE(driver.TranslateMessage(event, type, number)) << "key " << number;
      EXPECT_EQ(event.key.code(), code) << "key " << number;
      EXPECT_EQ(event.code, type == 12 ? EventKey : EventNumberDialled);
    }
  }
  for (int number = -5; number <= 300; ++number) {
    if (listed.count(number)) continue;
    Event event;
    EXPECT_FALSE(driver.TranslateMessage(event, 12, number)) << "key " << number;
  }
  // Device keys 0-9 are the digits, 10 "*", 11 "#".
  Event event;
  // The code of a digit is the digit plus one: key 0 has code 1 and reads '0', and key 11 has code
  // 12 and reads '#'.
  driver.TranslateMessage(event, 12, 0);
  EXPECT_EQ(event.key.character(), '0');
  driver.TranslateMessage(event, 12, 11);
  EXPECT_EQ(event.key.character(), '#');
}

TEST_F(QVDriverTest, StateTable) {
  QVDriver& driver = Open();
  const auto rows = ParseTable(kStateTableText);
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& [parameter, state] : rows) {
    Event event;
    ASSERT_TRUE(driver.TranslateMessage(event, 13, parameter)) << parameter;
    EXPECT_EQ(event.code, EventStateSync);
    EXPECT_EQ(event.stateValue, state) << parameter;
  }
  // A report outside the table is dropped.
  Event event;
  // Parameter 4 lies just past the run from 0 to 3 and is not in the table.
  EXPECT_FALSE(driver.TranslateMessage(event, 13, 4));
}

TEST_F(QVDriverTest, KeysOfTheModelAreRenumberedFirst) {
  QVDriver& driver = Attached();  // "Fake One": 50 -> 1, 3 -> 255
  struct Case {
    int number;
    bool accepted;
    int32_t code;
  } cases[] = {{50, true, 2}, {1, true, 2}, {3, false, 0}, {255, false, 0}, {2, true, 3}};
  // Key 50 becomes 1 and then code 2, the same as key 1 sent directly. Key 3 becomes 255, which
  // has no row, so it is refused just like a plain 255. Key 2 is not in the map and keeps its
  // usual code 3.
  for (const Case& c : cases) {
    Event event;
    EXPECT_EQ(driver.TranslateMessage(event, 12, c.number), c.accepted) << c.number;
    if (c.accepted) {
      EXPECT_EQ(event.key.code(), c.code) << c.number;
    }
  }
  // Through the window: a dropped key is no event.
  driver.OnDeviceMessage(12, 3);
  driver.OnDeviceMessage(12, 50);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key.character(), '1');
}

TEST_F(QVDriverTest, ParallelLineDetectionOffDropsLineUseIdleAndDialledOnLine) {
  QVDriver& driver = Open();
  // The setting is looked up at each translation, so switching it affects the next message without
  // reopening the driver.
  parameters.parallelDetectDisabled = true;
  for (int type : {9, 10, 34}) {
    Event event;
    EXPECT_FALSE(driver.TranslateMessage(event, type, 1)) << type;
  }
  Event event;
  // Type 30 yields the same event code as 34 but is not subject to the setting.
  EXPECT_TRUE(driver.TranslateMessage(event, 30, 1));
  parameters.parallelDetectDisabled = false;
  EXPECT_TRUE(driver.TranslateMessage(event, 9, 1));
}

// ----------------------------------------------------------------------------------------------
// Caller ID

TEST_F(QVDriverTest, CallerIdReadInJanuaryDatedDecemberIsLastYears) {
  QVDriver& driver = Attached();
  localNow = MakeTime(2025, 1, 5, 8, 0, 0);
  // The first eight characters are month, day, hour and minute, two each, and the number follows.
  // The year is not sent and comes from the local clock: December 31 read in January 2025 becomes
  // 2024. Seconds are 0.
  adapter.callId = std::string("12312359") + "5551234";
  adapter.name = "Alice";
  driver.OnDeviceMessage(14, 0);
  ASSERT_EQ(events.size(), 1u);
  const Event& event = events[0];
  EXPECT_EQ(event.code, EventIncomingNumber);
  EXPECT_EQ(event.number, "5551234");
  EXPECT_EQ(event.name, L"Alice");
  EXPECT_EQ(event.dateTime, (EventDateTime{2024, 12, 31, 23, 59, 0}));
  EXPECT_EQ(adapter.reads, (std::vector<std::string>{"id", "name"}));

  // This month's date keeps this year.
  events.clear();
  // "01050758" is January 5, 07:58. The month equals the clock's, so the year stays 2025.
  adapter.callId = std::string("01050758") + "5551234";
  driver.OnDeviceMessage(14, 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dateTime, (EventDateTime{2025, 1, 5, 7, 58, 0}));
}

TEST_F(QVDriverTest, CallerIdDateFieldsReadLikeDecimalNumbers) {
  QVDriver& driver = Open();
  // With the clock in December, none of the months below is moved to the previous year.
  localNow = MakeTime(2024, 12, 31, 0, 0, 0);
  // A field skips leading blanks, takes a sign and stops at the first other character: "1a" is 1,
  // "+7" is 7, "-1" is -1, and "ab" or blanks give 0. The last date needs its length because it
  // contains zero bytes, and its literal is split so that the digits after \0 do not become part
  // of the octal escape.
  struct Case {
    std::string date;
    EventDateTime expected;
  } cases[] = {
      {"03041516", {2024, 3, 4, 15, 16, 0}},
      {" 3 4 5 6", {2024, 3, 4, 5, 6, 0}},
      {"1a2b3c4d", {2024, 1, 2, 3, 4, 0}},
      {"ab+7-1  ", {2024, 0, 7, -1, 0, 0}},
      {std::string("11\0\0" "2233", 8), {2024, 11, 0, 22, 33, 0}},
  };
  for (const Case& c : cases) {
    // The added "42" is the number; without one the message would be refused and no date could be
    // checked.
    adapter.callId = c.date + "42";
    Event event;
    ASSERT_TRUE(driver.TranslateMessage(event, 14, 0)) << c.date;
    EXPECT_EQ(event.dateTime, c.expected) << c.date;
  }
}

TEST_F(QVDriverTest, CallerIdNeedsANumberAndUpperCasesIt) {
  QVDriver& driver = Open();
  Event event;
  adapter.callId = "01010101p123a";
  // The fake still writes "ignored" into the buffer, so the empty name shows that the driver goes
  // by the result. A failed name read does not cost the number.
  adapter.nameResult = 0;
  adapter.name = "ignored";
  ASSERT_TRUE(driver.TranslateMessage(event, 14, 0));
  EXPECT_EQ(event.number, "P123A");
  EXPECT_EQ(event.name, L"");  // the name read failed

  adapter.callId = "01010101";  // no number
  // The assignment inside the argument clears the event first, so nothing from the previous call
  // can be mistaken for a new result.
  EXPECT_FALSE(driver.TranslateMessage(event = Event(), 14, 0));
  adapter.callId = "01010101555";
  adapter.callIdResult = 0;  // the read failed
  EXPECT_FALSE(driver.TranslateMessage(event = Event(), 14, 0));

  // A buffer filled to its last byte: the number is the 56 bytes after the date.
  adapter.callIdResult = 1;
  // 8 + 56 fills the 64 bytes and leaves no terminating zero, so the end of the number has to come
  // from the buffer's size.
  adapter.callId = "01010101" + std::string(56, '7');
  ASSERT_TRUE(driver.TranslateMessage(event = Event(), 14, 0));
  EXPECT_EQ(event.number, std::string(56, '7'));
}

TEST_F(QVDriverTest, CallerNameComesFromTheAnsiCodePage) {
  QVDriver& driver = Open();
  adapter.callId = "01010101555";
  adapter.name = "Jos\xe9";  // Windows-1252, the ANSI code page unless the program sets another
  Event event;
  ASSERT_TRUE(driver.TranslateMessage(event, 14, 0));
  // Read as UTF-8, the lone byte 0xE9 would be an incomplete sequence; in the ANSI code page it is
  // one whole letter.
  EXPECT_EQ(event.name, L"Jos\u00e9");
}

TEST_F(QVDriverTest, CallRegisterEntriesCarryTheirList) {
  QVDriver& driver = Open();
  adapter.callId = "02030405666";
  for (int type : {24, 25, 26}) {
    Event event;
    ASSERT_TRUE(driver.TranslateMessage(event, type, 0));
    EXPECT_EQ(event.code, EventCallRegisterUpload);
    // The list is the distance from type 24, so types 24, 25 and 26 give 0, 1 and 2.
    EXPECT_EQ(event.uploadKind, type - 24);
    EXPECT_EQ(event.number, "666");
  }
  // The date alone is not enough: an entry without a number is refused, as with an incoming call.
  adapter.callId = "02030405";
  Event event;
  EXPECT_FALSE(driver.TranslateMessage(event, 25, 0));
}

// ----------------------------------------------------------------------------------------------
// Commands and the re-synchronisation

TEST_F(QVDriverTest, FirstCommandAfterCreationReSynchronises) {
  QVDriver& driver = Open();
  // The state query 9 goes out in place of the requested command, which is dropped and reported as
  // false. A caller who still wants it has to ask again, as the next call does.
  EXPECT_FALSE(driver.HookOff());
  EXPECT_EQ(TakeCommands(), (std::vector<int>{9}));
  EXPECT_TRUE(driver.HookOff());
  EXPECT_EQ(TakeCommands(), (std::vector<int>{0}));
}

TEST_F(QVDriverTest, CommandMoreThanFifteenSecondsAfterThePreviousReSynchronises) {
  QVDriver& driver = Attached();
  driver.SetSwitches(DeviceSwitches::FromBits(0x12, 0x12), false);
  Clear();

  // The limit runs from the previous command, not from the attach. 14 and then 15 seconds make 29
  // in total, yet both commands pass because each one restarts the count.
  nowMs += 14000;
  EXPECT_TRUE(driver.HookOff());
  EXPECT_EQ(TakeCommands(), (std::vector<int>{0}));
  EXPECT_TRUE(events.empty());

  nowMs += 15000;  // exactly at the deadline: still in time
  EXPECT_TRUE(driver.HangUp());
  EXPECT_EQ(TakeCommands(), (std::vector<int>{1}));

  nowMs += 16000;
  // Command 14 and its digits do not reach the adapter. Besides sending 9, the driver clears the
  // switch word and outputs set above.
  EXPECT_FALSE(driver.DialString("123"));
  EXPECT_EQ(TakeCommands(), (std::vector<int>{9}));
  EXPECT_EQ(TakeEventCodes(), (std::vector<int32_t>{EventReset}));
  EXPECT_EQ(driver.GetSwitchWord(), 0);
  EXPECT_EQ(driver.GetAppliedOutputs(), QVDriver::Outputs{});
}

TEST_F(QVDriverTest, IdleSecondDriversReSynchronisationDoesNotResetTheLogic) {
  lindro::test::WriteFileBytes(folder / "second.ini", "[Device]\r\nname=Second\r\nDriver=second.so\r\n");
  QVDriver& first = Open("adapter.ini");
  QVDriver& second = Open("second.ini");
  // The driver attached first stays current; the second is connected but idle.
  first.OnDeviceMessage(1, 1);
  second.OnDeviceMessage(1, 1);
  ASSERT_EQ(registry->CurrentDriver(), &first);
  Clear();

  nowMs += 20000;
  // Both drivers share one fake record and one clock, so they are told apart by the order of the
  // calls. Each keeps its own time of the last command, which is why first still has to
  // re-synchronise afterwards.
  EXPECT_FALSE(second.HookOff());
  EXPECT_EQ(TakeCommands(), (std::vector<int>{9}));
  EXPECT_TRUE(events.empty());  // the call on the current device goes on

  EXPECT_FALSE(first.HookOff());
  EXPECT_EQ(TakeEventCodes(), (std::vector<int32_t>{EventReset}));
}

TEST_F(QVDriverTest, CommandsAndTheirData) {
  QVDriver& driver = Attached();
  EXPECT_TRUE(driver.Probe());
  EXPECT_TRUE(driver.QueryState());
  EXPECT_TRUE(driver.Rescan());
  EXPECT_TRUE(driver.SelectMode(0));
  EXPECT_TRUE(driver.SelectMode(2));
  // Modes 0 and 2 map to commands 13 and 23. Mode 1 is refused before anything is sent and so
  // leaves no entry in the list below, and neither does Nop.
  EXPECT_FALSE(driver.SelectMode(1));
  EXPECT_TRUE(driver.HookOff());
  EXPECT_TRUE(driver.DialString("12#P"));
  EXPECT_TRUE(driver.SyncClock());
  driver.Nop();
  EXPECT_EQ(TakeSent(), (std::vector<Sent>{{9, {}},
                                           {9, {}},
                                           {9, {}},
                                           {13, {}},
                                           {23, {}},
                                           {0, {}},
                                           {14, {'1', '2', '#', 'P'}},
                                           {20, {24, 3, 5, 14, 7, 9}}}));
  // Here the false comes from the adapter's own answer of 0, not from a re-synchronisation.
  adapter.failing = {0};
  EXPECT_FALSE(driver.HookOff());
}

TEST_F(QVDriverTest, ClockWithoutTheYear) {
  // Without the ProtocolProperty section clockSyncYear is off, and the data shrinks from six bytes
  // to five, starting with the month.
  lindro::test::WriteFileBytes(folder / "adapter.ini", "[Device]\r\nname=Fake\r\nDriver=fake.so\r\n");
  QVDriver& driver = Open();
  // Spends the first command's re-synchronisation, so that SyncClock is really sent.
  driver.QueryState();
  Clear();
  localNow = MakeTime(2031, 12, 24, 23, 59, 58);
  EXPECT_TRUE(driver.SyncClock());
  EXPECT_EQ(TakeSent(), (std::vector<Sent>{{20, {12, 24, 23, 59, 58}}}));
}

TEST_F(QVDriverTest, FlashLengthInUnitsOfSevenPointEightMilliseconds) {
  QVDriver& driver = Attached();
  // The length is divided by 7.8 and rounded down: 100 / 7.8 is 12.8 and gives 12, while 7 ms
  // gives 0. The result has to fit one byte: 1996 ms still gives 255 by itself, 1997 ms would give
  // 256 and is held at 255. Negative lengths become 0.
  const std::pair<int32_t, uint8_t> cases[] = {
      {100, 12}, {1000, 128}, {7, 0}, {8, 1}, {1989, 255}, {1996, 255}, {1997, 255}, {100000, 255}, {-100, 0},
  };
  for (const auto& [ms, units] : cases) {
    EXPECT_TRUE(driver.Flash(ms));
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{4, {units}}})) << ms << " ms";
  }
}

TEST_F(QVDriverTest, HangUpSetsModeZeroUnlessTheDeviceReportsTheRelease) {
  QVDriver& driver = Attached();
  EXPECT_TRUE(driver.HangUp());
  EXPECT_EQ(TakeCommands(), (std::vector<int>{1}));
  // Command 13 follows the hang-up after 500 ms, so 499 ms must pass without it.
  loop.Advance(499ms);
  EXPECT_TRUE(adapter.sent.empty());
  loop.Advance(1ms);
  EXPECT_EQ(TakeCommands(), (std::vector<int>{13}));
  loop.Advance(2000ms);
  EXPECT_TRUE(adapter.sent.empty());  // once

  for (int released : {6, 8}) {
    driver.HangUp();
    // Removes the hang-up command itself, so the empty list below means that message 6 or 8
    // cancelled the delayed command 13.
    Clear();
    driver.OnDeviceMessage(released, 0);
    loop.Advance(1000ms);
    EXPECT_EQ(TakeCommands(), (std::vector<int>{})) << released;
  }
}

TEST_F(QVDriverTest, SuccessfulSwitchCommandsAreReported) {
  QVDriver& driver = Attached();
  // The commands form on and off pairs: 11 and 12 both report code 20, with the flag true for the
  // first and false for the second. The event follows a command that the adapter accepted.
  const struct {
    int command;
    int32_t code;
    bool flag;
  } cases[] = {{7, 19, true}, {8, 19, false}, {11, 20, true}, {12, 20, false},
               {5, 21, true}, {6, 21, false}, {2, 22, true},  {3, 22, false}};
  for (const auto& c : cases) {
    EXPECT_TRUE(driver.SendCommand(c.command));
    ASSERT_EQ(events.size(), 1u) << c.command;
    EXPECT_EQ(events[0].code, c.code);
    EXPECT_EQ(events[0].flag, c.flag);
    events.clear();
  }
  // A command outside these pairs succeeds without a report, and so does not disturb the event
  // list.
  EXPECT_TRUE(driver.SendCommand(40));
  EXPECT_TRUE(events.empty());
  adapter.failing = {7};
  EXPECT_FALSE(driver.SendCommand(7));
  EXPECT_TRUE(events.empty());
}

// ----------------------------------------------------------------------------------------------
// The switch word

TEST_F(QVDriverTest, HandsetPlaybackOnHookSwitchesFiveThenTen) {
  QVDriver& driver = Attached();
  // The first argument of FromBits holds the values, the second the bits to change; 0x18 is bits 3
  // and 4. Events of single commands come first, and the switch word is reported once at the end.
  EXPECT_TRUE(driver.SetSwitches(DeviceSwitches::FromBits(0x18, 0x18), false));
  EXPECT_EQ(TakeCommands(), (std::vector<int>{5, 10}));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, EventLineCaptureSwitched);
  EXPECT_TRUE(events[0].flag);
  EXPECT_EQ(events[1].code, EventSwitchWord);
  EXPECT_EQ(events[1].switchWord, 0x18);
  // The second time only the output of 19/10 is switched off again.
  events.clear();
  driver.SetSwitches(DeviceSwitches::FromBits(0x18, 0x18), false);
  EXPECT_EQ(TakeCommands(), (std::vector<int>{10}));
  EXPECT_EQ(TakeEventCodes(), (std::vector<int32_t>{EventSwitchWord}));
}

TEST_F(QVDriverTest, SwitchWordToCommands) {
  // Each case from a fresh attach (applied outputs as the attach left them: all off).
  struct Case {
    // Bits count from 0: 0x400 is bit 10, and 0x118 is bits 8, 4 and 3.
    uint32_t value;
    uint32_t mask;
    bool offHook;
    // A capability of the model from the description, not an argument of SetSwitches, so it needs
    // a newly opened driver.
    bool handFreeToPc;
    std::vector<int> commands;
  } cases[] = {
      {0x12, 0x12, false, false, {40}},            // line playback: F2
      {0x21, 0x21, false, false, {21}},            // line capture: F1
      {0x24, 0x24, false, false, {}},              // self capture without bit 8 or 9
      {0x400, 0x400, false, false, {7, 41}},       // bit 10: F0, and F2 follows F0 as applied
      {0x118, 0x118, true, false, {11, 40}},       // handset off hook with bit 8: F4 and F5
      {0x080, 0x080, false, false, {37}},          // bit 7: F8
      {0x220, 0x220, false, false, {2}},           // bits 9 and 5: F3
      {0x040, 0x040, false, false, {19}},          // bit 6: F7
      {0x038, 0x038, false, false, {}},            // bit 5 without handsfree to PC cancels F6
      {0x038, 0x038, false, true, {5, 10}},        // ... but not with it
      {0x7FF, 0x7FF, false, false, {7, 21, 19, 37}},
  };
  for (const Case& c : cases) {
    // Removing the devices makes Open scan again, which both picks up the rewritten description
    // and starts with fresh outputs. The commands and events of the removal are thrown away by
    // Attached.
    registry->RemoveAllDevices();
    lindro::test::WriteFileBytes(folder / "adapter.ini", Description(false, c.handFreeToPc));
    QVDriver& driver = Attached();
    EXPECT_TRUE(driver.SetSwitches(DeviceSwitches::FromBits(c.value, c.mask), c.offHook));
    EXPECT_EQ(TakeCommands(), c.commands) << std::hex << c.value;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, EventSwitchWord);
    // The word is reported even when no command was needed, as for 0x24.
    EXPECT_EQ(events.back().switchWord, static_cast<int32_t>(c.value & c.mask));
  }
}

TEST_F(QVDriverTest, ReSynchronisationDuringSwitchingClearsTheStateOnTheWay) {
  QVDriver& driver = Attached();
  // Moves past the limit counted from the attach, so the first switch command triggers the
  // re-synchronisation in the middle of SetSwitches.
  nowMs += 20000;
  EXPECT_TRUE(driver.SetSwitches(DeviceSwitches::FromBits(0x18, 0x18), false));
  // Command 5 met the deadline: the state query went instead, the applied outputs were cleared,
  // so the output of 19/10 no longer differs and 10 is not sent.
  EXPECT_EQ(TakeCommands(), (std::vector<int>{9}));
  QVDriver::Outputs expected{};
  // Output 6 is entered after the attempt to send command 5, and so after the clearing; it is the
  // one output left on.
  expected[6] = true;
  EXPECT_EQ(driver.GetAppliedOutputs(), expected);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, EventReset);
  EXPECT_EQ(events[1].code, EventSwitchWord);
  // The word was cleared on the way, so the closing event carries 0 and not the requested 0x18.
  EXPECT_EQ(events[1].switchWord, 0);
}

TEST_F(QVDriverTest, FailedSwitchCommandDoesNotStopTheOthers) {
  QVDriver& driver = Attached();
  adapter.failing = {5};
  driver.SetSwitches(DeviceSwitches::FromBits(0x18, 0x18), false);
  // Command 10 is still sent after 5 was refused. The refusal shows in the missing line capture
  // event; the switch word is reported all the same.
  EXPECT_EQ(TakeCommands(), (std::vector<int>{5, 10}));
  EXPECT_EQ(TakeEventCodes(), (std::vector<int32_t>{EventSwitchWord}));
}

TEST(QVDriverFactory, NoDriverWithoutAMessageLoop) {
  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir temp;
  lindro::test::WriteFileBytes(temp / "a.ini", Description());
  QVDriverFactory factory;
  std::unique_ptr<Base> driver;
  // The new thread has no message loop, and the factory was given none, so no driver is made.
  // Joining at once keeps the captured references valid.
  std::thread([&] { driver = factory.CreateDriver((temp / "a.ini").string()); }).join();
  EXPECT_EQ(driver, nullptr);

  platform::msgwin::ManualLoop loop;
  // With a loop on this thread the same factory succeeds. The folder holds no fake.so, so creating
  // a driver does not depend on its library being loaded.
  driver = factory.CreateDriver((temp / "a.ini").string());
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->GetName(), L"Fake");
  // The driver is declared before the loop and would outlive it at the end of the scope, so it is
  // destroyed here while the loop still exists.
  driver.reset();
}

}  // namespace
