// Text from outside shown where Qt would guess its format, over the real widgets offscreen: an SMS
// in the SMS centre with its rows' tooltips, a card in the contacts window with its list, name bar
// and details and in its call notes, and a server's News in its box. Each text is markup naming a picture; nothing may
// load it, and the markup shows as it was typed.
#include <QApplication>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "contacts/card_info.h"
#include "contacts/card_manager.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "mainwnd/duvoz_note_dlg.h"
#include "mainwnd/main_dialog_fixture.h"
#include "mainwnd/network_events.h"
#include "sms/dialogs/sms_center_dlg.h"
#include "sms/network_manager.h"
#include "sms/sms_manager.h"
#include "support/test_support.h"
#include "support/wait.h"
#include "tests/mainwnd/fake_module_host.h"
#include "tests/mainwnd/module_view_fixture.h"
#include "tests/ui/markup_bait.h"
#include "ui/enhanced_list.h"
#include "ui/gen_msg_box.h"
#include "ui/label.h"
#include "ui/skinned_edit.h"

namespace lindro::test {
namespace {

// Rests the mouse on a cell: what its tooltip shows (empty without one).
QString ToolTipOver(CEnhancedListCtrl& list, int row, int column) {
  const QPoint inViewport = list.GetSubItemRect(row, column).center() - list.viewport()->pos();
  QHelpEvent help(QEvent::ToolTip, inViewport, list.viewport()->mapToGlobal(inViewport));
  QApplication::sendEvent(list.viewport(), &help);
  const QLabel* tip = QToolTip::isVisible() ? ShownToolTipLabel() : nullptr;
  const QString shown = tip ? ShownText(*tip) : QString();
  QToolTip::hideText();
  return shown;
}

// ---- the SMS centre ----

class BaitedSmsStore : public ::testing::Test {
 protected:
  BaitedSmsStore() {
    store_.Load();
    // As the gateway's receive thread stores it: an incoming message, newest of all.
    message_ = store_.AddOrUpdate(kSmsIncoming, bait_.Markup(L""), L"10001", bait_.Markup(), nullptr, "20300101120000");
  }
  IsolatedFolders folders_;
  TempDir temp_;
  MarkupBait bait_;
  SmsManager store_{temp_.path() / "ShortMsg"};
  SmsInfo* message_ = nullptr;
};

class SmsHost : public FakeListHost<IModuleListHost> {
 public:
  SmsHost() : FakeListHost<IModuleListHost>(-1) {}
};

class OutsideTextSmsCentre : public ModuleViewFixture<BaitedSmsStore, CSmsCenterDlg, SmsHost> {
 protected:
  CSmsCenterDlg& Open() {
    SmsCenterEnvironment env;
    env.store = &store_;
    env.cancelSchedule = [](uint32_t) {};
    env.dropper = [](const std::wstring& number) { return number; };
    env.account = L"10001";
    SmsCenterServices services;
    services.insideLength = 4;
    services.areaCode = L"010";
    return OpenViewOver(std::move(env), std::move(services));
  }
};

TEST_F(OutsideTextSmsCentre, AMessageOfMarkupLoadsNothingAndShowsAsTyped) {
  ASSERT_NE(message_, nullptr);
  CSmsCenterDlg& view = Open();
  CEnhancedListCtrl& list = *view.list();
  ASSERT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetItemText(0, 1), bait_.Markup());
  // The sender's cell and the text's, as the mouse rests on them.
  EXPECT_EQ(ToolTipOver(list, 0, 0).toStdWString(), list.GetItemText(0, 0));
  EXPECT_EQ(ToolTipOver(list, 0, 1).toStdWString(), bait_.Markup());
  EXPECT_EQ(ToolTipOver(*view.senderPane(), 1, 0).toStdWString(), bait_.Markup(L""));
  EXPECT_EQ(view.contentEdit()->toPlainText().toStdWString(), bait_.Markup());
  frame_->grab();
  EXPECT_FALSE(bait_.Touched());
}

// ---- the contacts window and the News box, in the main window ----

class OutsideTextMainWindow : public MainDialogFixture {
 protected:
  OutsideTextMainWindow() {
    // Settings the post-start check takes as they are: it shows no box of its own.
    CurrentSettings().sp_ationcode = "0044";
    CurrentSettings().sp_localcode = "20";
  }
  ~OutsideTextMainWindow() override {
    SetMessageBoxPresenter(nullptr);
    if (card_) {
      card_->removed = true;
      GetCardManager().PurgeRemovedCards();
    }
  }
  std::vector<std::string> log_;
  MarkupBait bait_;
  CardInfo* card_ = nullptr;
};

TEST_F(OutsideTextMainWindow, ACardOfMarkupLoadsNothingAndShowsAsTyped) {
  auto made = std::make_unique<CardInfo>();
  made->name = bait_.Markup(L"Bob");
  made->SetField(kFieldMobile1, std::string("13900139000"));
  made->SetField(kFieldEmail, bait_.Markup(L"@x"));
  card_ = made.get();
  ASSERT_TRUE(GetCardManager().AddCard(std::move(made)));
  RegisterContactsModuleView(given.windows, false);
  CLindroDlg dialog(Services(log_), registry);
  dialog.OnInitDialog();
  dialog.ShowModule(1);
  auto* view = dynamic_cast<CardManagerDlg*>(dialog.EnsureModuleView(1));
  ASSERT_NE(view, nullptr);
  CEnhancedListCtrl& cards = *view->cardList();
  ASSERT_TRUE(WaitUntil(
      "the card shown", lindro::test::kEventDeadline,
      [&] {
        QApplication::processEvents();
        return view->nameBar()->text();
      },
      [&](const std::wstring& name) { return name == card_->name; }, [] {}));
  ASSERT_GE(cards.GetItemCount(), 1);
  EXPECT_EQ(cards.GetItemText(0, 0), card_->name);
  EXPECT_EQ(ToolTipOver(cards, 0, 0).toStdWString(), card_->name);
  // The e-mail address is the fifth item of the details: the left list's row 4.
  CEnhancedListCtrl& details = *view->detailList(0);
  EXPECT_EQ(details.GetItemText(4, 1), bait_.Markup(L"@x"));
  EXPECT_EQ(ToolTipOver(details, 4, 1).toStdWString(), details.GetItemToolTip(4));
  EXPECT_NE(details.GetItemToolTip(4).find(bait_.Markup(L"@x")), std::wstring::npos);
  dialog.grab();
  // The card's text in its call notes.
  DuvozNoteDlg notes(nullptr, card_, nullptr, "");
  notes.show();
  notes.grab();
  bool named = false;
  for (QLabel* label : notes.cardFieldLabels()) named |= ShownText(*label).toStdWString() == card_->name;
  EXPECT_TRUE(named) << "the card's name, as typed";
  EXPECT_FALSE(bait_.Touched());
}

TEST_F(OutsideTextMainWindow, ANewsOfMarkupLoadsNothingAndShowsAsTyped) {
  static uint32_t id = 7100;
  const std::wstring markup = bait_.Markup();
  std::string typed;
  for (wchar_t c : markup) typed += static_cast<char>(c);
  TempDir temp;
  const auto messageFile = temp.path() / "message.bin", recordFile = temp.path() / "record.bin";
  ASSERT_EQ(
      RunProcess({Python3(), (SourceDir() / "tests/mainwnd/make_server_message.py").string(), messageFile.string(),
                  recordFile.string(), std::to_string(++id), "0", "755", "12345678" + typed}),
      0);
  const std::string bytes = ReadFileBytes(messageFile);
  ServerMessageRecord message;
  ASSERT_EQ(bytes.size(), sizeof message);
  std::memcpy(&message, bytes.data(), sizeof message);

  InstallSkinnedMessageBox();
  CLindroDlg dialog(Services(log_), registry);
  dialog.OnInitDialog();
  std::wstring caption, shown;
  bool touched = true;
  QTimer::singleShot(0, [&] {
    auto* box = dynamic_cast<CGenMsgBox*>(QApplication::activeModalWidget());
    if (!box) return;
    box->grab();
    caption = box->windowTitle().toStdWString();
    shown = box->TextControl()->toPlainText().toStdWString();
    touched = bait_.Touched();
    box->done(1);
  });
  dialog.OnNetEvent(netevent::kServerMessage, reinterpret_cast<intptr_t>(&message));
  EXPECT_EQ(caption, L"News");
  EXPECT_EQ(shown, markup);
  EXPECT_FALSE(touched);
}

}  // namespace
}  // namespace lindro::test
