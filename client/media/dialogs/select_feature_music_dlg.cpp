/*
 * Puts the music chooser on screen: user actions are handed to chooser_, and Sync then copies its
 * rows, highlight, button caption and progress timer back into the widgets. The selection travels
 * the other way through ReportSelection, which tells chooser_ what the list has selected. Sync's
 * own changes to the list raise itemChanged, so syncing_ keeps that signal from starting another
 * round. The list is filled only after OnInitDialog has added the columns and started the chooser;
 * accept and done stop the timer and close the chooser before the dialog ends.
 */
#include "media/dialogs/select_feature_music_dlg.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimerEvent>
#include <QUrl>

#include <algorithm>

#include "app/common_helpers.h"
#include "app/language.h"
#include "app/message_box.h"
#include "ui/dialog_layout.h"
#include "ui/enhanced_list.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/translated_text.h"

namespace {

constexpr int kVirtualKeyDelete = 46;
constexpr int kTypeWidth = 130, kDurationExtra = 50;
// The popup menu opens this far left of and above the cursor.
constexpr int kMenuLeft = 30, kMenuUp = 15;
// Paths of dropped files are taken up to this length.
constexpr int kMaxDropPath = 260;

}  // namespace

CSelectFeatureMusicDlg::CSelectFeatureMusicDlg(int featureKind, int previewVolume, FeatureMusicServices services,
                                               QWidget* parent)
    : SkinnedDialog(kTemplateId, parent), chooser_(featureKind, previewVolume, std::move(services)) {
  // Sizes and positions are unscaled here; OnInitDialog hands the finished layout to
  // ScaleDialogLayout, so a control added after that point would miss the scaling.
  resize(520, 380);
  list_ = new CEnhancedListCtrl(L"", this);
  SetControlId(list_, kList);
  list_->setGeometry(10, 10, 500, 318);
  auto* import = new SkinnedButton(L"button", Text("Import..."), this);
  SetControlId(import, kImport);
  import->setGeometry(10, 342, 90, 25);
  play_ = new SkinnedButton(L"button", Text("&Trail"), this);
  SetControlId(play_, kPlay);
  play_->setGeometry(108, 342, 110, 25);
  auto* ok = new SkinnedButton(L"button", Text("OK"), this);
  SetControlId(ok, kOk);
  ok->setDefault(true);
  ok->setGeometry(344, 342, 80, 25);
  auto* cancel = new SkinnedButton(L"button", Text("Cancel"), this);
  SetControlId(cancel, kCancel);
  cancel->setGeometry(430, 342, 80, 25);
  setAcceptDrops(true);

  connect(import, &QAbstractButton::clicked, this, [this] { OnCommand(kImport); });
  connect(play_, &QAbstractButton::clicked, this, [this] { OnCommand(kPlay); });
  connect(ok, &QAbstractButton::clicked, this, [this] { accept(); });
  connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
  connect(list_, &CEnhancedListCtrl::itemChanged, this, [this](const ListViewChange&) {
    // Sync changes items itself; without this check a half-updated list would be reported to the
    // chooser.
    if (syncing_) return;
    ReportSelection();
    Sync();
  });
  connect(list_, &CEnhancedListCtrl::itemDoubleClick, this, [this](const ListItemActivate&) {
    chooser_.OnDoubleClick();
    Sync();
  });
  connect(list_, &CEnhancedListCtrl::itemRightClick, this, [this](const ListItemActivate&) {
    if (chooser_.SelectedRow() >= 0) ShowMenu(false);
  });
  connect(list_, &CEnhancedListCtrl::keyDown, this, [this](int key) {
    if (key == kVirtualKeyDelete) OnCommand(kMenuDelete);
  });
}

CSelectFeatureMusicDlg::~CSelectFeatureMusicDlg() {
  // Covers a dialog destroyed without passing through accept or done. After either of them Close
  // runs here once more, so it must bear repeated calls.
  progress_.stop();
  chooser_.Close();
  GetSkinManager().RemoveFonts(this);
}

int CSelectFeatureMusicDlg::DoModal() { return exec() == QDialog::Accepted ? msgbox::kIdOk : msgbox::kIdCancel; }

void CSelectFeatureMusicDlg::OnInitDialog() {
  setWindowTitle(QString::fromStdWString(Translate(FeatureMusicTitle(chooser_.FeatureKind()))));
  SetTitle(Translate(FeatureMusicTitle(chooser_.FeatureKind())));
  // Measured in the font the dialog draws with.
  GetSkinManager().ApplyFonts(this);
  ScaleDialogLayout(this, kLayoutMeasureUnits | kLayoutCentreOnParent);
  SkinnedDialog::OnInitDialog();
  // Kept before the first Sync overwrites the button's text; Sync puts it back whenever the
  // chooser's caption is empty.
  playTemplateCaption_ = play_->text().toStdWString();
  list_->InsertColumn(0, Translate("Music Item"), listview::LVCFMT_LEFT, 200);
  list_->InsertColumn(1, Translate("Time or Type"), listview::LVCFMT_LEFT, kTypeWidth);
  list_->InsertColumn(2, Translate("Duration"), listview::LVCFMT_LEFT, 80);
  list_->ModifyScrollBars();
  LayoutColumns();
  // Start comes before Sync, which reads the chooser's rows, and after the columns, because
  // RebuildList writes into columns 1 and 2.
  chooser_.Start();
  Sync();
}

void CSelectFeatureMusicDlg::LayoutColumns() {
  // Resize events call here too, and until OnInitDialog has added the three columns there is
  // nothing to lay out.
  if (list_->GetColumnCount() < 3) return;
  const int scrollWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int client = std::max(list_->viewport()->width(), 0);
  // The kind of a sound is read whole: the column grows past its 130 pixels to its longest text
  // (with the cell's margins), as long as the sounds' names keep a third of the list.
  int type = kTypeWidth;
  for (int row = 0; row < list_->GetItemCount(); ++row)
    type = std::max(type, CEnhancedListCtrl::WholeTextColumnWidth(list_->font(),
                                                                  QString::fromStdWString(list_->GetItemText(row, 1))));
  // With 480 pixels and a 16-pixel scroll bar the cap is 480 - 16 - 50 - 160 = 254; the duration
  // takes 66 and 160 remain for the names. In a narrow list the cap stops at 130, and the names
  // then get less than a third.
  type = std::min(type, std::max(kTypeWidth, client - scrollWidth - kDurationExtra - client / 3));
  WidthAllotment widths(static_cast<uint32_t>(client));
  list_->SetColumnWidth(1, static_cast<int>(widths.Take(static_cast<uint32_t>(type))));
  list_->SetColumnWidth(2, static_cast<int>(widths.Take(static_cast<uint32_t>(scrollWidth + kDurationExtra))));
  list_->SetColumnWidth(0, static_cast<int>(widths.TakeRest()));
}

void CSelectFeatureMusicDlg::resizeEvent(QResizeEvent* event) {
  SkinnedDialog::resizeEvent(event);
  LayoutColumns();
}

void CSelectFeatureMusicDlg::RebuildList() {
  list_->SetRedraw(false);
  list_->DeleteAllItems();
  const std::vector<FeatureMusicRow>& rows = chooser_.Rows();
  list_->SetItemCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    // The texts and data go to the row InsertItem returns, not to the index asked for.
    const int row = list_->InsertItem(static_cast<int>(i), rows[i].item, rows[i].image);
    list_->SetItemText(row, 1, rows[i].timeOrType);
    list_->SetItemText(row, 2, rows[i].duration);
    list_->SetItemData(row, static_cast<ListItemData>(static_cast<uint32_t>(rows[i].itemData)));
  }
  list_->SetRedraw(true);
  LayoutColumns();
  // Recorded last, so the next Sync rebuilds only when the chooser's rows have a new revision. A
  // rebuild empties the list, and with it the selection.
  shownRevision_ = chooser_.RowsRevision();
}

void CSelectFeatureMusicDlg::Sync() {
  if (syncing_ || !list_) return;
  syncing_ = true;
  // Must precede the steps below, which address list rows by the chooser's row numbers.
  if (shownRevision_ != chooser_.RowsRevision()) RebuildList();
  const std::vector<FeatureMusicRow>& rows = chooser_.Rows();
  // Only cells whose text differs are written, so a progress tick does not rewrite the whole
  // column.
  for (size_t i = 0; i < rows.size(); ++i)
    if (list_->GetItemText(static_cast<int>(i), 2) != rows[i].duration)
      list_->SetItemText(static_cast<int>(i), 2, rows[i].duration);
  if (std::optional<int> row = chooser_.TakeRowToSelect()) list_->SelectItem(*row, true);
  if (list_->HighlightItem() != chooser_.HighlightRow()) list_->SetHighlightItem(chooser_.HighlightRow());
  const std::wstring& caption = chooser_.PlayButtonCaption();
  play_->setText(QString::fromStdWString(caption.empty() ? playTemplateCaption_ : caption));
  play_->setEnabled(chooser_.PlayButtonEnabled());
  // The timer is started only when idle: starting a running QBasicTimer begins its interval anew,
  // and frequent calls of Sync would keep putting off the tick.
  if (chooser_.ProgressTimerRunning() && !progress_.isActive())
    progress_.start(FeatureMusicChooser::kProgressMs, this);
  else if (!chooser_.ProgressTimerRunning() && progress_.isActive())
    progress_.stop();
  syncing_ = false;
  // A selection the window made (an import's row) is the chooser's too.
  ReportSelection();
  // Set a second time because the selection just reported may change whether the button is
  // enabled.
  play_->setEnabled(chooser_.PlayButtonEnabled());
}

void CSelectFeatureMusicDlg::ReportSelection() {
  // The list keeps a current row even when nothing is selected; only a selected one counts.
  const std::vector<int> selected = list_->GetSelectedItems();
  const int focused = list_->GetNextItem(-1, listview::LVNI_FOCUSED);
  // With the focus on row 4 and rows 1 and 2 selected, the chooser gets -1 as the chosen row and
  // {1, 2} as the selection.
  const bool chosen = std::find(selected.begin(), selected.end(), focused) != selected.end();
  chooser_.SetSelection(chosen ? focused : -1, selected);
}

void CSelectFeatureMusicDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() != progress_.timerId()) {
    SkinnedDialog::timerEvent(event);
    return;
  }
  chooser_.OnProgressTimer();
  // Shows the tick's result, and stops the timer once the chooser no longer wants it.
  Sync();
}

std::vector<std::pair<int, std::wstring>> CSelectFeatureMusicDlg::MenuItems(bool forPlayButton) const {
  std::vector<std::pair<int, std::wstring>> items;
  // Stop appears only in the list's own menu during a preview; the play button's menu offers Trail
  // in any state.
  if (!forPlayButton && chooser_.Previewing())
    items.emplace_back(kMenuStop, Translate("&Stop"));
  else
    items.emplace_back(kMenuTrail, Translate("&Trail"));
  items.emplace_back(kMenuDelete, Translate("&Delete"));
  return items;
}

void CSelectFeatureMusicDlg::ShowMenu(bool forPlayButton) {
  QMenu menu(this);
  for (const auto& [id, text] : MenuItems(forPlayButton)) {
    QAction* action = menu.addAction(QString::fromStdWString(text));
    connect(action, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
  }
  // Blocks until the menu closes. The chosen command runs through OnCommand inside this call,
  // while the local menu and its actions still exist.
  menu.exec(QCursor::pos() - QPoint(kMenuLeft, kMenuUp));
}

void CSelectFeatureMusicDlg::OnCommand(int id) {
  switch (id) {
    case kImport:
      OnImport();
      return;
    case kPlay:
      // True means that the button should open its menu. The state is synced before the menu
      // shows, and again below after the nested OnCommand has run.
      if (chooser_.OnPlayButton()) {
        Sync();
        ShowMenu(true);
      }
      break;
    case kMenuTrail:
      chooser_.StartPreview();
      break;
    case kMenuStop:
      chooser_.StopPreview();
      break;
    case kMenuDelete:
      chooser_.DeleteImported();
      break;
    default:
      return;
  }
  Sync();
}

void CSelectFeatureMusicDlg::OnImport() {
  chooser_.OnImport();
  Sync();
}

void CSelectFeatureMusicDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Any URL lets the drag in; dropEvent sorts out those that are not local files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CSelectFeatureMusicDlg::dropEvent(QDropEvent* event) {
  std::vector<PathBuffer> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    const QString file = url.toLocalFile();
    PathBuffer path;
    // The length counts UTF-16 units: 260 pass this test and 261 do not. A path that is too long
    // or that PathBuffer does not take is left out, and the others still go on.
    if (file.size() <= kMaxDropPath && path.AssignString(file.toStdWString())) paths.push_back(path);
  }
  event->acceptProposedAction();
  chooser_.OnDropFiles(paths);
  Sync();
}

void CSelectFeatureMusicDlg::accept() {
  const bool ok = chooser_.OnOK();
  // Runs also when OnOK refuses: the dialog then stays open and must show what the chooser
  // changed.
  Sync();
  if (ok) {
    // Set before the base call, since QDialog::accept ends in done, which would otherwise close
    // the chooser a second time.
    closed_ = true;
    progress_.stop();
    chooser_.Close();
    SkinnedDialog::accept();
  }
}

void CSelectFeatureMusicDlg::done(int result) {
  // The way out for Cancel and other endings that did not come through accept.
  if (!closed_) {
    closed_ = true;
    progress_.stop();
    chooser_.Close();
  }
  SkinnedDialog::done(result);
}
