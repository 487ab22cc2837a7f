// The network manager over the built libNetmoor.so and the fake server: login results, scheduled
// SMS and their server ids, unloading during a held reply, and the display thread's posts on a
// moved clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "account_test_support.h"
#include "fakes/fake_server_process.h"
#include "sms/sms_composer_fakes.h"
#include "sms/sms_manager.h"
#include "support/test_support.h"

using account_test::ClockWaiter;
using account_test::MainWindowStandIn;
using account_test::MakeFile;
using lindro::test::FakeServerProcess;
using lindro::test::IsolatedFolders;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;
namespace fs = std::filesystem;
namespace mw = platform::msgwin;
using namespace std::chrono_literals;

namespace {

// The date is fixed at this value while the time of day comes from the waiter's clock, so the
// tests move through a day without leaving the validity range of a message.
constexpr int64_t kNow = 1'700'000'000;

class NetworkLibraryTest : public ::testing::Test {
 protected:
  // Members are built by now, so LINDRO_APP_DIR already points at the folder that gets the version
  // file.
  NetworkLibraryTest() {
    fs::create_directories(isolated.data());
    WriteFileBytes(app.path() / "Version.ini", "[Version]\r\nVersion=Corvel 5\r\n");
  }
  ~NetworkLibraryTest() override {
    if (manager) manager->Unload();
    manager.reset();
  }

  NetworkManagerEnvironment Env() {
    NetworkManagerEnvironment env;
    env.programFolder = lindro::test::DistDir();
    env.dataFolder = isolated.data();
    env.configurationPath = [this] { return config; };
    env.localAreaCode = [] { return std::string("21"); };
    env.now = [] { return kNow; };
    // The clock is read through the fixture at each call, but the waiter itself is handed over
    // once. A test that wants another waiter must set it before Start.
    env.secondsOfDay = [this] { return waiter->clock.load(); };
    env.displayWaiter = waiter;
    return env;
  }
  void Start() {
    WriteFileBytes(config, "[Functions]\r\nServerIPAddress=127.0.0.1\r\nServerPort=" + std::to_string(server.port()) +
                               "\r\n[ExtParam]\r\n");
    manager = std::make_unique<NetworkManager>(Env());
    ASSERT_TRUE(manager->Init(main.id(), 21));
    ASSERT_TRUE(PumpUntil([&] { return manager->IsConnected(); }));
  }
  void LogIn() {
    ASSERT_EQ(server.control("account 10001 pw"), "OK");
    manager->Login(10001, 0, L"pw");
    // Counts login events since the beginning of the test, so it waits properly for the first
    // login of a test and not for a later one.
    ASSERT_TRUE(PumpUntil([&] { return main.Count(NETMOOR_EVENT_LOGIN) >= 1; }));
    ASSERT_EQ(manager->GetLoginResult(), 0);
  }
  // The wait is cut into slices of 50 ms because the condition may depend on something that puts
  // no work into the loop, such as the waiter's stopped flag.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      loop.Pump();
      if (done()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      loop.WaitForWork(std::min<std::chrono::milliseconds>(left, 50ms));
    }
  }
  // Zeroed first, so the server id and all fields not set here start at 0. The send time lies one
  // hour after kNow.
  static std::unique_ptr<schedule_sms_t> Scheduled(uint32_t localId, uint64_t receiver) {
    auto record = std::make_unique<schedule_sms_t>();
    std::memset(record.get(), 0, sizeof *record);
    record->localId = localId;
    record->receiver = receiver;
    record->sendTime = static_cast<uint32_t>(kNow + 3600);
    std::strcpy(record->text, "see you");
    return record;
  }

  IsolatedFolders isolated;
  TempDir app;
  ScopedEnv appDir{"LINDRO_APP_DIR", app.path().string()};
  FakeServerProcess server;
  fs::path config = isolated.data() / "FuncCfg.ini";
  std::shared_ptr<ClockWaiter> waiter = std::make_shared<ClockWaiter>(0, UINT32_MAX);
  mw::ManualLoop loop;
  std::unique_ptr<NetworkManager> manager;
  MainWindowStandIn main{loop, [this] { return manager.get(); }};
};

TEST_F(NetworkLibraryTest, UnboundManagerDoesNothing) {
  NetworkManager unbound(Env());
  // Without the library every call has to fail quietly: -1 or false, and the login result stays at
  // 1. The schedule list still works, as it is kept in the manager itself.
  EXPECT_EQ(unbound.Login(10001, 0, L"pw"), -1);
  EXPECT_EQ(unbound.DownloadUpdate(), -1);
  EXPECT_FALSE(unbound.Init(0, 21));
  EXPECT_FALSE(unbound.StartMessageThread());
  unbound.AddScheduleSms(Scheduled(1, 2));
  unbound.CancelScheduleSms(1);  // nothing to cancel with: the entry stays
  EXPECT_EQ(unbound.ScheduleCount(), 1u);
  EXPECT_EQ(unbound.GetLoginResult(), 1);
  EXPECT_EQ(unbound.ZoneQuery(), L"?zonecode=21");
  EXPECT_EQ(unbound.AreaCode(), 21u);
}

TEST_F(NetworkLibraryTest, LoginResultsReachTheManagerAndItsNotifyWindow) {
  Start();
  ASSERT_EQ(server.control("account 10001 pw"), "OK");
  std::vector<std::pair<uintptr_t, intptr_t>> forwarded;
  // Stands for the login dialog: a second window that gets login results besides the bound main
  // window.
  mw::MessageWindow dialog(loop, [&](mw::MessageId m, mw::WParam w, mw::LParam l) {
    if (m == WM_NET_EVENT) forwarded.emplace_back(w, l);
    return 0;
  });
  manager->SetNotifyWindow(dialog.id());
  manager->Login(10001, 0, L"wrong");
  ASSERT_TRUE(PumpUntil([&] { return forwarded.size() == 1; }));
  EXPECT_NE(manager->GetLoginResult(), 0);
  // The forwarded event carries the result as its value, the same one the manager keeps.
  EXPECT_EQ(forwarded[0], (std::pair<uintptr_t, intptr_t>(NETMOOR_EVENT_LOGIN, manager->GetLoginResult())));
  manager->Login(10001, 0, L"pw");
  ASSERT_TRUE(PumpUntil([&] { return forwarded.size() == 2; }));
  EXPECT_EQ(manager->GetLoginResult(), 0);
  EXPECT_EQ(forwarded[1], (std::pair<uintptr_t, intptr_t>(NETMOOR_EVENT_LOGIN, 0)));

  // The profile arrives by pointer and is copied.
  manager->RequestUserInfo();
  ASSERT_TRUE(PumpUntil([&] { return main.Count(NETMOOR_EVENT_USER_INFO) >= 1; }));
  EXPECT_TRUE(manager->HasUserInfo());
  // The bound window itself gets no second copy.
  manager->SetNotifyWindow(main.id());
  // Two logins were counted so far. If the manager forwarded to the window it is bound to, this
  // result would make it three.
  manager->SetLoginResult(0);
  loop.Pump();
  EXPECT_EQ(main.Count(NETMOOR_EVENT_LOGIN), 2u);
}

TEST_F(NetworkLibraryTest, ScheduledSmsGetServerIdsAndCancelLaterFirst) {
  Start();
  LogIn();
  // Two receivers share local id 77, as one message to two people does. The server numbers them
  // 5001 and 5002 in the order sent.
  for (uint64_t receiver : {13800138000ull, 13900139000ull}) {
    auto record = Scheduled(77, receiver);
    // Sent before it is added, because adding moves the record into the manager. The server's id
    // comes later by event and is put into the manager's record.
    manager->SendScheduleSms(*record);
    manager->AddScheduleSms(std::move(record));
  }
  ASSERT_TRUE(PumpUntil([&] { return main.Count(NETMOOR_EVENT_SCHEDULE_SENT) >= 2; }));
  // With two records under one local id, the later one is found.
  const schedule_sms_t* last = manager->FindScheduleSms(77);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->receiver, 13900139000ull);
  EXPECT_EQ(last->serverId, 5002u);

  manager->CancelScheduleSms(77);
  EXPECT_EQ(manager->ScheduleCount(), 0u);
  ASSERT_TRUE(server.waitFor(0x100B, 2));
  std::vector<uint32_t> cancelled;
  for (const auto& datagram : server.receivedWith(0x100B)) {
    uint32_t id = 0;
    // The server id is at byte 22 of the datagram in network byte order. It is copied out because
    // the position need not be aligned for a 32-bit read.
    std::memcpy(&id, datagram.data() + 22, 4);
    // A datagram that was sent again repeats the id before it and is counted once, so the list
    // shows the order of cancelling.
    if (cancelled.empty() || cancelled.back() != ntohl(id)) cancelled.push_back(ntohl(id));
  }
  EXPECT_EQ(cancelled, (std::vector<uint32_t>{5002, 5001}));
}

TEST_F(NetworkLibraryTest, AComposedScheduledSmsReachesTheServerOncePerRecipient) {
  Start();
  LogIn();
  sms_test::ScopedBoxes boxes;
  SmsManager store(isolated.data() / "ShortMsg");
  ASSERT_TRUE(store.Load());
  const std::unique_ptr<ISmsComposerNetwork> network = MakeComposerNetwork(*manager);
  // Fills the parameter the helper asks for. The next lines put the network over the real manager
  // in its place.
  sms_test::FakeComposerNetwork unused;
  sms_test::FakeComposerGateway gateway;
  sms_test::ComposerMainWindow window;
  SmsComposerEnvironment env = sms_test::MakeComposerEnvironment(store, unused, gateway, window);
  env.network = network.get();
  SmsComposerModel model(std::move(env), 0, nullptr, L"13800138000;13900139000");
  model.Open();
  model.EditText(L"see you");
  model.SetScheduled(true);
  model.SetSendTime(SmsSendTimeOf(kNow + 7200));
  ASSERT_EQ(model.Send(), SmsComposerModel::kSent);

  ASSERT_TRUE(PumpUntil([&] { return main.Count(NETMOOR_EVENT_SCHEDULE_SENT) >= 2; }));
  EXPECT_TRUE(server.waitFor(0x100A, 2));
  // 4106 is 0x100A in decimal. The exact count shows that no third request went out, which waitFor
  // alone would not.
  EXPECT_EQ(server.control("count 4106"), "COUNT 2");
  std::vector<SmsInfo*> sent;
  // The store has one message for both recipients, while the manager has one record for each.
  ASSERT_EQ(store.ListFolder(kSmsOutgoing, sent), 1u);
  ASSERT_TRUE(sent[0]->IsScheduled());
  EXPECT_EQ(manager->ScheduleCount(), 2u);
  // Code 51 gave the held records the server's ids.
  const schedule_sms_t* last = manager->FindScheduleSms(sent[0]->id);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->receiver, 13900139000ull);
  EXPECT_EQ(last->serverId, 5002u);
  // The send time is kept to the minute: 1700007200 leaves 20 seconds over, so 1700007180 is
  // expected.
  EXPECT_EQ(int64_t{last->sendTime}, kNow + 7200 - (kNow + 7200) % 60);
  // A scheduled message must not also go out at once through the gateway.
  EXPECT_TRUE(gateway.sends.empty());
}

TEST_F(NetworkLibraryTest, UnloadWhileTheServerHoldsAReplyReturns) {
  // Set before the login, so that the server takes the request but keeps back its answer.
  ASSERT_EQ(server.control("hold 4"), "OK");
  Start();
  ASSERT_TRUE(manager->StartMessageThread());
  manager->Login(10001, 0, L"pw");
  // Makes sure the request is at the server, so that Unload really meets an open login. It has to
  // return without the answer, and it writes the advert file on the way.
  ASSERT_TRUE(server.waitFor(4, 1));
  manager->Unload();
  EXPECT_FALSE(manager->IsBound());
  EXPECT_TRUE(fs::exists(isolated.data() / "Adinfos.Dat"));
}

TEST_F(NetworkLibraryTest, DisplayThreadPostsOncePerDailyWindow) {
  // The clock starts ten seconds before the first window, at 28800, and its limit lies past the
  // second one, which ends at 72600. It must be replaced before Start hands it to the manager.
  waiter = std::make_shared<ClockWaiter>(28790, 72700);
  Start();
  // Set after Start, which creates the manager that the callback stops.
  waiter->stop = [this] { manager->RequestStop(); };
  auto news = std::make_unique<AdShowCtrl>();
  std::memset(news.get(), 0, sizeof *news);
  news->id = 42;
  news->kind = kAdKindNews;
  news->validFrom = kNow - 10;
  news->validUntil = kNow + 10;
  news->areaCode = 21;
  // Counts the single values, so two windows of start and end make four.
  news->windowValues = 4;
  const uint32_t windows[] = {8 * 3600, 8 * 3600 + 30 * 60, 20 * 3600, 20 * 3600 + 10 * 60};
  std::memcpy(news->windows, windows, sizeof windows);
  ASSERT_TRUE(manager->AddServerMessage(std::move(news)));
  ASSERT_TRUE(manager->StartMessageThread());
  ASSERT_TRUE(PumpUntil([&] { return waiter->stopped.load(); }, 60s));
  // Unloading ends the display thread, and the pump after it delivers what was posted last, so the
  // count below is final.
  manager->Unload();
  loop.Pump();
  ASSERT_EQ(main.shown.size(), 2u);
  EXPECT_EQ(main.shown[0].id, 42u);
  // The window's length plus 59 seconds: 1800 + 59 here and 600 + 59 for the second window.
  EXPECT_EQ(main.shown[0].seconds, 1859u);
  EXPECT_EQ(main.shown[1].seconds, 659u);
}

// The server's counts are signed and a showing lies within a day: a start-up message of -1
// seconds shows for none (the thread goes on at once, not after some 136 years), and a window
// whose end lies past the day shows for a day at most.
TEST_F(NetworkLibraryTest, DisplaySecondsStayWithinADay) {
  waiter = std::make_shared<ClockWaiter>(28790, 28900);
  fs::create_directories(isolated.data() / "AdData");
  // The picture has to exist, or message 7 would not be ready to show.
  WriteFileBytes(isolated.data() / "AdData" / "a.bmp", std::string(20, 'p'));
  const std::string valid =
      ",\"from\":" + std::to_string(kNow - 10) + ",\"until\":" + std::to_string(kNow + 10) + ",\"area\":21";
  // Message 7 enters the start-up queue by its sort key of 2^24, and its seconds read as -1 when
  // taken as signed. Message 8 has a window from 28800 to the largest 32-bit value.
  MakeFile("advert", isolated.data() / "Adinfos.Dat",
           "{\"records\":[{\"id\":7,\"kind\":1,\"sortkey\":16777216,\"seconds\":4294967295,"
           "\"text\":\"12345678http://ads.example/a.bmp|http://example.com/\"" +
               valid + "},{\"id\":8,\"kind\":0,\"windows\":[28800,4294967295]" + valid + "}]}");
  Start();
  waiter->stop = [this] { manager->RequestStop(); };
  ASSERT_EQ(manager->StartupQueue(), std::vector<uint32_t>{7});
  // The capture begins before the thread starts, since the line about -1 seconds is written while
  // it runs.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(manager->StartMessageThread());
  ASSERT_TRUE(PumpUntil([&] { return waiter->stopped.load(); }, 60s));
  manager->Unload();
  loop.Pump();
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(main.shown.size(), 2u);
  EXPECT_EQ(main.shown[0].id, 7u);
  // Shown for no time at all, but still posted, so it comes first and message 8 follows when its
  // window opens.
  EXPECT_EQ(main.shown[0].seconds, 0u);
  EXPECT_EQ(main.shown[1].id, 8u);
  EXPECT_EQ(main.shown[1].seconds, 86400u);
  EXPECT_NE(log.find("-1 seconds are out of range; 0 used"), std::string::npos) << log;
}

}  // namespace
