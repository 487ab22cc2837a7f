// The home panel's notice of new SMS after a flood through the built gateway library
// (libSmgpDll.so) and its simulator lindro-smssim: the gateway client stores every message in the
// program's store and tells the main window, whose SMS view the user opened before and left for
// the home panel. The notice then counts exactly the store's unread messages.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "fakes/script_server_process.h"
#include "mainwnd/main_dialog_fixture.h"
#include "mainwnd/module_views.h"
#include "sms/gateway_library.h"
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
  int Show(PromptParent, const std::wstring&, const std::wstring&, uint32_t) override { return msgbox::kIdOk; }
};

class SmsNoticeEndToEnd : public MainDialogFixture {
 protected:
  SmsNoticeEndToEnd() { SetMessageBoxPresenter(std::make_shared<OkBoxes>()); }
  ~SmsNoticeEndToEnd() override {
    SetMessageBoxPresenter(nullptr);
    // The process-wide store goes back to an empty one.
    std::error_code error;
    fs::remove_all(fs::path(DataDirectory().Native()) / "ShortMsg", error);
    GetSmsManager().Load();
  }

  // Runs the window's events until `look` sees `wanted`; the failure says what was seen.
  template <typename Look, typename T>
  static testing::AssertionResult PumpUntil(const std::string& what, Look look, const T& wanted) {
    return WaitUntil(
        what, kEventDeadline, look, [&wanted](const auto& seen) { return seen == wanted; },
        [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  }
};

TEST_F(SmsNoticeEndToEnd, AfterAFloodThroughTheGatewayTheNoticeCountsTheStoresUnreadMessages) {
  ScriptServerProcess sim({(DistDir() / "lindro-smssim").string(), "serve", "--port", "0", "--key", "secret"},
                          "SMS gateway simulator");
  const fs::path config = folders.data() / "smgpc.ini";
  fs::create_directories(folders.data());
  const std::string gateway = "[GWInfo]\r\nServerIP=127.0.0.1\r\nServerPort=" + std::to_string(sim.port()) + "\r\n";
  WriteFileBytes(config, "[CPInfo]\r\nCpId=7\r\nCpShareKey=secret\r\nServiceMode=2\r\n" + gateway);

  // Messages of earlier days: four unread, two read.
  SmsManager& store = GetSmsManager();
  ASSERT_TRUE(store.Load());
  std::vector<SmsManager::Received> earlier(6, {L"13800138000", L"10001", L"earlier", ""});
  ASSERT_EQ(store.AddReceived(earlier), earlier.size());
  for (size_t i : {0, 3}) store.SetState(store.Records()[i], kSmsStateDone);

  RegisterProgramModuleViews(given.windows);
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  // The user looked at the inbox (its first message is read now) and went back to the home panel.
  dialog.ShowModule(4);
  dialog.ShowModule(0);
  const size_t unreadBefore = store.UnreadCount();
  ASSERT_EQ(unreadBefore, 3u);

  SmsSendCenterEnvironment env;
  env.store = &store;
  env.loadGateway = [] { return LoadGatewayLibrary(DistDir() / "libSmgpDll.so"); };
  env.configPath = [config] { return config.native(); };
  env.accountNumber = [] { return std::wstring(L"10001"); };
  env.selfSendRecvSms = [] { return false; };
  env.sendIntervalTicks = [] { return 1000; };
  env.receiveWaiter = std::make_shared<SteadyWaiter>();
  env.sendWaiter = std::make_shared<SteadyWaiter>();
  SmsSendCenter center(env);
  center.SetNotifyWindow(dialog.messages().id());
  center.Open();
  ASSERT_TRUE(center.IsOpen());

  constexpr size_t kFlood = 1500;
  ASSERT_EQ(sim.control("deliver 13900139000 flood " + std::to_string(kFlood)), "OK");
  ASSERT_TRUE(PumpUntil(
      "every message stored", [&] { return store.Records().size(); }, earlier.size() + kFlood));
  auto label = [&dialog] { return static_cast<CLabel*>(dialog.control(mainid::kNewSmsLabel))->text(); };
  // The notices of the last messages may still be on their way.
  const std::wstring counted = std::to_wstring(unreadBefore + kFlood) + L" unread messages";
  ASSERT_TRUE(PumpUntil("the notice", label, counted));
  EXPECT_EQ(store.UnreadCount(), unreadBefore + kFlood) << "nothing was marked read behind the user's back";
  EXPECT_EQ(dialog.newSmsCount(), static_cast<int>(store.UnreadCount()));

  // Shown again, the inbox lists the flood's last message first, and reads it.
  dialog.ShowModule(4);
  std::vector<SmsInfo*> inbox;
  ASSERT_EQ(store.ListFolder(3, inbox), earlier.size() + kFlood);
  std::wstring sender, receivers, text;
  ASSERT_TRUE(store.ReadBody(inbox.front(), sender, receivers, text));
  EXPECT_EQ(text, L"flood " + std::to_wstring(kFlood));
  EXPECT_EQ(inbox.front()->state, kSmsStateDone);
  EXPECT_EQ(store.UnreadCount(), unreadBefore + kFlood - 1);
  center.Shutdown();
}

}  // namespace
}  // namespace lindro::test
