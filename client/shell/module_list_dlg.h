#pragma once
// The widgets the twin record views share: the category tree, the list with its page buttons and
// caption, the search bar on the right, a toolbar of skinned buttons, the embedded mini player and
// the three window timers. ModuleListDlg<View, Presenter> implements the shared part of the view
// interface over them and routes the widgets' events to the presenter; the views add their own
// buttons and columns.
#include <QBasicTimer>
#include <QList>
#include <QPixmap>
#include <QTimerEvent>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/module_list_presenter.h"
#include "shell/mini_player_face.h"
#include "shell/module_dlg_base.h"
#include "ui/skinned_button.h"
#include "ui/skinned_dialog.h"

class CEnhancedListCtrl;
class CGenAccountDlg;
class CLabel;
class QTreeWidget;
class SkinnedButton;

// What a record view needs of the main window: the frame's side, the embedded player and the
// shared images.
class IModuleListHost : public IModuleFrameHost {
 public:
  // Null when the program has no player to embed.
  virtual std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                            PlayerNoticeHandler notices) = 0;
  // The program's shared small images; they outlive the view. Null for none.
  virtual const QList<QPixmap>* SharedImages() = 0;
};

// The shared widgets and the bodies of the shared view calls; not a widget itself.
class ModuleListWidgets {
 public:
  struct ToolbarButton {
    int id;
    const wchar_t* skinKey;
    int x;
  };
  struct Ids {
    int tree, list, caption, previous, next;
    // Commands both views have.
    int search, link, deleteSelected, deleteAll;
  };

  // Makes the navigation buttons (unless the view has none), the toolbar, the page buttons, the
  // tree, the list, the caption and the search bar as children of the view.
  ModuleListWidgets(SkinnedDialog& view, const Ids& ids, const std::vector<ToolbarButton>& toolbar,
                    bool navigation = true);
  ~ModuleListWidgets() { Destroy(); }
  // The player, then the tree, the list, the search bar and the buttons; once.
  void Destroy();
  ModuleListWidgets(const ModuleListWidgets&) = delete;
  ModuleListWidgets& operator=(const ModuleListWidgets&) = delete;

  // The embedded player of a view that plays its records: whether it records too, and where its
  // notices go.
  struct PlayerSpec {
    bool allowRecording = false;
    PlayerNoticeHandler notices;
  };
  // The dialog initialisation's shared steps up to the frame: images, tree with its categories
  // (name, image), toolbar skins, caption, the search bar and, for a view that plays its records,
  // the player below it.
  void Init(IModuleListHost& host, const std::vector<std::pair<std::wstring, int>>& categories,
            std::vector<std::wstring> typeNames, std::vector<std::wstring> fieldNames,
            std::optional<PlayerSpec> playerSpec);
  // Columns: title, format, minimum width, samples its cells must fit; the one with minimum -1
  // takes the rest of the list width.
  struct Column {
    std::wstring title;
    int format;
    int minimum;
    std::vector<std::wstring> titles;  // every title the column may show
    std::vector<const char*> samples;  // cell texts drawn bold that must fit
  };
  void InsertColumns(int listWidth, const std::vector<Column>& columns);

  // What the widgets report, for the presenter.
  struct Handlers {
    std::function<void(int index)> category;
    std::function<void()> itemChanged;
    std::function<void(int column)> click;
    std::function<void(int column)> doubleClick;
    std::function<void(int virtualKey)> keyDown;
    std::function<void(int code)> searchBar;
  };
  void Connect(const Handlers& handlers);

  void SelectTreeItem(int index, const std::function<void(int)>& sameItem);
  void ShowRows(const std::vector<IModuleListView::Row>& rows, int highlightRow);
  void SetHighlightRow(int row);
  void SelectRow(int row);
  void DeselectRow(int row);
  int FocusedRow() const;
  std::vector<int> SelectedRows() const;
  std::wstring RowText(int row, int column) const;
  bool ListHasFocus() const;
  void FocusList();
  void SetPageButtonsEnabled(bool on);
  void SetPageCaption(const std::wstring& text);
  void SetKeyword(const std::wstring& keyword);
  void Period(int& from, int& to);
  int TypeSelection() const;
  // The chosen search field: the entry's field number (item data), else its place.
  int SearchField() const;
  // Chooses the entry of the field; the first when there is none.
  void SetSearchField(int field);
  // Replaces the search-field choices (text, field number) and chooses the first.
  void SetSearchFields(const std::vector<std::pair<std::wstring, int>>& fields);
  void RestartTimer(QObject* owner, int id, int ms);
  void KillTimer(int id);
  // The id of the view's timer that fired, or -1.
  int TimerOf(int qtTimerId) const;
  bool TimerActive(int id) const;
  std::wstring Keyword() const;
  SkinnedButton* Toolbar(int id) const;

  SkinnedDialog& view;
  Ids ids;
  QTreeWidget* tree = nullptr;
  CEnhancedListCtrl* list = nullptr;
  CLabel* caption = nullptr;
  CGenAccountDlg* searchBar = nullptr;
  SkinnedButton* previous = nullptr;
  SkinnedButton* next = nullptr;
  std::vector<SkinnedButton*> toolbar;
  std::vector<ToolbarButton> toolbarKeys;
  std::unique_ptr<IMiniPlayerFace> player;
  bool treeSignalsQuiet = false;

 private:
  std::array<QBasicTimer, 3> timers_;
};

// View is the presenter's view interface (an IModuleListView), Presenter the presenter type.
template <typename View, typename Presenter>
class ModuleListDlg : public SkinnedDialog, public View {
 public:
  using Row = IModuleListView::Row;

  Presenter& presenter() { return *presenter_; }
  QTreeWidget* tree() const { return widgets_.tree; }
  CEnhancedListCtrl* list() const { return widgets_.list; }
  CGenAccountDlg* searchBar() const { return widgets_.searchBar; }
  CLabel* pageCaption() const { return widgets_.caption; }
  IMiniPlayerFace* player() const { return widgets_.player.get(); }
  bool TimerActive(int id) const { return widgets_.TimerActive(id); }

 protected:
  ModuleListDlg(int templateId, QWidget* parent, const ModuleListWidgets::Ids& ids,
                const std::vector<ModuleListWidgets::ToolbarButton>& toolbar)
      : SkinnedDialog(templateId, parent), widgets_(*this, ids, toolbar) {}
  ~ModuleListDlg() override {
    if (presenter_) presenter_->SetPlayer(nullptr);
    KillTimers();
    // The widgets go before the presenter their signals reach.
    widgets_.Destroy();
  }

  // Takes the presenter and routes the widgets' events to it.
  void Connect(std::unique_ptr<Presenter> presenter) {
    presenter_ = std::move(presenter);
    Presenter* p = presenter_.get();
    ModuleListWidgets::Handlers handlers;
    handlers.category = [p](int index) { p->OnCategoryChanged(index); };
    handlers.itemChanged = [p] { p->OnItemChanged(); };
    handlers.doubleClick = [p](int column) { p->OnListDoubleClick(column); };
    handlers.keyDown = [p](int key) { p->OnListKeyDown(key); };
    handlers.searchBar = [p](int code) { p->OnSearchBarRequest(code); };
    if constexpr (requires { p->OnListClick(0); }) handlers.click = [p](int column) { p->OnListClick(column); };
    widgets_.Connect(handlers);
  }
  // The toolbar and the page buttons send their commands to onCommand.
  void ConnectButtons(const std::function<void(int)>& onCommand) {
    std::vector<SkinnedButton*> buttons = widgets_.toolbar;
    buttons.push_back(widgets_.previous);
    buttons.push_back(widgets_.next);
    for (SkinnedButton* button : buttons) {
      const int id = ControlId(button);
      connect(button, &QAbstractButton::clicked, this, [onCommand, id] { onCommand(id); });
    }
  }
  // The commands both views have; false for the others.
  bool OnSharedCommand(int id) {
    const ModuleListWidgets::Ids& ids = widgets_.ids;
    if (id == ids.search)
      presenter_->Search();
    else if (id == ids.previous)
      presenter_->PreviousPage();
    else if (id == ids.next)
      presenter_->NextPage();
    else if (id == ids.link)
      presenter_->LinkCard();
    else if (id == ids.deleteSelected)
      presenter_->DeleteSelected();
    else if (id == ids.deleteAll)
      presenter_->DeleteAll();
    else
      return false;
    return true;
  }
  // The player's notices, after its own handling.
  PlayerNoticeHandler Notices() {
    return [this](uint32_t wParam, uint32_t lParam) { presenter_->OnPlayerNotify(wParam, lParam); };
  }
  void AttachPlayer() { presenter_->SetPlayer(widgets_.player.get()); }
  void KillTimers() {
    for (int id = 0; id < 3; ++id) widgets_.KillTimer(id);
  }

  void showEvent(QShowEvent* event) override {
    SkinnedDialog::showEvent(event);
    presenter_->OnShowWindow(true);
  }
  void hideEvent(QHideEvent* event) override {
    SkinnedDialog::hideEvent(event);
    if (presenter_) presenter_->OnShowWindow(false);
  }
  void timerEvent(QTimerEvent* event) override {
    const int id = widgets_.TimerOf(event->timerId());
    if (id >= 0 && presenter_)
      presenter_->OnTimer(id);
    else
      SkinnedDialog::timerEvent(event);
  }

  // IModuleListView
  void SelectTreeItem(int index) override {
    widgets_.SelectTreeItem(index, [this](int same) { presenter_->OnCategoryChanged(same); });
  }
  void ShowRows(const std::vector<Row>& rows, int highlightRow) override { widgets_.ShowRows(rows, highlightRow); }
  void SetHighlightRow(int row) override { widgets_.SetHighlightRow(row); }
  void SelectRow(int row) override { widgets_.SelectRow(row); }
  void DeselectRow(int row) override { widgets_.DeselectRow(row); }
  int FocusedRow() const override { return widgets_.FocusedRow(); }
  std::vector<int> SelectedRows() const override { return widgets_.SelectedRows(); }
  std::wstring RowText(int row, int column) const override { return widgets_.RowText(row, column); }
  bool ListHasFocus() const override { return widgets_.ListHasFocus(); }
  void FocusList() override { widgets_.FocusList(); }
  bool IsShown() const override { return isVisible(); }
  void SetPageButtonsEnabled(bool on) override { widgets_.SetPageButtonsEnabled(on); }
  void SetPageCaption(const std::wstring& text) override { widgets_.SetPageCaption(text); }
  void RestartTimer(int id, int ms) override { widgets_.RestartTimer(this, id, ms); }
  void KillTimer(int id) override { widgets_.KillTimer(id); }
  std::wstring Keyword() const override { return widgets_.Keyword(); }
  void SetKeyword(const std::wstring& keyword) override { widgets_.SetKeyword(keyword); }
  void Period(int& from, int& to) override { widgets_.Period(from, to); }
  int TypeSelection() const override { return widgets_.TypeSelection(); }
  int SearchFieldSelection() const override { return widgets_.SearchField(); }
  void SetSearchFieldSelection(int field) override { widgets_.SetSearchField(field); }
  PromptParent Parent() override { return static_cast<QWidget*>(this); }

  ModuleListWidgets widgets_;
  std::unique_ptr<Presenter> presenter_;
};
