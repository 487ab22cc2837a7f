// The Hook machine in the whole phone logic: how it starts from what the synchronisation
// learnt, the hook reports, the dial path to the Dialer with the mute key, the handset flash,
// hands-free use, taking over an automatic answer and the repair of a missed line release.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "call_harness.h"

namespace {

using namespace Logic;
using namespace Logic::Testing;
using Logic::Phone::NumberPart;
using Logic::Phone::Driver::Event;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
namespace Driver = Logic::Phone::Driver;
namespace Hook = Logic::StateImpl::Hook;

NumberPartQueue Digits(const std::string& text) {
  return NumberPartQueue::MakeSingle(NumberPart(NumberPart::Digits, text));
}

Event StateReport(int32_t value) {
  Event event(Driver::EventStateSync, false);
  event.stateValue = value;
  return event;
}

Event KeyEvent(int32_t keyCode) {
  Event event(Driver::EventKey, false);
  event.key = Driver::DeviceKey(keyCode);
  return event;
}

// The hook reports and the events the Hook machine hands the others.
const std::initializer_list<const char*> kHookLines = {"OnOffHookChanged", "OnHandFreeChanged", "OnHookStateChanged",
                                                       "Main<-", "Incoming<-", "Dialer."};

TEST(HookMachineStart, FollowsWhatTheSynchronisationLearnt) {
  struct Case {
    const char* what;
    std::vector<Event> reports;
    std::vector<std::string> trace;  // after the reset of the hook reports at construction
    bool handsetOffHook;
    bool lineHeld;
  } cases[] = {
      {"nothing",
       {},
       {"OnOffHookChanged(true)", "Incoming<-Hook::ChainEvent::HangUp", "Main<-Hook::ChainEvent::HangUp",
        "OnHookStateChanged(0)"},
       false,
       false},
      // The Main machine replays the line use it learnt before the Hook machine's own events run.
      {"line in use",
       {StateReport(1)},
       {"Incoming<-Main::ChainEvent::SelfLineUse", "OnHandFreeChanged(true)", "OnHookStateChanged(1)", "Main<-Hook::ChainEvent::SelfLineUse"},
       false,
       true},
      {"handset off hook",
       {StateReport(2)},
       {"Incoming<-Main::ChainEvent::SelfLineUse", "Main<-Hook::ChainEvent::SelfLineUse", "OnHookStateChanged(2)"},
       true,
       true},
      // The line event enters hands-free use first; the handset event then moves to the handset
      // before the line use is announced once.
      {"line in use and handset off hook",
       {StateReport(1), StateReport(2)},
       {"Incoming<-Main::ChainEvent::SelfLineUse", "OnHandFreeChanged(true)", "OnHookStateChanged(1)",
        "OnHandFreeChanged(false)",
        "Main<-Hook::ChainEvent::SelfLineUse", "OnHookStateChanged(2)"},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallHarness h;
    h.logic->Start();
    h.DeviceEvent(Driver::EventConnect);
    for (const Event& report : c.reports) h.DeviceEvent(report);
    h.TakeTrace();
    h.Advance(2000);
    std::vector<std::string> expected = {"OnOffHookChanged(false)", "OnHandFreeChanged(false)",
                                         "OnHookStateChanged(0)"};
    expected.insert(expected.end(), c.trace.begin(), c.trace.end());
    EXPECT_THAT(h.TakeTrace(kHookLines), ElementsAreArray(expected));
    EXPECT_EQ(h.logic->IsHandsetOffHook(), c.handsetOffHook);
    EXPECT_EQ(h.hook().IsSelfLineUsing(), c.lineHeld);
    // Holding the line, the machine builds its Dialer after the delay.
    h.Advance(1000);
    EXPECT_EQ(h.TakeTrace(kHookLines), c.lineHeld ? std::vector<std::string>{"Dialer.created"}
                                                   : std::vector<std::string>{});
  }
}

// The adapter that takes the line beside the handset while it synchronises (another program's
// hook-off, the speaker key) holds it with the handset once active, as it would on an adapter in
// use: the handset put down leaves the line to it. The handset lifted after the adapter took the
// line takes it over, and the speaker key pressed again leaves the handset alone; then the
// handset put down ends the line.
TEST(HookMachineStart, TheAdapterBesideTheHandsetWhileItSynchronisesKeepsTheLineTheHandsetLeaves) {
  const Event handsetUp(Driver::EventHandsetGet, false);
  const Event adapterTakes(Driver::EventSelfLineGet, false);
  const Event speakerKey = KeyEvent(Driver::KeyHandsFree);
  struct Case {
    const char* what;
    std::vector<Event> sync;
    bool adapterKeeps;
  } cases[] = {
      {"another program's hook-off", {handsetUp, adapterTakes}, true},
      {"the speaker key", {handsetUp, speakerKey, adapterTakes}, true},
      {"the speaker key twice", {handsetUp, speakerKey, adapterTakes, speakerKey}, false},
      {"the handset lifted after the adapter took the line", {adapterTakes, handsetUp}, false},
  };
  for (const int32_t window : {0, 800}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", flash window " + std::to_string(window));
      CallHarness h;
      h.device.capability().hasHandset = true;
      h.device.capability().hasIdleCapture = false;
      CurrentPhoneLogicParameters().redirectFlashDetectTimeout = window;
      h.StartActive(c.sync);
      EXPECT_TRUE(h.logic->IsHandsetOffHook());
      EXPECT_EQ(h.hook().IsBothOffHook(), c.adapterKeeps);

      h.DeviceEvent(Driver::EventHandsetRelease);
      h.Advance(window + 1);
      EXPECT_FALSE(h.logic->IsHandsetOffHook());
      EXPECT_EQ(h.hook().IsSelfLineUsing(), c.adapterKeeps);
      EXPECT_EQ(h.TakeTrace({"Device.HangUp"}),
                c.adapterKeeps ? std::vector<std::string>{} : std::vector<std::string>{"Device.HangUp()"});
    }
  }
}

class HookMachine : public testing::Test {
 protected:
  HookMachine() { h.StartActive(); }

  void LiftHandset() {
    h.DeviceEvent(Driver::EventHandsetGet);
    h.TakeTrace();
  }
  void PutHandsetDown() {
    h.DeviceEvent(Driver::EventHandsetRelease);
    h.Advance(CurrentPhoneLogicParameters().redirectFlashDetectTimeout);
  }

  CallHarness h;
};

TEST_F(HookMachine, NumbersWaitForTheDialerAndTheMuteKeyRefusesThem) {
  LiftHandset();
  EXPECT_FALSE(h.logic->Dial(Digits("1")));
  EXPECT_EQ(h.hook().GetPendingParts().ToString(), "1");

  // Muting drops what waits and refuses what comes; unmuting dials nothing of it.
  EXPECT_TRUE(h.Key(Driver::KeyMute));
  EXPECT_TRUE(h.hook().IsDialBlocked());
  EXPECT_FALSE(h.logic->Dial(Digits("2")));
  EXPECT_TRUE(h.hook().GetPendingParts().empty());
  EXPECT_TRUE(h.Key(Driver::KeyMute));
  EXPECT_FALSE(h.hook().IsDialBlocked());
  EXPECT_FALSE(h.logic->Dial(Digits("3")));
  h.Advance(1000);
  EXPECT_THAT(h.TakeTrace(kHookLines), ElementsAre("Dialer.created", "Dialer.Dial(\"3\")"));

  EXPECT_TRUE(h.logic->Dial(Digits("4")));
  h.Key(Driver::KeyMute);
  EXPECT_FALSE(h.logic->Dial(Digits("5")));
  h.Key(Driver::KeyMute);
  EXPECT_TRUE(h.logic->Dial(Digits("6")));
  EXPECT_THAT(h.TakeTrace(kHookLines), ElementsAre("Dialer.Dial(\"4\")", "Dialer.Dial(\"6\")"));

  // Releasing the line while muted ends the mute; the next hook-off starts unmuted.
  h.Key(Driver::KeyMute);
  PutHandsetDown();
  EXPECT_FALSE(h.hook().IsDialBlocked());
  EXPECT_TRUE(h.hook().IsStateActive<Hook::HangUp>());
  LiftHandset();
  EXPECT_TRUE(h.hook().IsStateActive<Hook::Unmuted>());
  EXPECT_FALSE(h.logic->Dial(Digits("7")));
  h.Advance(1000);
  EXPECT_THAT(h.TakeTrace(kHookLines), ElementsAre("Dialer.created", "Dialer.Dial(\"7\")"));
}

TEST_F(HookMachine, NumbersNotYetDialledAreDroppedWithTheLine) {
  EXPECT_FALSE(h.logic->Dial(Digits("12")));  // on hook: they wait
  LiftHandset();
  EXPECT_EQ(h.hook().GetPendingParts().ToString(), "12");
  PutHandsetDown();
  EXPECT_TRUE(h.hook().GetPendingParts().empty());
  LiftHandset();
  h.Advance(1000);
  EXPECT_THAT(h.TakeTrace(kHookLines), ElementsAre("Dialer.created"));
}

TEST_F(HookMachine, HandsetFlashBecomesADialledR) {
  CurrentPhoneLogicParameters().redirectFlashDetectTimeout = 600;
  LiftHandset();
  const size_t postedBefore = h.devices.Posted().size();

  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(599);
  h.DeviceEvent(Driver::EventHandsetGet);
  EXPECT_THAT(h.TakeTrace(kHookLines), IsEmpty());  // no hang-up, no new hook state
  EXPECT_EQ(h.devices.Posted().size(), postedBefore + 2);
  h.Advance(1);
  ASSERT_EQ(h.devices.Posted().size(), postedBefore + 3);
  const Event& flash = h.devices.Posted().back();
  EXPECT_EQ(flash.code, Driver::EventNumberDialled);
  EXPECT_EQ(flash.key.code(), 15);
  EXPECT_EQ(flash.key.character(), 'R');
  // The probe, the line-use tick and the dialer delay: the flash key on dial tone begins no
  // number, so no wait for a further key.
  EXPECT_EQ(h.logic->ArmedTimerCount(), 3u);

  // Leaving the handset within the millisecond after a flash posts nothing.
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.DeviceEvent(Driver::EventHandsetGet);
  h.Key(Driver::KeyHandsFree);
  h.Advance(5);
  EXPECT_EQ(h.devices.Posted().size(), postedBefore + 6);
  EXPECT_EQ(h.devices.Posted().back().code, Driver::EventKey);

  // Down for the whole window: a hang-up.
  h.Key(Driver::KeyHandsFree);
  h.TakeTrace();
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(600);  // the dialer delay ends on the way
  EXPECT_THAT(h.TakeTrace(kHookLines),
              ElementsAre("Dialer.created", "Dialer.destroyed", "OnOffHookChanged(true)",
                          "Incoming<-Hook::ChainEvent::HangUp", "Main<-Hook::ChainEvent::HangUp",
                          "OnHookStateChanged(0)"));
}

TEST_F(HookMachine, HandsFreeKeyAndHandsetTogether) {
  LiftHandset();
  struct Step {
    const char* what;
    Event event;
    std::vector<std::string> trace;
    bool handsetOffHook;
  } steps[] = {
      {"hands-free key with the handset", KeyEvent(Driver::KeyHandsFree), {"OnHookStateChanged(3)"}, true},
      {"hands-free key again", KeyEvent(Driver::KeyHandsFree), {"OnHookStateChanged(2)"}, true},
      {"the adapter takes the line too", Event(Driver::EventSelfLineGet, false), {"OnHookStateChanged(3)"}, true},
      {"hands-free switched off", Event(Driver::EventHandsFreeSwitched, false), {"OnHookStateChanged(2)"}, true},
      {"hands-free switched on: not the Hook machine's", Event(Driver::EventHandsFreeSwitched, true), {}, true},
      {"hands-free key", KeyEvent(Driver::KeyHandsFree), {"OnHookStateChanged(3)"}, true},
      {"handset down", Event(Driver::EventHandsetRelease, false),
       {"OnHandFreeChanged(true)", "OnHookStateChanged(1)"}, false},
      {"handset down again: hands-free goes on", Event(Driver::EventHandsetRelease, false), {}, false},
      {"hands-free key hangs up", KeyEvent(Driver::KeyHandsFree),
       {"Dialer.destroyed", "OnHandFreeChanged(false)", "OnOffHookChanged(true)", "Incoming<-Hook::ChainEvent::HangUp",
        "Main<-Hook::ChainEvent::HangUp", "OnHookStateChanged(0)"},
       false},
  };
  h.Advance(1000);
  h.TakeTrace();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    h.DeviceEvent(step.event);
    EXPECT_THAT(h.TakeTrace(kHookLines), ElementsAreArray(step.trace));
    EXPECT_EQ(h.logic->IsHandsetOffHook(), step.handsetOffHook);
  }
}

// The adapter holds the line hands-free and plays into it (the Main machine answers by itself):
// any sign of the user takes the call over.
TEST(HookMachineAutoAnswer, TheUserTakesOver) {
  struct Case {
    const char* what;
    Event sign;  // code -1: the answer command
    std::vector<std::string> trace;
    bool withHandset;
  } cases[] = {
      {"hands-free key", KeyEvent(Driver::KeyHandsFree),
       {"Incoming<-Hook::ChainEvent::ManualAnswer", "Main<-Hook::ChainEvent::ManualAnswer"}, false},
      {"line taken", Event(Driver::EventSelfLineGet, false),
       {"Incoming<-Hook::ChainEvent::ManualAnswer", "Main<-Hook::ChainEvent::ManualAnswer"}, false},
      {"answer command", Event(-1, false),
       {"Incoming<-Hook::ChainEvent::ManualAnswer", "Main<-Hook::ChainEvent::ManualAnswer"}, false},
      {"handset lifted", Event(Driver::EventHandsetGet, false),
       {"OnHandFreeChanged(false)", "Incoming<-Hook::ChainEvent::ManualAnswer", "Main<-Hook::ChainEvent::ManualAnswer",
        "OnHookStateChanged(2)"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallHarness h;
    h.StartActive();
    h.DeviceEvent(Driver::EventSelfLineGet);
    EXPECT_TRUE(h.DeviceEvent(Event(Driver::EventLinePlaybackSwitched, true)));
    EXPECT_TRUE(h.hook().IsStateActive<Hook::AutoAnswering>());
    EXPECT_TRUE(h.DeviceEvent(Event(Driver::EventLinePlaybackSwitched, false)));  // the greeting ends
    EXPECT_TRUE(h.hook().IsStateActive<Hook::AutoAnswering>());
    h.TakeTrace();
    if (c.sign.code < 0)
      EXPECT_TRUE(h.Command(CommandAnswer));
    else
      h.DeviceEvent(c.sign);
    EXPECT_THAT(h.TakeTrace(kHookLines), ElementsAreArray(c.trace));
    EXPECT_TRUE(h.hook().IsSelfLineUsing());
    EXPECT_EQ(h.hook().IsStateActive<Hook::NotAutoAnswering>(), !c.withHandset);
    EXPECT_EQ(h.logic->IsHandsetOffHook(), c.withHandset);
  }
}

TEST_F(HookMachine, AnswerCommandOutsideAnAutomaticAnswerChangesNothing) {
  EXPECT_TRUE(h.Command(CommandAnswer));
  h.DeviceEvent(Driver::EventSelfLineGet);
  h.TakeTrace();
  EXPECT_TRUE(h.Command(CommandAnswer));
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.hook().IsStateActive<Hook::NotAutoAnswering>());
}

TEST_F(HookMachine, StateReportOfAnIdleLineRepairsAMissedRelease) {
  LiftHandset();
  h.Advance(1000);
  h.TakeTrace();
  for (int32_t value : {1, 2, 3}) EXPECT_TRUE(h.DeviceEvent(StateReport(value)));
  EXPECT_THAT(h.TakeTrace(kHookLines), IsEmpty());
  EXPECT_TRUE(h.DeviceEvent(StateReport(0)));
  EXPECT_THAT(h.TakeTrace(kHookLines),
              ElementsAre("Dialer.destroyed", "OnOffHookChanged(true)", "Incoming<-Hook::ChainEvent::HangUp",
                          "Main<-Hook::ChainEvent::HangUp", "OnHookStateChanged(0)"));
  // On hook it changes nothing.
  EXPECT_TRUE(h.DeviceEvent(StateReport(0)));
  EXPECT_THAT(h.TakeTrace(), IsEmpty());

  // The handset down within the flash window: a report of a free line then is the flash's own, and
  // the window still tells a flash from a hang-up.
  CurrentPhoneLogicParameters().redirectFlashDetectTimeout = 800;
  LiftHandset();
  h.Advance(1000);
  h.TakeTrace();
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(200);
  EXPECT_TRUE(h.DeviceEvent(StateReport(0)));
  h.Advance(100);
  h.DeviceEvent(Driver::EventHandsetGet);
  h.Advance(1);
  EXPECT_THAT(h.TakeTrace(kHookLines), IsEmpty());  // no hang-up: a flash
  h.DeviceEvent(Driver::EventHandsetRelease);
  EXPECT_TRUE(h.DeviceEvent(StateReport(0)));
  h.Advance(800);
  EXPECT_THAT(h.TakeTrace(kHookLines),
              ElementsAre("Dialer.destroyed", "OnOffHookChanged(true)", "Incoming<-Hook::ChainEvent::HangUp",
                          "Main<-Hook::ChainEvent::HangUp", "OnHookStateChanged(0)"));
}

// The line reported idle: nobody holds it, so neither does this device. A speaker that a hang-up
// took away from the handset's call leaves no hands-free line behind once the handset is back.
TEST_F(HookMachine, ALineReportedIdleHangsUp) {
  h.DeviceEvent(Driver::EventHandsetGet);
  h.Key(Driver::KeyHandsFree);  // the speaker joins
  h.DeviceEvent(Driver::EventHandsetRelease);
  ASSERT_TRUE(h.hook().IsStateActive<Hook::HandFreeHookOff>());
  h.Advance(1000);
  h.TakeTrace();
  EXPECT_TRUE(h.DeviceEvent(Driver::EventLineIdle));
  EXPECT_THAT(h.TakeTrace(kHookLines), ElementsAre("Dialer.destroyed", "OnHandFreeChanged(false)",
                                                   "OnOffHookChanged(true)", "Incoming<-Hook::ChainEvent::HangUp",
                                                   "Main<-Hook::ChainEvent::HangUp", "OnHookStateChanged(0)"));
  // On hook it changes nothing.
  EXPECT_TRUE(h.DeviceEvent(Driver::EventLineIdle));
  EXPECT_THAT(h.TakeTrace(kHookLines), IsEmpty());
}

TEST_F(HookMachine, LineReleaseHangsUpWhateverHoldsIt) {
  h.DeviceEvent(Driver::EventSelfLineGet);
  h.DeviceEvent(Driver::EventHandsetGet);
  h.Key(Driver::KeyHandsFree);  // both
  h.TakeTrace();
  EXPECT_TRUE(h.DeviceEvent(Driver::EventSelfLineRelease));
  EXPECT_THAT(h.TakeTrace(kHookLines), ElementsAre("OnOffHookChanged(true)", "Incoming<-Hook::ChainEvent::HangUp",
                                                   "Main<-Hook::ChainEvent::HangUp", "OnHookStateChanged(0)"));
  EXPECT_FALSE(h.logic->IsHandsetOffHook());
  // The probe, the line-use tick, which lasts until the line is reported idle, and the wait for
  // the exchange to let the line go: the dialer delay ended with the line.
  EXPECT_EQ(h.logic->ArmedTimerCount(), 3u);
  EXPECT_TRUE(h.logic->IsLineReleasing());
}

// The line let go is free for a new call once the device reports it idle, once the wait for the
// exchange is out, or once the device takes it again; the observer hears of it once, then.
TEST(HookMachineRelease, TheLineLetGoIsFreeOnceTheExchangeLetItGoOrItIsTakenAgain) {
  struct Case {
    const char* what;
    std::function<void(CallHarness&)> then;
    int32_t after;  // ms after the release
  } cases[] = {
      {"reported idle", [](CallHarness& c) { c.DeviceEvent(Driver::EventLineIdle); }, 400},
      {"the wait out", [](CallHarness&) {}, Hook::State::kReleaseGuardMs},
      {"taken again by the speaker", [](CallHarness& c) { c.DeviceEvent(Driver::EventSelfLineGet); }, 400},
      {"taken again by the handset", [](CallHarness& c) { c.DeviceEvent(Driver::EventHandsetGet); }, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallHarness harness;
    harness.StartActive();
    harness.DeviceEvent(Driver::EventSelfLineGet);
    harness.Advance(2000);
    harness.DeviceEvent(Driver::EventSelfLineRelease);
    harness.Advance(c.after - 1);
    EXPECT_TRUE(harness.logic->IsLineReleasing());
    EXPECT_EQ(harness.observer.linesReleased, 0);
    harness.Advance(1);
    c.then(harness);
    EXPECT_FALSE(harness.logic->IsLineReleasing());
    EXPECT_EQ(harness.observer.linesReleased, 1);
    harness.Advance(3000);
    EXPECT_EQ(harness.observer.linesReleased, 1);
  }
}

// The wait counts from the last release: the handset put down on the speaker's line it took over
// lets go of the line only when the window is out (the program hangs the adapter up then).
TEST(HookMachineRelease, TheWaitCountsFromTheLastRelease) {
  CallHarness h;
  h.StartActive();
  CurrentPhoneLogicParameters().redirectFlashDetectTimeout = 800;
  h.DeviceEvent(Driver::EventSelfLineGet);
  h.DeviceEvent(Driver::EventHandsetGet);
  h.Advance(2000);
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(800);
  EXPECT_FALSE(h.hook().IsSelfLineUsing());
  h.Advance(Hook::State::kReleaseGuardMs - 1);
  EXPECT_TRUE(h.logic->IsLineReleasing());
  h.Advance(1);
  EXPECT_FALSE(h.logic->IsLineReleasing());
}

TEST(HookMachineTranslation, WhatTheMachineTakes) {
  struct Case {
    const char* what;
    Event event;
    bool taken;
  } cases[] = {
      {"handset lifted", Event(Driver::EventHandsetGet, false), true},
      {"handset down", Event(Driver::EventHandsetRelease, false), true},
      {"line taken", Event(Driver::EventSelfLineGet, false), true},
      {"line released", Event(Driver::EventSelfLineRelease, false), true},
      {"hands-free key", KeyEvent(Driver::KeyHandsFree), true},
      {"mute key", KeyEvent(Driver::KeyMute), true},
      {"digit key", KeyEvent(5), false},
      {"stop key", KeyEvent(Driver::KeyStop), false},
      {"state report", StateReport(2), true},
      {"line playback on", Event(Driver::EventLinePlaybackSwitched, true), true},
      {"line playback off", Event(Driver::EventLinePlaybackSwitched, false), true},
      {"hands-free switched off", Event(Driver::EventHandsFreeSwitched, false), true},
      {"hands-free switched on", Event(Driver::EventHandsFreeSwitched, true), false},
      {"ring", Event(Driver::EventIncomingRing, false), false},
      {"caller ID", Event(Driver::EventIncomingNumber, false), false},
      {"line in use", Event(Driver::EventLineUse, false), false},
      {"line idle", Event(Driver::EventLineIdle, false), true},
      {"number dialled", Event(Driver::EventNumberDialled, false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallHarness h;
    h.StartActive();
    EXPECT_EQ(h.hook().OnDeviceEvent(c.event), c.taken);
  }
  CallHarness h;
  h.StartActive();
  EXPECT_TRUE(h.hook().OnCommand(PhoneLogicCommand{CommandAnswer, 0}));
  EXPECT_FALSE(h.hook().OnCommand(PhoneLogicCommand{CommandStartListening, 0}));
  EXPECT_FALSE(h.hook().OnCommand(PhoneLogicCommand{CommandToggleMusicMode, 0}));
}

}  // namespace
