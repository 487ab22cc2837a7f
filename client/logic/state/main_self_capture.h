#pragma once
// Capture from the handset (region 1 of SelfUsingHandsetGot) and playback into it (region 1 of
// SelfUsing). Part of main_self_use.h, which includes it.
//
//   SelfCaptureOff
//   SelfCaptureOn { SelfCapureUnused, HandsetSelfRecordingOn, HandsetSoundCardModeOn }
//   SelfPlaybackOff
//   SelfPlaybackOn { SelfPlayOff, SelfPlayOn }
//
// Self capture and playback are not built yet: these states have no actions and take no event.
#include "logic/state/main_self_handset.h"

namespace Logic::StateImpl::Main {

struct SelfCaptureOff : my_simple_state<SelfCaptureOff, SelfUsingHandsetGot::orthogonal<1>> {};
struct SelfCaptureOn : my_simple_state<SelfCaptureOn, SelfUsingHandsetGot::orthogonal<1>, SelfCapureUnused> {};
struct SelfCapureUnused : my_simple_state<SelfCapureUnused, SelfCaptureOn> {};
struct HandsetSelfRecordingOn : my_simple_state<HandsetSelfRecordingOn, SelfCaptureOn> {};
struct HandsetSoundCardModeOn : my_simple_state<HandsetSoundCardModeOn, SelfCaptureOn> {};

struct SelfPlaybackOff : my_simple_state<SelfPlaybackOff, SelfUsing::orthogonal<1>> {};
struct SelfPlaybackOn : my_simple_state<SelfPlaybackOn, SelfUsing::orthogonal<1>, SelfPlayOff> {};
struct SelfPlayOff : my_simple_state<SelfPlayOff, SelfPlaybackOn> {};
struct SelfPlayOn : my_simple_state<SelfPlayOn, SelfPlaybackOn> {};

}  // namespace Logic::StateImpl::Main
