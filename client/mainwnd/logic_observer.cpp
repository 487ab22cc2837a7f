/*
 * Carries the phone logic's state over to the main window and the call log. The logic reports
 * through the On... slots, which store the new value in a field such as lineState, incomingKind or
 * hookState and then redraw the buttons and caller panels from those fields, so a field has to be
 * set before the redraw. The optional keeper_ logs, times and records the calls. Work that may
 * wait for the user is put off to a timer of the face, comes back through OnTimer and ends in a
 * command posted to phoneLogic. Card pointers are borrowed and are dropped when the cards are
 * cleared.
 */
#include "mainwnd/logic_observer.h"

#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "app/text.h"
#include "contacts/card_info.h"
#include "logic/driver/device_registry.h"
#include "logic/state/phone_logic_program.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/caller_display.h"
#include "media/phone_number.h"
#include "media/records/call_log_cards.h"
#include "media/records/call_register.h"

namespace drv = Logic::Phone::Driver;

namespace {

// The dial bar shows at most this many characters of a call's text.
constexpr std::size_t kCallTextLimit = 1024;
// Period of the save that runs while the line is free; OnLineStateChanged stops it during a call.
constexpr uint32_t kSaveDataPeriodMs = 30000;
constexpr int kRecordingModule = 3;
// Shared by the box's Abort button, its countdown and the code that ends it from outside, so these
// endings look alike.
constexpr int kHandsetWaitResult = 3;
constexpr int64_t kHandsetWaitSeconds = 8;
// The message box's button set of one Abort button (result 3).
constexpr uint32_t kAbortButtonOnly = 0x8;

}  // namespace

// Created on first use and shared by the whole program, so subscribers can connect before an
// observer exists.
PhoneEventSignal& GetPhoneEventSignal() {
  static PhoneEventSignal signal;
  return signal;
}

PhoneLogicParameters MakePhoneLogicParameters(const SettingsRecord& settings, int32_t redirectFlashDetectTimeout,
                                              bool enableVipFakeBusy, const drv::DeviceCapability& capability) {
  PhoneLogicParameters p;
  p.incomingNumberWait = 8000;
  p.dialerInitDelay = 1000;
  p.autoSpeakerOn = settings.sp_autospeakeron;
  p.redirectFlashTime = settings.sp_redirectflashtime;
  p.redirectFlashDetectTimeout = redirectFlashDetectTimeout;
  p.outDialWait = static_cast<int32_t>(settings.sp_dwoutdialwait);
  // The settings only count when the device can do the work. With sp_forcerecord set but no line
  // capture this stays false.
  p.autoRecord = capability.hasLineCapture && (settings.sp_autorecord || settings.sp_forcerecord);
  // Needs both directions of the line; a device with capture but no playback leaves it off
  // whatever sp_usememo says.
  p.memoOn = capability.hasLinePlayback && capability.hasLineCapture && settings.sp_usememo;
  p.memoRingCount = settings.sp_memoringcount;
  p.memoRecordLength = static_cast<int32_t>(settings.sp_dwmemoreclen);
  p.vipFakeBusy = enableVipFakeBusy && capability.hasLinePlayback && settings.sp_vipmode;
  // This and the next value stay false for a device without a handset, whatever the settings are.
  p.customRing = capability.hasHandset && settings.sp_usefring;
  p.parallelDetectDisabled = capability.hasHandset && settings.sp_disableParallelDetect;
  return p;
}

bool LoadPhoneLogicParameters(const drv::IDevice& device) {
  const FuncCfgFile& cfg = GetFuncCfg();
  // The shared parameters are replaced as a whole with values taken now. After a change of
  // settings or device this must run again, or the logic goes on with the old ones.
  CurrentPhoneLogicParameters() = MakePhoneLogicParameters(CurrentSettings(), cfg.RedirectFlashDetectTimeout(),
                                                           cfg.EnableVipFakeBusy(), device.GetCapability());
  return true;
}

bool LoadPhoneLogicParameters() { return LoadPhoneLogicParameters(drv::GetCurrentDevice()); }

LindroLogicObserver::LindroLogicObserver(IMainDialogFace& face, LogicFactory logicFactory,
                                         CallRecordKeeperFactory keeperFactory, DeviceSource device)
    : face_(face), device_(std::move(device)) {
  // Loaded before the logic is created, so that the logic starts with parameters that fit the
  // settings and the device.
  ReloadPhoneLogicParameters();
  CardEvents& cards = GetCardEvents();
  cardChangedConnection = cards.Changed.connect([this](const CardInfo* card) { OnCardChanged(card); });
  cardsClearedConnection = cards.Cleared.connect([this] { OnCardsCleared(); });
  cardsLoadedConnection = cards.Loaded.connect([this] { UpdateCallerPanels(); });
  if (keeperFactory) keeper_ = keeperFactory(*this);
  // Created last: the logic may call the slots as soon as it exists, and they use the keeper.
  phoneLogic = logicFactory ? logicFactory(*this) : Logic::CreatePhoneLogic(*this);
}

LindroLogicObserver::~LindroLogicObserver() {
  // The machines may still report while they go; everything they reach is still here.
  phoneLogic.reset();
}

void LindroLogicObserver::EndCallForShutdown() {
  // Takes the same path as a lost device, so the call ends with what was recorded of it and no
  // command has to pass through the logic.
  if (keeper_) keeper_->OnDeviceLost();
}

// Asked anew on each call and not stored, so a device that is exchanged while the program runs is
// picked up.
drv::IDevice& LindroLogicObserver::Device() const { return device_ ? device_() : drv::GetCurrentDevice(); }

drv::DeviceCapability LindroLogicObserver::Capability() const { return Device().GetCapability(); }

void LindroLogicObserver::ReloadPhoneLogicParameters() { LoadPhoneLogicParameters(Device()); }

void LindroLogicObserver::NotifySubscribers(const std::wstring& name, const std::vector<std::wstring>& arguments) {
  GetPhoneEventSignal()(name, arguments);
}

// ---- what the keeper holds ----

CallRegister* LindroLogicObserver::GetCallRegister() const { return keeper_ ? keeper_->GetCallRegister() : nullptr; }
// The keeper is optional: without one these accessors answer null, false or 0, and callers treat
// that as no call and no recording.
Recording* LindroLogicObserver::GetCallRecording() const { return keeper_ ? keeper_->GetCallRecording() : nullptr; }
bool LindroLogicObserver::LineRecording() const { return keeper_ && keeper_->IsLineRecording(); }
int64_t LindroLogicObserver::PartStartMs() const { return keeper_ ? keeper_->PartStartMs() : 0; }
int64_t LindroLogicObserver::CallStartMs() const { return keeper_ ? keeper_->CallStartMs() : 0; }
int32_t LindroLogicObserver::RecordError() const { return keeper_ ? keeper_->RecordError() : 0; }

// ---- caller lookup ----

std::string LindroLogicObserver::GetCallNumber() const {
  // An incoming call goes first, so while one waits during a talk its number is the one shown.
  if (incomingKind != IncomingIdle) return incomingNumber;
  // A dialled call gives callNumber. An automatically answered one gives incomingNumber even
  // though incomingKind is idle by now. In the other line states there is no call and the number
  // is empty.
  switch (lineState) {
    case LineDialling:
    case LineTalking:
      return callNumber;
    case LineAutoAnswering:
      return incomingNumber;
    default:
      return {};
  }
}

const CardInfo* LindroLogicObserver::FindCardForCallNumber(const std::string& number, bool incoming) const {
  const CPhoneNumberAX& numbers = GetPhoneNumberAX();
  // The prefix to remove depends on the direction: the virtual-number prefix for an incoming
  // number, the dial prefixes for an outgoing one. A wrong `incoming` can therefore miss the card.
  return call_log_cards::FindByNumber(incoming ? numbers.StripVirtualNumberPrefix(number)
                                               : numbers.StripDialPrefixes(number));
}

int32_t LindroLogicObserver::GetCardTypeOfNumber(const std::string& number, bool incoming) {
  const CardInfo* card = FindCardForCallNumber(number, incoming);
  // A number without a card counts as CardNormal.
  return card ? static_cast<int32_t>(card->cardType) : CardNormal;
}

void LindroLogicObserver::OnLineReleased() {
  if (CallControls* controls = GetCallControls()) controls->OnLineReleased();
}

// ---- the main dialog's parts ----

void LindroLogicObserver::UpdateCallerPanels() { RefreshCallerPanels(true); }

// Picks the caller's card and brings the panels and the popup in line with the call. `lookUp` is
// false while the cards are being cleared, when a search could still return a card that is about
// to go.
void LindroLogicObserver::RefreshCallerPanels(bool lookUp) {
  const std::string number = GetCallNumber();
  CallRegister* entry = GetCallRegister();
  // The first match decides: no number means no card; then the card already tied to the call; then
  // the card id in the call's log entry; and a search by number only when there is no entry yet.
  if (number.empty())
    callerCard = nullptr;
  else if (callCard)
    callerCard = callCard;
  else if (!lookUp)
    callerCard = nullptr;
  else if (entry)
    callerCard = call_log_cards::FindById(entry->cardId);
  else
    callerCard = FindCardForCallNumber(number, incomingKind != IncomingIdle);

  for (int slot = 0; slot < IMainDialogFace::kCallerPanelSlots; ++slot) {
    ICallerDisplay* panel = face_.CallerPanel(slot);
    if (!panel) continue;
    // Asked afresh for each panel: a panel's refresh may run the logic.
    const bool busy = incomingKind != IncomingIdle || (phoneLogic && phoneLogic->IsSelfLineUsing());
    if (busy) {
      // The entry first, as below: once the call is over while the line is still in use, the
      // panel keeps showing the call's caller with its card.
      panel->SetCallRegister(entry);
      panel->SetCard(callerCard);
      panel->SetCallState(lineState, incomingKind, number);
    } else {
      // The entry first: once the call is over the panel keeps showing its caller, and the entry
      // its card (a panel that still tracked the entry would take the cleared card for it).
      panel->SetCallRegister(nullptr);
      panel->SetCard(nullptr);
      panel->SetCallState(LineIdle, IncomingIdle, number);
    }
    face_.ShowCallerPanel(slot, busy);
  }
  // The home panel hid its logo when it showed during the call.
  if (incomingKind == IncomingIdle && !(phoneLogic && phoneLogic->IsSelfLineUsing())) face_.PhoneIdle();

  // The popup gets the entry even when the line is free, and its card comes from the entry's own
  // id, not from callerCard.
  if (ICallerDisplay* popup = face_.CallerPopup()) {
    popup->SetCallRegister(entry);
    popup->SetCard(entry && lookUp ? call_log_cards::FindById(entry->cardId) : nullptr);
    popup->SetCallState(lineState, incomingKind, number);
  }
}

void LindroLogicObserver::UpdateCallButton() {
  using namespace facectl;
  const bool hasMeeting = face_.HasControl(kMeetingButton);
  const bool hasBatchDial = face_.HasControl(kBatchDialButton);
  // The order of the cases matters. A call waiting to be answered turns the button into Answer
  // whatever the hook state is; after that a line that is not hung up gives Hang up, and the rest
  // gives Dial.
  if (incomingHandling) {
    face_.SetSkinKey(kCallButton, L"Anwser");
    face_.SetTooltip(kCallButton, Translate("Answer"));
    face_.EnableControl(kCallButton, true);
    if (hasMeeting) face_.EnableControl(kMeetingButton, false);
    if (hasBatchDial) face_.EnableControl(kBatchDialButton, false);
  } else if (hookState != HookHungUp) {
    face_.SetSkinKey(kCallButton, L"Hangup");
    face_.SetTooltip(kCallButton, Translate("Hang up"));
    // With the handset lifted and hands-free off the button still reads Hang up but cannot be
    // pressed.
    face_.EnableControl(kCallButton, handFree);
    if (hasMeeting) {
      face_.SetTooltip(kMeetingButton, Translate("Quit Meeting"));
      face_.EnableControl(kMeetingButton, face_.MeetingCallRunning() && handFree);
    }
    if (hasBatchDial) face_.EnableControl(kBatchDialButton, false);
  } else {
    face_.SetSkinKey(kCallButton, L"Maindial");
    face_.SetTooltip(kCallButton, Translate("Hook off/Dial"));
    // onHook and hookState come from separate slots, so the button can already read Dial while it
    // is still disabled.
    face_.EnableControl(kCallButton, onHook);
    if (hasMeeting) {
      face_.SetTooltip(kMeetingButton, Translate("Enter Meeting"));
      face_.EnableControl(kMeetingButton, onHook);
    }
    if (hasBatchDial) face_.EnableControl(kBatchDialButton, onHook);
  }
  face_.RedrawControl(kCallButton);
}

bool LindroLogicObserver::RedialAllowed() {
  // Redial needs no incoming call and no flash in progress, and a line that is either on hook or
  // already in use by the program.
  return incomingKind == IncomingIdle && (onHook || selfLineUsing) && !Flashing();
}

// One button serves for stopping, starting and, on a face without a separate redial button,
// redialling. With nothing recording and `recordable` false, such a face shows Redial, while a
// face with its own redial button shows a disabled Record.
void LindroLogicObserver::UpdateRecordButton() {
  using namespace facectl;
  if (LineRecording()) {
    face_.SetSkinKey(kRecordButton, L"Phrecord");
    face_.SetPressed(kRecordButton, true);
    face_.SetTooltip(kRecordButton, Translate("Stop recording"));
    face_.EnableControl(kRecordButton, true);
  } else if (face_.HasSeparateRedialButton() || recordable) {
    face_.SetSkinKey(kRecordButton, L"Phrecord");
    face_.SetPressed(kRecordButton, false);
    face_.SetTooltip(kRecordButton, Translate("Record"));
    face_.EnableControl(kRecordButton, recordable);
  } else {
    face_.SetSkinKey(kRecordButton, L"Redial");
    face_.SetPressed(kRecordButton, false);
    face_.SetTooltip(kRecordButton, Translate("Redial"));
    face_.EnableControl(kRecordButton, RedialAllowed());
  }
  face_.RedrawControl(kRecordButton);
}

void LindroLogicObserver::UpdateRedialButton() {
  // Without a separate button redial lives on the record button, so that one is brought up to date
  // instead.
  if (!face_.HasSeparateRedialButton()) {
    UpdateRecordButton();
    return;
  }
  if (!face_.HasControl(facectl::kRedialButton)) return;
  face_.EnableControl(facectl::kRedialButton, RedialAllowed());
  face_.RedrawControl(facectl::kRedialButton);
}

// ---- handset and line arbitration ----

uint32_t LindroLogicObserver::EmitSelfUsingStatus(const SelfUsingStatus& status) {
  // When the signal yields no result, 0 is returned; OnSelfCaptureActive reads that as nobody
  // having taken the capture.
  return face_.OnSelfUsingStatus()(status).value_or(0);
}

void LindroLogicObserver::AnnounceSelfUsingStatus(const SelfUsingStatusSlot& slot) {
  const drv::DeviceCapability capability = Capability();
  // The first value is the direction, 0 for capture and 1 for playback; the last is 2 when active
  // and 1 when available but idle. An unavailable direction is not announced.
  if (selfCaptureAvailable) slot(SelfUsingStatus{0, capability.hasSelfCapture, selfCaptureActive ? 2 : 1});
  if (selfPlaybackAvailable) slot(SelfUsingStatus{1, capability.hasSelfPlayback, selfPlaybackActive ? 2 : 1});
}

boost::signals2::connection LindroLogicObserver::ConnectSelfUsingStatus(const SelfUsingStatusSlot& slot) {
  // The slot is told the present status before it is connected, as it would otherwise know nothing
  // until the next change. Connecting at the back keeps the subscribers in order of arrival.
  AnnounceSelfUsingStatus(slot);
  return face_.OnSelfUsingStatus().connect(slot, boost::signals2::at_back);
}

void LindroLogicObserver::OnSelfCaptureAvailable(bool on) {
  selfCaptureAvailable = on;
  EmitSelfUsingStatus({0, Capability().hasSelfPlayback, on ? 1 : 0});
}

void LindroLogicObserver::OnSelfPlaybackAvailable(bool on) {
  selfPlaybackAvailable = on;
  EmitSelfUsingStatus({1, Capability().hasSelfPlayback, on ? 1 : 0});
}

void LindroLogicObserver::OnSelfCaptureActive(bool active) {
  selfCaptureActive = active;
  const SelfUsingStatus status{0, Capability().hasSelfPlayback, active ? 2 : 1};
  // An answer of 0 at the start of a capture means that no subscriber took it. The module is then
  // shown and the same status sent once more; the second answer is not looked at, so this cannot
  // loop.
  if (EmitSelfUsingStatus(status) == 0 && active) {
    // The recordings module makes the mini player, which takes the capture.
    face_.ShowModule(kRecordingModule);
    EmitSelfUsingStatus(status);
  }
}

int32_t LindroLogicObserver::OnSelfPlaybackActive(bool active) {
  selfPlaybackActive = active;
  // The subscribers' answer goes back to the logic as it is, with 0 when there was none.
  return static_cast<int32_t>(EmitSelfUsingStatus({1, Capability().hasSelfPlayback, active ? 2 : 1}));
}

// ---- the slots ----

void LindroLogicObserver::OnMusicModeChanged(bool on) {
  SettingsRecord& settings = CurrentSettings();
  // The parameter leads here and the saved setting follows it. Comparing first keeps the settings
  // from being marked modified, and so saved, when nothing changed.
  const bool wanted = CurrentPhoneLogicParameters().autoSpeakerOn;
  if (settings.sp_autospeakeron != wanted) {
    settings.sp_autospeakeron = wanted;
    MarkSettingsModified();
  }
  face_.SetSpeakerIndicator(on);
  face_.SelectDefaultDevices(on);
}

void LindroLogicObserver::OnDeviceStateChanged(int32_t state) {
  deviceState = state;
  deviceActive = state == IPhoneLogicObserver::DeviceActive;
  // In the remaining states the text is empty: the label is blanked, and the line indicator's
  // tooltip falls back to "Device active".
  const TextId text = state == DeviceDisconnected    ? MessageId("Device disconnected")
                      : state == DeviceSynchronising ? MessageId("Syncing data")
                                                     : TextId();
  face_.SetDeviceLabel(Translate(text));
  const drv::DeviceCapability capability = Capability();
  face_.ShowControl(facectl::kSpeakerIndicator,
                    deviceActive && capability.hasSelfPlaybackSwitch && capability.hasSelfPlayback);
  face_.SetTooltip(facectl::kLineIndicator, Translate(text.empty() ? MessageId("Device active") : text));
  // During synchronising the call and record buttons are left as they are and no devices are
  // created; the next state to arrive does both.
  if (state == DeviceSynchronising) {
    face_.OnRecordingChanged();
  } else {
    UpdateCallButton();
    UpdateRecordButton();
    face_.CreateDevices();
  }
  if (state == DeviceDisconnected) {
    // No button command runs here: the call ends with what was recorded of it.
    if (keeper_ && keeper_->GetCallRecording()) keeper_->OnDeviceLost();
    NotifySubscribers(L"onUsbDisconnected", {});
  } else if (state == IPhoneLogicObserver::DeviceActive) {
    NotifySubscribers(L"onUsbConnected", {});
    face_.RefreshStatusTexts();
    face_.ApplyDeviceVolumes();
  }
}

void LindroLogicObserver::OnSelfLineUsingChanged(bool using_) {
  selfLineUsing = using_;
  face_.SetDialAppendOnly(using_);
  // Once the program lets go of the line the dial text is emptied, so the number just used does
  // not stay for the next call.
  if (!using_) face_.WriteDialText(std::wstring());
  UpdateCallButton();
  UpdateRedialButton();
}

// The argument is true when the phone is on hook, the opposite of what the slot's name suggests.
void LindroLogicObserver::OnOffHookChanged(bool hungUp) {
  onHook = hungUp;
  UpdateCallButton();
  UpdateRedialButton();
}

void LindroLogicObserver::OnHandFreeChanged(bool on) {
  handFree = on;
  UpdateCallButton();
}

void LindroLogicObserver::OnIncomingHandlingChanged(bool on) {
  incomingHandling = on;
  UpdateCallButton();
}

void LindroLogicObserver::OnRecordableChanged(bool on) {
  recordable = on;
  // Stopped before the button is redrawn, because UpdateRecordButton asks the keeper whether a
  // recording is running.
  if (!on && keeper_) keeper_->StopCallRecording();
  UpdateRecordButton();
}

void LindroLogicObserver::OnDialingStarted() {
  if (!face_.ReadDialText().empty()) face_.WriteDialText(std::wstring());
}

void LindroLogicObserver::OnDialerActiveChanged(bool active) {
  // Compares with the old dialerActive, so the hang-up happens on the change from active to
  // inactive and not on a repeated report. It is limited to hands-free use on a device without a
  // handset.
  if (!active && dialerActive && handFree && !Capability().hasHandset) Device().HangUp();
  dialerActive = active;
}

void LindroLogicObserver::ShowCallNumber(const std::string& number, int32_t cardTag, const std::string& text) {
  callNumber = number;
  const CardInfo* tagged = cardTag != 0 ? call_log_cards::FindById(cardTag) : nullptr;
  // A tag that leads to a card decides. With tag 0, or a tag whose card is no longer found, the
  // card already shown for the caller is kept.
  callCard = tagged ? tagged : callerCard;
  std::wstring shown = AnsiToWide(text);
  if (shown.size() > kCallTextLimit) shown.resize(kCallTextLimit);
  face_.WriteDialText(shown);
  face_.MoveDialCaretToEnd();
  // The record of an incoming call is kept up by OnIncomingCall, so keys pressed during one do not
  // rename it.
  if (incomingKind == IncomingIdle && keeper_) {
    // Keys dialled into a call found under way name it: from now on it is a call of its own.
    if (!keeper_->GetCallRegister() && lineState == LineTalking && !number.empty() && logic().IsTalkFoundUnderWay())
      BeginCallRecord();
    else
      keeper_->SetCallNumber(number, callCard);
  }
  UpdateCallerPanels();
}

void LindroLogicObserver::CorrectEndedCallNumber(const std::string& number, int32_t cardTag) {
  if (!keeper_) return;
  const CardInfo* tagged = cardTag != 0 ? call_log_cards::FindById(cardTag) : nullptr;
  // A tag of 0 or one without a card passes a null card, and the correction then rests on the
  // number alone.
  keeper_->CorrectEndedCall(number, tagged);
}

void LindroLogicObserver::OnLineStateChanged(int32_t state) {
  // lineState still holds the previous state here, so the talk's record is closed before the new
  // state is stored. A second report of LineTalking also passes through, ending one record before
  // the next begins.
  if (lineState == LineTalking && keeper_) {
    keeper_->StopCallTimer();
    keeper_->EndCall();
  }
  lineState = state;
  face_.LineStateChanged(state);
  if (face_.HasControl(facectl::kInternalDialButton))
    face_.EnableControl(facectl::kInternalDialButton, state == LineDialling || state == LineTalking);

  if (state == LineDialling) {
    if (CurrentSettings().sp_showwinondialout)
      face_.BringToFront();
    else
      face_.FlashTaskbar();
  } else if (state == LineTalking) {
    // Without a handset the start of the talk itself answers the waiting box, with result 1.
    if (!Capability().hasHandset && lineWaitBox) lineWaitBox->End(1);
    // A call found under way when the adapter came back to the line, with nothing dialled on it,
    // is no call of its own: the one it belongs to was logged as the adapter went away.
    const bool unnamedFound = incomingKind == IncomingIdle && GetCallNumber().empty() && logic().IsTalkFoundUnderWay();
    if (keeper_ && !unnamedFound) BeginCallRecord();
  }

  // Relies on the states of a line in use comparing greater than LineIdle. While one of them
  // holds, the periodic save is off; once the line is free, a module switch that was put off is
  // armed and saving starts again.
  if (state > LineIdle) {
    face_.KillTimer(facetimer::kSaveData);
  } else {
    face_.ArmPendingModuleSwitch();
    face_.SetTimer(facetimer::kSaveData, kSaveDataPeriodMs);
  }
  face_.SetSkinKey(facectl::kLineIndicator, state == LineInactive ? L"Flag.Gray"
                                            : state == LineIdle   ? L"Flag.Green"
                                                                  : L"Flag.Red");
  // Comes after lineState is set, because GetCallNumber chooses the number by it.
  UpdateCallerPanels();
}

// Needs a keeper: both callers check keeper_ first. The entry is made or updated before the timer
// and the recording that belong to it.
void LindroLogicObserver::BeginCallRecord() {
  keeper_->UpdateCallRegister(GetCallNumber(), incomingKind != IncomingIdle ? ICallRecordKeeper::kCallAnswered
                                                                            : ICallRecordKeeper::kCallDialled);
  // The timer is told how long the talk has been running, so a call found under way is not counted
  // from zero.
  keeper_->StartCallTimer(logic().TalkBeganAgoMs());
  // Goes on with a recording the keeper already holds; without one, nothing is started here.
  if (keeper_->GetCallRecording()) keeper_->StartCallRecording(ICallRecordKeeper::kRecordingCall);
}

// The argument is not stored: RedialAllowed asks Flashing() itself when the buttons are redrawn.
void LindroLogicObserver::OnFlashingChanged(bool) {
  UpdateCallButton();
  UpdateRedialButton();
}

void LindroLogicObserver::OnHookStateChanged(int32_t state) {
  hookState = state;
  UpdateCallButton();
  // Subscribers get onHangUp or onHandFree for those two states and onHookOff for whatever else is
  // reported.
  NotifySubscribers(state == HookHungUp ? L"onHangUp" : state == HookHandsFree ? L"onHandFree" : L"onHookOff", {});
}

void LindroLogicObserver::RaiseForIncomingCall() {
  const SettingsRecord& settings = CurrentSettings();
  if (settings.sp_showwinoncallin) {
    face_.BringToFront();
    // The caller's card is opened from a timer once this slot has returned, and only when the
    // window was brought forward as well.
    if (settings.sp_showcardonincoming) face_.SetTimer(facetimer::kShowCallerCard, 1);
  } else {
    face_.FlashTaskbar();
  }
}

void LindroLogicObserver::OnIncomingCall(int32_t kind, const std::string& number) {
  // Stored before anything else, because the panels, the call button and GetCallNumber read these
  // fields.
  incomingKind = kind;
  incomingNumber = number;
  if (kind == IncomingIdle) {
    if (keeper_) keeper_->EndCall();
  } else {
    // A call is logged as missed until it reaches IncomingWorking, so one that stops ringing
    // unanswered needs no further change.
    if (keeper_)
      keeper_->UpdateCallRegister(
          number, kind == IncomingWorking ? ICallRecordKeeper::kCallAnswered : ICallRecordKeeper::kCallMissed);
    // While the number is still awaited the window is raised only for a device without a handset;
    // otherwise that waits for IncomingCall.
    if (kind == IncomingCall || (kind == IncomingWaitingNumber && !Capability().hasHandset)) RaiseForIncomingCall();
  }
  UpdateCallerPanels();
  UpdateCallButton();
  if (kind != IncomingIdle) {
    const CardInfo* card = call_log_cards::FindByNumber(number);
    // A caller without a card is reported with an empty name.
    NotifySubscribers(L"onIncomingPhoneCall", {AnsiToWide(number), card ? card->name : std::wstring()});
  }
}

int32_t LindroLogicObserver::PlayFeatureSound(int32_t kind) {
  if (kind == FeatureSoundStop) {
    // The stop request does not say which sound to end, so the kind kept from the last start is
    // used and then reset to 0.
    face_.StopFeatureSound(featureSound);
    featureSound = 0;
    return 0;
  }
  featureSound = kind;
  return face_.PlayFeatureSound(kind);
}

void LindroLogicObserver::OnLineRecordingChanged(bool on) {
  if (keeper_) keeper_->OnLineRecordingChanged(on);
}

void LindroLogicObserver::OnWaitingFirstInput(bool waiting) { waitingFirstInput = waiting; }

void LindroLogicObserver::ArmHandsetWait(uintptr_t timerId, bool waiting) {
  // Cancels a wait that has not opened its box yet. A new wait goes through a 1 ms timer, so the
  // box does not run inside the logic's call; the end of a wait closes a box that is already open.
  face_.KillTimer(timerId);
  if (waiting)
    face_.SetTimer(timerId, 1);
  else if (handsetWaitBox)
    handsetWaitBox->End(kHandsetWaitResult);
}

void LindroLogicObserver::OnWaitHandsetForSelfRecording(bool waiting) {
  ArmHandsetWait(facetimer::kHandsetSelfRecording, waiting);
}

void LindroLogicObserver::OnWaitHandsetForSoundCardMode(bool waiting) {
  ArmHandsetWait(facetimer::kHandsetSoundCardMode, waiting);
}

void LindroLogicObserver::OnRecordingToggled(bool started) {
  const uintptr_t timer = started ? facetimer::kRecordingOn : facetimer::kRecordingOff;
  face_.KillTimer(timer);
  // Put off by a timer because RunRecordingSwitch may ask for a password and wait for the user,
  // which must not hold up the logic's call.
  face_.SetTimer(timer, 1);
}

void LindroLogicObserver::SetLogicTimer(int32_t id, int32_t milliseconds) {
  // Ids outside 0 to kLogicTimerCount - 1 are ignored, as they would land on timers of the face
  // that belong to something else.
  if (id < 0 || static_cast<uintptr_t>(id) >= facetimer::kLogicTimerCount) return;
  // The id is shifted into the face's range, so id 2 becomes kFirstLogicTimer + 2; OnTimer takes
  // the offset off again. A wait of zero or less becomes 1 ms.
  face_.SetTimer(facetimer::kFirstLogicTimer + static_cast<uintptr_t>(id),
                 static_cast<uint32_t>(milliseconds > 0 ? milliseconds : 1));
}

void LindroLogicObserver::KillLogicTimer(int32_t id) {
  if (id < 0 || static_cast<uintptr_t>(id) >= facetimer::kLogicTimerCount) return;
  face_.KillTimer(facetimer::kFirstLogicTimer + static_cast<uintptr_t>(id));
}

// ---- the timers ----

void LindroLogicObserver::RunHandsetWaitBox(uintptr_t timerId) {
  // Both timers are stopped, whichever fired, because one box serves both waits.
  face_.KillTimer(facetimer::kHandsetSelfRecording);
  face_.KillTimer(facetimer::kHandsetSoundCardMode);
  // A second wait while the box is open closes that box and does not stack another. The RunBox
  // call still waiting below then returns and does the finishing work.
  if (handsetWaitBox) {
    handsetWaitBox->End(kHandsetWaitResult);
    return;
  }
  FaceBoxRequest request;
  request.text = timerId == facetimer::kHandsetSelfRecording
                     ? Translate("Please hook off your handset before self recording")
                     : Translate("Please hook off your handset for sound card mode");
  request.caption = Translate("Waiting For Handset Hook Off");
  // One button, Abort, whose id is the result; the countdown presses it.
  request.style = kAbortButtonOnly | msgbox::kIconInformation;
  request.timeoutResult = kHandsetWaitResult;
  request.timeoutSeconds = kHandsetWaitSeconds;
  // The program may shut down while the box is open, and this observer with it.
  const std::weak_ptr<bool> alive = alive_;
  face_.RunBox(request, [this, alive](IOpenBox* box) {
    if (!alive.expired()) handsetWaitBox = box;
  });
  // The local weak pointer is asked before any member is touched, since the object may have gone
  // during RunBox.
  if (alive.expired()) return;
  handsetWaitBox = nullptr;
  // Sent however the box ended, by the button, the countdown or End; its result is not used.
  if (phoneLogic) phoneLogic->PostCommand({CommandWantRecordingStartEnded, 0});
}

void LindroLogicObserver::RunRecordingSwitch(uintptr_t timerId) {
  face_.KillTimer(timerId);
  const bool starting = timerId == facetimer::kRecordingOn;
  const SettingsRecord& settings = CurrentSettings();
  // Each direction has its own lock: starting asks for the password when recording is disabled,
  // stopping when it is forced. With only sp_forcerecord set, starting asks nothing.
  if (starting ? settings.sp_disablerecord : settings.sp_forcerecord) {
    const std::weak_ptr<bool> alive = alive_;
    if (!face_.AskDataAccessPassword(starting ? Translate("Start recording") : Translate("Stop recording")) ||
        alive.expired())
      return;
  }
  if (phoneLogic) phoneLogic->PostCommand({starting ? CommandRecordingOn : CommandRecordingOff, 0});
}

// Answers whether the timer belongs to this observer; false leaves it to the caller. The save
// timer is not killed here, so it repeats until a call stops it.
bool LindroLogicObserver::OnTimer(uintptr_t timerId) {
  switch (timerId) {
    case facetimer::kHandsetSelfRecording:
    case facetimer::kHandsetSoundCardMode:
      RunHandsetWaitBox(timerId);
      return true;
    case facetimer::kRecordingOn:
    case facetimer::kRecordingOff:
      RunRecordingSwitch(timerId);
      return true;
    case facetimer::kSaveData:
      DataStore::Instance().SaveAllModified();
      return true;
    default:
      break;
  }
  if (timerId < facetimer::kFirstLogicTimer || timerId >= facetimer::kFirstLogicTimer + facetimer::kLogicTimerCount)
    return false;
  // If the logic is gone or does not take the expiry, the timer is killed, as it would otherwise
  // keep firing for nobody.
  if (!phoneLogic || !phoneLogic->PostTimerExpiry(static_cast<int32_t>(timerId - facetimer::kFirstLogicTimer)))
    face_.KillTimer(timerId);
  return true;
}

// ---- dialing and cards ----

bool LindroLogicObserver::Dial(const std::string& number, int32_t tag) {
  NumberPartQueue parts;
  PhoneNumberInfo(number, tag).GetDialParts(parts);
  parts.set_pcNumber(true);
  // Without a logic, as before it is created or while it is being taken down, dialling simply
  // fails.
  return phoneLogic && phoneLogic->Dial(parts);
}

void LindroLogicObserver::OnCardChanged(const CardInfo* card) {
  const std::string number = GetCallNumber();
  // No call means that no panel shows a caller whose card could have changed.
  if (number.empty()) return;
  if (CallRegister* entry = GetCallRegister()) {
    // A change to some other card is skipped: with entry card 7 and changed card 9 nothing
    // happens. An entry without a card goes on, since the changed card may now match its number,
    // and so does a null card.
    if (entry->cardId != 0 && card && static_cast<uint32_t>(entry->cardId) != card->cardId) return;
    keeper_->SetCallNumber(number, callCard);
  }
  UpdateCallerPanels();
}

void LindroLogicObserver::OnCardsCleared() {
  // Every card is about to be freed: nothing may point at one afterwards.
  callCard = nullptr;
  callerCard = nullptr;
  // Refreshed without a search, so the panels let go of their cards and none is fetched again
  // before it is freed.
  RefreshCallerPanels(false);
}
