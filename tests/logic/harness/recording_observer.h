#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "logic/harness/call_trace.h"
#include "logic/phone_logic.h"

namespace Logic::Testing {

class TimerPump;

// The user interface as the machines see it: every slot call becomes one trace line such as
// "OnLineStateChanged(3)" or "ShowCallNumber(\"5550100\", 0, \"5550100\")". The timer slots are
// traced too and handed to a TimerPump when one is attached.
class RecordingObserver : public IPhoneLogicObserver {
 public:
  explicit RecordingObserver(CallTrace& trace) : trace_(trace) {}

  void AttachTimers(TimerPump* pump) { pump_ = pump; }
  // Leaves the timer slots out of the trace (they still reach the pump).
  void set_trace_timers(bool on) { traceTimers_ = on; }

  // Answers of the slots that return something. By default a started sound or playback gets the
  // next music id (1, 2, ...), stopping answers 0 and every number is a normal card.
  std::function<int32_t(int32_t kind)> playFeatureSound;
  std::function<int32_t(bool active)> selfPlaybackActive;
  std::function<int32_t(const std::string& number, bool incoming)> cardTypeOfNumber;
  // Runs after each slot call is traced: lets a test act as the user interface inside a slot.
  std::function<void(const std::string& line)> onCall;

  int32_t lastMusicId() const { return lastMusicId_; }

  void OnMusicModeChanged(bool on) override { Record(TraceLine("OnMusicModeChanged", on)); }
  void OnDeviceStateChanged(int32_t state) override { Record(TraceLine("OnDeviceStateChanged", state)); }
  void OnSelfLineUsingChanged(bool using_) override { Record(TraceLine("OnSelfLineUsingChanged", using_)); }
  void OnOffHookChanged(bool onHook) override { Record(TraceLine("OnOffHookChanged", onHook)); }
  void OnHandFreeChanged(bool on) override { Record(TraceLine("OnHandFreeChanged", on)); }
  void OnIncomingHandlingChanged(bool on) override { Record(TraceLine("OnIncomingHandlingChanged", on)); }
  void OnRecordableChanged(bool on) override { Record(TraceLine("OnRecordableChanged", on)); }
  void OnSelfCaptureAvailable(bool on) override { Record(TraceLine("OnSelfCaptureAvailable", on)); }
  void OnSelfPlaybackAvailable(bool on) override { Record(TraceLine("OnSelfPlaybackAvailable", on)); }
  void Reserved9(char key) override { Record(TraceLine("Reserved9", key)); }
  void Reserved10() override { Record(TraceLine("Reserved10")); }
  void OnDialingStarted() override { Record(TraceLine("OnDialingStarted")); }
  void OnDialerActiveChanged(bool active) override { Record(TraceLine("OnDialerActiveChanged", active)); }
  void ShowCallNumber(const std::string& number, int32_t cardTag, const std::string& text) override {
    Record(TraceLine("ShowCallNumber", number, cardTag, text));
  }
  void OnLineStateChanged(int32_t state) override { Record(TraceLine("OnLineStateChanged", state)); }
  void OnFlashingChanged(bool flashing) override { Record(TraceLine("OnFlashingChanged", flashing)); }
  void OnHookStateChanged(int32_t state) override { Record(TraceLine("OnHookStateChanged", state)); }
  void OnIncomingCall(int32_t state, const std::string& number) override {
    Record(TraceLine("OnIncomingCall", state, number));
  }
  int32_t PlayFeatureSound(int32_t kind) override;
  void OnLineRecordingChanged(bool on) override { Record(TraceLine("OnLineRecordingChanged", on)); }
  void OnSelfCaptureActive(bool active) override { Record(TraceLine("OnSelfCaptureActive", active)); }
  int32_t OnSelfPlaybackActive(bool active) override;
  void Reserved22(int32_t value) override { Record(TraceLine("Reserved22", value)); }
  void OnWaitingFirstInput(bool waiting) override { Record(TraceLine("OnWaitingFirstInput", waiting)); }
  void OnWaitHandsetForSelfRecording(bool waiting) override {
    Record(TraceLine("OnWaitHandsetForSelfRecording", waiting));
  }
  void OnWaitHandsetForSoundCardMode(bool waiting) override {
    Record(TraceLine("OnWaitHandsetForSoundCardMode", waiting));
  }
  void OnRecordingToggled(bool started) override { Record(TraceLine("OnRecordingToggled", started)); }
  void SetLogicTimer(int32_t id, int32_t milliseconds) override;
  void KillLogicTimer(int32_t id) override;
  int32_t GetCardTypeOfNumber(const std::string& number, bool incoming) override;
  void CorrectEndedCallNumber(const std::string& number, int32_t cardTag) override {
    Record(TraceLine("CorrectEndedCallNumber", number, cardTag));
  }
  // Counted, not traced: it comes with every release of the line.
  void OnLineReleased() override { ++linesReleased; }

  int linesReleased = 0;

 private:
  void Record(const std::string& line);

  CallTrace& trace_;
  TimerPump* pump_ = nullptr;
  bool traceTimers_ = true;
  int32_t lastMusicId_ = 0;
};

}  // namespace Logic::Testing
