// The gateway client over a fake table of entry points: results, group sends, received records.
#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/msgwin/manual_loop.h"
#include "sms/sms_manager.h"
#include "sms/sms_send_center.h"
#include "sms_test_support.h"
#include "support/test_support.h"

namespace mw = platform::msgwin;
namespace cp = platform::codepage;

namespace {

// One call of FakeSubmit. It is filled by position in push_back there, the five integers before
// the strings, so the order of the members must stay in step with that list.
struct SubmitCall {
  int fixed1, fixed2, format, length, fixed16;
  std::string service, empty, number1, receiver, text, number2;
};

// What the next submission gets back: the return value, the status and the result text. The
// defaults stand for an accepted message.
struct Answer {
  int result = 0;
  int status = 0;
  std::string text;
};

// The gateway the fake entry points talk to; one per test.
struct FakeGateway {
  // The entry points run on the client's worker threads as well as on the test's, so calls,
  // answers, deliveries, closes and closed change under this lock.
  std::mutex mutex;
  int openResult = 0;
  std::string openedWith;
  int closes = 0;
  std::vector<SubmitCall> calls;
  std::deque<Answer> answers;  // empty: accepted
  // For QueuedReceive: records to deliver, and whether the gateway was closed since.
  std::condition_variable arrived;
  std::deque<std::string> deliveries;
  bool closed = false;
};
// The entry points are plain function pointers with no context argument, so they can reach the
// running test's gateway only through this global.
FakeGateway* gFake = nullptr;
// The receive function that goes into the table when the gateway is loaded. A test that wants
// another one sets it before it opens the client; the fixture's constructor puts FakeReceive back
// for each test.
int (*gReceive)(int, void*) = nullptr;

int FakeOpen(const char* path) {
  gFake->openedWith = path;
  return gFake->openResult;
}

// Records the call first and then answers it, so a call turned down with -99 is in the list too,
// and leaves the queued answer for the next one.
int FakeSubmit(int f1, int f2, const char* service, int format, const char* e1, const char* e2, const char* e3,
               const char* e4, const char* e5, const char* n1, const char* receiver, int length, const char* text,
               char* result, int* status, int f16, const char* n2) {
  std::lock_guard lock(gFake->mutex);
  // Pointers are compared, not contents: the five empty arguments must be one and the same buffer.
  // 64 bytes are then read from it, zeros included, so it must be at least that long.
  const bool emptiesAlike = e1 == e2 && e2 == e3 && e3 == e4 && e4 == e5;
  // The text is taken by its length, not up to a terminator, so a wrong length shows in the
  // recorded text.
  gFake->calls.push_back({f1, f2, format, length, f16, service, emptiesAlike ? std::string(e1, 64) : "differ", n1,
                          receiver, std::string(text, static_cast<size_t>(length)), n2});
  if (*status != 0 || result[0] != 0) return -99;  // the program must clear both
  Answer answer;
  if (!gFake->answers.empty()) {
    answer = gFake->answers.front();
    gFake->answers.pop_front();
  }
  // Only the characters are copied, without a terminator; the end of the text is left to the
  // caller's buffer.
  std::memcpy(result, answer.text.data(), answer.text.size());
  *status = answer.status;
  return answer.result;
}

// Reports at once that nothing has arrived: 1 is no record, 0 a record, as in QueuedReceive.
int FakeReceive(int, void*) { return 1; }
int FakeClose() {
  std::lock_guard lock(gFake->mutex);
  ++gFake->closes;
  gFake->closed = true;
  // Ends a QueuedReceive that is still waiting, which would otherwise sit out its timeout.
  gFake->arrived.notify_all();
  return 0;
}
// Waits for a queued record, as the library does.
int QueuedReceive(int timeoutMs, void* record) {
  std::unique_lock lock(gFake->mutex);
  // The condition is tested before sleeping, so a record queued earlier, or a gateway already
  // closed, is seen without a wait.
  gFake->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [] { return gFake->closed || !gFake->deliveries.empty(); });
  // The queue decides, not the closed flag: records still queued when the gateway closes are
  // delivered first.
  if (gFake->deliveries.empty()) return 1;
  // The whole record goes over as raw bytes. A queued string must hold at least 282 of them, which
  // is why the test that fills the queue adds complete structures.
  std::memcpy(record, gFake->deliveries.front().data(), 282);
  gFake->deliveries.pop_front();
  return 0;
}

// Records every wait and never blocks.
class RecordingWaiter : public ISmsWaiter {
 public:
  void Wait(std::chrono::milliseconds time) override {
    std::lock_guard lock(mutex_);
    waits_.push_back(static_cast<int>(time.count()));
  }
  void Wake() override {}
  // Returns a copy made under the lock, since the sending thread may be adding to the list
  // meanwhile.
  std::vector<int> waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> waits_;
};

// Lets a worker thread through one wait at a time.
class GatedWaiter : public ISmsWaiter {
 public:
  void Wait(std::chrono::milliseconds time) override {
    std::unique_lock lock(mutex_);
    waits_.push_back(static_cast<int>(time.count()));
    // The wait's number, counted from 1. It returns once that many releases were given, so a
    // Release made before the thread gets here is not lost: after three releases, waits 1 to 3
    // pass and the fourth blocks.
    const size_t mine = waits_.size();
    changed_.wait(lock, [&] { return woken_ || released_ >= mine; });
  }
  // woken_ is never set back, so after one Wake the blocked wait and each later one return at
  // once.
  void Wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }
  void Release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  std::vector<int> waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> waits_;
  size_t released_ = 0;
  bool woken_ = false;
};

// A message the notify window got. The text is filled only for WM_SCHEDULED_SMS_STATUS; with other
// messages the lparam is not read as a string.
struct Notice {
  mw::MessageId message;
  mw::WParam wparam;
  std::wstring text;
};

// Builds a client over the fake gateway, a store in a temporary folder and a loop the test pumps
// by hand. Notices therefore reach notices_ only when the test runs the loop, while submissions
// and receiving may go on in other threads.
class SendCenterTest : public ::testing::Test {
 protected:
  SendCenterTest() : gbk_(936), store_(temp_.path() / "ShortMsg") {
    gFake = &fake_;
    gReceive = FakeReceive;
    store_.Load();
    notify_ = std::make_unique<mw::MessageWindow>(loop_, [this](mw::MessageId m, mw::WParam w, mw::LParam l) {
      notices_.push_back({m, w, m == WM_SCHEDULED_SMS_STATUS && l ? reinterpret_cast<const wchar_t*>(l) : L""});
      return mw::LResult{1};
    });
    // The only card known: its id 42 is the wparam expected with a message from this number, and
    // its name is put before the number in the stored sender.
    cards_.cards["13800138000"] = SmsCard{42, L"张三"};
  }
  ~SendCenterTest() override {
    // The client goes first: until it is gone its threads may still call the entry points, which
    // go through gFake.
    center_.reset();
    gFake = nullptr;
  }

  // Replaces the client of an earlier call, so a reference from that call must not be used any
  // more. The waiters and gReceive are taken from what is set by then: change them before calling
  // this or, for gReceive, before Open.
  SmsSendCenter& Center(int interval = 1000, bool gatewayPresent = true, bool selfTest = false) {
    SmsSendCenterEnvironment env;
    env.store = &store_;
    env.loadGateway = [gatewayPresent]() -> std::optional<GatewayEntryPoints> {
      if (!gatewayPresent) return std::nullopt;
      // gReceive is read when the gateway is loaded, not when this function object is made.
      return GatewayEntryPoints{FakeOpen, FakeSubmit, gReceive, FakeClose};
    };
    env.configPath = [] { return std::string("/data/smgpc.ini"); };
    env.accountNumber = [] { return std::wstring(L"10001"); };
    env.selfSendRecvSms = [selfTest] { return selfTest; };
    env.selfSendNumber = [] { return std::string("106077110000"); };
    env.sendIntervalTicks = [interval] { return interval; };
    env.receiveWaiter = receiveWaiter_;
    env.sendWaiter = sendWaiter_;
    center_ = std::make_unique<SmsSendCenter>(env);
    center_->SetNotifyWindow(notify_->id());
    center_->SetCardDirectory(&cards_);
    return *center_;
  }

  // Runs the loop until the group send's status notice arrives, then joins the send.
  const Notice& FinishGroupSend() {
    auto status = [&] {
      for (const Notice& n : notices_)
        if (n.message == WM_SCHEDULED_SMS_STATUS) return true;
      return false;
    };
    // Other messages may wake the loop before the status does, so it waits again until the notice
    // is there. The count of turns keeps a lost notice from hanging the test.
    for (int i = 0; i < 1000 && !status(); ++i) {
      loop_.WaitForWork(std::chrono::seconds(10));
      loop_.Pump();
    }
    center_->Shutdown();
    EXPECT_TRUE(status());
    // The reference points into notices_ and holds only until that list changes.
    return notices_.back();
  }

  lindro::test::IsolatedFolders folders_;
  sms_test::ScopedAnsiCodePage gbk_;
  // The order of the members matters: store_ is built from temp_ and notify_ on loop_, and members
  // are destroyed in reverse, so what is used must stand before its user.
  lindro::test::TempDir temp_;
  SmsManager store_;
  FakeGateway fake_;
  mw::ManualLoop loop_;
  std::unique_ptr<mw::MessageWindow> notify_;
  std::vector<Notice> notices_;
  sms_test::MapCards cards_;
  // Group sends wait between submissions; with this waiter those waits take no time and can be
  // compared as a list.
  std::shared_ptr<RecordingWaiter> sendWaiter_ = std::make_shared<RecordingWaiter>();
  std::shared_ptr<ISmsWaiter> receiveWaiter_ = std::make_shared<SteadyWaiter>();
  std::unique_ptr<SmsSendCenter> center_;
};

TEST_F(SendCenterTest, SubmitResults) {
  SmsSendCenter& center = Center();
  EXPECT_EQ(center.Submit(L"13800138000", L"hi"), kSmsSubmitNotOpen);
  center.Open();
  ASSERT_TRUE(center.IsOpen());
  EXPECT_EQ(fake_.openedWith, "/data/smgpc.ini");
  // Refused before the gateway is asked: the first call recorded, checked below, is the first of
  // the table.
  EXPECT_EQ(center.Submit(L"13800138000", L""), kSmsSubmitNoText);

  struct Case {
    Answer answer;
    int32_t expected;
  };
  // A result of 0 is success whatever the status. Otherwise a status of 0 gives the general
  // refusal, and 5 and 98 are returned as they are. With 99 and 120 the number at the start of the
  // text is added to 100: "301" gives 401, "7x" gives 107, and no text gives 100.
  const std::vector<Case> cases = {
      {{0, 0, ""}, 0},        {{0, 7, ""}, 0},        {{1, 0, ""}, kSmsSubmitRefused},
      {{1, 5, ""}, 5},        {{1, 98, "300"}, 98},   {{1, 99, "300"}, 400},
      {{1, 99, "301"}, 401},  {{1, 120, "7x"}, 107},  {{1, 99, ""}, 100},
  };
  for (const Case& c : cases) {
    fake_.answers.push_back(c.answer);
    EXPECT_EQ(center.Submit(L"13800138000", L"你好"), c.expected) << c.answer.result << " " << c.answer.status;
  }
  ASSERT_FALSE(fake_.calls.empty());
  const SubmitCall& call = fake_.calls.front();
  EXPECT_EQ(call.fixed1, 0);
  EXPECT_EQ(call.fixed2, 1);
  EXPECT_EQ(call.service, "1111");
  EXPECT_EQ(call.format, 15);
  EXPECT_EQ(call.empty, std::string(64, '\0'));
  EXPECT_EQ(call.number1, "9734531");
  EXPECT_EQ(call.receiver, "13800138000");
  // The two characters in GBK, two bytes each, hence the length of 4 below.
  EXPECT_EQ(call.text, "\xC4\xE3\xBA\xC3");
  EXPECT_EQ(call.length, 4);
  EXPECT_EQ(call.fixed16, 1);
  EXPECT_EQ(call.number2, "1181244");

  center.Close();
  EXPECT_FALSE(center.IsOpen());
  EXPECT_EQ(fake_.closes, 1);
  EXPECT_EQ(center.Submit(L"13800138000", L"hi"), kSmsSubmitNotOpen);
}

TEST_F(SendCenterTest, AMissingLibraryLeavesTheClientClosed) {
  SmsSendCenter& center = Center(1000, false);
  // Open returns true even without a library, so its result does not tell whether the gateway can
  // be used; IsOpen does.
  EXPECT_TRUE(center.Open());
  EXPECT_FALSE(center.IsOpen());
  EXPECT_FALSE(IsSmsGatewayOpen());
  EXPECT_EQ(center.Submit(L"1", L"hi"), kSmsSubmitNotOpen);
  // Any result of FakeOpen other than 0 should leave the client closed; 3 is one such value.
  fake_.openResult = 3;
  SmsSendCenter& refused = Center();
  refused.Open();
  EXPECT_FALSE(refused.IsOpen());
}

TEST_F(SendCenterTest, TwoPartsToThreeRecipientsGoInOrderWithFourIntervalWaits) {
  for (const int interval : {250, 0}) {
    fake_.calls.clear();
    notices_.clear();
    // A new list for each round, set before Center() hands it to the client; otherwise the second
    // round's waits would follow the first's.
    sendWaiter_ = std::make_shared<RecordingWaiter>();
    SmsSendCenter& center = Center(interval);
    center.Open();
    const std::vector<std::wstring> recipients = {L"张三(13800138000)", L"13900139000", L"A(1)(13700137000)"};
    ASSERT_TRUE(center.StartGroupSend(recipients, {L"part one", L"part two"}, nullptr));
    // Must be refused even if the worker has finished its submissions already, which can happen
    // because its waits never block.
    EXPECT_FALSE(center.StartGroupSend(recipients, {L"again"}, nullptr)) << "one group send at a time";
    const Notice& status = FinishGroupSend();
    EXPECT_TRUE(center.IsReady());

    std::vector<std::pair<std::string, std::string>> order;
    // Read without the lock: FinishGroupSend has joined the sending thread.
    for (const SubmitCall& c : fake_.calls) order.emplace_back(c.receiver, c.text);
    EXPECT_EQ(order, (std::vector<std::pair<std::string, std::string>>{{"13800138000", "part one"},
                                                                      {"13900139000", "part one"},
                                                                      {"13700137000", "part one"},
                                                                      {"13800138000", "part two"},
                                                                      {"13900139000", "part two"},
                                                                      {"13700137000", "part two"}}));
    // An interval of 0 is replaced by 1000.
    const int each = interval == 0 ? 1000 : interval;
    // The first wait is 1000 whatever the interval is. Only four more follow, though six
    // submissions have five gaps between them.
    EXPECT_EQ(sendWaiter_->waits(), (std::vector<int>{1000, each, each, each, each}));
    EXPECT_EQ(status.wparam, 0u);
    EXPECT_EQ(status.text.substr(0, 34), L"SMS Sent: 6 succeeded, 0 failed\nSu");
  }
}

TEST_F(SendCenterTest, EmptyListsAreRefused) {
  SmsSendCenter& center = Center();
  EXPECT_FALSE(center.StartGroupSend({}, {L"x"}, nullptr));
  EXPECT_FALSE(center.StartGroupSend({L"1"}, {}, nullptr));
  EXPECT_TRUE(center.IsReady());
}

TEST_F(SendCenterTest, SummariesListTenEntriesAndTheReasons) {
  std::vector<std::wstring> eleven;
  std::wstring listed;
  for (int i = 0; i < 11; ++i) {
    eleven.push_back(L"n" + std::to_wstring(i));
    // The first ten names are listed; the eleventh appears only as the dots, while the count in
    // the first line still says 11.
    if (i < 10) listed += eleven.back() + L";\n";
  }
  EXPECT_EQ(SmsSendCenter::BuildSummary(eleven, {}, false, false),
            L"SMS Sent: 11 succeeded, 0 failed\nSucceeded sending to the following card(s):\n" + listed + L"......\n\n");
  // The two flags add the two reasons at the end, in this order. The heading for successes stays
  // even with none, whereas the one for failures was left out above.
  EXPECT_EQ(SmsSendCenter::BuildSummary({}, {L"a(1)", L"b"}, true, true),
            L"SMS Sent: 0 succeeded, 2 failed\nSucceeded sending to the following card(s):\n\n"
            L"Failed sending to the following card(s):\na(1);\nb;\n\n"
            L"Your message contains invalidate or illegal content\nYour SMS count is used up\n");
  // The number is what stands in the last parentheses, so "A(1)(13700137000)" in the group send
  // above goes to 13700137000. Without parentheses the whole entry is the number, and an unclosed
  // one gives nothing.
  EXPECT_EQ(SmsSendCenter::ReceiverOf(L"Jane(5551234)"), L"5551234");
  EXPECT_EQ(SmsSendCenter::ReceiverOf(L"5551234"), L"5551234");
  EXPECT_EQ(SmsSendCenter::ReceiverOf(L"x("), L"");
}

TEST_F(SendCenterTest, AllRefusedAsIllegalFailsTheStoredMessage) {
  SmsSendCenter& center = Center();
  center.Open();
  SmsInfo* message = store_.AddOrUpdate(kSmsOutgoing, L"10001", L"a(1);b(2)", L"text", nullptr, nullptr);
  ASSERT_EQ(message->state, kSmsStateSending);
  // One answer for each recipient, as the text has one part. Status 99 with "301" makes 401, the
  // result the summary explains as illegal content.
  for (int i = 0; i < 2; ++i) fake_.answers.push_back({1, 99, "301"});
  // Starts at a value the send cannot report, so the 0 expected below proves that the signal came.
  uint32_t reported = 99;
  center.GroupSendSucceeded.connect([&](uint32_t n) { reported = n; });
  ASSERT_TRUE(center.StartGroupSend({L"a(1)", L"b(2)"}, {L"text"}, message));
  const Notice& status = FinishGroupSend();
  EXPECT_EQ(status.wparam, 1u) << "nothing succeeded";
  EXPECT_EQ(reported, 0u);
  EXPECT_EQ(store_.FindById(message->id)->state, kSmsStateFailed);
  EXPECT_NE(status.text.find(L"Failed sending to the following card(s):\na(1);\nb(2);\n"), std::wstring::npos);
  // The last line is 52 characters long with its line end. That it stands last also shows that the
  // reason about the used-up count is absent.
  EXPECT_EQ(status.text.substr(status.text.size() - 52), L"Your message contains invalidate or illegal content\n");
}

TEST_F(SendCenterTest, APartlyFailedSendEndsSentAndARefusalWithoutStatusCountsAsFailed) {
  SmsSendCenter& center = Center();
  center.Open();
  SmsInfo* message = store_.AddOrUpdate(kSmsOutgoing, L"10001", L"a;b", L"text", nullptr, nullptr);
  // The first recipient is accepted, the second refused with status 0. One success is enough for
  // wparam 0 and for the stored message to end as done.
  fake_.answers = {{0, 0, ""}, {1, 0, ""}};
  ASSERT_TRUE(center.StartGroupSend({L"a", L"b"}, {L"text"}, message));
  const Notice& status = FinishGroupSend();
  EXPECT_EQ(status.wparam, 0u);
  EXPECT_EQ(store_.FindById(message->id)->state, kSmsStateDone);
  EXPECT_EQ(status.text.substr(0, 32), L"SMS Sent: 1 succeeded, 1 failed\n");
}

TEST_F(SendCenterTest, AMessageDeletedDuringTheSendIsLeftAlone) {
  SmsSendCenter& center = Center();
  center.Open();
  SmsInfo* message = store_.AddOrUpdate(kSmsOutgoing, L"10001", L"a", L"text", nullptr, nullptr);
  // The id is copied before the deletion, so that the check at the end does not need the pointer.
  const uint32_t id = message->id;
  ASSERT_TRUE(center.StartGroupSend({L"a"}, {L"text"}, message));
  store_.Delete(message);
  FinishGroupSend();
  EXPECT_EQ(store_.FindById(id), nullptr);
}

// Builds a record as the gateway would fill it. The length is given apart from the text, so tests
// can state one that is too long or negative. Sender, text and time are cut to their fields, and
// one that fills its field has no terminator.
GatewayReceiveRecord Record(int32_t format, const std::string& sender, const std::string& text, int32_t length,
                            int32_t flag = 0, const std::string& time = "20240102030405") {
  GatewayReceiveRecord r;
  std::memset(&r, 0, sizeof r);
  r.format = format;
  std::memcpy(r.sender, sender.data(), std::min(sender.size(), sizeof r.sender));
  std::memcpy(r.text, text.data(), std::min(text.size(), sizeof r.text));
  r.length = length;
  r.flag = flag;
  std::memcpy(r.time, time.data(), std::min(time.size(), sizeof r.time));
  return r;
}

TEST_F(SendCenterTest, ReceivedRecordsAreStoredUnderTheSendersCardName) {
  SmsSendCenter& center = Center();
  const std::string ucs2 = cp::ToNarrow(L"你好!", cp::kUtf16Le);
  struct Case {
    GatewayReceiveRecord record;
    bool stored;
    std::wstring sender, text;
    mw::WParam card;
  };
  // Length 6 in format 8 is three two-byte characters and cuts off "junk". A flag of 1 brings
  // neither a message nor a notice. A length of 500 is held to the 222 bytes of text, which are
  // 111 characters in format 8. A negative length stores nothing but is still announced, and a
  // sender of 21 digits is read whole.
  const std::vector<Case> cases = {
      {Record(8, "13800138000", ucs2 + "junk", 6), true, L"张三(13800138000);", L"你好!", 42},
      {Record(0, "13900139000", "\xC4\xE3\xBA\xC3", 4), true, L"13900139000;", L"你好", 0},
      {Record(0, "13900139000", "report", 6, 1), false, L"", L"", 0},
      {Record(0, "1", std::string(222, 'a'), 500), true, L"1;", std::wstring(222, L'a'), 0},
      {Record(8, "1", std::string(222, 'b'), 500), true, L"1;", std::wstring(111, L'\x6262'), 0},
      {Record(0, "1", "abc", -1), false, L"", L"", 0},
      {Record(0, "123456789012345678901", "x", 1), true, L"123456789012345678901;", L"x", 0},
  };
  for (const Case& c : cases) {
    notices_.clear();
    const size_t before = store_.Records().size();
    center.StoreIncoming(c.record);
    loop_.Pump();
    const bool isMessage = c.record.flag == 0;
    ASSERT_EQ(notices_.size(), isMessage ? 1u : 0u);
    if (isMessage) {
      EXPECT_EQ(notices_[0].message, WM_INCOMING_SMS);
      EXPECT_EQ(notices_[0].wparam, c.card);
    }
    ASSERT_EQ(store_.Records().size(), before + (c.stored ? 1 : 0));
    if (!c.stored) continue;
    const SmsInfo* sms = store_.Records().back();
    EXPECT_EQ(sms->kind, kSmsIncoming);
    EXPECT_EQ(sms->state, kSmsStateUnread);
    EXPECT_EQ(sms->time.year, 2024);
    EXPECT_EQ(sms->time.second, 5);
    std::wstring sender, receivers, text;
    ASSERT_TRUE(store_.ReadBody(sms, sender, receivers, text));
    EXPECT_EQ(sender, c.sender);
    EXPECT_EQ(receivers, L"10001;");
    EXPECT_EQ(text, c.text);
  }
  // A time that is not 14 digits gives the present.
  center.StoreIncoming(Record(0, "1", "late", 4, 0, "2024"));
  DateTimeInfo now;
  now.SetNow();
  EXPECT_EQ(store_.Records().back()->time.year, now.year);
  EXPECT_EQ(store_.Records().back()->time.month, now.month);
}

// A record whose body cannot be written stays in the inbox, nothing after it goes ahead, and a
// later try stores it under a new id; only then is it announced.
TEST_F(SendCenterTest, ARecordTheStoreCannotWriteIsKeptAndTriedAgain) {
  // A folder under the name of the first body file, id 0, makes writing that body fail.
  std::filesystem::create_directories(temp_.path() / "ShortMsg" / "00000000.TXT");
  gReceive = QueuedReceive;
  SmsSendCenter& center = Center();
  for (const char* text : {"one", "two", "three"}) {
    const GatewayReceiveRecord r = Record(0, "13900139000", text, static_cast<int32_t>(std::strlen(text)));
    std::lock_guard lock(fake_.mutex);
    // The structure is queued with its size, as it contains zero bytes that would end a string
    // early.
    fake_.deliveries.emplace_back(reinterpret_cast<const char*>(&r), sizeof r);
  }
  center.Open();
  // The loop is not pumped meanwhile (the first record's notice is already waiting in it), so the
  // wait is on the inbox itself, bounded.
  const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
  while (center.InboxSize() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(center.InboxSize(), 3u);
  // The first try: storing "one" fails, so "two" and "three" wait behind it and no notice is sent.
  loop_.Pump();
  EXPECT_TRUE(store_.Records().empty());
  EXPECT_EQ(center.InboxSize(), 3u);
  EXPECT_TRUE(notices_.empty());

  // Moves the loop's clock on to the retry without really waiting. The folder is still in the way,
  // so the three messages take the ids 1 to 3 and 0 is passed over.
  loop_.Advance(std::chrono::milliseconds(SmsSendCenter::kStoreRetryMs));
  EXPECT_EQ(center.InboxSize(), 0u);
  std::vector<std::wstring> stored;
  for (const SmsInfo* sms : store_.Records()) {
    std::wstring sender, receivers, text;
    ASSERT_TRUE(store_.ReadBody(sms, sender, receivers, text));
    stored.push_back(std::to_wstring(sms->id) + L" " + text);
  }
  EXPECT_EQ(stored, (std::vector<std::wstring>{L"1 one", L"2 two", L"3 three"}));
  EXPECT_EQ(notices_.size(), 3u);
  center.Shutdown();
}

// Format 15 is the gateway's GBK whatever the interface's code page; other 8-bit formats are read
// in the ANSI code page, UCS-2 as before.
TEST_F(SendCenterTest, GbkRecordsReadAsGbkUnderEveryCodePage) {
  SmsSendCenter& center = Center();
  const std::string gbk = cp::ToNarrow(L"中文GBK短信", cp::kGbk);
  struct Case {
    unsigned codePage;
    GatewayReceiveRecord record;
    std::wstring text;
  };
  // The same format 15 bytes must read alike under three code pages. Formats 0 and 4 depend on the
  // page: E9 is é in 1252, and A4 A4 A4 E5 is 中文 in 950.
  const std::vector<Case> cases = {
      {1252, Record(15, "1", gbk, static_cast<int32_t>(gbk.size())), L"中文GBK短信"},
      {936, Record(15, "1", gbk, static_cast<int32_t>(gbk.size())), L"中文GBK短信"},
      {950, Record(15, "1", gbk, static_cast<int32_t>(gbk.size())), L"中文GBK短信"},
      {1252, Record(0, "1", "Caf\xE9", 4), L"Café"},
      {1252, Record(4, "1", "na\xEFve", 5), L"naïve"},
      {950, Record(0, "1", "\xA4\xA4\xA4\xE5", 4), L"中文"},
      {1252, Record(8, "1", cp::ToNarrow(L"你好", cp::kUtf16Le), 4), L"你好"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    // Holds for one turn of the loop and covers the reading back too, because a body file without
    // the UTF-8 mark is itself read in the ANSI code page.
    sms_test::ScopedAnsiCodePage page(c.codePage);
    center.StoreIncoming(c.record);
    loop_.Pump();
    std::wstring sender, receivers, text;
    ASSERT_TRUE(store_.ReadBody(store_.Records().back(), sender, receivers, text));
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(SendCenterTest, TheSelfTestStoresAMessageEverySecondIdleCycle) {
  auto gate = std::make_shared<GatedWaiter>();
  // Set before Center(), which copies the waiter into the client's environment.
  receiveWaiter_ = gate;
  SmsSendCenter& center = Center(1000, true, true);
  center.Open();
  center.Close();  // the receive thread outlives the gateway
  auto incoming = [&] {
    size_t n = 0;
    for (const Notice& notice : notices_) n += notice.message == WM_INCOMING_SMS ? 1 : 0;
    return n;
  };
  for (int i = 0; i < 3; ++i) gate->Release();
  // Three waits passed: cycles 2 and 4 made a message each, and the thread waits a fourth time.
  const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
  // Both conditions are needed: the second notice can arrive before the thread has entered its
  // fourth wait, and the list of waits is compared below.
  while ((incoming() < 2 || gate->waits().size() < 4) && std::chrono::steady_clock::now() < deadline) {
    // Kept short because the thread's entering the gate posts nothing to the loop that would end
    // this wait.
    loop_.WaitForWork(std::chrono::milliseconds(10));
    loop_.Pump();
  }
  ASSERT_EQ(incoming(), 2u);
  EXPECT_EQ(gate->waits(), (std::vector<int>{5000, 5000, 5000, 5000}));
  std::vector<SmsInfo*> inbox;
  ASSERT_EQ(store_.ListFolder(kSmsIncoming, inbox), 2u);
  std::wstring sender, receivers, text;
  ASSERT_TRUE(store_.ReadBody(inbox[0], sender, receivers, text));
  EXPECT_EQ(sender, L"106077110000;");
  EXPECT_EQ(text.rfind(L"Auto sms send emulator (", 0), 0u);
  // The thread is still blocked in its fourth wait, and no release is left to let it through; it
  // takes a Wake to end it.
  center.Shutdown();
}

TEST_F(SendCenterTest, TheTestRecordNamesTheConfiguredSender) {
  const GatewayReceiveRecord r = SmsSendCenter::MakeTestRecord("106077110000");
  EXPECT_STREQ(r.sender, "106077110000");
  EXPECT_EQ(r.flag, 0);
  EXPECT_EQ(r.format, 0);
  // Cut by the record's length, as the text of a received record is.
  const std::string text(r.text, static_cast<size_t>(r.length));
  EXPECT_EQ(text.rfind("Auto sms send emulator (", 0), 0u);
  // The opening words checked above take 24 of the 30 characters and leave six for the rest.
  EXPECT_EQ(text.size(), 30u);
  // Fourteen digits are what StoreIncoming needs to take the time from the record; with another
  // length it would use the present.
  EXPECT_EQ(std::strlen(r.time), 14u);
}

}  // namespace
