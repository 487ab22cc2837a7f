#include "logic/state/main_root.h"

#include <algorithm>
#include <cctype>

#include "app/phone_text.h"
#include "logic/driver/phone_logic_parameters.h"
#include "logic/state/main_regions.h"

namespace Logic::StateImpl::Main {

namespace Driver = Phone::Driver;

namespace {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

}  // namespace

// State_

State_::State_(my_context ctx) : my_base(ctx) { outermost_context().SetRootState(this); }

State_::~State_() {
  outermost_context().SetRootState(nullptr);
  dialQueue.Clear();
}

sc::result State_::react(const Command::WantRecordingStart&) {
  // A recording request that no state took: the user interface hears of it all the same.
  NotifyRecordingToggled(true);
  return discard_event();
}

sc::result State_::react(const Command::WantStop&) {
  post_event(Command::WantRecordingStop());
  post_event(WantStop2());
  return discard_event();
}

sc::result State_::react(const WantStop2&) {
  post_event(Command::WantPlayStop());
  post_event(Command::SoundCardModeOff());
  return discard_event();
}

void State_::NotifyRecordingToggled(bool started) { outermost_context().GetObserver().OnRecordingToggled(started); }

// Disconnected and its offline regions

Disconnected::Disconnected(my_context ctx) : my_base(ctx) {
  IPhoneLogicObserver& observer = outermost_context().GetObserver();
  observer.OnDeviceStateChanged(IPhoneLogicObserver::DeviceDisconnected);
  observer.OnSelfPlaybackAvailable(true);
}

Disconnected::~Disconnected() { outermost_context().GetObserver().OnSelfPlaybackAvailable(false); }

OfflineRecordingOn::OfflineRecordingOn(my_context ctx) : my_base(ctx) {
  outermost_context().GetObserver().OnSelfCaptureActive(true);
}

OfflineRecordingOn::~OfflineRecordingOn() { outermost_context().GetObserver().OnSelfCaptureActive(false); }

sc::result OfflineRecordingOn::react(const Command::WantRecordingStop&) {
  post_event(Command::RecordingOff());
  return discard_event();
}

sc::result OfflineRecordingOn::react(const Command::ToggleRecording&) {
  post_event(Command::WantRecordingStop());
  return discard_event();
}

sc::result OfflinePlayOff::react(const Command::WantPlayStart&) {
  post_event(InternalCommand::SelfPlayOn());
  return discard_event();
}

OfflinePlayOn::OfflinePlayOn(my_context ctx) : my_base(ctx) {
  State_& root = context<State_>();
  root.musicId = outermost_context().GetObserver().OnSelfPlaybackActive(true);
  // Nothing could be played: end at once.
  if (root.musicId == 0) post_event(Event::MusicEnd());
}

OfflinePlayOn::~OfflinePlayOn() {
  context<State_>().musicId = outermost_context().GetObserver().OnSelfPlaybackActive(false);
}

// Connected

Connected::Connected(my_context ctx) : my_base(ctx) {
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&Connected::OnProbeTimer, this), kProbePeriodMs);
}

Connected::~Connected() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&Connected::OnProbeTimer, this));
}

int32_t Connected::OnProbeTimer() {
  outermost_context().GetCurrentDevice().Probe();
  return LogicTimerKeep;
}

void Connected::ReplayLineState(const Event::CallRegisterUploadEnd&) {
  const bool cut = outermost_context().TakeLineUseCutByDisconnect();
  if (lineUsed || handsetOffHook) {
    Event::SelfLineUse use;
    use.underWay = cut;
    post_event(use);
  } else if (parallelLineUsed) {
    if (outermost_context().IsLineUseParallel())
      post_event(Event::ParallelLineUse());
    else
      post_event(Event::SelfLineUse());
  }
}

// DataSyncing

DataSyncing::DataSyncing(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  machine.GetObserver().OnDeviceStateChanged(IPhoneLogicObserver::DeviceSynchronising);
  Driver::IDevice& device = machine.GetCurrentDevice();
  device.QueryState();
  device.SelectMode(0);
  // No device defines mode 1; it is asked for all the same and its answer is not read.
  device.SelectMode(1);
}

sc::result DataSyncing::react(const Event::StateSync& event) {
  Connected& connected = context<Connected>();
  switch (event.stateValue) {
    case 1:
      connected.lineUsed = true;
      break;
    case 2:
      connected.handsetOffHook = true;
      break;
    case 3:
      connected.parallelLineUsed = true;
      break;
    default:
      break;
  }
  return discard_event();
}

// The handset lifted takes the line over from the speaker; put down, it leaves the line to
// whatever else holds it.
sc::result DataSyncing::react(const Event::HandsetGet&) {
  Connected& connected = context<Connected>();
  connected.handsetOffHook = true;
  connected.speakerWithHandset = false;
  return discard_event();
}

sc::result DataSyncing::react(const Event::HandsetRelease&) {
  Connected& connected = context<Connected>();
  connected.handsetOffHook = false;
  connected.speakerWithHandset = false;
  return discard_event();
}

sc::result DataSyncing::react(const Event::ParallelLineUse&) {
  context<Connected>().parallelLineUsed = true;
  return discard_event();
}

sc::result DataSyncing::react(const Event::SelfLineUse&) {
  context<Connected>().lineUsed = true;
  return discard_event();
}

// The adapter took the line by itself (its hands-free key) or let it go after it reported its
// state: the program starts from what the adapter holds, not from the state it reported before,
// or it would start idle on a line held with nobody told.
sc::result DataSyncing::react(const Event::SelfLineGet&) {
  Connected& connected = context<Connected>();
  connected.lineUsed = true;
  if (connected.handsetOffHook) connected.speakerWithHandset = true;
  return discard_event();
}

sc::result DataSyncing::react(const Event::SelfLineRelease&) {
  Connected& connected = context<Connected>();
  connected.lineUsed = false;
  connected.speakerWithHandset = false;
  return discard_event();
}

// With the handset up the hands-free key adds the speaker to its call or takes it away again (the
// adapter reports only the speaker taking the line).
sc::result DataSyncing::react(const Command::HandFree&) {
  Connected& connected = context<Connected>();
  if (connected.handsetOffHook) connected.speakerWithHandset = !connected.speakerWithHandset;
  return discard_event();
}

// Nobody holds the line any more: whatever use of it was learnt so far has ended (a handset put
// back after the speaker left its call is reported by nothing else).
sc::result DataSyncing::react(const Event::LineIdle&) {
  Connected& connected = context<Connected>();
  connected.lineUsed = false;
  connected.handsetOffHook = false;
  connected.parallelLineUsed = false;
  connected.speakerWithHandset = false;
  return discard_event();
}

sc::result DataSyncing::react(const Event::CallRegisterUploadEnd& event) {
  return transit<Active>(&Connected::ReplayLineState, event);
}

DataSyncTimeoutDetect::DataSyncTimeoutDetect(my_context ctx) : my_base(ctx) {
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&DataSyncTimeoutDetect::OnTimeout, this),
                                          kTimeoutMs);
}

DataSyncTimeoutDetect::~DataSyncTimeoutDetect() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&DataSyncTimeoutDetect::OnTimeout, this));
}

int32_t DataSyncTimeoutDetect::OnTimeout() {
  post_event(Event::CallRegisterUploadEnd());
  return LogicTimerFinishedFlush;
}

// Active

Active::Active(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  const Connected& connected = this->context<Connected>();
  machines_ = machine.CreateActiveMachines(connected.handsetOffHook, connected.lineUsed, connected.speakerWithHandset);
  State_& root = this->context<State_>();
  root.active = this;
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x07F));
  machine.GetCurrentDevice().SyncClock();
  machine.GetObserver().OnDeviceStateChanged(IPhoneLogicObserver::DeviceActive);
  root.dialer = &machines_->GetHook();
  if (!root.dialQueue.empty()) {
    root.dialer->Dial(root.dialQueue);
    root.dialQueue.Clear();
  }
}

Active::~Active() {
  State& machine = outermost_context();
  State_& root = context<State_>();
  root.active = nullptr;
  root.dialer = nullptr;
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x040, 0x07F));
  machine.ShowLineState(IPhoneLogicObserver::LineInactive);
  number_.clear();
  text_.clear();
  // The Hook machine goes first, then the Incoming machine.
  machines_.reset();
}

sc::result Active::react(const Command::WantPlayStart&) {
  // During line use the request is for playback into the line: the flash region's state may be
  // offered the event first and must not take it away from the line-use states.
  if (outermost_context().IsStateActive<SelfLineUsing>()) return forward_event();
  post_event(InternalCommand::SelfPlayOn());
  return discard_event();
}

void Active::SetCallNumberFromParts(const NumberPartQueue& parts) {
  // What follows a flash is dialled on the line taken again after it: a call of its own, shown
  // then. The call now on the line keeps its number.
  std::string text;
  bool flash = false;
  // A number from a list is one of its own: once one continued the number, another (also one
  // queued behind it) goes into the call as digits.
  bool listNumber = false, ownList = false;
  for (const Phone::NumberPart& part : parts.parts()) {
    if ((flash = part.kind() == Phone::NumberPart::Flash)) break;
    if (part.kind() == Phone::NumberPart::FurtherPart && !parts.pcNumber()) {
      if ((ownList = listNumber || listJoined_)) break;
      listNumber = true;
    }
    text += part.text();
  }
  if ((flash || ownList) && text.empty()) return;
  // Digits the PC sends into a call whose number it dialled (the dial bar, a number from a list)
  // go to a voice menu or an extension: the call, its card and redial keep the number. (Keys typed
  // while the Dialer still dials that number go out behind it, as part of it; a number of its own,
  // from a list or an extension, never continues it.)
  const bool keys = std::all_of(parts.parts().begin(), parts.parts().end(),
                                [](const Phone::NumberPart& part) { return part.kind() == Phone::NumberPart::Digits; });
  if (!numberByPc_ || (pcDialOpen_ && keys && !parts.pcNumber())) {
    // A call that is talking has its number.
    const SelfLineUsing* use = state_cast<const SelfLineUsing*>();
    const bool talking = talkGoesOn_ || (use && use->talking);
    // (Keys dialled by hand before the PC's own number went out begin its number.)
    const bool onlyKeys = !numberByPc_ && number_ == text_;
    const bool names = !text.empty() && (number_.empty() || (parts.pcNumber() && onlyKeys));
    // A number the PC dials for a call of its own never continues another call's number, nor does
    // a number from a list sent into a call that talks: what of it the line carries goes into that
    // call as digits.
    if (!names && !number_.empty() && (parts.pcNumber() || (talking && !keys))) {
      ShowCallNumber();
      return;
    }
    const int32_t tagBefore = cardTag_;
    if (parts.tag() != 0) cardTag_ = parts.tag();
    if (names) {
      listJoined_ = false;
      numberByPc_ = pcDialOpen_ = true;
      pcDigitsSent_ = false;
      pcFrom_ = number_.size();
      pcSent_.clear();
      pcPrefixLast_ = false;
      // (What was queued behind the PC's number other than keys goes into the call as tones.)
      if (parts.pcNumber() && parts.pcNumberEnd() != 0) text.resize(std::min(text.size(), parts.pcNumberEnd()));
    }
    if (listNumber && !listJoined_) {
      listFrom_ = number_.size();
      listTagBefore_ = tagBefore;
    }
    number_ += UpperAnsiCopyOfAnsi(text);
    listJoined_ = listJoined_ || listNumber;
  }
  ShowCallNumber();
}

void Active::SetCallText(const std::string& text) {
  text_ = text;
  // Keys after a number the PC dialled go to a voice menu or an extension: the call, its card
  // and redial keep the number.
  if (!numberByPc_ && !StartsWithIgnoringCase(number_, text)) {
    cardTag_ = 0;
    number_ = text;
    listJoined_ = false;
  }
  ShowCallNumber();
}

void Active::KeepEndedUse(bool talking, bool dialling, const std::string& keys, std::optional<int64_t> keysWaitEndMs,
                          bool recordAsked) {
  // A number the hook cut off while the Dialer or the adapter still dialled it goes on as what
  // went out: the exchange connects that, and the wait for more keys follows as after any number.
  const bool pcDialCut = pcDialCut_ || (numberByPc_ && outermost_context().AreDigitsOnAdapter());
  const bool goesOnDialling = (dialling || pcDialCut) && !talking;
  // Its digits all went out: the exchange's wait for more runs from their end, whoever takes
  // the line again. (Digits still going out begin it when they end.)
  const std::optional<int64_t> digitsEnd = outermost_context().DigitsEndMs();
  // (Cut off in the pause after the outside-line prefix, it would have gone on with the number at
  // the pause's end: the wait runs from there. The exchange waits for more after a prefix too.)
  if (pcDialCut && !keysWaitEndMs && digitsEnd && !outermost_context().AreDigitsOnAdapter())
    keysWaitEndMs =
        *digitsEnd + (pcPrefixLast_ ? CurrentPhoneLogicParameters().outDialWait : 0) + WaitingInput::kNextInputWaitMs;
  endedUse_ = EndedUse{talking, goesOnDialling, number_, cardTag_, numberByPc_, keys, keysWaitEndMs};
  endedUse_.listJoined = listJoined_;
  // A number from a list the adapter still dials goes out only if the exchange holds the line
  // until its digits end (or the line is taken back): which, the line tells later. (A call never
  // shown talking has no entry to correct.)
  if (outermost_context().IsTalkShown() && listJoined_ && outermost_context().AreDigitsOnAdapter() && listFrom_ <= number_.size()) {
    endedUse_.listCutFrom = listFrom_;
    endedUse_.listCutTag = listTagBefore_;
  }
  endedUse_.recordAsked = goesOnDialling && recordAsked;
  pcDialCut_ = false;
}

void Active::EndedUseLineLetGo() {
  if (!endedUse_.listCutFrom) return;
  EndedUse& ended = endedUse_;
  ended.number.resize(*ended.listCutFrom);
  ended.cardTag = ended.listCutTag;
  ended.listJoined = false;
  ended.listCutFrom.reset();
  outermost_context().GetObserver().CorrectEndedCallNumber(ended.number, ended.cardTag);
}

void Active::PcDialDropped() {
  pcDialCut_ = pcDialCut_ || (numberByPc_ && !pcSent_.empty());
  if (!numberByPc_ || !pcDialOpen_) return;
  // Cut off after some of it went out: the line dialled that much, which is no longer the
  // number of the card it came from.
  if (!pcSent_.empty() && pcFrom_ + pcSent_.size() < number_.size() &&
      number_.compare(pcFrom_, pcSent_.size(), pcSent_) == 0) {
    number_.resize(pcFrom_ + pcSent_.size());
    cardTag_ = 0;
    // (Nor is it a number the PC dialled whole: what the line dials after it, while the exchange
    // still waits for more, goes on with it.)
    numberByPc_ = pcDialOpen_ = false;
    ShowCallNumber();
    return;
  }
  if (pcDigitsSent_) return;
  // (It stays the call's number until keys dialled on the line name it.)
  numberByPc_ = pcDialOpen_ = false;
}

void Active::ClearCallNumber() {
  cardTag_ = 0;
  number_.clear();
  text_.clear();
  numberByPc_ = pcDialOpen_ = listJoined_ = false;
  talkGoesOn_ = false;
  ShowCallNumber();
}

void Active::GoOnWithEndedUse(const Hook::ChainEvent::SelfLineUse&) {
  number_ = endedUse_.number;
  cardTag_ = endedUse_.cardTag;
  numberByPc_ = endedUse_.numberByPc;
  listJoined_ = endedUse_.listJoined;
  pcDialOpen_ = false;
  talkGoesOn_ = endedUse_.talking;
  // Keys on the call that goes on join those dialled on it before, as they would have.
  text_ = carriedKeys_ = endedUse_.keys;
  // Still being dialled: the talk begins when the wait for more keys would have ended anyway.
  carriedKeysWaitEndMs_ = endedUse_.dialling ? endedUse_.keysWaitEndMs : std::nullopt;
  endedUse_ = EndedUse();
  ShowCallNumber();
  GetIncoming().ProcessEvent(ChainEvent::CallGoesOn());
}

void Active::ShowCallNumber() { outermost_context().GetObserver().ShowCallNumber(number_, cardTag_, text_); }

}  // namespace Logic::StateImpl::Main
