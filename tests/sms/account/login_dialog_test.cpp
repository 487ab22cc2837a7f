// The login dialog offscreen over the network manager bound to the built libNetmoor.so and the
// fake server: the automatic start, logins that succeed and fail, the check boxes and OK.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "account_test_support.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "fakes/fake_server_process.h"
#include "sms/account/login_dialog.h"
#include "support/test_support.h"
#include "ui/default_skin_fixture.h"
#include "ui/skinned_button.h"

using account_test::MainWindowStandIn;
using lindro::test::FakeServerProcess;
using lindro::test::IsolatedFolders;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;
namespace fs = std::filesystem;
namespace mw = platform::msgwin;
using namespace std::chrono_literals;

namespace {

// One message box the dialog asked for. Env records it here instead of showing it, so a test can
// wait for a box without a modal window stopping it.
struct Box {
  std::wstring text;
  std::wstring caption;
  uint32_t style;
};

class LoginDialogTest : public DefaultSkinWidgetTest {
 protected:
  // The data folder has to exist before Bind writes the configuration into it. The account is
  // created on the fake server here, so 10001 with "pw" is the login that succeeds in these tests.
  void SetUp() override {
    DefaultSkinWidgetTest::SetUp();
    fs::create_directories(isolated.data());
    ASSERT_EQ(server.control("account 10001 pw"), "OK");
  }
  void TearDown() override {
    if (manager) manager->Unload();
    manager.reset();
    DefaultSkinWidgetTest::TearDown();
  }
  // Writes a configuration that points at the port this fake server got, then builds the manager
  // and pumps until the connection is up. The file must be complete before Init, and the connected
  // state arrives through the loop, so without pumping it would not be seen.
  void Bind() {
    WriteFileBytes(config, "[Functions]\r\nServerIPAddress=127.0.0.1\r\nServerPort=" + std::to_string(server.port()) +
                               "\r\n");
    NetworkManagerEnvironment env;
    env.programFolder = lindro::test::DistDir();
    env.dataFolder = isolated.data();
    env.configurationPath = [this] { return config; };
    env.localAreaCode = [] { return std::string("21"); };
    manager = std::make_unique<NetworkManager>(env);
    ASSERT_TRUE(manager->Init(main.id(), 21));
    ASSERT_TRUE(PumpUntil([&] { return manager->IsConnected(); }));
  }
  // Hands the dialog callbacks that write into the fixture. The manager pointer is taken at the
  // moment of the call, so Bind has to come first and an environment made earlier must not be used
  // after another Bind.
  LoginEnvironment Env() {
    LoginEnvironment env;
    env.manager = manager.get();
    env.settings = &settings;
    env.setUserLoginFlag = [this](bool on) { userFlag = on; };
    env.messageBox = [this](const std::wstring& text, const std::wstring& caption, uint32_t style) {
      boxes.push_back({text, caption, style});
      return msgbox::kIdOk;
    };
    env.openWithShell = [this](const std::wstring& target) {
      opened.push_back(target);
      return 42;
    };
    env.registerLink = [] { return std::wstring(L"https://example.com/register"); };
    return env;
  }
  // Serves both the message loop and Qt's event queue, since the dialog depends on both. The
  // condition is tested after each round and before the deadline, so even a zero timeout gives one
  // full round. Waits are cut to 20 ms because a Qt event need not wake the other loop.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      loop.Pump();
      QApplication::processEvents();
      if (done()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      loop.WaitForWork(std::min<std::chrono::milliseconds>(left, 20ms));
    }
  }
  // The dialog's controls carry their decimal control id as object name. The result is null when
  // no child of type T has that name.
  template <class T>
  static T* Find(QWidget& dialog, int id) {
    return dialog.findChild<T*>(QString::number(id));
  }
  void Remembered(const std::wstring& user, const std::wstring& password, bool autoLogin) {
    settings.sp_lastloginuser = user;
    settings.sp_lastpassword = password;
    settings.sp_userautologin = autoLogin;
  }

  IsolatedFolders isolated;
  FakeServerProcess server;
  // Built from isolated, which must therefore stay declared above it.
  fs::path config = isolated.data() / "FuncCfg.ini";
  mw::ManualLoop loop;
  std::unique_ptr<NetworkManager> manager;
  MainWindowStandIn main{loop, [this] { return manager.get(); }};
  SettingsRecord settings;
  // Empty until the dialog sets the flag, which keeps "not called" apart from "called with false".
  std::optional<bool> userFlag;
  std::vector<Box> boxes;
  std::vector<std::wstring> opened;
};

TEST_F(LoginDialogTest, AutomaticStartsAndShowing) {
  struct Case {
    const char* name;
    bool automatic;
    bool autoLogin;
    const wchar_t* password;
    bool parentVisible;
    bool ended;
    // Visibility expected directly after Start, before any server reply has been pumped.
    bool visible;
    // Logins this case adds at the server, not the total.
    int logins;
  };
  const Case cases[] = {
      {"automatic login off", true, false, L"pw", true, true, false, 0},
      {"no password", true, true, L"", true, true, false, 0},
      {"hidden parent", true, true, L"pw", false, true, false, 1},
      {"visible parent", true, true, L"pw", true, true, true, 1},
      {"by hand", false, true, L"pw", true, false, true, 0},
  };
  QWidget parent;
  int logins = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session each time: a second login of a logged-in session is answered locally.
    if (manager) manager->Unload();
    manager.reset();
    Bind();
    Remembered(L"10001", c.password, c.autoLogin);
    userFlag.reset();
    // For an automatic start the parent decides whether the dialog appears: with it hidden the
    // login runs unseen, with it visible the dialog shows while it waits.
    c.parentVisible ? parent.show() : parent.hide();
    CQVUserLoginDlg dialog(&parent, c.automatic, Env());
    dialog.Start();
    EXPECT_EQ(dialog.isVisible(), c.visible);
    // The server lives through all the cases and keeps counting, so the expectation is a running
    // sum: 0, 0, 1, 2, 2 after the five cases.
    logins += c.logins;
    if (c.logins) {
      ASSERT_TRUE(server.waitFor(4, logins));
      ASSERT_TRUE(PumpUntil([&] { return dialog.Ended(); }));
      EXPECT_EQ(dialog.result(), msgbox::kIdOk);
      EXPECT_EQ(userFlag, std::optional<bool>(true));
    }
    EXPECT_EQ(dialog.Ended(), c.ended);
    // An automatic start that cannot log in, for want of the setting or of a password, ends inside
    // Start and reports the user as not logged in.
    if (c.ended && !c.logins) {
      EXPECT_EQ(userFlag, std::optional<bool>(false));
    }
    EXPECT_EQ(server.count(4), logins);
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(LoginDialogTest, LoginThatFailsShowsTheReasonThenOneThatSucceeds) {
  Bind();
  CQVUserLoginDlg dialog(nullptr, false, Env());
  dialog.Start();
  // A started dialog receives the login result as the manager's notify window. It has to give that
  // place up when it ends, which the zero further down checks.
  ASSERT_EQ(manager->NotifyWindow(), dialog.NotifyWindow());
  Find<QLineEdit>(dialog, CQVUserLoginDlg::kUserId)->setText("10001");
  Find<QLineEdit>(dialog, CQVUserLoginDlg::kPasswordId)->setText("wrong");
  Find<SkinnedButton>(dialog, CQVUserLoginDlg::kLoginId)->click();
  // Checked before anything is pumped, so the reply cannot have been handled yet: the fields are
  // locked while a login is pending and opened again after the failure.
  EXPECT_FALSE(Find<QLineEdit>(dialog, CQVUserLoginDlg::kUserId)->isEnabled());
  ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
  EXPECT_EQ(boxes[0].text, L"Login failed\nUsername or password error");
  EXPECT_EQ(boxes[0].caption, L"Login");
  EXPECT_EQ(boxes[0].style, msgbox::kOk | msgbox::kIconError);
  EXPECT_NE(manager->GetLoginResult(), 0);
  EXPECT_FALSE(dialog.Ended());
  EXPECT_TRUE(Find<QLineEdit>(dialog, CQVUserLoginDlg::kUserId)->isEnabled());
  EXPECT_TRUE(SaveScreenshot(dialog, "login_dialog.png"));
  EXPECT_TRUE(observer_.fallbacks.empty());

  Find<QLineEdit>(dialog, CQVUserLoginDlg::kPasswordId)->setText("pw");
  // The user name is still in its field from the first attempt. Ticking this box is what lets the
  // successful login store name and password in the settings.
  Find<QCheckBox>(dialog, CQVUserLoginDlg::kRememberId)->click();
  Find<SkinnedButton>(dialog, CQVUserLoginDlg::kLoginId)->click();
  ASSERT_TRUE(PumpUntil([&] { return dialog.Ended(); }));
  EXPECT_EQ(dialog.result(), msgbox::kIdOk);
  EXPECT_EQ(manager->GetLoginResult(), 0);
  EXPECT_EQ(settings.sp_lastloginuser, L"10001");
  EXPECT_EQ(settings.sp_lastpassword, L"pw");
  EXPECT_EQ(manager->NotifyWindow(), 0u);
  // OK asks for the profile and the scheduled list.
  EXPECT_TRUE(server.waitFor(0x1006, 1));
  EXPECT_TRUE(server.waitFor(0x1009, 1));
}

// There is no parent and the stored password is not the account's. The failure must bring the
// hidden dialog up and end its automatic mode, or the user would have nothing to correct the
// password in.
TEST_F(LoginDialogTest, HiddenAutomaticLoginThatFailsShowsTheDialog) {
  Bind();
  Remembered(L"10001", L"stale", true);
  CQVUserLoginDlg dialog(nullptr, true, Env());
  dialog.Start();
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.Model().automaticStart);
}

TEST_F(LoginDialogTest, RememberOffThenOkLeavesNoStoredPassword) {
  Bind();
  Remembered(L"10001", L"pw", true);
  CQVUserLoginDlg dialog(nullptr, false, Env());
  dialog.Start();
  auto* remember = Find<QCheckBox>(dialog, CQVUserLoginDlg::kRememberId);
  auto* autoLogin = Find<QCheckBox>(dialog, CQVUserLoginDlg::kAutoLoginId);
  ASSERT_TRUE(remember->isChecked());
  // The click alone clears the stored password and both kinds of automatic use, before any login.
  // The password field keeps its text, so the login below still succeeds, and that success must
  // not write the password back.
  remember->click();
  EXPECT_FALSE(autoLogin->isChecked());
  EXPECT_TRUE(settings.sp_lastpassword.empty());
  EXPECT_FALSE(settings.sp_userautologin);
  Find<SkinnedButton>(dialog, CQVUserLoginDlg::kLoginId)->click();
  ASSERT_TRUE(PumpUntil([&] { return dialog.Ended(); }));
  EXPECT_EQ(dialog.result(), msgbox::kIdOk);
  EXPECT_TRUE(settings.sp_lastpassword.empty());
  EXPECT_FALSE(settings.sp_userautologin);
  // Automatic login on takes remember password with it.
  LoginModel model(Env(), false);
  model.SetAutoLogin(true);
  EXPECT_TRUE(model.remember);
}

TEST_F(LoginDialogTest, RefusalsBeforeAnyLogin) {
  // No connection: the main window is told and the user warned.
  Bind();
  // Changes the manager's own state while the server keeps running, so a login that slipped
  // through would show in the server's count.
  manager->SetConnected(false);
  // Drops the events of the real connection, so Last can find just what the click caused.
  main.events.clear();
  Remembered(L"10001", L"pw", false);
  CQVUserLoginDlg dialog(nullptr, false, Env());
  dialog.Start();
  Find<SkinnedButton>(dialog, CQVUserLoginDlg::kLoginId)->click();
  // The event to the main window is posted, so it arrives when the loop is pumped.
  loop.Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].style, msgbox::kOk | msgbox::kIconExclamation);
  EXPECT_EQ(main.Last(NETMOOR_EVENT_CONNECTION), 1);
  Find<QLineEdit>(dialog, CQVUserLoginDlg::kPasswordId)->clear();
  Find<SkinnedButton>(dialog, CQVUserLoginDlg::kLoginId)->click();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, L"Username and password required");
  EXPECT_EQ(server.count(4), 0);

  dialog.Model().OpenRegisterLink();
  EXPECT_EQ(opened, std::vector<std::wstring>{L"https://example.com/register"});
  // Cancelling ends the dialog and reports the user as not logged in.
  Find<SkinnedButton>(dialog, CQVUserLoginDlg::kCancelId)->click();
  EXPECT_TRUE(dialog.Ended());
  EXPECT_EQ(userFlag, std::optional<bool>(false));
}

TEST(LoginModelRules, ReasonsAndAccountNumbers) {
  // Codes 2, 3, 4 and 8 give an empty reason. A negative code reads like 1, and 40 reads like 9,
  // the timeout.
  const std::pair<intptr_t, const wchar_t*> reasons[] = {
      {1, L"Username or password error"}, {-3, L"Username or password error"}, {2, L""}, {3, L""}, {4, L""},
      {8, L""}, {5, L"Login refused by server"}, {6, L"Login refused by server"},
      {7, L"No sms service for your area"}, {9, L"Login request timeout"}, {40, L"Login request timeout"}};
  for (const auto& [result, reason] : reasons) EXPECT_EQ(LoginModel::ReasonFor(result), reason) << result;
  EXPECT_EQ(LoginModel::AccountNumber(L"abc"), 0u);
  // Leading blanks are skipped and reading stops at the first character that is no digit. The
  // number is 2^32 + 10001, so a result cut to 32 bits would come out as 10001.
  EXPECT_EQ(LoginModel::AccountNumber(L" 4294977297x"), 4294977297u);
}

}  // namespace
