#pragma once
// The call-history module view: the categories on the left, a page of the call log in the middle,
// the search bar and the mini player on the right, a toolbar above. A thin view over
// CallHistoryPresenter, which holds the rules.
#include <memory>

#include "media/dialogs/call_history_presenter.h"
#include "shell/module_list_dlg.h"

class RecordingManager;

// What the view needs of the main window: the frame's side, the call history's services, the
// mini player and the shared images (6 unseen missed, 7 to 10 the call types and Statistics).
class ICallHistoryHost : public IModuleListHost, public ICallHistoryServices {};

namespace callhistoryid {
inline constexpr int kTree = 1375, kList = 1287, kPageCaption = 1347;
inline constexpr int kExport = 1048, kLinkMan = 1114, kDial = 1013, kDelete = 1051, kDeleteAll = 1050;
inline constexpr int kPreviousPage = 1053, kNextPage = 1049, kSearch = 1047;
}  // namespace callhistoryid

class CallRegisterManagerDlg : public ModuleListDlg<ICallHistoryView, CallHistoryPresenter>,
                               public ModuleDlgBase<CallRegisterManagerDlg> {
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

 protected:
  void OnInitDialog() override;

 private:
  // ICallHistoryView, the history's own part.
  void SetColumnTitle(int column, const std::wstring& title) override;
  void SetLinkEnabled(bool on) override;
  void SetDialEnabled(bool on) override;

  ICallHistoryHost& host_;
};
