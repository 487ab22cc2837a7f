#pragma once
// The main window's observer of the phone logic: the only road from the call state machines to
// the user interface. It owns the phone-logic host, mirrors the state the machines report, and
// turns each report into effects on the main dialog (through IMainDialogFace), on the caller
// displays, on the call record (through ICallRecordKeeper), on subscribed programs (through
// PhoneEventSignal) and on the takers of the handset (SelfUsingStatus). GUI thread only.
#include <boost/signals2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logic/driver/device.h"
#include "logic/driver/phone_logic_parameters.h"
#include "logic/phone_logic.h"
#include "mainwnd/call_record_keeper.h"
#include "shell/main_dialog_face.h"

class CardInfo;
class CallRegister;
class Recording;
class SettingsRecord;

// A phone event for subscribed programs ("onUsbConnected", "onHookOff", "onIncomingPhoneCall",
// "onPhoneRecordStop", ...): the event name and its arguments. Nobody listening: nobody is told.
using PhoneEventSignal =
    boost::signals2::signal<void(const std::wstring& name, const std::vector<std::wstring>& arguments)>;
// The program's one signal; the observer emits, the DDE server connects.
PhoneEventSignal& GetPhoneEventSignal();

// Fills CurrentPhoneLogicParameters() from the settings, the function configuration and the
// current device's capability as they are now. Always true.
bool LoadPhoneLogicParameters();
bool LoadPhoneLogicParameters(const Logic::Phone::Driver::IDevice& device);
// The record from its sources: the settings, [Functions] RedirectFlashDetectTimeout, the
// EnableVipFakeBusy switch and the device's capability.
PhoneLogicParameters MakePhoneLogicParameters(const SettingsRecord& settings, int32_t redirectFlashDetectTimeout,
                                              bool enableVipFakeBusy,
                                              const Logic::Phone::Driver::DeviceCapability& capability);

class LindroLogicObserver final : public Logic::IPhoneLogicObserver, private ICallRecordHost {
 public:
  using LogicFactory = std::function<std::unique_ptr<Logic::IPhoneLogic>(Logic::IPhoneLogicObserver& observer)>;
  // The current device, read afresh at each use; the registry's current device when empty.
  using DeviceSource = std::function<Logic::Phone::Driver::IDevice&()>;

  // Loads the parameters, connects to the card events, then makes the host with the factory
  // (Logic::CreatePhoneLogic when empty; what it throws goes to the caller). The keeper factory
  // may be empty: then no call record is kept. The creator starts the host.
  LindroLogicObserver(IMainDialogFace& face, LogicFactory logicFactory = {}, CallRecordKeeperFactory keeperFactory = {},
                      DeviceSource device = {});
  // Destroys the host first, then the rest; the entry and recording are left alone.
  ~LindroLogicObserver();
  LindroLogicObserver(const LindroLogicObserver&) = delete;
  LindroLogicObserver& operator=(const LindroLogicObserver&) = delete;

  Logic::IPhoneLogic& logic() { return *phoneLogic; }
  bool Flashing() const { return phoneLogic && phoneLogic->IsFlashing(); }
  // Null when no keeper was given.
  ICallRecordKeeper* keeper() { return keeper_.get(); }
  // The program ends: a call in progress ends with its duration, a recording running is finished.
  void EndCallForShutdown();

  // The 30 slots.
  void OnMusicModeChanged(bool on) override;
  void OnDeviceStateChanged(int32_t state) override;
  void OnSelfLineUsingChanged(bool using_) override;
  void OnOffHookChanged(bool onHook) override;
  void OnHandFreeChanged(bool on) override;
  void OnIncomingHandlingChanged(bool on) override;
  void OnRecordableChanged(bool on) override;
  void OnSelfCaptureAvailable(bool on) override;
  void OnSelfPlaybackAvailable(bool on) override;
  void Reserved9(char) override {}
  void Reserved10() override {}
  void OnDialingStarted() override;
  void OnDialerActiveChanged(bool active) override;
  // A non-zero tag is the id of the caller's card.
  void ShowCallNumber(const std::string& number, int32_t cardTag, const std::string& text) override;
  void CorrectEndedCallNumber(const std::string& number, int32_t cardTag) override;
  void OnLineStateChanged(int32_t state) override;
  void OnFlashingChanged(bool flashing) override;
  void OnHookStateChanged(int32_t state) override;
  void OnIncomingCall(int32_t kind, const std::string& number) override;
  int32_t PlayFeatureSound(int32_t kind) override;
  // The sound with the card as the caller's for the moment (an SMS tone for its sender).
  int32_t PlayFeatureSoundFor(int32_t kind, const CardInfo* card) {
    const CardInfo* previous = callerCard;
    callerCard = card;
    const int32_t result = PlayFeatureSound(kind);
    callerCard = previous;
    return result;
  }
  void OnLineRecordingChanged(bool on) override;
  void OnSelfCaptureActive(bool active) override;
  // The takers' combined answer (0: nobody took the playback).
  int32_t OnSelfPlaybackActive(bool active) override;
  void Reserved22(int32_t) override {}
  void OnWaitingFirstInput(bool waiting) override;
  void OnWaitHandsetForSelfRecording(bool waiting) override;
  void OnWaitHandsetForSoundCardMode(bool waiting) override;
  void OnRecordingToggled(bool started) override;
  void SetLogicTimer(int32_t id, int32_t milliseconds) override;
  void KillLogicTimer(int32_t id) override;
  int32_t GetCardTypeOfNumber(const std::string& number, bool incoming) override;
  // A dial from the PC that waited for the line goes now.
  void OnLineReleased() override;

  // The main dialog's timers of the handset-wait boxes, the recording switch and the periodic save
  // (15 to 19) and the logic's timers (24 to 123); false for any other id.
  bool OnTimer(uintptr_t timerId);

  // Caller lookup.
  std::string GetCallNumber() const;
  const CardInfo* FindCardForCallNumber(const std::string& number, bool incoming) const;

  // The talking call's entry (dialled or answered), its time and its recording begin.
  void BeginCallRecord();

  // Redraw parts of the main dialog from the mirrored state.
  void UpdateCallerPanels();
  void UpdateCallButton();
  void UpdateRecordButton() override;
  void UpdateRedialButton();

  // Handset and line arbitration: gives one new taker the current statuses, then connects it at
  // the end of the dialog's signal. The taker keeps the connection as a scoped one.
  boost::signals2::connection ConnectSelfUsingStatus(const SelfUsingStatusSlot& slot);
  void AnnounceSelfUsingStatus(const SelfUsingStatusSlot& slot);

  // After a change of the settings or of the device.
  void ReloadPhoneLogicParameters();

  // Dials the number with the tag of PhoneNumberInfo; the logic's answer.
  bool Dial(const std::string& number, int32_t tag);
  // The slot of the card events.
  void OnCardChanged(const CardInfo* card);
  void OnCardsCleared();

  // The mirrored state, as the rest of the main window reads it.
  int32_t DeviceState() const { return deviceState; }
  bool DeviceActive() const { return deviceActive; }
  bool SelfLineUsing() const { return selfLineUsing; }
  bool OnHook() const { return onHook; }
  bool HandFree() const { return handFree; }
  bool IncomingHandling() const { return incomingHandling; }
  bool Recordable() const { return recordable; }
  bool SelfCaptureAvailable() const { return selfCaptureAvailable; }
  bool SelfPlaybackAvailable() const { return selfPlaybackAvailable; }
  bool WaitingFirstInput() const { return waitingFirstInput; }
  int32_t FeatureSound() const { return featureSound; }
  bool DialerActive() const { return dialerActive; }
  int32_t LineState() const { return lineState; }
  int32_t HookState() const { return hookState; }
  int32_t IncomingKind() const { return incomingKind; }
  const std::string& IncomingNumber() const { return incomingNumber; }
  const std::string& CallNumber() const { return callNumber; }
  const CardInfo* CallCard() const override { return callCard; }
  const CardInfo* CallerCard() const override { return callerCard; }
  bool SelfCaptureActive() const { return selfCaptureActive; }
  bool SelfPlaybackActive() const { return selfPlaybackActive; }
  // Read through the keeper (null, false or 0 without one).
  CallRegister* GetCallRegister() const;
  Recording* GetCallRecording() const;
  bool LineRecording() const;
  int64_t PartStartMs() const;
  int64_t CallStartMs() const;
  int32_t RecordError() const;

  // The open "Waiting For Line Using" box of the dialing path, set and cleared by its owner.
  IOpenBox* LineWaitBox() const { return lineWaitBox; }
  void SetLineWaitBox(IOpenBox* box) { lineWaitBox = box; }
  // The open "Waiting For Handset Hook Off" box (self recording, sound-card mode); null when none.
  IOpenBox* HandsetWaitBox() const { return handsetWaitBox; }

 private:
  // ICallRecordHost
  void SetCallerCard(const CardInfo* card) override { callerCard = card; }
  IMainDialogFace& Face() override { return face_; }
  void NotifySubscribers(const std::wstring& name, const std::vector<std::wstring>& arguments) override;

  Logic::Phone::Driver::IDevice& Device() const;
  Logic::Phone::Driver::DeviceCapability Capability() const;
  void RefreshCallerPanels(bool lookUp);
  bool RedialAllowed();
  uint32_t EmitSelfUsingStatus(const SelfUsingStatus& status);
  void ArmHandsetWait(uintptr_t timerId, bool waiting);
  void RunHandsetWaitBox(uintptr_t timerId);
  void RunRecordingSwitch(uintptr_t timerId);
  void RaiseForIncomingCall();

  IMainDialogFace& face_;
  DeviceSource device_;
  // Gone with the observer: a nested loop that outlives it can tell.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int32_t deviceState = DeviceDisconnected;
  bool deviceActive = false;
  bool selfLineUsing = false;
  bool onHook = false;
  bool handFree = false;
  bool incomingHandling = false;
  bool recordable = false;
  bool selfCaptureAvailable = false;
  bool selfPlaybackAvailable = false;
  bool waitingFirstInput = false;
  int32_t featureSound = 0;
  bool dialerActive = false;
  int32_t lineState = 0;
  int32_t hookState = 0;
  int32_t incomingKind = 0;
  std::string incomingNumber;
  std::string callNumber;
  const CardInfo* callCard = nullptr;
  IOpenBox* lineWaitBox = nullptr;
  IOpenBox* handsetWaitBox = nullptr;
  const CardInfo* callerCard = nullptr;
  bool selfCaptureActive = false;
  bool selfPlaybackActive = false;
  boost::signals2::scoped_connection cardChangedConnection;
  boost::signals2::scoped_connection cardsClearedConnection;
  boost::signals2::scoped_connection cardsLoadedConnection;
  std::unique_ptr<ICallRecordKeeper> keeper_;
  // Declared last: destroyed first, so that no machine reports into a half-destroyed observer.
  std::unique_ptr<Logic::IPhoneLogic> phoneLogic;
};
