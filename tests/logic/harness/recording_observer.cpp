/*
 * Traces a slot call first, then runs the onCall hook, and only then works out the answer or hands
 * the timer to the pump. A hook can therefore still change the answer for the very call it sees.
 */
#include "logic/harness/recording_observer.h"

#include "logic/harness/timer_pump.h"

namespace Logic::Testing {

void RecordingObserver::Record(const std::string& line) {
  trace_.Add(line);
  if (onCall) onCall(line);
}

int32_t RecordingObserver::PlayFeatureSound(int32_t kind) {
  Record(TraceLine("PlayFeatureSound", kind));
  if (playFeatureSound) return playFeatureSound(kind);
  // Playback draws on the same counter: a sound and then a playback get 1 and 2.
  return kind == FeatureSoundStop ? 0 : ++lastMusicId_;
}

int32_t RecordingObserver::OnSelfPlaybackActive(bool active) {
  Record(TraceLine("OnSelfPlaybackActive", active));
  if (selfPlaybackActive) return selfPlaybackActive(active);
  return active ? ++lastMusicId_ : 0;
}

void RecordingObserver::SetLogicTimer(int32_t id, int32_t milliseconds) {
  // With timer tracing off, onCall is skipped as well.
  if (traceTimers_) Record(TraceLine("SetLogicTimer", id, milliseconds));
  if (pump_) pump_->Arm(id, milliseconds);
}

void RecordingObserver::KillLogicTimer(int32_t id) {
  if (traceTimers_) Record(TraceLine("KillLogicTimer", id));
  if (pump_) pump_->Kill(id);
}

int32_t RecordingObserver::GetCardTypeOfNumber(const std::string& number, bool incoming) {
  Record(TraceLine("GetCardTypeOfNumber", number, incoming));
  return cardTypeOfNumber ? cardTypeOfNumber(number, incoming) : CardNormal;
}

}  // namespace Logic::Testing
