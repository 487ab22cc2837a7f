// The main window's SMS, account and remote-request glue over the fixture's dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "contacts/card_info.h"
#include "contacts/card_manager.h"
#include "mainwnd/card_dialog_registry.h"
#include "mainwnd/local_command_listener.h"
#include "mainwnd/main_dialog_fixture.h"
#include "mainwnd/network_events.h"
#include "mainwnd/set_page_sms.h"
#include "sms/network_manager.h"
#include "sms/sms_send_center.h"
#include "ui/label.h"

namespace mw = platform::msgwin;

namespace lindro::test {
namespace {

class Boxes : public IMessageBoxPresenter {
 public:
  int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t) override {
    texts.push_back(text);
    captions.push_back(caption);
    if (whileOpen) {
      auto run = std::move(whileOpen);
      run();
    }
    return msgbox::kIdOk;
  }
  std::vector<std::wstring> texts, captions;
  std::function<void()> whileOpen;
};

class NetworkGlue : public MainDialogFixture {
 protected:
  NetworkGlue() {
    SetMessageBoxPresenter(boxes);
    ResetAccount();
    // Valid settings: the post-start check, due a moment after start-up, then shows no box among
    // the ones these tests count.
    CurrentSettings().sp_ationcode = "0044";
    CurrentSettings().sp_localcode = "20";
  }
  ~NetworkGlue() override {
    SetMessageBoxPresenter(nullptr);
    CardDialogRegistry::Reset();
    ResetAccount();
  }
  static void ResetAccount() {
    NetworkManager& manager = GetNetworkManager();
    manager.SetLoginResult(1);
    manager.SetUserInfo(nullptr);
    manager.SetNotifyWindow(0);
  }
  std::wstring LabelText(CLindroDlg& dialog, int id) {
    auto* label = static_cast<CLabel*>(dialog.control(id));
    return label ? label->text() : L"?";
  }

  std::shared_ptr<Boxes> boxes = std::make_shared<Boxes>();
  std::vector<std::string> log;
};

TEST_F(NetworkGlue, SmsWhileTheSmsModuleIsHiddenCountOnTheNoticeWithOneBox) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  ASSERT_NE(logic, nullptr);
  // Two more arrive while the first box is open.
  boxes->whileOpen = [&] {
    mw::Post(dialog.messages().id(), WM_INCOMING_SMS, 0, 0);
    mw::Post(dialog.messages().id(), WM_INCOMING_SMS, 0, 0);
    QCoreApplication::processEvents();
  };
  mw::Post(dialog.messages().id(), WM_INCOMING_SMS, 0, 0);
  for (int i = 0; i < 5 && dialog.newSmsCount_ < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(dialog.newSmsCount_, 3);
  EXPECT_EQ(boxes->captions, (std::vector<std::wstring>{L"Incoming message"}));
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"3 messages unread");
  int smsCommands = 0;
  for (const PhoneLogicCommand& command : logic->commands) smsCommands += command.code == CommandIncomingShortMessage;
  EXPECT_EQ(smsCommands, 3);

  // The notice's click: the inbox of the SMS view, the count gone; a second click does nothing.
  int made = 0;
  CLindroDlg::RegisterModuleView(4, [&made](QWidget* frame) {
    ++made;
    return new QWidget(frame->parentWidget());
  });
  dialog.OnDismissSmsNotice();
  EXPECT_EQ(dialog.currentModule(), 4);
  EXPECT_EQ(dialog.newSmsCount_, 0);
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"");
  dialog.ShowModule(0);
  dialog.OnDismissSmsNotice();
  EXPECT_EQ(dialog.currentModule(), 0);
  EXPECT_EQ(made, 1);
}

TEST_F(NetworkGlue, SmsOfACardDeletedBeforeTheHandlerRunsSoundsWithoutTheCard) {
  auto made = std::make_unique<CardInfo>();
  made->name = L"Bob";
  made->SetField(kFieldMobile1, "13900139000");
  CardInfo* card = made.get();
  ASSERT_TRUE(GetCardManager().AddCard(std::move(made)));
  const uint32_t id = card->cardId;
  ASSERT_NE(id, 0u);
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  ASSERT_NE(dialog.logicObserver(), nullptr);
  mw::Post(dialog.messages().id(), WM_INCOMING_SMS, id, 0);
  card->removed = true;
  GetCardManager().PurgeRemovedCards();
  for (int i = 0; i < 5 && dialog.newSmsCount_ == 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(dialog.newSmsCount_, 1);
  EXPECT_EQ(GetCardManager().FindById(id), nullptr);
  // The caller card is back as it was: none.
  EXPECT_EQ(dialog.logicObserver()->CallerCard(), nullptr);
}

TEST_F(NetworkGlue, RemoteRequestsHangUpWhileHiddenAndOpenTheCardOfANumber) {
  std::vector<std::string> offered;
  CardDialogEntries entries;
  entries.newCard = [&offered](const std::string& number, QWidget*, int32_t) -> CardInfo* {
    offered.push_back(number);
    return nullptr;
  };
  CardDialogRegistry::Register(std::move(entries));
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  ASSERT_NE(logic, nullptr);
  dialog.hide();
  CurrentSettings().sp_showwinondialout = false;
  MainMessageWindow::PostTo(dialog.messages().id(), WM_REMOTE_REQUEST, 2, std::make_unique<RemoteRequestText>(L""));
  MainMessageWindow::PostTo(dialog.messages().id(), WM_REMOTE_REQUEST, 1,
                            std::make_unique<RemoteRequestText>(L"0755abc"));
  for (int i = 0; i < 5 && offered.empty(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(logic->hangUps, 1);
  EXPECT_EQ(offered, (std::vector<std::string>{"0755ABC"}));
}

TEST_F(NetworkGlue, AccountDialogOnlyWhenLoggedInAndOkWithoutAChangeSaysSo) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  int runs = 0;
  CLindroDlg::SetAccountDialogRunner([&runs](QDialog&) {
    ++runs;
    return static_cast<int>(QDialog::Accepted);
  });
  EXPECT_EQ(dialog.ShowAccountDialog(&dialog), 1);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(boxes->texts.empty());
  GetNetworkManager().SetLoginResult(0);
  EXPECT_EQ(dialog.ShowAccountDialog(&dialog), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(boxes->texts, (std::vector<std::wstring>{L"No personal information updated"}));
  // Signed out by the server meanwhile: the notice instead.
  dialog.networkEvents()->OnNetEvent(netevent::kLogout, netevent::kForcedLogout);
  GetNetworkManager().SetLoginResult(0);
  dialog.ShowAccountDialog(&dialog);
  EXPECT_EQ(boxes->texts.back(), L"You're not logined to server, cannot edit personal information or password");
}

TEST_F(NetworkGlue, AClickOnTheReconnectLinkReachesItThoughTheDeviceLabelSharesItsPlace) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  dialog.OnNetEvent(netevent::kConnection, 1);
  ASSERT_TRUE(StartupPasswordCheck());
  dialog.show();
  QWidget* connection = dialog.control(mainid::kConnectionLabel);
  ASSERT_EQ(dialog.control(mainid::kDeviceLabel)->geometry(), connection->geometry());
  EXPECT_EQ(dialog.childAt(connection->geometry().center()), connection);
}

TEST_F(NetworkGlue, ScheduledStatusWithoutTextSaysItWasSubmitted) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  mw::Post(dialog.messages().id(), WM_SCHEDULED_SMS_STATUS, 0, 0);
  for (int i = 0; i < 5 && boxes->texts.empty(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(boxes->texts, (std::vector<std::wstring>{L"Scheduled sms is submited to server"}));
  EXPECT_EQ(boxes->captions, (std::vector<std::wstring>{L"Sms status report"}));
  const std::wstring sent = L"3 sent";
  mw::Send(dialog.messages().id(), WM_SCHEDULED_SMS_STATUS, 0, reinterpret_cast<mw::LParam>(sent.c_str()));
  EXPECT_EQ(boxes->texts.back(), L"3 sent");
}

TEST_F(NetworkGlue, LoginLabelFollowsTheLoginAndTheSettingsPageGetsTheAccount) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  dialog.OnNetEvent(netevent::kLogin, 0);
  EXPECT_EQ(LabelText(dialog, mainid::kLoginLabel), L"Sign out");
  dialog.OnNetEvent(netevent::kConnection, 1);
  EXPECT_EQ(LabelText(dialog, mainid::kConnectionLabel), L"Reconnecting ...");
  dialog.OnNetEvent(netevent::kLogin, 5);
  EXPECT_EQ(LabelText(dialog, mainid::kLoginLabel), L"Sign in");
  ISettingsAccountFace* account = MainWindowSettingsContext().account;
  ASSERT_EQ(account, dialog.settingsAccountFace());
  EXPECT_FALSE(account->IsLoggedIn());
}

}  // namespace
}  // namespace lindro::test

namespace lindro::test {
namespace {

TEST_F(NetworkGlue, ScreenshotOfTheHomePanelWithTheNewSmsNotice) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  dialog.OnNetEvent(netevent::kLogin, 0);
  dialog.OnIncomingSms(0);
  dialog.OnIncomingSms(0);
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"2 messages unread");
  EXPECT_EQ(LabelText(dialog, mainid::kLoginLabel), L"Sign out");
  EXPECT_TRUE(SaveScreenshot(dialog, "main-dialog-new-sms.png"));
}

}  // namespace
}  // namespace lindro::test
