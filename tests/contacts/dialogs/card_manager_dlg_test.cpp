// The contacts view offscreen over the default skin of the built program folder: private card,
// category, call-log and recording stores, the real mini player over the audio centre with
// scripted devices, and a host standing for the main window.
#include "contacts/dialogs/card_manager_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file_picker.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "contacts/card_class_fixture.h"
#include "contacts/card_manager.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "contacts/dialogs/card_class_tree_widget.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/mini_player_dlg.h"
#include "media/lindro_center.h"
#include "tests/media/recordings_fixture.h"
#include "tests/mainwnd/call_history_fakes.h"
#include "tests/media/scripted_audio.h"
#include "tests/support/scripted_passwords.h"
#include "tests/support/test_support.h"
#include "tests/ui/default_skin_fixture.h"
#include "ui/enhanced_list.h"
#include "ui/label.h"
#include "ui/skinned_button.h"
#include "ui/skinned_edit.h"

namespace lindro::test {
namespace {

using namespace cardmanagerid;

// Keeps what the view asks of the main window as strings in call order, so that a test compares
// commands and arguments at once. makePlayer has to be set before a view is created, since calling
// an empty function throws.
class FakeHost : public ICardManagerHost {
 public:
  std::function<std::unique_ptr<IMiniPlayerFace>(QWidget*, PlayerNoticeHandler)> makePlayer;
  std::vector<std::string> commands;
  // Cut from the skin when the host is constructed, so the skin must be chosen first. The view
  // gets pointers to these vectors, and the host therefore has to outlive it.
  std::vector<QPixmap> images = CutImageList(GetSkinManager().GetBitmap(L"ShareImageList"), 20, 20);
  std::vector<QPixmap> images2 = CutImageList(GetSkinManager().GetBitmap(L"ShareImageList2.bmp"), 15, 16);
  bool sms = true;
  int recordingStops = 0;

  // The view has to cope with a main window that gives it no caller panel.
  QWidget* CreateCallerPanel(QWidget*) override { return nullptr; }
  void RegisterModulePanels(QWidget*, QWidget*, CLabel* logo, CLabel*, const std::array<SkinnedButton*, 4>& buttons,
                            QWidget*) override {
    // The main window places these beside the view; alone, they stay hidden.
    logo->hide();
    for (SkinnedButton* button : buttons) button->hide();
  }
  void ShowModule(int index) override { commands.push_back("module " + std::to_string(index)); }
  void OpenSettingsDialog(int page) override { commands.push_back("settings " + std::to_string(page)); }
  void ShowMissedCalls() override { commands.push_back("missed"); }
  std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget* parent, PlayerNoticeHandler notices) override {
    return makePlayer(parent, std::move(notices));
  }
  const std::vector<QPixmap>* SharedImages() override { return &images; }
  const std::vector<QPixmap>* SharedImages2() override { return &images2; }
  bool SmsModuleOn() override { return sms; }
  void WantRecordingStop() override { ++recordingStops; }
  // The phone is idle at every request; the count shows whether a command asked before it went on.
  bool EnsurePhoneIdle() override {
    ++idleChecks;
    return true;
  }
  // The prefix differs from that of OpenSettingsDialog, so a test can tell a posted request from a
  // direct one.
  void PostOpenSettings(int page) override { commands.push_back("post settings " + std::to_string(page)); }
  int idleChecks = 0;
};

// Sets up stores, audio centre and host but opens no view: a test fills the stores or changes the
// host first and then calls OpenView.
class CardManagerViewTest : public RecordingsTest {
 protected:
  // The order matters: the host cuts its images from the skin, so language and skin come before
  // it, and the audio centre has its devices before a player is built on it.
  CardManagerViewTest() {
    SetSkinLanguageId(1033);
    GetSkinManager().Reset();
    AudioCenterServices audio;
    audio.devices = std::make_shared<ScriptedDevices>(script_);
    center_ = std::make_unique<LindroCenter>(audio);
    center_->CreateDevices();
    host_ = std::make_unique<FakeHost>();
    // Runs when the view asks for its player. The widget gets the view's parent, while the
    // returned pointer hands the player over to the caller.
    host_->makePlayer = [this](QWidget* parent, PlayerNoticeHandler notices) -> std::unique_ptr<IMiniPlayerFace> {
      auto player = std::make_unique<CMiniPlayerDlg>(*center_, *recordings_, recordingEvents_, PlayerServices(), false,
                                                     CMiniPlayerDlg::kCompact, std::move(notices));
      player->CreateModeless(parent);
      return player;
    };
    classes_->BuildDefaultTree();  // Cards 0 with Colleague 5, Friend 6, Family 7, Business 8
    Category(1030, kClassFriend, L"Golf club");
    Category(1031, 1030, L"Juniors");
  }
  // The view goes first because it refers to the frame, the host and, through its player, the
  // audio centre. Qt deletes children with their parent, so a frame destroyed earlier would leave
  // view_ pointing to a deleted widget. The pending-card taker is static and would otherwise reach
  // the next test.
  ~CardManagerViewTest() override {
    view_.reset();
    frame_.reset();
    host_.reset();
    center_.reset();
    CardManagerDlg::SetPendingCardTaker({});
    GetSkinManager().Reset();
    SetSkinLanguageId(std::nullopt);
  }

  // A playback side without a real device: a start is always granted and sends a status ending in
  // 2, a stop sends one ending in 1, and recording never starts.
  MiniPlayerServices PlayerServices() {
    MiniPlayerServices services;
    services.wantPlayStart = [this] {
      status_(SelfUsingStatus{1, true, 2});
      return true;
    };
    services.wantRecordingStart = [] { return false; };
    services.wantRecordingStop = [] { return true; };
    services.stopPlayback = [this] { status_(SelfUsingStatus{1, true, 1}); };
    // The slot is called once on connecting, so the player knows the present state without waiting
    // for a change.
    services.connectStatus = [this](const SelfUsingStatusSlot& slot) {
      auto connection = status_.connect(slot);
      slot(SelfUsingStatus{1, true, 1});
      return connection;
    };
    services.hasHandset = [] { return true; };
    services.selfPlayback = [] { return true; };
    services.minRecordSeconds = [] { return 0u; };
    services.monotonicMs = [] { return int64_t{1000}; };
    return services;
  }
  void Category(int32_t id, int32_t parent, const std::wstring& name) {
    auto category = std::make_unique<CardClassInfo>();
    category->id = id;
    category->parentId = parent;
    category->name = name;
    classes_->AppendClass(std::move(category));
  }
  // The store takes ownership. The pointer is read before the move and stays usable as long as the
  // store keeps the card.
  CardInfo* Card(int32_t classId, const std::wstring& name, const std::wstring& duty, const std::wstring& company,
                 CardType type = kCardNormal) {
    auto card = std::make_unique<CardInfo>();
    card->name = name;
    card->classId = classId;
    card->cardType = type;
    card->SetField(kFieldPosition, duty);
    card->SetField(kFieldCompany, company);
    CardInfo* added = card.get();
    EXPECT_TRUE(cards_->AddCard(std::move(card)));
    return added;
  }
  // 45 cards: 20 colleagues, 15 in the golf club, 10 juniors; Ann Lee among the golfers with her
  // numbers and four calls, two of them recorded.
  CardInfo* FillStores() {
    const wchar_t* duties[] = {L"Engineer", L"Sales manager", L"Accountant", L"Designer", L"Director"};
    const wchar_t* companies[] = {L"Northwind Ltd", L"Blue Harbour Co", L"Summit Works", L"Riverside Trading"};
    // Duties repeat after five cards and companies after four: i = 3 gives "Colleague 13",
    // Designer, Riverside Trading, and is the VIP. Counting from 10 keeps every name at two
    // digits, so sorting by name equals sorting by number and row 1 is "Colleague 11".
    for (int i = 0; i < 20; ++i)
      Card(kClassColleague, L"Colleague " + std::to_wstring(10 + i), duties[i % 5], companies[i % 4],
           i == 3 ? kCardVip : kCardNormal);
    for (int i = 0; i < 14; ++i) Card(1030, L"Golfer " + std::to_wstring(10 + i), duties[i % 5], companies[i % 4]);
    for (int i = 0; i < 10; ++i)
      Card(1031, L"Junior " + std::to_wstring(10 + i), L"Student", L"", i == 2 ? kCardBlacklisted : kCardNormal);
    // Completes the 14 golfers to 15 and is, with Colleague 13, one of two VIP cards; the copy
    // test counts on that.
    CardInfo* ann = Card(1030, L"Ann Lee", L"Team captain", L"Northwind Ltd", kCardVip);
    ann->SetField(kFieldMobile1, std::string("13911112222"));
    ann->SetField(kFieldMobile2, std::string("13933334444"));
    ann->SetField(kFieldOffice1, std::string("01062345678"));
    ann->SetField(kFieldEmail, L"ann.lee@example.org");
    ann->SetField(kFieldHome, std::string("01087654321"));
    // The numbers were set after AddCard, so the index is rebuilt before calls with these numbers
    // are added.
    cards_->RebuildIndex();

    std::vector<uint32_t> ids;
    for (const wchar_t* number : {L"13911112222", L"01062345678", L"13933334444", L"01087654321"})
      ids.push_back(Add(number, kCallAnswered)->id);
    // The calls run from 10 December, 09:15, to 13 December, 12:15, one day and one hour apart.
    // The list shows the newest first, so its rows are Home, Mobile2, Office1 and Mobile1. The
    // recorded ones, i = 0 and i = 2, therefore stand in rows 3 and 1.
    for (size_t i = 0; i < ids.size(); ++i) {
      CallRegister* call = manager_->FindRecord(ids[i]);
      call->cardId = IdOf(ann);
      call->duration = static_cast<uint16_t>(35 + 60 * i);
      call->time = DateTimeInfo{2026, 12, static_cast<uint8_t>(10 + i), static_cast<uint8_t>(9 + i), 15, 0, 1};
      if (i == 0 || i == 2) {
        Recording* recording = recordings_->AddRecording(kRecordingCall);
        recording->duration = call->duration;
        Touch(std::filesystem::path(recordings_->GetRecordingFilePath(*recording).Native()));
        manager_->LinkRecording(call, recording);
      }
    }
    return ann;
  }
  // Opens the view inside a plain frame that stands for the main window, and settles it so that
  // the first list is filled on return. The stores are passed by reference, so cards added earlier
  // show at once.
  CardManagerDlg& OpenView() {
    frame_ = std::make_unique<QWidget>();
    frame_->resize(CardManagerDlg::kWidth, CardManagerDlg::kHeight);
    view_ = std::make_unique<CardManagerDlg>(
        *host_, CardManagerStores{*cards_, *classes_, *manager_, recordings_.get(), GetCardEvents(),
                                  GetCardClassEvents(), events_});
    view_->CreateModeless(frame_.get());
    view_->setGeometry(0, 0, CardManagerDlg::kWidth, CardManagerDlg::kHeight);
    frame_->show();
    Settle();
    return *view_;
  }
  // Runs the view's one-shot timers as the event loop does.
  void Settle() {
    // Nothing waits for real time: an armed timer is fired by hand through the model. The inner
    // loop keeps the highest armed id, so that one fires first in each round. A timer may arm
    // another, hence the repeated rounds, and the limit of 50 ends the loop if they keep arming
    // each other.
    QApplication::processEvents();
    for (int i = 0; i < 50; ++i) {
      int armed = -1;
      for (int id = 0; id < CardManagerDlg::kTimerCount; ++id)
        if (view_->TimerActive(id)) armed = id;
      if (armed < 0) break;
      view_->model().OnTimer(armed);
    }
  }
  // The view refreshes through its timers, so the card list is read only after settling.
  void Choose(int32_t classId) {
    view_->tree()->setCurrentItem(view_->tree()->FindClassItem(classId));
    Settle();
  }
  // Looks at the rows of the shown page only; -1 also means that the name stands on another page.
  int RowOf(const std::wstring& name) {
    for (int row = 0; row < view_->cardList()->GetItemCount(); ++row)
      if (view_->cardList()->GetItemText(row, 0) == name) return row;
    return -1;
  }

  // The skin and the catalogs of the built program folder; the data stays in the test's folders.
  ScopedEnv shipped_{"LINDRO_APP_DIR", DistDir().string()};
  Script script_;
  std::unique_ptr<LindroCenter> center_;
  SelfUsingStatusSignal status_;
  std::unique_ptr<CardClassManager> classes_ = CardClassManagerTestAccess::Create(*cards_, store_);
  std::unique_ptr<FakeHost> host_;
  std::unique_ptr<QWidget> frame_;
  std::unique_ptr<CardManagerDlg> view_;
};

TEST_F(CardManagerViewTest, ControlsSitAtTheirPlacesAndTheFrameCommandsGoToTheMainWindow) {
  CardManagerDlg& view = OpenView();
  EXPECT_EQ(view.objectName(), QStringLiteral("107"));
  EXPECT_EQ(view.tree()->geometry(), QRect(3, 54, 179, 459));
  // The right column ends at 787 and is 272 pixels wide, or wider as far as a detail list needs
  // (see below); the card list between gives way. The detail lists lie one above the other, each
  // filled by its rows (six and five), and the calls take the rest above the player.
  const QRect left = view.detailList(0)->geometry(), right = view.detailList(1)->geometry();
  // The other places in the right half follow from x, as the column may grow with the font. At the
  // least width of 272, x is 515: the card list is 325 wide and ends at 511, four pixels before
  // the column.
  const int x = left.x(), width = left.width();
  EXPECT_EQ(left.topLeft(), QPoint(x, 69));
  EXPECT_EQ(right, QRect(x, left.bottom() + 1, width, right.height()));
  EXPECT_EQ(x + width, 787);
  EXPECT_GE(width, 272);
  const int row = view.detailList(0)->rowHeight(0);
  // The height is that of the rows and one pixel more: rows of 20 pixels would give 121 for the
  // upper list and 101 for the lower one.
  EXPECT_EQ(left.height(), 6 * row + 1);
  EXPECT_EQ(right.height(), 5 * row + 1);
  EXPECT_EQ(view.detailList(1)->rowHeight(0), row);
  EXPECT_EQ(view.cardList()->geometry(), QRect(186, 42, x - 190, 440));
  EXPECT_EQ(view.nameBar()->geometry(), QRect(x, 43, width, 26));
  // QRect::bottom() is the last line inside, so the next free one is bottom() + 1. The height is
  // what remains down to 458, where the player begins.
  EXPECT_EQ(view.callList()->geometry(), QRect(x, right.bottom() + 1, width, 458 - right.bottom() - 1));
  ASSERT_NE(view.player(), nullptr);
  EXPECT_EQ(view.player()->Widget()->geometry(), QRect(x, 458, width + 2, 55));
  EXPECT_EQ(view.searchEdit()->geometry(), QRect(440, 8, 89, 24));
  EXPECT_EQ(view.searchEdit()->maxLength(), 20);
  EXPECT_EQ(view.button(kNextPage)->geometry(), QRect(x - 78, 486, 70, 24));
  EXPECT_EQ(view.button(kPreviousPage)->geometry(), QRect(x - 152, 486, 70, 24));
  EXPECT_EQ(view.pagerStatus()->geometry(), QRect(186, 486, x - 152 - 186, 24));
  // The x of the loop is each button's own left edge and hides the column's x above. The step of
  // 85 leaves 7 pixels between buttons; the search edit, from 440 to 529, fills the gap between
  // Recover and Search.
  const std::pair<int, int> lefts[] = {{kBackup, 0},   {kNewFolder, 85}, {kNewCard, 170}, {kEdit, 255},
                                       {kRecover, 340}, {kSearch, 542},   {kDelete, 627},  {kDeleteAll, 712}};
  for (const auto& [id, x] : lefts) EXPECT_EQ(view.button(id)->geometry(), QRect(x, 4, 78, 32)) << id;
  EXPECT_EQ(view.button(kRecover)->SkinKey(), L"ToolBar.Recover");
  EXPECT_EQ(view.cardList()->GetColumnCount(), 3);
  EXPECT_EQ(view.detailList(0)->GetItemText(2, 0), L"Mobile1");
  EXPECT_EQ(view.detailList(1)->GetItemCount(), 5);
  // No card, no SMS mark: its column is closed.
  EXPECT_EQ(view.detailList(0)->GetColumnWidth(2), 0);
  // Without an active window Qt reports no focus widget, and the check then passes.
  EXPECT_TRUE(view.searchEdit()->hasFocus() || !QApplication::focusWidget());

  // Five frame commands in a row; the strings below must come in the same order, which also shows
  // that none of them is sent twice.
  for (int id : {1016, 3078, 3079, 3080, 1346}) view.OnCommand(id);
  EXPECT_EQ(host_->commands, (std::vector<std::string>{"module 1", "module 2", "module 3", "settings 0", "missed"}));
}

TEST_F(CardManagerViewTest, CategoriesPagesACardItsCallsAndTheRecordingsInTurn) {
  FillStores();
  CardManagerDlg& view = OpenView();
  // All 45 cards take three pages. The 25 below take two, and the backup test expects 20 cards on
  // a single page.
  EXPECT_EQ(view.pagerStatus()->text(), L"45 items, page 1/3");
  EXPECT_TRUE(view.button(kNextPage)->isEnabled());
  view.button(kNextPage)->click();
  Settle();
  EXPECT_EQ(view.pagerStatus()->text(), L"45 items, page 2/3");

  Choose(1030);  // the golf club and its juniors
  // A category shows the cards of its subcategories too: 14 golfers, Ann Lee and 10 juniors.
  EXPECT_EQ(view.pagerStatus()->text(), L"25 items, page 1/2");
  const int row = RowOf(L"Ann Lee");
  // A missing name gives -1, and selecting that row would make all later checks fail for the wrong
  // reason.
  ASSERT_GE(row, 0);
  view.cardList()->SelectItem(row, true);
  Settle();
  EXPECT_EQ(view.nameBar()->text(), L"Ann Lee");
  EXPECT_EQ(view.detailList(0)->GetItemText(2, 1), L"13911112222");
  EXPECT_EQ(view.detailList(0)->GetItemText(2, 2), L"SMS");
  EXPECT_EQ(view.detailList(1)->GetItemText(1, 1), L"01087654321");  // Home
  // The value column shows a few characters: each row's tooltip gives its caption and whole value.
  EXPECT_EQ(view.detailList(0)->GetItemToolTip(2), L"Mobile1: 13911112222");
  CEnhancedListCtrl* right = view.detailList(1);
  EXPECT_EQ(right->ToolTipTextAt(right->GetSubItemRect(1, 1).center()), L"Home: 01087654321");
  ASSERT_EQ(view.callList()->GetItemCount(), 4);
  // Newest call first, so Home, added last, is on top and the first call, to Mobile1, is at the
  // bottom.
  EXPECT_EQ(view.callList()->GetItemText(0, 2), L"Home");
  EXPECT_EQ(view.callList()->GetItemText(1, 2), L"Mobile2");
  EXPECT_EQ(view.callList()->GetItemText(1, 1), L"Y");
  EXPECT_EQ(view.callList()->GetItemText(2, 2), L"Office1");
  EXPECT_EQ(view.callList()->GetItemText(3, 3), L"26-12-10 09:15");

  // Next from the first row plays the recorded call below it, then wraps past the end.
  auto* player = dynamic_cast<CMiniPlayerDlg*>(view.player());
  ASSERT_NE(player, nullptr);
  // Row 0 has no recording, so the player's Next goes on to row 1, the Mobile2 call.
  player->OnCommand(miniplayerid::kNext);
  QApplication::processEvents();
  EXPECT_EQ(view.model().callRow(), 1);
  // Starting the playback asked the main window to stop a recording, once.
  EXPECT_EQ(host_->recordingStops, 1);
  EXPECT_FALSE(player->ShownTitle().empty());
  // Row 2 has no recording and is skipped: from row 1 Next goes to row 3, and Previous below goes
  // back the same way.
  player->OnCommand(miniplayerid::kNext);
  QApplication::processEvents();
  EXPECT_EQ(view.model().callRow(), 3);
  player->OnCommand(miniplayerid::kPrevious);
  QApplication::processEvents();
  EXPECT_EQ(view.model().callRow(), 1);
  EXPECT_TRUE(SaveScreenshot(*frame_, "contacts-window.png"));
}

TEST_F(CardManagerViewTest, EveryCaptionAndNumberOfTheDetailsIsShownWhole) {
  // Twelve and fourteen digits and the forms with the country code, in both lists; an extension
  // longer than five characters carries the SMS mark and opens the right list's mark column too.
  CardInfo* ann = FillStores();
  ann->SetField(kFieldOffice2, std::string("075583456789"));
  ann->SetField(kFieldOffice1, std::string("00000000000000"));
  ann->SetField(kFieldMobile2, std::string("+86 13800138000"));
  ann->SetField(kFieldHome, std::string("+8675583456789"));
  ann->SetField(kFieldFax, std::string("00000000000000"));
  CardManagerDlg& view = OpenView();
  // Four digits stay without the SMS mark, eight get it, so the right list is measured with its
  // third column closed and then open.
  for (const char* extension : {"8021", "80212345"}) {
    SCOPED_TRACE(extension);
    ann->SetField(kFieldExtension, std::string(extension));
    // The card was changed behind the view's back, so it is shown again to bring the new extension
    // into the list.
    ASSERT_TRUE(view.model().ShowCard(ann->cardId));
    Settle();
    ASSERT_EQ(view.detailList(1)->GetItemText(0, 1), QString(extension).toStdWString());
    for (int side = 0; side < 2; ++side) {
      CEnhancedListCtrl* list = view.detailList(side);
      // The list elides a text that passes its room by a fraction of a pixel.
      const QFontMetricsF metrics(list->font());
      // A list without images leaves no room for an icon, so the width then counts as 0.
      const int icon =
          list->GetImageList() && !list->GetImageList()->isEmpty() ? list->GetImageList()->front().width() : 0;
      // The three columns fill the list; the SMS mark's column holds its text, and is closed in a
      // list that shows no mark.
      EXPECT_EQ(list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2), list->width()) << side;
      bool marked = false;
      for (int r = 0; r < list->GetItemCount(); ++r) marked = marked || !list->GetItemText(r, 2).empty();
      // The left list holds the mobile numbers and so has a mark in both rounds; the right list
      // has one only for "80212345".
      EXPECT_EQ(marked, side == 0 || std::string(extension).size() > 5) << side;
      if (marked)
        EXPECT_GE(list->GetColumnWidth(2), metrics.horizontalAdvance(QStringLiteral("SMS")) + 8) << side;
      else
        EXPECT_EQ(list->GetColumnWidth(2), 0) << side;
      // Both lists' values stand in line.
      EXPECT_EQ(list->GetColumnWidth(0), view.detailList(0)->GetColumnWidth(0));
      for (int r = 0; r < list->GetItemCount(); ++r) {
        // The caption fits beside the field's icon between the cell's margins, as the number does.
        const QString caption = QString::fromStdWString(list->GetItemText(r, 0));
        EXPECT_LE(icon + metrics.horizontalAdvance(caption) + 8, list->GetColumnWidth(0)) << caption.toStdString();
        const QString value = QString::fromStdWString(list->GetItemText(r, 1));
        // An e-mail address may be longer than the column and is left out; the rule is about
        // captions and numbers.
        if (value.isEmpty() || value.contains(u'@')) continue;
        EXPECT_LE(metrics.horizontalAdvance(value) + 8, list->GetColumnWidth(1)) << value.toStdString();
      }
    }
  }
  EXPECT_EQ(view.detailList(0)->GetItemText(1, 1), L"075583456789");
  // Each row's tooltip names its field, with the value when there is one.
  EXPECT_EQ(view.detailList(0)->GetItemToolTip(1), L"Office2: 075583456789");
  EXPECT_EQ(view.detailList(1)->GetItemText(1, 1), L"+8675583456789");
  EXPECT_EQ(view.detailList(1)->GetItemToolTip(3), L"MSN");
  EXPECT_TRUE(SaveScreenshot(*frame_, "contacts-window-details.png"));
}

// Enter in the search edit searches as the Search button does.
TEST_F(CardManagerViewTest, EnterInTheSearchEditSearches) {
  FillStores();
  CardManagerDlg& view = OpenView();
  Choose(kClassColleague);
  view.searchEdit()->setFocus();
  // The golfers are numbered 10 to 23, so "golfer 1" finds 10 to 19, ten cards, in spite of the
  // small g.
  QTest::keyClicks(view.searchEdit(), QStringLiteral("golfer 1"));
  for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
    // Leaves the search result before each key, so the second key has to search by itself and
    // cannot pass on the result of the first.
    Choose(kClassColleague);
    // Enter on the keypad comes with its own key code and modifier, so both are sent. sendEvent
    // delivers at once, which allows an event on the stack.
    QKeyEvent press(QEvent::KeyPress, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QApplication::sendEvent(view.searchEdit(), &press);
    Settle();
    EXPECT_EQ(view.model().currentCategory(), kClassSearchResult) << enter;
    EXPECT_EQ(view.cardList()->GetItemCount(), 10) << enter;
    EXPECT_EQ(view.searchEdit()->text(), QStringLiteral("golfer 1"));
  }
}

TEST_F(CardManagerViewTest, TheSmsColumnIsClosedWhileTheSmsModuleIsOff) {
  // Changed before the view is opened, so that the first layout already finds the module off.
  host_->sms = false;
  CardManagerDlg& view = OpenView();
  EXPECT_EQ(view.detailList(0)->GetColumnWidth(2), 0);
  EXPECT_EQ(view.detailList(1)->GetColumnWidth(2), 0);
}

TEST_F(CardManagerViewTest, APendingCardIsShownOnItsPageWhenTheViewIsShown) {
  const CardInfo* ann = FillStores();
  CardManagerDlg& view = OpenView();
  // The taker is asked when the view is shown, so the view is hidden first to make the next show()
  // count.
  view.hide();
  int asked = 0;
  // Gives the id once and nothing afterwards, so a later show does not jump to the same card
  // again. The id is copied, while the counter is a local of the test; the fixture's destructor
  // removes the taker.
  CardManagerDlg::SetPendingCardTaker([&asked, id = ann->cardId]() -> std::optional<uint32_t> {
    return asked++ == 0 ? std::optional<uint32_t>(id) : std::nullopt;
  });
  view.show();
  Settle();
  // The view leaves the category it was on and goes to Ann's own, the golf club.
  EXPECT_EQ(view.model().currentCategory(), 1030);
  EXPECT_EQ(view.model().currentCard(), ann);
  EXPECT_EQ(view.nameBar()->text(), L"Ann Lee");
}

TEST_F(CardManagerViewTest, ClearedLeavesNoRowOrPaneHoldingACard) {
  FillStores();
  CardManagerDlg& view = OpenView();
  view.cardList()->SelectItem(3, true);
  Settle();
  ASSERT_NE(view.model().currentCard(), nullptr);
  // Only the signal is sent. The checks follow without settling, because the rows and panes have
  // to let go of their cards during the signal: after a real clearing their pointers would be
  // invalid.
  GetCardEvents().Cleared();
  EXPECT_EQ(view.cardList()->GetItemCount(), 0);
  EXPECT_EQ(view.nameBar()->text(), L"");
  EXPECT_EQ(view.callList()->GetItemCount(), 0);
  for (int row = 0; row < 6; ++row) EXPECT_EQ(view.detailList(0)->GetItemText(row, 1), L"");
  // Timers that were still armed must not bring the old card back.
  Settle();
  EXPECT_EQ(view.model().currentCard(), nullptr);
}


// The commands of the view with scripted boxes, passwords (editing and import/export protected),
// file picker, column mapping and card dialog.
class CardManagerCommandsViewTest : public CardManagerViewTest {
 protected:
  // Accepts the proposed column mapping and the proposed category unchanged, and counts how often
  // it was asked.
  struct Mapping : ICardMappingPrompt {
    std::optional<CardImportSettings> AskMapping(const CardMappingRequest& request, PromptParent) override {
      ++asked;
      CardImportSettings settings = InitialImportSettings(request, *GetCardFieldNames(0));
      settings.targetCategory = request.proposedCategory;
      return settings;
    }
    int asked = 0;
  };

  CardManagerCommandsViewTest() {
    SetMessageBoxPresenter(boxes_);
    SetFilePicker(picker_);
    SetPasswordDialogFactory(passwords_.Factory());
    // With both operations protected and the flag on, a command that edits, deletes, moves,
    // copies, imports or exports cards takes one answer from passwords_, which the test supplies
    // beforehand.
    CurrentSettings().sp_dprotectpt[kOperationEditCard] = 1;
    CurrentSettings().sp_dprotectpt[kOperationImportExportCards] = 1;
    SetDataProtectionFlag(true);
    CardEntryServices entries;
    entries.cards = cards_.get();
    // The card dialog ends with OK at once and leaves the card as it is; the name shows which card
    // was opened.
    entries.runDialog = [this](QWidget*, CardInfo& card, const std::wstring&) {
      edited_.push_back(card.name);
      return true;
    };
    SetCardEntryServices(std::move(entries));
  }
  // The view is destroyed here and not left to the base class: it holds a pointer to mapping_, and
  // the members of this class are gone when the base destructor runs. The other hooks are global
  // and go back to empty for the next test.
  ~CardManagerCommandsViewTest() override {
    view_.reset();
    SetCardEntryServices({});
    SetDataProtectionFlag(false);
    CurrentSettings().sp_dprotectpt[kOperationEditCard] = 0;
    CurrentSettings().sp_dprotectpt[kOperationImportExportCards] = 0;
    SetPasswordDialogFactory({});
    SetFilePicker(nullptr);
    SetMessageBoxPresenter(nullptr);
    CardManagerDlg::SetMenuRunner({});
  }
  CardManagerDlg& OpenWithMapping() {
    CardManagerDlg& view = OpenView();
    view.SetMappingPrompt(&mapping_);
    return view;
  }
  // Picks the rows in the card list as the user would, the list focused.
  void PickRows(std::initializer_list<int> rows) {
    // At least one row is needed, as the first is read without a check. Index -1 addresses all
    // rows, so the old selection is cleared before the first row is selected and the rest are
    // added to it. The focus mode is set explicitly, since Edit and Delete go to the cards or to
    // the categories by it.
    CEnhancedListCtrl* list = view_->cardList();
    list->setFocus();
    list->SetItemState(-1, 0, listview::LVIS_SELECTED);
    list->SelectItem(*rows.begin(), false);
    for (int row : rows) list->SetItemState(row, listview::LVIS_SELECTED, listview::LVIS_SELECTED);
    view_->model().SetFocusMode(CardManagerModel::kFocusCards);
    Settle();
  }
  // Cards directly in the category and outside the Trash: Friend gives none of the golf club's
  // cards, and deleted colleagues drop out.
  std::vector<CardInfo*> CardsIn(int32_t classId) {
    CardList list;
    classes_->GetCardsOfClass(classId, list, false, false);
    return list;
  }

  std::shared_ptr<ScriptedMessageBoxes> boxes_ = std::make_shared<ScriptedMessageBoxes>();
  std::shared_ptr<ScriptedFilePicker> picker_ = std::make_shared<ScriptedFilePicker>();
  ScriptedPasswords passwords_;
  Mapping mapping_;
  std::vector<std::wstring> edited_;
  TempDir folder_;
};

TEST_F(CardManagerCommandsViewTest, KeysOfTheListEditDeleteAndSetTheType) {
  FillStores();
  CardManagerDlg& view = OpenWithMapping();
  Choose(kClassColleague);
  PickRows({1});
  passwords_.answers = {true};
  QTest::keyClick(view.cardList(), Qt::Key_F2);
  EXPECT_EQ(edited_, std::vector<std::wstring>{L"Colleague 11"});

  // Ctrl+B with Yes: blacklisted through the edit protocol, the Yes/No question first.
  int modifying = 0;
  // Connected before the command, to count the cards that announce their change: one call for each
  // of the two selected.
  boost::signals2::scoped_connection counting =
      GetCardEvents().Modifying.connect([&](const CardInfo*) { ++modifying; });
  PickRows({0, 2});
  boxes_->answers = {msgbox::kIdYes};
  passwords_.answers = {true};
  QTest::keyClick(view.cardList(), Qt::Key_B, Qt::ControlModifier);
  ASSERT_FALSE(boxes_->shown.empty());
  EXPECT_EQ(boxes_->shown.back().text, L"Are you sure you want to change the selected cards to type Blacklisted?");
  EXPECT_EQ(modifying, 2);
  const std::vector<CardInfo*> colleagues = CardsIn(kClassColleague);
  EXPECT_EQ(colleagues[0]->cardType, kCardBlacklisted);
  EXPECT_EQ(colleagues[2]->cardType, kCardBlacklisted);
  // The card in the row between the two keeps its type, so the command follows the selection and
  // not the range from first to last.
  EXPECT_EQ(colleagues[1]->cardType, kCardNormal);
  Settle();

  // Delete with the list focused: the phone checked, the question, the password, the Trash.
  PickRows({0, 1});
  boxes_->answers = {msgbox::kIdOk};
  passwords_.answers = {true};
  QTest::keyClick(view.cardList(), Qt::Key_Delete);
  // Editing and setting the type did not ask for an idle phone; Delete did, once.
  EXPECT_EQ(host_->idleChecks, 1);
  EXPECT_EQ(boxes_->shown.back().text,
            L"Are you sure you want to delete these cards (Recoverable)?\n(2 card(s) in all)");
  Settle();
  EXPECT_EQ(CardsIn(kClassColleague).size(), 18u);
  EXPECT_EQ(view.pagerStatus()->text(), L"18 items, page 1/1");
  // One password for each of the three commands, F2, Ctrl+B and Delete, and not one for each card.
  EXPECT_EQ(passwords_.asked, 3);
}

// A card found by Search, with Enter or the button, is selected for every command without a click
// on its row: after a click on the tree, which leaves Edit and Delete to the categories.
TEST_F(CardManagerCommandsViewTest, ACardFoundBySearchIsReadyForEditAndDelete) {
  FillStores();
  CardManagerDlg& view = OpenWithMapping();
  // The same checks run for both ways of starting a search.
  const std::function<void()> ways[] = {[&] { QTest::keyClick(view.searchEdit(), Qt::Key_Return); },
                                        [&] { view.button(kSearch)->click(); }};
  for (size_t way = 0; way < std::size(ways); ++way) {
    SCOPED_TRACE(way == 0 ? "Enter" : "the Search button");
    Choose(kClassColleague);
    view.tree()->setFocus();
    // Each round begins with the commands belonging to the tree, so only the search itself can
    // turn them over to the card found.
    view.model().SetFocusMode(CardManagerModel::kFocusTree);
    view.searchEdit()->setFocus();
    // The first round puts Ann Lee into the Trash, so the second looks for another card. Both
    // texts find exactly one card: "golfer 13" is complete, where "golfer 1" would find ten.
    view.searchEdit()->setText(way == 0 ? QStringLiteral("ann lee") : QStringLiteral("golfer 13"));
    ways[way]();
    Settle();
    ASSERT_EQ(view.model().currentCategory(), kClassSearchResult);
    ASSERT_EQ(view.cardList()->GetItemCount(), 1);
    // Copied now, because the row is gone after the deletion and the name is needed to find the
    // card in the store.
    const std::wstring found = view.cardList()->GetItemText(0, 0);
    EXPECT_EQ(view.nameBar()->text(), found);
    EXPECT_TRUE(view.button(kEdit)->isEnabled());
    EXPECT_TRUE(view.button(kDelete)->isEnabled());
    EXPECT_TRUE(view.button(kDeleteAll)->isEnabled());

    // Edit opens the card found.
    edited_.clear();
    passwords_.answers = {true};
    view.button(kEdit)->click();
    EXPECT_EQ(edited_, std::vector<std::wstring>{found});
    Settle();
    // Delete puts it into the Trash.
    boxes_->answers = {msgbox::kIdOk};
    passwords_.answers = {true};
    view.button(kDelete)->click();
    Settle();
    ASSERT_FALSE(boxes_->shown.empty());
    EXPECT_EQ(boxes_->shown.back().text,
              L"Are you sure you want to delete these cards (Recoverable)?\n(1 card(s) in all)");
    // A deleted card stays in the store with its trash flag set, so it is looked for there and not
    // missed.
    const bool trashed = std::any_of(cards_->Cards().begin(), cards_->Cards().end(),
                                     [&](const auto& card) { return card->name == found && card->trash; });
    EXPECT_TRUE(trashed);
  }
}

TEST_F(CardManagerCommandsViewTest, CardsDraggedOntoACategoryMoveThere) {
  FillStores();
  CardManagerDlg& view = OpenWithMapping();
  Choose(kClassColleague);
  PickRows({0});
  CEnhancedListCtrl* list = view.cardList();
  const QPoint from = list->GetItemRect(0).center();
  QTreeWidgetItem* friendItem = view.tree()->FindClassItem(kClassFriend);
  ASSERT_NE(friendItem, nullptr);
  // The list receives the mouse until the button is released, even over the tree. The target is
  // therefore taken from the tree to the screen and from there into the list's viewport, where it
  // lies outside the list.
  const QPoint target = view.tree()->viewport()->mapToGlobal(view.tree()->visualItemRect(friendItem).center());
  const QPoint over = list->viewport()->mapFromGlobal(target);

  boxes_->answers = {msgbox::kIdYes};
  passwords_.answers = {true};
  QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
  // A small move away from the pressed point starts the drag; the press alone does not.
  QTest::mouseMove(list->viewport(), from + QPoint(12, 4));
  ASSERT_TRUE(view.commands().dragging());
  ASSERT_NE(view.dragImageWindow(), nullptr);
  // One card makes one row of 20 pixels.
  EXPECT_EQ(view.dragImageWindow()->height(), 20);
  QTest::mouseMove(list->viewport(), over);
  EXPECT_TRUE(view.commands().CanDrop(kClassFriend));
  // The question and the password come during the release, so their answers were set before the
  // drag began.
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, over);
  EXPECT_FALSE(view.commands().dragging());
  EXPECT_EQ(view.dragImageWindow(), nullptr);
  ASSERT_FALSE(boxes_->shown.empty());
  EXPECT_EQ(boxes_->shown.back().text, L"Are you sure you want to move the card(s) to category Friend?");
  // The 25 cards below Friend in the golf club are not counted, only the one just moved; the
  // colleagues are down from 20 to 19.
  EXPECT_EQ(CardsIn(kClassFriend).size(), 1u);
  Settle();
  EXPECT_EQ(view.pagerStatus()->text(), L"19 items, page 1/1");
}

TEST_F(CardManagerCommandsViewTest, AFileDroppedOnTheWindowIsImported) {
  CardManagerDlg& view = OpenWithMapping();
  Choose(kClassFriend);
  const std::filesystem::path csv = folder_.path() / "people.csv";
  {
    // The inner block closes the file before it is imported. Binary mode keeps the line ends as
    // written.
    std::ofstream out(csv, std::ios::binary);
    out << "Name,Mobile\r\nZoe Park,13912345678\r\n";
  }
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(csv.string()))});
  passwords_.answers = {true};
  // Qt offers a drag before it drops, so both events are sent in that order. They only refer to
  // the mime data, which has to live until the drop is done.
  QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &drop);
  EXPECT_EQ(mapping_.asked, 1);
  ASSERT_FALSE(boxes_->shown.empty());
  EXPECT_EQ(boxes_->shown.back().text, L"1 card(s) imported successfully");
  // The prompt keeps the proposed category, which is the one chosen in the tree, so the card
  // arrives in Friend.
  const std::vector<CardInfo*> friends = CardsIn(kClassFriend);
  ASSERT_EQ(friends.size(), 1u);
  EXPECT_EQ(friends[0]->name, L"Zoe Park");
  Settle();
  EXPECT_EQ(view.model().currentCategory(), kClassFriend);
  EXPECT_EQ(view.cardList()->GetItemText(0, 0), L"Zoe Park");

  // A folder is not a file: nothing is asked.
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder_.path().string()))});
  QDragEnterEvent folderEnter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &folderEnter);
  // The drop is sent although a folder should already be turned away on entering, so the drop
  // itself is tested as well. Both counts stay at 1.
  QDropEvent folderDrop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &folderDrop);
  EXPECT_EQ(mapping_.asked, 1);
  EXPECT_EQ(passwords_.asked, 1);
}

TEST_F(CardManagerCommandsViewTest, ABackupExportedAndImportedAgainThroughTheBackupButton) {
  FillStores();
  CardManagerDlg& view = OpenWithMapping();
  Choose(1031);  // the juniors
  ASSERT_EQ(CardsIn(1031).size(), 10u);
  const std::wstring file = (folder_.path() / "juniors.csv").wstring();
  // The picker gives the same file twice: first as the place to export to, then as the file to
  // import.
  picker_->answer = file;
  std::optional<int> answer = 0;  // export as a card backup
  // The lambda refers to the variable, so changing the answer below turns the next click from
  // export, 0, into import, -1.
  view.commands().services().askImportOrExport = [&] { return answer; };
  passwords_.answers = {true};
  view.button(kBackup)->click();
  EXPECT_EQ(boxes_->shown.back().text, L"Exported 10 card(s) to [Juniors]");
  ASSERT_TRUE(std::filesystem::exists(file));

  // Import: every card is a duplicate of itself; Yes to all takes them.
  answer = -1;
  passwords_.answers = {true};
  boxes_->answers = {msgbox::kIdYesToAll};
  view.button(kBackup)->click();
  EXPECT_EQ(mapping_.asked, 1);
  EXPECT_EQ(boxes_->shown.back().text, L"10 card(s) imported successfully");
  // A duplicate accepted with Yes to all is added beside the old card and does not replace it: 10
  // + 10 = 20.
  EXPECT_EQ(CardsIn(1031).size(), 20u);
  Settle();
  EXPECT_EQ(view.model().currentCategory(), 1031);
  EXPECT_EQ(view.pagerStatus()->text(), L"20 items, page 1/1");
  // Export and import ask for the password once each.
  EXPECT_EQ(passwords_.asked, 2);
}

TEST_F(CardManagerCommandsViewTest, TheTreeMenuOfVipPostsTheSmsSetting) {
  CardManagerDlg& view = OpenWithMapping();
  std::vector<CardMenuEntry> shown;
  // Takes the place of the popup: it keeps the entries and answers at once with the chosen
  // command, so no menu has to be closed.
  CardManagerDlg::SetMenuRunner([&](QWidget*, const std::vector<CardMenuEntry>& menu, const QPoint&) {
    shown = menu;
    return cardcmd::kSmsNotification;
  });
  QTreeWidgetItem* vip = view.tree()->FindClassItem(kClassVip);
  ASSERT_NE(vip, nullptr);
  // For a scrolling widget Qt gives this signal a position in viewport coordinates, which is what
  // visualItemRect returns.
  emit view.tree()->customContextMenuRequested(view.tree()->visualItemRect(vip).center());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, L"SMS notification se&tting...");
  EXPECT_EQ(view.model().currentCategory(), kClassVip);
  // The setting is posted and not opened directly from the menu command.
  EXPECT_EQ(host_->commands.back(), "post settings 0");
}

TEST_F(CardManagerCommandsViewTest, KeysOfTheTree) {
  FillStores();
  CardManagerDlg& view = OpenWithMapping();
  Choose(kClassVip);
  view.tree()->setFocus();
  // VIP is selected, yet it is no category that can be deleted, so the key ends in this message.
  // The phone was checked all the same.
  QTest::keyClick(view.tree(), Qt::Key_D);
  ASSERT_EQ(boxes_->shown.size(), 1u);
  EXPECT_EQ(boxes_->shown[0].text, L"No category selected");
  EXPECT_EQ(host_->idleChecks, 1);

  QTest::keyClick(view.tree(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(boxes_->shown.back().caption, L"All category information");
  // Each line gives a category's id and its parent's, with sign and padded to four places: the
  // root has 0 and -1, while +1031 is longer and runs over.
  EXPECT_TRUE(boxes_->shown.back().text.starts_with(L"  +0,  -1   [Cards]\n"));
  EXPECT_NE(boxes_->shown.back().text.find(L"+1031,+1030   [Juniors]\n"), std::wstring::npos);

  // Ctrl+C copies every shown card after the import/export password.
  passwords_.answers = {true};
  QTest::keyClick(view.tree(), Qt::Key_C, Qt::ControlModifier);
  // The two VIP cards of the stores are Colleague 13 and Ann Lee.
  EXPECT_EQ(boxes_->shown.back().caption, L"2 card(s) copied to the clipboard");

  // Right moves the focus from the tree to the card list, which then has to receive the next key
  // itself.
  QTest::keyClick(view.tree(), Qt::Key_Right);
  EXPECT_TRUE(view.cardList()->hasFocus());
  QTest::keyClick(view.cardList(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(view.searchEdit()->hasFocus());
}

TEST_F(CardManagerCommandsViewTest, TheDragImageOfThreeCards) {
  CardInfo* ann = Card(kClassColleague, L"Ann Lee", L"Team captain", L"Northwind Ltd", kCardVip);
  CardInfo* bob = Card(kClassColleague, L"Bob Stone", L"Driver", L"", kCardNormal);
  CardInfo* cid = Card(kClassColleague, L"Cid Moss", L"Clerk", L"Summit Works", kCardBlacklisted);
  // The three cards differ in type, and the last is in the Trash as well, so the picture covers
  // several kinds of row.
  cid->trash = true;
  const QList<QPixmap> images(host_->images.begin(), host_->images.end());
  // Painted without a view: the function is static and gets the cards, the width and the images
  // from its caller.
  const QPixmap image = CardManagerDlg::PaintCardDragImage({ann, bob, cid}, 325, images);
  // Three rows of 20 pixels at the given width, which is that of the card list when the right
  // column is at its narrowest.
  EXPECT_EQ(image.size(), QSize(325, 60));
  const QImage pixels = image.toImage();
  EXPECT_EQ(pixels.pixelColor(320, 1), QColor(254, 254, 254));
  EXPECT_TRUE(image.save(QString::fromStdString(ScreenshotPath("card_drag_image.png").string()), "PNG"));
}

}  // namespace
}  // namespace lindro::test
