#pragma once
// The phone logic's reports as the main window shows them, kept by the main window's observer of
// the phone logic. The observer owns the phone logic, runs its timers as timers of a message window
// (logic timer id + 24) and keeps the last state of the device, the line, the hook and the call.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "logic/phone_logic.h"
#include "platform/msgwin/msgwin.h"

struct PhoneState {
  int32_t device = Logic::IPhoneLogicObserver::DeviceDisconnected;
  int32_t line = Logic::IPhoneLogicObserver::LineInactive;
  int32_t hook = Logic::IPhoneLogicObserver::HookHungUp;
  int32_t incoming = Logic::IPhoneLogicObserver::IncomingIdle;
  // The number of the current call, incoming or dialled (ANSI, upper-case); empty when none.
  std::string number;
  bool recording = false;
  bool musicMode = false;

  bool operator==(const PhoneState&) const = default;
};

// Logic timers are window timers with these ids.
inline constexpr std::uintptr_t kFirstLogicTimer = 24;
inline constexpr std::uintptr_t kLogicTimerCount = 100;

class PhoneStateObserver final : public Logic::IPhoneLogicObserver {
 public:
  using LogicFactory = std::function<std::unique_ptr<Logic::IPhoneLogic>(Logic::IPhoneLogicObserver& observer)>;

  // Makes the phone logic with the factory (what it throws goes to the caller); `changed` runs
  // after every change of the state. Timers run on the loop.
  PhoneStateObserver(platform::msgwin::MessageLoop& loop, const LogicFactory& factory, std::function<void()> changed);
  // Ends the phone logic first, while its timers can still be killed.
  ~PhoneStateObserver();
  PhoneStateObserver(const PhoneStateObserver&) = delete;
  PhoneStateObserver& operator=(const PhoneStateObserver&) = delete;

  Logic::IPhoneLogic& logic() { return *logic_; }
  const PhoneState& state() const { return state_; }

  void OnMusicModeChanged(bool on) override;
  void OnDeviceStateChanged(int32_t state) override;
  void OnSelfLineUsingChanged(bool using_) override {}
  void OnOffHookChanged(bool onHook) override {}
  void OnHandFreeChanged(bool on) override {}
  void OnIncomingHandlingChanged(bool on) override {}
  void OnRecordableChanged(bool on) override {}
  void OnSelfCaptureAvailable(bool on) override {}
  void OnSelfPlaybackAvailable(bool on) override {}
  void Reserved9(char key) override {}
  void Reserved10() override {}
  void OnDialingStarted() override {}
  void OnDialerActiveChanged(bool active) override {}
  void ShowCallNumber(const std::string& number, int32_t cardTag, const std::string& text) override;
  void OnLineStateChanged(int32_t state) override;
  void OnFlashingChanged(bool flashing) override {}
  void OnHookStateChanged(int32_t state) override;
  void OnIncomingCall(int32_t state, const std::string& number) override;
  // No sounds here: nothing is played, so no music id.
  int32_t PlayFeatureSound(int32_t kind) override { return 0; }
  void OnLineRecordingChanged(bool on) override;
  void OnSelfCaptureActive(bool active) override {}
  int32_t OnSelfPlaybackActive(bool active) override { return 0; }
  void Reserved22(int32_t value) override {}
  void OnWaitingFirstInput(bool waiting) override {}
  void OnWaitHandsetForSelfRecording(bool waiting) override {}
  void OnWaitHandsetForSoundCardMode(bool waiting) override {}
  void OnRecordingToggled(bool started) override {}
  void SetLogicTimer(int32_t id, int32_t milliseconds) override;
  void KillLogicTimer(int32_t id) override;
  // No contacts here: every number belongs to a normal caller.
  int32_t GetCardTypeOfNumber(const std::string& number, bool incoming) override { return CardNormal; }

 private:
  platform::msgwin::LResult OnTimerMessage(platform::msgwin::MessageId message, platform::msgwin::WParam timerId);
  void Update(const std::function<void(PhoneState&)>& change);

  std::function<void()> changed_;
  PhoneState state_;
  // Declared before the logic, so that it outlives it.
  platform::msgwin::MessageWindow timers_;
  std::unique_ptr<Logic::IPhoneLogic> logic_;
};
