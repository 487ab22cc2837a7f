#pragma once
// Region 0 of SelfUsing: the handset. Part of main_self_use.h, which includes it.
//
//   SelfUsingHandsetReleased { DontWantHandsetUsing, WantHandsetUsingForSelfRecording,
//                              WantHandsetUsingForSoundCardMode }
//   SelfUsingHandsetGot [SelfUsingWithLineNoIncoming | SelfUsingWithLineIncoming]
//                       [SelfCaptureOff | SelfCaptureOn (main_self_capture.h)]
//
// The arbitration of the handset between the PC and the line is not built yet: these states have
// no actions and take no event, so self use ends only when the handset is put down or by
// SelfUsing's own check.
#include <boost/mpl/list.hpp>

#include "logic/state/main_root.h"

namespace Logic::StateImpl::Main {

struct SelfUsingHandsetReleased
    : my_simple_state<SelfUsingHandsetReleased, SelfUsing::orthogonal<0>, DontWantHandsetUsing> {};
struct DontWantHandsetUsing : my_simple_state<DontWantHandsetUsing, SelfUsingHandsetReleased> {};
struct WantHandsetUsingForSelfRecording : my_simple_state<WantHandsetUsingForSelfRecording, SelfUsingHandsetReleased> {};
struct WantHandsetUsingForSoundCardMode : my_simple_state<WantHandsetUsingForSoundCardMode, SelfUsingHandsetReleased> {};

struct SelfUsingHandsetGot : my_simple_state<SelfUsingHandsetGot, SelfUsing::orthogonal<0>,
                                             boost::mpl::list<SelfUsingWithLineNoIncoming, SelfCaptureOff>> {};
struct SelfUsingWithLineNoIncoming : my_simple_state<SelfUsingWithLineNoIncoming, SelfUsingHandsetGot::orthogonal<0>> {};
struct SelfUsingWithLineIncoming : my_simple_state<SelfUsingWithLineIncoming, SelfUsingHandsetGot::orthogonal<0>> {};

}  // namespace Logic::StateImpl::Main
