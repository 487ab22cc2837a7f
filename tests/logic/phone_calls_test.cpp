// Calls through the whole phone logic (the Main, Incoming and Hook machines): golden traces of
// what the user interface, the adapter and the machines see while a call comes in, is answered,
// given up or waits behind the user's own call, and while the user lifts and replaces the
// handset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "call_harness.h"
#include "logic/state/phone_logic_program.h"

namespace {

using namespace Logic;
using namespace Logic::Testing;
using Logic::Phone::NumberPart;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
namespace Driver = Logic::Phone::Driver;
namespace Incoming = Logic::StateImpl::Incoming;
namespace Hook = Logic::StateImpl::Hook;

NumberPartQueue Digits(const std::string& text) {
  return NumberPartQueue::MakeSingle(NumberPart(NumberPart::Digits, text));
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> joined;
  for (const std::vector<std::string>& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// A first ring while the line is idle: the Incoming machine starts a call and the Main machine
// shows the incoming line (the ring sound waits 800 ms for the number).
const std::vector<std::string> kFirstRing = {
    "OnIncomingHandlingChanged(true)", "SetLogicTimer(98, 8000)",        "OnIncomingCall(1, \"\")",
    "Main<-Incoming::ChainEvent::Incoming", "OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)",
    "OnLineStateChanged(3)",           "ShowCallNumber(\"\", 0, \"\")", "Device.SetSwitches(0x000, 0x07f, false)"};

// The Main machine back in its idle state.
const std::vector<std::string> kSelfIdleEntry = {
    "OnSelfCaptureAvailable(true)",           "OnSelfPlaybackAvailable(true)",          "OnLineStateChanged(1)",
    "ShowCallNumber(\"\", 0, \"\")", "Device.SetSwitches(0x000, 0x027, false)", "Device.SetSwitches(0x000, 0x018, false)"};

class PhoneCalls : public testing::Test {
 protected:
  PhoneCalls() { h.StartActive(); }

  // The user lifts the handset while nothing else goes on.
  void LiftHandset() {
    h.DeviceEvent(Driver::EventHandsetGet);
    // The Main machine takes the line for dialing.
    EXPECT_THAT(h.TakeTrace(),
                ElementsAre("OnOffHookChanged(false)", "SetLogicTimer(98, 1000)", "Main<-Hook::ChainEvent::SelfLineUse",
                            "OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)",
                            "SetLogicTimer(97, 3000)", "OnSelfLineUsingChanged(true)", "OnRecordableChanged(true)",
                            "Device.SetSwitches(0x000, 0x040, true)", "Incoming<-Main::ChainEvent::SelfLineUse",
                            "OnLineStateChanged(2)", "Device.SetSwitches(0x00f, 0x03f, true)",
                            "OnRecordableChanged(false)", "OnWaitingFirstInput(true)", "OnHookStateChanged(2)"));
    EXPECT_TRUE(h.logic->IsSelfLineUsing());
  }

  CallHarness h;
};

TEST(PhoneCallsStart, SynchronisationTimerStartsBothMachinesInTheSameTurn) {
  CallHarness h;
  h.logic->Start();
  h.DeviceEvent(Driver::EventConnect);
  h.TakeTrace();
  // The Hook machine's first event was posted while it was built inside the timer's turn.
  h.Advance(2000);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("KillLogicTimer(98)", "OnIncomingCall(0, \"\")", "OnIncomingHandlingChanged(false)",
                          "OnIncomingCall(0, \"\")", "OnOffHookChanged(false)", "OnHandFreeChanged(false)",
                          "OnHookStateChanged(0)", "Device.SetSwitches(0x000, 0x07f, false)", "Device.SyncClock()",
                          "OnDeviceStateChanged(2)", "OnSelfCaptureAvailable(true)", "OnSelfPlaybackAvailable(true)",
                          "OnLineStateChanged(1)", "ShowCallNumber(\"\", 0, \"\")",
                          "Device.SetSwitches(0x000, 0x027, false)", "Device.SetSwitches(0x000, 0x018, false)",
                          "OnOffHookChanged(true)", "Incoming<-Hook::ChainEvent::HangUp",
                          "Main<-Hook::ChainEvent::HangUp", "OnHookStateChanged(0)"));
  EXPECT_THAT(h.logic->RegisteredMachines(), ElementsAre(h.main, &h.incoming(), &h.hook()));
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::Idle>());
  EXPECT_TRUE(h.hook().IsStateActive<Hook::HangUp>());
}

TEST_F(PhoneCalls, CallerIdAfterTheFirstRingThenTheCallerGivesUp) {
  EXPECT_TRUE(h.Ring());
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({kFirstRing, {"SetLogicTimer(97, 800)"}})));
  EXPECT_TRUE(h.incoming().IsHandling());
  EXPECT_TRUE(h.logic->IsLineIncoming());
  EXPECT_EQ(h.incoming().GetRingCount(), 1);

  // 800 ms later the ring sound starts, although the number has not come yet.
  h.Advance(800);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("PlayFeatureSound(1)", "KillLogicTimer(97)"));
  h.Advance(1200);
  EXPECT_TRUE(h.CallerId("5550100"));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnIncomingCall(2, \"5550100\")",
                                         "Main<-Incoming::ChainEvent::IncomingConfirmed", "PlayFeatureSound(1)"));
  EXPECT_TRUE(h.incoming().IsCallConfirmed());

  // Each ring starts the wait for the next one afresh.
  for (int ring = 2; ring <= 3; ++ring) {
    h.Advance(4000);
    EXPECT_TRUE(h.Ring());
    EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(98)", "SetLogicTimer(98, 8000)", "PlayFeatureSound(1)"));
    EXPECT_EQ(h.incoming().GetRingCount(), ring);
  }

  h.Advance(7999);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  h.Advance(1);
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({{"KillLogicTimer(98)", "OnIncomingHandlingChanged(false)",
                                                     "OnIncomingCall(0, \"\")", "Main<-Event::PeerHangUp",
                                                     "PlayFeatureSound(0)", "PlayFeatureSound(0)"},
                                                    kSelfIdleEntry})));
  EXPECT_FALSE(h.logic->IsLineIncoming());
  EXPECT_FALSE(h.incoming().IsHandling());
  EXPECT_FALSE(h.incoming().IsCallConfirmed());
  EXPECT_EQ(h.incoming().GetRingCount(), 0);
  EXPECT_EQ(h.incoming().GetNumber(), "");
  EXPECT_EQ(h.logic->ArmedTimerCount(), 1u);  // the adapter's probe
}

TEST_F(PhoneCalls, CallerIdBeforeTheFirstRingThenAnsweredWithTheHandset) {
  EXPECT_TRUE(h.CallerId("5550100"));
  // Confirmed at once; the Main machine hears of no unconfirmed call.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnIncomingHandlingChanged(true)", "SetLogicTimer(98, 8000)",
                                         "OnIncomingCall(2, \"5550100\")",
                                         "Main<-Incoming::ChainEvent::IncomingConfirmed", "OnSelfPlaybackAvailable(false)",
                                         "OnSelfCaptureAvailable(false)", "OnLineStateChanged(3)",
                                         "ShowCallNumber(\"\", 0, \"\")", "Device.SetSwitches(0x000, 0x07f, false)",
                                         "PlayFeatureSound(1)"));
  h.Advance(1000);
  EXPECT_TRUE(h.Ring());
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(98)", "SetLogicTimer(98, 8000)", "PlayFeatureSound(1)"));

  // Lifting the handset answers: the Main machine's line use tells the Incoming machine at once.
  h.Advance(1000);
  h.DeviceEvent(Driver::EventHandsetGet);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnOffHookChanged(false)", "SetLogicTimer(97, 1000)", "Main<-Hook::ChainEvent::SelfLineUse",
                          "PlayFeatureSound(0)", "PlayFeatureSound(0)", "SetLogicTimer(96, 3000)",
                          "OnSelfLineUsingChanged(true)", "OnRecordableChanged(true)",
                          "Device.SetSwitches(0x000, 0x040, true)", "Incoming<-Main::ChainEvent::SelfLineUse",
                          "KillLogicTimer(98)", "OnIncomingHandlingChanged(false)", "OnIncomingCall(4, \"5550100\")",
                          "OnLineStateChanged(4)", "Device.SetSwitches(0x00f, 0x03f, true)", "OnHookStateChanged(2)"));
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::Working>());
  EXPECT_TRUE(h.DeviceEvent(Driver::EventLineUse));
  EXPECT_THAT(h.TakeTrace(), IsEmpty());

  // The talk goes on past the ring time-out and the dialer delay.
  h.Advance(20000);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(97)", "Dialer.created"));

  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(0);  // the redirect flash window is 0 ms
  // Line use lasts until the adapter reports the line idle.
  EXPECT_THAT(
      h.TakeTrace(),
      ElementsAre("SetLogicTimer(97, 1200)", "SetLogicTimer(98, 0)", "KillLogicTimer(98)", "Dialer.destroyed",
                  // (the wait for the exchange counts again from the hang-up)
                  "KillLogicTimer(97)", "SetLogicTimer(97, 1200)", "OnOffHookChanged(true)",
                  "Incoming<-Hook::ChainEvent::HangUp", "OnIncomingCall(0, \"\")", "Main<-Hook::ChainEvent::HangUp",
                  "Device.SelectMode(0)", "Device.HangUp()", "OnHookStateChanged(0)"));
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::Idle>());
  EXPECT_TRUE(h.logic->IsSelfLineUsing());
  h.DeviceEvent(Driver::EventLineIdle);
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({{"KillLogicTimer(97)", "KillLogicTimer(96)",
                                                     "OnSelfLineUsingChanged(false)", "OnRecordableChanged(false)"},
                                                    kSelfIdleEntry})));
  EXPECT_FALSE(h.logic->IsSelfLineUsing());
}

TEST_F(PhoneCalls, CallWithoutCallerIdAnsweredHandsFree) {
  EXPECT_TRUE(h.Ring());
  h.TakeTrace();
  h.Advance(4000);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("PlayFeatureSound(1)", "KillLogicTimer(97)"));
  // The second ring gives up waiting for the number: the call is confirmed without one. The
  // ring sound is asked for on the confirmation and again for the same ring.
  EXPECT_TRUE(h.Ring());
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(98)", "SetLogicTimer(98, 8000)", "OnIncomingCall(2, \"\")",
                                         "Main<-Incoming::ChainEvent::IncomingConfirmed", "PlayFeatureSound(1)",
                                         "PlayFeatureSound(1)"));
  EXPECT_TRUE(h.incoming().IsCallConfirmed());

  // The hands-free key: the adapter takes the line and reports it in use.
  h.DeviceEvent(Driver::EventSelfLineGet);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnOffHookChanged(false)", "OnHandFreeChanged(true)", "OnHookStateChanged(1)",
                          "SetLogicTimer(97, 1000)", "Main<-Hook::ChainEvent::SelfLineUse", "PlayFeatureSound(0)",
                          "PlayFeatureSound(0)", "SetLogicTimer(96, 3000)", "OnSelfLineUsingChanged(true)",
                          "OnRecordableChanged(true)", "Device.SetSwitches(0x000, 0x040, false)",
                          "Incoming<-Main::ChainEvent::SelfLineUse", "KillLogicTimer(98)",
                          "OnIncomingHandlingChanged(false)", "OnIncomingCall(4, \"\")", "OnLineStateChanged(4)",
                          "Device.SetSwitches(0x00f, 0x03f, false)"));
  h.DeviceEvent(Driver::EventLineUse);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());

  // The hands-free key again hangs up.
  EXPECT_TRUE(h.Key(Driver::KeyHandsFree));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(97)", "OnHandFreeChanged(false)", "SetLogicTimer(97, 1200)",
                                         "OnOffHookChanged(true)", "Incoming<-Hook::ChainEvent::HangUp",
                                         "OnIncomingCall(0, \"\")", "Main<-Hook::ChainEvent::HangUp",
                                         "Device.SelectMode(0)", "Device.HangUp()", "OnHookStateChanged(0)"));
}

TEST_F(PhoneCalls, CallerGivesUpAfterTwoRings) {
  h.Ring();
  h.Advance(4000);
  h.Ring();
  EXPECT_THAT(h.TakeTrace(),
              ElementsAreArray(Join({kFirstRing,
                                     {"SetLogicTimer(97, 800)", "PlayFeatureSound(1)", "KillLogicTimer(97)",
                                      "KillLogicTimer(98)", "SetLogicTimer(98, 8000)", "OnIncomingCall(2, \"\")",
                                      "Main<-Incoming::ChainEvent::IncomingConfirmed", "PlayFeatureSound(1)",
                                      "PlayFeatureSound(1)"}})));
  h.Advance(8000);
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({{"KillLogicTimer(98)", "OnIncomingHandlingChanged(false)",
                                                     "OnIncomingCall(0, \"\")", "Main<-Event::PeerHangUp",
                                                     "PlayFeatureSound(0)", "PlayFeatureSound(0)"},
                                                    kSelfIdleEntry})));

  // The next call starts from the first ring again.
  h.Advance(1000);
  h.Ring();
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({kFirstRing, {"SetLogicTimer(97, 800)"}})));
}

TEST_F(PhoneCalls, LiftingAndReplacingTheHandset) {
  CurrentPhoneLogicParameters().redirectFlashDetectTimeout = 600;
  LiftHandset();
  EXPECT_TRUE(h.logic->IsHandsetOffHook());
  EXPECT_TRUE(h.hook().IsSelfLineUsing());

  // Within the dialer delay numbers wait in the Hook machine.
  h.Advance(500);
  EXPECT_FALSE(h.logic->Dial(Digits("555")));
  EXPECT_FALSE(h.logic->Dial(Digits("0100")));
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  h.Advance(500);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(98)", "Dialer.created", "Dialer.Dial(\"5550100\")"));
  EXPECT_TRUE(h.logic->Dial(Digits("9")));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Dialer.Dial(\"9\")"));

  // Put down: a hang-up once the redirect flash window has passed.
  h.DeviceEvent(Driver::EventHandsetRelease);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("SetLogicTimer(98, 1200)", "SetLogicTimer(96, 600)"));
  EXPECT_TRUE(h.logic->IsHandsetOffHook());
  h.Advance(599);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  h.Advance(1);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(96)", "Dialer.destroyed", "KillLogicTimer(98)",
                                         "SetLogicTimer(98, 1200)", "OnOffHookChanged(true)",
                                         "Incoming<-Hook::ChainEvent::HangUp", "Main<-Hook::ChainEvent::HangUp",
                                         "Device.SelectMode(0)", "Device.HangUp()", "OnHookStateChanged(0)"));
  EXPECT_FALSE(h.logic->IsHandsetOffHook());
  EXPECT_FALSE(h.hook().IsSelfLineUsing());
  // Without a Dialer the numbers wait again.
  EXPECT_FALSE(h.logic->Dial(Digits("1")));
  EXPECT_EQ(h.hook().GetPendingParts().ToString(), "1");
}

// Call waiting: a second caller's number arrives while the user talks. The call goes on: the
// Incoming machine keeps reporting the answered call, and no ring time-out starts whose end
// would hang up the user's call.
TEST_F(PhoneCalls, SecondCallerDuringAnAnsweredCallLeavesTheCallAlone) {
  h.Ring();
  h.Advance(1000);
  h.CallerId("5550100");
  h.Advance(3000);
  h.Ring();
  h.DeviceEvent(Driver::EventHandsetGet);
  h.DeviceEvent(Driver::EventLineUse);
  h.TakeTrace();
  ASSERT_TRUE(h.incoming().IsStateActive<Incoming::Working>());

  ASSERT_TRUE(h.logic->IsSelfLineUsing());
  EXPECT_TRUE(h.CallerId("5550199"));
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.CallerId("5550199"));
  h.Advance(30000);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(97)", "Dialer.created"));
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::Working>());
  EXPECT_EQ(h.incoming().GetNumber(), "5550100");
  EXPECT_EQ(h.incoming().GetReportedState(), IPhoneLogicObserver::IncomingWorking);

  // The call ends when the user hangs up.
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(0);
  EXPECT_THAT(
      h.TakeTrace(),
      ElementsAre("SetLogicTimer(97, 1200)", "SetLogicTimer(98, 0)", "KillLogicTimer(98)", "Dialer.destroyed",
                  // (the wait for the exchange counts again from the hang-up)
                  "KillLogicTimer(97)", "SetLogicTimer(97, 1200)", "OnOffHookChanged(true)",
                  "Incoming<-Hook::ChainEvent::HangUp", "OnIncomingCall(0, \"\")", "Main<-Hook::ChainEvent::HangUp",
                  "Device.SelectMode(0)", "Device.HangUp()", "OnHookStateChanged(0)"));
}

TEST_F(PhoneCalls, SecondCallerDuringAnAnsweredAutomaticAnswerLeavesItAlone) {
  h.CallerId("5550100");
  h.incoming().ProcessEvent(StateImpl::Main::ChainEvent::AutoAnswer());  // as the Main machine answers
  h.TakeTrace();
  ASSERT_TRUE(h.incoming().IsStateActive<Incoming::AutoAnswering>());
  EXPECT_TRUE(h.CallerId("5550199"));
  h.Advance(30000);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_EQ(h.incoming().GetNumber(), "5550100");
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::AutoAnswering>());
}

TEST_F(PhoneCalls, SecondCallerDuringAnOutgoingCallLeavesTheLineAlone) {
  LiftHandset();
  h.Advance(1000);
  EXPECT_TRUE(h.logic->Dial(Digits("5550100")));
  h.TakeTrace();

  // The Incoming machine stays idle: nothing is reported that would take the call's place in the
  // user interface, and no time-out runs.
  EXPECT_TRUE(h.CallerId("5550199"));
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::Idle>());
  h.Advance(30000);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.hook().IsSelfLineUsing());

  // Once the line is free again (the adapter reports it idle), caller ID starts a call as usual.
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(0);
  EXPECT_TRUE(h.logic->IsSelfLineUsing());
  h.DeviceEvent(Driver::EventLineIdle);
  EXPECT_FALSE(h.logic->IsSelfLineUsing());
  h.TakeTrace();
  h.CallerId("5550199");
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnIncomingHandlingChanged(true)", "SetLogicTimer(97, 8000)", "OnIncomingCall(2, \"5550199\")",
                          "Main<-Incoming::ChainEvent::IncomingConfirmed", "OnSelfPlaybackAvailable(false)",
                          "OnSelfCaptureAvailable(false)", "OnLineStateChanged(3)", "ShowCallNumber(\"\", 0, \"\")",
                          "Device.SetSwitches(0x000, 0x07f, false)", "PlayFeatureSound(1)"));
}

TEST_F(PhoneCalls, RingTimeOutDuringTheUsersLineUseDoesNotHangItUp) {
  LiftHandset();
  // A ring that reaches the machines while the user holds the line (some exchanges remind of a
  // waiting call that way) starts a call that is never answered.
  h.Ring();
  h.TakeTrace();
  h.Advance(8000);
  const std::vector<std::string> trace = h.TakeTrace();
  EXPECT_THAT(trace, testing::Contains("OnIncomingCall(0, \"\")"));
  EXPECT_THAT(trace, testing::Not(testing::Contains("Main<-Event::PeerHangUp")));
  EXPECT_TRUE(h.hook().IsSelfLineUsing());
}

TEST_F(PhoneCalls, DetachDuringACallEndsItInBothMachines) {
  h.Ring();
  h.CallerId("5550100");
  h.TakeTrace();
  h.DeviceEvent(Driver::EventDisconnect);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("PlayFeatureSound(0)", "PlayFeatureSound(0)", "Device.SetSwitches(0x040, 0x07f, false)",
                          "OnLineStateChanged(0)",
                          // the Hook machine goes first
                          "OnOffHookChanged(false)", "OnOffHookChanged(false)", "OnHandFreeChanged(false)",
                          "OnHookStateChanged(0)",
                          // then the Incoming machine
                          "KillLogicTimer(98)", "OnIncomingHandlingChanged(false)", "OnIncomingCall(0, \"5550100\")",
                          "OnIncomingHandlingChanged(false)", "KillLogicTimer(99)", "OnDeviceStateChanged(0)",
                          "OnSelfPlaybackAvailable(true)"));
  EXPECT_EQ(h.machines, nullptr);
  EXPECT_EQ(h.logic->ArmedTimerCount(), 0u);
  EXPECT_THAT(h.logic->RegisteredMachines(), ElementsAre(h.main));
}

// The program's own machines: real Incoming, Hook and Dialer machines.
TEST(ProgramMachines, FollowCallsAndDialOnceTheDialerExists) {
  LogicHarness h(ProgramMainMachine());
  h.logic->Start();
  h.DeviceEvent(Driver::EventConnect);
  h.DeviceEvent(Driver::EventCallRegisterUploadEnd);
  h.TakeTrace();
  h.Ring();
  EXPECT_THAT(h.TakeTrace(), testing::Contains("OnIncomingCall(1, \"\")"));
  h.Advance(8000);
  h.DeviceEvent(Driver::EventHandsetGet);
  EXPECT_TRUE(h.logic->IsHandsetOffHook());
  // Within the dialer init delay the number waits.
  EXPECT_FALSE(h.logic->Dial(Digits("123")));
  for (const std::string& line : h.TakeTrace()) EXPECT_EQ(line.find("DialString"), std::string::npos) << line;
  h.Advance(1000);
  EXPECT_THAT(h.TakeTrace(), testing::Contains("Device.DialString(\"123\")"));
  EXPECT_TRUE(h.logic->Dial(Digits("4")));
}

}  // namespace
