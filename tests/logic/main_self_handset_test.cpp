// Self use of the handset with the real Incoming and Hook machines: golden traces of waiting for
// the handset, self recording and sound-card mode, playback into the handset, and calls that
// come in meanwhile.
#include <functional>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "call_harness.h"

namespace {

using namespace Logic;
using namespace Logic::Testing;
using testing::ElementsAre;
using testing::IsEmpty;
namespace Driver = Logic::Phone::Driver;
namespace Main = Logic::StateImpl::Main;

class MainSelfHandset : public testing::Test {
 protected:
  MainSelfHandset() {
    h.device.capability().hasSelfCapture = true;
    h.device.capability().hasIdleCapture = true;
    h.StartActive();
  }

  // Self recording asked for and the handset lifted; the trace is cleared.
  void RecordFromTheHandset() {
    h.Command(CommandRecordingOn);
    h.DeviceEvent(Driver::EventHandsetGet);
    ASSERT_TRUE(h.main->IsStateActive<Main::HandsetSelfRecordingOn>());
    h.TakeTrace();
  }

  CallHarness h;
};

const std::vector<std::string> kSelfIdleEntry = {"OnLineStateChanged(1)", "ShowCallNumber(\"\", 0, \"\")",
                                                 "Device.SetSwitches(0x000, 0x027, false)",
                                                 "Device.SetSwitches(0x000, 0x018, false)"};

TEST_F(MainSelfHandset, SelfRecordingWaitsForTheHandsetAndRecordsOnceItIsLifted) {
  EXPECT_TRUE(h.Command(CommandRecordingOn));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnLineStateChanged(7)", "ShowCallNumber(\"\", 0, \"\")",
                                         "OnWaitHandsetForSelfRecording(true)"));
  EXPECT_TRUE(h.logic->IsSelfUsing());

  // The Hook machine's report of the lifted handset is not line use during self use.
  h.DeviceEvent(Driver::EventHandsetGet);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnOffHookChanged(false)", "SetLogicTimer(98, 1000)", "Main<-Hook::ChainEvent::SelfLineUse",
                          "OnHookStateChanged(2)", "OnWaitHandsetForSelfRecording(false)",
                          "Device.SetSwitches(0x100, 0x100, true)", "Device.SetSwitches(0x024, 0x025, true)",
                          "OnSelfPlaybackAvailable(false)", "OnSelfCaptureActive(true)",
                          "Device.SetSwitches(0x200, 0x200, true)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfUsingWithLineNoIncoming>());
  EXPECT_FALSE(h.logic->IsSelfLineUsing());

  // The prompt closing after the handset was lifted changes nothing.
  h.Command(CommandWantRecordingStartEnded);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.main->IsStateActive<Main::HandsetSelfRecordingOn>());
}

// The handset is still down: a confirmed call ends the wait and self use, and SelfIdle's entry
// takes the call up.
TEST_F(MainSelfHandset, ConfirmedCallEndsTheWaitForTheHandset) {
  h.Command(CommandRecordingOn);
  h.TakeTrace();
  h.Ring();
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnIncomingHandlingChanged(true)", "SetLogicTimer(98, 8000)",
                                         "OnIncomingCall(1, \"\")", "Main<-Incoming::ChainEvent::Incoming"));
  EXPECT_TRUE(h.main->IsStateActive<Main::WantHandsetUsingForSelfRecording>());
  h.Advance(1000);
  h.CallerId("5550100");
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnIncomingCall(2, \"5550100\")", "Main<-Incoming::ChainEvent::IncomingConfirmed",
                          "OnWaitHandsetForSelfRecording(false)", kSelfIdleEntry[0], kSelfIdleEntry[1],
                          kSelfIdleEntry[2], kSelfIdleEntry[3], "OnSelfPlaybackAvailable(false)",
                          "OnSelfCaptureAvailable(false)", "OnLineStateChanged(3)", "ShowCallNumber(\"\", 0, \"\")",
                          "Device.SetSwitches(0x000, 0x07f, false)", "PlayFeatureSound(1)"));
  EXPECT_FALSE(h.logic->IsSelfUsing());
  EXPECT_TRUE(h.main->IsStateActive<Main::IncomingConfirmed>());
  EXPECT_TRUE(h.logic->IsLineIncoming());
}

// With the handset off hook a call only shows; recording goes on until the third ring takes the
// line.
TEST_F(MainSelfHandset, RecordingGoesOnThroughACallUntilTheThirdRingTakesTheLine) {
  RecordFromTheHandset();
  h.Ring();
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnIncomingHandlingChanged(true)", "SetLogicTimer(97, 8000)", "OnIncomingCall(1, \"\")",
                          "Main<-Incoming::ChainEvent::Incoming", "OnLineStateChanged(3)",
                          "ShowCallNumber(\"\", 0, \"\")"));
  EXPECT_TRUE(h.logic->IsLineIncoming());
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfUsingWithLineIncoming>());
  h.Advance(1000);
  h.CallerId("5550100");
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(98)", "Dialer.created", "OnIncomingCall(2, \"5550100\")",
                                         "Main<-Incoming::ChainEvent::IncomingConfirmed"));
  h.Advance(4000);
  h.Ring();
  EXPECT_EQ(h.incoming().GetRingCount(), 2);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(97)", "SetLogicTimer(97, 8000)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::HandsetSelfRecordingOn>());

  h.Advance(4000);
  h.Ring();
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("KillLogicTimer(97)", "SetLogicTimer(97, 8000)",
                          // capture region first, then the call region, then the handset state
                          "Device.SetSwitches(0x000, 0x200, true)", "OnSelfCaptureActive(false)",
                          "OnSelfPlaybackAvailable(true)", "Device.SetSwitches(0x000, 0x024, true)",
                          "OnLineStateChanged(7)", "Device.SetSwitches(0x000, 0x000, true)",
                          "OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)",
                          // line use, straight into the conversation
                          "SetLogicTimer(98, 3000)", "OnSelfLineUsingChanged(true)", "OnRecordableChanged(true)",
                          "Device.SetSwitches(0x000, 0x040, true)", "Incoming<-Main::ChainEvent::SelfLineUse",
                          "KillLogicTimer(97)", "OnIncomingHandlingChanged(false)",
                          "OnIncomingCall(4, \"5550100\")", "OnLineStateChanged(4)",
                          "Device.SetSwitches(0x00f, 0x03f, true)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
  EXPECT_FALSE(h.logic->IsSelfUsing());
  EXPECT_FALSE(h.logic->IsLineIncoming());
}

TEST_F(MainSelfHandset, CallerGivingUpReturnsToSelfUseAndTheHandsFreeKeyTakesTheNextCall) {
  RecordFromTheHandset();
  h.Ring();
  h.TakeTrace();
  h.DeviceEvent(Driver::EventPeerHangUp);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(97)", "OnIncomingHandlingChanged(false)",
                                         "OnIncomingCall(0, \"\")", "OnLineStateChanged(7)"));
  EXPECT_FALSE(h.logic->IsLineIncoming());
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfUsingWithLineNoIncoming>());
  EXPECT_TRUE(h.main->IsStateActive<Main::HandsetSelfRecordingOn>());

  // The capture state now comes before the call state in the machine's order; the next call
  // still reaches the call state.
  h.Advance(6000);
  h.TakeTrace();
  h.Ring();
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnIncomingHandlingChanged(true)", "SetLogicTimer(98, 8000)", "OnIncomingCall(1, \"\")",
                          "Main<-Incoming::ChainEvent::Incoming", "OnLineStateChanged(3)",
                          "ShowCallNumber(\"\", 0, \"\")"));
  ASSERT_TRUE(h.main->IsStateActive<Main::SelfUsingWithLineIncoming>());
  h.CallerId("5550100");
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfUsingWithLineIncoming>());
  h.TakeTrace();

  h.Key(Driver::KeyHandsFree);
  EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
  EXPECT_THAT(h.TakeTrace({"OnSelfCaptureActive", "OnLineStateChanged"}),
              ElementsAre("OnSelfCaptureActive(false)", "OnLineStateChanged(7)", "OnLineStateChanged(4)"));
}

// Another set takes the ringing line: self use ends, and the handset, still lifted, then uses
// the line.
TEST_F(MainSelfHandset, AnotherSetTakingTheRingingLineEndsSelfUse) {
  RecordFromTheHandset();
  h.Ring();
  h.TakeTrace();
  // The device cannot hear an idle line, so a line use is another set's.
  h.device.capability().hasHandset = true;
  h.device.capability().hasIdleCapture = false;
  h.DeviceEvent(Driver::EventLineUse);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("KillLogicTimer(97)", "OnIncomingHandlingChanged(false)", "OnIncomingCall(0, \"\")",
                          "Device.SetSwitches(0x000, 0x200, true)", "OnSelfCaptureActive(false)",
                          "OnSelfPlaybackAvailable(true)", "Device.SetSwitches(0x000, 0x024, true)",
                          "OnLineStateChanged(7)", "Device.SetSwitches(0x000, 0x000, true)",
                          // SelfIdle with ParallelLineUsing and MusicModeOff
                          "OnLineStateChanged(1)", "ShowCallNumber(\"\", 0, \"\")",
                          "Device.SetSwitches(0x000, 0x027, true)", "Device.SetSwitches(0x000, 0x018, true)",
                          // its entry finds the handset lifted
                          "OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)", "SetLogicTimer(97, 3000)",
                          "OnSelfLineUsingChanged(true)", "OnRecordableChanged(true)",
                          "Device.SetSwitches(0x000, 0x040, true)", "Incoming<-Main::ChainEvent::SelfLineUse",
                          "OnLineStateChanged(2)", "Device.SetSwitches(0x00f, 0x03f, true)",
                          "OnRecordableChanged(false)", "OnWaitingFirstInput(true)"));
  EXPECT_FALSE(h.logic->IsSelfUsing());
  EXPECT_FALSE(h.logic->IsLineIncoming());
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingFirstInput>());
}

TEST_F(MainSelfHandset, PlaybackIntoTheHandsetEndsWithItsOwnMusicId) {
  EXPECT_TRUE(h.Command(CommandWantPlayStart));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnLineStateChanged(7)", "ShowCallNumber(\"\", 0, \"\")",
                                         "Device.SetSwitches(0x018, 0x01a, false)", "OnSelfCaptureAvailable(false)",
                                         "OnSelfPlaybackActive(true)"));
  const int32_t musicId = h.observer.lastMusicId();
  ASSERT_NE(musicId, 0);
  EXPECT_EQ(h.main->GetRootState()->musicId, musicId);

  // The end of an earlier sound does not reach the states.
  h.Command(CommandMusicEnd, musicId + 1);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfPlayOn>());

  // With the handset down, playback is switched off at once and self use ends.
  h.Command(CommandMusicEnd, musicId);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnSelfPlaybackActive(false)", "OnSelfCaptureAvailable(true)",
                                         "Device.SetSwitches(0x000, 0x018, false)", kSelfIdleEntry[0],
                                         kSelfIdleEntry[1], kSelfIdleEntry[2], kSelfIdleEntry[3]));
  EXPECT_EQ(h.main->GetRootState()->musicId, 0);
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfIdle>());
  EXPECT_FALSE(h.logic->IsSelfUsing());
}

TEST_F(MainSelfHandset, PlaybackThatDoesNotStartStopsAtOnce) {
  h.observer.selfPlaybackActive = [](bool) { return 0; };
  h.Command(CommandWantPlayStart);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnLineStateChanged(7)", "ShowCallNumber(\"\", 0, \"\")",
                          "Device.SetSwitches(0x018, 0x01a, false)", "OnSelfCaptureAvailable(false)",
                          "OnSelfPlaybackActive(true)", "OnSelfPlaybackActive(false)", "OnSelfCaptureAvailable(true)",
                          "Device.SetSwitches(0x000, 0x018, false)", kSelfIdleEntry[0], kSelfIdleEntry[1],
                          kSelfIdleEntry[2], kSelfIdleEntry[3]));
  EXPECT_FALSE(h.logic->IsSelfUsing());
}

// Playback with the handset off hook: the adapter's sound-card key reaches whichever region the
// machine offers it first, and the paths linger before they are switched off.
TEST_F(MainSelfHandset, SoundCardKeysFollowTheRegionOrderAndThePathsLinger) {
  h.Command(CommandWantPlayStart);
  h.DeviceEvent(Driver::EventHandsetGet);
  h.TakeTrace();
  ASSERT_TRUE(h.main->IsStateActive<Main::SelfCaptureOff>());

  // The playback state comes first: SelfUsing turns the key into a stop of everything.
  h.Key(Driver::KeyToggleSoundCard);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnSelfPlaybackActive(false)", "OnSelfCaptureAvailable(true)", "SetLogicTimer(97, 6000)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfPlayOff>());

  // Now the capture state comes first: sound-card mode starts.
  h.Key(Driver::KeyToggleSoundCard);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.SetSwitches(0x024, 0x025, true)", "OnSelfPlaybackAvailable(false)",
                                         "OnSelfCaptureAvailable(false)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::HandsetSoundCardModeOn>());

  // Through the stop of everything it ends again.
  h.Key(Driver::KeyToggleSoundCard);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("OnSelfCaptureAvailable(true)", "OnSelfPlaybackAvailable(true)", "SetLogicTimer(96, 6000)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfCapureUnused>());

  // Both paths are switched off; self use ends with the handset still lifted, which is line use.
  h.Advance(6000);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("KillLogicTimer(98)", "Dialer.created", "KillLogicTimer(97)",
                          "Device.SetSwitches(0x000, 0x018, true)", "KillLogicTimer(96)",
                          "Device.SetSwitches(0x000, 0x024, true)", "Device.SetSwitches(0x000, 0x000, true)",
                          "OnLineStateChanged(1)", "ShowCallNumber(\"\", 0, \"\")",
                          "Device.SetSwitches(0x000, 0x027, true)", "Device.SetSwitches(0x000, 0x018, true)",
                          "OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)", "SetLogicTimer(96, 3000)",
                          "OnSelfLineUsingChanged(true)", "OnRecordableChanged(true)",
                          "Device.SetSwitches(0x000, 0x040, true)", "Incoming<-Main::ChainEvent::SelfLineUse",
                          "OnLineStateChanged(2)", "Device.SetSwitches(0x00f, 0x03f, true)",
                          "OnRecordableChanged(false)", "OnWaitingFirstInput(true)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingFirstInput>());
  EXPECT_FALSE(h.logic->IsSelfUsing());
}

TEST_F(MainSelfHandset, RecordingStartedAgainWithinTheLingerKeepsTheCapturePath) {
  RecordFromTheHandset();
  h.Command(CommandRecordingOff);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.SetSwitches(0x000, 0x200, true)", "OnSelfCaptureActive(false)",
                                         "OnSelfPlaybackAvailable(true)", "SetLogicTimer(97, 6000)"));
  h.Advance(5000);
  h.TakeTrace();
  h.Command(CommandRecordingOn);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(97)", "OnSelfPlaybackAvailable(false)",
                                         "OnSelfCaptureActive(true)", "Device.SetSwitches(0x200, 0x200, true)"));

  // Stopped by the recording key, and then nothing for the linger time: capture goes off and,
  // with no playback, self use ends; the lifted handset is line use.
  h.Key(Driver::KeyToggleRecording);
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfCapureUnused>());
  h.TakeTrace();
  h.Advance(6000);
  EXPECT_THAT(h.TakeTrace({"KillLogicTimer(97)", "Device.SetSwitches(0x000, 0x024", "OnLineStateChanged"}),
              ElementsAre("KillLogicTimer(97)", "Device.SetSwitches(0x000, 0x024, true)", "OnLineStateChanged(1)",
                          "OnLineStateChanged(2)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingFirstInput>());
}

TEST_F(MainSelfHandset, GivingUpTheWaitEndsSelfUse) {
  struct Case {
    const char* name;
    int32_t request;  // command that asks for the handset
    std::function<void(CallHarness&)> giveUp;
    const char* waitSlot;
  };
  const Case cases[] = {
      {"recording key", CommandRecordingOn, [](CallHarness& c) { c.Key(Driver::KeyToggleRecording); },
       "OnWaitHandsetForSelfRecording"},
      {"recording prompt closed", CommandRecordingOn, [](CallHarness& c) { c.Command(CommandWantRecordingStartEnded); },
       "OnWaitHandsetForSelfRecording"},
      {"recording off", CommandRecordingOn, [](CallHarness& c) { c.Command(CommandRecordingOff); },
       "OnWaitHandsetForSelfRecording"},
      {"sound-card prompt closed", -1, [](CallHarness& c) { c.Command(CommandWantRecordingStartEnded); },
       "OnWaitHandsetForSoundCardMode"},
      {"sound-card mode off", -1, [](CallHarness& c) { c.Command(CommandSoundCardModeOff); },
       "OnWaitHandsetForSoundCardMode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.request < 0)
      h.Key(Driver::KeyToggleSoundCard);
    else
      h.Command(c.request);
    ASSERT_TRUE(h.logic->IsSelfUsing());
    h.TakeTrace();
    c.giveUp(h);
    EXPECT_THAT(h.TakeTrace(), ElementsAre(std::string(c.waitSlot) + "(false)", kSelfIdleEntry[0], kSelfIdleEntry[1],
                                           kSelfIdleEntry[2], kSelfIdleEntry[3]));
    EXPECT_TRUE(h.main->IsStateActive<Main::SelfIdle>());
  }
}

TEST_F(MainSelfHandset, HandsetRequestsDuringPlayback) {
  h.Command(CommandWantPlayStart);
  h.TakeTrace();

  // Recording cannot start while a file plays into the handset.
  h.Command(CommandRecordingOn);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.main->IsStateActive<Main::DontWantHandsetUsing>());

  // A device without handset capture refuses sound-card mode too.
  h.device.capability().hasSelfCapture = false;
  h.Key(Driver::KeyToggleSoundCard);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.main->IsStateActive<Main::DontWantHandsetUsing>());

  // Sound-card mode is not refused during playback; playback goes on while it waits.
  h.device.capability().hasSelfCapture = true;
  h.Key(Driver::KeyToggleSoundCard);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnWaitHandsetForSoundCardMode(true)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfPlayOn>());

  // Once playback ends, self use goes on for the wait.
  h.Command(CommandWantPlayStop);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnSelfPlaybackActive(false)", "OnSelfCaptureAvailable(true)",
                                         "Device.SetSwitches(0x000, 0x018, false)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::WantHandsetUsingForSoundCardMode>());
  EXPECT_TRUE(h.logic->IsSelfUsing());
}

TEST_F(MainSelfHandset, RecordingRequestedDuringPlaybackWithTheHandsetOffHookStarts) {
  h.Command(CommandWantPlayStart);
  h.DeviceEvent(Driver::EventHandsetGet);
  h.TakeTrace();
  // Sound-card mode by command only from the idle capture path.
  h.Command(CommandSoundCardModeOn);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfCaptureOff>());
  h.Command(CommandRecordingOn);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.SetSwitches(0x024, 0x025, true)", "OnSelfPlaybackAvailable(false)",
                                         "OnSelfCaptureActive(true)", "Device.SetSwitches(0x200, 0x200, true)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfPlayOn>());
  h.Command(CommandRecordingOff);
  h.Command(CommandSoundCardModeOn);
  EXPECT_TRUE(h.main->IsStateActive<Main::HandsetSoundCardModeOn>());
}

// Another program hooks off while the handset serves the PC, then the handset goes down: the line
// stays the adapter's. The device reports the handset's path to the PC switched on and off as the
// hands-free switched; that is no speaker letting go of the line.
TEST_F(MainSelfHandset, TheHandsetDownAfterAnotherProgramsHookOffLeavesTheLineToTheAdapter) {
  const std::pair<const char*, std::function<void()>> uses[] = {
      {"recording", [&] { h.Command(CommandRecordingOn); }},
      {"sound-card mode", [&] { h.Key(Driver::KeyToggleSoundCard); }},
  };
  for (const auto& [use, ask] : uses) {
    SCOPED_TRACE(use);
    ask();
    h.DeviceEvent(Driver::EventHandsetGet);
    ASSERT_TRUE(h.main->IsStateActive<Main::SelfCaptureOn>());
    h.DeviceEvent(Driver::EventHandsFreeSwitched, true);
    h.Advance(700);
    h.DeviceEvent(Driver::EventSelfLineGet);
    EXPECT_TRUE(h.main->IsStateActive<Main::SelfLineUsing>());
    h.DeviceEvent(Driver::EventHandsFreeSwitched, false);
    EXPECT_TRUE(h.machines->hook.IsBothOffHook());
    h.TakeTrace();

    h.DeviceEvent(Driver::EventHandsetRelease);
    h.Advance(3000);
    EXPECT_THAT(h.TakeTrace({"Device.HangUp", "OnHookStateChanged", "OnLineStateChanged"}),
                ElementsAre("OnHookStateChanged(1)"));
    EXPECT_TRUE(h.logic->IsSelfLineUsing());
    EXPECT_FALSE(h.logic->IsHandsetOffHook());

    // The other program's hang-up ends it.
    h.logic->HangUp();
    h.DeviceEvent(Driver::EventSelfLineRelease);
    h.DeviceEvent(Driver::EventLineIdle);
    h.Advance(3000);
    EXPECT_FALSE(h.logic->IsSelfLineUsing());
    h.TakeTrace();
  }
}

// The device cleared its switches while the handset recorded: the path's report of going off never
// comes. Once the line was let go, another program's hang-up of the next call of handset and
// speaker still lets the speaker go.
TEST_F(MainSelfHandset, APathReportThatNeverCameIsForgottenOnceTheLineWasLetGo) {
  RecordFromTheHandset();
  h.DeviceEvent(Driver::EventHandsFreeSwitched, true);
  h.DeviceEvent(Driver::EventHandsetRelease);
  h.Advance(3000);
  ASSERT_FALSE(h.logic->IsSelfUsing());

  h.DeviceEvent(Driver::EventHandsetGet);
  h.DeviceEvent(Driver::EventSelfLineGet);
  ASSERT_TRUE(h.machines->hook.IsBothOffHook());
  h.logic->HangUp();
  EXPECT_FALSE(h.machines->hook.IsBothOffHook());
  EXPECT_TRUE(h.logic->IsHandsetOffHook());
}

}  // namespace
