/*
 * Turns call and recording times, missed calls and a waiting dial into translated lines and hands
 * them to the main window's displays. UpdateStatusTexts makes one whole pass: gather the inputs,
 * compute the texts from them alone, keep the result, then distribute it. A pass follows each
 * call-log change through the connection made in the constructor; in between, the shown times
 * advance only when it is called.
 */
#include "mainwnd/status_texts.h"

#include <utility>

#include "app/datetime.h"
#include "app/language.h"
#include "app/signals.h"
#include "app/text.h"
#include "mainwnd/call_record_keeper.h"
#include "mainwnd/caller_display.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording.h"
#include "shell/main_dialog_face.h"
#include "ui/label.h"
#include "ui/layout/list_pager.h"

namespace {

// Whole seconds, rounded down: 2999 ms gives 2. A start at or after now gives 0, so a clock set
// back cannot wrap the unsigned result.
uint32_t SecondsSince(int64_t nowMs, int64_t startMs) {
  return nowMs > startMs ? static_cast<uint32_t>((nowMs - startMs) / 1000) : 0;
}

}  // namespace

StatusTexts ComputeStatusTexts(const StatusTextInputs& in) {
  StatusTexts texts;
  if (in.callStartMs != 0 || in.lineRecording) {
    if (in.callStartMs != 0)
      texts.talking = FillFormat(Translate("Talking [%s]"), {}, {FormatDuration(SecondsSince(in.nowMs, in.callStartMs))});
    // The finished parts count too: 40 stored seconds and a part begun 5500 ms ago show 45
    // seconds.
    if (in.lineRecording)
      texts.recording = FillFormat(Translate("Recording [%s]"), {},
                                   {FormatDuration(in.recordedSeconds + SecondsSince(in.nowMs, in.partStartMs))});
    if (texts.talking.empty())
      texts.combined = texts.recording;
    else if (!texts.recording.empty())
      texts.combined = FillFormat(Translate("%s, %s"), {}, {texts.talking, texts.recording});
    else
      texts.combined = texts.talking;
  } else if (in.unseenMissed != 0) {
    texts.missed =
        FillFormat(TranslatePlural("%d missed calls", "%d missed calls", in.unseenMissed), {in.unseenMissed});
  }
  // Filled whatever the branches above did; LabelText ranks it below the running times and above
  // the missed calls.
  if (!in.waitingDial.empty())
    texts.waiting = FillFormat(Translate("Waiting to dial %s"), {}, {AnsiToWide(in.waitingDial)});
  return texts;
}

StatusTextInputs CurrentStatusTextInputs(const ICallRecordKeeper* keeper, const Logic::IClock& clock,
                                         uint32_t unseenMissed) {
  StatusTextInputs in;
  in.nowMs = clock.NowMs();
  in.unseenMissed = unseenMissed;
  // Without a keeper the times stay 0, which leads ComputeStatusTexts to the missed calls.
  if (keeper) {
    in.callStartMs = keeper->CallStartMs();
    in.lineRecording = keeper->IsLineRecording();
    in.partStartMs = keeper->PartStartMs();
    if (const Recording* recording = keeper->GetCallRecording()) in.recordedSeconds = recording->duration;
  }
  return in;
}

StatusTextPresenter::StatusTextPresenter(IMainDialogFace& face, CLabel* label, const Logic::IClock& clock,
                                         KeeperSource keeper, CallRegisterEvents& callLogEvents)
    : face_(face), label_(label), clock_(clock), keeper_(std::move(keeper)) {
  // The scoped connection ends with the presenter, so the captured pointer is not called
  // afterwards.
  changed_ = callLogEvents.Changed.connect([this](const CallRegister* entry) { OnCallRegisterChanged(entry); });
}

void StatusTextPresenter::SetSlotLabel(int slot, CLabel* label) {
  if (slot >= 0 && slot < static_cast<int>(slotLabels_.size())) slotLabels_[static_cast<size_t>(slot)] = label;
}

void StatusTextPresenter::UpdateStatusTexts() {
  // The keeper is asked for anew on each pass, so no pointer to it is held between passes.
  StatusTextInputs inputs =
      CurrentStatusTextInputs(keeper_ ? keeper_() : nullptr, clock_, CallRegisterManager::UnseenMissedCount);
  if (waitingDial_) inputs.waitingDial = waitingDial_();
  texts_ = ComputeStatusTexts(inputs);
  if (label_) {
    label_->SetText(texts_.LabelText());
    label_->SetLinkCursor(texts_.HandCursor());
  }
  for (int slot = 0; slot < IMainDialogFace::kCallerPanelSlots; ++slot) {
    if (ICallerDisplay* panel = face_.CallerPanel(slot)) panel->SetStatusTexts(texts_.talking, texts_.recording);
    // A QPointer turns null when its label is deleted, so a closed view's slot is skipped. During
    // a call the missed text is empty, which clears the label.
    if (CLabel* label = slotLabels_[static_cast<size_t>(slot)]) {
      label->SetText(texts_.missed);
      label->SetLinkCursor(!texts_.missed.empty());
    }
  }
  if (ICallerDisplay* popup = face_.CallerPopup()) popup->SetStatusTexts(texts_.talking, texts_.recording);
}

void StatusTextPresenter::OnCallRegisterChanged(const CallRegister*) { UpdateStatusTexts(); }
