/*
 * Builds the call-history page from shared list widgets and leaves its behaviour to
 * CallHistoryPresenter. The constructor connects the presenter and the buttons; OnInitDialog then
 * fills the tree, search bar and columns and starts the presenter last. Button ids come in through
 * OnCommand and go to the presenter, which answers through the small setters at the end that
 * change a heading or enable a button.
 */
#include "media/dialogs/call_register_manager_dlg.h"

#include <QTreeWidget>

#include "app/language.h"
#include "ui/enhanced_list.h"
#include "ui/gen_account_dlg.h"
#include "ui/label.h"
#include "ui/skinned_button.h"

using namespace callhistoryid;

namespace {

// kExport and kDial are not in the id list the constructor hands to the base, so OnCommand handles
// them itself.
const std::vector<ModuleListWidgets::ToolbarButton> kToolbar = {{kExport, L"ToolBar.Export", 0},
                                                                {kLinkMan, L"ToolBar.LinkMan", 85},
                                                                {kDial, L"ToolBar.Dial", 170},
                                                                {kDelete, L"ToolBar.Delete", 627},
                                                                {kDeleteAll, L"ToolBar.DeleteAll", 712}};

}  // namespace

// host_ is initialized after both bases, so ModuleDlgBase is given the parameter and not the
// member.
CallRegisterManagerDlg::CallRegisterManagerDlg(ICallHistoryHost& host, CallRegisterManager& callLog,
                                               CallRegisterEvents& events, RecordingManager* recordings,
                                               QWidget* parent)
    : ModuleListDlg<ICallHistoryView, CallHistoryPresenter>(
          kTemplateId, parent,
          {kTree, kList, kPageCaption, kPreviousPage, kNextPage, kSearch, kLinkMan, kDelete, kDeleteAll}, kToolbar),
      ModuleDlgBase<CallRegisterManagerDlg>(host),
      host_(host) {
  SetChildPage();
  SetModuleViewMode(true);
  resize(kWidth, kHeight);
  ICallHistoryView& shown = *this;
  Connect(std::make_unique<CallHistoryPresenter>(shown, host, callLog, events, recordings, nullptr));
  ConnectButtons([this](int id) { OnCommand(id); });
}

CallRegisterManagerDlg::~CallRegisterManagerDlg() = default;

void CallRegisterManagerDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  std::vector<std::pair<std::wstring, int>> categories;
  // Category i takes image kFirstTypeImage + i, so the shared images must stay in category order.
  for (int i = 0; i < CallHistoryPresenter::kCategoryCount; ++i)
    categories.emplace_back(CallHistoryPresenter::CategoryName(i), CallHistoryPresenter::kFirstTypeImage + i);
  widgets_.Init(host_, categories, {Translate("All"), Translate("Missed"), Translate("Answered"), Translate("Dialed")},
                {Translate("All"), Translate("FullName"), Translate("Phone"), Translate("Company")},
                ModuleListWidgets::PlayerSpec{false, Notices()});
  // Both buttons start disabled; SetLinkEnabled and SetDialEnabled turn them on.
  widgets_.Toolbar(kLinkMan)->setEnabled(false);
  widgets_.Toolbar(kDial)->setEnabled(false);
  AttachPlayer();

  const int width =
      LayoutFrame(widgets_.tree, widgets_.list, widgets_.searchBar, widgets_.previous, widgets_.next, widgets_.caption);
  // The -1 marks the column that takes the width the others leave.
  widgets_.InsertColumns(
      width, {{Translate("Mark"), listview::LVCFMT_LEFT, 30, {Translate("Mark")}, {}},
              {Translate("Rec."), listview::LVCFMT_LEFT, 28, {Translate("Memo"), Translate("Record")}, {}},
              {Translate("FullName/Phone"), listview::LVCFMT_LEFT, -1, {}, {}},
              {Translate("Date/Time"), listview::LVCFMT_LEFT, 106, {Translate("Date/Time")}, {"00-00-00 00:00"}},
              {Translate("Duration"), listview::LVCFMT_CENTER, 45, {Translate("Duration")}, {"00:00:00"}}});
  // Started last, once the widgets, the player and the columns are set up.
  presenter_->Start();
}

// The frame and the shared handler are asked first, so an id either of them takes never reaches
// the switch; an id that nobody knows is ignored.
void CallRegisterManagerDlg::OnCommand(int id) {
  if (OnFrameCommand(id) || OnSharedCommand(id)) return;
  switch (id) {
    case kDial:
      presenter_->DialSelected();
      break;
    case kExport:
      presenter_->ExportCsv();
      break;
    default:
      break;
  }
}

intptr_t CallRegisterManagerDlg::OnSharedMessage(uintptr_t, intptr_t) { return 0; }

void CallRegisterManagerDlg::SetColumnTitle(int column, const std::wstring& title) {
  widgets_.list->SetColumnHeading(column, title);
}
void CallRegisterManagerDlg::SetLinkEnabled(bool on) { widgets_.Toolbar(kLinkMan)->setEnabled(on); }
void CallRegisterManagerDlg::SetDialEnabled(bool on) { widgets_.Toolbar(kDial)->setEnabled(on); }
