/*
 * Builds the messages from the result of a folder check. Reason turns the check's standing into a
 * translated sentence, and its empty result is the signal both public functions branch on: the
 * warning then says nothing, while the notice falls back to a general write failure.
 */
#include "media/records/recording_folder_notice.h"

#include "app/language.h"
#include "app/text.h"

namespace {

using Standing = platform::paths::PrivateFolderCheck::Standing;

// Why the folder takes no recordings; empty when it takes them.
std::wstring Reason(const std::wstring& chosen, const platform::paths::PrivateFolderCheck& check) {
  TextId reason;
  switch (check.standing) {
    // A missing folder is no obstacle, since RecordingManager::Reserve makes it as a private one
    // when a recording needs it.
    case Standing::kMissing:
    case Standing::kPrivate:
      return {};
    case Standing::kWritableByOthers:
      reason = MessageId(
          "Other users can write in %1%, and recordings are kept only in a folder that is yours alone. "
          "To record there, take their write access away (chmod go-w on the folder), or choose "
          "another folder.");
      break;
    case Standing::kOtherOwner:
      reason = MessageId(
          "%1% belongs to another user, and recordings are kept only in a folder that is yours "
          "alone. Choose another folder.");
      break;
    case Standing::kUnreachable:
      reason = MessageId(
          "%1% cannot be reached safely (a link on the way that another user could change, no "
          "access, or no folder at that name). Choose another folder.");
      break;
  }
  // The path goes in after translation, so the lookup uses the fixed text with its %1% marker.
  return ReplaceEvery(Translate(reason), L"%1%", chosen);
}

}  // namespace

std::wstring RecordingFolderWarning(const std::wstring& chosen, const std::wstring& used,
                                    const platform::paths::PrivateFolderCheck& check) {
  const std::wstring reason = Reason(chosen, check);
  if (reason.empty()) return {};
  return reason + L"\n\n" + ReplaceEvery(Translate("Until then, recordings go to %1%."), L"%1%", used);
}

std::wstring RecordingPassedOverNotice(const std::wstring& chosen, const std::wstring& used,
                                       const platform::paths::PrivateFolderCheck& check) {
  const std::wstring went =
      ReplaceEvery(Translate("A recording went to %1%, not to the folder chosen in the settings."), L"%1%", used);
  const std::wstring reason = Reason(chosen, check);
  if (!reason.empty()) return went + L"\n\n" + reason;
  // The check finds nothing against the folder, yet the recording went elsewhere, so only the
  // failed write can be reported.
  return went + L"\n\n" + ReplaceEvery(Translate("The folder %1% could not be written."), L"%1%", chosen);
}

std::wstring RecordingFolderCaption() { return Translate("Recordings folder"); }
