// The Main machine's call states with the real Incoming and Hook machines: golden traces of
// music mode, dialing and talking with recording and playback, the far end hanging up, and the
// automatic answers (memo and VIP busy answer).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/core/demangle.hpp>

#include "call_harness.h"

namespace {

using namespace Logic;
using namespace Logic::Testing;
using Logic::Phone::Driver::Event;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
namespace Driver = Logic::Phone::Driver;
namespace Main = Logic::StateImpl::Main;
namespace Hook = Logic::StateImpl::Hook;

Event Dialled(int32_t keyCode) {
  Event event(Driver::EventNumberDialled, false);
  event.key = Driver::DeviceKey(keyCode);
  return event;
}

// The names of the machine's current innermost states, in the order the machine offers events.
std::vector<std::string> Leaves(const Main::State& machine) {
  std::vector<std::string> names;
  for (auto state = machine.state_begin(); state != machine.state_end(); ++state) {
    std::string name = boost::core::demangle(typeid(*state).name());
    names.push_back(name.substr(name.rfind("::") + 2));
  }
  return names;
}

class MainCalls : public testing::Test {
 protected:
  MainCalls() {
    h.device.capability().hasIdleCapture = true;
    h.device.capability().hasLineCapture = true;
    h.StartActive();
  }

  // The user lifts the handset while nothing else goes on; the trace is cleared.
  void LiftHandset() {
    h.DeviceEvent(Driver::EventHandsetGet);
    h.TakeTrace();
  }

  // A call with the caller's number, confirmed after one ring; the trace is cleared.
  void ConfirmedCall(const std::string& number) {
    h.Ring();
    h.Advance(1000);
    h.CallerId(number);
    h.TakeTrace();
  }

  CallHarness h;
};

const std::vector<std::string> kLineUseEntryByHandset = {
    "SetLogicTimer(97, 3000)", "OnSelfLineUsingChanged(true)", "OnRecordableChanged(true)",
    "Device.SetSwitches(0x000, 0x040, true)", "Incoming<-Main::ChainEvent::SelfLineUse", "OnLineStateChanged(2)",
    "Device.SetSwitches(0x00f, 0x03f, true)", "OnRecordableChanged(false)", "OnWaitingFirstInput(true)"};

TEST_F(MainCalls, MusicModeThenLiftingTheHandsetThenBackAfterTheCall) {
  EXPECT_TRUE(h.Command(CommandToggleMusicMode));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.SetSwitches(0x018, 0x018, false)", "OnMusicModeChanged(true)"));
  EXPECT_TRUE(CurrentPhoneLogicParameters().autoSpeakerOn);

  h.DeviceEvent(Driver::EventHandsetGet);
  std::vector<std::string> expected = {"OnOffHookChanged(false)",
                                       "SetLogicTimer(98, 1000)",
                                       "Main<-Hook::ChainEvent::SelfLineUse",
                                       "OnMusicModeChanged(false)",
                                       "Device.SetSwitches(0x000, 0x018, true)",
                                       "OnSelfPlaybackAvailable(false)",
                                       "OnSelfCaptureAvailable(false)"};
  expected.insert(expected.end(), kLineUseEntryByHandset.begin(), kLineUseEntryByHandset.end());
  expected.push_back("OnHookStateChanged(2)");
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(expected));
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingFirstInput>());
  // Music mode cannot be toggled during a call.
  h.Command(CommandToggleMusicMode);
  EXPECT_TRUE(CurrentPhoneLogicParameters().autoSpeakerOn);

  // Handset down, line idle: music mode comes back 3000 ms later.
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(0);
  h.DeviceEvent(Driver::EventLineIdle);
  h.TakeTrace();
  h.Advance(2999);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  h.Advance(1);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("KillLogicTimer(97)", "Device.SetSwitches(0x018, 0x018, false)", "OnMusicModeChanged(true)"));

  // Turned off, it stays off after the next call.
  h.Command(CommandToggleMusicMode);
  EXPECT_FALSE(CurrentPhoneLogicParameters().autoSpeakerOn);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnMusicModeChanged(false)", "Device.SetSwitches(0x000, 0x018, false)",
                                         "Device.SetSwitches(0x000, 0x018, false)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::MusicModeOff>());
}

TEST_F(MainCalls, DialingTalkingWithRecordingOnAndOffAndTheFarEndHangingUp) {
  LiftHandset();
  // Keys on the line: the dialled number is shown; 2000 ms after the last key the call talks.
  h.DeviceEvent(Dialled(2));
  h.DeviceEvent(Dialled(3));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnWaitingFirstInput(false)", "OnRecordableChanged(true)",
                                         "ShowCallNumber(\"1\", 0, \"1\")", "SetLogicTimer(96, 2000)",
                                         "KillLogicTimer(96)", "ShowCallNumber(\"12\", 0, \"12\")",
                                         "SetLogicTimer(96, 2000)"));
  h.Advance(1999);
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
  h.Advance(1);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(98)", "Dialer.created", "KillLogicTimer(96)",
                                         "OnLineStateChanged(4)", "Device.SetSwitches(0x00f, 0x03f, true)"));

  // Recording asked for by the user interface, then toggled off through its answer.
  h.Command(CommandRecordingOn);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.SetSwitches(0x021, 0x021, true)", "OnLineRecordingChanged(true)"));
  h.Command(CommandToggleRecording);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnRecordingToggled(false)"));
  h.Command(CommandRecordingOff);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnLineRecordingChanged(false)", "Device.SetSwitches(0x000, 0x020, true)"));
  h.Key(Driver::KeyToggleRecording);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnRecordingToggled(true)"));
  h.Command(CommandRecordingOn);
  // Playback into the line, although the flash region's state is offered the request first.
  EXPECT_THAT(Leaves(*h.main), ElementsAre("NoFlash", "LinePlayOff", "LineRecordOn"));
  h.Command(CommandWantPlayStart);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.SetSwitches(0x021, 0x021, true)", "OnLineRecordingChanged(true)",
                                         "Device.SetSwitches(0x012, 0x012, true)"));
  // Its end, told with another music id, changes nothing; stopping it does.
  h.Command(CommandMusicEnd, 1234);
  EXPECT_TRUE(h.main->IsStateActive<Main::LinePlayOn>());
  h.Command(CommandWantPlayStop);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.SetSwitches(0x000, 0x010, true)"));
  h.Command(CommandWantPlayStart);
  h.TakeTrace();

  // The far end hangs up: playback and recording end, the line is released, and line use lasts
  // until the adapter reports the line idle.
  h.DeviceEvent(Driver::EventPeerHangUp);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("Device.SetSwitches(0x000, 0x010, true)", "OnLineRecordingChanged(false)",
                          "Device.SetSwitches(0x000, 0x020, true)", "KillLogicTimer(97)",
                          "OnSelfLineUsingChanged(false)", "OnRecordableChanged(false)", "SetLogicTimer(97, 3000)",
                          "OnSelfLineUsingChanged(true)", "OnRecordableChanged(true)",
                          "Device.SetSwitches(0x000, 0x040, true)", "Incoming<-Main::ChainEvent::SelfLineUse",
                          "Device.SetSwitches(0x009, 0x00f, true)", "Device.HangUp()"));
  EXPECT_TRUE(h.main->IsStateActive<Main::PeerLost>());
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(0);
  h.DeviceEvent(Driver::EventLineIdle);
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfIdle>());
  EXPECT_FALSE(h.logic->IsSelfLineUsing());
}

TEST_F(MainCalls, AutoRecordStartsWithTheConversationOnlyWhenTheLineCanBeRecorded) {
  CurrentPhoneLogicParameters().autoRecord = true;
  LiftHandset();
  h.Command(CommandStartListening);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnWaitingFirstInput(false)", "OnRecordableChanged(true)",
                                         "OnLineStateChanged(4)", "Device.SetSwitches(0x00f, 0x03f, true)",
                                         "Device.SetSwitches(0x021, 0x021, true)", "OnLineRecordingChanged(true)"));

  // A device that cannot capture an idle line records only while it holds the line itself.
  h.device.capability().hasIdleCapture = false;
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(0);
  h.DeviceEvent(Driver::EventLineIdle);
  h.DeviceEvent(Driver::EventLineUse);  // this device's line use, reported by the line
  h.TakeTrace();
  EXPECT_TRUE(h.main->IsStateActive<Main::LineRecordOff>());
  EXPECT_FALSE(h.hook().IsSelfLineUsing());
}

TEST_F(MainCalls, MemoAnswerAfterTheConfiguredRings) {
  CurrentPhoneLogicParameters().memoOn = true;
  CurrentPhoneLogicParameters().memoRingCount = 2;
  CurrentPhoneLogicParameters().memoRecordLength = 60;
  ConfirmedCall("5550100");
  h.Advance(3000);
  h.Ring();
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("KillLogicTimer(98)", "SetLogicTimer(98, 8000)", "PlayFeatureSound(0)", "Device.HookOff()"));

  // The adapter holds the line: the ring sound stops, the Incoming machine hears of the answer
  // before the line use, and the greeting waits 2000 ms.
  h.DeviceEvent(Driver::EventSelfLineGet);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnOffHookChanged(false)", "OnHandFreeChanged(true)", "OnHookStateChanged(1)",
                          "SetLogicTimer(97, 1000)", "Main<-Hook::ChainEvent::SelfLineUse",
                          "Incoming<-Main::ChainEvent::AutoAnswer", "KillLogicTimer(98)",
                          "OnIncomingCall(3, \"5550100\")", "PlayFeatureSound(0)", "SetLogicTimer(98, 3000)",
                          "OnSelfLineUsingChanged(true)", "OnRecordableChanged(true)",
                          "Device.SetSwitches(0x000, 0x040, false)", "Incoming<-Main::ChainEvent::SelfLineUse",
                          "OnLineStateChanged(5)", "Device.SetSwitches(0x412, 0x41a, false)", "Device.SelectMode(2)",
                          "ShowCallNumber(\"\", 0, \"\")", "SetLogicTimer(96, 2000)"));
  h.Advance(2000);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(97)", "Dialer.created", "PlayFeatureSound(2)",
                                         "KillLogicTimer(96)"));
  const int32_t greeting = h.observer.lastMusicId();
  EXPECT_EQ(h.main->GetRootState()->musicId, greeting);

  // Only the end of the greeting itself starts the recording.
  EXPECT_TRUE(h.Command(CommandMusicEnd, greeting + 1));
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.Command(CommandMusicEnd, greeting));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("PlayFeatureSound(0)", "Device.SetSwitches(0x021, 0x03b, false)",
                                         "OnLineRecordingChanged(true)", "SetLogicTimer(96, 60000)"));
  // The stop and record keys leave the memo alone.
  h.Key(Driver::KeyStop);
  h.Key(Driver::KeyToggleRecording);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.main->IsStateActive<Main::MemoRecording>());

  h.Advance(59999);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  h.Advance(1);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(96)", "OnLineRecordingChanged(false)",
                                         "Device.SetSwitches(0x012, 0x03b, false)", "PlayFeatureSound(4)"));
  h.Command(CommandMusicEnd, h.observer.lastMusicId());
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.HangUp()"));
  // The line goes idle: the Hook machine lets go of the hands-free line first (the adapter's own
  // release report may never come), then line use ends.
  h.DeviceEvent(Driver::EventLineIdle);
  EXPECT_THAT(
      h.TakeTrace(),
      ElementsAre("Dialer.destroyed", "OnHandFreeChanged(false)", "SetLogicTimer(96, 1200)", "OnOffHookChanged(true)",
                  "Incoming<-Hook::ChainEvent::HangUp", "OnIncomingHandlingChanged(false)", "OnIncomingCall(0, \"\")",
                  "Main<-Hook::ChainEvent::HangUp", "Device.SelectMode(0)", "Device.HangUp()", "OnHookStateChanged(0)",
                  "PlayFeatureSound(0)", "Device.SetSwitches(0x000, 0x400, false)", "KillLogicTimer(98)",
                  "OnSelfLineUsingChanged(false)", "OnRecordableChanged(false)", "OnSelfCaptureAvailable(true)",
                  "OnSelfPlaybackAvailable(true)", "OnLineStateChanged(1)", "ShowCallNumber(\"\", 0, \"\")",
                  "Device.SetSwitches(0x000, 0x027, false)", "Device.SetSwitches(0x000, 0x018, false)"));
}

TEST_F(MainCalls, MemoWithoutSoundsGoesOnByItself) {
  CurrentPhoneLogicParameters().memoOn = true;
  CurrentPhoneLogicParameters().memoRecordLength = 5;
  h.observer.playFeatureSound = [](int32_t kind) { return kind == IPhoneLogicObserver::FeatureSoundRing ? 7 : 0; };
  ConfirmedCall("5550100");  // ring count 0 reaches the threshold at once
  h.DeviceEvent(Driver::EventSelfLineGet);
  h.Advance(2000);
  EXPECT_TRUE(h.main->IsStateActive<Main::MemoRecording>());
  h.TakeTrace();
  h.Advance(5000);
  EXPECT_THAT(h.TakeTrace({"PlayFeatureSound", "Device.HangUp", "OnLineRecordingChanged"}),
              ElementsAre("OnLineRecordingChanged(false)", "PlayFeatureSound(4)", "Device.HangUp()"));
}

TEST_F(MainCalls, CallEndedWhileTheGreetingPlays) {
  CurrentPhoneLogicParameters().memoOn = true;
  ConfirmedCall("5550100");
  h.DeviceEvent(Driver::EventSelfLineGet);
  h.Advance(2000);
  h.TakeTrace();
  ASSERT_TRUE(h.main->IsStateActive<Main::MemoGreeting>());

  // The caller hangs up: the greeting stops, the line is released, and the idle report ends it.
  h.DeviceEvent(Driver::EventPeerHangUp);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnIncomingHandlingChanged(false)", "OnIncomingCall(0, \"\")", "PlayFeatureSound(0)",
                          "Device.SetSwitches(0x000, 0x400, false)", "KillLogicTimer(98)",
                          "OnSelfLineUsingChanged(false)", "OnRecordableChanged(false)", "SetLogicTimer(98, 3000)",
                          "OnSelfLineUsingChanged(true)", "OnRecordableChanged(true)",
                          "Device.SetSwitches(0x000, 0x040, false)", "Incoming<-Main::ChainEvent::SelfLineUse",
                          "Device.SetSwitches(0x009, 0x00f, false)", "Device.HangUp()"));
  EXPECT_EQ(h.main->GetRootState()->musicId, 0);
  h.DeviceEvent(Driver::EventLineIdle);
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfIdle>());
}

TEST_F(MainCalls, UserTakesOverTheMemoRecording) {
  CurrentPhoneLogicParameters().memoOn = true;
  ConfirmedCall("5550100");
  h.DeviceEvent(Driver::EventSelfLineGet);
  h.Advance(2000);
  h.Command(CommandMusicEnd, h.observer.lastMusicId());
  h.TakeTrace();
  // The adapter reports its playback into the line: the Hook machine knows of the automatic
  // answer. The handset is lifted: the recording goes on as the recording of the conversation.
  h.DeviceEvent(Event(Driver::EventLinePlaybackSwitched, true));
  h.TakeTrace();
  h.DeviceEvent(Driver::EventHandsetGet);
  EXPECT_THAT(h.TakeTrace({"OnLineRecordingChanged", "OnLineStateChanged", "Main<-"}),
              ElementsAre("Main<-Hook::ChainEvent::ManualAnswer", "OnLineRecordingChanged(false)",
                          "OnLineStateChanged(4)", "OnLineRecordingChanged(true)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::LineRecordOn>());
  EXPECT_FALSE(h.main->IsStateActive<Main::AutoAnswering>());
}

TEST_F(MainCalls, VipBusyAnswerForACallerWhoIsNotAVip) {
  CurrentPhoneLogicParameters().vipFakeBusy = true;
  h.Ring();
  h.Advance(5000);
  // No ring sound before the number: the VIP test needs it.
  EXPECT_THAT(h.TakeTrace({"PlayFeatureSound", "SetLogicTimer(97"}), IsEmpty());
  h.CallerId("5550100");
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnIncomingCall(2, \"5550100\")", "Main<-Incoming::ChainEvent::IncomingConfirmed",
                          "GetCardTypeOfNumber(\"5550100\", true)", "PlayFeatureSound(0)", "Device.HookOff()"));
  h.DeviceEvent(Driver::EventSelfLineGet);
  EXPECT_THAT(h.TakeTrace({"PlayFeatureSound", "OnLineStateChanged", "Device.SetSwitches"}),
              ElementsAre("PlayFeatureSound(0)", "Device.SetSwitches(0x000, 0x040, false)", "OnLineStateChanged(5)",
                          "Device.SetSwitches(0x412, 0x41a, false)", "PlayFeatureSound(6)"));
  h.Command(CommandMusicEnd, h.observer.lastMusicId());
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.HangUp()"));
  h.DeviceEvent(Driver::EventLineIdle);
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfIdle>());
}

TEST_F(MainCalls, VipCallerRingsUntilTheMemo) {
  CurrentPhoneLogicParameters().vipFakeBusy = true;
  CurrentPhoneLogicParameters().memoOn = true;
  CurrentPhoneLogicParameters().memoRingCount = 3;
  h.observer.cardTypeOfNumber = [](const std::string&, bool) { return IPhoneLogicObserver::CardVip; };
  ConfirmedCall("5550100");
  for (int ring = 2; ring <= 3; ++ring) {
    h.Advance(4000);
    h.Ring();
    const std::vector<std::string> trace = h.TakeTrace({"PlayFeatureSound", "Device.HookOff"});
    if (ring < 3)
      EXPECT_THAT(trace, ElementsAre("PlayFeatureSound(1)"));
    else
      EXPECT_THAT(trace, ElementsAre("PlayFeatureSound(0)", "Device.HookOff()"));
  }
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingHookOffForMemo>());
}

// The caller gives up while the adapter is asked to take the line: the Incoming machine's ring
// time-out ends the wait, and the adapter is told to let go of the line it was asked to take.
TEST_F(MainCalls, CallerGivesUpWhileTheLineIsBeingTaken) {
  CurrentPhoneLogicParameters().memoOn = true;
  ConfirmedCall("5550100");
  ASSERT_TRUE(h.main->IsStateActive<Main::WaitingHookOffForMemo>());
  h.Advance(8000);
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfIdle>());
  EXPECT_TRUE(h.main->IsStateActive<Main::LineIdle>());
  EXPECT_FALSE(h.logic->IsLineIncoming());
  EXPECT_THAT(h.TakeTrace({"Device.HookOff", "Device.HangUp"}), ElementsAre("Device.HangUp()"));
}

// Another set answers while the adapter is asked to take the line for the busy answer: the
// adapter lets the line go to it.
TEST_F(MainCalls, AnotherSetAnswersWhileTheLineIsBeingTaken) {
  h.device.capability().hasIdleCapture = false;
  h.device.capability().hasHandset = true;
  CurrentPhoneLogicParameters().vipFakeBusy = true;
  ConfirmedCall("5550100");
  ASSERT_TRUE(h.main->IsStateActive<Main::WaitingHookOffForVipModeFakeBusy>());
  h.DeviceEvent(Driver::EventLineUse);
  EXPECT_TRUE(h.main->IsStateActive<Main::ParallelLineUsing>());
  EXPECT_THAT(h.TakeTrace({"Device.HookOff", "Device.HangUp"}), ElementsAre("Device.HangUp()"));
}

// On a device whose handset hangs up without an idle report, putting the handset back after
// taking over an automatic answer ends line use and lets go of the line the adapter took for
// the answer; the same when the handset took over a hands-free line. Otherwise the line stays
// seized with nobody on it and every later call is lost.
TEST(MainHandsetTakeover, PuttingTheHandsetBackReleasesTheLineTheAdapterHeld) {
  struct Case {
    const char* name;
    bool memo;
    bool vip;
    bool handsFree;  // the line was taken hands-free by hand, not for an answer
  };
  for (const Case& c : {Case{"memo", true, false, false}, Case{"busy answer", false, true, false},
                        Case{"hands-free line", false, false, true}}) {
    SCOPED_TRACE(c.name);
    CallHarness h;
    h.device.capability().hasHandset = true;
    h.device.capability().hasIdleCapture = false;
    h.device.capability().hasLineCapture = true;
    h.device.capability().hasLinePlayback = true;
    h.StartActive();
    CurrentPhoneLogicParameters().memoOn = c.memo;
    CurrentPhoneLogicParameters().vipFakeBusy = c.vip;
    if (c.handsFree) {
      h.DeviceEvent(Driver::EventSelfLineGet);
    } else {
      h.Ring();
      h.Advance(1000);
      h.CallerId("5550100");
      h.DeviceEvent(Driver::EventSelfLineGet);
      h.DeviceEvent(Event(Driver::EventLinePlaybackSwitched, true));
      ASSERT_TRUE(h.main->IsStateActive<Main::AutoAnswering>());
    }
    h.DeviceEvent(Driver::EventHandsetGet);
    ASSERT_TRUE(h.main->IsStateActive<Main::SelfLineUsing>());
    ASSERT_FALSE(h.main->IsStateActive<Main::AutoAnswering>());
    h.TakeTrace();

    h.DeviceEvent(Driver::EventHandsetRelease);
    h.Advance(1);
    EXPECT_TRUE(h.main->IsStateActive<Main::SelfIdle>());
    EXPECT_THAT(h.TakeTrace({"Device.HangUp", "OnSelfLineUsingChanged"}),
                ElementsAre("OnSelfLineUsingChanged(false)", "Device.HangUp()"));
  }
}

// Which region is offered the sound-card keys first follows the list of current innermost
// states: entering self use from line use puts the handset region's call state before the
// capture and playback states.
TEST_F(MainCalls, SoundCardKeyFromLineUseEntersSelfUseWithTheCallStateFirst) {
  h.device.capability().hasSelfCapture = true;
  LiftHandset();
  EXPECT_THAT(Leaves(*h.main), ElementsAre("NoFlash", "WaitingFirstInput"));
  h.Key(Driver::KeyToggleSoundCard);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnWaitingFirstInput(false)", "OnRecordableChanged(true)", "KillLogicTimer(97)",
                          "OnSelfLineUsingChanged(false)", "OnRecordableChanged(false)", "OnSelfCaptureAvailable(true)",
                          "OnSelfPlaybackAvailable(true)", "OnLineStateChanged(7)", "ShowCallNumber(\"\", 0, \"\")",
                          "Device.SetSwitches(0x100, 0x100, true)", "Device.SetSwitches(0x024, 0x025, true)",
                          "OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)"));
  EXPECT_THAT(Leaves(*h.main),
              ElementsAre("NoFlash", "SelfUsingWithLineNoIncoming", "HandsetSoundCardModeOn",
                          "SelfPlaybackOff"));
  EXPECT_TRUE(h.logic->IsSelfUsing());
  EXPECT_FALSE(h.logic->IsSelfLineUsing());

  // Putting the handset down ends self use; the machine is idle again.
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(0);
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfIdle>());
  EXPECT_FALSE(h.logic->IsSelfUsing());
}

TEST_F(MainCalls, SelfUseIsRefusedWithoutHandsetCapture) {
  h.Key(Driver::KeyToggleSoundCard);
  h.Command(CommandRecordingOn);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfIdle>());

  h.device.capability().hasSelfCapture = true;
  h.Command(CommandRecordingOn);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnLineStateChanged(7)", "ShowCallNumber(\"\", 0, \"\")",
                                         "OnWaitHandsetForSelfRecording(true)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::WantHandsetUsingForSelfRecording>());
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfPlaybackOff>());
}

TEST_F(MainCalls, SelfUseEndsOnceCaptureAndPlaybackAreOff) {
  h.Command(CommandWantPlayStart);
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfPlayOn>());
  EXPECT_TRUE(h.logic->IsSelfUsing());
  // With playback still on, the check keeps self use.
  h.main->ProcessEvent(Main::InternalCommand::CheckIfSelfUsingOff());
  EXPECT_TRUE(h.logic->IsSelfUsing());
}

TEST_F(MainCalls, KeysWhileIdleGoToTheObserver) {
  h.Key(2);   // "1"
  h.Key(15);  // "R" is not in the basic set
  h.Key(Driver::KeyDeleteLast);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Reserved9('1')", "Reserved10()"));
}

TEST_F(MainCalls, ConfirmedCallEndsSelfUseWhileTheHandsetIsDown) {
  // Playback into the handset with the handset on hook: the confirmed call ends self use, and
  // SelfIdle's entry takes the call up at once.
  h.Command(CommandWantPlayStart);
  ASSERT_TRUE(h.main->IsStateActive<Main::SelfPlayOn>());
  ConfirmedCall("5550100");
  EXPECT_FALSE(h.logic->IsSelfUsing());
  EXPECT_TRUE(h.main->IsStateActive<Main::IncomingConfirmed>());
  EXPECT_TRUE(h.logic->IsLineIncoming());
}

// At a person's pace on a device with a handset that does not hear the idle line: the speaker
// taking the line just after the handset went down carries the call on (with a flash window
// without letting go of it; without one the rest is a call of its own with the same number),
// keys after the PC's number leave it, and a hook flash on dial tone begins no number.
TEST(MainAtAPersonsPace, TheSpeakerJustAfterTheHandsetWentDownCarriesTheCallOn) {
  for (const int32_t window : {0, 800}) {
    SCOPED_TRACE(window);
    CallHarness h;
    h.device.capability().hasHandset = true;
    h.device.capability().hasIdleCapture = false;
    h.StartActive();
    CurrentPhoneLogicParameters().redirectFlashDetectTimeout = window;
    h.DeviceEvent(Driver::EventHandsetGet);
    // The number as the Dialer shows it when the PC dials it.
    h.main->SetCallNumberFromParts(
        NumberPartQueue::MakeSingle(Logic::Phone::NumberPart(Logic::Phone::NumberPart::Digits, "5551234")));
    h.Command(CommandStartListening);
    ASSERT_TRUE(h.main->IsStateActive<Main::Listening>());
    // Keys to a voice menu: the number the PC dialled stays.
    h.DeviceEvent(Dialled(1));
    EXPECT_EQ(h.main->GetActiveState()->number(), "5551234");
    h.TakeTrace();

    h.DeviceEvent(Driver::EventHandsetRelease);
    h.Advance(300);
    EXPECT_TRUE(h.logic->IsLineReleasing());
    h.Key(Driver::KeyHandsFree);
    h.DeviceEvent(Driver::EventSelfLineGet);
    h.Advance(2000);
    EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
    EXPECT_EQ(h.main->GetActiveState()->number(), "5551234");
    EXPECT_FALSE(h.logic->IsLineReleasing());
    const std::vector<std::string> trace =
        h.TakeTrace({"Device.HangUp", "Main<-Hook::ChainEvent", "OnLineStateChanged"});
    if (window == 0)
      EXPECT_THAT(trace, ElementsAre("Main<-Hook::ChainEvent::HangUp", "Device.HangUp()", "OnLineStateChanged(1)",
                                     "Main<-Hook::ChainEvent::SelfLineUse", "OnLineStateChanged(4)"));
    else
      EXPECT_THAT(trace, IsEmpty());  // never let go of under the speaker
  }
}

// The handset put down while its number was still being dialled (the wait for more keys on), the
// speaker taken before the exchange let the line go: on both models the dialling goes on with the
// keys dialled so far, and the call talks with that number. (Without it the handset model began a
// line use with no number, and the call the exchange put through was never logged.)
TEST(MainAtAPersonsPace, TheSpeakerJustAfterTheHandsetWentDownCarriesTheDiallingOn) {
  for (const bool hearsTheLine : {false, true}) {
    SCOPED_TRACE(hearsTheLine ? "a device that hears the idle line" : "a handset device");
    CallHarness h;
    h.device.capability().hasHandset = true;
    h.device.capability().hasIdleCapture = hearsTheLine;
    h.StartActive();
    h.DeviceEvent(Driver::EventHandsetGet);
    h.DeviceEvent(Dialled(2));  // "1"
    h.DeviceEvent(Dialled(3));  // "2"
    h.Advance(1000);
    ASSERT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());

    h.DeviceEvent(Driver::EventHandsetRelease);
    h.Advance(200);
    EXPECT_TRUE(h.logic->IsLineReleasing());
    h.Key(Driver::KeyHandsFree);
    h.DeviceEvent(Driver::EventSelfLineGet);
    EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
    EXPECT_EQ(h.main->GetActiveState()->number(), "12");
    h.DeviceEvent(Dialled(4));  // "3": the keys join the number
    h.Advance(2000);
    EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
    EXPECT_EQ(h.main->GetActiveState()->number(), "123");
  }
}

// A call from 02087654321 answered on the handset and talked on for 3 s, on either model.
void AnswerOnTheHandset(CallHarness& h, bool hearsTheLine) {
  h.device.capability().hasHandset = true;
  h.device.capability().hasIdleCapture = hearsTheLine;
  h.StartActive();
  h.Ring();
  h.Advance(1000);
  h.CallerId("02087654321");
  h.DeviceEvent(Driver::EventHandsetGet);
  h.Advance(3000);
  ASSERT_TRUE(h.incoming().IsStateActive<Logic::StateImpl::Incoming::Working>());
}

// The same with an answered call, on both models: the caller's call goes on, worked on again by
// the Incoming machine with the caller's number (the log's answered entry carries the rest).
TEST(MainAtAPersonsPace, TheSpeakerJustAfterTheHandsetWentDownCarriesAnAnsweredCallOn) {
  for (const bool hearsTheLine : {false, true}) {
    SCOPED_TRACE(hearsTheLine ? "a device that hears the idle line" : "a handset device");
    CallHarness h;
    ASSERT_NO_FATAL_FAILURE(AnswerOnTheHandset(h, hearsTheLine));
    h.DeviceEvent(Driver::EventHandsetRelease);
    h.Advance(300);
    h.Key(Driver::KeyHandsFree);
    h.DeviceEvent(Driver::EventSelfLineGet);
    h.TakeTrace();
    h.Advance(2000);
    EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
    EXPECT_TRUE(h.incoming().IsStateActive<Logic::StateImpl::Incoming::Working>());
    EXPECT_EQ(h.incoming().GetNumber(), "02087654321");
  }
}

// An answered call the handset takes again before the exchange let the line go (after the speaker
// let go of it, or after a hang-up of its own, the flash window out): on a device that hears the
// line, which never went idle, the caller's call goes on; on a handset device a flash hangs up and
// the handset back begins a line use of its own.
TEST(MainAtAPersonsPace, TheHandsetBackWithinTheReleaseCarriesAnAnsweredCallOnOnADeviceThatHearsTheLine) {
  for (const bool viaSpeaker : {false, true}) {
    for (const bool hearsTheLine : {false, true}) {
      SCOPED_TRACE(std::string(viaSpeaker ? "after the speaker" : "after a hang-up of its own") + ", " +
                   (hearsTheLine ? "a device that hears the idle line" : "a handset device"));
      CallHarness h;
      ASSERT_NO_FATAL_FAILURE(AnswerOnTheHandset(h, hearsTheLine));
      h.DeviceEvent(Driver::EventHandsetRelease);
      h.Advance(200);
      if (viaSpeaker) {
        h.Key(Driver::KeyHandsFree);
        h.DeviceEvent(Driver::EventSelfLineGet);
        h.Advance(2000);
        ASSERT_TRUE(h.incoming().IsStateActive<Logic::StateImpl::Incoming::Working>());
        h.Key(Driver::KeyHandsFree);
        h.Advance(300);
      }
      EXPECT_TRUE(h.logic->IsLineReleasing());
      h.DeviceEvent(Driver::EventHandsetGet);
      h.Advance(2000);
      EXPECT_TRUE(h.main->IsStateActive<Main::Listening>() == hearsTheLine);
      if (hearsTheLine) {
        EXPECT_TRUE(h.incoming().IsStateActive<Logic::StateImpl::Incoming::Working>());
        EXPECT_EQ(h.incoming().GetNumber(), "02087654321");
      } else {
        EXPECT_TRUE(h.main->IsStateActive<Main::WaitingFirstInput>());
        EXPECT_TRUE(h.incoming().IsStateActive<Logic::StateImpl::Incoming::Idle>());
      }
    }
  }
}

// Keys on the handset around a number the PC dials: pressed before its digits go out they begin
// it, and keys after that leave it; pressed while the program's own flash has the line let go
// they never reach the exchange and are no part of it.
TEST(MainAtAPersonsPace, KeysAroundThePcsNumber) {
  struct Row {
    const char* name;
    bool inOwnFlash;  // the first key comes during the program's own flash
    const char* number;
    bool whileDigitsGo = false;  // the first key comes once the PC's digits began to go out
  };
  for (const Row& row : {Row{"a key before the PC's digits", false, "15551234"},
                         Row{"a key during the program's flash", true, "5551234"},
                         Row{"a key as the PC's digits go out", false, "5551234", true}}) {
    SCOPED_TRACE(row.name);
    CallHarness h;
    h.device.capability().hasHandset = true;
    h.device.capability().hasIdleCapture = false;
    h.StartActive();
    h.DeviceEvent(Driver::EventHandsetGet);
    if (row.inOwnFlash) h.main->OwnFlashStarted();
    if (!row.whileDigitsGo) h.DeviceEvent(Dialled(2));  // "1"
    if (row.inOwnFlash) h.DeviceEvent(Driver::EventDialEnd);
    NumberPartQueue parts =
        NumberPartQueue::MakeSingle(Logic::Phone::NumberPart(Logic::Phone::NumberPart::Digits, "5551234"));
    parts.set_pcNumber(true);
    h.main->SetCallNumberFromParts(parts);
    // (In the middle of the PC's digits: no part of its number.)
    if (row.whileDigitsGo) h.DeviceEvent(Dialled(2));
    h.main->GetActiveState()->EndPcDial();
    h.DeviceEvent(Dialled(8));  // "7"
    EXPECT_EQ(h.main->GetActiveState()->number(), row.number);
  }
}

// A handset device (one that hears the idle line with `idleCapture`) on which "1" was keyed, the
// handset put down `downAfterMs` later, and the line taken back by `back` 0.9 s after that, within
// the release.
void KeyThenLineTakenBack(CallHarness& h, bool idleCapture, int64_t downAfterMs, Driver::EventCode back) {
  h.device.capability().hasHandset = true;
  h.device.capability().hasIdleCapture = idleCapture;
  h.StartActive();
  h.DeviceEvent(Driver::EventHandsetGet);
  h.Advance(1000);
  h.DeviceEvent(Dialled(2));  // "1"
  h.Advance(downAfterMs);
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(900);
  h.DeviceEvent(back);
}

// The PC's number 5551234, behind a flash (the line in use) when `flash`.
NumberPartQueue PcDialParts(bool flash) {
  NumberPartQueue parts;
  if (flash) parts.Append(NumberPartQueue::MakeSingle(Logic::Phone::NumberPart(Logic::Phone::NumberPart::Flash, "")));
  parts.Append(NumberPartQueue::MakeSingle(Logic::Phone::NumberPart(Logic::Phone::NumberPart::Digits, "5551234")));
  parts.set_pcNumber(flash);
  return parts;
}

// Keys on the handset, the handset down and back within the release on a device that hears the
// line (the line use goes on, the dialler starts again), a PC dial taken meanwhile: the keys' wait
// ends before the dialler is ready, and the keys make no call of their own; the dial's start ends
// the wait.
TEST(MainAtAPersonsPace, KeysBeforeAPcDialWaitingForTheDiallerMakeNoCall) {
  CallHarness h{true};
  KeyThenLineTakenBack(h, true, 200, Driver::EventHandsetGet);
  const NumberPartQueue parts = PcDialParts(true);
  EXPECT_FALSE(h.logic->Dial(parts));  // waits for the dialler
  h.TakeTrace();
  h.Advance(950);
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
  h.Advance(100);
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingDialerFinish>());
  EXPECT_THAT(h.TakeTrace({"OnLineStateChanged"}), IsEmpty());
}

// Keys on the handset, the handset down, the call taken back by the speaker within the release
// (a line use of its own on a handset device, which carries the rest of the wait on), a PC dial
// taken meanwhile that flashes first: the call talks from the end of its wait until the flash
// ends it. A number with no flash still holds the wait up: the exchange, which has connected
// nothing yet, takes its digits as more of the number.
TEST(MainAtAPersonsPace, ACallTakenBackTalksFromTheEndOfItsWaitBeforeAPcDialWaitingForTheDialler) {
  for (const bool flash : {true, false}) {
    SCOPED_TRACE(flash ? "a PC dial that flashes" : "a number that joins the call's");
    CallHarness h{true};
    KeyThenLineTakenBack(h, false, 500, Driver::EventSelfLineGet);
    EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
    const NumberPartQueue parts = PcDialParts(flash);
    h.Advance(100);
    EXPECT_FALSE(h.logic->Dial(parts));  // waits for the dialler
    EXPECT_EQ(h.logic->IsFlashDialWaiting(), flash);
    h.TakeTrace();
    // The wait ran out 2 s after the key.
    h.Advance(450);
    EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
    EXPECT_THAT(h.TakeTrace({"OnLineStateChanged"}), IsEmpty());
    h.Advance(100);
    if (flash) {
      EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
      EXPECT_THAT(h.TakeTrace({"OnLineStateChanged"}), ElementsAre("OnLineStateChanged(4)"));
    } else {
      EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
      EXPECT_THAT(h.TakeTrace({"OnLineStateChanged"}), IsEmpty());
    }
  }
}

// The same with the speaker taking the line back (the line use goes on, the handset stays down): the
// keys were dialled on the line before, and the call talks from the end of their wait until the
// dial's flash ends it.
TEST(MainAtAPersonsPace, KeysBeforeAPcDialWaitingForTheDiallerTalkWhenTheSpeakerTookTheLineBack) {
  CallHarness h{true};
  KeyThenLineTakenBack(h, true, 500, Driver::EventSelfLineGet);
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
  h.Advance(100);
  const NumberPartQueue parts = PcDialParts(true);
  EXPECT_FALSE(h.logic->Dial(parts));  // waits for the dialler
  h.TakeTrace();
  // The wait ran out 2 s after the key.
  h.Advance(450);
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
  EXPECT_THAT(h.TakeTrace({"OnLineStateChanged"}), IsEmpty());
  h.Advance(100);
  EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
  EXPECT_THAT(h.TakeTrace({"OnLineStateChanged"}), ElementsAre("OnLineStateChanged(4)"));
}

// The same, the handset put down again before the dialler was ready: the PC's dial is noted as
// dropped undialled (the window puts it through again once the line is free), and the keys
// before it still make no call of their own.
TEST(MainAtAPersonsPace, APcDialDroppedBeforeItBeganByTheHandsetDownIsNoted) {
  CallHarness h{true};
  KeyThenLineTakenBack(h, true, 200, Driver::EventHandsetGet);
  const NumberPartQueue parts = PcDialParts(true);
  EXPECT_FALSE(h.logic->Dial(parts));  // waits for the dialler
  EXPECT_FALSE(h.logic->IsPcDialDroppedByRelease());
  h.Advance(300);
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.TakeTrace();
  h.Advance(100);
  EXPECT_TRUE(h.logic->IsPcDialDroppedByRelease());
  h.Advance(900);
  EXPECT_THAT(h.TakeTrace({"OnLineStateChanged"}), IsEmpty());
  // A dial of its own clears the note.
  h.logic->Dial(NumberPartQueue::MakeSingle(Logic::Phone::NumberPart(Logic::Phone::NumberPart::Digits, "1")));
  EXPECT_FALSE(h.logic->IsPcDialDroppedByRelease());
}

// Digits the PC sends into its call, the handset put down beside them and lifted again within the
// release on a device that hears the line: the hang-up takes their Dialer away, but the adapter
// goes on sending them into the call that goes on. Dialling is over only the wait after the
// adapter's report of their end (from the Dialer's end the call was timed seconds too long), and a
// key on the handset meanwhile restarts the wait as ever.
TEST(MainAtAPersonsPace, DigitsThatOutliveTheirDiallerEndTheDiallingAfterThem) {
  struct Row {
    const char* name;
    int32_t endAfterLift;  // when the adapter reports their end, after the handset came back
    bool keyMeanwhile;
  };
  for (const Row& row :
       {Row{"their end within the wait from the Dialer's end", 1200, false},
        Row{"their end after that wait", 2600, false}, Row{"a key on the handset while they go out", 1200, true}}) {
    SCOPED_TRACE(row.name);
    CallHarness h{true};
    h.device.capability().hasHandset = true;
    h.device.capability().hasIdleCapture = true;
    h.StartActive();
    h.DeviceEvent(Driver::EventHandsetGet);
    h.Advance(1000);  // the dialler is ready
    h.logic->Dial(
        NumberPartQueue::MakeSingle(Logic::Phone::NumberPart(Logic::Phone::NumberPart::FurtherPart, "02087654321")));
    ASSERT_TRUE(h.main->IsStateActive<Main::WaitingDialerFinish>());
    h.Advance(300);
    h.DeviceEvent(Driver::EventHandsetRelease);
    h.Advance(700);
    h.DeviceEvent(Driver::EventHandsetGet);
    ASSERT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
    if (row.keyMeanwhile) {
      h.Advance(row.endAfterLift / 2);
      h.DeviceEvent(Dialled(2));  // "1"
      h.Advance(row.endAfterLift - row.endAfterLift / 2);
    } else {
      h.Advance(row.endAfterLift);
    }
    EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
    h.DeviceEvent(Driver::EventDialEnd);  // the adapter's last digit went out
    h.TakeTrace();
    h.Advance(1900);
    EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
    EXPECT_THAT(h.TakeTrace({"OnLineStateChanged"}), IsEmpty());
    h.Advance(200);
    EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
    EXPECT_THAT(h.TakeTrace({"OnLineStateChanged"}), ElementsAre("OnLineStateChanged(4)"));
  }
}

TEST(MainAtAPersonsPace, AHookFlashOnDialToneBeginsNoNumber) {
  CallHarness h;
  h.device.capability().hasHandset = true;
  h.StartActive();
  CurrentPhoneLogicParameters().redirectFlashDetectTimeout = 800;
  h.DeviceEvent(Driver::EventHandsetGet);
  h.TakeTrace();
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(300);
  h.DeviceEvent(Driver::EventHandsetGet);
  h.DeviceEvent(Dialled(15));  // the flash key "R"
  h.Advance(5000);
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingFirstInput>());
  EXPECT_THAT(h.TakeTrace({"OnLineStateChanged"}), IsEmpty());
}

// The adapter goes away during a line use (here a call the handset talks on) and comes back to the
// line still held: the line use on it is under way, the one the adapter's going cut off. A line the
// handset took while the adapter was away, with nothing cut off, is a line use of its own.
TEST(MainAtAPersonsPace, ACallFoundUnderWayIsTheOneTheAdapterCutOff) {
  CallHarness h;
  h.device.capability().hasHandset = true;
  CurrentPhoneLogicParameters().redirectFlashDetectTimeout = 0;
  Event handsetUp(Driver::EventStateSync, false);
  handsetUp.stateValue = 2;
  h.StartActive();
  h.DeviceEvent(Driver::EventHandsetGet);
  h.DeviceEvent(Dialled(2));  // "1"
  h.Advance(3000);
  ASSERT_TRUE(h.main->IsStateActive<Main::Listening>());
  h.DeviceEvent(Driver::EventDisconnect);
  h.DeviceEvent(Driver::EventConnect);
  h.DeviceEvent(handsetUp);
  h.Advance(2000);
  EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
  EXPECT_TRUE(h.logic->IsTalkFoundUnderWay());
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(2000);
  EXPECT_FALSE(h.main->IsStateActive<Main::SelfLineUsing>());
  EXPECT_FALSE(h.logic->IsTalkFoundUnderWay());

  // Away with the line free, back to the handset lifted meanwhile.
  h.DeviceEvent(Driver::EventDisconnect);
  h.DeviceEvent(Driver::EventConnect);
  h.DeviceEvent(handsetUp);
  h.Advance(2000);
  EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
  EXPECT_FALSE(h.logic->IsTalkFoundUnderWay());
}

}  // namespace
