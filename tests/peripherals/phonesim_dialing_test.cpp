// The whole phone logic over the simulated adapter: the program's machines dial a number with
// an outside-line prefix through the registry and the adapter driver, and the simulated line
// hears every digit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logic/driver/device_registry.h"
#include "logic/driver/qv_driver.h"
#include "logic/harness/logic_harness.h"
#include "logic/phone_logic_program.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"

namespace {

using namespace Logic::Phone::Driver;
using Logic::Phone::NumberPart;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

int Phonesim(const std::vector<std::string>& arguments, std::string* output = nullptr) {
  std::vector<std::string> argv{(lindro::test::DistDir() / "lindro-phonesim").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return lindro::test::RunProcess(argv, output);
}

class PhonesimDialing : public ::testing::Test {
 protected:
  PhonesimDialing() {
    DeviceRegistryEnvironment environment;
    const fs::path driverFolder = lindro::test::DistDir() / "Driver";
    environment.driverFolder = [driverFolder] { return driverFolder; };
    QVDriverEnvironment driverEnvironment;
    driverEnvironment.loop = &loop.loop();
    environment.factory = std::make_shared<QVDriverFactory>(driverEnvironment);
    environment.startWatchers = [](platform::msgwin::WindowId) { return SystemWatchers{}; };
    environment.loop = &loop.loop();
    registry = std::make_unique<DeviceRegistry>(std::move(environment));
    observer.AttachTimers(&timers);
    observer.set_trace_timers(false);
    logic = std::make_unique<Logic::Impl::PhoneLogic>(
        observer, Logic::PhoneLogicEnvironment{registry.get(), &clock, Logic::ProgramMainMachine()});
    timers.Attach(logic.get());
    logic->Start();
  }
  ~PhonesimDialing() override {
    logic.reset();
    timers.Attach(nullptr);
    registry.reset();
  }

  bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      loop.Pump();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.WaitForWork(100ms);
    }
  }
  bool Traced(const std::string& line) {
    for (const std::string& seen : trace.Take()) {
      if (seen == line) return true;
    }
    return false;
  }
  bool PumpUntilTraced(const std::string& line) {
    bool seen = false;
    return PumpUntil([&] { return seen = seen || Traced(line); });
  }
  // The Dialer waits the out-dial wait (500 ms) after the outside-line prefix.
  bool PauseArmed() const {
    for (int32_t id = 0; id < Logic::Impl::PhoneLogic::kTimerCount; ++id) {
      if (timers.PeriodOf(id) == 500) return true;
    }
    return false;
  }
  std::string LineState() {
    std::string state;
    EXPECT_EQ(Phonesim({"state"}, &state), 0);
    return state;
  }

  lindro::test::IsolatedFolders folders;
  Logic::Testing::ScopedPhoneLogicParameters parameters;
  Logic::Testing::ScopedReentryFailure reentryFails;
  platform::msgwin::ManualLoop loop;
  std::unique_ptr<DeviceRegistry> registry;
  Logic::Testing::CallTrace trace;
  Logic::Testing::ManualClock clock;
  Logic::Testing::RecordingObserver observer{trace};
  Logic::Testing::TimerPump timers{clock};
  std::unique_ptr<Logic::Impl::PhoneLogic> logic;
};

TEST_F(PhonesimDialing, OutsideLinePrefixAndNumberReachTheLine) {
  CurrentPhoneLogicParameters().outDialWait = 500;
  ASSERT_GE(registry->ScanDriverFolder(), 1);
  ASSERT_TRUE(PumpUntil([&] { return registry->CurrentDriver() != nullptr; }));
  ASSERT_EQ(Phonesim({"clock", "manual"}), 0);
  ASSERT_EQ(Phonesim({"far-end", "wait"}), 0);
  // The synchronisation ends 2000 ms after the connect.
  ASSERT_TRUE(PumpUntilTraced("OnDeviceStateChanged(1)"));
  timers.Advance(2000);
  ASSERT_TRUE(logic->IsActive());

  logic->HookOff();
  ASSERT_TRUE(PumpUntilTraced("OnHookStateChanged(1)"));  // held hands-free
  timers.Advance(1000);  // the dialer init delay

  NumberPartQueue parts;
  parts.PushBack(NumberPart(NumberPart::OutsideLine, "9"));
  parts.PushBack(NumberPart(NumberPart::Digits, "5550100"));
  EXPECT_TRUE(logic->Dial(parts));
  EXPECT_TRUE(Traced("OnDialerActiveChanged(true)"));
  ASSERT_EQ(Phonesim({"advance", "200"}), 0);
  // The prefix's dial end starts the pause; the number goes out after it.
  ASSERT_TRUE(PumpUntil([&] { return PauseArmed(); }));
  EXPECT_NE(LineState().find("dialled: 9\n"), std::string::npos);
  ASSERT_EQ(Phonesim({"advance", "1400"}), 0);
  loop.Pump();
  EXPECT_NE(LineState().find("dialled: 9\n"), std::string::npos);
  timers.Advance(500);
  ASSERT_EQ(Phonesim({"advance", "1400"}), 0);
  ASSERT_TRUE(PumpUntilTraced("OnDialerActiveChanged(false)"));
  const std::string state = LineState();
  EXPECT_NE(state.find("dialled: 95550100\n"), std::string::npos) << state;
}

}  // namespace
