#pragma once
// The states of the Hook machine:
//
//   Initializing
//   HangUp
//   SelfLineUsing
//     [HandsetUsing { HandsetUsingInternal, RedirectFlashDetecting }
//      | HandFreeHookOff { NotAutoAnswering, AutoAnswering } | BothHookOff]
//     [DialerInit | DialerReady]
//     [Unmuted | Muted]
#include <cstdint>
#include <memory>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/transition.hpp>

#include "logic/state/hook_machine.h"

namespace Logic::StateImpl::Hook {

namespace sc = boost::statechart;

// Until the first of the events posted at construction.
struct Initializing : my_simple_state<Initializing, State> {
  using reactions = boost::mpl::list<sc::transition<Event::SelfLineRelease, HangUp>,
                                     sc::transition<Event::SelfLineGet, NotAutoAnswering>,
                                     sc::transition<Event::HandsetGet, HandsetUsingInternal>>;
};

// The device does not hold the line; hooking off is possible.
struct HangUp : my_state<HangUp, State> {
  struct Initiate : my_event<Initiate> {};

  using reactions =
      boost::mpl::list<sc::custom_reaction<Initiate>, sc::custom_reaction<Event::SelfLineGet>,
                       sc::transition<Event::HandsetGet, HandsetUsingInternal>, sc::custom_reaction<Event::LineIdle>>;

  explicit HangUp(my_context ctx);
  ~HangUp();

  sc::result react(const Initiate&);
  sc::result react(const Event::SelfLineGet&);
  sc::result react(const Event::LineIdle&);
};

// The device holds the line. Region 0: how; region 1: the Dialer; region 2: the mute key.
struct SelfLineUsing : my_state<SelfLineUsing, State, boost::mpl::list<HandsetUsing, DialerInit, Unmuted>> {
  struct Initiate : my_event<Initiate> {};

  using reactions = boost::mpl::list<sc::custom_reaction<Initiate>, sc::transition<Event::SelfLineRelease, HangUp>,
                                     sc::custom_reaction<Event::StateSync>, sc::custom_reaction<Event::LineIdle>>;

  explicit SelfLineUsing(my_context ctx);
  ~SelfLineUsing();

  sc::result react(const Initiate&);
  sc::result react(const Event::StateSync& event);
  sc::result react(const Event::LineIdle&);

 private:
  // The line is known to be free: whatever release was missed is made up for.
  sc::result Released();

  bool takenAgain_ = false;
  // Entered during the program's own flash, after its release: that flash's number, else 0.
  uint32_t beganInOwnFlash_ = 0;
};

// The handset is off hook. Owns the timer that dials an "R" after a handset flash.
struct HandsetUsing : my_state<HandsetUsing, SelfLineUsing::orthogonal<0>, HandsetUsingInternal> {
  struct Initiate : my_event<Initiate> {};
  static constexpr int32_t kFlashKeyDelayMs = 1;
  static constexpr int32_t kFlashKeyCode = 15;  // the key that dials "R"

  using reactions = sc::custom_reaction<Initiate>;

  explicit HandsetUsing(my_context ctx);
  ~HandsetUsing();

  sc::result react(const Initiate&);
  void ArmFlashKey(const Event::HandsetGet&);
  int32_t OnFlashKeyTimer();
};

struct HandsetUsingInternal : my_simple_state<HandsetUsingInternal, HandsetUsing> {
  using reactions =
      boost::mpl::list<sc::transition<Command::HandFree, BothHookOff>, sc::transition<Event::SelfLineGet, BothHookOff>,
                       sc::custom_reaction<Event::HandsetRelease>>;

  sc::result react(const Event::HandsetRelease&);
};

// The handset was put down: a hang-up, or a flash when it comes back within the window.
struct RedirectFlashDetecting : my_state<RedirectFlashDetecting, HandsetUsing> {
  // Back within the window: a flash, dialled as "R" a moment later. The adapter taking the line
  // meanwhile (its hands-free key) carries the call on over the speaker.
  using reactions = boost::mpl::list<
      sc::transition<InternalEvent::RedirectFlashDetectionTimeout, HangUp>,
      sc::transition<Event::HandsetGet, HandsetUsingInternal, HandsetUsing, &HandsetUsing::ArmFlashKey>,
      sc::transition<Event::SelfLineGet, NotAutoAnswering>>;

  explicit RedirectFlashDetecting(my_context ctx);
  ~RedirectFlashDetecting();

  int32_t OnWindowEnd();
};

// The line is held hands-free.
struct HandFreeHookOff : my_state<HandFreeHookOff, SelfLineUsing::orthogonal<0>, NotAutoAnswering> {
  explicit HandFreeHookOff(my_context ctx);
  ~HandFreeHookOff();
};

struct NotAutoAnswering : my_simple_state<NotAutoAnswering, HandFreeHookOff> {
  using reactions = boost::mpl::list<sc::transition<Command::HandFree, HangUp>, sc::custom_reaction<Event::HandsetGet>,
                                     sc::transition<Event::LinePlaybackOn, AutoAnswering>>;

  sc::result react(const Event::HandsetGet&);
};

// Sound is played into the line hands-free: the Main machine answers the call by itself. Any
// sign of the user takes the call over.
struct AutoAnswering : my_simple_state<AutoAnswering, HandFreeHookOff> {
  using reactions = boost::mpl::list<
      sc::transition<Command::HandFree, NotAutoAnswering, State, &State::SendManualAnswer<Command::HandFree>>,
      sc::transition<Event::SelfLineGet, NotAutoAnswering, State, &State::SendManualAnswer<Event::SelfLineGet>>,
      sc::transition<Command::Answer, NotAutoAnswering, State, &State::SendManualAnswer<Command::Answer>>,
      sc::transition<Event::HandsetGet, HandsetUsingInternal, State, &State::SendManualAnswer<Event::HandsetGet>>>;
};

// Handset and hands-free at once.
struct BothHookOff : my_state<BothHookOff, SelfLineUsing::orthogonal<0>> {
  using reactions = boost::mpl::list<sc::transition<Event::HandsetRelease, NotAutoAnswering>,
                                     sc::transition<Command::HandFree, HandsetUsingInternal>,
                                     sc::transition<InternalEvent::HandFreeRelease, HandsetUsingInternal>>;

  explicit BothHookOff(my_context ctx);
};

// The line was just taken: numbers wait for the dialer init delay.
struct DialerInit : my_state<DialerInit, SelfLineUsing::orthogonal<1>> {
  using reactions = sc::transition<InternalEvent::DialerBecomeReady, DialerReady>;

  explicit DialerInit(my_context ctx);
  ~DialerInit();

  int32_t OnDelayEnd();
};

// Owns the Dialer.
struct DialerReady : my_state<DialerReady, SelfLineUsing::orthogonal<1>> {
  explicit DialerReady(my_context ctx);
  ~DialerReady();

 private:
  std::unique_ptr<IDialerMachine> dialer_;
};

struct Unmuted : my_simple_state<Unmuted, SelfLineUsing::orthogonal<2>> {
  using reactions = sc::transition<Event::ToggleMute, Muted>;
};

// Dialling is refused until the mute key is pressed again.
struct Muted : my_state<Muted, SelfLineUsing::orthogonal<2>> {
  using reactions = sc::transition<Event::ToggleMute, Unmuted>;

  explicit Muted(my_context ctx);
  ~Muted();
};

}  // namespace Logic::StateImpl::Hook
