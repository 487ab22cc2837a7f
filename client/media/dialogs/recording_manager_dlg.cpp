/*
 * Builds the recordings page from shared list widgets, with RecordingsPresenter deciding what it
 * shows. The constructor connects presenter and buttons and then registers the view with the host,
 * which the destructor undoes. OnInitDialog prepares tree, search fields, player and columns
 * before it starts the presenter, whose first calls already come back through the setters below.
 */
#include "media/dialogs/recording_manager_dlg.h"

#include <QFontMetrics>
#include <QTreeWidget>

#include "app/language.h"
#include "media/records/recording_manager.h"
#include "ui/enhanced_list.h"
#include "ui/gen_account_dlg.h"
#include "ui/label.h"
#include "ui/skinned_button.h"

using namespace recordingsid;

namespace {

// kExport and kRename are missing from the id list given to the base, so OnCommand handles them.
const std::vector<ModuleListWidgets::ToolbarButton> kToolbar = {{kExport, L"ToolBar.SaveVoiceRec", 0},
                                                                {kRename, L"ToolBar.ChangeName", 85},
                                                                {kLinkMan, L"ToolBar.LinkMan", 170},
                                                                {kDelete, L"ToolBar.Delete", 627},
                                                                {kDeleteAll, L"ToolBar.DeleteAll", 712}};

}  // namespace

RecordingManagerDlg::RecordingManagerDlg(IRecordingsHost& host, RecordingManager& recordings, RecordingEvents& events,
                                         CallRegisterManager& callLog, CallRegisterEvents& callLogEvents,
                                         QWidget* parent)
    : ModuleListDlg<IRecordingsView, RecordingsPresenter>(
          kTemplateId, parent,
          {kTree, kList, kPageCaption, kPreviousPage, kNextPage, kSearch, kLinkMan, kDelete, kDeleteAll}, kToolbar),
      ModuleDlgBase<RecordingManagerDlg>(host),
      host_(host) {
  SetChildPage();
  SetModuleViewMode(true);
  resize(kWidth, kHeight);
  IRecordingsView& shown = *this;
  // The null is the player: RecordingsPresenter tests player_ before it uses it.
  Connect(std::make_unique<RecordingsPresenter>(shown, host, recordings, events, callLog, callLogEvents, nullptr));
  ConnectButtons([this](int id) { OnCommand(id); });
  // Registered last, so the host gets a view whose presenter and buttons are connected.
  host_.RegisterView(this, true);
}

// The body runs before members and bases are destroyed, so the host drops a view that is still
// whole. The host must outlive the dialog.
RecordingManagerDlg::~RecordingManagerDlg() { host_.RegisterView(this, false); }

void RecordingManagerDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  std::vector<std::pair<std::wstring, int>> categories;
  for (int i = 0; i < RecordingsPresenter::kCategoryCount; ++i)
    categories.emplace_back(RecordingsPresenter::CategoryName(i), RecordingsPresenter::TreeImage(i));
  std::vector<std::wstring> fields;
  // Index 0 is the type "All", whose fields include the caller's name, phone and company. Init
  // takes the names alone, so the numbers are dropped here.
  for (const auto& field : RecordingsPresenter::SearchFields(0)) fields.push_back(field.first);
  widgets_.Init(host_, categories, RecordingsPresenter::TypeNames(), fields,
                ModuleListWidgets::PlayerSpec{true, Notices()});
  // The fields by their numbers, as a type change fills them again.
  widgets_.SetSearchFields(RecordingsPresenter::SearchFields(0));
  AttachPlayer();

  const int width =
      LayoutFrame(widgets_.tree, widgets_.list, widgets_.searchBar, widgets_.previous, widgets_.next, widgets_.caption);
  // A recording is known by its name: its column holds a whole standard name (date, time and
  // number, drawn bold when it plays) beside its image; the caller's name and number take the
  // rest, cut at their end with the whole in the row's tooltip.
  QFont bold = widgets_.list->font();
  // QFont is a value, so only this copy turns bold and the list keeps its font.
  bold.setBold(true);
  const QList<QPixmap>* images = widgets_.list->GetImageList();
  // Without an image list, or with an empty one, the image adds no width.
  const int image = images && !images->isEmpty() ? images->front().width() : 0;
  // With a bold text 150 wide and an image 16 wide the column gets 150 + 12 + 16 = 178.
  const int name = QFontMetrics(bold).horizontalAdvance(QStringLiteral("00000000-000000-000000")) + 12 + image;
  // The order must match the texts BuildRowTexts fills: name, caller, time, duration.
  widgets_.InsertColumns(
      width, {{Translate("Recording Name"), listview::LVCFMT_LEFT, name, {Translate("Recording Name")}, {}},
              {Translate("FullName/Phone"), listview::LVCFMT_LEFT, -1, {}, {}},
              {Translate("Date/Time"), listview::LVCFMT_LEFT, 106, {Translate("Date/Time")}, {"00-00-00 00:00"}},
              {Translate("Duration"), listview::LVCFMT_CENTER, 45, {Translate("Duration")}, {"00:00:00"}}});
  presenter_->Start();
}

void RecordingManagerDlg::OnCommand(int id) {
  if (OnFrameCommand(id) || OnSharedCommand(id)) return;
  switch (id) {
    case kExport:
      presenter_->OpenExportDialog();
      break;
    case kRename:
      presenter_->RenameRecording();
      break;
    default:
      break;
  }
}

void RecordingManagerDlg::SetRenameEnabled(bool on) { widgets_.Toolbar(kRename)->setEnabled(on); }
void RecordingManagerDlg::SetLinkEnabled(bool on) { widgets_.Toolbar(kLinkMan)->setEnabled(on); }
void RecordingManagerDlg::SetExportEnabled(bool on) { widgets_.Toolbar(kExport)->setEnabled(on); }
// Lets a rename change one cell without rebuilding the page.
void RecordingManagerDlg::SetRowText(int row, int column, const std::wstring& text) {
  widgets_.list->SetItemText(row, column, text);
}
