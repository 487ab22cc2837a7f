/*
 * Drives a PhoneStateObserver over a hand-advanced loop and a fake logic, so timer periods are
 * checked to the millisecond without real waiting. The tests arm timers and send reports on the
 * observer, then read back the fake's list of expiries, the count of change callbacks and the
 * state held.
 */
#include "mainwnd/phone_state.h"

#include <gtest/gtest.h>

#include "mainwnd/fake_logic.h"
#include "platform/msgwin/manual_loop.h"

namespace mw = platform::msgwin;
using namespace std::chrono_literals;
using lindro::test::FakePhoneLogic;
using Observer = Logic::IPhoneLogicObserver;

namespace {

// Members are built in this order and destroyed in reverse: `logic` precedes `observer` so that
// its own initialiser cannot wipe the pointer the factory stores, and `loop` outlives the observer
// using it.
struct ObserverFixture : testing::Test {
  mw::ManualLoop loop;
  FakePhoneLogic* logic = nullptr;
  int changes = 0;
  std::unique_ptr<PhoneStateObserver> observer = std::make_unique<PhoneStateObserver>(
      loop,
      [this](Observer& o) {
        auto made = std::make_unique<FakePhoneLogic>(o);
        logic = made.get();
        return made;
      },
      [this] { ++changes; });
};

TEST_F(ObserverFixture, LogicTimersRepeatUntilTheLogicLetsThemGo) {
  observer->SetLogicTimer(3, 100);
  loop.Advance(99ms);
  EXPECT_TRUE(logic->expiries.empty());
  loop.Advance(1ms);
  EXPECT_EQ(logic->expiries, std::vector<int32_t>{3});
  loop.Advance(100ms);
  EXPECT_EQ(logic->expiries, (std::vector<int32_t>{3, 3}));

  // The host no longer knows the timer: the window timer ends.
  logic->keepTimers = false;
  loop.Advance(100ms);
  loop.Advance(500ms);
  EXPECT_EQ(logic->expiries, (std::vector<int32_t>{3, 3, 3}));

  // Re-arming restarts the period; killing stops it; ids outside 0-99 are no logic timers.
  logic->keepTimers = true;
  observer->SetLogicTimer(0, 50);
  observer->SetLogicTimer(99, 70);
  observer->SetLogicTimer(100, 10);
  observer->SetLogicTimer(-1, 10);
  loop.Advance(40ms);
  observer->SetLogicTimer(0, 50);
  loop.Advance(40ms);
  // Timer 0 was due at 50 ms but was re-armed at 40, which moves it to 90; by 80 only timer 99,
  // due at 70, has fired.
  EXPECT_EQ(logic->expiries, (std::vector<int32_t>{3, 3, 3, 99}));
  observer->KillLogicTimer(99);
  loop.Advance(10ms);
  loop.Advance(200ms);
  // Timer 0 fires at 90, 140, 190, 240 and 290 ms: five times in all.
  EXPECT_EQ(logic->expiries, (std::vector<int32_t>{3, 3, 3, 99, 0, 0, 0, 0, 0}));
}

TEST_F(ObserverFixture, KeepsTheLastReportsAndTellsOfChangesOnly) {
  observer->OnDeviceStateChanged(Observer::DeviceActive);
  observer->OnLineStateChanged(Observer::LineIncoming);
  observer->OnIncomingCall(Observer::IncomingCall, "13800138000");
  observer->OnHookStateChanged(Observer::HookHandset);
  observer->OnHookStateChanged(Observer::HookHandset);
  observer->OnLineRecordingChanged(true);
  // Six reports but five changes: the second handset report repeats the first.
  EXPECT_EQ(changes, 5);
  PhoneState expected;
  expected.device = Observer::DeviceActive;
  expected.line = Observer::LineIncoming;
  expected.incoming = Observer::IncomingCall;
  expected.number = "13800138000";
  expected.hook = Observer::HookHandset;
  expected.recording = true;
  EXPECT_EQ(observer->state(), expected);

  // The call's number goes with the call.
  observer->OnLineStateChanged(Observer::LineIdle);
  EXPECT_EQ(observer->state().number, "");
}

TEST_F(ObserverFixture, TheLogicEndsBeforeItsTimersDo) {
  observer->SetLogicTimer(5, 100);
  bool killed = false;
  logic->onDestroy = [&](Observer& o) {
    o.KillLogicTimer(5);
    killed = true;
  };
  observer.reset();
  EXPECT_TRUE(killed);
  // Timer 5 would come due ten times here; left in the loop, it would call into the destroyed
  // observer.
  loop.Advance(1000ms);
}

}  // namespace
