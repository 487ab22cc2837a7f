#pragma once
// The list of operations that ask for the data-access password while data protection is on: a
// check list over the caller's bytes (one per operation, 1 protected), written back on OK only.
#include <QList>
#include <QPixmap>

#include <cstdint>
#include <vector>

#include "app/language.h"
#include "ui/skinned_dialog.h"

class CEnhancedListCtrl;
struct ListViewChange;

// The ticks without the window. Playing a recording can save it, so whenever "Playing the
// Recording" is ticked, "Export Recording" is ticked too.
class DataProtectTicks {
 public:
  static constexpr int kExportRecording = 7, kPlayRecording = 8, kExit = 10;
  // Without the exit password's switch the list ends with "Exiting this software".
  explicit DataProtectTicks(bool passwordExit);

  int Count() const { return static_cast<int>(ticks_.size()); }
  // The message id of an item.
  static TextId ItemName(int item);
  bool Tick(int item) const { return ticks_.at(item); }
  // The ticks from the first Count() bytes, the rule applied.
  void Fill(const uint8_t* flags);
  // Sets one tick, then applies the rule.
  void SetTick(int item, bool on);
  void SelectAll();
  // Every item unticked, "Export Recording" too.
  void ClearAll();
  // The first Count() bytes from the ticks; the bytes after them are left alone.
  void WriteTo(uint8_t* flags) const;

 private:
  void ApplyRule();
  std::vector<bool> ticks_;
};

class CDataProtectSettingDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3067;
  static constexpr int kList = 1283, kSelectAll = 1074, kClearAll = 3001, kOk = 1, kCancel = 2;
  static constexpr int kImageProtected = 38, kImageOpen = 39;

  // flags: the caller's bytes (at least 11); images: the shared list icons, or null (or empty)
  // for the skin's.
  CDataProtectSettingDlg(uint8_t* flags, bool passwordExit, QWidget* parent,
                         const std::vector<QPixmap>* images = nullptr);
  ~CDataProtectSettingDlg() override;

  // Modal: msgbox::kIdOk after the ticks were written, kIdCancel.
  int DoModal();
  CEnhancedListCtrl* List() const { return list_; }
  const DataProtectTicks& Ticks() const { return ticks_; }
  void OnSelectAll();
  void OnClearAll();
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void OnItemChanged(const ListViewChange& change);
  // The list's check boxes and images from the ticks.
  void ShowTicks();

  uint8_t* flags_;
  DataProtectTicks ticks_;
  const std::vector<QPixmap>* given_;
  QList<QPixmap> images_;
  CEnhancedListCtrl* list_ = nullptr;
  bool showing_ = false;
};
