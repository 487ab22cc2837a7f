#pragma once
// The states of the Dialer machine:
//
//   State_
//     Idle
//     Dialing { WaitingDialedNumber, ExternalDialPausing, WaitingRedirect }
#include <cstdint>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/transition.hpp>

#include "app/number_part.h"
#include "logic/state/dialer_machine.h"

namespace Logic::StateImpl::Dialer {

namespace sc = boost::statechart;

// Serves Dial and holds the parts still to dial.
struct State_ : my_state<State_, State, Idle> {
  explicit State_(my_context ctx);
  ~State_();

  NumberPartQueue queue;
};

struct Idle : my_simple_state<Idle, State_> {
  using reactions = sc::transition<InternalEvent::DialStart, Dialing>;
};

// Dials the current part; the next one follows when the device has finished with it.
struct Dialing : my_state<Dialing, State_, WaitingDialedNumber> {
  // The flash timer: long enough to leave the current turn before the line goes away.
  static constexpr int32_t kFlashDelayMs = 1;
  // The full flash that hands the rest of the number over.
  static constexpr int32_t kFlashMs = 1000;
  // How often a flash that fell due while the handset was down looks again whether it may go.
  static constexpr int32_t kFlashRecheckMs = 20;

  using reactions = sc::transition<InternalEvent::DialFinished, Idle>;

  explicit Dialing(my_context ctx);
  ~Dialing();

  // Moves the next part in and starts it; without one, dialling finishes.
  void NextPart();
  template <class AnyEvent>
  void NextPart(const AnyEvent&) {
    NextPart();
  }
  // The device has dialled the current part's text.
  void OnDialEnd();
  // The redirect flash has been answered: the transfer part goes out.
  void DialTransferPart(const Event::NumberDialed&);

  int32_t OnTransferWait();
  int32_t OnFlashTimer();

  const Phone::NumberPart& current() const { return current_; }

 private:
  void StartPart();

  Phone::NumberPart current_{Phone::NumberPart::Clear, ""};
};

struct WaitingDialedNumber : my_simple_state<WaitingDialedNumber, Dialing> {
  using reactions = boost::mpl::list<sc::custom_reaction<Event::DialEnd>,
                                     sc::transition<InternalEvent::ExternalDialPause, ExternalDialPausing>,
                                     sc::transition<InternalEvent::WaitRedirect, WaitingRedirect>>;

  sc::result react(const Event::DialEnd&);
};

// The outside line answers only after a while.
struct ExternalDialPausing : my_state<ExternalDialPausing, Dialing> {
  using reactions = sc::transition<InternalEvent::ExternalDialPauseFinished, WaitingDialedNumber, Dialing,
                                   &Dialing::NextPart<InternalEvent::ExternalDialPauseFinished>>;

  explicit ExternalDialPausing(my_context ctx);
  ~ExternalDialPausing();

  int32_t OnPauseEnd();
};

// After the redirect flash: the transfer part goes out on the next dialled key, at the latest on
// the "R" this state has dialled for everyone once the out-dial wait is over.
struct WaitingRedirect : my_state<WaitingRedirect, Dialing> {
  static constexpr int32_t kRedirectKeyCode = 15;  // "R"

  using reactions =
      sc::transition<Event::NumberDialed, WaitingDialedNumber, Dialing, &Dialing::DialTransferPart>;

  explicit WaitingRedirect(my_context ctx);
  ~WaitingRedirect();

  int32_t OnWaitEnd();
};

}  // namespace Logic::StateImpl::Dialer
