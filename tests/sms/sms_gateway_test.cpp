// The gateway client over the built library libSmgpDll.so and the simulator lindro-smssim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/script_server_process.h"
#include "platform/msgwin/manual_loop.h"
#include "sms/gateway_library.h"
#include "sms/recipient_list.h"
#include "sms/sms_composer_model.h"
#include "sms/sms_manager.h"
#include "sms/sms_send_center.h"
#include "sms_composer_fakes.h"
#include "sms_test_support.h"
#include "support/test_support.h"
#include "support/wait.h"

namespace fs = std::filesystem;
namespace mw = platform::msgwin;

namespace {

class NoWaits : public ISmsWaiter {
 public:
  void Wait(std::chrono::milliseconds) override {}
  void Wake() override {}
};

class GatewayTest : public ::testing::Test {
 protected:
  GatewayTest() : gbk_(936), store_(temp_.path() / "ShortMsg") {
    store_.Load();
    notify_ = std::make_unique<mw::MessageWindow>(loop_, [this](mw::MessageId m, mw::WParam w, mw::LParam l) {
      notices_.push_back({m, w, m == WM_SCHEDULED_SMS_STATUS && l ? reinterpret_cast<const wchar_t*>(l) : L""});
      return mw::LResult{1};
    });
    cards_.cards["13800138000"] = SmsCard{42, L"张三"};
    gateway_ = LoadGatewayLibrary(lindro::test::DistDir() / "libSmgpDll.so");
  }

  fs::path WriteConfig(const std::string& body) {
    const fs::path path = temp_.path() / "smgpc.ini";
    lindro::test::WriteFileBytes(path, body);
    return path;
  }

  std::string Config(const std::string& key) {
    return "[CPInfo]\r\nCpId=7\r\nCpShareKey=" + key +
           "\r\nServiceMode=2\r\n[GWInfo]\r\nServerIP=127.0.0.1\r\nServerPort=" + std::to_string(sim_.port()) + "\r\n";
  }

  SmsSendCenter& OpenCenter(size_t inboxLimit = kSmsInboxLimit) {
    const std::string config = WriteConfig(Config("secret")).native();
    SmsSendCenterEnvironment env;
    env.store = &store_;
    env.inboxLimit = inboxLimit;
    env.loadGateway = [this] { return gateway_; };
    env.configPath = [config] { return config; };
    env.accountNumber = [] { return std::wstring(L"10001"); };
    env.selfSendRecvSms = [] { return false; };
    env.sendIntervalTicks = [] { return 1000; };
    env.receiveWaiter = std::make_shared<SteadyWaiter>();
    env.sendWaiter = std::make_shared<NoWaits>();
    center_ = std::make_unique<SmsSendCenter>(env);
    center_->SetNotifyWindow(notify_->id());
    center_->SetCardDirectory(&cards_, ProgramTrunkZeroDropper());
    center_->Open();
    return *center_;
  }

  // Runs the loop until `count` notices of the message arrived.
  void AwaitNotices(mw::MessageId message, size_t count) {
    auto seen = [&] {
      size_t n = 0;
      for (const auto& notice : notices_) n += notice.message == message ? 1 : 0;
      return n;
    };
    for (int i = 0; i < 1000 && seen() < count; ++i) {
      loop_.WaitForWork(std::chrono::seconds(10));
      loop_.Pump();
    }
    ASSERT_EQ(seen(), count);
  }

  // One count of the simulator's state ("delivered": taken by the client; "waiting": not yet).
  uint64_t SimCount(const std::string& name) {
    uint64_t value = UINT64_MAX;
    for (std::string line = sim_.control("state"); line != "END"; line = sim_.readLine())
      if (line.rfind(name + " ", 0) == 0) value = std::stoull(line.substr(name.size() + 1));
    return value;
  }

  struct Notice {
    mw::MessageId message;
    mw::WParam wparam;
    std::wstring text;
  };

  lindro::test::IsolatedFolders folders_;
  sms_test::ScopedAnsiCodePage gbk_;
  lindro::test::TempDir temp_;
  lindro::test::ScriptServerProcess sim_{
      {(lindro::test::DistDir() / "lindro-smssim").string(), "serve", "--port", "0", "--key", "secret"},
      "SMS gateway simulator"};
  SmsManager store_;
  mw::ManualLoop loop_;
  std::unique_ptr<mw::MessageWindow> notify_;
  std::vector<Notice> notices_;
  sms_test::MapCards cards_;
  std::optional<GatewayEntryPoints> gateway_;
  std::unique_ptr<SmsSendCenter> center_;
};

TEST_F(GatewayTest, OpeningNeedsTheFileTheAddressAndTheAcceptedKey) {
  ASSERT_TRUE(gateway_);
  struct Case {
    std::string config;
    int expected;
  };
  const std::vector<Case> cases = {
      {"", 1},
      {"[CPInfo]\nCpShareKey=secret\n", 1},
      {Config(""), 1},
      {Config("wrong"), 3},
      {"[CPInfo]\nCpShareKey=secret\n[GWInfo]\nServerIP=127.0.0.1\nServerPort=1\n", 2},
      {Config("secret"), 0},
  };
  for (const Case& c : cases) {
    const fs::path path = c.config.empty() ? temp_.path() / "missing.ini" : WriteConfig(c.config);
    EXPECT_EQ(gateway_->open(path.c_str()), c.expected) << c.config;
  }
  EXPECT_EQ(sim_.control("state"), "port " + std::to_string(sim_.port()));
  EXPECT_EQ(sim_.readLine(), "clients 1");
  while (sim_.readLine() != "END") {
  }
  gateway_->close();
}

TEST_F(GatewayTest, ClosingEndsAWaitingReceiveAtOnce) {
  ASSERT_TRUE(gateway_);
  ASSERT_EQ(gateway_->open(WriteConfig(Config("secret")).c_str()), 0);
  auto receive = std::async(std::launch::async, [this] {
    char record[282];
    return gateway_->receive(600000, record);
  });
  gateway_->close();
  ASSERT_EQ(receive.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(receive.get(), 0);
}

// Stored as the start's recipient-name pass leaves a body (the card's name with the number, the
// mobile number without its trunk zero, ";" after each party), so that the start after a flood has
// none of its bodies to rewrite.
TEST_F(GatewayTest, IncomingSmsLandInTheInboxUnderTheSendersCardName) {
  SmsSendCenter& center = OpenCenter();
  ASSERT_TRUE(center.IsOpen());
  ASSERT_EQ(sim_.control("deliver 13800138000 你好"), "OK");
  AwaitNotices(WM_INCOMING_SMS, 1);
  ASSERT_EQ(sim_.control("deliver 13900139000 \"smile \xF0\x9F\x98\x80\" ucs2"), "OK");
  AwaitNotices(WM_INCOMING_SMS, 2);
  ASSERT_EQ(sim_.control("deliver 013800138000 again"), "OK");
  AwaitNotices(WM_INCOMING_SMS, 3);
  EXPECT_EQ(notices_[0].wparam, 42u);
  EXPECT_EQ(notices_[1].wparam, 0u);

  std::vector<SmsInfo*> inbox;
  ASSERT_EQ(store_.ListFolder(kSmsIncoming, inbox), 3u);
  std::wstring sender, receivers, text;
  ASSERT_TRUE(store_.ReadBody(inbox[2], sender, receivers, text));
  EXPECT_EQ(sender, L"张三(13800138000);");
  EXPECT_EQ(receivers, L"10001;");
  EXPECT_EQ(text, L"你好");
  ASSERT_TRUE(store_.ReadBody(inbox[1], sender, receivers, text));
  EXPECT_EQ(sender, L"13900139000;");
  EXPECT_EQ(text, L"smile \U0001F600");
  EXPECT_EQ(inbox[1]->state, kSmsStateUnread);
  ASSERT_TRUE(store_.ReadBody(inbox[0], sender, receivers, text));
  EXPECT_EQ(sender, L"张三(13800138000);");

  EXPECT_EQ(RewriteSmsRecipientNames(store_, &cards_, ProgramTrunkZeroDropper(), 7), 0u)
      << "the next start rewrites none of them";
}

// The simulator delivers 8-bit text in GBK, as format 15, the format the program submits GBK in:
// under an English interface (code page 1252) it still reads as the Chinese it is.
TEST_F(GatewayTest, GbkDeliveriesReadAsChineseUnderAnEnglishInterface) {
  sms_test::ScopedAnsiCodePage western(1252);
  SmsSendCenter& center = OpenCenter();
  ASSERT_TRUE(center.IsOpen());
  ASSERT_EQ(sim_.control("deliver 13900139000 中文GBK短信"), "OK");
  AwaitNotices(WM_INCOMING_SMS, 1);
  std::vector<SmsInfo*> inbox;
  ASSERT_EQ(store_.ListFolder(kSmsIncoming, inbox), 1u);
  std::wstring sender, receivers, text;
  ASSERT_TRUE(store_.ReadBody(inbox[0], sender, receivers, text));
  EXPECT_EQ(sender, L"13900139000;");
  EXPECT_EQ(text, L"中文GBK短信");
}

TEST_F(GatewayTest, TheSimulatorsAnswersGiveTheirResultsStatesAndSummaries) {
  SmsSendCenter& center = OpenCenter();
  ASSERT_TRUE(center.IsOpen());
  struct Case {
    std::string answer;
    int32_t result;
    int32_t state;
    std::wstring summaryEnd;
  };
  const std::vector<Case> cases = {
      {"answer ok", 0, kSmsStateDone, L"(13800138000);\n\n"},
      {"answer fail 99 300", 400, kSmsStateFailed, L"Your SMS count is used up\n"},
      {"answer fail 5", 5, kSmsStateFailed, L"(13800138000);\n\n"},
      {"answer delay 200", 0, kSmsStateDone, L"(13800138000);\n\n"},
  };
  size_t statuses = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(sim_.control(c.answer), "OK");
    EXPECT_EQ(center.Submit(L"13800138000", L"你好"), c.result) << c.answer;

    SmsInfo* message = store_.AddOrUpdate(kSmsOutgoing, L"10001", L"张三(13800138000)", L"晚上好", nullptr, nullptr);
    ASSERT_TRUE(center.StartGroupSend({L"张三(13800138000)"}, {L"晚上好"}, message));
    AwaitNotices(WM_SCHEDULED_SMS_STATUS, ++statuses);
    const Notice& status = notices_.back();
    EXPECT_EQ(store_.FindById(message->id)->state, c.state) << c.answer;
    EXPECT_EQ(status.wparam, c.state == kSmsStateFailed ? 1u : 0u);
    const std::wstring& text = status.text;
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.summaryEnd.size())), c.summaryEnd) << c.answer;
    while (!center.IsReady()) std::this_thread::yield();
  }

  std::vector<std::string> sent;
  for (std::string line = sim_.control("sent"); line != "END"; line = sim_.readLine()) sent.push_back(line);
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(sent[0], "13800138000 15 你好");
  EXPECT_EQ(sent[1], "13800138000 15 晚上好");
}

TEST_F(GatewayTest, TheComposersMessageGoesOutInPartsAndShowsAsSentOrFailed) {
  SmsSendCenter& center = OpenCenter();
  ASSERT_TRUE(center.IsOpen());
  sms_test::ScopedBoxes boxes;
  sms_test::FakeComposerNetwork network;
  sms_test::ComposerMainWindow main;
  sms_test::FakeComposerGateway unused;
  const std::unique_ptr<ISmsComposerGateway> gateway = MakeComposerGateway(center);
  std::wstring text;
  for (int i = 0; i < 15; ++i) text += L"第" + std::to_wstring(i % 10) + L"段 bcdefg";
  ASSERT_EQ(text.size(), 150u);
  auto compose = [&] {
    SmsComposerEnvironment env = sms_test::MakeComposerEnvironment(store_, network, unused, main, &cards_);
    env.gateway = gateway.get();
    SmsComposerModel model(std::move(env), 0, nullptr, L"13800138000 13912345678");
    model.Open();
    model.EditText(text);
    EXPECT_EQ(model.parts().size(), 3u);
    return model.Send();
  };

  ASSERT_EQ(compose(), SmsComposerModel::kSent);
  AwaitNotices(WM_SCHEDULED_SMS_STATUS, 1);
  std::vector<SmsInfo*> sent;
  ASSERT_EQ(store_.ListFolder(kSmsOutgoing, sent), 1u);
  EXPECT_EQ(sent[0]->state, kSmsStateDone);
  std::vector<std::string> lines;
  for (std::string line = sim_.control("sent"); line != "END"; line = sim_.readLine()) lines.push_back(line);
  std::vector<std::string> parts;
  for (size_t at = 0; at < text.size(); at += 70)
    parts.push_back(platform::codepage::ToNarrow(text.substr(at, 70), 65001));
  ASSERT_EQ(lines.size(), 6u);
  // Each part goes to every recipient before the next part; a text with blanks is quoted.
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(lines[i], (i % 2 == 0 ? "13800138000 15 \"" : "13912345678 15 \"") + parts[i / 2] + "\"") << i;

  while (!center.IsReady()) std::this_thread::yield();
  ASSERT_EQ(sim_.control("answer fail 5"), "OK");
  ASSERT_EQ(compose(), SmsComposerModel::kSent);
  AwaitNotices(WM_SCHEDULED_SMS_STATUS, 2);
  sent.clear();
  ASSERT_EQ(store_.ListFolder(kSmsOutgoing, sent), 2u);
  EXPECT_EQ(sent[0]->state, kSmsStateFailed);
  const std::wstring& summary = notices_.back().text;
  const size_t failed = summary.find(L"Failed sending");
  ASSERT_NE(failed, std::wstring::npos) << platform::codepage::ToNarrow(summary, 65001);
  EXPECT_NE(summary.find(L"\n13800138000;", failed), std::wstring::npos);
  EXPECT_NE(summary.find(L"\n13912345678;", failed), std::wstring::npos);
  while (!center.IsReady()) std::this_thread::yield();
}

// A flood of deliveries: the client takes no more than its inbox holds until the store makes room
// (the gateway keeps the rest), stores a slice per turn of the loop, and a shutdown in the middle
// stores everything it took, each body before its index entry; the next connection gets the rest.
TEST_F(GatewayTest, AFloodIsTakenOnlyAsItIsStoredAndAShutdownStoresAllThatWasTaken) {
  using namespace std::chrono_literals;
  constexpr uint64_t kFlood = 20000;
  // Smaller than the program's, for fewer files.
  constexpr uint64_t kLimit = 2 * SmsSendCenter::kStoreSlice;
  SmsSendCenter& center = OpenCenter(kLimit);
  ASSERT_TRUE(center.IsOpen());
  ASSERT_EQ(sim_.control("deliver 13900139000 flood " + std::to_string(kFlood)), "OK");

  // Nothing runs the loop, so nothing is stored: the client takes until its inbox is full.
  ASSERT_TRUE(lindro::test::WaitUntil(
      "the client to take a full inbox", 30s, [&] { return SimCount("delivered"); },
      [&](uint64_t taken) { return taken >= kLimit; }));
  ASSERT_EQ(SimCount("delivered"), kLimit) << "taken beyond the inbox while nothing was stored";
  EXPECT_EQ(center.InboxSize(), kLimit);
  EXPECT_EQ(SimCount("waiting"), kFlood - kLimit);

  // One slice per turn of the loop: it answers between them, and room lets the client take again.
  mw::MessageLoop& loop = loop_.loop();
  while (store_.Records().size() < kLimit + 2 * SmsSendCenter::kStoreSlice) {
    if (!loop.HasPendingWork()) {
      ASSERT_TRUE(loop_.WaitForWork(30s)) << store_.Records().size() << " stored";
    }
    const size_t before = store_.Records().size();
    loop.Dispatch();
    ASSERT_LE(store_.Records().size() - before, SmsSendCenter::kStoreSlice) << "stored in one turn";
  }
  // The gateway counts a delivery once the client's answer reaches it.
  EXPECT_TRUE(lindro::test::WaitUntil(
      "the gateway to count the deliveries after the room was made", lindro::test::kEventDeadline,
      [&] { return SimCount("delivered"); }, [&](uint64_t taken) { return taken > kLimit; }));

  // The shutdown stores what the inbox holds and takes nothing more from the gateway.
  const size_t storedBefore = store_.Records().size();
  center.Shutdown();
  ASSERT_TRUE(lindro::test::WaitUntil(
      "the client to leave the simulator", 30s, [&] { return SimCount("clients"); },
      [](uint64_t clients) { return clients == 0; }));
  const uint64_t taken = SimCount("delivered");
  EXPECT_EQ(SimCount("waiting"), kFlood - taken);
  EXPECT_LE(taken, storedBefore + kLimit) << "taken beyond the inbox during the shutdown";

  // On disk: every record the client took, in order, and each index entry with its body.
  SmsManager disk(temp_.path() / "ShortMsg");
  ASSERT_TRUE(disk.Load());
  const std::vector<SmsInfo*> records = disk.Records();
  ASSERT_EQ(records.size(), taken);
  for (size_t i = 0; i < records.size(); ++i) {
    std::wstring sender, receivers, text;
    ASSERT_TRUE(disk.ReadBody(records[i], sender, receivers, text)) << "no body for index entry " << i;
    ASSERT_EQ(text, L"flood " + std::to_wstring(i + 1));
  }

  // The gateway hands the rest to the next connection, from where the shutdown left off.
  SmsSendCenter& again = OpenCenter(kLimit);
  ASSERT_TRUE(again.IsOpen());
  for (int i = 0; i < 1000 && store_.Records().size() == taken; ++i) {
    loop_.WaitForWork(10s);
    loop.Dispatch();
  }
  ASSERT_GT(store_.Records().size(), taken);
  std::wstring sender, receivers, text;
  ASSERT_TRUE(store_.ReadBody(store_.Records()[taken], sender, receivers, text));
  EXPECT_EQ(text, L"flood " + std::to_wstring(taken + 1));
  again.Shutdown();
}

// The library against a gateway that sends what nobody asked for: forged answers, floods of them,
// and more delivered records than anyone takes.
class HostileGatewayTest : public ::testing::Test {
 protected:
  HostileGatewayTest() { library_ = LoadGatewayLibrary(lindro::test::DistDir() / "libSmgpDll.so"); }
  ~HostileGatewayTest() override {
    if (library_) library_->close();
  }

  bool Open() {
    const fs::path config = temp_.path() / "smgpc.ini";
    lindro::test::WriteFileBytes(config,
                                 "[CPInfo]\r\nCpId=7\r\nCpShareKey=secret\r\n[GWInfo]\r\nServerIP=127.0.0.1\r\n"
                                 "ServerPort=" +
                                     std::to_string(gateway_.port()) + "\r\n");
    return library_ && library_->open(config.c_str()) == 0;
  }

  // The text of the next delivered record, or "" when none came within 60 s.
  std::string Receive() {
    char record[282] = {};
    if (library_->receive(60000, record) != 0) return "";
    int32_t length = 0;
    std::memcpy(&length, record + 41, sizeof length);
    return std::string(record + 45, static_cast<size_t>(std::clamp(length, 0, 222)));
  }

  struct Submitted {
    int result = -1;
    int status = -1;
    std::string text;
  };
  // A submit on its own thread: the gateway's script answers it meanwhile.
  std::future<Submitted> Submit(const std::string& text) {
    return std::async(std::launch::async, [this, text] {
      Submitted out;
      char resultText[64] = {};
      out.status = 0;
      out.result = library_->submit(0, 1, "1111", 15, "", "", "", "", "", "9734531", "13800138000",
                                    static_cast<int>(text.size()), text.c_str(), resultText, &out.status, 1, "1181244");
      out.text = resultText;
      return out;
    });
  }

  static long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }

  lindro::test::IsolatedFolders folders_;
  lindro::test::TempDir temp_;
  lindro::test::ScriptServerProcess gateway_{
      {lindro::test::Python3(), (lindro::test::SourceDir() / "tests" / "fakes" / "smgp_gateway.py").string()},
      "hostile SMS gateway"};
  std::optional<GatewayEntryPoints> library_;
};

TEST_F(HostileGatewayTest, AnswersNoSubmitWaitsForAreDroppedAndEachSubmitGetsItsOwn) {
  ASSERT_TRUE(Open());
  testing::internal::CaptureStderr();
  // Answers for the first sequences before any submit; the record after them shows they were read.
  ASSERT_EQ(gateway_.control("answers 1 3 0 0 forged"), "OK");
  ASSERT_EQ(gateway_.control("deliver 1 1"), "OK");
  EXPECT_EQ(Receive(), "record 1");

  auto first = Submit("hello");
  EXPECT_EQ(gateway_.control("submit 30000"), "SUBMIT 1 13800138000 hello");
  ASSERT_EQ(gateway_.control("answer 1 1 7 refused"), "OK");
  const Submitted one = first.get();
  EXPECT_EQ(one.result, 1);
  EXPECT_EQ(one.status, 7);
  EXPECT_EQ(one.text, "refused");

  // Once answered, a sequence waits no more: a second answer to it is no submit's either, nor
  // is one sent ahead for the next sequence.
  ASSERT_EQ(gateway_.control("answer 1 0 0 again"), "OK");
  ASSERT_EQ(gateway_.control("answer 2 0 0 ahead"), "OK");
  ASSERT_EQ(gateway_.control("deliver 2 1"), "OK");
  EXPECT_EQ(Receive(), "record 2");
  auto second = Submit("again");
  EXPECT_EQ(gateway_.control("submit 30000"), "SUBMIT 2 13800138000 again");
  ASSERT_EQ(gateway_.control("answer 2 0 0 accepted"), "OK");
  const Submitted two = second.get();
  EXPECT_EQ(two.result, 0);
  EXPECT_EQ(two.status, 0);
  EXPECT_EQ(two.text, "accepted");

  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* note :
       {"sequence 1 that no submit waits for was dropped", "sequence 2 that no submit", "sequence 3 that no submit"})
    EXPECT_NE(log.find(note), std::string::npos) << note << " in " << log;
}

TEST_F(HostileGatewayTest, AFloodOfUnaskedAnswersIsNotKept) {
  ASSERT_TRUE(Open());
  testing::internal::CaptureStderr();
  const long before = ResidentKiB();
  ASSERT_EQ(gateway_.control("answers 1000 200000 0 0 " + std::string(200, 'x')), "OK");
  ASSERT_EQ(gateway_.control("deliver 1 1"), "OK");
  ASSERT_EQ(Receive(), "record 1");
  const long grown = ResidentKiB() - before;
  EXPECT_LT(grown, 16 * 1024) << "KiB kept for 200,000 unasked answers";

  // The connection still serves its submits.
  auto submit = Submit("hello");
  EXPECT_EQ(gateway_.control("submit 30000"), "SUBMIT 1 13800138000 hello");
  ASSERT_EQ(gateway_.control("answer 1 0 0 ok"), "OK");
  EXPECT_EQ(submit.get().text, "ok");
  library_->close();
  library_.reset();

  // The log notes a few and then counts the rest.
  const std::string log = testing::internal::GetCapturedStderr();
  std::istringstream lines(log);
  int notes = 0;
  for (std::string line; std::getline(lines, line);) notes += line.find("no submit waits for") != std::string::npos;
  EXPECT_EQ(notes, 10) << log;
  EXPECT_NE(log.find("200000 unasked answers from the gateway were dropped"), std::string::npos) << log;
}

TEST_F(HostileGatewayTest, DeliveredRecordsNobodyTakesHoldTheGatewayBackAndNoneIsLost) {
  ASSERT_TRUE(Open());
  constexpr int kRecords = 100000;  // 28 MB, far more than the sockets hold
  ASSERT_EQ(gateway_.control("deliver 1 " + std::to_string(kRecords)), "OK");
  // Nobody receives: the library stops reading, and the gateway can write no more.
  EXPECT_EQ(gateway_.control("flushed 1000"), "STALLED");
  for (int i = 1; i <= kRecords; ++i) {
    const std::string text = Receive();
    if (text != "record " + std::to_string(i)) {
      ADD_FAILURE() << "record " << i << " came as \"" << text << "\"";
      break;
    }
  }
  EXPECT_EQ(gateway_.control("flushed 30000"), "DONE");
}

}  // namespace
