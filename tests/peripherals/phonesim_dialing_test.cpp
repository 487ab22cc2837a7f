// The whole phone logic over the simulated adapter: the program's machines dial a number with
// an outside-line prefix through the registry and the adapter driver, and the simulated line
// hears every digit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "phonesim_logic.h"

namespace {

using namespace Logic::Phone::Driver;
using Logic::Phone::NumberPart;
using lindro::test::Phonesim;

class PhonesimDialing : public lindro::test::PhonesimLogic {
 protected:
  // The Dialer waits the out-dial wait (500 ms) after the outside-line prefix.
  bool PauseArmed() const {
    for (int32_t id = 0; id < Logic::Impl::PhoneLogic::kTimerCount; ++id) {
      if (timers.PeriodOf(id) == 500) return true;
    }
    return false;
  }
};

TEST_F(PhonesimDialing, OutsideLinePrefixAndNumberReachTheLine) {
  CurrentPhoneLogicParameters().outDialWait = 500;
  ASSERT_NO_FATAL_FAILURE(ConnectAdapter());
  ASSERT_EQ(Phonesim({"far-end", "wait"}), 0);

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
