// The Main machine's translation of device events and user commands into its own events, seen
// through the machine's input tap with the data they carry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "logic/state/main_root.h"
#include "main_harness.h"

namespace {

using namespace Logic;
using namespace Logic::Testing;
using Logic::Phone::Driver::Event;
using testing::ElementsAreArray;
using testing::IsEmpty;
namespace Driver = Logic::Phone::Driver;
namespace StateImpl = Logic::StateImpl;

// An event with its data: "Event::NumberDialed(4)", "Event::StateSync(2)".
std::string Describe(const boost::statechart::event_base& event) {
  // StateEventName gives the bare name, which is what an event of a type not tested below is shown
  // as.
  std::string name = StateEventName(event);
  // A pointer dynamic_cast yields null for another type, so each test falls through to the next
  // one. The added data lets a test tell NumberDialed(4) from NumberDialed(R), which share a name.
  if (auto dialed = dynamic_cast<const StateImpl::Event::NumberDialed*>(&event))
    return name + "(" + dialed->key.character() + ")";
  if (auto input = dynamic_cast<const StateImpl::Command::NumberInput*>(&event))
    return name + "(" + input->key.character() + ")";
  if (auto sync = dynamic_cast<const StateImpl::Event::StateSync*>(&event))
    return name + "(" + std::to_string(sync->stateValue) + ")";
  return name;
}

// Fixture that records what reaches the machine. The tap writes into the same harness trace as
// everything else, marked with "in:", and TakeInput picks those lines out again. Each test has to
// call StartActive itself.
class MainTranslation : public testing::Test {
 protected:
  void StartActive() {
    h.StartActive();
    // The tap goes in after the harness has started the machine, so events from the start-up are
    // not recorded and the first TakeInput sees only what the test caused.
    h.main->SetInputTap([this](const boost::statechart::event_base& event) {
      // FlushEvent is left out, so the expected lists need not mention it.
      if (!dynamic_cast<const StateImpl::Event::FlushEvent*>(&event)) h.trace.Add("in:" + Describe(event));
    });
  }

  // The events handed to the machine since the last call.
  std::vector<std::string> TakeInput() {
    std::vector<std::string> input;
    // This empties the whole trace, so lines without the mark are dropped for good and cannot be
    // checked after TakeInput.
    for (const std::string& line : h.TakeTrace()) {
      // Searching backwards from position 0 can match only at the start of the line.
      // "in:Event::LineIdle" is kept as "Event::LineIdle".
      if (line.rfind("in:", 0) == 0) input.push_back(line.substr(3));
    }
    return input;
  }

  MainHarness h;
};

// Codes are not the characters themselves: in the table below code 1 is the character 0, code 12
// is # and code 15 is R.
Event Key(int32_t code) {
  Event event(Driver::EventKey, false);
  event.key = Driver::DeviceKey(code);
  return event;
}

// Carries the same key data as Key but under another event code, so code 15 becomes
// Event::NumberDialed(R) here and Command::NumberInput(R) there.
Event Dialled(int32_t code) {
  Event event(Driver::EventNumberDialled, false);
  event.key = Driver::DeviceKey(code);
  return event;
}

// The value must come through translation unchanged: Report(2) is expected as StateSync(2).
Event Report(int32_t value) {
  Event event(Driver::EventStateSync, false);
  event.stateValue = value;
  return event;
}

// All rows run in order on one started machine, so state left by an earlier row is still there for
// the later ones.
TEST_F(MainTranslation, DeviceEvents) {
  struct Case {
    Event event;
    // The value DeviceEvent returns. It is independent of the list below: Dialled(5) returns false
    // although the machine does get an event.
    bool recognised;
    // Exact events in exact order; an empty list means that nothing may reach the machine. Order
    // matters for hands-free: switching on gives capture then playback, switching off gives
    // playback then capture.
    std::vector<std::string> processed;
  } cases[] = {
      {Event(Driver::EventHandsetGet, false), true, {"Event::HandsetGet"}},
      {Event(Driver::EventHandsetRelease, false),
       true,
       {"Event::HandsetRelease", "Main::InternalCommand::FlashCheckLineIdle"}},
      {Event(Driver::EventSelfLineGet, false), true, {"Event::SelfLineGet"}},
      {Event(Driver::EventSelfLineRelease, false),
       true,
       {"Event::SelfLineRelease", "Main::InternalCommand::FlashCheckLineIdle"}},
      {Event(Driver::EventLineUse, false), true, {"Event::SelfLineUse"}},
      {Event(Driver::EventLineIdle, false), true, {"Event::LineIdle"}},
      // Dialled digits are shown but claimed by the Dialer.
      {Dialled(5), false, {"Event::NumberDialed(4)"}},
      {Dialled(15), false, {"Event::NumberDialed(R)"}},
      {Dialled(37), false, {"Event::NumberDialed(P)"}},
      {Dialled(33), false, {}},
      {Dialled(0), false, {}},
      {Event(Driver::EventDialEnd, false), false, {}},
      {Key(1), true, {"Command::NumberInput(0)"}},
      {Key(12), true, {"Command::NumberInput(#)"}},
      {Key(15), true, {"Command::NumberInput(R)"}},
      {Key(Driver::KeyDeleteLast), true, {"Command::NumberDelete"}},
      {Key(Driver::KeyHandsFree), true, {"Command::HandFree"}},
      {Key(Driver::KeyToggleSoundCard), true, {"Command::ToggleHandsetSoundCardMode"}},
      {Key(Driver::KeyToggleSoundCardOrStop), true, {"Command::ToggleHandsetSoundCardModeOrStop"}},
      {Key(Driver::KeyStop), true, {"Command::WantStop"}},
      {Key(Driver::KeyToggleRecording), true, {"Command::ToggleRecording"}},
      {Key(Driver::KeyMute), false, {}},
      {Key(34), false, {}},
      {Key(0), false, {}},
      {Event(Driver::EventIncomingRing, false), true, {"Event::IncomingRing"}},
      {Event(Driver::EventIncomingNumber, false), false, {}},
      {Event(Driver::EventPeerHangUp, false), true, {"Event::PeerHangUp"}},
      {Report(2), true, {"Event::StateSync(2)"}},
      {Event(Driver::EventCallRegisterUpload, false), true, {"Event::CallRegisterUpload"}},
      {Event(Driver::EventCallRegisterUploadEnd, false), true, {"Event::CallRegisterUploadEnd"}},
      {Event(Driver::EventHandsFreeSwitched, true), true, {"Event::SelfCaptureOn", "Event::SelfPlaybackOn"}},
      {Event(Driver::EventHandsFreeSwitched, false), true, {"Event::SelfPlaybackOff", "Event::SelfCaptureOff"}},
      {Event(Driver::EventLineCaptureSwitched, true), true, {"Event::LineCaptureOn"}},
      {Event(Driver::EventLineCaptureSwitched, false), true, {"Event::LineCaptureOff"}},
      {Event(3, false), false, {}},
      {Event(Driver::EventLinePlaybackSwitched, true), false, {}},
      {Event(Driver::EventSwitchPair23Switched, true), false, {}},
      {Event(Driver::EventSwitchWord, false), false, {}},
      {Event(Driver::EventDeviceMessage38, false), false, {}},
      {Event(Driver::EventDeviceMessage31, false), false, {}},
      {Event(26, false), false, {}},
  };
  StartActive();
  for (const Case& c : cases) {
    // Both checks in this turn of the loop print the codes on failure, which identifies the row.
    SCOPED_TRACE(testing::Message() << "code " << c.event.code << " key " << c.event.key.code());
    EXPECT_EQ(h.DeviceEvent(c.event), c.recognised);
    // Taking the input also clears the trace for the next row.
    EXPECT_THAT(TakeInput(), ElementsAreArray(c.processed));
  }
}

// Covers all four combinations; only a handset without idle capture turns the report into
// ParallelLineUse.
TEST_F(MainTranslation, LineUseOfADeviceWithAHandsetIsAnotherSet) {
  struct Case {
    bool hasHandset;
    bool hasIdleCapture;
    const char* processed;
  } cases[] = {
      {false, false, "Event::SelfLineUse"},
      {true, false, "Event::ParallelLineUse"},
      {true, true, "Event::SelfLineUse"},
      {false, true, "Event::SelfLineUse"},
  };
  StartActive();
  for (const Case& c : cases) {
    // The capabilities change while the machine runs, so the translation has to look at them for
    // each event instead of keeping what it saw at the start.
    h.device.capability().hasHandset = c.hasHandset;
    h.device.capability().hasIdleCapture = c.hasIdleCapture;
    EXPECT_TRUE(h.DeviceEvent(Driver::EventLineUse));
    // GoogleTest prints the flags as words, so the second row fails with "truefalse".
    EXPECT_THAT(TakeInput(), testing::ElementsAre(c.processed)) << c.hasHandset << c.hasIdleCapture;
  }
}

// Some command codes become an Event rather than a Command, such as CommandPlayEnd. A refused code
// must both return false and leave the machine without input.
TEST_F(MainTranslation, Commands) {
  struct Case {
    int32_t code;
    bool recognised;
    std::vector<std::string> trace;
  } cases[] = {
      {CommandStartListening, true, {"Command::StartListening"}},
      {CommandIncomingShortMessage, true, {"Event::IncomingShortMessage"}},
      {CommandRecordingBegin, true, {"Event::RecordingBegin"}},
      {CommandRecordingEnd, true, {"Event::RecordingEnd"}},
      {CommandPlayBegin, true, {"Event::PlayBegin"}},
      {CommandPlayEnd, true, {"Event::PlayEnd"}},
      {CommandDialFinished, true, {"Event::DialFinished"}},
      {CommandToggleRecording, true, {"Command::ToggleRecording"}},
      {CommandWantRecordingStart, true, {"Command::WantRecordingStart"}},
      {CommandWantRecordingStartEnded, true, {"Command::WantRecordingStartEnded"}},
      {CommandWantRecordingStop, true, {"Command::WantRecordingStop"}},
      {CommandWantPlayStart, true, {"Command::WantPlayStart"}},
      {CommandWantPlayStop, true, {"Command::WantPlayStop"}},
      {CommandRecordingOn, true, {"Command::RecordingOn"}},
      {CommandRecordingOff, true, {"Command::RecordingOff"}},
      {CommandSoundCardModeOn, true, {"Command::SoundCardModeOn"}},
      {CommandSoundCardModeOff, true, {"Command::SoundCardModeOff"}},
      {CommandToggleMusicMode, true, {"Command::ToggleMusicMode"}},
      {CommandAnswer, false, {}},  // the Hook machine's
      {20, false, {}},
      {-1, false, {}},
  };
  StartActive();
  for (const Case& c : cases) {
    EXPECT_EQ(h.Command(c.code), c.recognised) << c.code;
    EXPECT_THAT(TakeInput(), ElementsAreArray(c.trace)) << c.code;
  }
}

TEST_F(MainTranslation, KeysAreDialledDigitsTooWhileTheProgramUsesTheLine) {
  StartActive();
  // Set directly instead of through a line-use event, so no other input is recorded before the
  // key.
  h.main->GetRootState()->selfLineUsing = true;
  EXPECT_TRUE(h.Key(5));
  // One key press gives two events, the input first and then the dialled digit, both with
  // character 4 for code 5.
  EXPECT_THAT(TakeInput(), testing::ElementsAre("Command::NumberInput(4)", "Event::NumberDialed(4)"));
  // With this property set the same key gives the input alone, even though the line is still in
  // use.
  h.device.protocolProperty().hasPhoneKeyDialEvent = true;
  EXPECT_TRUE(h.Key(5));
  EXPECT_THAT(TakeInput(), testing::ElementsAre("Command::NumberInput(4)"));
}

TEST_F(MainTranslation, MusicEndOnlyForTheCurrentMusicId) {
  StartActive();
  StateImpl::Main::State_& root = *h.main->GetRootState();
  root.musicId = 42;
  // An id that does not match, 0 included, still counts as recognised; only the event is held
  // back.
  EXPECT_TRUE(h.Command(CommandMusicEnd, 41));
  EXPECT_TRUE(h.Command(CommandMusicEnd, 0));
  // One check covers both commands above, since nothing has been taken in between.
  EXPECT_THAT(TakeInput(), IsEmpty());
  EXPECT_TRUE(h.Command(CommandMusicEnd, 42));
  EXPECT_THAT(TakeInput(), testing::ElementsAre("Event::MusicEnd"));
}


}  // namespace
