#pragma once
// The process-wide change signals. Managers emit, views connect; a view keeps a scoped connection
// so that it is disconnected before it is destroyed. Every signal carries its own mutex: connect,
// disconnect and emit are safe from any thread. Slots run in the order of connection.
//
// Each accessor builds its signal on first use (safe against concurrent first calls); the signals
// live until exit and are destroyed in the reverse order of their creation.
#include <cstdint>
#include <string>

#include <boost/optional.hpp>
#include <boost/signals2/signal.hpp>

class IMixer;
class CardInfo;
class CardClassInfo;
class Recording;
class CallRegister;

// A combiner that asks every slot, in connection order and each exactly once, and answers with
// the first non-zero answer; empty when every slot answered zero or none is connected.
template <typename T>
struct DistributeRequestToAll {
  using result_type = boost::optional<T>;

  template <typename InputIterator>
  result_type operator()(InputIterator first, InputIterator last) const {
    result_type result;
    for (; first != last; ++first) {
      T answer = *first;
      if (!result && answer != T{}) result = answer;
    }
    return result;
  }
};

using NotifySignal = boost::signals2::signal<void()>;
using SoundFileSignal = boost::signals2::signal<void(const std::wstring& fileName)>;
using MixerSignal = boost::signals2::signal<void(IMixer& mixer, uint32_t controlOrLine)>;

// After the settings record changed: loaded, restored, or edited by the settings dialog or the main
// window. Listeners read again what they use.
NotifySignal& SettingsChangedSignal();
// When the data-protection flag changes its value.
NotifySignal& DataProtectionChangedSignal();
// An imported music file was removed, or a recording deleted or renamed: whatever refers to the
// file falls back to its default sound.
SoundFileSignal& SoundFileRemovedSignal();
// A line or control of the sound device changed.
MixerSignal& MixerChangedSignal();
// Re-emits every MixerChangedSignal emission (connected when built, disconnected when destroyed);
// the audio centre and the mini player connect here.
MixerSignal& MixerChangedRelay();

// Cards. Added and Removed are relayed to Changed; Modified is not (the card store emits Changed
// itself when a change was kept).
struct CardEvents {
  CardEvents();
  CardEvents(const CardEvents&) = delete;
  CardEvents& operator=(const CardEvents&) = delete;

  NotifySignal Loaded;   // after the cards were read
  NotifySignal Cleared;  // the cards in memory are about to be dropped
  boost::signals2::signal<void(const CardInfo* card)> Added;
  boost::signals2::signal<void(const CardInfo* card)> Modifying;  // a change begins
  boost::signals2::signal<void(const CardInfo* card, bool kept)> Modified;
  boost::signals2::signal<void(const CardInfo* card)> Removed;  // null for many
  boost::signals2::signal<void(const CardInfo* card)> Changed;  // catch-all; null for many
};

// Card categories. Added and Removed are relayed to Changed.
struct CardClassEvents {
  CardClassEvents();
  CardClassEvents(const CardClassEvents&) = delete;
  CardClassEvents& operator=(const CardClassEvents&) = delete;

  NotifySignal Loaded;
  NotifySignal Cleared;
  boost::signals2::signal<void(const CardClassInfo* category)> Added;
  boost::signals2::signal<void(const CardClassInfo* category)> Removed;
  boost::signals2::signal<void(const CardClassInfo* category)> Changed;
};

// Recordings. Added, Reserved and Removed are relayed to Changed. Reserved is never emitted.
struct RecordingEvents {
  RecordingEvents();
  RecordingEvents(const RecordingEvents&) = delete;
  RecordingEvents& operator=(const RecordingEvents&) = delete;

  using Signal = boost::signals2::signal<void(const Recording* recording)>;
  NotifySignal Loaded;
  NotifySignal Cleared;
  Signal Added;
  Signal Reserved;
  Signal Updated;
  Signal Removed;
  Signal Changed;
  // A recording went into the data folder's recordings folder: the folder chosen in the settings
  // could not take it (not the user's alone). The folder chosen and the one used.
  boost::signals2::signal<void(const std::wstring& chosen, const std::wstring& used)> PassedOver;
};

// Call-log entries. No relay here: the call-log manager connects its own when it is built.
// Reserved is never emitted.
struct CallRegisterEvents {
  CallRegisterEvents() = default;
  CallRegisterEvents(const CallRegisterEvents&) = delete;
  CallRegisterEvents& operator=(const CallRegisterEvents&) = delete;

  using Signal = boost::signals2::signal<void(const CallRegister* entry)>;
  NotifySignal Loaded;
  NotifySignal Cleared;
  Signal Added;
  Signal Reserved;
  Signal Updated;
  Signal Removed;
  Signal Changed;
};

CardEvents& GetCardEvents();
CardClassEvents& GetCardClassEvents();
RecordingEvents& GetRecordingEvents();
CallRegisterEvents& GetCallRegisterEvents();
