/*
 * Asks for a new recording name until one is accepted or the user cancels, then moves the file and
 * stores the name. The checks work on a copy of the recording, so the real one changes only after
 * the move has succeeded. The dialog and the move come in as functions from the caller.
 */
#include "media/dialogs/recording_rename.h"

#include <memory>

#include "app/data_store.h"
#include "app/language.h"
#include "app/paths.h"
#include "app/signals.h"
#include "media/records/recording.h"
#include "media/records/recording_manager.h"
#include "media/records/ring_tone_library.h"

bool MoveRecordingFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveOrCopyItem(from, to, ItemTransfer::Move, false);
}

// The loop ends on a cancel, a missing file or success; other refusals show a message and ask
// again.
bool RenameRecordingFile(RecordingManager& recordings, Recording& recording, const std::wstring& shownName,
                         PromptParent parent, const RecordingRenameServices& services) {
  auto refuseText = [parent](TextId caption, const std::wstring& text) {
    ShowMessageBox(parent, text, Translate(caption), msgbox::kOk | msgbox::kIconError);
  };
  auto refuse = [&](TextId caption, TextId text) { refuseText(caption, Translate(text)); };
  for (;;) {
    // Without an ask function the result is the same as a cancel.
    const std::optional<std::wstring> answer = services.ask ? services.ask(shownName) : std::nullopt;
    if (!answer) return false;
    std::wstring name = *answer;
    // Everything from the first dot goes: "memo.v2.mp3" becomes "memo", while ".mp3" becomes empty
    // and is refused.
    if (const size_t dot = name.find(L'.'); dot != std::wstring::npos) name.erase(dot);
    if (name.empty()) {
      refuse(MessageId("Error"), MessageId("Cannot contains . in filename"));
      continue;
    }
    // A separator would move the file out of the folder, where the list no longer finds it.
    if (!IsBareFileName(name)) {
      refuse(MessageId("Error"), MessageId("The recording name cannot contain / or \\"));
      continue;
    }
    // The name is kept in the ANSI code page: a character it cannot hold would come back as "?".
    if (const std::wstring refusal = AnsiFieldRefusal(name); !refusal.empty()) {
      refuseText(MessageId("Error"), refusal);
      continue;
    }
    Recording renamed = recording;
    renamed.SetCustomName(name);
    // Read back from the copy, so the checks and the file name use the name as the recording keeps
    // it.
    const std::wstring customName = renamed.GetCustomName();
    // Another recording holding the name as its own would resolve to the same file.
    bool held = !recordings.FindInRecordingFolders(customName).IsEmpty();
    // This also catches a name whose file was not found in the folders. The recording itself is
    // skipped.
    for (const auto& other : recordings.Recordings())
      if (other.get() != &recording && other->HasCustomName() && other->GetCustomName() == customName) held = true;
    if (held) {
      refuse(MessageId("Error"), MessageId("The recording name exists already"));
      continue;
    }
    // No other name could help when the file is missing, so this gives up instead of asking again.
    const PathBuffer old = recordings.GetRecordingFilePath(recording);
    if (old.IsEmpty()) {
      refuse(MessageId("Rename Failed"), MessageId("Recording file missing"));
      return false;
    }
    const PathBuffer target = recordings.GetRecordingFolder().JoinString(customName + L".mp3");
    if (target.IsEmpty() || !services.move || !services.move(old.Native(), target.Native())) {
      refuse(MessageId("Rename Failed"), MessageId("Invalidate filename or permission error"));
      continue;
    }
    // The old path was taken before the change, so it still gives the old file name here.
    SoundFileRemovedSignal()(old.FileName());
    // Assigned into the same object, so pointers to the recording stay valid.
    recording = renamed;
    recordings.MarkModified();
    return true;
  }
}
