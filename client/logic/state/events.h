#pragma once
// The events of the four call machines (Main, Incoming, Hook and Dialer). The device events and
// commands are produced by the machines' translators; internal events and commands are posted
// by a machine to itself; chain events are handed by one machine to another, which processes
// them at once. Events that belong to a single state are declared inside that state's class.
#include <cstdint>
#include <string>
#include <utility>

#include "logic/driver/event.h"
#include "logic/state/state_templates.h"

namespace Logic::StateImpl {

namespace Event {

struct Connect : my_event<Connect> {};
struct Disconnect : my_event<Disconnect> {};
struct Reset : my_event<Reset> {};
struct HandsetGet : my_event<HandsetGet> {};
struct HandsetRelease : my_event<HandsetRelease> {};
struct SelfLineGet : my_event<SelfLineGet> {};
struct SelfLineRelease : my_event<SelfLineRelease> {};
// The line is in use by this device (or by a set the adapter cannot tell from it).
struct SelfLineUse : my_event<SelfLineUse> {
  // Found so as the adapter came back, the line use its going cut off still under way on the line.
  bool underWay = false;
};
// Another set on the same line uses it.
struct ParallelLineUse : my_event<ParallelLineUse> {};
struct LineIdle : my_event<LineIdle> {};

struct NumberDialed : my_event<NumberDialed> {
  explicit NumberDialed(const Phone::Driver::DeviceKey& dialedKey) : key(dialedKey) {}
  Phone::Driver::DeviceKey key;
};

struct DialEnd : my_event<DialEnd> {};
struct IncomingRing : my_event<IncomingRing> {};

struct IncomingNumber : my_event<IncomingNumber> {
  explicit IncomingNumber(std::string callerNumber) : number(std::move(callerNumber)) {}
  std::string number;
};

struct PeerHangUp : my_event<PeerHangUp> {};

struct StateSync : my_event<StateSync> {
  // 0 none, 1 line in use, 2 handset off hook, 3 parallel set in use
  explicit StateSync(int32_t value) : stateValue(value) {}
  int32_t stateValue;
};

struct CallRegisterUpload : my_event<CallRegisterUpload> {};
struct CallRegisterUploadEnd : my_event<CallRegisterUploadEnd> {};
struct SelfCaptureOn : my_event<SelfCaptureOn> {};
struct SelfCaptureOff : my_event<SelfCaptureOff> {};
struct SelfPlaybackOn : my_event<SelfPlaybackOn> {};
struct SelfPlaybackOff : my_event<SelfPlaybackOff> {};
struct LineCaptureOn : my_event<LineCaptureOn> {};
struct LineCaptureOff : my_event<LineCaptureOff> {};
struct LinePlaybackOn : my_event<LinePlaybackOn> {};
struct LinePlaybackOff : my_event<LinePlaybackOff> {};
struct ToggleMute : my_event<ToggleMute> {};
// The sound with the current music id has ended.
struct MusicEnd : my_event<MusicEnd> {};
struct IncomingShortMessage : my_event<IncomingShortMessage> {};
struct RecordingBegin : my_event<RecordingBegin> {};
struct RecordingEnd : my_event<RecordingEnd> {};
struct PlayBegin : my_event<PlayBegin> {};
struct PlayEnd : my_event<PlayEnd> {};
struct DialFinished : my_event<DialFinished> {};

}  // namespace Event

namespace Command {

struct StartListening : my_event<StartListening> {};
struct ToggleRecording : my_event<ToggleRecording> {};
struct WantRecordingStart : my_event<WantRecordingStart> {};
struct WantRecordingStartEnded : my_event<WantRecordingStartEnded> {};
struct WantRecordingStop : my_event<WantRecordingStop> {};
struct WantPlayStart : my_event<WantPlayStart> {};
struct WantPlayStop : my_event<WantPlayStop> {};
struct RecordingOn : my_event<RecordingOn> {};
struct RecordingOff : my_event<RecordingOff> {};
struct SoundCardModeOn : my_event<SoundCardModeOn> {};
struct SoundCardModeOff : my_event<SoundCardModeOff> {};
struct ToggleMusicMode : my_event<ToggleMusicMode> {};

// A dial key pressed on the adapter.
struct NumberInput : my_event<NumberInput> {
  explicit NumberInput(const Phone::Driver::DeviceKey& inputKey) : key(inputKey) {}
  Phone::Driver::DeviceKey key;
};

struct NumberDelete : my_event<NumberDelete> {};
struct HandFree : my_event<HandFree> {};
struct ToggleHandsetSoundCardMode : my_event<ToggleHandsetSoundCardMode> {};
struct ToggleHandsetSoundCardModeOrStop : my_event<ToggleHandsetSoundCardModeOrStop> {};
struct WantStop : my_event<WantStop> {};
struct Answer : my_event<Answer> {};

}  // namespace Command

// Hook machine (timers and the hands-free switch).
namespace InternalEvent {

struct DialerBecomeReady : my_event<DialerBecomeReady> {};
struct HandFreeRelease : my_event<HandFreeRelease> {};
struct RedirectFlashDetectionTimeout : my_event<RedirectFlashDetectionTimeout> {};

}  // namespace InternalEvent

namespace Main {

namespace InternalCommand {

struct FlashCheckLineIdle : my_event<FlashCheckLineIdle> {};
struct FlashCheckLineUse : my_event<FlashCheckLineUse> {};
struct CheckIfSelfUsingOff : my_event<CheckIfSelfUsingOff> {};
struct HandsetSelfRecordingOn : my_event<HandsetSelfRecordingOn> {};
struct HandsetSoundCardModeOn : my_event<HandsetSoundCardModeOn> {};
struct LinePlayOn : my_event<LinePlayOn> {};
struct LineRecordingOn : my_event<LineRecordingOn> {};
struct SelfCaptureOff : my_event<SelfCaptureOff> {};
struct SelfPlayOn : my_event<SelfPlayOn> {};
struct SelfPlaybackOff : my_event<SelfPlaybackOff> {};

}  // namespace InternalCommand

namespace InternalEvent {

struct HandsetUsing : my_event<HandsetUsing> {};
struct Incoming : my_event<Incoming> {};
struct IncomingConfirmed : my_event<IncomingConfirmed> {};
struct StartMemo : my_event<StartMemo> {};
struct StartVipModeFakeBusy : my_event<StartVipModeFakeBusy> {};
// The call the Incoming machine worked on goes on with this line use.
struct IncomingCallGoesOn : my_event<IncomingCallGoesOn> {};
// The adapter has sent the last digits it was given, after their Dialer went away with the line
// let go (and taken again before the exchange ended the call): dialling goes on until then.
struct AdapterDigitsEnded : my_event<AdapterDigitsEnded> {};

}  // namespace InternalEvent

// Processed by the Incoming machine.
namespace ChainEvent {

struct SelfLineUse : my_event<SelfLineUse> {};
struct AutoAnswer : my_event<AutoAnswer> {};
// The line use the hook ended goes on (the adapter took the line again in time): the call the
// Incoming machine worked on, when it was one, is worked on again.
struct CallGoesOn : my_event<CallGoesOn> {};

}  // namespace ChainEvent

}  // namespace Main

namespace Incoming {

// Processed by the Main machine.
namespace ChainEvent {

struct Incoming : my_event<Incoming> {};
struct IncomingConfirmed : my_event<IncomingConfirmed> {};

}  // namespace ChainEvent

namespace InternalEvent {

struct DispatchPeerHangUp : my_event<DispatchPeerHangUp> {};
struct WaitNumberGiveUp : my_event<WaitNumberGiveUp> {};

}  // namespace InternalEvent

}  // namespace Incoming

namespace Hook {

// SelfLineUse goes to the Main machine; ManualAnswer and HangUp to the Incoming machine, then
// to the Main machine.
namespace ChainEvent {

struct SelfLineUse : my_event<SelfLineUse> {
  // The adapter took the line again before the exchange let it go: the call it carried goes on.
  bool callGoesOn = false;
};
struct ManualAnswer : my_event<ManualAnswer> {};
struct HangUp : my_event<HangUp> {};

}  // namespace ChainEvent

}  // namespace Hook

namespace Dialer {

// Processed by the Main machine.
namespace ChainEvent {

struct DialStart : my_event<DialStart> {};
struct WaitFlash : my_event<WaitFlash> {};

}  // namespace ChainEvent

namespace InternalEvent {

struct DialStart : my_event<DialStart> {};
struct DialFinished : my_event<DialFinished> {};
struct ExternalDialPause : my_event<ExternalDialPause> {};
struct ExternalDialPauseFinished : my_event<ExternalDialPauseFinished> {};
struct WaitRedirect : my_event<WaitRedirect> {};

}  // namespace InternalEvent

}  // namespace Dialer

}  // namespace Logic::StateImpl
