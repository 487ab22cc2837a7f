#pragma once
// The call-history module view: the categories on the left, a page of the call log in the middle,
// the search bar and the mini player on the right, a toolbar above. A thin view over
// CallHistoryPresenter, which holds the rules.
#include <QBasicTimer>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <memory>

#include "mainwnd/call_history_presenter.h"
#include "mainwnd/mini_player_face.h"
#include "mainwnd/module_dlg_base.h"
#include "ui/skinned_dialog.h"

class CEnhancedListCtrl;
class CGenAccountDlg;
class CLabel;
class QTreeWidget;
class RecordingManager;

// What the view needs of the main window: the frame's side, the call history's services, the
// mini player and the shared images.
class ICallHistoryHost : public IModuleFrameHost, public ICallHistoryServices {
 public:
  // Null when the program has no player to embed.
  virtual std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                            PlayerNoticeHandler notices) = 0;
  // The program's shared small images (6 unseen missed, 7 to 10 the call types and Statistics);
  // they outlive the view. Null for none.
  virtual const QList<QPixmap>* SharedImages() = 0;
};

namespace callhistoryid {
inline constexpr int kTree = 1375, kList = 1287, kPageCaption = 1347;
inline constexpr int kExport = 1048, kLinkMan = 1114, kDial = 1013, kDelete = 1051, kDeleteAll = 1050;
inline constexpr int kPreviousPage = 1053, kNextPage = 1049, kSearch = 1047;
}  // namespace callhistoryid

class CallRegisterManagerDlg : public SkinnedDialog,
                               public ModuleDlgBase<CallRegisterManagerDlg>,
                               private ICallHistoryView {
 public:
  static constexpr int kTemplateId = 115;
  static constexpr int kWidth = 790, kHeight = 516;

  // recordings may be null (no entry shows a recording).
  CallRegisterManagerDlg(ICallHistoryHost& host, CallRegisterManager& callLog, CallRegisterEvents& events,
                         RecordingManager* recordings, QWidget* parent = nullptr);
  ~CallRegisterManagerDlg() override;

  void SelectCategory(int index) { presenter_->SelectCategory(index); }
  // Commands of the template's controls and of the frame; 0x3408 is answered 0.
  void OnCommand(int id);
  intptr_t OnSharedMessage(uintptr_t wParam, intptr_t lParam);

  CallHistoryPresenter& presenter() { return *presenter_; }
  QTreeWidget* tree() const { return tree_; }
  CEnhancedListCtrl* list() const { return list_; }
  CGenAccountDlg* searchBar() const { return searchBar_; }
  CLabel* pageCaption() const { return caption_; }
  IMiniPlayerFace* player() const { return player_.get(); }
  bool TimerActive(int id) const;

 protected:
  void OnInitDialog() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // ICallHistoryView
  void SelectTreeItem(int index) override;
  void SetColumnTitle(int column, const std::wstring& title) override;
  void ShowRows(const std::vector<Row>& rows, int highlightRow) override;
  void SetHighlightRow(int row) override;
  void SelectRow(int row) override;
  void DeselectRow(int row) override;
  int FocusedRow() const override;
  std::vector<int> SelectedRows() const override;
  std::wstring RowText(int row, int column) const override;
  bool ListHasFocus() const override;
  void FocusList() override;
  bool IsShown() const override;
  void SetPageButtonsEnabled(bool on) override;
  void SetPageCaption(const std::wstring& text) override;
  void SetLinkEnabled(bool on) override;
  void SetDialEnabled(bool on) override;
  void RestartTimer(int id, int ms) override;
  void KillTimer(int id) override;
  int SearchFieldSelection() const override;
  void SetSearchFieldSelection(int index) override;
  std::wstring Keyword() const override;
  void SetKeyword(const std::wstring& keyword) override;
  void Period(int& from, int& to) override;
  int TypeSelection() const override;
  PromptParent Parent() override { return this; }

  ICallHistoryHost& host_;
  std::unique_ptr<IMiniPlayerFace> player_;
  QTreeWidget* tree_;
  CEnhancedListCtrl* list_;
  CLabel* caption_;
  CGenAccountDlg* searchBar_;
  std::array<SkinnedButton*, 7> buttons_{};
  std::array<QBasicTimer, 3> timers_;
  std::unique_ptr<CallHistoryPresenter> presenter_;
  bool treeSignalsQuiet_ = false;
};
