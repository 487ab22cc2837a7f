#include "logic/state/main_machine.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "logic/state/main_regions.h"

namespace Logic::StateImpl::Main {

namespace Driver = Phone::Driver;

State::State(IPhoneLogic& logic, ActiveMachinesFactory createActiveMachines)
    : StateBase(logic), createActiveMachines_(std::move(createActiveMachines)) {
  if (!createActiveMachines_) throw std::invalid_argument("Main machine: no factory of the Active state's machines");
  logic.AddEventObserver(this);
}

State::~State() {
  Terminate();
  GetLogic().KillTimer(LogicTimerCallback::Bind(&State::OnOwnFlashLimit, this));
  Stop();
  GetLogic().RemoveEventObserver(this);
}

void State::Start() {
  Stop();
  Restart();
}

void State::Stop() {
  IPhoneLogicObserver& observer = GetObserver();
  ShowLineState(IPhoneLogicObserver::LineInactive);
  observer.OnDeviceStateChanged(IPhoneLogicObserver::DeviceDisconnected);
  observer.OnSelfLineUsingChanged(false);
  observer.OnRecordableChanged(false);
  observer.OnLineRecordingChanged(false);
  observer.OnSelfCaptureAvailable(true);
  observer.OnSelfCaptureActive(false);
  observer.OnSelfPlaybackAvailable(true);
  observer.OnSelfPlaybackActive(false);
  observer.PlayFeatureSound(IPhoneLogicObserver::FeatureSoundStop);
}

void State::Flush() {
  StateBase::Flush();
  if (!std::exchange(flashReleaseExpected_, false)) return;
  // The flash's own release moves the flash on to wait for the line to be taken again.
  if (!IsStateActive<WaitingFlashLineIdle>()) return;
  // It never came: the hook was put down for good just before the flash, which will not be
  // reported on a line nobody holds. What waited for it goes, and so does whatever the adapter
  // itself still holds.
  ProcessEvent(InternalCommand::FlashCheckLineIdle());
  ProcessEvent(InternalCommand::FlashCheckLineIdle());
  HangUpCurrentDevice();
}

bool State::IsLineUseParallel() const {
  const Driver::DeviceCapability capability = GetCurrentDevice().GetCapability();
  return capability.hasHandset && !capability.hasIdleCapture;
}

bool State::OnDeviceEvent(const Driver::Event& event) {
  switch (event.code) {
    case Driver::EventConnect:
      digitsOnAdapter_ = 0;
      ProcessEvent(Event::Connect());
      return true;
    case Driver::EventDisconnect:
      digitsOnAdapter_ = 0;
      lineUseCutByDisconnect_ = IsStateActive<SelfLineUsing>();
      ProcessEvent(Event::Disconnect());
      return true;
    case Driver::EventReset:
      ProcessEvent(Event::Reset());
      return true;
    case Driver::EventHandsetGet:
      ProcessEvent(Event::HandsetGet());
      return true;
    case Driver::EventHandsetRelease:
      ProcessEvent(Event::HandsetRelease());
      FlashCheckRelease();
      return true;
    case Driver::EventSelfLineGet:
      ProcessEvent(Event::SelfLineGet());
      return true;
    case Driver::EventSelfLineRelease:
      // Only the synchronisation takes the release itself: it follows what the adapter holds.
      ProcessEvent(Event::SelfLineRelease());
      FlashCheckRelease();
      return true;
    case Driver::EventLineUse:
      if (IsLineUseParallel())
        ProcessEvent(Event::ParallelLineUse());
      else
        ProcessEvent(Event::SelfLineUse());
      return true;
    case Driver::EventLineIdle:
      // The exchange let the line go: digits still to dial went with the call.
      digitsOnAdapter_ = 0;
      if (Active* active = GetActiveState(); active && IsStateActive<SelfIdle>()) active->EndedUseLineLetGo();
      ProcessEvent(Event::LineIdle());
      return true;
    case Driver::EventNumberDialled:
      // Shown, but left for the Dialer to claim. (Keys pressed while the program's own flash has
      // the line let go never reach the exchange: they are no part of a number.)
      if (event.key.IsDialKey() && !ownFlashOnLine_) ProcessEvent(Event::NumberDialed(event.key));
      return false;
    case Driver::EventDialEnd:
      // Left for the Dialer; the end of the program's own flash is the Main machine's too. (The
      // adapter reports the end of digits it was given before the flash first.)
      if (digitsOnAdapter_ > 0) {
        // Digits that outlived their Dialer (the line let go and taken again while they went
        // out) were dialled until now: the wait that ends dialling counts from here.
        if (--digitsOnAdapter_ == 0) {
          digitsEndMs_ = GetLogic().NowMs();
          if (Active* active = GetActiveState()) active->EndedUseDigitsGoOn();
          if (IsStateActive<WaitingNextInput>()) ProcessEvent(InternalEvent::AdapterDigitsEnded());
        }
      } else if (ownFlashOnLine_) {
        OwnFlashEnded();
      }
      return false;
    case Driver::EventKey:
      return TranslateKey(event.key);
    case Driver::EventIncomingRing:
      ProcessEvent(Event::IncomingRing());
      return true;
    case Driver::EventPeerHangUp:
      // The far end left the call the hook just ended: taken again before the exchange let it go,
      // there is no call to go on with.
      if (Active* active = GetActiveState(); active && IsStateActive<SelfIdle>()) active->EndedUseOver();
      ProcessEvent(Event::PeerHangUp());
      return true;
    case Driver::EventStateSync:
      ProcessEvent(Event::StateSync(event.stateValue));
      return true;
    case Driver::EventCallRegisterUpload:
      ProcessEvent(Event::CallRegisterUpload());
      return true;
    case Driver::EventCallRegisterUploadEnd:
      ProcessEvent(Event::CallRegisterUploadEnd());
      return true;
    case Driver::EventHandsFreeSwitched:
      if (event.flag) {
        ProcessEvent(Event::SelfCaptureOn());
        ProcessEvent(Event::SelfPlaybackOn());
      } else {
        ProcessEvent(Event::SelfPlaybackOff());
        ProcessEvent(Event::SelfCaptureOff());
      }
      return true;
    case Driver::EventLineCaptureSwitched:
      if (event.flag)
        ProcessEvent(Event::LineCaptureOn());
      else
        ProcessEvent(Event::LineCaptureOff());
      return true;
    default:
      return false;
  }
}

void State::FlashCheckRelease() {
  if (ownFlashOnLine_ && IsStateActive<WaitingFlashLineIdle>()) ownFlashReleased_ = true;
  // Once the flash's own release is in, a person putting the handset down or the line let go
  // while the flash is still on the line drops nothing: the line may still be held (the speaker
  // with the handset), and who holds it is known when the flash is over.
  if (ownFlashOnLine_ && IsStateActive<WaitingFlashLineUse>()) return;
  ProcessEvent(InternalCommand::FlashCheckLineIdle());
}

void State::OwnFlashStarted() {
  ++ownFlashes_;
  ownFlashOnLine_ = true;
  ownFlashReleased_ = false;
  GetLogic().SetTimer(LogicTimerCallback::Bind(&State::OnOwnFlashLimit, this), kOwnFlashLimitMs);
}

void State::OwnFlashEnded() {
  ownFlashOnLine_ = false;
  ownFlashReleased_ = false;
  GetLogic().KillTimer(LogicTimerCallback::Bind(&State::OnOwnFlashLimit, this));
  const Active* active = GetActiveState();
  if (!active || !IsStateActive<WaitingFlashLineUse>()) return;
  IHookMachine& hook = active->GetHook();
  // The handset never let go of the line, and nothing took it back after the flash (a hang-up
  // meanwhile let the speaker's part go): the line the flash gave back is the handset's, and the
  // number goes out on it.
  if (!hook.IsSelfLineUsing() && hook.IsHandsetReportedUp()) {
    GetLogic().GetDeviceLink().PostDeviceEvent(Driver::Event(Driver::EventHandsetGet, false));
    return;
  }
  // Nobody holds the line after the flash: what waited to be dialled on it goes.
  if (!hook.IsSelfLineUsing()) {
    ProcessEvent(InternalCommand::FlashCheckLineIdle());
    return;
  }
  // Somebody took it while the line use before the flash still waited for the flash's idle line
  // (the speaker beside the handset on a device that hears the line): its line use begins now,
  // and the number goes out on it.
  if (IsStateActive<SelfIdle>()) ProcessEvent(Hook::ChainEvent::SelfLineUse());
}

void State::GiveUpFlashDial() {
  if (!ownFlashOnLine_ && !IsFlashing()) return;
  flashQueue_.Clear();
  // Handed already to a line taken during the flash (the handset lifted then), it has not begun:
  // it goes too.
  Active* active = GetActiveState();
  if (!active || !active->GetHook().IsDialWaiting()) return;
  Dial(NumberPartQueue::MakeSingle(Phone::NumberPart(Phone::NumberPart::Clear, "")));
  active->PcDialDropped();
}

int32_t State::OnOwnFlashLimit() {
  // Over by now, whatever the adapter still had to report.
  digitsOnAdapter_ = 0;
  if (ownFlashOnLine_) OwnFlashEnded();
  return LogicTimerFinishedFlush;
}

bool State::TranslateKey(const Driver::DeviceKey& key) {
  if (key.IsDialKey()) {
    ProcessEvent(Command::NumberInput(key));
    return true;
  }
  switch (key.code()) {
    case Driver::KeyDeleteLast:
      ProcessEvent(Command::NumberDelete());
      return true;
    case Driver::KeyHandsFree:
      ProcessEvent(Command::HandFree());
      return true;
    case Driver::KeyToggleSoundCard:
      ProcessEvent(Command::ToggleHandsetSoundCardMode());
      return true;
    case Driver::KeyToggleSoundCardOrStop:
      ProcessEvent(Command::ToggleHandsetSoundCardModeOrStop());
      return true;
    case Driver::KeyStop:
      ProcessEvent(Command::WantStop());
      return true;
    case Driver::KeyToggleRecording:
      ProcessEvent(Command::ToggleRecording());
      return true;
    default:
      return false;
  }
}

bool State::OnCommand(const PhoneLogicCommand& command) {
  switch (command.code) {
    case CommandStartListening:
      ProcessEvent(Command::StartListening());
      return true;
    case CommandMusicEnd:
      // The end of an earlier sound must not end the one playing now.
      if (root_ && command.argument == root_->musicId) ProcessEvent(Event::MusicEnd());
      return true;
    case CommandIncomingShortMessage:
      ProcessEvent(Event::IncomingShortMessage());
      return true;
    case CommandRecordingBegin:
      ProcessEvent(Event::RecordingBegin());
      return true;
    case CommandRecordingEnd:
      ProcessEvent(Event::RecordingEnd());
      return true;
    case CommandPlayBegin:
      ProcessEvent(Event::PlayBegin());
      return true;
    case CommandPlayEnd:
      ProcessEvent(Event::PlayEnd());
      return true;
    case CommandDialFinished:
      ProcessEvent(Event::DialFinished());
      return true;
    case CommandToggleRecording:
      ProcessEvent(Command::ToggleRecording());
      return true;
    case CommandWantRecordingStart:
      ProcessEvent(Command::WantRecordingStart());
      return true;
    case CommandWantRecordingStartEnded:
      ProcessEvent(Command::WantRecordingStartEnded());
      return true;
    case CommandWantRecordingStop:
      ProcessEvent(Command::WantRecordingStop());
      return true;
    case CommandWantPlayStart:
      ProcessEvent(Command::WantPlayStart());
      return true;
    case CommandWantPlayStop:
      ProcessEvent(Command::WantPlayStop());
      return true;
    case CommandRecordingOn:
      ProcessEvent(Command::RecordingOn());
      return true;
    case CommandRecordingOff:
      ProcessEvent(Command::RecordingOff());
      return true;
    case CommandSoundCardModeOn:
      ProcessEvent(Command::SoundCardModeOn());
      return true;
    case CommandSoundCardModeOff:
      ProcessEvent(Command::SoundCardModeOff());
      return true;
    case CommandToggleMusicMode:
      ProcessEvent(Command::ToggleMusicMode());
      return true;
    default:
      return false;
  }
}

bool State::Dial(const NumberPartQueue& parts) {
  if (!root_) return false;
  if (root_->dialer) return root_->dialer->Dial(parts);
  root_->dialQueue.Append(parts);
  return false;
}

bool State::IsActive() const { return GetActiveState() != nullptr; }
bool State::IsLineIncoming() const { return root_ && root_->lineIncoming; }
bool State::IsSelfLineUsing() const { return root_ && root_->selfLineUsing; }
bool State::IsSelfUsing() const { return root_ && root_->selfUsing; }
bool State::IsFlashing() const { return root_ && root_->flashing; }

bool State::IsHandsetOffHook() const {
  const Active* active = GetActiveState();
  return active && active->GetHook().IsHandsetOffHook();
}

bool State::IsBothOffHook() const {
  const Active* active = GetActiveState();
  return active && active->GetHook().IsBothOffHook();
}

bool State::IsLineReleasing() const {
  const Active* active = GetActiveState();
  return active && active->GetHook().IsLineReleasing();
}

bool State::IsFlashDialWaiting() const {
  const Active* active = GetActiveState();
  return active && active->GetHook().IsFlashDialWaiting();
}

bool State::IsDetectingFlash() const {
  const Active* active = GetActiveState();
  return active && active->GetHook().IsDetectingFlash();
}

bool State::IsPcDialDroppedByRelease() const {
  const Active* active = GetActiveState();
  return active && active->GetHook().IsPcDialDroppedByRelease();
}

int64_t State::TalkBeganAgoMs(int64_t nowMs) const {
  const Active* active = GetActiveState();
  const std::optional<int64_t> from = active ? active->talkFrom() : std::nullopt;
  return from ? std::max<int64_t>(0, nowMs - *from) : 0;
}

bool State::IsTalkFoundUnderWay() const {
  const Active* active = GetActiveState();
  return active && active->IsTalkFoundUnderWay();
}

Active* State::GetActiveState() const { return root_ ? root_->active : nullptr; }

void State::DigitsSent(const std::string& text, bool ofNumber) {
  ++digitsOnAdapter_;
  digitsEndMs_.reset();
  ++digitsSent_;
  if (Active* active = GetActiveState()) active->PcDigitsSent(text, ofNumber);
}

void State::DialerDropped() {
  if (Active* active = GetActiveState()) active->PcDialDropped();
}

void State::SetCallNumberFromParts(const NumberPartQueue& parts) {
  if (Active* active = GetActiveState()) active->SetCallNumberFromParts(parts);
}

void State::HangUpCurrentDevice() { GetCurrentDevice().HangUp(); }

std::unique_ptr<IActiveMachines> State::CreateActiveMachines(bool handsetOffHook, bool lineUsed,
                                                             bool speakerWithHandset) {
  std::unique_ptr<IActiveMachines> machines =
      createActiveMachines_(GetLogic(), *this, handsetOffHook, lineUsed, speakerWithHandset);
  if (!machines) throw std::logic_error("Main machine: the Active state's machines were not built");
  return machines;
}

void State::unconsumed_event(const boost::statechart::event_base& event) {
  if (droppedEventTap_) droppedEventTap_(event);
}

}  // namespace Logic::StateImpl::Main
