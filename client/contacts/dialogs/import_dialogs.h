#pragma once
// The contacts window's small questions around the card import and export: import or export and
// in which layout (template 109), which CSV column fills each card field (template 108, the
// import's mapping prompt), and which addresses a group e-mail uses (template 318).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contacts/card_column_mapping.h"
#include "ui/skinned_dialog.h"

class CardClassManager;
class CEnhancedListCtrl;
class QCheckBox;
class QRadioButton;
class SkinnedEdit;

class CAskImOrOutputCardsInfoDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 109;
  enum ControlId { kHelp = 1014, kImport = 1304, kExport = 1305, kFormat = 1410 };
  // Opens the help on a topic; true when shown.
  using HelpOpener = std::function<bool(const std::wstring& topic)>;

  explicit CAskImOrOutputCardsInfoDlg(QWidget* parent = nullptr);
  ~CAskImOrOutputCardsInfoDlg() override;

  // Read on OK: 1 export (with the layout), 0 import.
  int32_t Export() const { return export_; }
  int32_t Format() const { return format_; }
  // The export layout of a combo entry: card backup 0, then 8, 9, 9.
  static int32_t FormatOfEntry(int entry);
  // {} gives back the program's help (tests share one process).
  static void SetHelpOpener(HelpOpener opener);

 protected:
  void OnInitDialog() override;

 private:
  void OnFormatChange(int entry);
  void OnHelp();

  int32_t format_ = 0;
  int32_t export_ = 0;
  QRadioButton* exportButton_;
  QRadioButton* importButton_;
  SkinnedComboBox* formats_;
};

class CImportRelationSelDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 108;
  enum ControlId {
    kMore = 1082,
    kOneCategory = 1131,
    kAppendUnmapped = 1138,
    kColumnCombo = 1158,
    kTypeCombo = 1161,
    kCategoryPath = 1196,
    kList = 1290,
  };

  // classes: the category store for the path and the picker (null: the program's).
  CImportRelationSelDlg(const CardMappingRequest& request, QWidget* parent, CardClassManager* classes = nullptr);
  ~CImportRelationSelDlg() override;

  // Read on OK.
  const CardImportSettings& Settings() const { return settings_; }
  CEnhancedListCtrl* List() const { return list_; }
  void UpdateData(bool save) override;
  void done(int result) override;

 protected:
  void OnInitDialog() override;

 private:
  void OnListClick(int row, int column);
  void OnColumnChosen(int index);
  void OnChooseCategory();
  void OnOK();
  void ShowPath();

  CardMappingRequest request_;
  CardImportSettings settings_;
  CardClassManager* classes_;
  int clickedColumn_ = -1;
  int clickedRow_ = -1;
  std::wstring path_;
  bool listRegistered_ = false;
  CEnhancedListCtrl* list_;
  SkinnedComboBox* columnCombo_;
  SkinnedComboBox* typeCombo_;
  SkinnedEdit* pathEdit_;
  QCheckBox* appendUnmapped_;
  QCheckBox* oneCategory_;
};

// The mapping prompt of the card import over the dialog above.
class ImportRelationPrompt final : public ICardMappingPrompt {
 public:
  explicit ImportRelationPrompt(CardClassManager* classes = nullptr) : classes_(classes) {}
  std::optional<CardImportSettings> AskMapping(const CardMappingRequest& request, PromptParent parent) override;

 private:
  CardClassManager* classes_;
};

class CSendGroupMailOPDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 318;
  enum ControlId { kUseMessengerIds = 1389, kUseEmail = 1390 };

  explicit CSendGroupMailOPDlg(QWidget* parent = nullptr);
  ~CSendGroupMailOPDlg() override;

  // Read on OK: add each card's messenger id (field 8) and e-mail address (field 11).
  bool UseMessengerIds() const { return useMessengerIds_ != 0; }
  bool UseEmail() const { return useEmail_ != 0; }
  void UpdateData(bool save) override;

 private:
  int32_t useMessengerIds_ = 0;
  int32_t useEmail_ = 1;
  QCheckBox* messengerIds_;
  QCheckBox* email_;
};
