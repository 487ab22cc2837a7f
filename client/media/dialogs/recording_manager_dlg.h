#pragma once
// The recordings module view: the categories on the left, a page of recordings in the middle, the
// search bar and the mini player (allowed to record) on the right, a toolbar above. A thin view
// over RecordingsPresenter, which holds the rules; the twin of the call-history view.
#include <functional>
#include <memory>

#include "shell/module_list_dlg.h"
#include "media/dialogs/recordings_presenter.h"

class CallRegisterManager;
class RecordingManager;
struct RecordingEvents;

// What the view needs of the main window: the frame's side, the recordings' services, the mini
// player and the shared images (10 Statistics, 12 to 14 the recording types).
class IRecordingsHost : public IModuleListHost, public IRecordingsServices {
 public:
  // The view is there (true) or goes (false): the main window keeps it among its dialogs.
  virtual void RegisterView(QWidget* view, bool registered) = 0;
};

namespace recordingsid {
inline constexpr int kTree = 1376, kList = 1289, kPageCaption = 1368;
inline constexpr int kExport = 1065, kRename = 1070, kLinkMan = 1058, kDelete = 1061, kDeleteAll = 1059;
inline constexpr int kPreviousPage = 1118, kNextPage = 1115, kSearch = 1060;
}  // namespace recordingsid

class RecordingManagerDlg : public ModuleListDlg<IRecordingsView, RecordingsPresenter>,
                            public ModuleDlgBase<RecordingManagerDlg> {
 public:
  static constexpr int kTemplateId = 116;
  static constexpr int kWidth = 790, kHeight = 516;

  RecordingManagerDlg(IRecordingsHost& host, RecordingManager& recordings, RecordingEvents& events,
                      CallRegisterManager& callLog, CallRegisterEvents& callLogEvents, QWidget* parent = nullptr);
  ~RecordingManagerDlg() override;

  void SelectCategory(int index) { presenter_->SelectCategory(index); }
  // Commands of the template's controls and of the frame.
  void OnCommand(int id);
  SkinnedButton* toolbarButton(int id) const { return widgets_.Toolbar(id); }

 protected:
  void OnInitDialog() override;

 private:
  // IRecordingsView, the recordings' own part.
  void SetRenameEnabled(bool on) override;
  void SetLinkEnabled(bool on) override;
  void SetExportEnabled(bool on) override;
  void SetRowText(int row, int column, const std::wstring& text) override;
  void SetSearchFields(const std::vector<std::pair<std::wstring, int>>& fields) override {
    widgets_.SetSearchFields(fields);
  }

  IRecordingsHost& host_;
};

