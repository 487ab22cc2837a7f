/*
 * Runs the real CardManagerModel without a window: the view and player below store what the model
 * tells them, and the tests read it back. Open builds the model over the fixture's stores, gives
 * the view its pointer, rebuilds the tree and runs the timers. From then on, control goes both
 * ways, since choosing a tree item, card row or call row in the view calls straight back into the
 * model. Timers are only noted when armed, so deferred work waits until a test calls Settle.
 */
#pragma once
// The contacts window's model over private card, category and call-log stores, with a view that
// records what it is told and a player that records what it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "card_class_fixture.h"
#include "contacts/window/card_manager_model.h"
#include "tests/media/recordings_fixture.h"

namespace lindro::test {

class RecordingView : public ICardManagerView, public ICardClassTree {
 public:
  // Has to be set before a row is selected or an armed timer is run, since those paths use it
  // unchecked; only Choose tolerates null.
  CardManagerModel* model = nullptr;

  struct TreeItem {
    int32_t id;
    std::wstring text;
    int image;
  };
  // InsertItem hands out raw pointers to these entries, so each is allocated on its own and stays
  // put while the vector grows.
  std::vector<std::unique_ptr<TreeItem>> items;
  // Rebuilding the tree puts this back to -100, so choosing the same category again afterwards
  // counts as a change.
  int32_t current = -100;
  bool quiet = false;
  std::vector<int32_t> expanded;

  std::vector<CardRow> cardRows;
  std::set<int> selected;
  int focused = -1;
  bool pageButtons = false;
  std::wstring status, name, background;
  std::array<DetailValue, 11> details;
  std::vector<CallRow> callRows;
  int callHighlight = -1;
  int callSelected = -1;
  ToolbarState toolbar;
  // Timer id to interval for pending timers; arms below counts every start and is never lowered.
  std::map<int, int> armed;
  std::map<int, int> arms;

  ICardClassTree& ClassTree() override { return *this; }
  void BeginTreeRebuild() override {
    quiet = true;
    items.clear();
    current = -100;
  }
  void EndTreeRebuild() override { quiet = false; }
  Item InsertItem(Item, const std::wstring& text, int image, int, int32_t id) override {
    items.push_back(std::make_unique<TreeItem>(TreeItem{id, text, image}));
    return items.back().get();
  }
  void SortChildren(Item, const std::function<bool(const std::wstring&, const std::wstring&)>&) override {}
  void Expand(Item) override {}
  void Select(Item item) override { Choose(static_cast<TreeItem*>(item)->id); }
  bool SelectTreeItem(int32_t id) override {
    const bool found = std::any_of(items.begin(), items.end(), [id](const auto& item) { return item->id == id; });
    if (found) Choose(id);
    return found;
  }
  void ExpandTreeItem(int32_t id) override { expanded.push_back(id); }

  // New rows drop the selection without telling the model, which has to call SelectCardRow to have
  // a current row again.
  void ShowCardRows(const std::vector<CardRow>& rows) override {
    cardRows = rows;
    selected.clear();
    focused = -1;
  }
  void SelectCardRow(int row) override {
    selected = {row};
    focused = row;
    model->OnCardItemChanged();
  }
  int FocusedCardRow() const override { return focused; }
  std::vector<int> SelectedCardRows() const override { return {selected.begin(), selected.end()}; }
  void SetPageButtonsEnabled(bool on) override { pageButtons = on; }
  void SetPagerStatus(const std::wstring& text) override { status = text; }
  void ShowNameBar(const std::wstring& text, const std::wstring& key) override {
    name = text;
    background = key;
  }
  void ShowDetails(const std::array<DetailValue, 11>& values) override { details = values; }
  void ShowCallRows(const std::vector<CallRow>& rows, int highlight) override {
    callRows = rows;
    callHighlight = highlight;
    callSelected = -1;
  }
  void SelectCallRow(int row) override {
    callSelected = row;
    model->OnCallSelectionChanged(row);
  }
  void DeselectCallRow(int row) override {
    if (callSelected == row) callSelected = -1;
  }
  void SetCallHighlight(int row) override { callHighlight = row; }
  void SetToolbarState(const ToolbarState& state) override { toolbar = state; }
  // Arming a pending timer again overwrites its entry, so a burst leaves one timer to run.
  void RestartTimer(int id, int ms) override {
    armed[id] = ms;
    ++arms[id];
  }
  void KillTimer(int id) override { armed.erase(id); }

  // Runs the armed timers until none is left, as the message loop would.
  void Settle() {
    // Lowest id first. Only KillTimer removes an entry, so the model must kill a timer it has
    // handled; one that stays armed is run until the guard stops at 100.
    for (int guard = 0; guard < 100 && !armed.empty(); ++guard) model->OnTimer(armed.begin()->first);
  }
  // The user picks a row.
  void Pick(int row) {
    SelectCardRow(row);
    Settle();
  }

 protected:
  // The new id is stored before the model is called, so choosing it again from inside that call
  // does nothing.
  void Choose(int32_t id) {
    if (current == id) return;
    current = id;
    if (!quiet && model) model->OnTreeSelectionChanged(id);
  }
};

struct Player : IMiniPlayerFace {
  struct Set {
    std::wstring path, title;
    uint32_t seconds;
  };
  std::vector<Set> sets;
  int playStarts = 0;
  void SetRecording(const std::wstring& path, const std::wstring& title, uint32_t seconds) override {
    sets.push_back({path, title, seconds});
  }
  bool RequestPlayStart() override { return ++playStarts > 0; }
  void RequestRecordingStop() override {}
  bool HasPlayable() const override { return !sets.empty() && !sets.back().path.empty(); }
  QWidget* Widget() override { return nullptr; }
};

class CardManagerModelTest : public RecordingsTest {
 protected:
  CardManagerModelTest() {
    classes_->BuildDefaultTree();  // Cards 0 with Colleague 5, Friend 6, Family 7, Business 8
  }

  CardManagerModel& Open() {
    CardManagerServices services;
    services.smsModuleOn = [this] { return smsOn_; };
    services.wantRecordingStop = [this] { ++recordingStops_; };
    services.editCategory = [this] { ++categoryEdits_; };
    model_ = std::make_unique<CardManagerModel>(
        view_,
        CardManagerStores{*cards_, *classes_, *manager_, recordings_.get(), GetCardEvents(), GetCardClassEvents(), events_},
        services, &player_);
    // Must come before RebuildTree, because selections made from there on are reported through
    // this pointer.
    view_.model = model_.get();
    model_->RebuildTree();
    view_.Settle();
    return *model_;
  }
  CardInfo* Card(int32_t classId, const std::wstring& name, CardType type = kCardNormal, bool trash = false) {
    auto card = std::make_unique<CardInfo>();
    card->name = name;
    card->classId = classId;
    card->cardType = type;
    card->trash = trash;
    // Taken before the move empties the unique_ptr; the store owns the card from then on.
    CardInfo* added = card.get();
    EXPECT_TRUE(cards_->AddCard(std::move(card)));
    return added;
  }
  void Cards(int32_t classId, int count) {
    // Numbering from 100 keeps three digits for up to 900 cards, so name order equals creation
    // order.
    for (int i = 0; i < count; ++i) Card(classId, L"Card " + std::to_wstring(100 + i));
  }
  void Select(int32_t id) {
    view_.SelectTreeItem(id);
    view_.Settle();
  }

  std::unique_ptr<CardClassManager> classes_ = CardClassManagerTestAccess::Create(*cards_, store_);
  RecordingView view_;
  Player player_;
  bool smsOn_ = true;
  int recordingStops_ = 0;
  int categoryEdits_ = 0;
  // Declared last so that it is destroyed first, while the view, player and categories it was
  // given still exist.
  std::unique_ptr<CardManagerModel> model_;
};

}  // namespace lindro::test
