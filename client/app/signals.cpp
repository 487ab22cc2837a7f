#include "app/signals.h"

namespace {

// The relay signal owns its connection, so that destroying it disconnects it from the source.
struct MixerRelay {
  MixerRelay() : link(MixerChangedSignal().connect(signal)) {}
  MixerSignal signal;
  boost::signals2::scoped_connection link;
};

}  // namespace

NotifySignal& SettingsChangedSignal() {
  static NotifySignal signal;
  return signal;
}

NotifySignal& DataProtectionChangedSignal() {
  static NotifySignal signal;
  return signal;
}

SoundFileSignal& SoundFileRemovedSignal() {
  static SoundFileSignal signal;
  return signal;
}

MixerSignal& MixerChangedSignal() {
  static MixerSignal signal;
  return signal;
}

MixerSignal& MixerChangedRelay() {
  static MixerRelay relay;
  return relay.signal;
}

// A signal given as a slot is tracked: once it is gone, the connection ends by itself.
CardEvents::CardEvents() {
  Added.connect(Changed);
  Removed.connect(Changed);
}

CardClassEvents::CardClassEvents() {
  Added.connect(Changed);
  Removed.connect(Changed);
}

RecordingEvents::RecordingEvents() {
  Added.connect(Changed);
  Reserved.connect(Changed);
  Removed.connect(Changed);
}

CardEvents& GetCardEvents() {
  static CardEvents events;
  return events;
}

CardClassEvents& GetCardClassEvents() {
  static CardClassEvents events;
  return events;
}

RecordingEvents& GetRecordingEvents() {
  static RecordingEvents events;
  return events;
}

CallRegisterEvents& GetCallRegisterEvents() {
  static CallRegisterEvents events;
  return events;
}
