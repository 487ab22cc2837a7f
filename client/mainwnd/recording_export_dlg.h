#pragma once
// The recording export dialog: the recordings of a category with check boxes, a destination
// folder and two options; the ticked recordings are copied there. A thin view over
// RecordingExport.
#include <QList>
#include <QPixmap>

#include <cstdint>

#include "mainwnd/recording_export.h"
#include "ui/skinned_dialog.h"

class CEnhancedListCtrl;
class QCheckBox;
class SkinnedEdit;

namespace exportid {
inline constexpr int kList = 1288, kCategory = 1168, kDestination = 1192, kDeleteSource = 1122, kNamePrefix = 1135,
                     kExport = 1024, kBrowse = 3014, kCheckAll = 1074, kInvert = 1085, kClose = 2;
}  // namespace exportid

class RecordingExportDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3072;
  static constexpr int kWidth = 600, kHeight = 430;

  // recordings and callLog null: the program's.
  RecordingExportDlg(RecordingExportView view, int32_t category, QWidget* parent,
                     RecordingManager* recordings = nullptr, CallRegisterManager* callLog = nullptr);
  ~RecordingExportDlg() override;

  void FillList();
  void ExportChecked();
  void BrowseDestination();
  void CheckAll();
  void InvertChecks();

  RecordingExport& model() { return model_; }
  CEnhancedListCtrl* list() const { return list_; }
  SkinnedComboBox* categoryBox() const { return category_; }
  SkinnedEdit* destinationEdit() const { return destination_; }
  QCheckBox* deleteSourceBox() const { return deleteSource_; }
  QCheckBox* namePrefixBox() const { return namePrefix_; }

 protected:
  void OnInitDialog() override;

 private:
  void ShowRows();
  // The ticks as the user left them.
  void ReadChecks();

  RecordingExport model_;
  int32_t initialCategory_;
  QList<QPixmap> images_;
  CEnhancedListCtrl* list_;
  SkinnedComboBox* category_;
  SkinnedEdit* destination_;
  QCheckBox* deleteSource_;
  QCheckBox* namePrefix_;
};

// Runs the export dialog modally over the program's recordings. category: -1 all, 0 memos,
// 1 call recordings, 2 self recordings, 3 the view's search results.
int RunRecordingExportDlg(QWidget* parent, const RecordingExportView& view, int32_t category);
// The recordings view's export button runs the dialog in the program.
void InstallRecordingExport();
