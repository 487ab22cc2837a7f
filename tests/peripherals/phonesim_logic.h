#pragma once
// The whole phone logic over the simulated adapter of the program folder: the device registry,
// the adapter driver with the simulator library, the host with the program's machines and a
// recording observer. The simulator runs on threads of its own and is driven through its control
// tool; the logic's timers, the driver's command clock and the hidden window run on virtual
// clocks that only the test moves. The registry hears the simulator's cable as the program does,
// and nothing else of the system.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logic/driver/device_registry.h"
#include "logic/driver/qv_driver.h"
#include "logic/driver/system_watch.h"
#include "logic/harness/logic_harness.h"
#include "logic/state/phone_logic_program.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"

namespace lindro::test {

// Runs lindro-phonesim with the arguments; its exit code, and its output in *output.
inline int Phonesim(const std::vector<std::string>& arguments, std::string* output = nullptr) {
  std::vector<std::string> argv{(DistDir() / "lindro-phonesim").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, output);
}

class PhonesimLogic : public ::testing::Test {
 protected:
  PhonesimLogic() {
    using namespace Logic::Phone::Driver;
    DeviceRegistryEnvironment environment;
    const std::filesystem::path driverFolder = DistDir() / "Driver";
    environment.driverFolder = [driverFolder] { return driverFolder; };
    QVDriverEnvironment driverEnvironment;
    driverEnvironment.loop = &loop.loop();
    // The driver's command deadline runs on the logic's clock, so that long waits of the logic
    // are long for the driver too.
    driverEnvironment.monotonicMs = [this] { return clock.NowMs(); };
    environment.factory = std::make_shared<QVDriverFactory>(driverEnvironment);
    environment.startWatchers = [this](platform::msgwin::WindowId observer) {
      relay_ = std::make_unique<platform::msgwin::MessageWindow>(
          loop, [this, observer](platform::msgwin::MessageId message, platform::msgwin::WParam wparam,
                                 platform::msgwin::LParam lparam) {
            ++deviceChanges;
            return platform::msgwin::Send(observer, message, wparam, lparam);
          });
      SystemWatchers watchers;
      if (auto announced = StartAnnouncedDeviceWatcher(relay_->id())) watchers.push_back(std::move(announced));
      return watchers;
    };
    // The registry's sweep judges the drivers' age by the hidden window's clock.
    environment.wallClockSeconds = [this, started = static_cast<int64_t>(std::time(nullptr))] {
      return started + std::chrono::duration_cast<std::chrono::seconds>(loop.Now()).count();
    };
    environment.loop = &loop.loop();
    registry = std::make_unique<DeviceRegistry>(std::move(environment));
    observer.AttachTimers(&timers);
    observer.set_trace_timers(false);
    logic = std::make_unique<Logic::Impl::PhoneLogic>(
        observer, Logic::PhoneLogicEnvironment{registry.get(), &clock, Logic::ProgramMainMachine()});
    timers.Attach(logic.get());
    logic->Start();
  }
  ~PhonesimLogic() override {
    logic.reset();
    timers.Attach(nullptr);
    registry.reset();
  }

  // Loads the simulator, puts its clock in the test's hands and waits until the logic has
  // synchronised with the adapter (2000 ms after the connect).
  void ConnectAdapter() {
    ASSERT_GE(registry->ScanDriverFolder(), 1);
    ASSERT_TRUE(PumpUntil([&] { return registry->CurrentDriver() != nullptr; }));
    ASSERT_EQ(Phonesim({"clock", "manual"}), 0);
    ASSERT_TRUE(PumpUntilTraced("OnDeviceStateChanged(1)"));
    timers.Advance(2000);
    ASSERT_TRUE(logic->IsActive());
  }

  // Pumps the loop until the condition holds; false once the deadline of a wait is past (the
  // simulator posts from its own threads).
  bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
    for (;;) {
      loop.Pump();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.WaitForWork(std::chrono::milliseconds(100));
    }
  }
  // Whether the line was traced since the last look; the lines looked at are taken.
  bool Traced(const std::string& line) {
    bool seen = false;
    for (const std::string& taken : trace.Take()) {
      seen_.push_back(taken);
      seen = seen || taken == line;
    }
    return seen;
  }
  bool PumpUntilTraced(const std::string& line) {
    bool seen = false;
    return PumpUntil([&] { return seen = seen || Traced(line); });
  }
  // Every line traced so far, forgotten afterwards.
  std::vector<std::string> TakeSeen() {
    Traced("");
    return std::exchange(seen_, {});
  }
  std::string LineState() {
    std::string state;
    EXPECT_EQ(Phonesim({"state"}, &state), 0);
    return state;
  }

  IsolatedFolders folders;
  Logic::Testing::ScopedPhoneLogicParameters parameters;
  Logic::Testing::ScopedReentryFailure reentryFails;
  platform::msgwin::ManualLoop loop;
  // Device changes the registry has heard.
  int deviceChanges = 0;
  std::unique_ptr<Logic::Phone::Driver::DeviceRegistry> registry;
  Logic::Testing::CallTrace trace;
  Logic::Testing::ManualClock clock;
  Logic::Testing::RecordingObserver observer{trace};
  Logic::Testing::TimerPump timers{clock};
  std::unique_ptr<Logic::Impl::PhoneLogic> logic;

 private:
  std::vector<std::string> seen_;
  // Counts the device changes on their way to the registry's hidden window.
  std::unique_ptr<platform::msgwin::MessageWindow> relay_;
};

}  // namespace lindro::test
