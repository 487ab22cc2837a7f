// The device registry: scanning, opening under a lock, attached and current devices, the event
// queue and the hidden observer window, with fake drivers and watchers.
#include "logic/driver/device_registry.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "logic/harness/recording_observer.h"
#include "logic/harness/timer_pump.h"
#include "logic/phone_logic_host.h"
#include "platform/msgwin/manual_loop.h"
#include "platform/runtime/named_lock.h"
#include "scripted_machine.h"
#include "support/test_support.h"

extern char** environ;

using namespace Logic::Phone::Driver;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Log = std::vector<std::string>;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A driver whose calls go into a shared log as "<name>.<call>".
class FakeDriver : public Base {
 public:
  FakeDriver(std::string path, std::shared_ptr<Log> log, bool openResult, int64_t creationTime)
      : Base(std::move(path)), log_(std::move(log)), openResult_(openResult) {
    creationTime_ = creationTime;
    Add("Created");
  }
  ~FakeDriver() override {
    // As the adapter driver does: a device still attached detaches before the driver goes.
    if (detachOnDestroy && hardwareType_ >= 0) DetachDevice();
    Add("Destroyed");
  }

  bool detachOnDestroy = true;

  bool Open() override {
    Add("Open in " + fs::current_path().filename().string());
    return openResult_;
  }
  bool QueryState() override { return Add("QueryState"); }
  bool Rescan() override { return Add("Rescan"); }
  bool Probe() override { return Add("Probe"); }
  void Nop() override {}
  bool SyncClock() override { return false; }
  bool SelectMode(int32_t) override { return false; }
  bool HookOff() override { return Add("HookOff"); }
  bool HangUp() override { return false; }
  bool DialString(const std::string&) override { return false; }
  bool Flash(int32_t) override { return false; }
  bool SetSwitches(const DeviceSwitches&, bool) override { return false; }
  void Close() override {}

  using Base::PostEvent;
  using Base::PostEventIfCurrent;

 private:
  bool Add(const std::string& call) {
    log_->push_back(Narrow(name_) + "." + call);
    return true;
  }

  std::shared_ptr<Log> log_;
  bool openResult_;
};

class FakeFactory : public IDriverFactory {
 public:
  std::unique_ptr<Base> CreateDriver(const std::string& descriptionPath) override {
    created.push_back(fs::path(descriptionPath).filename().string());
    const bool opens = !failingOpens.count(fs::path(descriptionPath).filename().string());
    return std::make_unique<FakeDriver>(descriptionPath, log, opens, creationTime);
  }

  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::vector<std::string> created;
  std::set<std::string> failingOpens;
  int64_t creationTime = 1000;
};

class FakeWatcher : public ISystemWatcher {
 public:
  explicit FakeWatcher(int& alive) : alive_(alive) { ++alive_; }
  ~FakeWatcher() override { --alive_; }

 private:
  int& alive_;
};

void WriteDescription(const fs::path& file, const std::string& name, const std::string& library) {
  lindro::test::WriteFileBytes(file, "[Device]\r\nname=" + name + "\r\nDriver=" + library +
                                         "\r\n[DeviceNames]\r\n1=" + name + " One\r\n[" + name +
                                         " One.Capability]\r\nhasHandset=1\r\n");
}

class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() {
    fs::create_directories(folder);
    fs::create_directories(folder / "libs");
    DeviceRegistryEnvironment environment;
    environment.driverFolder = [this] { return folder; };
    environment.factory = factory;
    environment.startWatchers = [this](platform::msgwin::WindowId window) {
      watcherWindows.push_back(window);
      SystemWatchers watchers;
      watchers.push_back(std::make_unique<FakeWatcher>(watchersAlive));
      return watchers;
    };
    environment.wallClockSeconds = [this] { return now; };
    environment.loop = &loop.loop();
    registry = std::make_unique<DeviceRegistry>(std::move(environment));
    connection = registry->ConnectDeviceEvent([this](const Event& event) {
      events.push_back(event.code);
      return true;
    });
    changes = registry->ConnectCurrentDeviceChanged([this] { log().push_back("CurrentDeviceChanged"); });
  }

  Log& log() { return *factory->log; }
  Log TakeLog() { return std::exchange(*factory->log, {}); }
  FakeDriver* Driver(const std::string& library) {
    return static_cast<FakeDriver*>(registry->FindDriver((folder / "libs" / library).string()));
  }

  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir temp;
  fs::path folder = temp.path() / "Driver";
  platform::msgwin::ManualLoop loop;
  std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
  std::vector<platform::msgwin::WindowId> watcherWindows;
  int watchersAlive = 0;
  int64_t now = 1000;
  std::vector<int32_t> events;
  std::unique_ptr<DeviceRegistry> registry;
  Logic::DeviceEventConnection connection;
  Logic::DeviceEventConnection changes;
};

// ----------------------------------------------------------------------------------------------
// The event queue

TEST_F(RegistryTest, EventPostedDuringDeliveryWaitsForTheCurrentOne) {
  std::vector<std::string> order;
  std::vector<bool> nestedAnswers;
  auto first = registry->ConnectDeviceEvent([&](const Event& event) {
    order.push_back("first " + std::to_string(event.code));
    if (event.code == EventHandsetGet) {
      nestedAnswers.push_back(registry->PostDeviceEvent(Event(EventLineUse, false)));
      nestedAnswers.push_back(registry->PostDeviceEvent(Event(EventLineIdle, false)));
    }
    return false;
  });
  auto second = registry->ConnectDeviceEvent([&](const Event& event) {
    order.push_back("second " + std::to_string(event.code));
    return event.code == EventLineIdle;
  });

  EXPECT_TRUE(registry->PostDeviceEvent(Event(EventHandsetGet, false)));
  // The nested posts return at once; their events follow, in order, each to every slot.
  EXPECT_EQ(nestedAnswers, (std::vector<bool>{true, true}));
  EXPECT_EQ(order, (std::vector<std::string>{"first 4", "second 4", "first 8", "second 8", "first 9", "second 9"}));
  EXPECT_EQ(events, (std::vector<int32_t>{4, 8, 9}));
}

TEST_F(RegistryTest, AnswerIsTheLastSlotsOredOverTheDrainedEvents) {
  connection.Disconnect();
  // No slot: no answer.
  EXPECT_FALSE(registry->PostDeviceEvent(Event(EventLineUse, false)));

  bool firstAnswer = true;
  bool lastAnswer = false;
  auto first = registry->ConnectDeviceEvent([&](const Event&) { return firstAnswer; });
  auto last = registry->ConnectDeviceEvent([&](const Event&) { return lastAnswer; });
  EXPECT_FALSE(registry->PostDeviceEvent(Event(EventLineUse, false)));  // only the last slot's answer counts
  lastAnswer = true;
  EXPECT_TRUE(registry->PostDeviceEvent(Event(EventLineUse, false)));

  // An event posted during delivery that is answered true makes the outer post true.
  last.Disconnect();
  firstAnswer = false;
  auto poster = registry->ConnectDeviceEvent([&](const Event& event) {
    if (event.code == EventLineUse) registry->PostDeviceEvent(Event(EventLineIdle, false));
    return event.code == EventLineIdle;
  });
  EXPECT_TRUE(registry->PostDeviceEvent(Event(EventLineUse, false)));
}

TEST_F(RegistryTest, SlotThatThrowsDoesNotBlockLaterEvents) {
  auto thrower = registry->ConnectDeviceEvent([&](const Event& event) -> bool {
    if (event.code == EventLineUse) {
      registry->PostDeviceEvent(Event(EventLineIdle, false));
      throw std::runtime_error("slot failed");
    }
    return false;
  });
  EXPECT_THROW(registry->PostDeviceEvent(Event(EventLineUse, false)), std::runtime_error);
  events.clear();
  EXPECT_FALSE(registry->PostDeviceEvent(Event(EventHandsetGet, false)));
  EXPECT_EQ(events, (std::vector<int32_t>{4}));
}

TEST_F(RegistryTest, DisconnectedSlotHearsNothingMore) {
  int heard = 0;
  auto slot = registry->ConnectDeviceEvent([&](const Event&) { return ++heard, true; });
  registry->PostDeviceEvent(Event(EventLineUse, false));
  slot.Disconnect();
  registry->PostDeviceEvent(Event(EventLineUse, false));
  EXPECT_EQ(heard, 1);
}

// ----------------------------------------------------------------------------------------------
// Attached and current devices

TEST_F(RegistryTest, FallbackIsCurrentWhileNoDeviceIsAttached) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 1);
  EXPECT_EQ(registry->CurrentDriver(), nullptr);
  EXPECT_EQ(&registry->GetCurrentDevice(), &registry->Fallback());
  // The fallback sends nothing anywhere.
  EXPECT_FALSE(registry->GetCurrentDevice().HookOff());
  EXPECT_TRUE(registry->GetCurrentDevice().QueryState());
}

TEST_F(RegistryTest, CurrentDeviceIsTheFirstAttachedAndTheNextTakesOver) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  WriteDescription(folder / "b.ini", "B", "libs/b.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 2);
  FakeDriver* a = Driver("a.so");
  FakeDriver* b = Driver("b.so");
  ASSERT_TRUE(a && b);
  TakeLog();

  a->AttachDevice(1);
  EXPECT_EQ(a->GetModelName(), L"A One");
  EXPECT_TRUE(a->GetCapability().hasHandset);
  EXPECT_EQ(registry->CurrentDriver(), a);
  EXPECT_EQ(&registry->GetCurrentDevice(), a);
  EXPECT_EQ(TakeLog(), (Log{"A.QueryState", "CurrentDeviceChanged"}));

  b->AttachDevice(7);  // a type without a name: the driver's name is the model
  EXPECT_EQ(b->GetModelName(), L"B");
  EXPECT_EQ(registry->CurrentDriver(), a);
  EXPECT_EQ(registry->AttachedDrivers(), (std::vector<Base*>{a, b}));
  EXPECT_EQ(TakeLog(), Log{});
  a->AttachDevice(1);  // attaching again changes nothing
  EXPECT_EQ(registry->AttachedDrivers(), (std::vector<Base*>{a, b}));
  EXPECT_EQ(TakeLog(), Log{});
  EXPECT_EQ(events, std::vector<int32_t>{});

  // The current device goes: the logic hears its disconnect, then the connect of the next one.
  a->DetachDevice();
  EXPECT_EQ(registry->CurrentDriver(), b);
  EXPECT_EQ(events, (std::vector<int32_t>{EventDisconnect, EventConnect}));
  EXPECT_EQ(TakeLog(), (Log{"CurrentDeviceChanged", "B.QueryState", "CurrentDeviceChanged"}));

  // A device that is not current goes quietly.
  a->AttachDevice(1);
  events.clear();
  a->DetachDevice();
  EXPECT_EQ(events, std::vector<int32_t>{});
  EXPECT_EQ(registry->CurrentDriver(), b);
  a->DetachDevice();  // not attached: nothing happens
  EXPECT_EQ(TakeLog(), Log{});

  b->DetachDevice();
  EXPECT_EQ(registry->CurrentDriver(), nullptr);
  EXPECT_EQ(events, (std::vector<int32_t>{EventDisconnect}));
  EXPECT_EQ(TakeLog(), (Log{"CurrentDeviceChanged"}));
}

TEST_F(RegistryTest, OnlyTheCurrentDriversEventsGoOnButSwitchAndResetEventsAlwaysDo) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  WriteDescription(folder / "b.ini", "B", "libs/b.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 2);
  FakeDriver* a = Driver("a.so");
  FakeDriver* b = Driver("b.so");
  EXPECT_FALSE(a->PostEventIfCurrent(Event(EventIncomingRing, false)));  // nothing is current yet
  a->AttachDevice(1);
  b->AttachDevice(1);
  events.clear();

  EXPECT_FALSE(b->PostEventIfCurrent(Event(EventIncomingRing, false)));
  EXPECT_FALSE(registry->PostCurrentDeviceEvent(*b, Event(EventLineUse, false)));
  EXPECT_EQ(events, std::vector<int32_t>{});
  EXPECT_TRUE(a->PostEventIfCurrent(Event(EventIncomingRing, false)));
  EXPECT_EQ(events, (std::vector<int32_t>{EventIncomingRing}));

  // The adapter driver's switch-state events and its reset go on from any driver.
  events.clear();
  EXPECT_TRUE(b->PostEvent(Event(EventHandsFreeSwitched, true)));
  EXPECT_TRUE(b->PostEvent(Event::MakeReset()));
  EXPECT_EQ(events, (std::vector<int32_t>{EventHandsFreeSwitched, EventReset}));
}

TEST_F(RegistryTest, CurrentDriverDestroyedWithoutDetachingIsNoLongerUsed) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  WriteDescription(folder / "b.ini", "B", "libs/b.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 2);
  FakeDriver* a = Driver("a.so");
  FakeDriver* b = Driver("b.so");
  a->AttachDevice(1);
  b->AttachDevice(1);
  a->detachOnDestroy = false;
  events.clear();
  TakeLog();

  std::vector<std::string> currentSeen;
  auto watch = registry->ConnectDeviceEvent([&](const Event&) {
    currentSeen.push_back(Narrow(static_cast<Base&>(registry->GetCurrentDevice()).GetName()));
    return true;
  });
  registry->RemoveAllDevices();
  EXPECT_EQ(registry->CurrentDriver(), nullptr);
  EXPECT_TRUE(registry->AttachedDrivers().empty());
  EXPECT_TRUE(registry->RegisteredDrivers().empty());
  // A goes without a word of its own: the logic still hears it go, while A is no longer current;
  // then B takes over and detaches as it goes.
  EXPECT_EQ(events, (std::vector<int32_t>{EventDisconnect, EventConnect, EventDisconnect}));
  EXPECT_EQ(currentSeen, (std::vector<std::string>{"", "B", "B"}));
}

TEST_F(RegistryTest, PhoneLogicHostHearsTheCurrentDeviceAndCommandsIt) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  WriteDescription(folder / "b.ini", "B", "libs/b.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 2);
  FakeDriver* a = Driver("a.so");
  FakeDriver* b = Driver("b.so");
  Logic::Testing::CallTrace trace;
  Logic::Testing::RecordingObserver observer(trace);
  Logic::Testing::ManualClock clock;
  auto logic = Logic::CreatePhoneLogic(observer, {registry.get(), &clock, [&](Logic::IPhoneLogic& host) {
                                                    return std::make_unique<Logic::Testing::ScriptedMain>(host, trace, "main");
                                                  }});
  logic->Start();
  a->AttachDevice(1);
  b->AttachDevice(1);
  trace.Take();
  TakeLog();

  EXPECT_FALSE(b->PostEventIfCurrent(Event(EventIncomingRing, false)));
  a->PostEventIfCurrent(Event(EventIncomingRing, false));
  EXPECT_EQ(trace.Take(), (std::vector<std::string>{"main.OnDeviceEvent(13)"}));
  logic->HookOff();
  EXPECT_EQ(TakeLog(), (Log{"A.HookOff"}));

  a->DetachDevice();
  EXPECT_EQ(trace.Take(), (std::vector<std::string>{"main.OnDeviceEvent(1)", "main.OnDeviceEvent(0)"}));
  logic->HookOff();
  EXPECT_EQ(TakeLog(), (Log{"CurrentDeviceChanged", "B.QueryState", "CurrentDeviceChanged", "B.HookOff"}));
}

// ----------------------------------------------------------------------------------------------
// Scanning and opening

TEST_F(RegistryTest, ScanOpensOneDriverPerLibraryAndSkipsOtherFiles) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  WriteDescription(folder / "b.ini", "B", "libs/a.so");   // the same library
  WriteDescription(folder / "c.INI", "C", "libs/c.so");   // not "*.ini"
  WriteDescription(folder / "d.ini", "D", "libs/d.so");   // its library does not open
  WriteDescription(folder / "e.txt", "E", "libs/e.so");
  WriteDescription(folder / "f.ini", "F", "");            // names no library
  fs::create_directories(folder / "g.ini");
  factory->failingOpens.insert("d.ini");
  const fs::path before = fs::current_path();

  EXPECT_EQ(registry->ScanDriverFolder(), 1);
  EXPECT_EQ(factory->created, (std::vector<std::string>{"a.ini", "b.ini", "d.ini", "f.ini"}));
  EXPECT_EQ(TakeLog(), (Log{"A.Created", "A.Open in libs", "B.Created", "B.Destroyed", "D.Created", "D.Open in libs",
                            "D.Destroyed", "F.Created", "F.Destroyed"}));
  EXPECT_EQ(fs::current_path(), before);
  ASSERT_EQ(registry->RegisteredDrivers().size(), 1u);
  EXPECT_EQ(Driver("a.so")->GetName(), L"A");
  EXPECT_TRUE(Driver("a.so")->IsOpened());
  EXPECT_EQ(Driver("a.so")->GetRegistry(), registry.get());
  // The first scan that opened a driver made the observer window and started the watchers.
  EXPECT_NE(registry->ObserverWindow(), 0u);
  EXPECT_EQ(watcherWindows, std::vector<platform::msgwin::WindowId>{registry->ObserverWindow()});
  EXPECT_EQ(watchersAlive, 1);
}

TEST_F(RegistryTest, ScanWithoutDescriptionsOpensNothingAndWatchesNothing) {
  EXPECT_EQ(registry->ScanDriverFolder(), 0);  // the folder is empty
  fs::remove_all(folder);
  EXPECT_EQ(registry->ScanDriverFolder(), 0);  // the folder is missing
  WriteDescription(folder / "d.ini", "D", "libs/d.so");
  factory->failingOpens.insert("d.ini");
  EXPECT_EQ(registry->ScanDriverFolder(), 0);
  EXPECT_EQ(registry->ObserverWindow(), 0u);
  EXPECT_TRUE(watcherWindows.empty());
}

TEST_F(RegistryTest, ScanWithoutFactoryIsAnError) {
  DeviceRegistryEnvironment environment;
  environment.driverFolder = [this] { return folder; };
  DeviceRegistry bare(std::move(environment));
  EXPECT_THROW(bare.ScanDriverFolder(), std::logic_error);
}

TEST_F(RegistryTest, RescanLeavesRegisteredDriversAndAsksThemToRescan) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  WriteDescription(folder / "b.ini", "B", "libs/b.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 2);
  FakeDriver* a = Driver("a.so");
  a->AttachDevice(1);
  TakeLog();

  registry->RescanDevices();
  // A temporary driver per file fails at registration, without touching the registered one.
  EXPECT_EQ(TakeLog(), (Log{"A.Created", "A.Destroyed", "B.Created", "B.Destroyed", "A.Rescan", "B.Rescan"}));
  EXPECT_EQ(Driver("a.so"), a);
  EXPECT_EQ(registry->CurrentDriver(), a);

  // A description added meanwhile is opened by the rescan.
  WriteDescription(folder / "c.ini", "C", "libs/c.so");
  registry->RescanDevices();
  EXPECT_NE(Driver("c.so"), nullptr);
  EXPECT_EQ(registry->RegisteredDrivers().size(), 3u);
}

TEST_F(RegistryTest, RemoveAllDevicesDestroysEveryDriver) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  WriteDescription(folder / "b.ini", "B", "libs/b.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 2);
  Driver("b.so")->AttachDevice(1);
  events.clear();
  TakeLog();
  registry->RemoveAllDevices();
  EXPECT_TRUE(registry->RegisteredDrivers().empty());
  EXPECT_EQ(registry->CurrentDriver(), nullptr);
  EXPECT_EQ(events, (std::vector<int32_t>{EventDisconnect}));
  EXPECT_EQ(TakeLog(), (Log{"A.Destroyed", "CurrentDeviceChanged", "B.Destroyed"}));
}

// ----------------------------------------------------------------------------------------------
// The lock between program instances

#ifdef LINDRO_PLATFORM_TEST_HELPER
// The helper holding a named lock until its standard input closes.
class LockHolder {
 public:
  explicit LockHolder(const std::string& name) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = LINDRO_PLATFORM_TEST_HELPER;
    std::string command = "hold-lock";
    std::string lockName = name;
    char* argv[] = {program.data(), command.data(), lockName.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    char buffer[64] = {};
    size_t got = 0;
    while (got < sizeof buffer - 1) {
      const ssize_t n = ::read(out[0], buffer + got, 1);
      if (n <= 0 || buffer[got] == '\n') break;
      got += static_cast<size_t>(n);
    }
    ::close(out[0]);
    answer_ = std::string(buffer, got);
  }
  ~LockHolder() {
    ::close(stdin_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& answer() const { return answer_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string answer_;
};

std::string LockAnswerOfAnotherProcess(const std::string& name) {
  std::string output;
  lindro::test::RunProcess({LINDRO_PLATFORM_TEST_HELPER, "hold-lock", name}, &output);
  return output.substr(0, output.find('\n'));
}

TEST_F(RegistryTest, DriverLockedByAnotherInstanceIsNotOpened) {
  WriteDescription(folder / "a.ini", "Sim A", "libs/a.so");
  WriteDescription(folder / "d.ini", "D", "libs/d.so");
  factory->failingOpens.insert("d.ini");
  {
    LockHolder other("LindroDriverExists:Sim A");
    ASSERT_EQ(other.answer(), "acquired");
    EXPECT_EQ(registry->ScanDriverFolder(), 0);
    EXPECT_EQ(TakeLog(), (Log{"Sim A.Created", "Sim A.Destroyed", "D.Created", "D.Open in libs", "D.Destroyed"}));
  }
  // A driver whose library failed to open let its lock go.
  EXPECT_EQ(LockAnswerOfAnotherProcess("LindroDriverExists:D"), "acquired");
  // Once the other instance is gone, this one opens the driver, and others find it taken.
  EXPECT_EQ(registry->ScanDriverFolder(), 1);
  EXPECT_EQ(LockAnswerOfAnotherProcess("LindroDriverExists:Sim A"), "busy");
  registry->RemoveAllDevices();
  EXPECT_EQ(LockAnswerOfAnotherProcess("LindroDriverExists:Sim A"), "acquired");
}
#endif

// ----------------------------------------------------------------------------------------------
// The observer window and the sweep

TEST_F(RegistryTest, SweepDestroysOldDriversWhoseDeviceNeverAttachedOnce) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  WriteDescription(folder / "b.ini", "B", "libs/b.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 2);
  factory->creationTime = 1290;
  WriteDescription(folder / "c.ini", "C", "libs/c.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 1);  // restarts the sweep timer at 0 ms
  Driver("a.so")->AttachDevice(1);
  TakeLog();

  now = 1310;  // A and B were made 310 s ago, C 20 s ago
  loop.Advance(299999ms);
  EXPECT_EQ(registry->RegisteredDrivers().size(), 3u);
  loop.Advance(1ms);
  EXPECT_EQ(TakeLog(), (Log{"B.Destroyed"}));
  EXPECT_NE(Driver("a.so"), nullptr);  // attached
  EXPECT_NE(Driver("c.so"), nullptr);  // young

  // It runs once per start.
  now = 5000;
  loop.Advance(900000ms);
  EXPECT_EQ(TakeLog(), Log{});
  EXPECT_EQ(registry->RegisteredDrivers().size(), 2u);
}

TEST_F(RegistryTest, ObserverWindowRescansOnDeviceChangesAndResume) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 1);
  const platform::msgwin::WindowId window = registry->ObserverWindow();
  TakeLog();

  struct Case {
    platform::msgwin::MessageId message;
    platform::msgwin::WParam wparam;
    Log expected;
  } cases[] = {
      {kDeviceChangeMessage, kDeviceNodesChanged, {"A.Created", "A.Destroyed", "A.Rescan"}},
      {kDeviceChangeMessage, kDeviceArrival, {"A.Created", "A.Destroyed", "A.Rescan"}},
      {kDeviceChangeMessage, kDeviceQueryRemove, {}},
      {kDeviceChangeMessage, 0x8004, {}},
      {kPowerMessage, kPowerResume, {"A.Created", "A.Destroyed", "A.Rescan"}},
      {kPowerMessage, kPowerSuspend, {"A.Destroyed"}},
      {kPowerMessage, kPowerResume, {"A.Created", "A.Open in libs", "A.Rescan"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::msgwin::Send(window, c.message, c.wparam, 0), 1);
    EXPECT_EQ(TakeLog(), c.expected) << std::hex << c.message << " " << c.wparam;
  }
  EXPECT_EQ(registry->ObserverWindow(), window);  // one window for the registry's life
}

TEST_F(RegistryTest, DeviceChangesRestartTheSweepTimer) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 1);
  now = 5000;
  loop.Advance(200000ms);
  ASSERT_TRUE(platform::msgwin::Post(registry->ObserverWindow(), kDeviceChangeMessage, kDeviceQueryRemove, 0));
  loop.Advance(299999ms);
  EXPECT_NE(Driver("a.so"), nullptr);
  loop.Advance(1ms);
  EXPECT_EQ(Driver("a.so"), nullptr);

  // Nodes changed: the rescan opens the driver again and the sweep is restarted.
  factory->creationTime = 5000;
  ASSERT_TRUE(platform::msgwin::Post(registry->ObserverWindow(), kDeviceChangeMessage, kDeviceNodesChanged, 0));
  loop.Pump();
  ASSERT_NE(Driver("a.so"), nullptr);
  now = 9000;
  loop.Advance(300000ms);
  EXPECT_EQ(Driver("a.so"), nullptr);
}

TEST_F(RegistryTest, WatchersStopWithTheRegistry) {
  WriteDescription(folder / "a.ini", "A", "libs/a.so");
  ASSERT_EQ(registry->ScanDriverFolder(), 1);
  Driver("a.so")->AttachDevice(1);
  const platform::msgwin::WindowId window = registry->ObserverWindow();
  TakeLog();
  registry.reset();
  EXPECT_EQ(watchersAlive, 0);
  EXPECT_FALSE(platform::msgwin::IsWindow(window));
  // Slots were let go before the drivers.
  EXPECT_EQ(TakeLog(), (Log{"A.Destroyed"}));
}

// ----------------------------------------------------------------------------------------------
// The program folder

TEST(DeviceRegistryDist, FindsTheDescriptionsOfTheProgramFolder) {
  lindro::test::IsolatedFolders folders;
  const fs::path dist = lindro::test::DistDir();
  ASSERT_TRUE(fs::exists(dist / "Driver" / "LindroPhoneSim.ini")) << dist;
  lindro::test::ScopedEnv appDir("LINDRO_APP_DIR", dist.string());
  platform::msgwin::ManualLoop loop;
  auto factory = std::make_shared<FakeFactory>();
  DeviceRegistryEnvironment environment;
  environment.factory = factory;
  environment.startWatchers = [](platform::msgwin::WindowId) { return SystemWatchers{}; };
  environment.loop = &loop.loop();
  DeviceRegistry registry(std::move(environment));

  EXPECT_GE(registry.ScanDriverFolder(), 1);
  auto* sim = static_cast<FakeDriver*>(registry.FindDriver((dist / "libLindroPhoneSim.so").string()));
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(sim->GetName(), L"LindroPhoneSim");
  EXPECT_EQ(sim->GetLockName(), "LindroDriverExists:LindroPhoneSim");
  EXPECT_FALSE(sim->GetProtocolProperty().hasHardwareType);
  sim->AttachDevice(1);
  EXPECT_EQ(sim->GetModelName(), L"PhoneSim 100");
  EXPECT_TRUE(sim->GetCapability().hasHandset);
  EXPECT_GT(sim->GetVolumeRange().playbackMax, 0);
  EXPECT_EQ(registry.CurrentDriver(), sim);
}

}  // namespace
