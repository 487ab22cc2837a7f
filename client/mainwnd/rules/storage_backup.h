#pragma once
// The rules of the "Storage and Backup" page without its window: the disk thresholds' arrows, the
// backup folder as shown and as stored, the clearing schedules' advance, the manual backup and
// restore with their questions and messages, and the checks a restore runs on each backed-up
// data file before anything is replaced.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/data_store.h"

class SettingsRecord;

// Lower bounds of the thresholds (megabytes); both stop at the largest unsigned 32-bit value.
inline constexpr uint64_t kWarnDiskMin = 100;
inline constexpr uint64_t kStopRecordDiskMin = 50;
inline constexpr uint64_t kDiskThresholdMax = 4294967295u;

// The folder the page shows for the stored one (the default when none is stored), and the one it
// stores for the text shown (none when it is exactly the default).
std::wstring ShownBackupFolder(const std::wstring& stored, const std::wstring& defaultFolder);
std::wstring StoredBackupFolder(const std::wstring& shown, const std::wstring& defaultFolder);

// Apply's step for the call records, the SMS records and the recycle bin: the last clearing takes
// the next one's date, and the next one moves one period of its kind further.
void AdvanceClearSchedules(SettingsRecord& record);

// The restore's checks of the four backed-up sections: the call log holds an 8-byte header and
// exactly its count of 60-byte entries; cards, categories and batch-dial tasks are each one whole
// archive with their root.
void InstallBackupFileChecks(DataStore& store);

// What a backup or restore needs beyond the store; messages go through ShowMessageBox.
class IStorageBackupHost {
 public:
  virtual ~IStorageBackupHost() = default;
  virtual bool IsPhoneBusy() = 0;
  // The folder picker with its title; nothing when cancelled.
  virtual std::optional<std::wstring> ChooseFolder(const std::wstring& title) = 0;
  virtual BackupResult BackupRestore(const std::wstring& folder, int32_t direction) = 0;
  // The window the message boxes belong to.
  virtual void* MessageParent() = 0;
};

// The backup (1032) and the restore (3005) with their refusals, questions and result messages.
void RunManualBackup(IStorageBackupHost& host);
void RunManualRestore(IStorageBackupHost& host);
