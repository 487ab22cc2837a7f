#pragma once
// The Hook machine and its states:
//
//   Initializing
//   HangUp
//   SelfLineUsing
//     [HandsetUsing { HandsetUsingInternal, RedirectFlashDetecting }
//      | HandFreeHookOff { NotAutoAnswering, AutoAnswering } | BothHookOff]
//     [DialerInit | DialerReady]
//     [Unmuted | Muted]

namespace Logic::StateImpl::Hook {

// The machine.
class State;

struct Initializing;
struct HangUp;
struct SelfLineUsing;
struct HandsetUsing;
struct HandsetUsingInternal;
struct RedirectFlashDetecting;
struct HandFreeHookOff;
struct NotAutoAnswering;
struct AutoAnswering;
struct BothHookOff;
struct DialerInit;
struct DialerReady;
struct Unmuted;
struct Muted;

}  // namespace Logic::StateImpl::Hook
