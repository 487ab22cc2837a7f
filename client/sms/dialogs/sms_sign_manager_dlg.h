#pragma once
// The SMS signature manager: the main window's signatures as numbered rows, an edit to add or
// change one, and Delete. OK writes the rows to [SmsSign]; Cancel writes nothing. A thin view over
// SmsSignatureEditor, which holds the rules.
#include <QList>
#include <QPixmap>

#include <optional>
#include <string>
#include <vector>

#include "sms/sms_signatures.h"
#include "ui/skinned_dialog.h"

class CEnhancedListCtrl;
class SkinnedEdit;
struct ListItemActivate;
struct ListViewChange;

class CSmsSignManagerDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3077;
  static constexpr int kList = 1297, kText = 1255, kAdd = 1001, kDelete = 1021, kModify = 1038, kOk = 1, kCancel = 2;
  static constexpr int kWidth = 356, kHeight = 300;
  static constexpr int kImage = 17, kMaxChars = 33;
  static constexpr int kNumberWidth = 60, kContentWidth = 250;

  // signatures: the main window's list; images: the shared small images, or null (or empty) for
  // the skin's.
  CSmsSignManagerDlg(std::vector<std::wstring> signatures, QWidget* parent,
                     const std::vector<QPixmap>* images = nullptr);
  ~CSmsSignManagerDlg() override;

  // Modal: msgbox::kIdOk after the rows were written, kIdCancel.
  int DoModal();
  // The list OK wrote, to replace the main window's (empty before OK).
  const std::vector<std::wstring>& saved() const { return saved_; }

  void OnAdd();
  void OnModify();
  void OnDelete();
  void accept() override;

  const SmsSignatureEditor& editor() const { return editor_; }
  CEnhancedListCtrl* List() const { return list_; }
  SkinnedEdit* TextEdit() const { return text_; }

 protected:
  void OnInitDialog() override;

 private:
  void OnItemChanged(const ListViewChange& change);
  void OnItemClick(const ListItemActivate& click);
  void ShowRows();
  void EnableRowButtons(bool on);
  // The edit's text run through an add or a change; its notice shown. True when done.
  bool Apply(SmsSignatureEditor::Result (SmsSignatureEditor::*edit)(const std::wstring&, std::wstring&));

  SmsSignatureEditor editor_;
  std::vector<std::wstring> saved_;
  const std::vector<QPixmap>* given_;
  QList<QPixmap> images_;
  CEnhancedListCtrl* list_ = nullptr;
  SkinnedEdit* text_ = nullptr;
  SkinnedButton* delete_ = nullptr;
  SkinnedButton* modify_ = nullptr;
  bool filling_ = false;
};

// Runs the manager over the dialog running modally, else over owner: the list OK wrote, to replace
// the main window's; nothing on Cancel.
std::optional<std::vector<std::wstring>> RunSmsSignManager(std::vector<std::wstring> signatures, QWidget* owner,
                                                           const std::vector<QPixmap>* images);
