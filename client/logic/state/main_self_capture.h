#pragma once
// Capture from the handset (region 1 of SelfUsingHandsetGot) and playback into it (region 1 of
// SelfUsing). Part of main_self_use.h, which includes it.
//
//   SelfCaptureOff
//   SelfCaptureOn { SelfCapureUnused, HandsetSelfRecordingOn, HandsetSoundCardModeOn }
//   SelfPlaybackOff
//   SelfPlaybackOn { SelfPlayOff, SelfPlayOn }
//
// SelfCaptureOn and SelfPlaybackOn keep the device path switched on for a while after the last
// use, so that a new use soon after does not switch the path off and on again. The user
// interface does the recording and the playing while the observer reports them active.
#include <cstdint>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/transition.hpp>

#include "logic/state/main_self_handset.h"

namespace Logic::StateImpl::Main {

// Nothing is captured from the handset. Its entry lets SelfUsing check whether self use is over.
struct SelfCaptureOff : my_state<SelfCaptureOff, SelfUsingHandsetGot::orthogonal<1>> {
  using reactions = boost::mpl::list<
      sc::transition<InternalCommand::HandsetSelfRecordingOn, HandsetSelfRecordingOn>,
      sc::custom_reaction<Command::RecordingOn>, sc::custom_reaction<Command::ToggleRecording>,
      sc::transition<InternalCommand::HandsetSoundCardModeOn, HandsetSoundCardModeOn>,
      sc::custom_reaction<Command::ToggleHandsetSoundCardMode>,
      sc::custom_reaction<Command::ToggleHandsetSoundCardModeOrStop>>;

  explicit SelfCaptureOff(my_context ctx);

  sc::result react(const Command::RecordingOn&);
  sc::result react(const Command::ToggleRecording&);
  sc::result react(const Command::ToggleHandsetSoundCardMode&);
  sc::result react(const Command::ToggleHandsetSoundCardModeOrStop&);
};

// The handset capture path is switched on.
struct SelfCaptureOn : my_state<SelfCaptureOn, SelfUsingHandsetGot::orthogonal<1>, SelfCapureUnused> {
  explicit SelfCaptureOn(my_context ctx);
  ~SelfCaptureOn();
};

// Capture is on but unused; it is switched off when no new use comes within the linger time.
struct SelfCapureUnused : my_state<SelfCapureUnused, SelfCaptureOn> {
  static constexpr int32_t kLingerMs = 6000;

  using reactions = boost::mpl::list<
      sc::transition<InternalCommand::HandsetSelfRecordingOn, HandsetSelfRecordingOn>,
      sc::custom_reaction<Command::RecordingOn>, sc::custom_reaction<Command::ToggleRecording>,
      sc::transition<InternalCommand::SelfCaptureOff, SelfCaptureOff>,
      sc::transition<InternalCommand::HandsetSoundCardModeOn, HandsetSoundCardModeOn>,
      sc::custom_reaction<Command::SoundCardModeOn>>;

  explicit SelfCapureUnused(my_context ctx);
  ~SelfCapureUnused();

  sc::result react(const Command::RecordingOn&);
  sc::result react(const Command::ToggleRecording&);
  sc::result react(const Command::SoundCardModeOn&);

  int32_t SelfCaptureLingerTimer();
};

// The user interface records the handset's microphone.
struct HandsetSelfRecordingOn : my_state<HandsetSelfRecordingOn, SelfCaptureOn> {
  using reactions = boost::mpl::list<sc::transition<Command::RecordingOff, SelfCapureUnused>,
                                     sc::custom_reaction<Command::WantRecordingStop>,
                                     sc::custom_reaction<Command::ToggleRecording>>;

  explicit HandsetSelfRecordingOn(my_context ctx);
  ~HandsetSelfRecordingOn();

  sc::result react(const Command::WantRecordingStop&);
  sc::result react(const Command::ToggleRecording&);
};

// The handset is the PC's sound device: neither capture nor playback can be offered meanwhile.
struct HandsetSoundCardModeOn : my_state<HandsetSoundCardModeOn, SelfCaptureOn> {
  using reactions = boost::mpl::list<sc::transition<Command::SoundCardModeOff, SelfCapureUnused>,
                                     sc::custom_reaction<Command::ToggleHandsetSoundCardMode>,
                                     sc::custom_reaction<Command::ToggleHandsetSoundCardModeOrStop>>;

  explicit HandsetSoundCardModeOn(my_context ctx);
  ~HandsetSoundCardModeOn();

  sc::result react(const Command::ToggleHandsetSoundCardMode&);
  sc::result react(const Command::ToggleHandsetSoundCardModeOrStop&);
};

// Nothing is played into the handset. Its entry lets SelfUsing check whether self use is over.
struct SelfPlaybackOff : my_state<SelfPlaybackOff, SelfUsing::orthogonal<1>> {
  using reactions = boost::mpl::list<sc::transition<InternalCommand::SelfPlayOn, SelfPlayOn>,
                                     sc::custom_reaction<Command::WantPlayStart>>;

  explicit SelfPlaybackOff(my_context ctx);

  sc::result react(const Command::WantPlayStart&);
};

// The handset playback path is switched on.
struct SelfPlaybackOn : my_state<SelfPlaybackOn, SelfUsing::orthogonal<1>, SelfPlayOff> {
  explicit SelfPlaybackOn(my_context ctx);
  ~SelfPlaybackOn();
};

// Playback is on but nothing plays; it is switched off when nothing starts within the linger
// time.
struct SelfPlayOff : my_state<SelfPlayOff, SelfPlaybackOn> {
  static constexpr int32_t kLingerMs = 6000;

  using reactions = boost::mpl::list<sc::transition<InternalCommand::SelfPlayOn, SelfPlayOn>,
                                     sc::custom_reaction<Command::WantPlayStart>,
                                     sc::transition<InternalCommand::SelfPlaybackOff, SelfPlaybackOff>>;

  explicit SelfPlayOff(my_context ctx);
  ~SelfPlayOff();

  sc::result react(const Command::WantPlayStart&);

  int32_t SelfPlaybackLingerTimer();
};

// The user interface plays a file into the handset; its music id is the current one.
struct SelfPlayOn : my_state<SelfPlayOn, SelfPlaybackOn> {
  using reactions = boost::mpl::list<sc::custom_reaction<Command::WantPlayStop>, sc::custom_reaction<Event::MusicEnd>>;

  explicit SelfPlayOn(my_context ctx);
  ~SelfPlayOn();

  sc::result react(const Command::WantPlayStop&);
  sc::result react(const Event::MusicEnd&);
};

}  // namespace Logic::StateImpl::Main
