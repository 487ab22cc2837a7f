/*
 * Keeps the log entry and the line recording of a call, from its first number to the saved result.
 * UpdateCallRegister makes the entry, StartCallRecording and StopCallRecording add parts to one
 * recording, and EndCall stops what still runs, finishes and saves. The first part goes into the
 * recording's own file, later ones into temporary files; a task joins them and reports to
 * OnJoinDone by window message, perhaps during the next call. The host and the objects behind the
 * services must outlive the keeper, whose destructor still finishes open joins through them.
 */
#include "mainwnd/call_record_keeper_impl.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/data_store.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/text.h"
#include "contacts/card_info.h"
#include "contacts/card_manager.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/rules/main_dialog_rules.h"
#include "media/lindro_center.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording.h"
#include "media/records/recording_manager.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/write_folder.h"
#include "shell/main_dialog_face.h"
#include "sms/sms_manager.h"
#include "sms/sms_send_center.h"
#include "ui/layout/list_pager.h"

namespace fs = std::filesystem;

namespace {

using platform::codepage::NativePath;

void RemoveFile(const std::wstring& path) { platform::paths::RemoveFileInFolder(NativePath(path)); }

}  // namespace

bool LindroCenterCallAudio::StartRecording(bool flag, const std::wstring& path) {
  return center_.StartRecording(flag, path);
}
void LindroCenterCallAudio::StopRecording() { center_.StopRecording(); }
int LindroCenterCallAudio::GetRecordError() const { return center_.GetRecordError(); }
int LindroCenterCallAudio::GetSoundLength(const std::wstring& path, int unit) {
  return center_.GetSoundLength(path, unit);
}

RecordingErrorNotice::RecordingErrorNotice(std::function<void(int code)> show) : show_(std::move(show)) {}

void RecordingErrorNotice::OnTimer(IMainDialogFace& face, int32_t code) {
  // Killed first so that it cannot fire again for the same error. open_ then drops a tick that
  // arrives while show_ is still running, as can happen when show_ opens a dialog with its own
  // event loop.
  face.KillTimer(facetimer::kRecordingError);
  if (open_ || !show_) return;
  open_ = true;
  show_(code);
  open_ = false;
}

CallRecordServices ProgramCallRecordServices() {
  static const Logic::SystemClock clock;
  static LindroCenterCallAudio audio(GetLindroCenter());
  CallRecordServices services;
  services.callLog = &GetCallRegisterManager();
  services.callLogEvents = &GetCallRegisterEvents();
  services.recordings = &GetRecordingManager();
  services.recordingEvents = &GetRecordingEvents();
  services.audio = &audio;
  services.clock = &clock;
  // The loop current at the time of the call, so call this on the thread that is to receive the
  // join results.
  services.loop = platform::msgwin::MessageLoop::Current();
  services.audioCat = &ProgramAudioCat;
  services.findCardById = [](uint32_t id) -> const CardInfo* { return GetCardManager().FindById(id); };
  services.findCardByNumber = [](const std::string& number) -> const CardInfo* {
    return GetCardManager().FindByNumber(number);
  };
  // The missed VIP call goes to the bound mobile through the SMS gateway.
  services.smsModuleOn = [] { return MainDialog() && MainDialog()->smsModuleOn(); };
  services.smsGatewayOpen = [] { return IsSmsGatewayOpen(); };
  services.submitSms = [](const std::wstring& mobile, const std::wstring& text) {
    GetSmsSendCenter().Submit(mobile, text);
    CLindroDlg::EnsureNetworkManager();
  };
  services.saveCallData = [] {
    // Only what is modified is written; a failure stays modified for the next save and is told
    // through the store.
    DataStore& store = DataStore::Instance();
    store.Save(CallRegisterManager::kSectionName);
    store.Save(RecordingManager::kSectionName);
    GetSmsManager().Save();
  };
  return services;
}

CallRecordKeeper::CallRecordKeeper(ICallRecordHost& host, CallRecordServices services)
    : host_(host), services_(std::move(services)) {
  window_ = std::make_unique<platform::msgwin::MessageWindow>(
      *services_.loop, [this](platform::msgwin::MessageId message, platform::msgwin::WParam wparam,
                              platform::msgwin::LParam lparam) -> platform::msgwin::LResult {
        if (message == kJoinDoneMessage) OnJoinDone(wparam, lparam == 1);
        return 0;
      });
}

CallRecordKeeper::~CallRecordKeeper() {
  window_.reset();  // results still to come are taken from the tasks below
  // OnJoinDone erases the entry it is given, which is what ends this loop. Wait holds the
  // destructor until the task is through, so closing may take as long as the join.
  while (!pending_.empty()) {
    const uintptr_t tag = pending_.begin()->first;
    const bool joined = pending_.begin()->second.task->Wait() == 1;
    OnJoinDone(tag, joined);
  }
}

CallRecordKeeperFactory CallRecordKeeper::Factory(std::function<CallRecordServices()> services) {
  return [services = std::move(services)](ICallRecordHost& host) -> std::unique_ptr<ICallRecordKeeper> {
    return std::make_unique<CallRecordKeeper>(host, services());
  };
}

int64_t CallRecordKeeper::Now() const { return services_.clock->NowMs(); }

// Runs the tick once more before killing the timer, so that its handler sees the state just set;
// callers therefore change their members first.
void CallRecordKeeper::LastStatusTick() {
  host_.Face().RunTimerNow(facetimer::kStatusTexts);
  host_.Face().KillTimer(facetimer::kStatusTexts);
}

// The argument is a copy taken ahead of the change; without a difference in type, card or number
// no notice goes out.
void CallRecordKeeper::AnnounceIfChanged(const CallRegister& before) {
  if (before.type != callRegister->type || before.cardId != callRegister->cardId ||
      std::string_view(before.Number()) != std::string_view(callRegister->Number()))
    services_.callLogEvents->Changed(callRegister);
}

void CallRecordKeeper::UpdateCallRegister(const std::string& number, int32_t type) {
  if (callRegister) {
    const CallRegister before = *callRegister;
    callRegister->type = static_cast<uint8_t>(type);
    callRegister->SetNumber(number, host_.CallCard());
    AnnounceIfChanged(before);
    return;
  }
  // A new call ends the time in which CorrectEndedCall may still change the previous entry.
  endedId_ = 0;
  callRegister = services_.callLog->AddRecord(AnsiToWide(number), static_cast<CallRegisterType>(type));
  // A card the host already has wins. Otherwise the card id on the new entry is tried, then the
  // number, and the host gets the result even when it is null.
  if (const CardInfo* card = host_.CallerCard()) {
    callRegister->cardId = static_cast<int32_t>(card->cardId);
  } else {
    const CardInfo* found = nullptr;
    if (services_.findCardById) found = services_.findCardById(static_cast<uint32_t>(callRegister->cardId));
    if (!found && services_.findCardByNumber) found = services_.findCardByNumber(number);
    host_.SetCallerCard(found);
  }
  host_.Face().ShowModule(kModuleHome);
}

void CallRecordKeeper::SetCallNumber(const std::string& number, const CardInfo* card) {
  if (!callRegister) return;
  const CallRegister before = *callRegister;
  callRegister->SetNumber(number, card);
  AnnounceIfChanged(before);
}

// Sets the start back by the longer of the recorded time and talkedMs. With 10 seconds in finished
// parts, 5 in the running one and a talkedMs of 12000, the call starts 15000 ms before now. A
// timer already running is left alone.
void CallRecordKeeper::StartCallTimer(int64_t talkedMs) {
  if (callStartMs != 0) return;
  const int64_t now = Now();
  int64_t elapsed = 0;
  if (callRecording) {
    elapsed = callRecording->duration;
    if (lineRecording) elapsed += Seconds(now - partStartMs);
  }
  callStartMs = now - std::max(elapsed * 1000, talkedMs);
  host_.Face().SetTimer(facetimer::kStatusTexts, 100);
  host_.Face().RunTimerNow(facetimer::kStatusTexts);
}

void CallRecordKeeper::StopCallTimer() {
  if (callStartMs == 0) return;
  if (callRegister) callRegister->duration = static_cast<uint16_t>(Seconds(Now() - callStartMs));
  callStartMs = 0;
  // The running-time display goes on while a part is still recorded; StopCallRecording ends it.
  if (lineRecording) {
    host_.Face().RunTimerNow(facetimer::kStatusTexts);
  } else {
    LastStatusTick();
  }
}

void CallRecordKeeper::OnLineRecordingChanged(bool on) {
  if (!on) {
    StopCallRecording();
    return;
  }
  if (!callRegister) return;
  StartCallRecording(callRegister->type == kCallMissed ? kRecordingMemo : kRecordingCall);
}

// Begins a recording or adds a part to the one there is. While a part is running only the type
// changes, so a message that the user takes over becomes a call recording without a break in the
// file.
void CallRecordKeeper::StartCallRecording(int32_t type) {
  RecordingManager& recordings = *services_.recordings;
  std::wstring part;
  if (!callRecording) {
    // Linked as it is made: a view that lists it at once names the caller.
    callRecording = recordings.AddRecording(static_cast<RecordingType>(type),
                                            callRegister ? static_cast<int32_t>(callRegister->id) : 0);
    callRecordingBeganAsMessage = type == kRecordingMemo;
    part = recordings.GetRecordingFilePath(*callRecording).ToWString();
    host_.Face().SetTimer(facetimer::kStatusTexts, 100);
    host_.Face().RunTimerNow(facetimer::kStatusTexts);
  } else {
    callRecording->type = static_cast<uint8_t>(type);
    if (lineRecording) return;
    part = recordings.MakeTempFileName().ToWString();
  }
  // The part is listed only after the recorder has started, so recordingParts stays empty until
  // something was recorded, and its first element is the recording's own file.
  if (!part.empty() && services_.audio->StartRecording(true, part)) {
    lineRecording = true;
    partStartMs = Now();
    host_.UpdateRecordButton();
    recordingParts.push_back(part);
    return;
  }
  recordError = services_.audio->GetRecordError();
  host_.Face().SetTimer(facetimer::kRecordingError, 1);
  if (recordingParts.empty()) {
    // Nothing recorded yet: the recording goes, by identity (another may have been added since).
    recordings.DeleteRecording(callRecording);
    callRecording = nullptr;
    callRecordingBeganAsMessage = false;
    if (callStartMs == 0) LastStatusTick();
  } else if (!part.empty()) {
    // A later part: the call keeps what it has; only the file the recorder may have begun goes.
    RemoveFile(part);
  }
}

void CallRecordKeeper::StopCallRecording() {
  if (!callRecording || !lineRecording) return;
  // Adds to the earlier parts: 30 and then 12 seconds give 42. This must come before partStartMs
  // is cleared, and lineRecording must be false before the host redraws its button from the state.
  callRecording->duration += Seconds(Now() - partStartMs);
  partStartMs = 0;
  lineRecording = false;
  host_.UpdateRecordButton();
  services_.audio->StopRecording();
  services_.callLog->LinkRecording(callRegister, callRecording);
  services_.recordings->MarkModified();
  services_.callLog->MarkModified();
  if (callStartMs == 0) LastStatusTick();
}

void CallRecordKeeper::EndCall() {
  if (!callRegister) return;
  services_.callLogEvents->Updated(callRegister);
  // Recording before timer: while the call timer runs, StopCallRecording leaves the status display
  // alone, and StopCallTimer, finding no part running, then sets the entry's duration and gives
  // the last tick.
  StopCallRecording();
  StopCallTimer();
  if (callRecording) FinishCallRecording();
  ReportMissedVip(*callRegister);
  endedId_ = callRegister->id;
  callRegister = nullptr;
  services_.recordings->MarkModified();
  services_.callLog->MarkModified();
  SaveCallData();
}

void CallRecordKeeper::CorrectEndedCall(const std::string& number, const CardInfo* card) {
  // (The user may have deleted it meanwhile.)
  CallRegister* entry = endedId_ != 0 && !callRegister ? services_.callLog->FindRecord(endedId_) : nullptr;
  if (!entry) return;
  const CallRegister before = *entry;
  entry->SetNumber(number, card);
  if (before.cardId == entry->cardId && std::string_view(before.Number()) == std::string_view(entry->Number())) return;
  services_.callLogEvents->Changed(entry);
  services_.callLog->MarkModified();
  SaveCallData();
}

void CallRecordKeeper::SaveCallData() {
  if (services_.saveCallData) services_.saveCallData();
}

void CallRecordKeeper::OnDeviceLost() {
  if (callRegister) {
    EndCall();
    return;
  }
  // EndCall does nothing without an entry, so a recording that runs without one is stopped and
  // finished here.
  StopCallRecording();
  StopCallTimer();
  if (callRecording) {
    FinishCallRecording();
    services_.recordings->MarkModified();
    SaveCallData();
  }
}

// Takes the recording and its parts out of the members first, so the next call can start its own
// while a join still runs. A single part needs no join and is completed at once.
void CallRecordKeeper::FinishCallRecording() {
  Recording* recording = callRecording;
  std::vector<std::wstring> parts = std::move(recordingParts);
  // A caller's message stays whatever its length, also when the user took the call over.
  const bool keepShort = std::exchange(callRecordingBeganAsMessage, false);
  callRecording = nullptr;
  recordingParts.clear();
  const std::wstring path = services_.recordings->GetRecordingFilePath(*recording).ToWString();
  if (parts.size() < 2 || path.empty()) {
    // Without the first part's file there is nothing to join onto: later parts stay as they are.
    const std::vector<std::wstring> later = parts.size() < 2 ? std::vector<std::wstring>{}
                                                               : std::vector<std::wstring>(parts.begin() + 1, parts.end());
    CompleteRecording(recording, path, later, keepShort);
    return;
  }
  // The join may take long: the window goes on, and the recording is completed when it is back.
  const uintptr_t tag = nextTag_++;
  PendingJoin& join = pending_[tag];
  // The id is kept, not the pointer: the recording may be deleted before the join is back, and
  // OnJoinDone looks it up anew.
  join.recordingId = static_cast<int32_t>(recording->id);
  join.path = path;
  join.laterParts.assign(parts.begin() + 1, parts.end());
  join.keepShort = keepShort;
  AudioCatFunction cat = services_.audioCat ? services_.audioCat() : AudioCatFunction{};
  join.task = std::make_unique<RecordingJoinTask>(std::move(cat), path + L".mp3", path, std::move(parts),
                                                  window_->port(), kJoinDoneMessage, tag);
}

// Runs for a window message or from the destructor. The entry leaves pending_ before the work
// starts, so a result is handled once and a tag already gone is ignored.
void CallRecordKeeper::OnJoinDone(uintptr_t tag, bool joined) {
  auto it = pending_.find(tag);
  if (it == pending_.end()) return;
  PendingJoin join = std::move(it->second);
  pending_.erase(it);
  join.task.reset();
  Recording* recording = services_.recordings->FindRecording(join.recordingId);
  if (!recording) {
    // Deleted while joining: the files of the recording go as the deletion would have taken them.
    if (joined) RemoveFile(join.path);
    for (const auto& part : join.laterParts) RemoveFile(part);
    return;
  }
  // After a failed join the later parts are passed on, to become recordings of their own.
  CompleteRecording(recording, join.path, joined ? std::vector<std::wstring>{} : join.laterParts, join.keepShort);
  // EndCall saved before the join was back, so the final length needs a save of its own.
  services_.recordings->MarkModified();
  services_.callLog->MarkModified();
  SaveCallData();
}

void CallRecordKeeper::CompleteRecording(Recording* recording, const std::wstring& path,
                                         const std::vector<std::wstring>& laterParts, bool keepShort) {
  // An unreadable file keeps the time counted while recording.
  const int length = path.empty() ? -1 : services_.audio->GetSoundLength(path, 1000);
  if (length >= 0) recording->duration = static_cast<uint32_t>(length);
  // Comes before the length check below, since KeepPartAsRecording reads the type and the call
  // from this recording, which the check may delete.
  for (const auto& part : laterParts) KeepPartAsRecording(*recording, part);

  // With a minimum of 5 seconds, 4 is deleted and 5 is kept; memos and recordings begun as one
  // stay at any length. Subscribers are told only of a recording that stays.
  if (!keepShort && recording->type != kRecordingMemo && recording->duration < CurrentSettings().sp_dwminrec) {
    services_.recordings->DeleteRecording(recording);
    return;
  }
  host_.NotifySubscribers(L"onPhoneRecordStop", {path, std::to_wstring(recording->duration)});
  services_.recordingEvents->Updated(recording);
}

// Gives a left-over part its own entry with the first part's type and call. The minimum length is
// not applied to it, and a part whose file is gone is passed over.
void CallRecordKeeper::KeepPartAsRecording(const Recording& first, const std::wstring& part) {
  std::error_code ec;
  if (!fs::exists(NativePath(part), ec)) return;
  RecordingManager& recordings = *services_.recordings;
  Recording* kept = recordings.AddRecording(static_cast<RecordingType>(first.type), first.callRegisterId);
  const std::wstring file = recordings.GetRecordingFilePath(*kept).ToWString();
  // Over the empty file reserved for it, as the recorder made it, or not at all.
  if (file.empty() ||
      !platform::paths::MoveFile(NativePath(part), NativePath(file), platform::paths::FolderRule::kPrivate)) {
    // The part stays where it is; the empty file reserved for it goes with its entry.
    recordings.DeleteRecording(kept);
    return;
  }
  const int length = services_.audio->GetSoundLength(file, 1000);
  kept->duration = length > 0 ? static_cast<uint32_t>(length) : 0;
  services_.recordingEvents->Updated(kept);
}

// The card is looked up by the entry's card id alone, so a missed caller without a VIP card under
// that id is not reported. An empty mobile number, an absent service or a closed gateway also ends
// it quietly.
void CallRecordKeeper::ReportMissedVip(const CallRegister& entry) {
  if (entry.type != kCallMissed) return;
  const CardInfo* card = services_.findCardById ? services_.findCardById(static_cast<uint32_t>(entry.cardId)) : nullptr;
  const std::string& mobile = CurrentSettings().sp_boundmobile;
  if (mobile.empty() || !services_.smsModuleOn || !services_.smsModuleOn()) return;
  if (!services_.smsGatewayOpen || !services_.smsGatewayOpen() || !services_.submitSms) return;
  if (!card || card->cardType != kCardVip) return;
  const std::wstring text =
      FillFormat(Translate("%s(%s) has called your fixed line"), {}, {card->name, WidenStoredNumber(entry.Number())});
  services_.submitSms(AnsiToWide(mobile), text);
}
