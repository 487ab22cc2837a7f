#pragma once
// The rules of the call-history view, without widgets: the call log by category twenty rows to a
// page, the search, the selection with the mini player and the search bar following it, dialling,
// linking a card, deleting with the related recordings, and the export. The view shows what it is
// told and forwards the user's actions and its timers here.
#include <boost/signals2/connection.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "app/signals.h"
#include "shell/module_list_presenter.h"
#include "shell/mini_player_face.h"
#include "ui/layout/list_pager.h"

class CallRegister;
class CallRegisterManager;
class CardInfo;
class RecordingManager;

// What the call history needs of the main window and its neighbours.
class ICallHistoryServices {
 public:
  virtual ~ICallHistoryServices() = default;
  virtual bool IsPhoneBusy() = 0;
  virtual void ShowHomeModule() = 0;
  // Dials a number picked from a list; the tag is the card id of the entry.
  virtual bool DialListNumber(const std::string& number, int32_t tag) = 0;
  // Tells the user why a dial went nowhere (the line in use, a call coming in); nothing when a
  // dial could go.
  virtual void TellNotDialled() = 0;
  // Tells the user when the phone is not idle.
  virtual bool EnsurePhoneIdle() = 0;
  // Asks the phone logic to stop playback.
  virtual void StopPlayback() = 0;
  // Whether the contacts offer their card dialog for an entry; the link button stays disabled
  // without it.
  virtual bool CanLinkCards() const = 0;
  // Edits the entry's card or makes one for its number; the card, or null when the user cancelled.
  virtual CardInfo* OpenCardForCallRecord(PromptParent parent, CallRegister& record) = 0;
  // A modal dialog of the view begins (true) or ends (false): the main window holds it as its
  // current modal dialog meanwhile.
  virtual void SetModalDialogRunning(bool running) = 0;
};

// The widgets, as the presenter drives them: the shared list view and the history's own buttons.
class ICallHistoryView : public IModuleListView {
 public:
  virtual void SetColumnTitle(int column, const std::wstring& title) = 0;
  // "ToolBar.LinkMan" and "ToolBar.Dial".
  virtual void SetLinkEnabled(bool on) = 0;
  virtual void SetDialEnabled(bool on) = 0;
};

class CallHistoryPresenter final : public ModuleListPresenter<CallRegister> {
 public:
  static constexpr int kMissed = 0, kAnswered = 1, kDialed = 2;
  static constexpr int kCategoryCount = 4;
  static constexpr int kUnseenImage = 6;
  static constexpr int kFirstTypeImage = 7;  // + the type; also the tree's images by index
  static constexpr uint32_t kExportProtectionItem = 4;
  // The search bar's request for the keyword of the selection.
  static constexpr int kKeywordFromSelection = 2;

  // player may be null (no player to show recordings in); recordings may be null (no recordings
  // list: no entry shows one).
  CallHistoryPresenter(ICallHistoryView& view, ICallHistoryServices& services, CallRegisterManager& callLog,
                       CallRegisterEvents& events, RecordingManager* recordings, IMiniPlayerFace* player);
  ~CallHistoryPresenter() override;

  // The end of the dialog initialisation: Missed on its first page.
  void Start();

  void OnCategoryChanged(int index);
  void OnSelectionChanged() override;
  // column: the column under the mouse (-1 none).
  void OnListDoubleClick(int column);
  // The old toolkit's virtual-key code.
  void OnListKeyDown(int virtualKey);
  void DialSelected();
  void LinkCard();
  void DeleteSelected();
  void DeleteAll();
  void Search();
  int OnSearchBarRequest(int code);
  int OnPlayerNotify(uint32_t wParam, uint32_t lParam);
  int FindNextWithRecording(int start, bool forward) const;
  void ExportCsv();

  // The row texts and the image of an entry. A recording id that names no recording is cleared.
  IModuleListView::Row BuildRowTexts(CallRegister& record) const;

  // The keyword a selected number gives: without the nation code when the number is longer than
  // the internal numbers and starts with it.
  static std::wstring KeywordOfNumber(const std::string& number, const std::string& nationCode, int insideLength);
  // The keyword the search bar takes from a row's name text ("name(number)") by search field.
  static std::wstring KeywordOfRowText(const std::wstring& text, int searchField, const CardInfo* card);
  // The translated name of a category.
  static std::wstring CategoryName(int index);

  const CardInfo* selectedCard() const { return card_; }

 private:
  std::vector<CallRegister*> Query(int category) override;
  IModuleListView::Row RowOf(CallRegister& record) const override { return BuildRowTexts(record); }
  void MarkUnheard(std::vector<IModuleListView::Row>& rows, uint32_t first) const override;
  void OnSeenTimer() override;
  void OnNewSelectedRow() override;
  void OnCleared();
  void OnRemoved(const CallRegister* entry);
  // Deletes the entries with the ids, from the first given; skips any that is gone meanwhile.
  void DeleteByIds(const std::vector<uint32_t>& ids);

  ICallHistoryView& historyView_;
  ICallHistoryServices& services_;
  CallRegisterManager& callLog_;
  RecordingManager* recordings_;
  CardInfo* card_ = nullptr;
  std::vector<boost::signals2::scoped_connection> connections_;
};
