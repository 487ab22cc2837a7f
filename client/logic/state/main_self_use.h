#pragma once
// Region 0 of Active while the program does not use the line: the handset idle (SelfIdle) or
// serving the PC (SelfUsing: recording from the handset, the handset as the PC's sound card,
// playback into the handset).
//
//   SelfLineNotUsing
//     SelfIdle [LineIdle | ParallelLineUsing] [MusicModeOff | MusicModeOn]
//     SelfUsing [handset region: main_self_handset.h] [playback region: main_self_capture.h]
//
// Which region of a state with regions is offered an event first follows the machine's list of
// current innermost states (entered ones are appended; a left one is replaced by the last one),
// so in SelfUsing the sound-card keys reach either a capture state or SelfUsing's own reactions,
// depending on how the current states were entered.
#include <cstdint>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/transition.hpp>

#include "logic/state/main_root.h"

namespace Logic::StateImpl::Main {

struct SelfLineNotUsing : my_state<SelfLineNotUsing, Active::orthogonal<0>, SelfIdle> {
  explicit SelfLineNotUsing(my_context ctx);
  ~SelfLineNotUsing();
};

// Nothing of the handset is in use. On entry it picks up a call or a lifted handset that came
// while the machine was busy elsewhere.
struct SelfIdle : my_state<SelfIdle, SelfLineNotUsing, boost::mpl::list<LineIdle, MusicModeOff>> {
  using reactions = boost::mpl::list<
      sc::custom_reaction<Event::SelfLineUse>, sc::custom_reaction<InternalCommand::SelfPlayOn>,
      sc::custom_reaction<Command::NumberInput>, sc::custom_reaction<Command::NumberDelete>,
      sc::custom_reaction<InternalCommand::HandsetSelfRecordingOn>, sc::custom_reaction<Command::RecordingOn>,
      sc::custom_reaction<Command::ToggleRecording>, sc::custom_reaction<InternalCommand::HandsetSoundCardModeOn>,
      sc::custom_reaction<Command::ToggleHandsetSoundCardMode>,
      sc::custom_reaction<Command::ToggleHandsetSoundCardModeOrStop>,
      sc::custom_reaction<InternalEvent::HandsetUsing>, sc::custom_reaction<Hook::ChainEvent::SelfLineUse>,
      sc::custom_reaction<InternalEvent::Incoming>, sc::custom_reaction<Incoming::ChainEvent::Incoming>,
      sc::custom_reaction<InternalEvent::IncomingConfirmed>,
      sc::custom_reaction<Incoming::ChainEvent::IncomingConfirmed>>;

  explicit SelfIdle(my_context ctx);

  sc::result react(const Event::SelfLineUse& event);
  sc::result react(const InternalCommand::SelfPlayOn&);
  sc::result react(const Command::NumberInput& event);
  sc::result react(const Command::NumberDelete&);
  sc::result react(const InternalCommand::HandsetSelfRecordingOn&);
  sc::result react(const Command::RecordingOn&);
  sc::result react(const Command::ToggleRecording&);
  sc::result react(const InternalCommand::HandsetSoundCardModeOn&);
  sc::result react(const Command::ToggleHandsetSoundCardMode&);
  sc::result react(const Command::ToggleHandsetSoundCardModeOrStop&);
  sc::result react(const InternalEvent::HandsetUsing&);
  sc::result react(const Hook::ChainEvent::SelfLineUse& use);
  sc::result react(const InternalEvent::Incoming&);
  sc::result react(const Incoming::ChainEvent::Incoming&);
  sc::result react(const InternalEvent::IncomingConfirmed&);
  sc::result react(const Incoming::ChainEvent::IncomingConfirmed&);

 // The user's toggle in MusicModeOff: runs between its exit and the entry of MusicModeOn.
  void SetMusicModeFlag(const Command::ToggleMusicMode&);

 private:
  bool HasSelfCapture() const;
  bool KeepRecordingForEndedUse();
  sc::result EnterLineUse();
  sc::result EnterLineIncoming();
  sc::result EnterLineIncomingConfirmed();
};

// Another set on the line uses it, or nobody does.
struct LineIdle : my_simple_state<LineIdle, SelfIdle::orthogonal<0>> {
  using reactions = sc::transition<Event::ParallelLineUse, ParallelLineUsing>;
};

struct ParallelLineUsing : my_simple_state<ParallelLineUsing, SelfIdle::orthogonal<0>> {
  using reactions = sc::transition<Event::LineIdle, LineIdle>;
};

// The adapter's speaker is not the PC's. Once the user has turned music mode on, it comes back
// by itself a while after every return to SelfIdle.
struct MusicModeOff : my_state<MusicModeOff, SelfIdle::orthogonal<1>> {
  struct InternalEvent_MusicModeOn : my_event<InternalEvent_MusicModeOn> {};
  static constexpr int32_t kMusicModeDelayMs = 3000;

  using reactions = boost::mpl::list<sc::custom_reaction<Command::ToggleMusicMode>,
                                     sc::transition<InternalEvent_MusicModeOn, MusicModeOn>>;

  explicit MusicModeOff(my_context ctx);
  ~MusicModeOff();

  sc::result react(const Command::ToggleMusicMode&);
  int32_t MusicModeTimer();
};

// The adapter's speaker plays the PC's sound.
struct MusicModeOn : my_state<MusicModeOn, SelfIdle::orthogonal<1>> {
  using reactions = sc::custom_reaction<Command::ToggleMusicMode>;

  explicit MusicModeOn(my_context ctx);
  ~MusicModeOn();

  sc::result react(const Command::ToggleMusicMode&);
};

// The handset serves the PC. Region 0: the handset (main_self_handset.h); region 1: playback
// into the handset (main_self_capture.h). It ends by itself once neither capture nor playback
// is in use.
struct SelfUsing : my_state<SelfUsing, SelfLineNotUsing, boost::mpl::list<SelfUsingHandsetReleased, SelfPlaybackOff>> {
  using reactions = boost::mpl::list<sc::transition<Hook::ChainEvent::HangUp, SelfIdle>,
                                     sc::custom_reaction<Command::ToggleHandsetSoundCardMode>,
                                     sc::custom_reaction<Command::ToggleHandsetSoundCardModeOrStop>,
                                     sc::custom_reaction<InternalCommand::CheckIfSelfUsingOff>>;

  explicit SelfUsing(my_context ctx);
  ~SelfUsing();

  sc::result react(const Command::ToggleHandsetSoundCardMode&);
  sc::result react(const Command::ToggleHandsetSoundCardModeOrStop&);
  sc::result react(const InternalCommand::CheckIfSelfUsingOff&);

 private:
  bool SelfUsingIsIdle() const;
};

}  // namespace Logic::StateImpl::Main

#include "logic/state/main_self_handset.h"
#include "logic/state/main_self_capture.h"
