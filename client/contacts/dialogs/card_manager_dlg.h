#pragma once
// The contacts module view: the category tree on the left, a page of cards with a toolbar in the
// middle, the current card's name bar, numbers, calls and the player of their recordings on the
// right. A thin view over CardManagerModel, which holds the rules.
#include <QBasicTimer>
#include <QList>
#include <QPixmap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "contacts/card_manager_model.h"
#include "mainwnd/mini_player_face.h"
#include "mainwnd/module_dlg_base.h"
#include "ui/skinned_dialog.h"

class CardClassTreeWidget;
class CEnhancedListCtrl;
class CLabel;
class CLindroDlg;
class SkinnedButton;
class SkinnedEdit;

// What the view needs of the main window: the frame's side, the player, the shared images and
// two of its switches.
class ICardManagerHost : public IModuleFrameHost {
 public:
  // The compact player of the view, a child of parent; null when there is none to embed.
  virtual std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget* parent, PlayerNoticeHandler notices) = 0;
  // The shared 20 x 20 and 15 x 16 icons; they outlive the view. Null for none.
  virtual const std::vector<QPixmap>* SharedImages() = 0;
  virtual const std::vector<QPixmap>* SharedImages2() = 0;
  virtual bool SmsModuleOn() = 0;
  // Asks the phone logic to stop recording.
  virtual void WantRecordingStop() = 0;
};

namespace cardmanagerid {
inline constexpr int kTree = 1374, kCards = 1282, kNameBar = 1314, kDetailLeft = 1294, kDetailRight = 1295,
                     kCalls = 3081, kPagerStatus = 1315, kPreviousPage = 1055, kNextPage = 1044, kSearchEdit = 1243;
inline constexpr int kBackup = 1014, kNewFolder = 1043, kNewCard = 1041, kEdit = 1037, kRecover = 1064, kSearch = 1072,
                     kDelete = 1020, kDeleteAll = 1017;
}  // namespace cardmanagerid

class CardManagerDlg : public SkinnedDialog, public ModuleDlgBase<CardManagerDlg>, private ICardManagerView {
 public:
  static constexpr int kTemplateId = 107;
  static constexpr int kWidth = 790, kHeight = 516;
  static constexpr int kSearchTextLimit = 20;
  // The timers of the model, 2 to 6.
  static constexpr int kTimerCount = 7;

  CardManagerDlg(ICardManagerHost& host, CardManagerStores stores, QWidget* parent = nullptr);
  ~CardManagerDlg() override;

  // Gives the search edit the focus with its whole text selected (the main window's hot key).
  void FocusSearchEdit();
  // Commands of the page buttons and of the frame; the toolbar's commands are not handled here.
  void OnCommand(int id);
  // The main window's pending request to show a card: the card's id, taken once (the request is
  // cleared by the taker); nullopt when none is pending. Asked each time the view is shown.
  static void SetPendingCardTaker(std::function<std::optional<uint32_t>()> taker);

  CardManagerModel& model() { return *model_; }
  CardClassTreeWidget* tree() const { return tree_; }
  CEnhancedListCtrl* cardList() const { return cards_; }
  CEnhancedListCtrl* detailList(int index) const { return details_[static_cast<size_t>(index)]; }
  CEnhancedListCtrl* callList() const { return calls_; }
  CLabel* nameBar() const { return nameBar_; }
  CLabel* pagerStatus() const { return status_; }
  SkinnedEdit* searchEdit() const { return search_; }
  SkinnedButton* button(int id) const;
  IMiniPlayerFace* player() const { return player_.get(); }
  const std::wstring& searchText() const { return searchText_; }
  bool TimerActive(int id) const;

  // Messaging and links (card_manager_messaging.cpp): an SMS to the current card's number or to
  // a group of cards, mail to an address or a group, a batch dial over cards, and the click on
  // the detail pane at (list 0 or 1, row, column).
  void SendSms(const std::wstring& number = {});
  void SendMail(const std::wstring& address = {});
  void StartBatchDial();
  void OpenDetailField(int list, int row, int column);
  // [ExtParam] EnableGroupMailSms, read when the window is made.
  bool groupMailSms() const { return groupMailSms_; }

 protected:
  void OnInitDialog() override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // ICardManagerView
  ICardClassTree& ClassTree() override;
  void BeginTreeRebuild() override;
  void EndTreeRebuild() override;
  bool SelectTreeItem(int32_t id) override;
  void ExpandTreeItem(int32_t id) override;
  void ShowCardRows(const std::vector<CardRow>& rows) override;
  void SelectCardRow(int row) override;
  int FocusedCardRow() const override;
  std::vector<int> SelectedCardRows() const override;
  void SetPageButtonsEnabled(bool on) override;
  void SetPagerStatus(const std::wstring& text) override;
  void ShowNameBar(const std::wstring& name, const std::wstring& background) override;
  void ShowDetails(const std::array<DetailValue, 11>& items) override;
  void ShowCallRows(const std::vector<CallRow>& rows, int highlightRow) override;
  void SelectCallRow(int row) override;
  void DeselectCallRow(int row) override;
  void SetCallHighlight(int row) override;
  void SetToolbarState(const ToolbarState& state) override;
  void RestartTimer(int id, int ms) override;
  void KillTimer(int id) override;

  void LayoutDetailList(CEnhancedListCtrl* list, int first, int count);

  ICardManagerHost& host_;
  std::unique_ptr<IMiniPlayerFace> player_;
  CardClassTreeWidget* tree_;
  CEnhancedListCtrl* cards_;
  CLabel* nameBar_;
  std::array<CEnhancedListCtrl*, 2> details_{};
  CEnhancedListCtrl* calls_;
  CLabel* status_;
  SkinnedEdit* search_;
  std::vector<SkinnedButton*> buttons_;
  QList<QPixmap> images_, images2_;
  std::wstring searchText_;
  bool treeQuiet_ = false;
  std::array<QBasicTimer, kTimerCount> timers_;
  std::unique_ptr<CardManagerModel> model_;
  // Messaging: the group switch, and the cards the group commands work on.
  static bool ReadGroupMailSms();
  bool groupMailSms_ = ReadGroupMailSms();
  CardList SelectedCards() const;
  bool TreeHasFocus() const;
};

// Registers module 1's maker with the main dialog: the view over the program's stores, with the
// frame host that frameHostOf makes for the main dialog (owned by the view). Without one the view
// reaches the main dialog's ShowModule and OpenSettingsDialog only and shows no side panels.
void RegisterContactsModuleView(std::function<std::unique_ptr<IModuleFrameHost>(CLindroDlg&)> frameHostOf = {});
