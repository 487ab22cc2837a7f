/*
 * Runs the manual backup and restore conversations and supplies the checks that judge a backed-up
 * file by its structure. Both conversations refuse while the phone is busy, get a folder and the
 * user's consent, hand the copying to the host's BackupRestore, and turn the flags of its
 * BackupResult into one message. InstallBackupFileChecks registers one check per section with the
 * DataStore, and must have run before a restore can rely on them. The small functions at the top
 * convert the backup folder setting and advance the clearing dates.
 */
#include "mainwnd/rules/storage_backup.h"

#include <algorithm>
#include <filesystem>

#include "app/archive.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "batch/batch_dial_manager.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "ui/layout/list_pager.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;

std::wstring ShownBackupFolder(const std::wstring& stored, const std::wstring& defaultFolder) {
  return stored.empty() ? defaultFolder : stored;
}

// An empty setting stands for the default, so a user who keeps it follows the default if that
// later changes. The comparison is exact: the same folder spelled differently is stored as its own
// text.
std::wstring StoredBackupFolder(const std::wstring& shown, const std::wstring& defaultFolder) {
  return shown == defaultFolder ? std::wstring() : shown;
}

void AdvanceClearSchedules(SettingsRecord& record) {
  for (int i = 0; i < 3; ++i) {
    ClearSchedule& schedule = record.clearSchedules[i];
    // The old next date has to be saved before AddPeriod moves it, or both dates would end up the
    // same.
    schedule.st_lastclear = schedule.st_nextclear;
    schedule.st_nextclear.AddPeriod(schedule.st_cleartype);
  }
}

namespace {

// A file passes when its length agrees with the count in its own header. With an 8-byte header and
// 60-byte entries, a count of 2 needs exactly 128 bytes; 127 or 129 fails, and a bare header with
// count 0 passes.
bool CallLogFileIsWhole(const fs::path& file) {
  platform::paths::InputFile in(file);
  const auto size = static_cast<uint64_t>(in.Info().st_size);
  // Never one the call log would refuse to read.
  if (!in || size < sizeof(CallLogFileHeader) || size > CallRegisterManager::kMaxFileBytes) return false;
  CallLogFileHeader header;
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  // The count is widened to 64 bits before multiplying, so a huge count in a damaged header can't
  // wrap round to a size that happens to match.
  return size == sizeof header + uint64_t{header.count} * sizeof(CallRegister);
}

std::string Ascii(const wchar_t* name) { return cp::ToNarrow(name, cp::kUtf8); }

}  // namespace

void InstallBackupFileChecks(DataStore& store) {
  store.SetSectionFileCheck(CallRegisterManager::kSectionName, CallLogFileIsWhole);
  struct Archive {
    const wchar_t* section;
    std::string root;
    uint64_t maxBytes;  // the most the section reads
  };
  // The cards' archive root is spelled out, while the other two use their section name as the
  // root. Each limit is the one the section's reader has, so a file too large to be read back is
  // refused here already.
  const Archive archives[] = {
      {kCardsSectionName, "Card", kMaxCardsFileBytes},
      {kCardClassSectionName, Ascii(kCardClassSectionName), kMaxCardClassFileBytes},
      {kBatchDialSectionName, Ascii(kBatchDialSectionName), kMaxBatchDialFileBytes},
  };
  // The lambda copies the root and the limit because this array is gone when the function returns,
  // while the store keeps the checks for later.
  for (const Archive& archive : archives)
    store.SetSectionFileCheck(archive.section, [root = archive.root, max = archive.maxBytes](const fs::path& file) {
      return IsWholeArchiveFile(file, root, max);
    });
}

namespace {

// The text arrives already translated, while the caption is passed as an id and translated here.
void Show(IStorageBackupHost& host, const std::wstring& text, TextId caption, uint32_t style) {
  ShowMessageBox(host.MessageParent(), text, Translate(caption), style);
}

std::wstring WithFolder(TextId id, const std::wstring& folder) { return FillFormat(Translate(id), {}, {folder}); }

}  // namespace

void RunManualBackup(IStorageBackupHost& host) {
  if (host.IsPhoneBusy()) {
    Show(host, Translate("Sorry, cannot backup data while the device is being used"), MessageId("Error"),
         msgbox::kOk | msgbox::kIconError);
    return;
  }
  const std::optional<std::wstring> folder = host.ChooseFolder(Translate("Please select a destination directory"));
  if (!folder) return;
  std::error_code ec;
  // A CallRegister entry stands for an earlier backup; the other sections' files are not looked
  // for. The question is asked before anything is copied, and any answer but Yes leaves the folder
  // as it was.
  const fs::path earlier = cp::NativePath(*folder) / "CallRegister";
  // The link itself is examined, so a link by that name counts even when its target is missing.
  // The error_code form reports a failure without throwing.
  if (fs::exists(fs::symlink_status(earlier, ec))) {
    const int answer = ShowMessageBox(host.MessageParent(),
                                      WithFolder(MessageId("Old backup file(s) found in specified directory, do you "
                                                           "want to replace it?\nDestination directory: %s"),
                                                 *folder),
                                      Translate("Backup"), msgbox::kYesNo | msgbox::kIconExclamation);
    if (answer != msgbox::kIdYes) return;
  }
  // Two flags give three outcomes: nothing copied is a failure, copied without failed is a full
  // success, and copied with failed is a partial one.
  const BackupResult result = host.BackupRestore(*folder, DataStore::kBackup);
  // Success needs every copy: found and copied alone would call a partial backup a success.
  if (!result.copied)
    Show(host, Translate("Backup failed"), MessageId("Backup"), msgbox::kOk | msgbox::kIconExclamation);
  else if (!result.failed)
    Show(host, WithFolder(MessageId("Backup successfully\nDestination directory: %s"), *folder), MessageId("Backup"),
         msgbox::kOk | msgbox::kIconInformation);
  else
    Show(host, WithFolder(MessageId("Only some data backup successfully\nDestination directory: %s"), *folder),
         MessageId("Backup"), msgbox::kOk | msgbox::kIconInformation);
}

void RunManualRestore(IStorageBackupHost& host) {
  if (host.IsPhoneBusy()) {
    Show(host, Translate("Sorry, cannot restore data while the device is being used"), MessageId("Error"),
         msgbox::kOk | msgbox::kIconError);
    return;
  }
  // Unlike the backup, the restore asks before the folder is chosen, since what it overwrites is
  // the program's own data, whatever folder is picked.
  const int answer = ShowMessageBox(host.MessageParent(),
                                    Translate("Restoring data will overwrite your new data, are you sure to continue?"),
                                    Translate("Warning"), msgbox::kYesNo | msgbox::kIconExclamation);
  if (answer != msgbox::kIdYes) return;
  const std::optional<std::wstring> folder = host.ChooseFolder(Translate("Please select a source directory"));
  if (!folder) return;
  const BackupResult result = host.BackupRestore(*folder, DataStore::kRestore);
  const TextId caption = MessageId("Data restore");
  // The order of these tests picks the message. An empty folder and a refused backup are handled
  // before the copied flag, or both could be reported as a plain failed restore. A partial restore
  // also asks for a restart, because some data has been replaced by then.
  if (!result.found)
    Show(host, Translate("No backup data is found in specified directory"), caption,
         msgbox::kOk | msgbox::kIconExclamation);
  else if (result.rejected)
    Show(host,
         WithFolder(MessageId("The backup in this directory is damaged or was not made by this program; nothing was "
                              "restored.\nSource directory: %s"),
                    *folder),
         caption, msgbox::kOk | msgbox::kIconExclamation);
  else if (!result.copied)
    Show(host, Translate("Failed to restore data"), caption, msgbox::kOk | msgbox::kIconExclamation);
  else if (!result.failed)
    Show(
        host,
        WithFolder(
            MessageId("Data restore successfully\nSource directory: %s\nThis program needs to be restarted in order to "
                      "function properly after data restore"),
            *folder),
        caption, msgbox::kOk | msgbox::kIconInformation);
  else
    Show(host,
         WithFolder(
             MessageId(
                 "Only some data restore successfully\nSource directory: %s\nThis program needs to be restarted in "
                 "order to function properly after data restore"),
             *folder),
         caption, msgbox::kOk | msgbox::kIconInformation);
}
