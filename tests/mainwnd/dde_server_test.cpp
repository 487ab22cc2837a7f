/*
 * Exercises the DDE server from command text to dialled number, and from phone event to
 * subscriber. The fixture is the server's host, so what the server asks of the phone ends up in
 * the fixture's own counters and lists. Some tests call RunCommand and OnPhoneEvent directly,
 * which needs no Start; those that connect as a client or subscribe a service start the server
 * first. Blocking client calls go through WhileServing, and results that arrive later are awaited
 * with PumpUntil. The last tests hand the adapter's events to HandleDriverEvent, with a call log
 * and plain callbacks in place of the server.
 */
#include "mainwnd/dde_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/signals.h"
#include "app/text.h"
#include "logic/driver/event.h"
#include "mainwnd/dde_test_support.h"
#include "mainwnd/qt_app.h"
#include "media/records/call_register_manager.h"
#include "platform/codepage/codepage.h"
#include "support/child_process.h"
#include "support/recording_dde_service.h"
#include "support/test_support.h"

namespace dde = platform::ddelite;
namespace fs = std::filesystem;
using lindro::test::HookCountingLogic;
using lindro::test::PumpUntil;
using lindro::test::WhileServing;
using Args = std::vector<std::wstring>;

namespace {

TEST(DdeCommandText, ReadsTheCommandForms) {
  struct Case {
    std::string text;
    std::optional<DdeCommand> command;
  };
  // The outer brackets go only as a pair, so "[hookoff()" keeps its bracket in the name. Case is
  // kept, a comma inside quotes does not split, and "" arrives as two quote characters. An
  // unclosed parenthesis or quote, or text with no name, gives no command.
  const Case cases[] = {
      {"hookoff()", DdeCommand{L"hookoff", {}}},
      {"[hookoff()]", DdeCommand{L"hookoff", {}}},
      {"[hookoff()", DdeCommand{L"[hookoff", {}}},
      {"[HOOKOFF()]", DdeCommand{L"HOOKOFF", {}}},
      {R"([dial("/tmp/a,b.vcf")])", DdeCommand{L"dial", {L"/tmp/a,b.vcf"}}},
      {"[x(a,b)]", DdeCommand{L"x", {L"a", L"b"}}},
      {"[x()]", DdeCommand{L"x", {}}},
      {R"([x("")])", DdeCommand{L"x", {L"\"\""}}},
      {"[x(a]", std::nullopt},
      {R"(x("a"b))", std::nullopt},
      {R"([x("abc)])", std::nullopt},
      {"", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDdeCommand(c.text), c.command) << c.text;
  // Bytes past the first 1023 are not read: a closing parenthesis there is not seen.
  EXPECT_TRUE(ParseDdeCommand("x(" + std::string(1020, 'a') + ")").has_value());
  // "x(" and 1020 letters put the closing parenthesis at byte 1023, the last one read; one letter
  // more moves it to byte 1024.
  EXPECT_EQ(ParseDdeCommand("x(" + std::string(1021, 'a') + ")"), std::nullopt);
}

// The ANSI code page for one test, the process's own again afterwards.
class WesternCodePage {
 public:
  WesternCodePage() { platform::codepage::SetAnsiCodePage(1252); }
  ~WesternCodePage() { platform::codepage::SetAnsiCodePage(saved_); }

 private:
  // Member initialisers run before the constructor's body, so this holds the page from before the
  // switch to 1252.
  unsigned saved_ = platform::codepage::AnsiCodePage();
};

TEST(DdeEventText, EventsAreTheExactBytesInTheAnsiCodePage) {
  WesternCodePage codePage;
  EXPECT_EQ(FormatDdeEvent(L"onHookOff", {}), "[onHookOff]");
  // In code page 1252 the accented letter is the single byte E9. The expected text is split after
  // it, because the e that follows would otherwise be read as part of the hex escape.
  EXPECT_EQ(FormatDdeEvent(L"onIncomingPhoneCall", {L"5551234", L"Ren\u00e9e"}),
            "[onIncomingPhoneCall(\"5551234\",\"Ren\xE9"
            "e\")]");
  // A card without a name sends "" (read back as two quote characters); a quote in a name
  // becomes an apostrophe, so that the subscriber still reads two arguments.
  EXPECT_EQ(FormatDdeEvent(L"onIncomingPhoneCall", {L"1", L""}), "[onIncomingPhoneCall(\"1\",\"\")]");
  EXPECT_EQ(FormatDdeEvent(L"onIncomingPhoneCall", {L"1", L"Al \"Bo\""}), "[onIncomingPhoneCall(\"1\",\"Al 'Bo'\")]");
  EXPECT_EQ(FormatDdeEvent(L"onPhoneRecordStop", {L"/r/a (1),b.mp3", L"17"}),
            "[onPhoneRecordStop(\"/r/a (1),b.mp3\",\"17\")]");
}

// A subscriber's own service: records every event's bytes; a hold keeps its answers back.
using SubscriberService = lindro::test::RecordingDdeService;

// Acts as the server's host: the server asks it for the phone logic and hands it the numbers to
// dial.
class DdeServerTest : public ::testing::Test, public IDdeServerHost {
 protected:
  DdeServerTest() { lindro::test::QtApp(); }

  Logic::IPhoneLogic* PhoneLogic() override { return logicExists ? &logic : nullptr; }
  void DialNumber(const std::string& number) override {
    dialled.push_back(number);
    // The number is recorded first, so the callback may send events of its own with the list
    // already up to date.
    if (onDial) onDial(number);
  }

  // Makes one transaction over a new conversation, as an outside client would, and returns just
  // its status. A failed connection comes back as kDisconnected, so it cannot pass for a refused
  // command.
  dde::Status Transact(dde::TransactionType type, const std::string& text) {
    return WhileServing([type, text] {
      std::error_code error;
      auto conversation = dde::Conversation::Connect(dde::kProgramService, dde::kProgramTopic, error);
      if (!conversation) return dde::Status::kDisconnected;
      if (type == dde::TransactionType::kPoke) return conversation->Poke("x", text).status;
      if (type == dde::TransactionType::kRequest) return conversation->Request(text, 1).status;
      return conversation->Execute(text).status;
    });
  }

  fs::path WriteCard(const std::string& bytes) {
    // The counter gives every card its own file, card1.vcf, card2.vcf and so on, so no card is
    // overwritten by a later one.
    const fs::path path = scratch / ("card" + std::to_string(++cards) + ".vcf");
    lindro::test::WriteFileBytes(path, bytes);
    return path;
  }

  WesternCodePage codePage;
  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir scratch;
  HookCountingLogic logic;
  bool logicExists = true;
  std::vector<std::string> dialled;
  std::function<void(const std::string&)> onDial;
  // The server's clock. Tests move it forward by hand instead of sleeping through the waiting
  // time.
  std::chrono::steady_clock::time_point now{};
  // Declared after the logic, the dialled list and the clock, so it is destroyed before them and
  // cannot call into members that are gone.
  DdeServer server{*this, [this] { return now; }};
  int cards = 0;
};

TEST_F(DdeServerTest, TransactionsAreAcknowledgedAsTheirRepliesSay) {
  ASSERT_TRUE(server.Start());
  using T = dde::TransactionType;
  using S = dde::Status;
  struct Case {
    T type;
    std::string text;
    S status;
  };
  // An execute is acknowledged only when its command gives a reply that is neither empty nor a
  // refusal. A poke needs no more than readable text: "[dial()]" passes although it has no card,
  // while "[x(a]" cannot be read and fails.
  const Case cases[] = {
      {T::kExecute, "hookoff()", S::kAcknowledged},
      {T::kExecute, "[hookoff()]", S::kAcknowledged},
      {T::kExecute, "[hookoff()", S::kNotProcessed},
      {T::kExecute, "[HOOKOFF()]", S::kNotProcessed},
      {T::kExecute, "[nosuch()]", S::kNotProcessed},
      {T::kExecute, "[subscribe()]", S::kNotProcessed},  // no argument: empty reply
      {T::kExecute, "[unsubscribe]", S::kAcknowledged},
      {T::kExecute, "[open(x)]", S::kAcknowledged},
      {T::kExecute, "[hangup()]", S::kAcknowledged},
      {T::kExecute, "[answer()]", S::kAcknowledged},
      {T::kPoke, "[dial()]", S::kAcknowledged},  // a poke is acknowledged whatever the reply
      {T::kPoke, "[x(a]", S::kNotProcessed},
      {T::kRequest, "[hookoff()]", S::kNotProcessed},  // a request carries no command
  };
  for (const Case& c : cases) EXPECT_EQ(Transact(c.type, c.text), c.status) << c.text;
  // Only "hookoff()" and "[hookoff()]" reach the phone. The half-bracketed and upper-case forms
  // are other names, and the request is not run.
  EXPECT_EQ(logic.hookOffs, 2);
  EXPECT_EQ(logic.hangUps, 1);
  EXPECT_EQ(logic.answers, 1);

  // Before the phone logic exists the commands reply "false" and do nothing.
  logicExists = false;
  for (const wchar_t* name : {L"hookoff", L"hangup", L"answer"}) EXPECT_EQ(server.RunCommand({name, {}}), L"false");
  EXPECT_EQ(logic.hookOffs, 2);
  // Unsubscribing needs no phone logic, and a service that never subscribed gets ok as well.
  EXPECT_EQ(server.RunCommand({L"unsubscribe", {L"x"}}), L"ok");
}

TEST_F(DdeServerTest, DialReadsTheCardAndDialsItsFirstUsableTelLine) {
  struct Case {
    std::string card;
    std::wstring reply;
    std::vector<std::string> dialled;
  };
  // A line counts only with both a kind and VOICE, so the second card has nothing to dial and
  // replies ok. The first line that counts decides: 12ab is dialled in upper case and 999 is left
  // alone. The lone 0 is answered [OK] but not dialled. The last card opens with a UTF-8 byte
  // order mark, and its bytes C2 9B are the control character U+009B.
  const Case cases[] = {
      {"BEGIN:VCARD\r\nTEL;WORK;VOICE:123\r\nEND:VCARD\r\n", L"[OK]", {"123"}},
      {"TEL:123\nTEL;VOICE:456\n", L"ok", {}},
      {"TEL;CELL;VOICE:0\n", L"[OK]", {}},
      {"TEL;HOME;VOICE:12ab\nTEL;WORK;VOICE:999\n", L"[OK]", {"12AB"}},
      // A number with control characters is refused, and the dial not acknowledged.
      {"TEL;WORK;VOICE:555\x1b[2J\a1234\r\n", L"", {}},
      {"\xef\xbb\xbfTEL;WORK;VOICE:555\xc2\x9b#\r\n", L"", {}},
  };
  // Makes the device active first; otherwise the numbers would be held back and the list still
  // empty right after RunCommand.
  server.OnPhoneEvent(L"onUsbConnected", {});
  for (const Case& c : cases) {
    dialled.clear();
    EXPECT_EQ(server.RunCommand({L"dial", {WriteCard(c.card).wstring()}}), c.reply) << c.card;
    EXPECT_EQ(dialled, c.dialled) << c.card;
  }
  // Without an argument the reply is empty, which an execute reports as not processed; a card that
  // cannot be found still gives ok.
  EXPECT_EQ(server.RunCommand({L"dial", {}}), L"");
  EXPECT_EQ(server.RunCommand({L"dial", {(scratch / "missing.vcf").wstring()}}), L"ok");

  // A path is opened by its bytes as they came, also one the ANSI code page has no character for.
  ASSERT_TRUE(server.Start());
  const fs::path odd = scratch / "card\x81.vcf";
  lindro::test::WriteFileBytes(odd, "TEL;WORK;VOICE:77\r\n");
  dialled.clear();
  // Goes through a real transaction, because RunCommand takes wide text and would skip the step
  // that turns the client's bytes into a path.
  EXPECT_EQ(Transact(dde::TransactionType::kExecute, "[dial(\"" + odd.string() + "\")]"), dde::Status::kAcknowledged);
  EXPECT_EQ(dialled, std::vector<std::string>{"77"});
}

TEST_F(DdeServerTest, ADialBeforeTheDeviceIsActiveWaitsUpToTwentySecondsFromTheStart) {
  ASSERT_TRUE(server.Start());
  const fs::path card = WriteCard("TEL;WORK;VOICE:5557788\r\n");
  // [OK] means the number was accepted, not that it was dialled.
  EXPECT_EQ(server.RunCommand({L"dial", {card.wstring()}}), L"[OK]");
  fs::remove(card);  // the caller deletes the card once answered
  EXPECT_TRUE(dialled.empty());
  // Exactly 20 seconds still counts as in time; the next test shows that 21 does not.
  now += std::chrono::seconds(20);
  server.OnPhoneEvent(L"onUsbConnected", {});
  EXPECT_TRUE(dialled.empty()) << "not from inside the phone logic's report";
  // The dial goes out from the event loop, after OnPhoneEvent has returned, so the loop has to run
  // before the number appears.
  ASSERT_TRUE(PumpUntil([&] { return !dialled.empty(); }));
  EXPECT_EQ(dialled, std::vector<std::string>{"5557788"});

  // Once the device was active a dial goes out at once.
  EXPECT_EQ(server.RunCommand({L"dial", {WriteCard("TEL;WORK;VOICE:42\r\n").wstring()}}), L"[OK]");
  EXPECT_EQ(dialled, (std::vector<std::string>{"5557788", "42"}));
}

TEST_F(DdeServerTest, AnEarlyDialIsDroppedWhenTheDeviceComesLaterThanTwentySeconds) {
  EXPECT_EQ(server.RunCommand({L"dial", {WriteCard("TEL;WORK;VOICE:1\r\n").wstring()}}), L"[OK]");
  EXPECT_TRUE(server.earlyDialWaiting());
  now += std::chrono::seconds(21);
  server.OnPhoneEvent(L"onUsbConnected", {});
  // Gives a dial that was posted by mistake the chance to go out, so that the empty list below
  // means something.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialled.empty());
  EXPECT_FALSE(server.earlyDialWaiting());
}

TEST_F(DdeServerTest, EverySubscriberGetsEveryEventInOrderAndASilentOneHoldsNobodyUp) {
  ASSERT_TRUE(server.Start());
  // The first service holds its answers back from the start; the other two answer at once.
  SubscriberService silent("test.silent", true), first("test.first"), second("test.second");
  for (const auto* service : {&silent, &first, &second})
    ASSERT_EQ(Transact(dde::TransactionType::kExecute, "[subscribe(\"" + service->name() + "\")]"),
              dde::Status::kAcknowledged);
  EXPECT_EQ(server.subscriberCount(), 3u);

  const std::vector<std::string> expected = {"[onUsbConnected]", "[onIncomingPhoneCall(\"5551234\",\"Alice\")]",
                                             "[onHookOff]", "[onPhoneRecordStop(\"123\",\"Dialed\")]"};
  server.NotifySubscribers(L"onUsbConnected", {});
  server.NotifySubscribers(L"onIncomingPhoneCall", {L"5551234", L"Alice"});
  server.NotifySubscribers(L"onHookOff", {});
  server.NotifySubscribers(L"onPhoneRecordStop", {L"123", L"Dialed"});
  // The silent subscriber still holds its first event (it reaches it on a thread of its own, in
  // its time): the others have all of theirs.
  ASSERT_TRUE(
      PumpUntil([&] { return first.texts().size() == 4 && second.texts().size() == 4 && !silent.texts().empty(); }));
  EXPECT_EQ(first.texts(), expected);
  EXPECT_EQ(second.texts(), expected);
  // The next event waits until the one before it is answered, so the silent service has seen only
  // the first of the four.
  EXPECT_EQ(silent.texts(), std::vector<std::string>{expected[0]});

  // A subscriber whose service ends is dropped; the others stay.
  second.End();
  ASSERT_TRUE(PumpUntil([&] { return server.subscriberCount() == 2; }));
  silent.Release();
  server.Stop();
  EXPECT_EQ(server.subscriberCount(), 0u);
}

TEST_F(DdeServerTest, ASubscribeToAServiceNobodyServesAddsNoSubscriber) {
  ASSERT_TRUE(server.Start());
  // The reply is ok although no such service exists; the failed connection shows only in the
  // subscriber count.
  EXPECT_EQ(server.RunCommand({L"subscribe", {L"test.nobody"}}), L"ok");
  ASSERT_TRUE(PumpUntil([&] { return server.subscriberCount() == 0; }));
  server.NotifySubscribers(L"onHookOff", {});  // nobody to send to
}

// Subscriptions cost no thread each, a service subscribes once however often it asks, and only so
// many services subscribe at once: a subscribe over that is not processed.
TEST_F(DdeServerTest, SubscriptionsAreCappedAndShareOneSenderThread) {
  ASSERT_TRUE(server.Start());
  std::vector<std::unique_ptr<SubscriberService>> services;
  // The <= makes one service more than the limit, and that last one is used to go over it.
  for (std::size_t i = 0; i <= DdeServer::kMaxSubscribers; ++i)
    services.push_back(std::make_unique<SubscriberService>("test.s" + std::to_string(i)));
  // Counted after the services have started and before the first subscribe, so the services' own
  // threads do not blur the comparison.
  const std::size_t threads = lindro::test::ProcessThreadCount();

  for (int again = 0; again < 3000; ++again) EXPECT_EQ(server.RunCommand({L"subscribe", {L"test.s0"}}), L"ok");
  EXPECT_EQ(server.subscriberCount(), 1u);
  // Starts at 1, since test.s0 is already subscribed and holds one of the places.
  for (std::size_t i = 1; i < DdeServer::kMaxSubscribers; ++i)
    EXPECT_EQ(server.RunCommand({L"subscribe", {AnsiToWide(services[i]->name())}}), L"ok");
  EXPECT_EQ(server.subscriberCount(), DdeServer::kMaxSubscribers);
  const std::string last = services.back()->name();
  // Sent as a transaction, so that the refusal is seen the way a client sees it.
  EXPECT_EQ(Transact(dde::TransactionType::kExecute, "[subscribe(\"" + last + "\")]"), dde::Status::kNotProcessed);
  EXPECT_EQ(server.subscriberCount(), DdeServer::kMaxSubscribers);
  EXPECT_EQ(lindro::test::ProcessThreadsNamed(dde::Broadcaster::kSenderThreadName), 1u);
  // Not a thread a subscriber, whatever threads the process's other parts start or end meanwhile.
  EXPECT_LT(lindro::test::ProcessThreadCount(), threads + DdeServer::kMaxSubscribers / 2);

  server.NotifySubscribers(L"onHookOff", {});
  for (std::size_t i = 0; i < DdeServer::kMaxSubscribers; ++i)
    ASSERT_TRUE(PumpUntil([&] { return services[i]->texts() == std::vector<std::string>{"[onHookOff]"}; }))
        << services[i]->name();
  // Checked last, when the accepted services have all had the event and the refused one would have
  // had its chance too.
  EXPECT_TRUE(services.back()->texts().empty());
  server.Stop();
}

TEST_F(DdeServerTest, TheIntegrationLibraryInBothBuildsDrivesThePhoneAndHearsItsEvents) {
  // Points at a path with no program behind it, so that the client has only the test's own server
  // to talk to.
  lindro::test::ScopedEnv program("LINDRO_PROGRAM", (scratch / "no-program").string());
  ASSERT_TRUE(server.Start());
  // With the device active the dial below goes out at once and is not held back.
  server.OnPhoneEvent(L"onUsbConnected", {});
  // The fake phone reports back while the command is still being carried out, so each command
  // yields an event for the client that gave it.
  logic.onHookOff = [&] { server.OnPhoneEvent(L"onHookOff", {}); };
  onDial = [&](const std::string& number) {
    server.OnPhoneEvent(L"onIncomingPhoneCall", {AnsiToWide(number), L"Al \"x\" Bo"});
  };
  for (const char* client : {LINDRO_API_CLIENT_NARROW, LINDRO_API_CLIENT_WIDE}) {
    dialled.clear();
    std::string output;
    // The client waits for the server's answers, so the server has to be served while the process
    // runs.
    const int status = WhileServing([&] {
      return lindro::test::RunProcess({client, "observe", "hookoff", "dial", "Bob", "5557788", "events", "2"}, &output);
    });
    EXPECT_EQ(status, 0) << client;
    // The quotes in the name Al "x" Bo arrive as apostrophes, which keeps the event at two
    // arguments.
    EXPECT_EQ(output,
              "observe 0\nhookoff 0\ndial 0\nevent 1 onHookOff\nevent 3 onIncomingPhoneCall|5557788|Al 'x' Bo\n")
        << client;
    EXPECT_EQ(dialled, std::vector<std::string>{"5557788"}) << client;
    // The client has ended, and with it its subscription.
    ASSERT_TRUE(PumpUntil([&] { return server.subscriberCount() == 0; })) << client;
  }
}

// A subscriber that answers nothing for a while (its process stopped) falls behind: with 256 events
// waiting for it the program drops it, and the integration library, told by the end of that
// conversation, subscribes again at its next command.
TEST_F(DdeServerTest, ASubscriberDroppedForFallingBehindIsSubscribedAgainAtItsNextCommand) {
  lindro::test::ScopedEnv program("LINDRO_PROGRAM", (scratch / "no-program").string());
  ASSERT_TRUE(server.Start());
  server.OnPhoneEvent(L"onUsbConnected", {});
  logic.onHookOff = [&] { server.OnPhoneEvent(L"onHookOff", {}); };
  // The client runs alongside the test, so its output goes to a file that can be read once it has
  // stopped or ended.
  const fs::path output = scratch / "client.out";
  lindro::test::ChildProcess client(
      {LINDRO_API_CLIENT_NARROW, "observe", "events", "1", "stop", "hookoff", "await", "onHookOff"}, {},
      lindro::test::ErrorOutput::kShared, output);
  // The event below would have no receiver if it were sent before the subscription is in place.
  ASSERT_TRUE(PumpUntil([&] { return server.subscriberCount() == 1; }));
  server.NotifySubscribers(L"onHandFree", {});
  int status = 0;
  // WUNTRACED makes waitpid report a stopped child as well as an ended one. WNOHANG makes it
  // return 0 while there is nothing to report, so the pumping goes on.
  ASSERT_TRUE(PumpUntil([&] { return ::waitpid(client.pid(), &status, WUNTRACED | WNOHANG) == client.pid(); }));
  ASSERT_TRUE(WIFSTOPPED(status)) << lindro::test::ReadFileBytes(output);

  // One event is sent and waits for its answer, the bound's worth wait behind it, the next is one
  // too many.
  for (std::size_t i = 0; i < dde::BroadcastLimits{}.maxWaiting + 2; ++i) server.NotifySubscribers(L"onBusy", {});
  ASSERT_TRUE(PumpUntil([&] { return server.subscriberCount() == 0; }));

  // Awake again, the client runs hookoff. The await after it can succeed only if that command
  // subscribed the client anew, as the server had no subscriber left.
  client.Signal(SIGCONT);
  // A wait of zero only asks whether the client has ended; a longer one would keep this thread
  // from serving it.
  ASSERT_TRUE(PumpUntil([&] { return client.Wait(std::chrono::milliseconds(0)).has_value(); }));
  EXPECT_TRUE(lindro::test::ExitedWith(client.Wait(std::chrono::milliseconds(0)), 0));
  const std::string said = lindro::test::ReadFileBytes(output);
  // Only the start and the end of the output are compared. What the client prints between hookoff
  // and the last line is left open.
  EXPECT_EQ(said.substr(0, said.find("hookoff 0\n")), "observe 0\nevent 1 onHandFree\nstop\n");
  EXPECT_TRUE(said.ends_with("\nawait onHookOff ok\n")) << said;
}

// What fgets leaves after a number typed or read from a file: the line end goes, the number is dialled.
TEST_F(DdeServerTest, ANumberEndingInALineEndIsDialledWithoutIt) {
  lindro::test::ScopedEnv program("LINDRO_PROGRAM", (scratch / "no-program").string());
  ASSERT_TRUE(server.Start());
  server.OnPhoneEvent(L"onUsbConnected", {});
  for (const char* client : {LINDRO_API_CLIENT_NARROW, LINDRO_API_CLIENT_WIDE}) {
    for (const char* number : {"555\n", "555\r\n"}) {
      dialled.clear();
      std::string output;
      const int status = WhileServing([&] {
        return lindro::test::RunProcess({client, "dial", "Bob", number}, &output);
      });
      EXPECT_EQ(status, 0) << client;
      EXPECT_EQ(output, "dial 0\n") << client;
      EXPECT_EQ(dialled, std::vector<std::string>{"555"}) << client;
    }
  }
}

// The adapter's uploaded call records become call-log entries and events.
class DriverEventTest : public ::testing::Test {
 protected:
  DriverEventTest() {
    targets.notify = [this](const std::wstring& name, const Args& arguments) { sent.push_back({name, arguments}); };
    targets.callLog = &log;
    targets.callLogEvents = &events;
    targets.refreshStatusTexts = [this] { ++refreshes; };
    // Keeps the address of each entry announced, to be compared with the entry in the log.
    updated = events.Updated.connect([this](const CallRegister* entry) { updates.push_back(entry); });
  }

  // Builds the event for one uploaded record. Kind 0 is an unanswered call, 1 an answered one and
  // 2 a dialled one; 3 is refused.
  static Logic::Phone::Driver::Event Upload(int32_t kind, const std::string& number) {
    Logic::Phone::Driver::Event event(Logic::Phone::Driver::EventCallRegisterUpload, false);
    event.uploadKind = kind;
    event.number = number;
    event.dateTime = {2023, 5, 6, 7, 8, 9};
    return event;
  }

  lindro::test::IsolatedFolders folders;
  CallRegisterEvents events;
  DataStore store;
  // Built from the events and the store, so both have to be declared above it.
  CallRegisterManager log{events, store};
  DriverEventTargets targets;
  std::vector<std::pair<std::wstring, Args>> sent;
  std::vector<const CallRegister*> updates;
  // Declared after the updates list, so it disconnects before that list is destroyed.
  boost::signals2::scoped_connection updated;
  int refreshes = 0;
};

TEST_F(DriverEventTest, AnUploadedRecordIsLoggedWithTheAdaptersTimeAndAnnounced) {
  ASSERT_TRUE(HandleDriverEvent(Upload(2, "123"), targets));
  ASSERT_EQ(log.Entries().size(), 1u);
  // The reference is used only until the next upload adds to the log.
  const CallRegister& entry = log.Entries().back();
  EXPECT_EQ(entry.type, kCallDialed);
  EXPECT_EQ(entry.Number(), "123");
  DateTimeInfo expected;
  expected.year = 2023, expected.month = 5, expected.day = 6, expected.hour = 7, expected.minute = 8,
  expected.second = 9;
  // The upload carries no weekday, so it has to be worked out from the date. Days count from
  // Sunday as 1, which makes 6 May 2023 a 7.
  expected.weekday = 7;  // a Saturday
  EXPECT_EQ(entry.time, expected);
  EXPECT_EQ(updates, std::vector<const CallRegister*>{&entry});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::pair<std::wstring, Args>{L"onPhoneRecordStop", {L"123", L"Dialed"}}));

  ASSERT_TRUE(HandleDriverEvent(Upload(0, "456"), targets));
  ASSERT_TRUE(HandleDriverEvent(Upload(1, "789"), targets));
  EXPECT_EQ(sent[1].second, (Args{L"456", L"Unanswered"}));
  EXPECT_EQ(sent[2].second, (Args{L"789", L"Answered"}));

  // An unknown kind is reported as not handled and leaves the log at its three entries.
  EXPECT_FALSE(HandleDriverEvent(Upload(3, "1"), targets));
  EXPECT_EQ(log.Entries().size(), 3u);
}

TEST_F(DriverEventTest, PeerHangUpSendsBusyAndTheUploadsEndRefreshesTheStatus) {
  EXPECT_TRUE(HandleDriverEvent(Logic::Phone::Driver::Event(Logic::Phone::Driver::EventPeerHangUp, false), targets));
  EXPECT_EQ(sent, (std::vector<std::pair<std::wstring, Args>>{{L"onBusy", {}}}));
  EXPECT_TRUE(
      HandleDriverEvent(Logic::Phone::Driver::Event(Logic::Phone::Driver::EventCallRegisterUploadEnd, false), targets));
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(HandleDriverEvent(Logic::Phone::Driver::Event(Logic::Phone::Driver::EventIncomingRing, false), targets));
  // Still one event: neither the end of the upload nor the unhandled ring sends anything to
  // subscribers.
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
