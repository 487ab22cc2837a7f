#pragma once
// The rules of the recordings view, without widgets: the recordings by category twenty rows to a
// page, the search with its type-dependent search fields, the selection with the mini player and
// the search bar following it, renaming, linking a card, deleting with the related call-log
// entries and the export. The view shows what it is told and forwards the user's actions and its
// timers here; paging, timers, selection, the player's notices and delete runs are the twin
// call-history view's, shared through ModuleListPresenter.
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/signals.h"
#include "shell/module_list_presenter.h"

class CallRegister;
class CallRegisterManager;
class CardInfo;
class Recording;
class RecordingManager;

// What the export dialog reads of the view and what it empties.
struct RecordingExportSource {
  std::function<std::vector<Recording*>()> searchResults;  // category 3
  std::function<std::vector<Recording*>()> selected;       // ticked and selected at the start
  std::function<void()> clearSelected;                     // after an export
};

// What the recordings view needs of the main window and its neighbours.
class IRecordingsServices {
 public:
  virtual ~IRecordingsServices() = default;
  // Tells the user when the phone is not idle.
  virtual bool EnsurePhoneIdle() = 0;
  virtual void StopPlayback() = 0;
  // Whether the contacts offer their card dialog for an entry; the link button stays disabled
  // without it.
  virtual bool CanLinkCards() const = 0;
  virtual CardInfo* OpenCardForCallRecord(PromptParent parent, CallRegister& record) = 0;
  // A modal dialog of the view begins (true) or ends (false).
  virtual void SetModalDialogRunning(bool running) = 0;
  // Runs the rename dialog showing the name; the entered name, or nothing when cancelled.
  virtual std::optional<std::wstring> AskRecordingName(PromptParent parent, const std::wstring& name) = 0;
  // Whether the export dialog exists; the export button stays disabled without it.
  virtual bool CanExportRecordings() const = 0;
  // category: -1 all, 0 memos, 1 calls, 2 self recordings, 3 the search results.
  virtual void ExportRecordings(PromptParent parent, int32_t category, const RecordingExportSource& source) = 0;
  // The main window shows the recordings module.
  virtual void ShowRecordingsModule() = 0;
};

// The widgets: the shared list view and the recordings view's own buttons.
class IRecordingsView : public IModuleListView {
 public:
  // "ToolBar.ChangeName", "ToolBar.LinkMan" and "ToolBar.SaveVoiceRec".
  virtual void SetRenameEnabled(bool on) = 0;
  virtual void SetLinkEnabled(bool on) = 0;
  virtual void SetExportEnabled(bool on) = 0;
  virtual void SetRowText(int row, int column, const std::wstring& text) = 0;
  // Replaces the search bar's field choices (text, field number) and chooses the first.
  virtual void SetSearchFields(const std::vector<std::pair<std::wstring, int>>& fields) = 0;
};

class RecordingsPresenter final : public ModuleListPresenter<Recording> {
 public:
  static constexpr int kMemo = 0, kCall = 1, kSelf = 2;
  static constexpr int kCategoryCount = 4;
  // The shared images of the types (12 + type) and of Statistics.
  static constexpr int kFirstTypeImage = 12;
  static constexpr int kStatisticsImage = 10;
  static constexpr int kSelfTypeIndex = 3;  // "Self Recording" among the search bar's types
  static constexpr int kTypeChanged = 1, kKeywordFromSelection = 2;
  static constexpr int kNameColumn = 0, kCallerColumn = 1;

  // The rows name the callers of the call log, and follow its changes.
  RecordingsPresenter(IRecordingsView& view, IRecordingsServices& services, RecordingManager& recordings,
                      RecordingEvents& events, CallRegisterManager& callLog, CallRegisterEvents& callLogEvents,
                      IMiniPlayerFace* player);
  ~RecordingsPresenter() override;

  // The end of the dialog initialisation: the memos on their first page.
  void Start();

  void OnCategoryChanged(int index);
  void OnSelectionChanged() override;
  void SyncSearchBar();
  // column: the subitem under the mouse (-1 none).
  void OnListClick(int column);
  void OnListDoubleClick(int column);
  // The old toolkit's virtual-key code.
  void OnListKeyDown(int virtualKey);
  void LinkCard();
  void RenameRecording();
  void DeleteSelected();
  void DeleteAll();
  void OpenExportDialog();
  void Search();
  int OnSearchBarRequest(int code);
  int OnPlayerNotify(uint32_t wParam, uint32_t lParam);

  IModuleListView::Row BuildRowTexts(const Recording& recording) const;
  static std::wstring CategoryName(int index);
  static int TreeImage(int index);
  // The search bar's types (translated) and the type each stands for.
  static std::vector<std::wstring> TypeNames();
  static int TypeOfSelection(int typeIndex);
  // The search fields a type offers: only "All" and "Recording Name" for self recordings.
  static std::vector<std::pair<std::wstring, int>> SearchFields(int typeIndex);

  const std::vector<Recording*>& selectedRecordings() const { return selected_; }
  const CardInfo* selectedCard() const { return card_; }
  int clickedColumn() const { return clicked_; }
  int appliedColumn() const { return applied_; }
  bool linkEnabled() const { return linkEnabled_; }

 private:
  std::vector<Recording*> Query(int category) override;
  IModuleListView::Row RowOf(Recording& recording) const override { return BuildRowTexts(recording); }
  void MarkUnheard(std::vector<IModuleListView::Row>& rows, uint32_t first) const override;
  void OnRowsReplaced() override { applied_ = clicked_ = -1; }
  void OnSeenTimer() override;
  void OnNewSelectedRow() override;
  void AfterSelectionHandling(bool newRow) override;
  void AfterStep() override { SyncSearchBar(); }
  CallRegister* EntryOf(const Recording* recording) const;
  void OnCleared();
  void OnRemoved(const Recording* recording);
  void OnChanged(const Recording* recording);
  // A call-log entry changed (null: many): a row that names its caller is built again.
  void OnCallLogChanged(const CallRegister* entry);
  void DeleteByIds(const std::vector<uint32_t>& ids);

  IRecordingsView& recordingsView_;
  IRecordingsServices& services_;
  RecordingManager& recordings_;
  CallRegisterManager& callLog_;
  std::vector<Recording*> selected_;
  CardInfo* card_ = nullptr;
  int clicked_ = -1;
  int applied_ = -1;
  bool linkEnabled_ = false;
  std::vector<boost::signals2::scoped_connection> connections_;
};
