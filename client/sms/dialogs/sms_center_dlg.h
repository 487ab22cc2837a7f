#pragma once
// The SMS module view: the five folders on the left, a page of messages in the middle with the
// selected message's parties, sender and text below, the search bar on the right and the toolbar
// above. A thin view over SmsCenterModel, which holds the rules.
#include <QBasicTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/module_list_dlg.h"
#include "shell/module_dlg_base.h"
#include "sms/sms_center_model.h"

class CEnhancedListCtrl;
class QPlainTextEdit;

// What the view needs of the main window and of the SMS services.
struct SmsCenterServices {
  // Empty until a composer exists: its commands stay disabled.
  SmsComposerOpener composer;
  // Dials a party's number (the main window's dial checks, home module, dial).
  std::function<void(const std::string& number, int32_t tag)> dial;
  // Offers a new card for the number; true when one was made.
  std::function<bool(const std::string& number, QWidget* parent)> newCard;
  // Left and used messages, when the SMS centre's information is held.
  std::function<std::optional<std::pair<int64_t, int64_t>>()> usage;
  std::function<void()> stopSmsTone;
  // The pending module request: true when it was 101 and a module switch is under way.
  std::function<bool()> takeComposerRequest;
  uint32_t insideLength = 4;
  std::wstring areaCode;
};

namespace smsid {
inline constexpr int kTree = 1378, kList = 1296, kPartyPane = 1295, kSenderPane = 1298, kContent = 1256;
inline constexpr int kCaption = 1369, kSearch = 0xC88;
}  // namespace smsid

class CSmsCenterDlg : public SkinnedDialog, public ModuleDlgBase<CSmsCenterDlg> {
 public:
  static constexpr int kTemplateId = 118;
  static constexpr int kWidth = 790, kHeight = 516;
  static constexpr int kComposerTimer = 5, kComposerDelayMs = 50;

  CSmsCenterDlg(IModuleListHost& host, SmsCenterEnvironment environment, SmsCenterServices services,
                QWidget* parent = nullptr);
  ~CSmsCenterDlg() override;

  void SelectFolder(int key);
  // A hidden view reloads when it is shown again: it neither costs the messages arriving meanwhile
  // nor marks the first one of its page read while nobody sees it.
  void RefreshFolder(int key);
  void ShowPage(int action);
  void OnCommand(int id);

  SmsCenterModel& model() { return model_; }
  CEnhancedListCtrl* list() const { return widgets_.list; }
  QTreeWidget* tree() const { return widgets_.tree; }
  CEnhancedListCtrl* partyPane() const { return partyPane_; }
  CEnhancedListCtrl* senderPane() const { return senderPane_; }
  QPlainTextEdit* contentEdit() const { return content_; }
  SkinnedButton* toolbarButton(int id) const { return widgets_.Toolbar(id); }
  // Selects and focuses a row of the page, as a click does.
  void SelectRow(int row) {
    widgets_.SelectRow(row);
    OnSelectionChanged();
  }
  // Runs a party pane row's menu command (Dial, Send SMS, New Card).
  void OnPartyCommand(int row, int command);

 protected:
  void OnInitDialog() override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void ShowRows();
  void OnSelectionChanged();
  void ShowDetails();
  void SetToolStates();
  void OpenComposer(int command);
  void RunComposer(int mode, SmsInfo* message, const std::wstring& receiver);
  void Delete(bool all);
  void Export();
  void Search();
  void OnSearchBar(int code);
  void OnListMenu(const QPoint& at);
  void OnPartyClick(const QPoint& at);

  IModuleListHost& host_;
  SmsCenterModel model_;
  SmsCenterServices services_;
  ModuleListWidgets widgets_;
  CEnhancedListCtrl* partyPane_ = nullptr;
  CEnhancedListCtrl* senderPane_ = nullptr;
  QPlainTextEdit* content_ = nullptr;
  std::vector<SmsCenterModel::Party> parties_;
  int clickedColumn_ = 0;
  bool fillSearchBar_ = true;
  bool refreshWhenShown_ = false;
  QBasicTimer composerTimer_;
};
