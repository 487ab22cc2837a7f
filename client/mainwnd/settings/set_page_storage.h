#pragma once
// The "Storage and Backup" page: when call records, SMS records and the recycle bin are cleared,
// the free-disk thresholds of recording, the automatic backup with its folder, the items to back
// up, and the manual backup and restore. Its rules live in storage_backup.h.
#include <array>
#include <cstdint>
#include <string>

#include "mainwnd/rules/storage_backup.h"
#include "mainwnd/settings/set_page.h"

class CEnhancedListCtrl;
class CLimitedEdit;
class QCheckBox;
class SkinnedComboBox;
struct ListViewChange;

class CSetPageStoragePage : public CSetPage, private IStorageBackupHost {
 public:
  static constexpr int kTemplateId = 3086;
  static constexpr int kCallClear = 3034, kSmsClear = 3036, kRecycleClear = 3035, kCallDelete = 1141, kSmsDelete = 3028,
                       kWarnDisk = 1279, kWarnDiskSpin = 3064, kStopDisk = 1259, kStopDiskSpin = 3063,
                       kAutoBackup = 1121, kBackupFolder = 1184, kMore = 1006, kBackupItems = 1280, kBackup = 1032,
                       kRestore = 3005, kAutoBackupGroup = 3102;
  static constexpr int kBackupItemCount = 4;

  explicit CSetPageStoragePage(const SettingsDialogContext& context);
  ~CSetPageStoragePage() override;

  bool Load() override;
  bool Apply() override;
  void UpdateData(bool save) override;

  // The up-down notices: delta < 0 is the up arrow.
  void OnWarnDiskDelta(int delta);
  void OnStopDiskDelta(int delta);
  void OnMore();
  void OnBackup() { RunManualBackup(*this); }
  void OnRestore() { RunManualRestore(*this); }
  CEnhancedListCtrl* BackupItems() const { return list_; }

 protected:
  void OnInitDialog() override;

 private:
  struct Values {
    std::array<int, 3> clearTypes{};  // call records, SMS records, recycle bin
    bool callDelete = false, smsDelete = false, autoBackup = false;
    uint32_t warnDisk = 0, stopDisk = 0;
    std::wstring folder;
    std::array<bool, kBackupItemCount> items{};
  };
  // IStorageBackupHost
  bool IsPhoneBusy() override;
  std::optional<std::wstring> ChooseFolder(const std::wstring& title) override;
  BackupResult BackupRestore(const std::wstring& folder, int32_t direction) override;
  void* MessageParent() override { return static_cast<QWidget*>(this); }

  void OnItemChanged(const ListViewChange& change);
  bool ExchangeFolder(const QString& text, std::wstring& folder);
  void Step(CLimitedEdit* edit, int delta, uint64_t low);
  SkinnedComboBox* Combo(int id) const;
  QCheckBox* Check(int id) const;
  CLimitedEdit* Edit(int id) const;

  SettingsDialogContext context_;
  CEnhancedListCtrl* list_ = nullptr;
  Values values_;
  bool exchangeOk_ = true;
};
