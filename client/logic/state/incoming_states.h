#pragma once
// The Incoming machine and its states:
//
//   Idle
//   SelfLineUsing
//     IncomingHandling
//       IncomingCallCheck { WaitingNumber, IncomingCall }
//       AutoAnswering
//     Working

namespace Logic::StateImpl::Incoming {

// The machine.
class State;

struct Idle;
struct SelfLineUsing;
struct IncomingHandling;
struct IncomingCallCheck;
struct WaitingNumber;
struct IncomingCall;
struct AutoAnswering;
struct Working;

}  // namespace Logic::StateImpl::Incoming
