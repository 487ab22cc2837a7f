/*
 * Drives a NetworkEventController through window messages on a hand-moved clock and checks what it
 * asks of its account and its host. Both are fakes that keep state in plain fields and append the
 * actions they are asked for to vectors, so a test sets the answers, posts an event, pumps or
 * advances the loop and compares the records. Plain numbers are posted, while records are sent by
 * address and handled before the call returns. Time moves only when a test advances the loop, so
 * waits from a second to a day are checked exactly and without sleeping. The controller also has
 * state on the class, which the fixture resets around a test.
 */
#include "mainwnd/network_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "app/message_box.h"
#include "platform/ini/ini.h"
#include "platform/msgwin/manual_loop.h"
#include "sms/network_manager.h"
#include "sms/sms_send_center.h"
#include "support/test_support.h"

namespace mw = platform::msgwin;
using lindro::test::TempDir;

namespace {

// The account as memory only: setters change fields, requests leave a trace in a vector, and
// nothing here answers by itself. The outcome of a login or reconnect must come from the test as
// an event.
class FakeAccount : public INetworkAccount {
 public:
  void SetLoginResult(int32_t result) override { loginResult = result; }
  int32_t GetLoginResult() const override { return loginResult; }
  void SetConnected(bool on) override { connected = on; }
  bool IsConnected() const override { return connected; }
  // Only the presence of a record is kept, so passing null shows up as the information being
  // cleared.
  void SetUserInfo(const UserInfoRecord* record) override { hasUserInfo = record != nullptr; }
  void SetSmcInfo(const SmcInfoRecord* record) override { hasSmcInfo = record != nullptr; }
  void SetSmcSessionType(int32_t type) override { sessionType = type; }
  void ForwardSmcCancelResult(int32_t) override {}
  bool HasServerMessage(uint32_t id) const override {
    for (const AdShowCtrl& held : messages)
      if (held.id == id) return true;
    return false;
  }
  // Takes ownership, keeps a copy and accepts duplicates too. A repeated message is therefore kept
  // once only if the caller asks HasServerMessage first.
  bool AddServerMessage(std::unique_ptr<AdShowCtrl> record) override {
    messages.push_back(*record);
    return true;
  }
  void ActivateServerMessage(uint32_t id) override { activated.push_back(id); }
  void LoadMessageList() override {}
  void LoadScheduleSms() override {}
  // A second report for the same local id overwrites the first; the 64-bit argument is ignored.
  bool SetScheduleSmsServerId(uint32_t localId, uint64_t, uint32_t serverId) override {
    serverIds[localId] = serverId;
    return true;
  }
  void RequestSmcInfo() override { calls.push_back("smc info"); }
  // Stamps the try with the loop's time in milliseconds, or 0 while no clock is set. The
  // connection flag stays as it was, since the test decides whether the try succeeds.
  void Reconnect() override { reconnects.push_back(now ? now() : 0); }
  // Joins the two halves of the id again, so a test can compare it with the whole number: high 3
  // and low 2 give 3 * 4294967296 + 2 = 12884901890. The result 0 does not touch loginResult.
  int Login(uint32_t low, uint32_t high, const std::wstring& password) override {
    logins.push_back((static_cast<uint64_t>(high) << 32 | low));
    loginPasswords.push_back(password);
    return 0;
  }
  void Logout() override { calls.push_back("logout"); }
  int DownloadUpdate() override {
    calls.push_back("download");
    return 1;
  }

  // Starts as not logged in; the tests use 0 for a successful login.
  int32_t loginResult = 1;
  // Both information flags start true so that a test can see them being cleared.
  bool connected = false, hasUserInfo = true, hasSmcInfo = true;
  int32_t sessionType = 0;
  std::vector<AdShowCtrl> messages;
  std::vector<uint32_t> activated;
  std::map<uint32_t, uint32_t> serverIds;
  std::vector<std::string> calls;
  std::vector<int64_t> reconnects;
  std::vector<uint64_t> logins;
  std::vector<std::wstring> loginPasswords;
  std::function<int64_t()> now;
};

// The window's side as memory: texts, pages and dialogs are recorded, and questions are answered
// from fields the test sets before the event.
class FakeHost : public INetworkEventHost {
 public:
  int MessageBox(const std::wstring& text, const std::wstring& caption, uint32_t style) override {
    boxes.push_back({text, caption, style});
    return answer;
  }
  void SetLoginLabel(const std::wstring& text) override { loginLabel = text; }
  void SetConnectionLabel(const std::wstring& text) override { connectionLabel = text; }
  // The callback runs while the dialog counts as open, which lets a test call the controller again
  // from inside it, as a modal dialog's own event loop would.
  bool RunLoginDialog(bool automatic) override {
    loginDialogs.push_back(automatic);
    if (duringLogin) duringLogin();
    return loginOk;
  }
  void LoginStateChanged() override { ++stateChanges; }
  bool IsGatewayOpen() override { return gatewayOpen; }
  // Closing and opening flip the flag that IsGatewayOpen reads, so the controller sees the effect
  // of its own calls and the vector keeps their order.
  void CloseGateway() override {
    gateway.push_back("close");
    gatewayOpen = false;
  }
  void OpenGateway() override {
    gateway.push_back("open");
    gatewayOpen = true;
  }
  void ShowAccountDialog() override { ++accountDialogs; }
  bool HasAdvertView() override { return advertView; }
  void NavigateAdvert(const std::filesystem::path& page) override { pages.push_back(page); }
  std::filesystem::path HomeAdvertPage() override { return "/program/Ad_main.html"; }
  void SendUpdaterNotice(int32_t code, int32_t value) override { notices.push_back({code, value}); }
  std::wstring LastLoginUser() override { return user; }
  std::wstring LastPassword() override { return password; }
  void SetLastPassword(const std::wstring& value) override { password = value; }
  std::string LocalAreaCode() override { return areaCode; }
  // A key the test did not set gives the caller's default, so the controller's own defaults are
  // under test as well.
  int32_t ExtParamInt(const std::wstring& key, int32_t defaultValue) override {
    auto found = ints.find(key);
    return found == ints.end() ? defaultValue : found->second;
  }
  std::wstring ExtParamString(const std::wstring&, const std::wstring& defaultValue) override { return defaultValue; }
  std::filesystem::path DataFolder() override { return data; }

  struct Box {
    std::wstring text, caption;
    uint32_t style;
  };
  std::vector<Box> boxes;
  int answer = msgbox::kIdOk;
  std::wstring loginLabel, connectionLabel;
  std::vector<bool> loginDialogs;
  std::function<void()> duringLogin;
  bool loginOk = true;
  int stateChanges = 0;
  bool gatewayOpen = false;
  std::vector<std::string> gateway;
  int accountDialogs = 0;
  bool advertView = true;
  std::vector<std::filesystem::path> pages;
  std::vector<std::pair<int32_t, int32_t>> notices;
  std::wstring user, password;
  std::string areaCode = "755";
  std::map<std::wstring, int32_t> ints;
  std::filesystem::path data;
};

// Members are built in the order declared and destroyed in reverse, so the controller goes first,
// while the window, account and host it was given still exist. It is also built before the
// constructor's body runs, when the data folder and the clock are not yet set.
class NetworkEvents : public ::testing::Test {
 protected:
  NetworkEvents() {
    // This state belongs to the class and outlives a single controller. It is reset here and in
    // the destructor so that what happens once per run can happen again in the next test.
    NetworkEventController::ResetRunState();
    host.data = temp.path();
    account.now = [this] { return loop.Now().count(); };
    // Counts the status messages the controller raises to the window, standing in for their real
    // receiver.
    window.RegisterRawMessage(WM_SCHEDULED_SMS_STATUS, [this](mw::WParam, mw::LParam) {
      ++scheduledStatus;
      return mw::LResult{0};
    });
  }
  ~NetworkEvents() override { NetworkEventController::ResetRunState(); }

  // Posts and then pumps, so the event has been handled on return. Use it for numbers only, as a
  // posted address could outlive its record.
  void Event(uintptr_t code, intptr_t value) {
    mw::Post(window.id(), WM_NET_EVENT, code, value);
    loop.Pump();
  }
  template <class Record>
  void SendRecord(uintptr_t code, const Record& record) {
    // The message carries the address of the caller's record, so it is sent rather than posted:
    // the handler has finished with it before the record can go out of scope.
    mw::Send(window.id(), WM_NET_EVENT, code, reinterpret_cast<mw::LParam>(&record));
  }

  TempDir temp;
  mw::ManualLoop loop;
  MainMessageWindow window{loop};
  FakeAccount account;
  FakeHost host;
  NetworkEventController controller{window, account, host};
  int scheduledStatus = 0;
};

// Runs the clock until the next reconnect, failing each one; the seconds waited for each.
std::vector<int64_t> FailRetries(mw::ManualLoop& loop, FakeAccount& account, int retries,
                                 const std::function<void()>& fail) {
  std::vector<int64_t> waits;
  int64_t last = loop.Now().count();
  for (int i = 0; i < retries; ++i) {
    // Steps half a second at a time until a new try is recorded. A retry must already be pending,
    // so the caller reports a failure first; otherwise this loop has no end.
    const size_t before = account.reconnects.size();
    while (account.reconnects.size() == before) loop.Advance(mw::Millis(500));
    // Milliseconds to whole seconds, measured from the previous try: tries at 1000 and 11000 give
    // a wait of 10.
    waits.push_back((account.reconnects.back() - last) / 1000);
    last = account.reconnects.back();
    fail();
  }
  return waits;
}

TEST_F(NetworkEvents, ReconnectCycleWaitsOneThenTheConfiguredSecondsAndStartsOverAfterTheFourthFailure) {
  // Only the second setting is given; the first and third fall back to the controller's default of
  // 10 seconds.
  host.ints[L"ReLoginTry2"] = 30;
  controller.SetReloginAllowed(true);
  host.answer = msgbox::kIdCancel;
  auto fail = [this] { Event(netevent::kConnection, 1); };
  // This failure starts the cycle and is not one of the four retries counted below.
  fail();
  EXPECT_EQ(host.connectionLabel, L"Reconnecting ...");
  EXPECT_TRUE(controller.reconnecting());
  const std::vector<int64_t> waits = FailRetries(loop, account, 4, fail);
  // The first wait is a fixed second, and the next three come from ReLoginTry1, 2 and 3: 10 by
  // default, 30 as set, 10 by default.
  EXPECT_EQ(waits, (std::vector<int64_t>{1, 10, 30, 10}));
  // The fourth failure ended the cycle: the label, the box once (Cancel clears the flag), and the
  // next cycle's first retry after a second.
  loop.Pump();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, L"Network failure, click 'OK' and try to connect again.");
  EXPECT_FALSE(controller.reloginAllowed());
  EXPECT_EQ(controller.reconnectTries(), 0u);
  // No new failure is needed first, because the fourth one has already started the next cycle. Two
  // failures do not end it, so the box count stays at one.
  const std::vector<int64_t> next = FailRetries(loop, account, 2, fail);
  EXPECT_EQ(next, (std::vector<int64_t>{1, 10}));
  EXPECT_EQ(host.boxes.size(), 1u);
  // A login result ends the cycle.
  Event(netevent::kLogin, 0);
  EXPECT_FALSE(controller.reconnecting());
  EXPECT_EQ(host.loginLabel, L"Sign out");
}

// Retry settings outside 1 second to a day are held to it, and each is logged once: a negative
// one read unsigned would have waited some 49 days, so reconnecting would seem to stop.
TEST_F(NetworkEvents, RetrySecondsOutOfRangeAreClampedAndLoggedOnce) {
  host.ints[L"ReLoginTry1"] = -5;
  host.ints[L"ReLoginTry2"] = 0;
  host.ints[L"ReLoginTry3"] = 100000000;
  auto fail = [this] { Event(netevent::kConnection, 1); };
  testing::internal::CaptureStderr();
  fail();
  // After the fixed second come -5 raised to 1, 0 raised to 1, and 100000000 lowered to 86400.
  EXPECT_EQ(FailRetries(loop, account, 4, fail), (std::vector<int64_t>{1, 1, 1, 86400}));
  // The second cycle reads the same settings and must wait the same, yet add nothing to the log,
  // which is compared whole below.
  EXPECT_EQ(FailRetries(loop, account, 4, fail), (std::vector<int64_t>{1, 1, 1, 86400}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "Corvel: [ExtParam] ReLoginTry1=-5 is out of range (1 to 86400 seconds); 1 used\n"
            "Corvel: [ExtParam] ReLoginTry2=0 is out of range (1 to 86400 seconds); 1 used\n"
            "Corvel: [ExtParam] ReLoginTry3=100000000 is out of range (1 to 86400 seconds); 86400 used\n");
}

// The failure at 0 brings a try at 1000, whose failure would put the next one 10 seconds later, at
// 11000. The click sets the count back to 0, so the try comes at 2000 instead.
TEST_F(NetworkEvents, ClickHereRestartsTheCycleOnlyWhileDisconnected) {
  Event(netevent::kConnection, 1);
  loop.Advance(mw::Millis(1000));
  Event(netevent::kConnection, 1);
  EXPECT_EQ(controller.reconnectTries(), 1u);
  controller.OnReconnectServer();
  loop.Pump();
  EXPECT_EQ(controller.reconnectTries(), 0u);
  loop.Advance(mw::Millis(1000));
  EXPECT_EQ(account.reconnects, (std::vector<int64_t>{1000, 2000}));
  account.connected = true;
  Event(netevent::kConnection, 1);
  // Set again because handling the failure may have written the flag through SetConnected. With it
  // true, the click must leave the count at 1.
  account.connected = true;
  controller.OnReconnectServer();
  loop.Pump();
  EXPECT_EQ(controller.reconnectTries(), 1u);
}

TEST_F(NetworkEvents, TheLoginDialogOpensByItselfOncePerRunAndOneAtATime) {
  // Starts true, so the check below also fails if the callback never ran.
  bool nested = true;
  host.duringLogin = [&] { nested = controller.ShowLoginDialog(false); };
  Event(netevent::kConnection, 0);
  // One entry, marked automatic: the nested request was refused before it reached the host.
  EXPECT_EQ(host.loginDialogs, (std::vector<bool>{true}));
  EXPECT_FALSE(nested);
  EXPECT_EQ(host.loginLabel, L"Sign in");
  EXPECT_FALSE(account.hasUserInfo);
  // A sign-out and a reconnect click later, the next first connection shows nothing.
  host.duringLogin = nullptr;
  // Signing out asks its question only when logged in, so the login is faked here and the answer
  // Yes prepared.
  account.loginResult = 0;
  host.answer = msgbox::kIdYes;
  controller.OnSmsSignOut();
  EXPECT_EQ(host.loginLabel, L"Relogin");
  EXPECT_TRUE(controller.signedOut());
  EXPECT_EQ(account.calls, (std::vector<std::string>{"logout"}));
  // The fake's Logout leaves the connection flag alone, and a reconnect click has an effect only
  // while disconnected.
  account.connected = false;
  controller.OnReconnectServer();
  loop.Pump();
  Event(netevent::kConnection, 0);
  EXPECT_EQ(host.loginDialogs.size(), 1u);
  // The label while not logged in opens the dialog, not the question.
  controller.OnSmsSignOut();
  // The second entry is false because the user opened this dialog, and that is not held to once
  // per run.
  EXPECT_EQ(host.loginDialogs, (std::vector<bool>{true, false}));
}

// The account profile can be edited once the user information is there, which comes after the
// login: the settings page's buttons are refreshed then too, not only at the login.
TEST_F(NetworkEvents, TheUserInformationRefreshesTheSettingsPageButtons) {
  account.connected = true;
  Event(netevent::kLogin, 0);
  // Taken after the login, so that the later check counts only the refresh caused by the user
  // information.
  const int afterLogin = host.stateChanges;
  EXPECT_GT(afterLogin, 0);
  account.hasUserInfo = false;
  UserInfoRecord record{};
  SendRecord(netevent::kUserInfo, record);
  EXPECT_TRUE(account.hasUserInfo);
  EXPECT_EQ(host.stateChanges, afterLogin + 1);
}

TEST_F(NetworkEvents, SilentReloginNeedsBothFlagsAndAStoredAccount) {
  // The id is 3 * 2^32 + 2, so a login that dropped the high half would arrive as 2.
  host.user = L"12884901890";  // above 32 bits
  host.password = L"secret";
  struct Case {
    bool relogin;
    std::wstring password;
    size_t logins;
  };
  // Only the last case has both the permission and a stored password; the user name is the same in
  // all three.
  for (const Case& c : {Case{false, L"secret", 0}, Case{true, L"", 0}, Case{true, L"secret", 1}}) {
    account.logins.clear();
    host.connectionLabel.clear();
    host.password = c.password;
    controller.SetReloginAllowed(c.relogin);
    // The failure comes first so that the following connection is a reconnection within a cycle.
    Event(netevent::kConnection, 1);
    Event(netevent::kConnection, 0);
    EXPECT_EQ(account.logins.size(), c.logins);
    if (c.logins) {
      EXPECT_EQ(account.logins[0], 12884901890u);
      EXPECT_EQ(account.loginPasswords.back(), L"secret");
      EXPECT_EQ(host.connectionLabel, L"Signing in, please stand by ...");
    }
    // A login result ends the cycle, so the next case does not inherit it.
    Event(netevent::kLogin, 0);
  }
}

// Value 1 is an ordinary logout and leaves the result alone; value 2 is the forced one, which
// shows the box and sets the result to 1.
TEST_F(NetworkEvents, LogoutShowsTheNoticeOnlyWhenForcedAndResultsGetTheirBoxes) {
  account.loginResult = 0;
  Event(netevent::kLogout, 1);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(account.loginResult, 0);
  Event(netevent::kLogout, 2);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, L"You have been force to sign out");
  EXPECT_EQ(host.boxes[0].style, msgbox::kIconWarning);
  EXPECT_EQ(account.loginResult, 1);
  EXPECT_TRUE(controller.signedOut());

  host.password = L"old";
  // The new password waits with the controller until the server confirms it. The failure 9 keeps
  // the old one stored but does not discard the waiting one, so the later 0 can still store it.
  controller.SetPendingPassword(L"new");
  Event(netevent::kChangePassword, 9);
  EXPECT_EQ(host.password, L"old");
  Event(netevent::kChangePassword, 0);
  EXPECT_EQ(host.password, L"new");
  Event(netevent::kChangeInfo, 0);
  // In order: the forced sign-out, the failed password change, the successful one, and the changed
  // information.
  ASSERT_EQ(host.boxes.size(), 4u);
  EXPECT_EQ(host.boxes[1].text, L"Failed to change password");
  EXPECT_EQ(host.boxes[3].caption, L"Update persional information succeeded");
}

TEST_F(NetworkEvents, NewVersionIsOfferedOnceAndOnlyDownloadedIntoTheDataFolder) {
  Event(netevent::kShowMessage, netevent::kNewVersion);
  Event(netevent::kShowMessage, netevent::kNewVersion);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, L"Software Upgrade");
  // The default 7 tells a flag really written as 0 from a missing file or key.
  EXPECT_EQ(platform::ini::ReadInt(temp.path() / "Version.ini", L"Version", L"UpdateFlag", 7), 0);
  // Accepting the offer only schedules the download, which starts when the clock has moved a
  // second and is not repeated in the five seconds after.
  EXPECT_TRUE(account.calls.empty());
  loop.Advance(mw::Millis(1000));
  EXPECT_EQ(account.calls, (std::vector<std::string>{"download"}));
  loop.Advance(mw::Millis(5000));
  EXPECT_EQ(account.calls.size(), 1u);
  // The package arrived: the user is told where; the progress goes to the notice.
  mw::Post(window.id(), WM_NET_PROGRESS, NETMOOR_PROGRESS_UPDATE_DOWNLOADED, 0);
  // Of the three progress codes posted, only the total size reaches the notice; the arrived
  // package gives the second box, and the last code gives neither.
  mw::Post(window.id(), WM_NET_PROGRESS, NETMOOR_PROGRESS_TOTAL_SIZE, 4000);
  mw::Post(window.id(), WM_NET_PROGRESS, NETMOOR_PROGRESS_VERSION_OFFERED, 0);
  loop.Pump();
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_NE(host.boxes[1].text.find((temp.path() / "update").wstring()), std::wstring::npos);
  EXPECT_EQ(host.notices, (std::vector<std::pair<int32_t, int32_t>>{{4, 4000}}));
  // Any other value of 13 is a message to show.
  Event(netevent::kShowMessage, 77);
  EXPECT_EQ(account.activated, (std::vector<uint32_t>{77}));
}

// The data folder lies under a home folder named in Chinese: the update is offered and its
// package said to be there.
TEST_F(NetworkEvents, ADataFolderUnderAChineseNameTakesTheUpdate) {
  host.data = temp.path() / "张三" / "Corvel";
  // The folder must exist before the event, since the version file is written into it.
  std::filesystem::create_directories(host.data);
  Event(netevent::kShowMessage, netevent::kNewVersion);
  EXPECT_EQ(platform::ini::ReadInt(host.data / "Version.ini", L"Version", L"UpdateFlag", 7), 0);
  mw::Post(window.id(), WM_NET_PROGRESS, NETMOOR_PROGRESS_UPDATE_DOWNLOADED, 0);
  loop.Pump();
  ASSERT_EQ(host.boxes.size(), 2u);
  // Only the end of the path is compared, because the temporary folder in front of it differs
  // between runs.
  EXPECT_NE(host.boxes[1].text.find(L"/张三/Corvel/update"), std::wstring::npos);
}

// Local id 12 reported twice counts once, and id 13 brings the count to 2.
TEST_F(NetworkEvents, ScheduledSubmissionIsReportedOncePerLocalId) {
  schedule_sms_t record{};
  record.localId = 12;
  record.serverId = 900;
  SendRecord(netevent::kScheduleSent, record);
  SendRecord(netevent::kScheduleSent, record);
  loop.Pump();
  EXPECT_EQ(scheduledStatus, 1);
  EXPECT_EQ(account.serverIds[12], 900u);
  record.localId = 13;
  SendRecord(netevent::kScheduleSent, record);
  // A value of 0 is a null record address: it must be passed over without being read, and the
  // count stays at 2.
  Event(netevent::kScheduleSent, 0);
  loop.Pump();
  EXPECT_EQ(scheduledStatus, 2);
}

// Session type 0 touches nothing. Type 3 opens a closed gateway, but closes an open one first,
// giving open, close, open; the centre's information is requested once for each of the two
// sessions.
TEST_F(NetworkEvents, SmsCentreSessionReopensTheGatewayWheneverItIsOpen) {
  Event(netevent::kSmcSession, 0);
  EXPECT_TRUE(host.gateway.empty());
  Event(netevent::kSmcSession, 3);
  host.gatewayOpen = true;
  Event(netevent::kSmcSession, 3);
  EXPECT_EQ(host.gateway, (std::vector<std::string>{"open", "close", "open"}));
  EXPECT_EQ(account.sessionType, 3);
  EXPECT_EQ(account.calls, (std::vector<std::string>{"smc info", "smc info"}));
}

TEST_F(NetworkEvents, NewUserWelcomeWaitsForTheLoginDialogThenOpensTheAccount) {
  host.duringLogin = [&] {
    // The welcome arrives while the dialog is still open, and three seconds on the clock must not
    // bring its box up over it.
    controller.OnNetEvent(netevent::kNewUser, 0);
    loop.Advance(mw::Millis(3000));
    EXPECT_TRUE(host.boxes.empty());
  };
  // Called directly rather than posted, so that the callback can advance the loop without already
  // being inside a pump.
  controller.OnNetEvent(netevent::kConnection, 0);
  loop.Advance(mw::Millis(1000));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, L"Welcome");
  EXPECT_EQ(host.accountDialogs, 1);
  loop.Advance(mw::Millis(3000));
  EXPECT_EQ(host.boxes.size(), 1u);
}

// The server message made by python3's struct and the record it must give.
struct PythonMessage {
  std::string message, record;
};
// Has a separate script lay out both the incoming message and the expected record, so the C++
// structures are checked against something other than themselves. Both calls in a test may use the
// same file names, since the bytes are returned and not the paths. The area code matches the one
// FakeHost gives.
PythonMessage MakeWithPython(const TempDir& temp, uint32_t id, uint32_t kind, const std::string& text) {
  const auto message = temp.path() / "message.bin", record = temp.path() / "record.bin";
  const int status = lindro::test::RunProcess(
      {lindro::test::Python3(), (lindro::test::SourceDir() / "tests/mainwnd/make_server_message.py").string(),
       message.string(), record.string(), std::to_string(id), std::to_string(kind), "755", text});
  // ASSERT_EQ cannot be used in a function that returns a value, so a failed script is reported
  // here and the reading goes on.
  EXPECT_EQ(status, 0);
  return {lindro::test::ReadFileBytes(message), lindro::test::ReadFileBytes(record)};
}

TEST_F(NetworkEvents, ServerMessageGivesThePythonRecordAndNewsIsShownOnce) {
  // A text longer than the record's field: the record ends it inside.
  const std::string text = "12345678News: " + std::string(600, 'x');
  const PythonMessage made = MakeWithPython(temp, 41, 0, text);
  // Checked before the copy below, which reads exactly that many bytes.
  ASSERT_EQ(made.message.size(), sizeof(ServerMessageRecord));
  ServerMessageRecord message;
  std::memcpy(&message, made.message.data(), sizeof message);
  SendRecord(netevent::kServerMessage, message);
  SendRecord(netevent::kServerMessage, message);
  ASSERT_EQ(account.messages.size(), 1u);
  const std::string kept(reinterpret_cast<const char*>(&account.messages[0]), sizeof(AdShowCtrl));
  // Compares the whole record byte for byte, so what follows the text's end and any padding must
  // match too.
  EXPECT_EQ(kept, made.record);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, L"News");
  // Of 520 characters one is the ending zero, and "12345678News: " takes 14, which leaves 505 of
  // the 600 x's. The first eight characters are not shown in the box.
  EXPECT_EQ(host.boxes[0].text, L"News: " + std::wstring(520 - 1 - 14, L'x'));
  // An advertisement is kept without a box.
  const PythonMessage advert = MakeWithPython(temp, 42, 1, "12345678pic.jpg|http://x");
  std::memcpy(&message, advert.message.data(), sizeof message);
  SendRecord(netevent::kServerMessage, message);
  EXPECT_EQ(account.messages.size(), 2u);
  EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(NetworkEvents, AdvertLinksFollowTheFirstBarAndThePageReturnsHomeAfterItsSeconds) {
  struct Case {
    const char* text;
    const char* link;
  };
  // The link is what follows the first bar, so a second bar stays part of it; without a bar, or
  // with an empty text, the given default is used.
  for (const Case& c : {Case{"12345678http://p/a.jpg|http://example.com/x|y", "http://example.com/x|y"},
                        Case{"12345678http://p/a.jpg", "about:blank"}, Case{"", "about:blank"}}) {
    AdShowCtrl record{};
    std::strcpy(record.picturePath, "C:\\ads\\a.jpg");
    // The record is zeroed and one character is held back, so the text ends in a zero whatever its
    // length.
    std::strncpy(record.text, c.text, sizeof record.text - 1);
    const AdvertPageParts parts = AdvertPageFor(record, "about:blank");
    // The picture is the last part of a path with backslashes, which std::filesystem would not
    // split on Linux.
    EXPECT_EQ(parts.picture, "a.jpg");
    EXPECT_EQ(parts.link, c.link) << c.text;
  }
  auto record = std::make_unique<AdShowCtrl>();
  std::memset(record.get(), 0, sizeof(AdShowCtrl));
  std::strcpy(record->text, "12345678a.jpg|https://example.com/");
  // The message carries the bare pointer, so the test gives up ownership here; the second number
  // is how many seconds the page stays.
  mw::Post(window.id(), WM_SERVER_MESSAGE, reinterpret_cast<mw::WParam>(record.release()), 5);
  loop.Pump();
  ASSERT_EQ(host.pages.size(), 1u);
  EXPECT_EQ(host.pages[0], temp.path() / "Ad_test001.Html");
  EXPECT_NE(lindro::test::ReadFileBytes(host.pages[0]).find("https://example.com/"), std::string::npos);
  loop.Advance(mw::Millis(5000));
  ASSERT_EQ(host.pages.size(), 2u);
  EXPECT_EQ(host.pages[1], "/program/Ad_main.html");
  // Seconds past a day (a negative count read unsigned, say) come back after a day, not 49 days.
  testing::internal::CaptureStderr();
  mw::Post(window.id(), WM_SERVER_MESSAGE, reinterpret_cast<mw::WParam>(new AdShowCtrl{}), 0xFFFFFFFF);
  loop.Pump();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("4294967295 seconds are out of range; 86400 used"),
            std::string::npos);
  ASSERT_EQ(host.pages.size(), 3u);
  // One millisecond short of a day the advertisement must still be showing; the next one brings
  // the home page back, which pins the limit exactly.
  loop.Advance(mw::Millis(86400 * 1000 - 1));
  EXPECT_EQ(host.pages.size(), 3u);
  loop.Advance(mw::Millis(1));
  ASSERT_EQ(host.pages.size(), 4u);
  EXPECT_EQ(host.pages[3], "/program/Ad_main.html");
  // Without the view nothing is written.
  host.advertView = false;
  mw::Post(window.id(), WM_SERVER_MESSAGE, reinterpret_cast<mw::WParam>(new AdShowCtrl{}), 5);
  loop.Advance(mw::Millis(6000));
  // Neither the advertisement nor a return home is added, though the clock has passed its five
  // seconds.
  EXPECT_EQ(host.pages.size(), 4u);
}

}  // namespace
