// The main window's SMS, account and remote-request glue over the fixture's dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/funccfg.h"
#include "app/message_box.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "contacts/card_info.h"
#include "contacts/card_manager.h"
#include "mainwnd/card_dialog_registry.h"
#include "mainwnd/local_command_listener.h"
#include "mainwnd/main_dialog_fixture.h"
#include "mainwnd/network_events.h"
#include "mainwnd/rules/idle_lock.h"
#include "mainwnd/settings/set_page_sms.h"
#include "mainwnd/settings_context.h"
#include "platform/idle/idle.h"
#include "platform/ini/ini.h"
#include "sms/network_manager.h"
#include "sms/sms_info.h"
#include "sms/sms_manager.h"
#include "sms/sms_send_center.h"
#include "support/test_support.h"
#include "ui/html_ctrl.h"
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

// The process-wide SMS store, emptied in the test's data folder before and after each test.
class EmptySmsStore {
 public:
  EmptySmsStore() { Empty(); }
  ~EmptySmsStore() { Empty(); }
  // Messages received as the gateway client stores them; the first `read` of them read.
  static void Receive(size_t count, size_t read = 0) {
    std::vector<SmsManager::Received> messages(count, {L"13900139000", L"10001", L"hello", ""});
    SmsManager& store = GetSmsManager();
    ASSERT_EQ(store.AddReceived(messages), count);
    const std::vector<SmsInfo*> records = store.Records();
    for (size_t i = records.size() - count; i < records.size() - count + read; ++i)
      store.SetState(records[i], kSmsStateDone);
  }

 private:
  static void Empty() {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(DataDirectory().Native()) / "ShortMsg", error);
    GetSmsManager().Load();
  }
};

template <class Loop>
class NetworkGlueOn : public MainDialogFixtureOn<Loop> {
 protected:
  NetworkGlueOn() {
    SetMessageBoxPresenter(boxes);
    ResetAccount();
    // Valid settings: the post-start check, due a moment after start-up, then shows no box among
    // the ones these tests count.
    CurrentSettings().sp_ationcode = "0044";
    CurrentSettings().sp_localcode = "20";
  }
  ~NetworkGlueOn() override {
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

  // The pixels of the window, where the label lies, in the home panel's text colour.
  static int TextPixels(CLindroDlg& dialog, int id) {
    const QImage shown = dialog.grab(dialog.control(id)->geometry()).toImage();
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) count += shown.pixelColor(x, y) == QColor(0x33, 0x49, 0x9C);
    return count;
  }

  EmptySmsStore sms;
  std::shared_ptr<Boxes> boxes = std::make_shared<Boxes>();
  std::vector<std::string> log;
};
using NetworkGlue = NetworkGlueOn<platform::msgwin::QtLoop>;

TEST_F(NetworkGlue, SmsWhileTheSmsModuleIsHiddenCountOnTheNoticeWithOneBox) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  ASSERT_NE(logic, nullptr);
  // Two more arrive while the first box is open, each stored before its notice.
  boxes->whileOpen = [&] {
    EmptySmsStore::Receive(1);
    mw::Post(dialog.messages().id(), WM_INCOMING_SMS, 0, 0);
    EmptySmsStore::Receive(1);
    mw::Post(dialog.messages().id(), WM_INCOMING_SMS, 0, 0);
    QCoreApplication::processEvents();
  };
  EmptySmsStore::Receive(1);
  mw::Post(dialog.messages().id(), WM_INCOMING_SMS, 0, 0);
  for (int i = 0; i < 5 && dialog.newSmsCount() < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(dialog.newSmsCount(), 3);
  EXPECT_EQ(boxes->captions, (std::vector<std::wstring>{L"Incoming message"}));
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"3 unread messages");
  int smsCommands = 0;
  for (const PhoneLogicCommand& command : logic->commands) smsCommands += command.code == CommandIncomingShortMessage;
  EXPECT_EQ(smsCommands, 3);

  // The notice's click: the inbox of the SMS view, the count gone; a second click does nothing.
  int made = 0;
  dialog.services().windows.moduleViews[4] = [&made](IMainWindowPort&, QWidget* frame) {
    ++made;
    return new QWidget(frame->parentWidget());
  };
  dialog.OnDismissSmsNotice();
  EXPECT_EQ(dialog.currentModule(), 4);
  EXPECT_EQ(dialog.newSmsCount(), 0);
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"");
  dialog.ShowModule(0);
  dialog.OnDismissSmsNotice();
  EXPECT_EQ(dialog.currentModule(), 0);
  EXPECT_EQ(made, 1);
}

// The notice counts the store's unread messages, not the notices: those stored before, those read,
// deleted or put in the trash meanwhile, and a message that was not stored (an empty text) count as
// the store has them. Dismissed, it stays away until the next message arrives.
TEST_F(NetworkGlue, TheNoticeCountsTheStoresUnreadMessages) {
  EmptySmsStore::Receive(4, 1);  // from before: three unread, one read
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"3 unread messages") << "from the start";
  EmptySmsStore::Receive(1);
  dialog.OnIncomingSms(0);
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"4 unread messages");
  dialog.OnIncomingSms(0);  // an empty text: not stored
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"4 unread messages");

  SmsManager& store = GetSmsManager();
  const std::vector<SmsInfo*> records = store.Records();
  store.SetState(records[1], kSmsStateDone);
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"3 unread messages");
  store.Delete(records[2]);
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"2 unread messages");
  store.SetTrash(records[3], true);
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"1 unread message");
  EXPECT_EQ(dialog.newSmsCount(), 1);

  dialog.OnDismissSmsNotice();
  EXPECT_EQ(dialog.newSmsCount(), 0);
  store.SetTrash(records[3], false);
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"") << "dismissed";
  dialog.ShowModule(0);
  EmptySmsStore::Receive(1);
  dialog.OnIncomingSms(0);
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"3 unread messages");
}

// After a restart the notice shows the Inbox's unread messages from the start: not those read or
// in the trash. An Inbox read to the end shows none.
TEST_F(NetworkGlue, AfterARestartTheNoticeShowsTheInboxsUnreadMessagesFromTheStart) {
  EmptySmsStore::Receive(5, 1);
  SmsManager& store = GetSmsManager();
  store.SetTrash(store.Records().back(), true);
  ASSERT_TRUE(store.Save());
  {
    CLindroDlg dialog(Services(log), registry);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.currentModule(), 0);
    EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"3 unread messages");
    EXPECT_EQ(dialog.newSmsCount(), 3);
    EXPECT_GT(TextPixels(dialog, mainid::kNewSmsLabel), 0);
    for (SmsInfo* record : store.Records()) store.SetState(record, kSmsStateDone);
    ASSERT_TRUE(store.Save());
  }
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"");
  EXPECT_EQ(dialog.newSmsCount(), 0);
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
  EmptySmsStore::Receive(1);
  mw::Post(dialog.messages().id(), WM_INCOMING_SMS, id, 0);
  card->removed = true;
  GetCardManager().PurgeRemovedCards();
  for (int i = 0; i < 5 && dialog.newSmsCount() == 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(dialog.newSmsCount(), 1);
  EXPECT_EQ(GetCardManager().FindById(id), nullptr);
  // The caller card is back as it was: none.
  EXPECT_EQ(dialog.logicObserver()->CallerCard(), nullptr);
}

// The data folder lies under a home folder named in Chinese: a server's advert is written there
// and shown, and the offer of a downloaded update names its package and is then cleared there.
TEST_F(NetworkGlue, ADataFolderUnderAChineseNameShowsTheAdvertAndTheUpdateOffer) {
  const std::filesystem::path data = folders.data().parent_path() / "张三" / "Corvel";
  std::filesystem::create_directories(data);
  ScopedEnv redirected("LINDRO_DATA_DIR", data.string());
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  auto* advert = dialog.control(mainid::kAdvert)->findChild<CHtmlCtrl*>("2056");
  ASSERT_NE(advert, nullptr);
  auto record = std::make_unique<AdShowCtrl>();
  std::memset(record.get(), 0, sizeof(AdShowCtrl));
  std::strcpy(record->text, "12345678a.jpg|https://example.com/");
  mw::Post(dialog.messages().id(), WM_SERVER_MESSAGE, reinterpret_cast<mw::WParam>(record.release()), 5);
  for (int i = 0; i < 5 && advert->PageUrl().fileName() != "Ad_test001.Html"; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(advert->PageUrl().toLocalFile().toStdString(), (data / "Ad_test001.Html").string());

  const std::wstring package = L"/home/张三/下载/Corvel 6.pkg";
  ASSERT_TRUE(platform::ini::WriteString(data / "Version.ini", L"Version", L"LocalPath", package));
  WindowRegistry windows;
  InstallNetworkServices(windows);
  windows.updateOffer();
  ASSERT_FALSE(boxes->texts.empty());
  EXPECT_NE(boxes->texts.back().find(package), std::wstring::npos);
  EXPECT_EQ(platform::ini::ReadInt(data / "Version.ini", L"Version", L"UpdateFlag", 7), 0);
}

// A hang-up request works while the window is hidden, a card request opens the card of its number;
// a number with control characters is neither dialled nor offered a card (a hang-up's text is no
// number, and it still hangs up).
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
  const auto post = [&](int kind, const std::wstring& text) {
    MainMessageWindow::PostTo(dialog.messages().id(), WM_REMOTE_REQUEST, static_cast<platform::msgwin::WParam>(kind),
                              std::make_unique<RemoteRequestText>(text));
  };
  // The program holds the line: a number goes to the logic as it is dialled.
  dialog.logicObserver()->OnSelfLineUsingChanged(true);
  post(2, L"");
  post(0, L"555\x1b[2J\a1234");
  post(1, L"0755\u009b1");
  post(2, L"\x1b");
  post(0, L"5551234");
  post(1, L"0755abc");  // the last: once it is offered, the others were handled
  for (int i = 0; i < 5 && offered.empty(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(logic->hangUps, 2);
  EXPECT_EQ(offered, (std::vector<std::string>{"0755ABC"}));
  EXPECT_EQ(logic->dialled.size(), 1u) << "only the number without control characters is dialled";
}

TEST_F(NetworkGlue, AccountDialogOnlyWhenLoggedInAndOkWithoutAChangeSaysSo) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  int runs = 0;
  dialog.services().accountDialog = [&runs](QDialog&) {
    ++runs;
    return static_cast<int>(QDialog::Accepted);
  };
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
  EXPECT_EQ(boxes->texts.back(),
            L"You are not logged in to the server, so the personal information and the password cannot be edited");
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
  EXPECT_EQ(boxes->texts, (std::vector<std::wstring>{L"The scheduled SMS was submitted to the server"}));
  EXPECT_EQ(boxes->captions, (std::vector<std::wstring>{L"SMS status report"}));
  const std::wstring sent = L"3 sent";
  mw::Send(dialog.messages().id(), WM_SCHEDULED_SMS_STATUS, 0, reinterpret_cast<mw::LParam>(sent.c_str()));
  EXPECT_EQ(boxes->texts.back(), L"3 sent");
}

// Idle time that a test sets.
struct SetIdle : platform::idle::IIdleSource {
  explicit SetIdle(const uint64_t& idle) : idle_(idle) {}
  std::optional<uint64_t> IdleMilliseconds() override { return idle_; }
  bool SeesWholeSession() const override { return true; }
  const uint64_t& idle_;
};

// The user idle over the account dialog: the window stays where it is until the dialog closes.
TEST_F(NetworkGlue, TheIdleReturnWaitsWhileTheAccountDialogIsOpen) {
  MainDialogServices services = Services(log);
  uint64_t idle = 0;
  services.idleSource = [&idle] { return std::make_unique<SetIdle>(idle); };
  auto dialog = std::make_unique<CLindroDlg>(services, registry);
  QTimer::singleShot(0, dialog.get(), [&] {
    QTimer::singleShot(0, dialog.get(), [&] {
      ASSERT_TRUE(dialog->startupRan());
      ASSERT_TRUE(StartupPasswordCheck());
      IdleLock* lock = dialog->idleLock();
      ASSERT_TRUE(lock);
      GetNetworkManager().SetLoginResult(0);
      dialog->ShowMainWindow(false);
      idle = 6 * 60'000;
      int runs = 0;
      bool hiddenWhileOpen = false;
      dialog->services().accountDialog = [&](QDialog&) {
        ++runs;
        lock->OnReturnTimer();
        hiddenWhileOpen = !dialog->isVisible();
        return static_cast<int>(QDialog::Rejected);
      };
      dialog->ShowAccountDialog(dialog.get());
      EXPECT_EQ(runs, 1);
      EXPECT_TRUE(hiddenWhileOpen);
      lock->OnReturnTimer();
      EXPECT_TRUE(dialog->isVisible()) << "home once the dialog is closed";
      dialog->done(QDialog::Accepted);
    });
  });
  dialog->DoModal();
  SetDataProtectionFlag(false);
}

// A click on the home panel's "Sign in" opens the login dialog, and one on "Click here to
// reconnect" starts a connection again.
TEST_F(NetworkGlue, TheSignInLinkOpensTheLoginDialog) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  dialog.OnNetEvent(netevent::kLogin, 5);
  QWidget* label = dialog.control(mainid::kLoginLabel);
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(LabelText(dialog, mainid::kLoginLabel), L"Sign in");
  QStringList opened;
  QTimer::singleShot(0, [&opened] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* modal = qobject_cast<QDialog*>(window); modal && modal->isVisible() && modal->isModal()) {
        opened << modal->objectName();
        modal->reject();
      }
  });
  auto click = [](QWidget* target) {
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  };
  click(label);
  EXPECT_EQ(opened, QStringList{QStringLiteral("3081")});

  // The connection label's click starts a new cycle, which begins with a retry.
  QWidget* connection = dialog.control(mainid::kConnectionLabel);
  ASSERT_NE(connection, nullptr);
  QCoreApplication::processEvents();
  ASSERT_EQ(LabelText(dialog, mainid::kConnectionLabel), L"");
  click(connection);
  for (int i = 0; i < 5 && LabelText(dialog, mainid::kConnectionLabel) != L"Reconnecting ..."; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(LabelText(dialog, mainid::kConnectionLabel), L"Reconnecting ...");
}

// The installation ships no server: the window binds no server client, connects nowhere, and
// the home panel says why; a click on it starts no reconnecting.
TEST_F(NetworkGlue, WithoutAServerNothingConnectsAndTheHomePanelSaysSo) {
  ScopedEnv program("LINDRO_APP_DIR", DistDir().string());
  ResetFuncCfg();
  InstallNetworkServices(given.windows);
  {
    CLindroDlg dialog(Services(log), registry);
    dialog.OnInitDialog();
    EXPECT_FALSE(GetNetworkManager().IsBound());
    EXPECT_EQ(LabelText(dialog, mainid::kConnectionLabel), L"No server is set");
    // It is seen: the device label that shares its place has no text to cover it with.
    EXPECT_GT(TextPixels(dialog, mainid::kConnectionLabel), 0);
    dialog.OnReconnectServer();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.networkEvents()->reconnecting());
    EXPECT_EQ(LabelText(dialog, mainid::kConnectionLabel), L"No server is set");
    EXPECT_FALSE(GetNetworkManager().IsBound());
  }
  ResetFuncCfg();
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

// Once the shutdown has closed the open boxes, an SMS that still comes in opens none: nobody would
// close it, and the program would never end.
TEST_F(NetworkGlue, AnSmsArrivingOnceTheShutdownRanOpensNoBox) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  dialog.OnEndSession(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.result() == QDialog::Accepted; }, lindro::test::kEventDeadlineMs))
      << "the shutdown did not run";
  dialog.OnIncomingSms(0);
  EXPECT_EQ(boxes->captions, std::vector<std::wstring>{});
}

TEST_F(NetworkGlue, TheHomePanelCountsTheNewSmsAndOffersToSignOut) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  dialog.OnNetEvent(netevent::kLogin, 0);
  EmptySmsStore::Receive(2);
  dialog.OnIncomingSms(0);
  dialog.OnIncomingSms(0);
  EXPECT_EQ(LabelText(dialog, mainid::kNewSmsLabel), L"2 unread messages");
  EXPECT_EQ(LabelText(dialog, mainid::kLoginLabel), L"Sign out");
  EXPECT_TRUE(SaveScreenshot(dialog, "main-dialog-new-sms.png"));
}

using NetworkGlueTimed = NetworkGlueOn<platform::msgwin::ManualLoop>;

// A flood of messages keeps the window answering: the first one refreshes the inbox at once, those
// of the next second in one refresh when that second is over, and the notice counts them all as
// they come.
TEST_F(NetworkGlueTimed, AFloodOfMessagesRefreshesTheInboxAtMostOnceASecond) {
  int refreshes = 0;
  given.windows.moduleViews[4] = [](IMainWindowPort&, QWidget* frame) { return new QWidget(frame->parentWidget()); };
  given.windows.refreshSmsFolder = [&refreshes](QWidget*, int folder) { refreshes += folder == 3; };
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  dialog.ShowModule(4);
  dialog.ShowModule(0);
  loop.Pump();
  ASSERT_EQ(refreshes, 0);

  constexpr int kFlood = 200;
  EmptySmsStore::Receive(kFlood);
  for (int i = 0; i < kFlood; ++i) mw::Post(dialog.messages().id(), WM_INCOMING_SMS, 0, 0);
  loop.Pump();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(dialog.newSmsCount(), kFlood);
  loop.Advance(std::chrono::milliseconds(kSmsRoundMs - 1));
  EXPECT_EQ(refreshes, 1);
  loop.Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(refreshes, 2) << "the rest in one";
  loop.Advance(std::chrono::seconds(10));
  EXPECT_EQ(refreshes, 2);

  // After a quiet second a message shows at once.
  EmptySmsStore::Receive(1);
  mw::Post(dialog.messages().id(), WM_INCOMING_SMS, 0, 0);
  loop.Pump();
  EXPECT_EQ(refreshes, 3);
  EXPECT_EQ(dialog.newSmsCount(), kFlood + 1);
}

}  // namespace
}  // namespace lindro::test
