#pragma once
// The Dialer machine and its states:
//
//   State_
//     Idle
//     Dialing { WaitingDialedNumber, ExternalDialPausing, WaitingRedirect }

namespace Logic::StateImpl::Dialer {

// The machine.
class State;

struct State_;
struct Idle;
struct Dialing;
struct WaitingDialedNumber;
struct ExternalDialPausing;
struct WaitingRedirect;

}  // namespace Logic::StateImpl::Dialer
