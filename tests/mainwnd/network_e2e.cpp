// The main window against the built server client (libNetmoor.so), tests/fakes/fake_server.py and
// the SMS gateway simulator lindro-smssim: the stored account logs in by itself, the SMS-centre
// session opens the gateway, and a delivered SMS lands in the Inbox under its card's name and is
// counted on the notice. Its own program: the server client initialises once per process.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <memory>

#include "app/funccfg.h"
#include "app/message_box.h"
#include "contacts/card_info.h"
#include "contacts/card_manager.h"
#include "fakes/fake_server_process.h"
#include "fakes/script_server_process.h"
#include "mainwnd/main_dialog_fixture.h"
#include "mainwnd/network_events.h"
#include "sms/network_manager.h"
#include "sms/sms_info.h"
#include "sms/sms_manager.h"
#include "sms/sms_send_center.h"
#include "support/wait.h"
#include "ui/label.h"

namespace fs = std::filesystem;

namespace lindro::test {
namespace {

class OkBoxes : public IMessageBoxPresenter {
 public:
  int Show(PromptParent, const std::wstring& text, const std::wstring&, uint32_t) override {
    texts.push_back(text);
    return msgbox::kIdOk;
  }
  std::vector<std::wstring> texts;
};

// Runs the window's events until what `look` sees is `wanted`; the failure says what was seen.
template <typename Look, typename T>
testing::AssertionResult PumpUntil(const std::string& what, Look look, const T& wanted) {
  return WaitUntil(
      what, kEventDeadline, look, [&wanted](const auto& seen) { return seen == wanted; },
      [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
}

class NetworkEndToEnd : public MainDialogFixture {};

TEST_F(NetworkEndToEnd, StoredAccountLogsInTheGatewayOpensAndADeliveredSmsIsCounted) {
  ::setenv("LINDRO_APP_DIR", DistDir().c_str(), 1);
  ScriptServerProcess sim({(DistDir() / "lindro-smssim").string(), "serve", "--port", "0", "--key", "secret"},
                          "SMS gateway simulator");
  FakeServerProcess server;
  ASSERT_EQ(server.control("smc 127.0.0.1 " + std::to_string(sim.port()) + " secret 21 1"), "OK");
  ResetFuncCfg();
  ASSERT_TRUE(WriteFuncCfgString(L"Functions", L"ServerIPAddress", L"127.0.0.1"));
  ASSERT_TRUE(WriteFuncCfgString(L"Functions", L"ServerPort", std::to_wstring(server.port())));
  SettingsRecord& settings = CurrentSettings();
  settings.sp_lastloginuser = L"10001";
  settings.sp_lastpassword = L"secret";
  settings.sp_userautologin = true;
  auto card = std::make_unique<CardInfo>();
  card->name = L"Alice";
  card->SetField(kFieldMobile1, "13800138000");
  ASSERT_TRUE(GetCardManager().AddCard(std::move(card)));
  auto boxes = std::make_shared<OkBoxes>();
  SetMessageBoxPresenter(boxes);

  InstallNetworkServices(given.windows);
  std::vector<std::string> log;
  {
    CLindroDlg dialog(Services(log), registry);
    dialog.OnInitDialog();
    auto label = [&dialog](int id) { return static_cast<CLabel*>(dialog.control(id))->text(); };
    ASSERT_TRUE(GetNetworkManager().IsBound());
    ASSERT_TRUE(PumpUntil(
        "the stored account's login result 0", [] { return GetNetworkManager().GetLoginResult(); }, 0));
    EXPECT_EQ(label(mainid::kLoginLabel), L"Sign out");
    ASSERT_TRUE(PumpUntil(
        "the SMS gateway to be open", [] { return IsSmsGatewayOpen(); }, true));
    EXPECT_TRUE(fs::exists(fs::path(DataDirectory().ToWString()) / "smgpc.ini"));

    ASSERT_EQ(sim.control("deliver 13800138000 Hello"), "OK");
    ASSERT_TRUE(PumpUntil(
        "1 new SMS counted", [&] { return dialog.newSmsCount(); }, 1));
    EXPECT_EQ(label(mainid::kNewSmsLabel), L"1 unread message");
    std::vector<SmsInfo*> inbox;
    ASSERT_EQ(GetSmsManager().ListFolder(3, inbox), 1u);
    std::wstring sender, receivers, text;
    ASSERT_TRUE(GetSmsManager().ReadBody(inbox[0], sender, receivers, text));
    EXPECT_NE(sender.find(L"Alice"), std::wstring::npos);
    EXPECT_EQ(text, L"Hello");

    // The shutdown unloads the server client without a logout.
    dialog.messages().ArmTimer(kTimerShutdown, 1, false, true);
    ASSERT_TRUE(PumpUntil(
        "the server client unloaded", [] { return GetNetworkManager().IsBound(); }, false));
  }
  SetMessageBoxPresenter(nullptr);
  ::unsetenv("LINDRO_APP_DIR");
}

}  // namespace
}  // namespace lindro::test
