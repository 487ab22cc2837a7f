// libNetmoor.so loaded with dlopen and bound by name, as the program does, driven through its C
// interface by a host with real message windows, against the fake server and python's
// http.server on loopback.
#include "clientapi/netmoor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "clientapi/records.h"
#include "fakes/fake_server_process.h"
#include "fakes/web_server_process.h"
#include "platform/codepage/codepage.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"

using lindro::test::FakeServerProcess;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WebServerProcess;
using lindro::test::WriteFileBytes;
namespace fs = std::filesystem;
namespace msgwin = platform::msgwin;
using namespace std::chrono_literals;

namespace {

// Compared as a set with what the built library really exports, so the order here is free, but
// adding, renaming or dropping an export in the library means changing this list too.
const char* const kExports[] = {
    "initSocket",        "UsrLogin",   "UsrLogout",        "GetInfo",         "ChangeInfo",     "ChangePasswd",
    "SmcSessionNew",     "GetSmcInfo", "CancelSmcService", "sendScheduleSms", "getScheduleSms", "modifyScheduleSms",
    "cancelScheduleSms", "DownUpdate", "CheckUpdate",      "GetUpdatePath",   "KeepAlive",      "Connect",
    "connectRetry",      "disconnect", "setDebugHwnd",     "usageFeedback",   "UnloadSocket"};

fs::path LibraryPath() { return lindro::test::DistDir() / "libNetmoor.so"; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The test program is the host: the code page it sets is the one the loaded library converts with.
class HostAnsiCodePage {
 public:
  // The page in force is read in the initialiser list, before the body replaces it, so the
  // destructor can put it back. The setting belongs to the whole process and would otherwise leak
  // into later tests.
  explicit HostAnsiCodePage(unsigned page) : old_(platform::codepage::AnsiCodePage()) {
    platform::codepage::SetAnsiCodePage(page);
  }
  ~HostAnsiCodePage() { platform::codepage::SetAnsiCodePage(old_); }

 private:
  unsigned old_;
};

// A window of the host. Every message it handles is kept, with a copy of the record or text a
// sent message points to. Its port goes through the window's own port and notes whether each
// message was posted or sent.
class HostWindow {
 public:
  // `code` and `value` are the two raw message parameters. `record` is filled for the four codes
  // that handle() knows a size for and `text` for log lines only; otherwise both stay empty.
  struct Message {
    uint32_t message;
    uintptr_t code;
    intptr_t value;
    std::vector<uint8_t> record;
    std::wstring text;
  };

  // real_ is a copy of the window's own port, while port_ carries `this` as its context, which is
  // how the static callbacks find their HostWindow again. window_ has to be declared before real_,
  // since real_ is taken from it.
  explicit HostWindow(msgwin::MessageLoop& loop)
      : window_(loop, [this](msgwin::MessageId m, msgwin::WParam w, msgwin::LParam l) { return handle(m, w, l); }),
        real_(window_.port()),
        port_{this, &Post, &Send, &IsValid} {}

  const MessagePort* port() const { return &port_; }

  // Gives the matches in order of arrival, as copies, so an index into the result stays good while
  // more messages come in. It takes no lock, so call it only on the thread that pumps the loop.
  std::vector<Message> messages(uint32_t message, uintptr_t code) const {
    std::vector<Message> out;
    for (const auto& m : messages_)
      if (m.message == message && m.code == code) out.push_back(m);
    return out;
  }
  std::vector<std::wstring> logLines() const {
    std::vector<std::wstring> out;
    for (const auto& m : messages(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOG_LINE)) out.push_back(m.text);
    return out;
  }
  // How messages of this kind reached the window: "posted", "sent", or both.
  std::set<std::string> delivery(uint32_t message, uintptr_t code) const {
    // note() runs on whichever thread posts or sends, while a test reads here on the loop's
    // thread, hence the lock.
    std::lock_guard lock(mutex_);
    std::set<std::string> out;
    for (const auto& [m, c, sent] : deliveries_)
      if (m == message && c == code) out.insert(sent ? "sent" : "posted");
    return out;
  }

 private:
  // The delivery is noted before the message is passed on. The other way round, the window could
  // handle the message first, and a test that had just waited for it would find delivery() still
  // empty.
  static int Post(void* self, uint32_t m, uintptr_t w, intptr_t l) {
    auto* window = static_cast<HostWindow*>(self);
    window->note(m, w, false);
    return MessagePortPost(&window->real_, m, w, l);
  }
  // note() has let go of mutex_ by the time the real send starts. The send waits for the window's
  // thread, and that thread may itself want the lock through delivery().
  static intptr_t Send(void* self, uint32_t m, uintptr_t w, intptr_t l) {
    auto* window = static_cast<HostWindow*>(self);
    window->note(m, w, true);
    return MessagePortSend(&window->real_, m, w, l);
  }
  static int IsValid(void* self) { return MessagePortIsValid(&static_cast<HostWindow*>(self)->real_); }

  void note(uint32_t m, uintptr_t w, bool sent) {
    std::lock_guard lock(mutex_);
    deliveries_.emplace_back(m, w, sent);
  }

  msgwin::LResult handle(msgwin::MessageId m, msgwin::WParam w, msgwin::LParam l) {
    Message message{m, w, l, {}, {}};
    // A null pointer is a legal value here: a failed SMS-centre query arrives that way and must be
    // kept as a message without a record.
    if (m == NETMOOR_WM_NET_EVENT && l != 0) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(l);
      // Zero is right for codes whose value is a plain number. A login result of 3 makes `bytes`
      // the address 3, but assign() over an empty range never reads it. A new code that carries a
      // record needs its size added below.
      std::size_t size = 0;
      if (w == NETMOOR_EVENT_USER_INFO) size = sizeof(UserInfoRecord);
      if (w == NETMOOR_EVENT_SMC_INFO) size = sizeof(SmcInfoRecord);
      if (w == NETMOOR_EVENT_SCHEDULE_SENT) size = sizeof(schedule_sms_t);
      if (w == NETMOOR_EVENT_SERVER_MESSAGE) size = sizeof(ServerMessageRecord);
      message.record.assign(bytes, bytes + size);
      // Records and text are copied inside the handler because the pointer belongs to the sender
      // and need not outlast this call.
      if (w == NETMOOR_EVENT_LOG_LINE) message.text = reinterpret_cast<const wchar_t*>(l);
    }
    messages_.push_back(std::move(message));
    return 1;
  }

  msgwin::MessageWindow window_;
  MessagePort real_;
  MessagePort port_;
  std::vector<Message> messages_;  // the loop's thread only
  mutable std::mutex mutex_;
  // Message, code, and true when it was sent rather than posted. Guarded by mutex_, unlike
  // messages_.
  std::vector<std::tuple<uint32_t, uintptr_t, bool>> deliveries_;
};

class LibraryTest : public ::testing::Test {
 protected:
  // The members, with the fake servers and the windows, are already up when this body runs, so
  // threadsBefore includes their threads and any excess after unloading belongs to the library.
  // The count therefore has to come before dlopen. RTLD_LOCAL keeps the library's symbols out of
  // the global scope, so tests reach them through dlsym only.
  LibraryTest() {
    fs::create_directories(isolated.data());
    // This version turns up again as "version=Corvel%205" in the web requests that the update test
    // expects.
    WriteFileBytes(app.path() / "Version.ini", "[Version]\r\nVersion=Corvel 5\r\n");
    threadsBefore = lindro::test::ProcessThreadCount();
    handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  // Runs before any member is destroyed, so the loop and both windows can still answer the library
  // while it shuts down.
  ~LibraryTest() override { Unload(); }

  template <class Function>
  Function* Bind(const char* name) {
    return reinterpret_cast<Function*>(dlsym(handle, name));
  }
// Takes the function's type from the header and its name as a string: NETMOOR(KeepAlive) becomes
// Bind<decltype(::KeepAlive)>("KeepAlive"). decltype does not evaluate its operand, so the test
// needs no link to the library, yet a call that does not fit the header fails to compile.
#define NETMOOR(name) Bind<decltype(::name)>(#name)

  // Replaces the whole file, so settings from an earlier call are gone unless they are passed
  // again. extParam holds complete lines, each with its own \r\n.
  void WriteConfig(const std::string& extParam = "") {
    WriteFileBytes(config, "[Functions]\r\nServerIPAddress=127.0.0.1\r\nServerPort=" + std::to_string(server.port()) +
                               "\r\n[ExtParam]\r\n" + extParam);
  }
  // initSocket with the host window, then the connection's result.
  void Start(const std::string& extParam = "") {
    WriteConfig(extParam);
    // The 21 comes back as "zonecode=21" in the web requests.
    ASSERT_EQ(NETMOOR(initSocket)(host.port(), config.wstring().c_str(), 21), 0);
    ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_CONNECTION, 1));
    ASSERT_EQ(host.messages(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_CONNECTION)[0].value, 0);
  }

  // Pumps before it asks, so a message already queued counts even when no time is left. Must run
  // on the loop's thread, because the handlers run inside Pump().
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      loop.Pump();
      if (done()) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // The wait is cut to 50 ms because `done` may depend on something that does not wake the
      // loop, such as the flag the unloading thread sets. With 20 ms left it waits only those 20.
      loop.WaitForWork(std::min<std::chrono::milliseconds>(left, 50ms));
    }
  }
  // `count` is the total since the window was created, not the number of new messages, so a test
  // that waits again for the same code asks for 2, then 3.
  bool WaitFor(const HostWindow& window, uint32_t message, uintptr_t code, std::size_t count) {
    return PumpUntil([&] { return window.messages(message, code).size() >= count; });
  }

  // UnloadSocket as the documentation asks: from another thread while the window's thread goes on
  // answering sent messages; then the library is released.
  void Unload() {
    if (!handle) return;
    auto unload = NETMOOR(UnloadSocket);
    std::atomic<bool> done{false};
    std::thread unloading([&] {
      unload();
      done = true;
    });
    // A bare join here could hang: UnloadSocket may be waiting for a worker that is itself blocked
    // sending to a window of this thread.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 30s));
    // Joined before the count below, or the helper thread could still be counted as one the
    // library left behind.
    unloading.join();
    EXPECT_EQ(lindro::test::ProcessThreadCount(), threadsBefore);
    EXPECT_EQ(dlclose(handle), 0);
    // Makes a second call do nothing, so a test may unload early and still go through the
    // destructor.
    handle = nullptr;
    // RTLD_NOLOAD never loads anything; it gives a handle only if the library is still mapped,
    // which would mean that something still holds it.
    EXPECT_EQ(dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
  }

  std::string Log() { return ReadFileBytes(isolated.data() / "socket.log"); }

  // The order of these members matters, as each is built from those above it: appDir from app, web
  // from site, config from isolated, the windows from loop.
  IsolatedFolders isolated;
  TempDir app;
  ScopedEnv appDir{"LINDRO_APP_DIR", app.path().string()};
  // A proxy of the machine must not stand between the jobs and the loopback server.
  ScopedEnv noProxy{"no_proxy", "127.0.0.1"};
  TempDir site;
  FakeServerProcess server;
  WebServerProcess web{site.path()};
  fs::path config = isolated.data() / "FuncCfg.ini";
  msgwin::ManualLoop loop;
  HostWindow host{loop};
  // Kept apart from `host` so that a test can tell log lines from the events meant for the
  // program.
  HostWindow debug{loop};
  std::size_t threadsBefore = 0;
  void* handle = nullptr;
};

}  // namespace

TEST_F(LibraryTest, ExportsOnlyItsCInterface) {
  ASSERT_NE(handle, nullptr) << dlerror();
  std::string symbols;
  ASSERT_EQ(lindro::test::RunProcess({"nm", "-D", "--defined-only", LibraryPath().string()}, &symbols), 0);
  std::set<std::string> names;
  std::istringstream lines(symbols);
  // nm prints address, type and name, so the name is what follows the last space:
  // "0000000000001130 T KeepAlive" gives "KeepAlive".
  for (std::string line; std::getline(lines, line);) names.insert(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(names, std::set<std::string>(std::begin(kExports), std::end(kExports)));
  for (const char* name : kExports) EXPECT_NE(dlsym(handle, name), nullptr) << name;
}

TEST_F(LibraryTest, InitSocketNeedsAWindowAndRunsOnce) {
  WriteConfig();
  auto initSocket = NETMOOR(initSocket);
  const std::wstring path = config.wstring();
  MessagePort none{};
  MessagePort gone;
  {
    msgwin::MessageWindow window(loop, [](msgwin::MessageId, msgwin::WParam, msgwin::LParam) { return 0; });
    // The port is copied out and the window then dies with the block, leaving `gone` as a
    // filled-in port whose window no longer exists. `none`, in contrast, has no functions at all.
    gone = window.port();
  }
  EXPECT_EQ(initSocket(nullptr, path.c_str(), 21), -1);
  EXPECT_EQ(initSocket(&none, path.c_str(), 21), -1);
  EXPECT_EQ(initSocket(&gone, path.c_str(), 21), -1);
  EXPECT_EQ(initSocket(host.port(), nullptr, 21), -1);
  // The four refused calls must leave no trace: no thread, no log file, no datagram. This has to
  // be checked before the good call below creates all three.
  EXPECT_EQ(lindro::test::ProcessThreadCount(), threadsBefore);
  EXPECT_FALSE(fs::exists(isolated.data() / "socket.log"));
  EXPECT_EQ(server.count(-1), 0);

  ASSERT_EQ(initSocket(host.port(), path.c_str(), 21), 0);
  // The repeat is refused although its arguments are the ones that just worked.
  EXPECT_EQ(initSocket(host.port(), path.c_str(), 21), -1);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_CONNECTION, 1));
  EXPECT_EQ(host.messages(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_CONNECTION)[0].value, 0);
  EXPECT_EQ(host.delivery(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_CONNECTION), std::set<std::string>{"posted"});
  EXPECT_TRUE(Contains(Log(), "Initializing socket."));
  EXPECT_TRUE(Contains(Log(), "Connecting 127.0.0.1:" + std::to_string(server.port())));

  wchar_t folder[128];
  NETMOOR(GetUpdatePath)(folder);
  EXPECT_EQ(std::wstring(folder), isolated.data().wstring() + L"/");
}

TEST_F(LibraryTest, LoginResultsReachTheWindow) {
  // An account number above 32 bits, given as its two halves.
  ASSERT_EQ(server.control("account 4294977297 pw2"), "OK");
  Start();
  auto login = NETMOOR(UsrLogin);
  auto results = [&] {
    std::vector<intptr_t> out;
    for (const auto& m : host.messages(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN)) out.push_back(m.value);
    return out;
  };

  login(10001, 1, L"wrong", 0);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN, 1));
  // A null password is answered with 3 by the library itself; the server's count of login requests
  // stays at 1.
  login(10001, 1, nullptr, 0);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN, 2));
  EXPECT_EQ(server.count(4), 1);

  const MessagePort* debugPort = debug.port();
  EXPECT_EQ(NETMOOR(setDebugHwnd)(debugPort), debugPort);
  login(10001, 1, L"pw2", 0);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN, 3));
  login(10001, 1, L"pw2", 0);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN, 4));
  // The result's log line follows its message.
  auto has = [&](const std::wstring& text) {
    auto lines = debug.logLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) { return l == text; });
  };
  // The line has to arrive before the debug window is taken away below, or it could be lost and
  // the test would fail by chance.
  ASSERT_TRUE(PumpUntil([&] { return has(L"Login ret: 0"); }));
  EXPECT_EQ(NETMOOR(setDebugHwnd)(nullptr), nullptr);
  login(10001, 1, nullptr, 0);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN, 5));

  // In order: wrong password 1, null password 3, success 0, already logged in 4, null password 3.
  // The last one shows that the password is looked at before the login state, since the user is
  // still logged in then.
  EXPECT_EQ(results(), (std::vector<intptr_t>{1, 3, 0, 4, 3}));
  EXPECT_EQ(host.delivery(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN), std::set<std::string>{"posted"});
  // Only the wrong and the right password reached the server; the other three attempts were
  // answered locally.
  EXPECT_EQ(server.count(4), 2);
  // The SMS centre opens after the login by itself.
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_SMC_SESSION, 1));

  // The debug window saw the lines logged while it was set, and only those.
  EXPECT_TRUE(has(L"User login"));
  EXPECT_TRUE(has(L"User has already logined."));
  EXPECT_FALSE(has(L"Password null"));
  EXPECT_EQ(debug.delivery(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOG_LINE), std::set<std::string>{"sent"});
}

TEST_F(LibraryTest, AccountRequestsAndRecordsByPointer) {
  Start();
  NETMOOR(GetInfo)();  // not logged in: nothing at all
  NETMOOR(UsrLogin)(10001, 0, L"secret", 0);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN, 1));
  ASSERT_EQ(host.messages(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN)[0].value, 0);
  // Checked only after the login has made its round trip, which gives a request sent too early
  // time to show up.
  EXPECT_EQ(server.count(0x1006), 0);

  NETMOOR(GetInfo)();
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_USER_INFO, 1));
  auto info = host.messages(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_USER_INFO)[0];
  ASSERT_EQ(info.record.size(), sizeof(UserInfoRecord));
  UserInfoRecord profile;
  // Copied out rather than cast, because a byte vector makes no promise of the record's type or
  // alignment.
  std::memcpy(&profile, info.record.data(), sizeof profile);
  EXPECT_EQ(profile.clientId, 1001u);
  EXPECT_EQ(profile.gender, 2);
  EXPECT_EQ(host.delivery(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_USER_INFO), std::set<std::string>{"sent"});

  // Two scheduled SMS in a row are both sent; each reply's record carries the server's id.
  schedule_sms_t sms{};
  sms.receiver = 13800000000ull;
  sms.localId = 77;
  std::strcpy(sms.text, "hi");
  NETMOOR(sendScheduleSms)(&sms);
  NETMOOR(sendScheduleSms)(&sms);
  NETMOOR(sendScheduleSms)(nullptr);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_SCHEDULE_SENT, 2));
  // A set, because the replies may come in either order. Both carry the same localId, so two
  // different server ids are what shows that each request got its own answer.
  std::set<uint32_t> ids;
  for (const auto& m : host.messages(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_SCHEDULE_SENT)) {
    ASSERT_EQ(m.record.size(), sizeof(schedule_sms_t));
    schedule_sms_t reply;
    std::memcpy(&reply, m.record.data(), sizeof reply);
    EXPECT_EQ(reply.receiver, sms.receiver);
    EXPECT_EQ(reply.localId, 77u);
    ids.insert(reply.serverId);
  }
  EXPECT_EQ(ids, (std::set<uint32_t>{5001, 5002}));
  // The null pointer above was ignored: two requests, not three.
  EXPECT_EQ(server.count(0x100A), 2);

  // Status 1 to the SMS-centre information: a null record.
  ASSERT_EQ(server.control("status 0x1008 1"), "OK");
  NETMOOR(GetSmcInfo)();
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_SMC_INFO, 1));
  EXPECT_EQ(host.messages(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_SMC_INFO)[0].value, 0);
  EXPECT_EQ(host.delivery(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_SMC_INFO), std::set<std::string>{"sent"});
}

TEST_F(LibraryTest, ConnectingChecksForUpdatesAndTheOfferIsDownloaded) {
  std::string body(20000, 'u');
  fs::create_directories(site / "pkg");
  WriteFileBytes(site / "pkg" / "Corvel-6.bin", body);
  WriteFileBytes(site / "newversion.ini",
                 "[Version]\r\nVersion=Corvel 6\r\nUpdaterUrl=http://u.example/Update\r\n"
                 "PackageUrl=" +
                     web.url("/pkg/Corvel-6.bin") + "\r\n");
  Start("UpdateUrl=" + web.url("/newversion.ini") + "\r\nKeepAliveUrl=" + web.url("/alive") + "\r\n");
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_PROGRESS, NETMOOR_PROGRESS_VERSION_OFFERED, 1));
  EXPECT_EQ(host.delivery(NETMOOR_WM_NET_PROGRESS, NETMOOR_PROGRESS_VERSION_OFFERED), std::set<std::string>{"posted"});
  ASSERT_TRUE(web.waitForRequests(2));
  auto requests = web.requests();
  // The keep-alive and the version check are separate jobs that may reach the server in either
  // order.
  std::sort(requests.begin(), requests.end());
  EXPECT_EQ(requests, (std::vector<std::string>{"/alive?version=Corvel%205&zonecode=21",
                                                "/newversion.ini?version=Corvel%205&zonecode=21"}));

  EXPECT_NE(NETMOOR(DownUpdate)(), 0u);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_PROGRESS, NETMOOR_PROGRESS_UPDATE_DOWNLOADED, 1));
  EXPECT_EQ(host.messages(NETMOOR_WM_NET_PROGRESS, NETMOOR_PROGRESS_UPDATE_DOWNLOADED)[0].value, 0);
  auto total = host.messages(NETMOOR_WM_NET_PROGRESS, NETMOOR_PROGRESS_TOTAL_SIZE);
  ASSERT_FALSE(total.empty());
  EXPECT_EQ(total.back().value, 20000);
  // The last progress value equals the announced size, 20000, so the progress runs to the end of
  // the file.
  EXPECT_EQ(host.messages(NETMOOR_WM_NET_PROGRESS, NETMOOR_PROGRESS_RECEIVED).back().value, 20000);
  EXPECT_EQ(host.delivery(NETMOOR_WM_NET_PROGRESS, NETMOOR_PROGRESS_RECEIVED), std::set<std::string>{"sent"});

  wchar_t folder[128];
  NETMOOR(GetUpdatePath)(folder);
  // GetUpdatePath ends with a slash, so the relative path is appended directly.
  fs::path data(std::wstring(folder) + L"update/Corvel-6.bin");
  EXPECT_EQ(ReadFileBytes(data), body);
  EXPECT_TRUE(Contains(ReadFileBytes(isolated.data() / "Version.ini"), "UpdateFlag=1"));
}

// The library converts with the code page of the program that loads it (settled by the program
// from its language), not with one of its own: the override of the configuration is the
// program's to apply.
TEST_F(LibraryTest, ChineseTextGoesOutInTheProgramsCodePage) {
  HostAnsiCodePage gbk(platform::codepage::kGbk);
  // The configured 1252 has no Chinese characters, so the bytes expected below can come out only
  // if the library follows the program's GBK and leaves this setting alone.
  Start("AnsiCodePage=1252\r\n");
  NETMOOR(UsrLogin)(10001, 0, L"secret", 0);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN, 1));
  NETMOOR(ChangePasswd)(L"secret", L"\u5bc6\u7801");
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_CHANGE_PASSWORD, 1));
  // In GBK U+5BC6 is C3 DC and U+7801 is C2 EB, so the server holds four bytes for two characters.
  EXPECT_EQ(server.password(10001), "\xc3\xdc\xc2\xeb");

  // The Chinese password logs in again.
  NETMOOR(UsrLogout)();
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGOUT, 1));
  NETMOOR(UsrLogin)(10001, 0, L"\u5bc6\u7801", 0);
  ASSERT_TRUE(WaitFor(host, NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN, 2));
  EXPECT_EQ(host.messages(NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_LOGIN)[1].value, 0);

  // So do the web jobs' parameters.
  WriteConfig("KeepAliveUrl=" + web.url("/alive") + "\r\n");
  NETMOOR(KeepAlive)(L"\u4e2d\u6587 1", 755);
  ASSERT_TRUE(web.waitForRequests(1));
  // Each GBK byte is escaped by itself, D6 D0 CE C4 for the two characters, and the space becomes
  // %20.
  EXPECT_EQ(web.requests(), std::vector<std::string>{"/alive?version=%d6%d0%ce%c4%201&zonecode=755"});
}

TEST_F(LibraryTest, UnloadWhileADownloadWaitsOnTheWindow) {
  // Puts an offer in the data folder beforehand, so DownUpdate has a package to fetch without a
  // version check first.
  WriteFileBytes(isolated.data() / "Version.ini",
                 "[Version]\r\nNewVersion=Corvel 7\r\nPackageUrl=" + web.url("/stall/Corvel-7.bin") + "\r\n");
  Start();
  EXPECT_NE(NETMOOR(DownUpdate)(), 0u);
  // The download's first progress message waits for this thread, which unloads the library now.
  ASSERT_TRUE(loop.WaitForWork(lindro::test::kEventDeadline));
  Unload();
  EXPECT_TRUE(Contains(Log(), "Download aborted."));
  fs::path package = isolated.data() / "update" / "Corvel-7.bin";
  // The package's final name must not appear for a broken download; what had been received stays
  // under the .tmp name.
  EXPECT_FALSE(fs::exists(package));
  EXPECT_TRUE(fs::exists(package.string() + ".tmp"));
}
