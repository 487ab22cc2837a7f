// The Incoming machine in the whole phone logic: a second number within one call, answers by
// the user and by the Main machine, another set taking the call, the caller hanging up, and what
// the machine takes from the host. Where the Main machine's states would hand the Incoming
// machine a chain event, the test hands it the same way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "call_harness.h"

namespace {

using namespace Logic;
using namespace Logic::Testing;
using Logic::Phone::Driver::Event;
using testing::ElementsAre;
using testing::IsEmpty;
namespace Driver = Logic::Phone::Driver;
namespace Incoming = Logic::StateImpl::Incoming;
namespace MainChain = Logic::StateImpl::Main::ChainEvent;
namespace HookChain = Logic::StateImpl::Hook::ChainEvent;

class IncomingMachine : public testing::Test {
 protected:
  IncomingMachine() { h.StartActive(); }

  // A ring, then the caller's number a second later; the trace is cleared.
  void RingWithNumber(const std::string& number) {
    h.Ring();
    h.Advance(1000);
    h.CallerId(number);
    h.TakeTrace();
  }

  // The Incoming machine's own lines (its ring time-out is timer 98), without what the Main
  // machine does with the call meanwhile.
  std::vector<std::string> IncomingTrace() {
    return h.TakeTrace({"KillLogicTimer(98)", "SetLogicTimer(98,", "OnIncoming", "Incoming<-", "Main<-"});
  }

  CallHarness h;
};

TEST_F(IncomingMachine, SecondNumberInOneCallStartsANewCallWithoutAHangUpForTheMainMachine) {
  RingWithNumber("5550100");
  EXPECT_TRUE(h.CallerId("5550199"));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(98)", "OnIncomingHandlingChanged(false)",
                                         "OnIncomingCall(0, \"\")", "OnIncomingHandlingChanged(true)",
                                         "SetLogicTimer(98, 8000)", "OnIncomingCall(2, \"5550199\")",
                                         "Main<-Incoming::ChainEvent::IncomingConfirmed"));
  EXPECT_EQ(h.incoming().GetNumber(), "5550199");
  EXPECT_EQ(h.incoming().GetRingCount(), 0);
}

TEST_F(IncomingMachine, RingTimeOutFollowsTheParameter) {
  CurrentPhoneLogicParameters().incomingNumberWait = 5000;
  h.Ring();
  EXPECT_THAT(h.TakeTrace(), testing::Contains("SetLogicTimer(98, 5000)"));
  h.Advance(5000);
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::Idle>());
}

TEST_F(IncomingMachine, AnsweredCallWithoutNumberTakesALateNumberOnly) {
  h.Ring();
  h.Advance(4000);
  h.Ring();  // gives up waiting for the number
  h.incoming().ProcessEvent(MainChain::SelfLineUse());  // the user answers
  EXPECT_THAT(h.TakeTrace(), testing::IsSupersetOf({"Incoming<-Main::ChainEvent::SelfLineUse",
                                                    "OnIncomingCall(4, \"\")"}));
  EXPECT_TRUE(h.CallerId("5550100"));
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_EQ(h.incoming().GetNumber(), "5550100");
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::Working>());
}

TEST_F(IncomingMachine, AutomaticAnswerTakenOverOrHungUp) {
  RingWithNumber("5550100");
  h.incoming().ProcessEvent(MainChain::AutoAnswer());
  // Still being handled: the user may take the call over.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Incoming<-Main::ChainEvent::AutoAnswer", "KillLogicTimer(98)",
                                         "OnIncomingCall(3, \"5550100\")"));
  EXPECT_TRUE(h.incoming().IsHandling());
  EXPECT_FALSE(h.incoming().IsCallConfirmed());
  h.Advance(10000);  // no ring time-out any more
  EXPECT_THAT(h.TakeTrace(), IsEmpty());

  h.incoming().ProcessEvent(HookChain::ManualAnswer());
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Incoming<-Hook::ChainEvent::ManualAnswer",
                                         "OnIncomingHandlingChanged(false)", "OnIncomingCall(4, \"5550100\")"));

  h.incoming().ProcessEvent(HookChain::HangUp());
  RingWithNumber("5550199");
  h.incoming().ProcessEvent(MainChain::AutoAnswer());
  h.TakeTrace();
  h.incoming().ProcessEvent(HookChain::HangUp());
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Incoming<-Hook::ChainEvent::HangUp", "OnIncomingHandlingChanged(false)",
                                         "OnIncomingCall(0, \"\")"));
}

// The adapter answers by itself (the Main machine's automatic answer), then the user lifts the
// handset: the Hook machine tells both machines.
TEST_F(IncomingMachine, UserLiftsTheHandsetDuringAnAutomaticAnswer) {
  RingWithNumber("5550100");
  h.incoming().ProcessEvent(MainChain::AutoAnswer());
  h.DeviceEvent(Driver::EventSelfLineGet);
  h.DeviceEvent(Event(Driver::EventLinePlaybackSwitched, true));  // the greeting
  h.TakeTrace();
  h.DeviceEvent(Driver::EventHandsetGet);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnHandFreeChanged(false)", "Incoming<-Hook::ChainEvent::ManualAnswer",
                          "OnIncomingHandlingChanged(false)", "OnIncomingCall(4, \"5550100\")",
                          "Main<-Hook::ChainEvent::ManualAnswer", "OnHookStateChanged(2)"));
}

TEST_F(IncomingMachine, HangUpOfTheHookEndsOnlyAnAnsweredCall) {
  RingWithNumber("5550100");
  h.incoming().ProcessEvent(HookChain::HangUp());  // while it rings: nothing
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::IncomingCall>());
  h.incoming().ProcessEvent(MainChain::SelfLineUse());
  h.TakeTrace();
  h.incoming().ProcessEvent(HookChain::HangUp());
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Incoming<-Hook::ChainEvent::HangUp", "OnIncomingCall(0, \"\")"));
}

TEST_F(IncomingMachine, AnotherSetTakingTheLineEndsTheCallOnlyWhileItRings) {
  h.device.capability().hasHandset = true;  // a line-use report then means another set
  RingWithNumber("5550100");
  EXPECT_TRUE(h.DeviceEvent(Driver::EventLineUse));
  EXPECT_THAT(IncomingTrace(),
              ElementsAre("KillLogicTimer(98)", "OnIncomingHandlingChanged(false)", "OnIncomingCall(0, \"\")"));

  RingWithNumber("5550100");
  h.incoming().ProcessEvent(MainChain::SelfLineUse());
  h.TakeTrace();
  EXPECT_TRUE(h.DeviceEvent(Driver::EventLineUse));
  EXPECT_THAT(IncomingTrace(), IsEmpty());
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::Working>());

  // On a device that captures an idle line the report is this device's own: the call is answered.
  h.device.capability().hasIdleCapture = true;
  h.DeviceEvent(Driver::EventLineIdle);
  RingWithNumber("5550100");
  h.DeviceEvent(Driver::EventLineUse);
  EXPECT_TRUE(h.incoming().IsStateActive<Incoming::Working>());
}

TEST_F(IncomingMachine, LineIdleOrTheCallerHangingUpEndsTheCall) {
  for (int32_t code : {Driver::EventLineIdle, Driver::EventPeerHangUp}) {
    SCOPED_TRACE(code);
    RingWithNumber("5550100");
    EXPECT_TRUE(h.DeviceEvent(code));
    // The Main machine hears of a hang-up from the adapter itself.
    EXPECT_THAT(IncomingTrace(),
                ElementsAre("KillLogicTimer(98)", "OnIncomingHandlingChanged(false)", "OnIncomingCall(0, \"\")"));

    RingWithNumber("5550100");
    h.incoming().ProcessEvent(MainChain::SelfLineUse());
    h.TakeTrace();
    EXPECT_TRUE(h.DeviceEvent(code));
    EXPECT_THAT(IncomingTrace(), ElementsAre("OnIncomingCall(0, \"\")"));
  }
}

TEST(IncomingMachineTranslation, WhatTheMachineTakes) {
  struct Case {
    const char* what;
    int32_t code;
    bool taken;
  } cases[] = {
      {"line in use", Driver::EventLineUse, true},
      {"line idle", Driver::EventLineIdle, true},
      {"ring", Driver::EventIncomingRing, true},
      {"caller ID", Driver::EventIncomingNumber, true},
      {"caller hung up", Driver::EventPeerHangUp, true},
      {"handset lifted", Driver::EventHandsetGet, false},
      {"line taken", Driver::EventSelfLineGet, false},
      {"key", Driver::EventKey, false},
      {"state report", Driver::EventStateSync, false},
      {"connect", Driver::EventConnect, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallHarness h;
    h.StartActive();
    EXPECT_EQ(h.incoming().OnDeviceEvent(Event(c.code, false)), c.taken);
  }
  CallHarness h;
  h.StartActive();
  for (int32_t code = 0; code <= 20; ++code) EXPECT_FALSE(h.incoming().OnCommand(PhoneLogicCommand{code, 0}));
}

}  // namespace
