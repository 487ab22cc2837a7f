/*
 * Runs Session against a separate server process and checks both ends of its calls. What reached
 * the server comes back as text reports, which the tests read in order and use up as they read;
 * what the observers were told is gathered in g_events. Control() opens a conversation of its own
 * to make the server raise events, drop subscribers or freeze, so the Session under test takes no
 * part in that. Since waiting for one report throws away those before it, the order of the waits
 * in a test matters, and ReportsUpTo() serves where the passed reports count.
 */
#include "api/session.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>

#include "api/dial_file.h"
#include "api/lindro_api.h"
#include "server_fixture.h"

namespace fs = std::filesystem;
namespace dde = platform::ddelite;
using lindro::api::Session;
using lindro::api::SessionOptions;
using lindro::test::Hex;
using lindro::test::ScopedEnv;
using namespace std::chrono_literals;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// What the observers saw; plain functions, as a C caller registers them.
struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> seen;

  void Add(std::string event) {
    std::lock_guard lock(mutex);
    seen.push_back(std::move(event));
    changed.notify_all();
  }
  // Returns a copy of whatever was seen, even when the deadline passed first, so a lost event
  // fails the caller's comparison instead of hanging the test. The count covers everything since
  // the fixture was built: a second event needs WaitFor(2).
  std::vector<std::string> WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, lindro::test::kEventDeadline, [&] { return seen.size() >= count; });
    return seen;
  }
  // Looks for one event anywhere in the list, for tests where earlier events are still in it and a
  // count would not tell which one came. False when the deadline passes first.
  bool WaitUntilSeen(const std::string& event) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, lindro::test::kEventDeadline,
                            [&] { return std::find(seen.begin(), seen.end(), event) != seen.end(); });
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mutex);
    return seen;
  }
} g_events;

// An observer is a plain function and gets no context, so CallsBack finds its session here. Set
// before that observer is registered and cleared before the session goes.
Session* g_session = nullptr;

void Record(int argc, char** argv) {
  std::string event;
  // Joins the arguments with bars and puts none before the first: onIncomingPhoneCall, 123 and Bob
  // give "onIncomingPhoneCall|123|Bob", while an event without arguments stays "onHangUp".
  for (int i = 0; i < argc; ++i) event += (i ? "|" : "") + std::string(argv[i]);
  g_events.Add(event);
}

void Other(int, char**) { g_events.Add("other"); }

// Calls back into the library from inside a call, as an observer may.
void CallsBack(int argc, char** argv) {
  // Both results go into one event that is added after both calls have returned, so a call that
  // blocked inside the observer would show as an event that does not come.
  int hangUp = g_session->HangUp();
  int remove = g_session->RemoveObserver(&CallsBack);
  g_events.Add("hangup:" + std::to_string(hangUp) + " remove:" + std::to_string(remove));
}

// A dial report: "dial <path> <mode> <hex>".
struct DialReport {
  std::string path, mode, hex;
};
// Splits at white space and drops the first word. An empty report, as after a time-out, leaves the
// three fields empty, so the checks on them fail rather than the parsing.
DialReport ParseDial(const std::string& report) {
  std::istringstream in(report);
  std::string word;
  DialReport dial;
  in >> word >> dial.path >> dial.mode >> dial.hex;
  return dial;
}

class SessionTest : public lindro::test::ServerFixture {
 protected:
  // g_events outlives a test, so events of the test before would otherwise count in this one.
  SessionTest() {
    std::lock_guard lock(g_events.mutex);
    g_events.seen.clear();
  }

  // Sends a command of the stand-in's own (events to raise, a freeze) as a second client.
  std::string Control(const std::string& command, std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    // A new conversation for each call, given up on return. The answer is text so that a failed
    // ASSERT_EQ shows why, and a caller can also expect "not acknowledged".
    std::error_code error;
    auto control = dde::Conversation::Connect(dde::kProgramService, dde::kProgramTopic, error);
    if (!control) return "no conversation: " + error.message();
    return control->Execute(command, timeout).ok() ? "ok" : "not acknowledged";
  }

  // The reports up to and including the first that starts with `last`.
  std::vector<std::string> ReportsUpTo(std::string_view last) {
    std::vector<std::string> reports;
    for (;;) {
      std::string report = NextReport();
      if (report.empty()) {
        ADD_FAILURE() << "no report " << last;
        return reports;
      }
      reports.push_back(report);
      if (report.rfind(last, 0) == 0) return reports;
    }
  }

  // Path, mode and contents are those the server reported, while the file's absence is checked
  // here, so call it once the command that made the file has returned. The name needs six word
  // characters in the middle, as in lindro-a1B2c3.vcf; mode 600 lets just the owner read and
  // write.
  void ExpectDialFileHandedAndGone(const DialReport& dial, const std::string& card) {
    EXPECT_EQ(fs::path(dial.path).parent_path(), folders_.runtime() / "tmp");
    EXPECT_TRUE(std::regex_match(fs::path(dial.path).filename().string(), std::regex(R"(lindro-\w{6}\.vcf)")))
        << dial.path;
    EXPECT_EQ(dial.mode, "600");
    EXPECT_EQ(dial.hex, Hex(card));
    EXPECT_FALSE(fs::exists(dial.path));
    EXPECT_THAT(TempFiles(), IsEmpty());
  }
};

TEST_F(SessionTest, HooksOffAndTheObserverHearsTheProgramsEvents) {
  StartServer();
  Session session;
  ASSERT_EQ(session.AddObserver(&Record), LINDRO_OK);
  EXPECT_EQ(session.observerService(), dde::ObserverServiceName(::getpid()));
  // AddObserver() is expected to hand over the start card first and to subscribe after it, so the
  // waits follow that order: a wait for the subscribe first would use up the dial reports.
  std::string dialCommand = WaitForReport("exec ");
  DialReport dial = ParseDial(WaitForReport("dial "));
  EXPECT_EQ(dialCommand, "exec [dial(\"" + dial.path + "\")]");
  ExpectDialFileHandedAndGone(dial, lindro::api::StartCardText());
  EXPECT_EQ(WaitForReport("exec "), "exec [subscribe(\"" + session.observerService() + "\")]");
  EXPECT_EQ(WaitForReport("subscribed "), "subscribed " + session.observerService());

  ASSERT_EQ(session.HookOff(), LINDRO_OK);
  EXPECT_EQ(WaitForReport("exec [h"), "exec [hookoff()]");
  EXPECT_EQ(WaitForReport("raised "), "raised onHookOff 1/1");
  EXPECT_EQ(g_events.WaitFor(1), std::vector<std::string>{"onHookOff"});

  ASSERT_EQ(Control("[raise(onIncomingPhoneCall,123,Bob)]"), "ok");
  EXPECT_EQ(WaitForReport("raised "), "raised onIncomingPhoneCall 1/1");
  EXPECT_EQ(g_events.WaitFor(2), (std::vector<std::string>{"onHookOff", "onIncomingPhoneCall|123|Bob"}));

  // One subscription per conversation: adding an observer again replaces it, no second subscribe.
  ASSERT_EQ(session.AddObserver(&Other), LINDRO_OK);
  for (const std::string& report : ReportsUpTo("dial ")) EXPECT_THAT(report, ::testing::Not(StartsWith("exec [subscribe")));
  ASSERT_EQ(Control("[raise(onHangUp)]"), "ok");
  EXPECT_EQ(WaitForReport("raised "), "raised onHangUp 1/1");
  EXPECT_EQ(g_events.WaitFor(3).back(), "other");
}

// The program may send an event the moment a subscriber is connected, before it answers the
// subscribe: the observer hears it.
TEST_F(SessionTest, TheObserverHearsAnEventSentBeforeTheSubscribeIsAnswered) {
  StartServer();
  ASSERT_EQ(Control("[greet(onUsbConnected)]"), "ok");
  Session session;
  ASSERT_EQ(session.AddObserver(&Record), LINDRO_OK);
  EXPECT_EQ(WaitForReport("greeted "), "greeted onUsbConnected 1");
  EXPECT_EQ(g_events.WaitFor(1), std::vector<std::string>{"onUsbConnected"});
}

TEST_F(SessionTest, RemovingTheObserverEndsTheConversationAndTheNextCommandOpensAnother) {
  StartServer();
  Session session;
  ASSERT_EQ(session.AddObserver(&Record), LINDRO_OK);
  ASSERT_EQ(WaitForReport("subscribed "), "subscribed " + session.observerService());
  EXPECT_EQ(session.RemoveObserver(&Other), LINDRO_FAILED);
  EXPECT_EQ(session.RemoveObserver(&Record), LINDRO_OK);
  // A service has an entry in the file system while it is offered, so the path tells whether the
  // session still listens.
  EXPECT_FALSE(fs::exists(dde::ServicePath(session.observerService())));

  ASSERT_EQ(Control("[raise(onHookOff)]"), "ok");
  // The first figure is 0 once the observer has gone, though the second is still 1; after [drop()]
  // in a later test both are 0.
  EXPECT_EQ(WaitForReport("raised "), "raised onHookOff 0/1");

  ASSERT_EQ(session.HangUp(), LINDRO_OK);
  // The new conversation offers the observer service again, but with no observer registered it
  // does not subscribe.
  for (const std::string& report : ReportsUpTo("exec [hangup()]")) EXPECT_THAT(report, ::testing::Not(StartsWith("exec [subscribe")));
  EXPECT_TRUE(fs::exists(dde::ServicePath(session.observerService())));
  EXPECT_THAT(g_events.Seen(), IsEmpty());
}

TEST_F(SessionTest, ReconnectsToARestartedProgramAndRenewsTheSubscription) {
  pid_t first = StartServer();
  Session session;
  ASSERT_EQ(session.AddObserver(&Record), LINDRO_OK);
  ASSERT_EQ(session.HookOff(), LINDRO_OK);
  // Reading on to this report also uses up the first server's "subscribed" report, so the one
  // found after the restart must come from the second server.
  ASSERT_EQ(WaitForReport("raised "), "raised onHookOff 1/1");
  KillServer(first);

  // KillServer() has waited for the first process to end. The session is told nothing: HangUp()
  // has to find the old conversation dead, connect and subscribe before it sends its command.
  StartServer();
  ASSERT_EQ(session.HangUp(), LINDRO_OK);
  std::vector<std::string> reports = ReportsUpTo("exec [hangup()]");
  EXPECT_THAT(reports, ::testing::Contains("subscribed " + session.observerService()));
  ASSERT_EQ(Control("[raise(onIncomingPhoneCall,123,Bob)]"), "ok");
  EXPECT_EQ(WaitForReport("raised "), "raised onIncomingPhoneCall 1/1");
  EXPECT_EQ(g_events.WaitFor(2), (std::vector<std::string>{"onHookOff", "onIncomingPhoneCall|123|Bob"}));
}

// The program ends its conversation back to a subscriber that fell too far behind: whichever
// command comes next subscribes again, and only once.
TEST_F(SessionTest, ASubscriptionTheProgramEndedIsTakenUpAgainAtTheNextCommand) {
  StartServer();
  Session session;
  ASSERT_EQ(session.AddObserver(&Record), LINDRO_OK);
  ASSERT_EQ(WaitForReport("subscribed "), "subscribed " + session.observerService());
  // The command's name is also sent as the event's argument below, so each round raises an event
  // of its own, such as "onHangUp|dial".
  const std::pair<const char*, std::function<int()>> commands[] = {
      {"hangup", [&] { return session.HangUp(); }},
      {"dial", [&] { return session.Dial("Bob", "123"); }},
      {"startup", [&] { return session.Startup(); }},
      {"hookoff", [&] { return session.HookOff(); }},
      {"observe", [&] { return session.AddObserver(&Record); }},
  };
  for (const auto& [name, command] : commands) {
    ASSERT_EQ(Control("[drop()]"), "ok");
    ASSERT_EQ(WaitForReport("dropped "), "dropped 1") << name;
    ASSERT_EQ(Control("[raise(onBusy)]"), "ok");
    // Shows that nobody is subscribed before the command runs, so the 1/1 after it is the
    // command's doing.
    EXPECT_EQ(WaitForReport("raised "), "raised onBusy 0/0") << name;

    ASSERT_EQ(command(), LINDRO_OK) << name;
    ASSERT_EQ(Control("[raise(onHangUp," + std::string(name) + ")]"), "ok");
    const std::vector<std::string> reports = ReportsUpTo("raised onHangUp");
    EXPECT_EQ(reports.back(), "raised onHangUp 1/1") << name;
    // Exactly one: the count starts after the onBusy report, so it covers this round alone.
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "subscribed " + session.observerService()), 1) << name;
    EXPECT_TRUE(g_events.WaitUntilSeen("onHangUp|" + std::string(name))) << name;
  }

  // Subscribed again, it stays so.
  ASSERT_EQ(session.HangUp(), LINDRO_OK);
  ASSERT_EQ(session.HookOff(), LINDRO_OK);
  for (const std::string& report : ReportsUpTo("raised onHookOff")) {
    EXPECT_THAT(report, ::testing::Not(StartsWith("exec [subscribe")));
    EXPECT_NE(report, "raised onHookOff 0/0");
  }
}

TEST_F(SessionTest, StartsTheProgramWhenNoneRuns) {
  // No StartServer() here: the "ready" report must come from a process that Dial() started itself.
  Session session;
  ASSERT_EQ(session.Dial("Bob", "0123456789"), LINDRO_OK);
  EXPECT_THAT(WaitForReport("ready "), StartsWith("ready "));
  DialReport first = ParseDial(WaitForReport("dial "));
  ExpectDialFileHandedAndGone(first, *lindro::api::DialCardText("Bob", "0123456789"));

  // The running program is reached without starting another; every dial file has its own name.
  ASSERT_EQ(session.Dial("", "123"), LINDRO_OK);
  std::vector<std::string> reports = ReportsUpTo("dial ");
  for (const std::string& report : reports) EXPECT_THAT(report, ::testing::Not(StartsWith("ready ")));
  DialReport second = ParseDial(reports.back());
  ExpectDialFileHandedAndGone(second, *lindro::api::DialCardText("", "123"));
  EXPECT_NE(first.path, second.path);
}

TEST_F(SessionTest, ReportsWhyTheProgramCouldNotBeStartedOrReached) {
  fs::path notExecutable = folders_.runtime().parent_path() / "not-executable";
  lindro::test::WriteFileBytes(notExecutable, "#!/bin/sh\n");
  fs::path notAProgram = folders_.runtime().parent_path() / "not-a-program";
  lindro::test::WriteFileBytes(notAProgram, "\x01\x02garbage");
  // Must be executable: otherwise it would be refused for its permissions like the file above,
  // before its contents were looked at.
  fs::permissions(notAProgram, fs::perms::owner_all);
  // Only the program that never serves is meant to run out of time; the others have a wait's
  // deadline to end in (a busy machine may take long to start and end /bin/false).
  struct Case {
    std::string program;
    int result;
    std::chrono::milliseconds startWait = lindro::test::kEventDeadline;
  } cases[] = {
      {(folders_.runtime().parent_path() / "missing").string(), LINDRO_PROGRAM_NOT_FOUND},
      {notExecutable.string(), LINDRO_PROGRAM_DENIED},
      {notAProgram.string(), LINDRO_PROGRAM_BAD_FORMAT},
      {"/bin/false", LINDRO_PROGRAM_FAILED},
      // Ends well (as a second instance handing over would) but nothing ever serves.
      {"/bin/true", LINDRO_PROGRAM_TIMEOUT, 200ms},
  };
  for (const Case& c : cases) {
    ScopedEnv program("LINDRO_PROGRAM", c.program);
    Session session(SessionOptions{{}, lindro::test::kEventDeadline, c.startWait});
    EXPECT_EQ(session.Startup(), c.result) << c.program;
    EXPECT_EQ(session.HookOff(), c.result) << c.program;
    EXPECT_THAT(TempFiles(), IsEmpty());
  }

  // A program that stops answering: the dial request of a conversation, or a new conversation.
  // The session's short time-out is meant for the frozen program: a busy machine may answer the
  // first request late, which the next one then waits for.
  StartServer();
  Session reached(SessionOptions{{}, 100ms, 200ms});
  const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
  int started = reached.Startup();
  while (started == LINDRO_PROGRAM_TIMEOUT && std::chrono::steady_clock::now() < deadline) started = reached.Startup();
  ASSERT_EQ(started, LINDRO_OK);
  EXPECT_EQ(Control("[freeze()]", 100ms), "not acknowledged");
  EXPECT_EQ(reached.HangUp(), LINDRO_PROGRAM_TIMEOUT);
  Session unreached(SessionOptions{{}, 100ms, 200ms});
  EXPECT_EQ(unreached.HangUp(), LINDRO_PROGRAM_TIMEOUT);
  EXPECT_THAT(TempFiles(), IsEmpty());
}

TEST_F(SessionTest, BothBuildsLoadedInOneProcessEachHearTheEvents) {
  StartServer();
  Session narrow, wide;
  ASSERT_EQ(narrow.AddObserver(&Record), LINDRO_OK);
  ASSERT_EQ(wide.AddObserver(&Other), LINDRO_OK);
  // Both are made in one process, so the process id alone cannot tell the two services apart.
  EXPECT_NE(narrow.observerService(), wide.observerService());
  ASSERT_EQ(Control("[raise(onHangUp)]"), "ok");
  EXPECT_EQ(WaitForReport("raised "), "raised onHangUp 2/2");
  std::vector<std::string> seen = g_events.WaitFor(2);
  EXPECT_THAT(seen, ::testing::UnorderedElementsAre("onHangUp", "other"));
}

TEST_F(SessionTest, AnObserverMayCallTheLibraryAndRemoveItselfFromInsideACall) {
  StartServer();
  Session session;
  g_session = &session;
  ASSERT_EQ(session.AddObserver(&CallsBack), LINDRO_OK);
  ASSERT_EQ(Control("[raise(onHookOff)]"), "ok");
  EXPECT_EQ(g_events.WaitFor(1), std::vector<std::string>{"hangup:0 remove:0"});
  // Waits for the hang-up sent from inside the observer to reach the server before the next event
  // is raised.
  ReportsUpTo("exec [hangup()]");
  ASSERT_EQ(Control("[raise(onHookOff)]"), "ok");
  EXPECT_EQ(WaitForReport("raised "), "raised onHookOff 0/1");
  EXPECT_EQ(g_events.Seen().size(), 1u);
  g_session = nullptr;
}

}  // namespace
