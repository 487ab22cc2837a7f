#pragma once
// The system settings dialog: the list of page titles on the left, one page at a time in the page
// area, OK, Cancel and the reset button in the header strip. Its rules live in
// SettingsDialogController (set_page_rules.h); the dialog shows the pages and forwards.
#include <memory>
#include <string>
#include <vector>

#include "mainwnd/rules/set_page_rules.h"
#include "mainwnd/settings/set_page.h"
#include "ui/skinned_dialog.h"

class QResizeEvent;
class SkinnedButton;
class SkinnedListBox;

// The page of a kind, for the dialog; null for a page this program does not have yet (the dialog
// then leaves it out of its list).
std::unique_ptr<CSetPage> MakeSettingsPage(SettingsPageKind kind, const SettingsDialogContext& context);

class CSystemSettingDlg : public SkinnedDialog, private ISettingsDialogFace {
 public:
  static constexpr int kTemplateId = 3080;
  static constexpr int kPageList = 1293, kPageArea = 1356, kReset = 1019, kOk = 1, kCancel = 2;
  static constexpr int kPageAreaLift = 15;
  static constexpr int kResetTop = 29;
  static constexpr const wchar_t* kResetSkinKey = L"DefaultSetting";

  CSystemSettingDlg(int initialPage, const SettingsDialogContext& context, QWidget* parent);
  ~CSystemSettingDlg() override;

  // Runs the dialog modally; msgbox::kIdOk or kIdCancel.
  int DoModal();
  void SelectPage(int index) { controller_.SelectPage(index); }
  void ReloadAllPages() { controller_.ReloadAllPages(); }

  SettingsDialogController& Controller() { return controller_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  CSetPage* Page(int index) const { return pages_.at(index).get(); }
  const std::vector<std::wstring>& PageTitles() const { return titles_; }
  int CurrentPage() const { return controller_.CurrentPage(); }
  QRect PageArea() const;

  void OnReset() { controller_.OnReset(); }
  void accept() override { controller_.OnOK(); }
  void reject() override { controller_.OnCancel(); }
  // Ended from outside (the main window closing what it opened): the same as Cancel.
  void done(int result) override;

 protected:
  void OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowPage(int index, int previous) override;
  void EndDialog(int result) override;
  void LayoutPages();
  // The dialog grows by what the tallest page lacks below the page area.
  void GrowToTallestPage();

  std::vector<std::unique_ptr<CSetPage>> pages_;
  std::vector<std::wstring> titles_;
  int initialPage_;
  int pageAreaTop_ = 0;
  QWidget* pageArea_ = nullptr;
  SkinnedListBox* list_ = nullptr;
  SkinnedButton* reset_ = nullptr;
  SettingsDialogController controller_;
};
