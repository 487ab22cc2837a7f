/*
 * Runs the phone state window's modal loop in two set-ups: over a fake logic and device registry,
 * and over the real logic with a simulated adapter driven by control lines. DoModal blocks, so
 * each test sets up Qt timers beforehand; their callbacks run inside the window's loop, read the
 * texts it shows and make it end. A guard timer closes the window if the expected course stalls,
 * and the checks after DoModal tell that ending from the proper one.
 */
#include "mainwnd/phone_state_window.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/data_store.h"
#include "app/settings.h"
#include "control_client.h"
#include "logic/driver/device_registry.h"
#include "logic/driver/qv_driver.h"
#include "logic/phone_logic_host.h"
#include "logic/phone_logic_program.h"
#include "mainwnd/fake_logic.h"
#include "mainwnd/qt_app.h"
#include "platform/localsock/localsock.h"
#include "platform/msgwin/qt_loop.h"
#include "support/test_support.h"

using lindro::test::FakePhoneLogic;
using Observer = Logic::IPhoneLogicObserver;

namespace {

// The explicit lengths keep the zero bytes in the strings. D2 04 gives 0x04D2 = 1234; in BA 08 the
// absent upper bytes count as zero, giving 0x08BA = 2234. Empty input gives 0, bytes past the
// fourth are ignored, and the result is signed, so four FF bytes give -1.
TEST(LocalCommands, TheFirstFourBytesLittleEndian) {
  EXPECT_EQ(LocalCommandOf(std::string("\xD2\x04\x00\x00", 4)), 1234);
  EXPECT_EQ(LocalCommandOf(std::string("\xBA\x08", 2)), 2234);
  EXPECT_EQ(LocalCommandOf(""), 0);
  EXPECT_EQ(LocalCommandOf(std::string("\x5A\x18\x00\x00\x01\x00", 6)), 6234);
  EXPECT_EQ(LocalCommandOf(std::string("\xFF\xFF\xFF\xFF", 4)), -1);
}

// The drivers as far as the window uses them.
class FakeRegistry : public Logic::Phone::Driver::IDeviceRegistry {
 public:
  Logic::DeviceEventConnection ConnectDeviceEvent(EventSlot) override { return {}; }
  Logic::Phone::Driver::IDevice& GetCurrentDevice() override { return device; }
  bool PostDeviceEvent(const Logic::Phone::Driver::Event&) override { return false; }
  // The returned connection carries a callback that empties `changed`, so a test can tell from
  // that field whether the window has dropped its subscription.
  Logic::DeviceEventConnection ConnectCurrentDeviceChanged(std::function<void()> slot) override {
    changed = std::move(slot);
    return Logic::DeviceEventConnection([this] { changed = nullptr; });
  }
  // Counted before the throw, so a rescan that fails still shows up in `rescans`.
  void RescanDevices() override {
    ++rescans;
    if (missingFactory) throw std::logic_error("no driver factory");
  }
  void RemoveAllDevices() override { ++removals; }

  Logic::Phone::Driver::Dummy device;
  std::function<void()> changed;
  bool missingFactory = false;
  int rescans = 0;
  int removals = 0;
};

struct WindowFixture : testing::Test {
  // The members exist before this body runs, so the settings section is registered with the
  // folders already isolated.
  WindowFixture() {
    lindro::test::QtApp();
    RegisterSettingsSection();
  }

  lindro::test::IsolatedFolders folders;
  platform::msgwin::QtLoop loop;
  FakeRegistry registry;
  FakePhoneLogic* logic = nullptr;
};

TEST_F(WindowFixture, ShowsTheReportsAndEndsOnTheLocalStopCommandWithTheSettingsWritten) {
  // The rescan throws in this run; the start-up has to get past that and still show the logic's
  // reports.
  registry.missingFactory = true;
  auto window = std::make_unique<PhoneStateWindow>(
      [this](Observer& observer) {
        auto made = std::make_unique<FakePhoneLogic>(observer);
        logic = made.get();
        made->onStart = [](Observer& o) {
          o.OnDeviceStateChanged(Observer::DeviceActive);
          o.OnLineStateChanged(Observer::LineIncoming);
          o.OnIncomingCall(Observer::IncomingCall, "075512345678");
          o.OnHookStateChanged(Observer::HookHandset);
        };
        return made;
      },
      registry);
  EXPECT_EQ(MainDialogInstance(), window.get());

  QString device, line, hook, number;
  int starts = 0;
  bool stoppedWaiting = false;
  // Once the start-up has run, the window answers local commands: bring to front, then stop.
  QTimer::singleShot(0, window.get(), [&] {
    // The outer shot is queued before DoModal and can fire as soon as the modal loop turns; this
    // second one leaves the start-up another turn to run before the texts are read.
    QTimer::singleShot(0, window.get(), [&] {
      device = window->DeviceText();
      line = window->LineText();
      hook = window->HookText();
      number = window->NumberText();
      starts = logic ? logic->starts : 0;
      window->OnCommand(40022);
      EXPECT_TRUE(platform::localsock::SendDatagram(platform::localsock::kCommandPort, std::string("\xD2\x04\x00\x00", 4)));
      EXPECT_TRUE(platform::localsock::SendDatagram(platform::localsock::kCommandPort, std::string("\xBA\x08\x00\x00", 4)));
    });
  });
  // If the stop command never takes effect, the window ends after 20 s with Rejected and the flag
  // set, so the test fails instead of hanging.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    stoppedWaiting = true;
    window->done(QDialog::Rejected);
  });
  guard.start(20000);

  EXPECT_EQ(window->DoModal(), QDialog::Accepted);
  EXPECT_FALSE(stoppedWaiting);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(registry.rescans, 1);
  // The search is case-sensitive: "Disconnected" has a small c and does not match.
  EXPECT_EQ(device.toStdString().find("Connected") != std::string::npos, true) << device.toStdString();
  EXPECT_EQ(line, "Incoming call");
  EXPECT_EQ(hook, "Handset");
  EXPECT_EQ(number, "075512345678");
  // The settings are always written at the end.
  EXPECT_TRUE(DataStore::Instance().IsModified(kSettingsSectionName));
  // Written now, while the isolated folders still exist.
  EXPECT_TRUE(DataStore::Instance().SaveAllModified());

  // The registry belongs to the fixture and outlives the window, so it can show what the window's
  // destruction did: devices removed once and the subscription gone.
  window.reset();
  EXPECT_EQ(MainDialogInstance(), nullptr);
  EXPECT_EQ(registry.removals, 1);
  EXPECT_FALSE(registry.changed);
}

}  // namespace

// ----------------------------------------------------------------------------------------------
// The window over the real phone logic and the simulated adapter of the program folder.

namespace {

phonesim::ControlAnswer Simulate(const std::string& line) { return phonesim::SendControlLine(line, std::chrono::seconds(30)); }

TEST(PhoneStateWindowOverTheSimulator, ShowsTheAdapterAnIncomingCallAndUnplugging) {
  lindro::test::QtApp();
  lindro::test::IsolatedFolders folders;
  RegisterSettingsSection();
  platform::msgwin::QtLoop loop;
  const std::filesystem::path dist = lindro::test::DistDir();
  Logic::Phone::Driver::DeviceRegistryEnvironment environment;
  environment.driverFolder = [dist] { return dist / "Driver"; };
  environment.factory = std::make_shared<Logic::Phone::Driver::QVDriverFactory>();
  // Empty watchers: the plugging and unplugging in this test come from the simulator's control
  // lines.
  environment.startWatchers = [](platform::msgwin::WindowId) { return Logic::Phone::Driver::SystemWatchers{}; };
  Logic::Phone::Driver::DeviceRegistry registry(std::move(environment));
  // The logic gets the registry and the clock by address, so both are declared before the window
  // and outlive it.
  const Logic::SystemClock clock;

  PhoneStateWindow window(
      [&](Observer& observer) {
        return Logic::CreatePhoneLogic(observer, Logic::PhoneLogicEnvironment{&registry, &clock, Logic::ProgramMainMachine()});
      },
      registry);

  // Each step waits for what the window shows, then acts; the last one ends the window.
  struct Step {
    std::function<bool()> ready;
    std::function<void()> then;
  };
  // The order carries meaning: the first and last steps wait for the same device text, and only
  // the "Disconnected" step between them proves that the adapter went away and came back. The
  // incoming call step waits for the number as well as the call text, since the observer interface
  // reports line state and caller separately.
  const std::vector<Step> steps = {
      {[&] { return window.DeviceText() == "PhoneSim 100 - Connected"; },
       [&] {
         EXPECT_EQ(window.HookText(), "On hook");
         EXPECT_EQ(window.CallText(), "");
         EXPECT_TRUE(Simulate("clock manual").ok);
         EXPECT_TRUE(Simulate("ring 5551234 Alice 2").ok);
         EXPECT_TRUE(Simulate("advance 2500").ok);
       }},
      {[&] { return window.CallText() == "Incoming call" && window.NumberText() == "5551234"; },
       [&] { EXPECT_TRUE(Simulate("lift").ok); }},
      {[&] { return window.HookText() == "Handset"; },
       [&] {
         EXPECT_TRUE(Simulate("replace").ok);
         EXPECT_TRUE(Simulate("unplug").ok);
       }},
      // Unplugging and plugging the adapter reach the window through the phone logic.
      {[&] { return window.DeviceText() == "Disconnected"; }, [&] { EXPECT_TRUE(Simulate("plug").ok); }},
      {[&] { return window.DeviceText() == "PhoneSim 100 - Connected"; }, [&] { window.OnEndSession(true); }},
  };
  // Polled every 5 ms, at most one step a tick. `done` goes up before the action is called, so a
  // tick arriving during a step's action could not run that step twice.
  size_t done = 0;
  QTimer stepper;
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    if (done < steps.size() && steps[done].ready()) steps[done++].then();
  });
  stepper.start(5);
  // This ends the window just as the last step does, so DoModal's result cannot tell a timeout
  // from success; the count of finished steps compared below does.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { window.OnEndSession(true); });
  guard.start(30000);

  EXPECT_EQ(window.DoModal(), QDialog::Accepted);
  EXPECT_EQ(done, steps.size()) << window.DeviceText().toStdString() << " / " << window.HookText().toStdString() << " / "
                                << window.CallText().toStdString() << " / " << window.NumberText().toStdString();
}

}  // namespace
