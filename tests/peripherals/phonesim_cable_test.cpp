// The simulated adapter's cable under the whole phone logic: unplugged, the adapter stays where a
// person reaches it, also once the device registry's sweep has let its driver library go, and
// plugged in again it comes back to the program as a plugged-in adapter does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "phonesim_logic.h"

namespace {

using lindro::test::Phonesim;
using testing::HasSubstr;
using namespace std::chrono_literals;

struct CableCase {
  const char* name;
  bool handsetOffHook;  // the handset stays off hook on the line meanwhile
  bool sweep;           // the registry sweeps before the adapter is plugged in again
};

void PrintTo(const CableCase& c, std::ostream* out) { *out << c.name; }

class PhonesimCable : public lindro::test::PhonesimLogic, public testing::WithParamInterface<CableCase> {};

TEST_P(PhonesimCable, UnpluggedAdapterStaysReachableAndComesBackWhenPluggedIn) {
  const CableCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(ConnectAdapter());
  const std::string library = (lindro::test::DistDir() / "libLindroPhoneSim.so").string();
  if (c.handsetOffHook) {
    ASSERT_EQ(Phonesim({"lift"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return logic->IsHandsetOffHook(); }));
  }
  ASSERT_EQ(Phonesim({"unplug"}), 0);
  ASSERT_TRUE(PumpUntilTraced("OnDeviceStateChanged(0)"));
  // Pulled out, as the system says of a USB device: the registry rescans and sweeps 300 s later.
  ASSERT_TRUE(PumpUntil([&] { return deviceChanges == 1; }));

  if (c.sweep) {
    loop.Advance(std::chrono::milliseconds(Logic::Phone::Driver::DeviceRegistry::kSweepDelayMs));
    // The registry keeps its rule: a driver whose device is gone is released.
    EXPECT_EQ(registry->FindDriver(library), nullptr);
  }
  std::string state;
  ASSERT_EQ(Phonesim({"state"}, &state), 0) << "the adapter went with its driver";
  EXPECT_THAT(state, HasSubstr("adapter: unplugged"));
  EXPECT_THAT(state, HasSubstr(c.handsetOffHook ? "handset: off hook\n" : "handset: on hook\n"));

  // Plugged in again: announced, and the registry opens a driver again where the sweep took it.
  ASSERT_EQ(Phonesim({"plug"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return deviceChanges == 2; }));
  ASSERT_TRUE(PumpUntilTraced("OnDeviceStateChanged(1)"));
  ASSERT_NE(registry->CurrentDriver(), nullptr);
  timers.Advance(2000);
  EXPECT_TRUE(logic->IsActive());
  EXPECT_EQ(logic->IsHandsetOffHook(), c.handsetOffHook);
  if (c.handsetOffHook) {
    ASSERT_EQ(Phonesim({"replace"}), 0);
    ASSERT_TRUE(PumpUntil([&] {
      timers.Advance(50);
      return !logic->IsHandsetOffHook();
    }));
    ASSERT_EQ(Phonesim({"advance", "1000"}), 0);  // the exchange ends the call
  }

  // The next call reaches the program.
  TakeSeen();
  ASSERT_EQ(Phonesim({"ring", "5550100", "", "2"}), 0);
  ASSERT_TRUE(PumpUntilTraced("OnLineStateChanged(3)"));
  EXPECT_TRUE(logic->IsLineIncoming());
}

INSTANTIATE_TEST_SUITE_P(Cable, PhonesimCable,
                         testing::Values(CableCase{"OnHookSwept", false, true}, CableCase{"OffHookSwept", true, true},
                                         CableCase{"OffHookPluggedBeforeTheSweep", true, false}),
                         [](const testing::TestParamInfo<CableCase>& info) { return info.param.name; });

}  // namespace
