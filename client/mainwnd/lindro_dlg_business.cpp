// The main window's side of the business assistant: the reminder thread's start and stop, and the
// box of a due reminder with its tone.
#include "batch/reminder_due.h"
#include "mainwnd/busi_notify_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "media/lindro_center.h"
#include "media/records/ring_tone_library.h"

namespace {

// The reminder's tone lives in tone category 2, "Schedule Reminder Tone".
constexpr int kReminderToneCategory = 2;

}  // namespace

void CLindroDlg::StartReminderThread() {
  if (switches_.service && services_.windows.startReminders) services_.windows.startReminders(messages().id());
}

void CLindroDlg::StopReminderThread() {
  if (services_.windows.stopReminders) services_.windows.stopReminders();
}

void CLindroDlg::OnReminderDue(std::unique_ptr<MessagePayload> payload) {
  const auto* due = dynamic_cast<const ReminderDuePayload*>(payload.get());
  if (!due || shuttingDown_) return;
  const CalendarInfo& record = due->record;
  LindroCenter* center = services_.audioCenter ? services_.audioCenter() : nullptr;
  bool played = false;
  if (record.playTone && !IsPhoneBusy()) {
    if (center) center->StopPlaying();
    const RingToneLibrary* tones = services_.ringTones ? services_.ringTones() : nullptr;
    if (tones) {
      const PathBuffer file = tones->ResolveSoundFile(kReminderToneCategory, AnsiFieldText(record.tone));
      played = !file.IsEmpty() && PlayFileToHandset(file.ToWString());
    }
  }
  if (services_.reminderBox) {
    services_.reminderBox(record);
  } else {
    CBusiNotifyDlg box;
    box.record = &record;
    RegisterDialog(&box);
    box.exec();
    UnregisterDialog(&box);
  }
  if (played && center && !IsPhoneBusy()) center->StopPlaying();
  // The copy goes with the payload.
}
