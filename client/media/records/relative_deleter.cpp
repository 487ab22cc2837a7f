/*
 * Deletes call-log entries or recordings one by one within a batch, and settles for each whether
 * its linked counterpart goes too. One deleter object serves one batch: it is built with the item
 * count, then Delete is called for each item. The first Delete asks about the whole batch, and the
 * answers are kept in the object for the items that follow. A refusal travels inside as a thrown
 * Cancel and leaves Delete as false. The caller must stop at that false, because the batch
 * question is not put again and a further Delete would go ahead.
 */
#include "media/records/relative_deleter.h"

#include <cstdio>
#include <iterator>

#include "app/common_helpers.h"
#include "app/datetime.h"
#include "app/language.h"
#include "app/password_gates.h"
#include "media/records/call_log_cards.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_manager.h"

namespace {

// The count put in place of "%d"; the translated text is never used as a format.
std::wstring WithCount(TextId messageId, int count) {
  std::wstring text = Translate(messageId);
  // Only the first "%d" is replaced; a translation without one is shown unchanged, with no count.
  const size_t at = text.find(L"%d");
  if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(count));
  return text;
}

std::wstring ShortDateTime(const DateTimeInfo& time) {
  wchar_t text[32];
  // Two digits per field, year first: 5 March 2024, 9:07 becomes "24-03-05 09:07".
  std::swprintf(text, std::size(text), L"%02d-%02d-%02d %02d:%02d", time.year % 100, time.month, time.day, time.hour,
                time.minute);
  return text;
}

// The question about a partner: the question, an empty line and the three lines that show it.
std::wstring PartnerQuestion(TextId question, const std::wstring& name, const DateTimeInfo& time, uint32_t duration) {
  std::wstring text = Translate(question) + L"\n\n";
  // The leading spaces pad each label to 17 characters and are part of the text given to
  // Translate, so changing them changes the lookup too.
  text += Translate(" FullName/Phone: ") + name + L"\n";
  text += Translate("      Date/Time: ") + ShortDateTime(time) + L"\n";
  text += Translate("       Duration: ") + FormatDuration(duration) + L"\n";
  return text;
}

// Asks for the whole batch, unless the phone is busy or there is nothing to delete.
int ConfirmBatch(const PhoneIdleCheck& ensurePhoneIdle, int count, TextId question, PromptParent parent) {
  // An empty callback counts as a busy phone. Each of these cases gives Cancel without opening a
  // box, so the batch ends as if the user had refused.
  if (!ensurePhoneIdle || !ensurePhoneIdle() || count < 1) return msgbox::kIdCancel;
  return ShowMessageBox(parent, WithCount(question, count), Translate("Delete"),
                        msgbox::kOkCancel | msgbox::kIconWarning | msgbox::kDefButton2);
}

}  // namespace

// ---- the batch ----

RelativeDeleter::RelativeDeleter(int32_t primaryItem, int32_t relatedItem, PromptParent parent)
    : parent_(parent), primaryItem_(primaryItem), relatedItem_(relatedItem) {}

RelativeDeleter::~RelativeDeleter() { decision_.reset(); }

void RelativeDeleter::BeginDelete() {
  if (askedOnce_) return;
  // Set before the box opens, so the question comes up at most once per object, whatever the
  // answer.
  askedOnce_ = true;
  const int answer = ConfirmDelete();
  if (answer == msgbox::kIdCancel || answer == msgbox::kIdNo) throw Cancel();
  if (!CheckModuleAccess(parent_, primaryItem_, std::wstring())) throw Cancel();
}

bool RelativeDeleter::ShouldDeleteRelated() {
  // An empty decision_ differs from both values, so the first linked item asks. Only the "to all"
  // answers last: with five linked items, Yes and then No to all means two questions, and the last
  // three keep their counterparts.
  if (decision_ != msgbox::kIdYesToAll && decision_ != msgbox::kIdNoToAll) decision_ = AskDeleteRelated();
  switch (*decision_) {
    case msgbox::kIdOk:
    case msgbox::kIdYes:
    case msgbox::kIdYesToAll:
      // Access to the related kind is checked at the first yes and remembered; a refusal cancels
      // before the current item is touched.
      if (!relatedGranted_) {
        if (!CheckModuleAccess(parent_, relatedItem_, std::wstring())) throw Cancel();
        relatedGranted_ = true;
      }
      return true;
    case msgbox::kIdCancel:
      throw Cancel();
    // No, No to all and any unexpected code keep the counterpart.
    default:
      return false;
  }
}

// ---- call-log entries ----

CallRegisterDeleter::CallRegisterDeleter(int count, PhoneIdleCheck ensurePhoneIdle, CallRegisterManager& callLog,
                                         PromptParent parent)
    : RelativeDeleter(kOperationDeleteCallRegisters, kOperationDeleteRecording, parent),
      count_(count),
      ensurePhoneIdle_(std::move(ensurePhoneIdle)),
      callLog_(callLog) {}

bool CallRegisterDeleter::Delete(CallRegister* record) {
  current_ = record;
  // The questions run a nested loop in which the call log may be dropped and loaded again: the
  // entry is then looked up again by its id, and skipped (true) when it is gone.
  const uint32_t id = record ? record->id : 0;
  uint64_t drops = callLog_.DropCount();
  auto stillThere = [&] {
    if (record && callLog_.DropCount() != drops) {
      // The new count becomes the baseline, so the second call looks the entry up again only after
      // a further drop. current_ moves along with record because AskDeleteRelated reads it.
      drops = callLog_.DropCount();
      record = current_ = callLog_.FindRecord(id);
      return record != nullptr;
    }
    return true;
  };
  bool withRecording = false;
  try {
    BeginDelete();
    if (!stillThere()) return true;
    // An entry with recordingId 0 goes without the second question.
    withRecording = record && record->recordingId != 0 && ShouldDeleteRelated();
    if (!stillThere()) return true;
  } catch (const Cancel&) {
    return false;
  }
  // Counted only when there was a recording to go.
  const bool recordingThere = withRecording && callLog_.GetRecording(record->recordingId) != nullptr;
  if (callLog_.DeleteRecord(record, withRecording)) {
    ++deletedCount_;
    if (recordingThere) ++relatedDeletedCount_;
  }
  // True even when DeleteRecord failed: the entry is just not counted, and false is left to mean
  // cancelled.
  return true;
}

int CallRegisterDeleter::ConfirmDelete() {
  return ConfirmBatch(
      ensurePhoneIdle_, count_,
      MessageId("Are you sure to delete these call history\nThis operation is undoable?\n(%d call history at total)"),
      parent_);
}

int CallRegisterDeleter::AskDeleteRelated() {
  const std::wstring text =
      PartnerQuestion(MessageId("A recording is found associative with this call history, do you want to delete the "
                                "associative recording too?"),
                      CallRegister::GetDisplayName(current_, true, false), current_->time, current_->duration);
  return ShowMessageBox(parent_, text, Translate("Notice"),
                        msgbox::kYesAllNoAllCancel | msgbox::kIconQuestion | msgbox::kDefButton3);
}

// ---- recordings ----

RecordingDeleter::RecordingDeleter(int count, PhoneIdleCheck ensurePhoneIdle, RecordingManager& recordings,
                                   CallRegisterManager& callLog, PromptParent parent)
    : RelativeDeleter(kOperationDeleteRecording, kOperationDeleteCallRegisters, parent),
      count_(count),
      ensurePhoneIdle_(std::move(ensurePhoneIdle)),
      recordings_(recordings),
      callLog_(callLog) {}

bool RecordingDeleter::Delete(Recording* recording) {
  current_ = recording;
  // Cleared for each item, so the previous recording's call cannot be taken for this one's.
  linked_ = nullptr;
  if (recording && recording->callRegisterId > 0) {
    CallRegister* entry = callLog_.FindRecord(static_cast<uint32_t>(recording->callRegisterId));
    // A stale link must not take an unrelated call, nor through it another recording.
    if (entry && entry->recordingId == static_cast<int32_t>(recording->id)) linked_ = entry;
  }
  bool withCall = false;
  try {
    BeginDelete();
    withCall = linked_ && ShouldDeleteRelated();
  } catch (const Cancel&) {
    return false;
  }
  if (withCall) {
    // Deleting the entry deletes its recording, this one.
    callLog_.DeleteRecord(linked_, true);
    ++deletedCount_;
    ++relatedDeletedCount_;
  } else {
    recordings_.DeleteRecording(recording);
    if (recording) ++deletedCount_;
  }
  return true;
}

int RecordingDeleter::ConfirmDelete() {
  return ConfirmBatch(
      ensurePhoneIdle_, count_,
      MessageId("Are you sure to delete these records?\n(%d items)\nWarning: This operation is undoable"), parent_);
}

int RecordingDeleter::AskDeleteRelated() {
  const std::string number(linked_->Number());
  std::wstring shown = number.empty() ? Translate("Unknown Number") : WidenStoredNumber(number);
  const CardInfo* card = call_log_cards::FindById(linked_->cardId);
  // The card id stored in the entry wins; the number is tried only when that finds nothing and
  // there is a number to look up.
  if (!card && !number.empty()) card = call_log_cards::FindByNumber(number);
  if (card) shown = FormatNameWithNumber(call_log_cards::NameOf(*card), shown);
  const std::wstring text = PartnerQuestion(MessageId("A call register is found associative with this recording, do "
                                                      "you want to delete the associative call register "
                                                      "too?"),
                                            shown, current_->time, linked_->duration);
  return ShowMessageBox(parent_, text, Translate("Notice"),
                        msgbox::kYesAllNoAllCancel | msgbox::kIconWarning | msgbox::kDefButton3);
}
