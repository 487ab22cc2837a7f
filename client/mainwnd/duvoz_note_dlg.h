#pragma once
// The call-notes dialog: a caller's calls with a summary and an operator each, edited in place
// and written as note files on OK. A thin view over DuvozNoteModel.
#include <QList>
#include <QPixmap>

#include <string>
#include <vector>

#include "mainwnd/rules/duvoz_note_model.h"
#include "ui/skinned_dialog.h"

class CEnhancedListCtrl;
class CLinkBtn;
class QCheckBox;
class QLabel;
class QScrollArea;
class SkinnedEdit;
class SkinnedTextEdit;
struct ListItemActivate;

namespace noteid {
inline constexpr int kList = 1286, kSummary = 1234, kOperator = 1278, kOperatorList = 1172, kShowAll = 3073,
                     kCardButton = 1015, kCardText = 1185, kOk = 1, kCancel = 2;
}  // namespace noteid

class DuvozNoteDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3071;
  static constexpr int kWidth = 640, kHeight = 470;
  // The card button's image in the shared image list.
  static constexpr int kCardImage = 3;

  // card and call may be null; number is the caller's. callLog null: the program's.
  DuvozNoteDlg(QWidget* parent, CardInfo* card, CallRegister* call, const std::string& number,
               CallRegisterManager* callLog = nullptr);
  ~DuvozNoteDlg() override;

  void BuildNoteList();
  void OnListClick(const ListItemActivate& click);
  void OnShowAll();
  void OnOperatorChosen(int index);
  void OnCardButton();
  void ShowCardInfo();
  // Writes the notes and closes; a note that cannot be written keeps the dialog open.
  void OnOK();

  DuvozNoteModel& model() { return model_; }
  CEnhancedListCtrl* list() const { return list_; }
  SkinnedTextEdit* summaryEdit() const { return summary_; }
  SkinnedEdit* operatorEdit() const { return operator_; }
  SkinnedComboBox* operatorList() const { return operatorList_; }
  QCheckBox* showAllBox() const { return showAll_; }
  CLinkBtn* cardButton() const { return cardButton_; }
  // The card's fields (control 1185): a caption and a value label for each, in the order shown.
  QWidget* cardFields() const { return cardFields_; }
  const std::vector<QLabel*>& cardFieldLabels() const { return cardFieldLabels_; }
  QScrollArea* cardBox() const { return cardBox_; }

 protected:
  void OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowRows();
  void ShowEditState();
  void SetColumnWidths();
  void OnSummaryChanged();
  void OnOperatorChanged();

  DuvozNoteModel model_;
  QList<QPixmap> images_;
  CEnhancedListCtrl* list_;
  SkinnedTextEdit* summary_;
  SkinnedEdit* operator_;
  SkinnedComboBox* operatorList_;
  QCheckBox* showAll_;
  CLinkBtn* cardButton_;
  QScrollArea* cardBox_;
  QWidget* cardFields_;
  std::vector<QLabel*> cardFieldLabels_;
  // Filling the edits from the model is not typing.
  bool filling_ = false;
};

// The program's shared small images (20 x 20), cut from the skin.
QList<QPixmap> LoadSharedImages();

// Registers the notes dialog with the windows that open it (the caller panels and popup too).
void InstallDuvozNoteDialog();
