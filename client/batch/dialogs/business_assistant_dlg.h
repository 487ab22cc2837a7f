#pragma once
// The business assistant, module view 5 of the main window (template 123): the category tree on
// the left, a page of the category's records in the middle and, for service numbers, the detail
// pane on the right from which the number is dialled. With the service switch off the view shows
// the service's web page instead. A thin view over BusinessAssistantModel.
#include <QList>
#include <QPixmap>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/business_assistant_model.h"
#include "batch/dialogs/business_dialogs.h"
#include "shell/module_dlg_base.h"

class CBrowser;
class CEnhancedListCtrl;
class QPlainTextEdit;
class QTreeWidget;

struct BusinessAssistantServices {
  // [Functions] "EnableService": off shows the web page.
  bool enableService = true;
  // [ExtParam] "DelIEWhenLostFocus".
  bool dropBrowserWhenHidden = true;
  // The web page's address.
  std::function<std::wstring()> webAddress;
  // The main window's shared 20 x 20 images.
  std::vector<QPixmap> images;
  // Run an editor modally; true with OK. Empty: exec().
  std::function<bool(CServerTelEditDlg&)> runServiceEditor;
  std::function<bool(CWarningDlg&)> runReminderEditor;
  CWarningDlg::ToneChooser chooseTone;
  // The number picker in mode 0; nothing on Cancel.
  std::function<std::optional<std::vector<GenSelTelInfo>>(QWidget* parent)> pickNumbers;
  // Dials a number of the detail pane after the question (the main window's checks included).
  std::function<void(const std::string& number)> dial;
  // An editor starts or stops running as the main window's modal dialog.
  std::function<void(QWidget* dialog, bool running)> setModalDialog;
  std::function<std::wstring()> defaultTone;
  std::function<std::time_t()> clock;
};

class CBusinessAssistantDlg : public SkinnedDialog, public ModuleDlgBase<CBusinessAssistantDlg> {
 public:
  static constexpr int kTemplateId = 123;
  static constexpr int kWidth = 790, kHeight = 516;

  CBusinessAssistantDlg(IModuleFrameHost& host, BusinessManager& manager, BusinessAssistantServices services,
                        QWidget* parent = nullptr);
  ~CBusinessAssistantDlg() override;

  BusinessAssistantModel& model() { return model_; }
  QTreeWidget* tree() const { return tree_; }
  CEnhancedListCtrl* list() const { return list_; }
  CEnhancedListCtrl* numbers() const { return numbers_; }
  QPlainTextEdit* remarkBox() const { return remark_; }
  CLabel* nameLabel() const { return name_; }
  CLabel* pageLabel() const { return page_; }
  CBrowser* browser() const { return browser_; }
  SkinnedButton* button(int id) const;

  void SelectCategory(int category);
  void ShowPage(int action);
  void OnCommand(int id);
  void OnRowClick(int row);
  void OnNew();
  void OnEdit();
  void OnDelete();
  void OnDeleteAll();
  // A click on a row of the number list: row 1 dials.
  void OnNumberClick(int row);

 protected:
  void OnInitDialog() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void LayOut();
  void ShowDetails();
  void RestoreRemark();
  bool Confirm(int count);
  bool RunModal(const std::function<bool()>& run, QWidget* dialog);
  void RewriteRow(int row);

  BusinessAssistantModel model_;
  BusinessAssistantServices services_;
  QList<QPixmap> images_;
  QTreeWidget* tree_ = nullptr;
  CEnhancedListCtrl* list_ = nullptr;
  CEnhancedListCtrl* numbers_ = nullptr;
  QPlainTextEdit* remark_ = nullptr;
  CLabel* name_ = nullptr;
  CLabel* page_ = nullptr;
  std::vector<SkinnedButton*> buttons_;
  std::shared_ptr<SerTelInfo> shown_;
  CBrowser* browser_ = nullptr;
  int normalWidth_ = 445, wideWidth_ = 445, listHeight_ = 440;
  bool restoring_ = false;
};

// Module 5 over the program's manager and main window.
class IMainWindowPort;
struct WindowRegistry;
CBusinessAssistantDlg* CreateProgramBusinessView(IMainWindowPort& window, IModuleFrameHost& frameHost, QWidget* frame);
// Registers module 5, the reminder thread's start and stop, the reminder reset and the due
// reminders' way to the main window.
void InstallBusinessAssistant(WindowRegistry& windows);
