/*
 * Exercises the DDE replacement over real Unix sockets: the server, the client conversation, the
 * broadcaster and the watch for a service. A typical test isolates the runtime folder, starts a
 * server with a Recorder's callbacks, opens a conversation and compares the statuses the client
 * got with what the Recorder saw. Where the order of steps or the bytes on the wire matter,
 * ManualServer runs the server on the test's own thread and RawConnect() talks to it without the
 * client class. The callbacks keep a pointer to their Recorder, so it has to be built before its
 * server and outlive it.
 */
#include "platform/ddelite/ddelite.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ddelite/wire.h"
#include "platform/runtime/runtime_dir.h"
#include "support/recording_dde_service.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace dde = platform::ddelite;
using lindro::test::IsolatedFolders;
using platform::runtime::UniqueFd;
using namespace std::chrono_literals;

namespace {

// Owns copies of a transaction's texts, so a test can still read them after the callback has
// returned.
struct Seen {
  dde::TransactionType type;
  std::string topic, item, data;
};

// Records what a server is sent, from whichever thread serves it.
struct Recorder {
  // Guards the three lists below: the callbacks fill them on the serving thread while the test
  // reads them on its own.
  std::mutex mutex;
  std::vector<Seen> seen;
  std::vector<dde::ConversationId> connected;
  std::vector<dde::ConversationId> disconnected;

  // Without an `answer`, data "refuse" gets NotProcessed and everything else an Ack that carries
  // the item, so a Request for "answer me" returns "answer me". The transaction is recorded first
  // in either case, so refused ones are seen too.
  dde::ServerCallbacks Callbacks(std::function<dde::Reply(const dde::Transaction&)> answer = {}) {
    dde::ServerCallbacks callbacks;
    callbacks.acceptConnect = [](std::string_view topic) { return topic == "Server"; };
    callbacks.transaction = [this, answer](const dde::Transaction& t) {
      {
        // The lock is dropped before `answer` runs, because some tests block in it on purpose and
        // Take() must not have to wait for them.
        std::lock_guard lock(mutex);
        seen.push_back({t.type, std::string(t.topic), std::string(t.item), std::string(t.data)});
      }
      if (answer) return answer(t);
      return t.data == "refuse" ? dde::Reply::NotProcessed() : dde::Reply::Ack(std::string(t.item));
    };
    callbacks.connected = [this](dde::ConversationId id) {
      std::lock_guard lock(mutex);
      connected.push_back(id);
    };
    callbacks.disconnected = [this](dde::ConversationId id) {
      std::lock_guard lock(mutex);
      disconnected.push_back(id);
    };
    return callbacks;
  }
  std::vector<Seen> Take() {
    std::lock_guard lock(mutex);
    // Leaves the list empty, so a later Take() returns only what came in between.
    return std::exchange(seen, {});
  }
};

// Returns null after a recorded failure, since a function with a result cannot use ASSERT; callers
// check the pointer before they use it.
std::unique_ptr<dde::Conversation> Open(std::string_view service = "Lindro", std::string_view topic = "Server") {
  std::error_code error;
  auto conversation = dde::Conversation::Connect(service, topic, error);
  EXPECT_TRUE(conversation) << error.message();
  return conversation;
}

// Connects without saying hello, so a test decides itself what goes over the wire. SOCK_SEQPACKET
// keeps packet boundaries: one send is one packet for the server. A failed connect gives back an
// empty descriptor.
UniqueFd RawConnect(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte less than the array is copied into the zeroed address, so the path stays terminated
  // even if it is cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.Reset();
  return fd;
}

// What the server sends next on a raw connection: a packet, or "" when it closed. Bounded wait.
std::string NextPacket(int fd) {
  pollfd in{fd, POLLIN, 0};
  // A time-out gets a text of its own, so that it is not mistaken for a closed connection, which
  // reads as "".
  if (::poll(&in, 1, lindro::test::kEventDeadlineMs) != 1) return "(nothing)";
  char buffer[256];
  ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  return n <= 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

TEST(DdeNames, ObserverServiceAndSocketFileNames) {
  IsolatedFolders folders;
  EXPECT_EQ(dde::ObserverServiceName(0x1a2b), "LindroObserver.1a2b");
  // The name is lowercased for the file, which is how "Lindro" and "LINDRO" come to mean the same
  // service.
  EXPECT_EQ(dde::ServicePath("Lindro"), folders.runtime() / "dde-lindro");
  EXPECT_EQ(dde::ServicePath("LindroObserver.1A2B"), folders.runtime() / "dde-lindroobserver.1a2b");
  // A name from outside never leaves the runtime folder.
  EXPECT_EQ(dde::ServicePath("../x y"), folders.runtime() / "dde-..%2Fx%20y");
  // Neither an empty name nor one of 256 characters gives a path: both throw instead of being cut
  // or replaced.
  EXPECT_THROW(dde::ServicePath(""), std::system_error);
  EXPECT_THROW(dde::ServicePath(std::string(256, 'a')), std::system_error);
}

TEST(DdeService, CarriesExecutePokeAndRequestBetweenTwoEnds) {
  IsolatedFolders folders;
  Recorder recorder;
  dde::ServerThread server("Lindro", recorder.Callbacks());
  struct stat st {};
  // lstat does not follow a link, so this proves that the path itself is the socket. The modes
  // below keep both the socket (0600) and its folder (0700) to the owner.
  ASSERT_EQ(::lstat(server.path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folders.runtime().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Service names compare without regard to case, as DDE names do.
  auto conversation = Open("LINDRO", "Server");
  ASSERT_TRUE(conversation);
  // The explicit length keeps the NUL in the middle. The literal has 11 characters, so 12 also
  // takes in its terminating NUL: the data must arrive with a NUL inside, a byte 0xff and a NUL at
  // the end.
  const std::string binary("[x(\"a\0b\")]\xff", 12);
  EXPECT_EQ(conversation->Execute("[hookoff()]").status, dde::Status::kAcknowledged);
  EXPECT_EQ(conversation->Execute(binary).status, dde::Status::kAcknowledged);
  EXPECT_EQ(conversation->Execute("refuse").status, dde::Status::kNotProcessed);
  EXPECT_EQ(conversation->Poke("item", "poked").status, dde::Status::kAcknowledged);
  dde::Result answer = conversation->Request("answer me", 1);
  EXPECT_EQ(answer.status, dde::Status::kAcknowledged);
  EXPECT_EQ(answer.data, "answer me");
  // The longest data allowed goes through, and one byte more is answered with kNotProcessed.
  EXPECT_EQ(conversation->Execute(std::string(dde::kMaxDataLength, 'x')).status, dde::Status::kAcknowledged);
  EXPECT_EQ(conversation->Execute(std::string(dde::kMaxDataLength + 1, 'x')).status, dde::Status::kNotProcessed);

  auto seen = recorder.Take();
  // Seven transactions were sent and six arrived: the one over the limit never reached the
  // callback, while the refused one did and is seen[2].
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].type, dde::TransactionType::kExecute);
  EXPECT_EQ(seen[0].topic, "Server");
  EXPECT_EQ(seen[0].data, "[hookoff()]");
  EXPECT_EQ(seen[1].data, binary);
  EXPECT_EQ(seen[3].type, dde::TransactionType::kPoke);
  EXPECT_EQ(seen[3].item, "item");
  EXPECT_EQ(seen[3].data, "poked");
  EXPECT_EQ(seen[4].type, dde::TransactionType::kRequest);
  EXPECT_EQ(seen[5].data.size(), dde::kMaxDataLength);
}

TEST(DdeService, AnswersAtMostTheLongestDataAClientTakes) {
  IsolatedFolders folders;
  Recorder recorder;
  dde::ServerThread server("Lindro", recorder.Callbacks([](const dde::Transaction& t) {
    // The item chooses the size: "longest" gets exactly the limit, "too long" one byte more. The
    // second must fail as a single transaction and leave the conversation open.
    return dde::Reply::Ack(std::string(dde::kMaxDataLength + (t.item == "too long" ? 1 : 0), 'x'));
  }));
  auto conversation = Open();
  ASSERT_TRUE(conversation);
  EXPECT_EQ(conversation->Request("longest", 1).data.size(), dde::kMaxDataLength);
  EXPECT_EQ(conversation->Request("too long", 1).status, dde::Status::kNotProcessed);
  EXPECT_TRUE(conversation->IsConnected());
}

TEST(DdeService, RefusesAnUnknownTopicAndFailsFastWithoutAServer) {
  IsolatedFolders folders;
  std::error_code error;
  EXPECT_FALSE(dde::Conversation::Connect("Lindro", "Server", error));
  // Without a server there is no socket file, so the connect fails at once. A refused topic below
  // gives a different error, which lets a caller tell "not running" from "not wanted".
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);

  Recorder recorder;
  dde::ServerThread server("Lindro", recorder.Callbacks());
  // The Recorder's acceptConnect takes only the topic "Server". The Open() afterwards shows that a
  // refusal does not disturb the server.
  EXPECT_FALSE(dde::Conversation::Connect("Lindro", "System", error));
  EXPECT_EQ(error, std::errc::connection_refused);
  EXPECT_TRUE(Open());
}

TEST(DdeService, AnAnswerAfterTheTimeOutIsDiscarded) {
  IsolatedFolders folders;
  Recorder recorder;
  std::promise<void> release;
  // Shared because the callback is stored in a std::function, which needs a copyable target; a
  // plain std::future cannot be copied.
  std::shared_future<void> released = release.get_future().share();
  dde::ServerThread server("Lindro", recorder.Callbacks([released](const dde::Transaction& t) {
    if (t.item == "slow") released.wait();
    return dde::Reply::Ack(std::string(t.item));
  }));
  auto conversation = Open();
  ASSERT_TRUE(conversation);
  // The server is still inside the callback when the 50 ms are over. Its answer "slow" is sent
  // only after release, when the client may already be waiting for "next", so a client that took
  // the first answer to arrive would return the wrong data.
  EXPECT_EQ(conversation->Request("slow", 1, 50ms).status, dde::Status::kTimedOut);
  release.set_value();
  dde::Result next = conversation->Request("next", 1);
  EXPECT_EQ(next.status, dde::Status::kAcknowledged);
  EXPECT_EQ(next.data, "next");
  EXPECT_TRUE(conversation->IsConnected());
}

TEST(DdeService, BothEndsNoticeTheOtherGoing) {
  IsolatedFolders folders;
  Recorder recorder;
  std::promise<dde::ConversationId> gone;
  auto callbacks = recorder.Callbacks();
  // Replaces the Recorder's own handler, so recorder.disconnected stays empty in this test.
  callbacks.disconnected = [&gone](dde::ConversationId id) { gone.set_value(id); };
  auto server = std::make_unique<dde::ServerThread>("Lindro", callbacks);

  auto leaving = Open();
  ASSERT_TRUE(leaving);
  ASSERT_TRUE(leaving->Execute("hello").ok());
  leaving->Disconnect();
  // The promise may have been fulfilled before this line; a future taken afterwards still gets the
  // value.
  auto goneFuture = gone.get_future();
  ASSERT_EQ(goneFuture.wait_for(lindro::test::kEventDeadline), std::future_status::ready);
  EXPECT_NE(goneFuture.get(), 0u);
  // After its own Disconnect() the object stays usable and reports the state instead of sending.
  EXPECT_EQ(leaving->Execute("again").status, dde::Status::kDisconnected);

  auto staying = Open();
  ASSERT_TRUE(staying);
  EXPECT_TRUE(staying->IsConnected());
  // Copied, because the server that owns the path is destroyed on the next line and the file is
  // looked up after that.
  fs::path path = server->path();
  // Destroying the server must both remove the socket file and close the conversations still open.
  server.reset();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(staying->IsConnected());
  EXPECT_EQ(staying->Execute("[hangup()]").status, dde::Status::kDisconnected);
}

// A client of the service asks whether a conversation has ended: once the service thread caught
// up, one that ended before the question has been told, also while the thread was busy with
// another.
TEST(DdeService, CatchingUpTellsOfEveryConversationThatEndedBefore) {
  IsolatedFolders folders;
  Recorder recorder;
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false, released = false;
  dde::ServerThread server("Lindro", recorder.Callbacks([&](const dde::Transaction&) {
    std::unique_lock lock(mutex);
    holding = true;
    changed.notify_all();
    // Blocks the service thread inside a transaction. One condition variable serves both
    // directions, `holding` towards the test and `released` towards the callback, so each side
    // waits with its own predicate.
    changed.wait(lock, [&] { return released; });
    return dde::Reply::Ack();
  }));
  // True if `opened` conversations began and `ended` of them ended, in the order they began.
  // Told(3, 2) thus means that the first two are over and the third, `busy`, is not.
  auto Told = [&recorder](std::size_t opened, std::size_t ended) {
    std::lock_guard lock(recorder.mutex);
    return recorder.connected.size() == opened &&
           std::equal(recorder.disconnected.begin(), recorder.disconnected.end(), recorder.connected.begin()) &&
           recorder.disconnected.size() == ended;
  };
  auto first = Open();
  ASSERT_TRUE(first);
  first->Disconnect();
  server.CatchUp();
  EXPECT_TRUE(Told(1, 1));

  auto second = Open();
  auto busy = Open();
  ASSERT_TRUE(second && busy);
  // Execute() blocks until the held callback answers, so it needs a thread of its own. The 60 s
  // keep it from timing out while the test goes through its steps.
  auto held = std::async(std::launch::async, [&] { return busy->Execute("hold", 60s).status; });
  {
    std::unique_lock lock(mutex);
    // Only when the callback is known to hold the service thread does the Disconnect() below
    // happen while that thread is busy.
    ASSERT_TRUE(changed.wait_for(lock, lindro::test::kEventDeadline, [&] { return holding; }));
  }
  second->Disconnect();
  // Called from another thread, so that this one stays free to release the callback the service
  // thread is held in.
  auto caughtUp = std::async(std::launch::async, [&] { server.CatchUp(); });
  {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  ASSERT_EQ(caughtUp.wait_for(lindro::test::kEventDeadline), std::future_status::ready);
  EXPECT_TRUE(Told(3, 2));
  EXPECT_EQ(held.get(), dde::Status::kAcknowledged);
}

TEST(DdeService, RunsOnAnEventLoopThroughItsDescriptor) {
  IsolatedFolders folders;
  Recorder recorder;
  dde::Server server("Lindro", recorder.Callbacks());
  UniqueFd done(::eventfd(0, EFD_CLOEXEC));
  // Starts as a failure, so a client that never connects fails the check at the end. The client
  // thread writes it and it is read only after join().
  dde::Status status = dde::Status::kDisconnected;
  std::thread client([&] {
    std::error_code error;
    if (auto conversation = dde::Conversation::Connect("Lindro", "Server", error))
      status = conversation->Execute("[answer()]", lindro::test::kEventDeadline).status;
    // An eventfd takes a write of eight bytes. It is signalled whether or not the connect worked,
    // so the loop below ends either way.
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(done.get(), &one, sizeof one);
  });
  // The loop of the program's side: wait on the descriptor, then dispatch.
  for (;;) {
    pollfd fds[2] = {{server.fd(), POLLIN, 0}, {done.get(), POLLIN, 0}};
    if (::poll(fds, 2, lindro::test::kEventDeadlineMs) < 1) {
      ADD_FAILURE() << "no activity on the server's descriptor";
      break;  // the client then times out, and is joined
    }
    // Served before `done` is looked at, so activity reported in the same poll is not skipped by
    // the break.
    if (fds[0].revents) server.Dispatch();
    if (fds[1].revents) break;
  }
  client.join();
  EXPECT_EQ(status, dde::Status::kAcknowledged);
  ASSERT_EQ(recorder.Take().size(), 1u);
}

TEST(DdeService, ALiveNameIsRefusedAndALeftoverSocketReplaced) {
  IsolatedFolders folders;
  Recorder recorder;
  dde::ServerThread live("Lindro", recorder.Callbacks());
  try {
    // Differs only in case and therefore maps to the same socket file. The Open() after the catch
    // shows that the failed attempt left the live server's socket in place.
    dde::Server second("LINDRO", recorder.Callbacks());
    ADD_FAILURE() << "a second server took a live name";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::address_in_use);
  }
  EXPECT_TRUE(Open());

  // A socket file whose server died without removing it.
  fs::path leftover = dde::ServicePath("LindroObserver.7");
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, leftover.c_str(), sizeof address.sun_path - 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
    // Bound and then closed at the end of the block: closing a Unix socket does not remove its
    // file, so the name stays with nobody behind it.
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ASSERT_TRUE(fs::exists(leftover));
  dde::ServerThread replacement("LindroObserver.7", recorder.Callbacks());
  EXPECT_TRUE(Open("LindroObserver.7"));
  // Nothing is left under a staging name.
  for (const auto& entry : fs::directory_iterator(folders.runtime()))
    EXPECT_THAT(entry.path().filename().string(), ::testing::StartsWith("dde-"));
}

TEST(DdeService, ClosesAConversationThatBreaksTheProtocolAndServesOthers) {
  IsolatedFolders folders;
  Recorder recorder;
  dde::ServerThread server("Lindro", recorder.Callbacks());
  // A packet that begins with byte 4, a lone byte 9, and a hello built by the wire code but for
  // another service. Each uses a fresh connection, and the server may either close it or refuse
  // first.
  for (const std::string& bad :
       {std::string("\x04garbage"), std::string("\x09"), dde::wire::Hello("Other", "Server")}) {
    UniqueFd raw = RawConnect(server.path());
    ASSERT_TRUE(raw);
    ASSERT_EQ(::send(raw.get(), bad.data(), bad.size(), 0), static_cast<ssize_t>(bad.size()));
    std::string answer = NextPacket(raw.get());
    EXPECT_TRUE(answer.empty() || answer == dde::wire::Refuse()) << answer;
  }
  auto conversation = Open();
  ASSERT_TRUE(conversation);
  EXPECT_TRUE(conversation->Execute("[hookoff()]").ok());
  // Only the proper client's transaction was recorded, so none of the bad packets got as far as
  // the callback.
  EXPECT_EQ(recorder.Take().size(), 1u);
}

TEST(DdeService, RefusesAPeerRunningAsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  IsolatedFolders folders;
  // Atomic because the service thread counts while the test reads.
  std::atomic<int> connects{0};
  dde::ServerCallbacks callbacks;
  callbacks.acceptConnect = [&connects](std::string_view) {
    ++connects;
    return true;
  };
  callbacks.transaction = [](const dde::Transaction&) { return dde::Reply::Ack(); };
  dde::ServerThread server("Lindro", callbacks);

  // Open every door on the way, so that only the peer check stands between the other user and
  // the service.
  fs::path root = folders.runtime().parent_path();
  ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(folders.runtime().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(server.path().c_str(), 0666), 0);
  // Both texts are made before the fork. The service thread does not exist in the child, and a
  // lock it held at that moment, such as the allocator's, would never be released there; the child
  // therefore keeps to plain system calls.
  const std::string hello = dde::wire::Hello("Lindro", "Server");
  const std::string path = server.path().string();

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid the child would no longer be allowed to change
    // it. _exit leaves without running the test program's exit handlers a second time. Codes: 77
    // cannot switch user, 78 cannot connect, 0 turned away, 1 got an answer, 2 nothing happened in
    // time.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(78);
    // A send that fails means the server has closed already, which counts as turned away.
    // MSG_NOSIGNAL turns the SIGPIPE into an error, so the child still exits with a code.
    if (::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) ::_exit(0);
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, lindro::test::kEventDeadlineMs) != 1) ::_exit(2);
    char buffer[16];
    ::_exit(::recv(fd, buffer, sizeof buffer, 0) <= 0 ? 0 : 1);  // closed without an answer
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(folders.runtime().c_str(), 0700);
  ::chmod(root.c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot switch a child to uid 65534 here";
  if (WEXITSTATUS(status) == 78) GTEST_SKIP() << "uid 65534 cannot reach the socket here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user was served";
  // The peer has to be rejected before acceptConnect is asked, not by its answer.
  EXPECT_EQ(connects.load(), 0);
  // The owner is still served.
  auto conversation = Open();
  ASSERT_TRUE(conversation);
  EXPECT_EQ(connects.load(), 1);
}

// A server run on the test's own thread: Pump() serves what is ready now.
struct ManualServer {
  explicit ManualServer(dde::ServerLimits limits) : server("Lindro", recorder.Callbacks(), limits) {}
  // The poll does not wait, so this returns as soon as the server has nothing left to do, and the
  // state can then be checked without races.
  void Pump() {
    pollfd ready{server.fd(), POLLIN, 0};
    while (::poll(&ready, 1, 0) == 1) server.Dispatch();
  }
  // A raw connection, greeted when asked; served as far as it goes now.
  UniqueFd Connect(bool greet) {
    // Works on a single thread because the connect completes once it is in the listening socket's
    // backlog; the server takes it up in Pump().
    UniqueFd fd = RawConnect(server.path());
    EXPECT_TRUE(fd);
    if (greet) {
      const std::string hello = dde::wire::Hello("Lindro", "Server");
      EXPECT_EQ(::send(fd.get(), hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
    }
    Pump();
    return fd;
  }
  // Declared before the server, because members are built in this order and the server's callbacks
  // point into the recorder.
  Recorder recorder;
  dde::Server server;
};

// Whether the server has closed its end of a raw connection (what was sent before is read first).
bool ClosedByServer(int fd) {
  for (;;) {
    pollfd in{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&in, 1, 0) != 1) return false;
    char buffer[256];
    if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return true;
  }
}

TEST(DdeServiceLimits, ANewcomerTakesThePlaceOfTheOldestSilentConnectionButNeverOfAConversation) {
  IsolatedFolders folders;
  // At most three connections, and an hour to say hello, so that only the limit can close one
  // here.
  ManualServer manual({3, std::chrono::hours(1)});
  UniqueFd talking = manual.Connect(true);
  EXPECT_EQ(NextPacket(talking.get()), dde::wire::Accept());
  std::vector<UniqueFd> silent;
  for (int i = 0; i < 2; ++i) silent.push_back(manual.Connect(false));
  EXPECT_EQ(manual.server.conversationCount(), 3u);

  // Over the limit: each newcomer closes the oldest that has not said hello.
  for (int i = 0; i < 5; ++i) {
    silent.push_back(manual.Connect(false));
    EXPECT_EQ(manual.server.conversationCount(), 3u);
  }
  // Seven silent connections were made and there is room for two beside the conversation: numbers
  // 0 to 4 were pushed out in the order they came, 5 and 6 remain.
  for (std::size_t i = 0; i < silent.size(); ++i) EXPECT_EQ(ClosedByServer(silent[i].get()), i < 5) << i;
  EXPECT_EQ(manual.server.turnedAway(), 5u);

  // Once every connection held has said hello, a newcomer is closed at once.
  for (std::size_t i = 5; i < silent.size(); ++i) {
    const std::string hello = dde::wire::Hello("Lindro", "Server");
    ASSERT_EQ(::send(silent[i].get(), hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
  }
  manual.Pump();
  // It sends its hello before the server has taken it up, and even so is turned away: all three
  // places now belong to conversations.
  UniqueFd late = manual.Connect(true);
  EXPECT_TRUE(ClosedByServer(late.get()));
  EXPECT_EQ(manual.server.turnedAway(), 6u);
  for (int fd : {talking.get(), silent[5].get(), silent[6].get()}) EXPECT_FALSE(ClosedByServer(fd));

  // A conversation that ends makes room again.
  talking.Reset();
  manual.Pump();
  UniqueFd next = manual.Connect(true);
  EXPECT_EQ(NextPacket(next.get()), dde::wire::Accept());
}

TEST(DdeServiceLimits, AConnectionWithoutAHelloIsClosedAtItsDeadline) {
  IsolatedFolders folders;
  // Room for 64 connections, so only the 50 ms deadline can close one.
  ManualServer manual({64, 50ms});
  UniqueFd silent = manual.Connect(false);
  UniqueFd greeted = manual.Connect(true);
  EXPECT_EQ(NextPacket(greeted.get()), dde::wire::Accept());
  // Served as an event loop would: the deadline arrives on the server's descriptor.
  const auto guard = std::chrono::steady_clock::now() + 30s;
  while (!ClosedByServer(silent.get())) {
    ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the connection without a hello stayed";
    // The silent connection is polled too, so its closing ends the wait. Its deadline has to make
    // the server's descriptor ready, as nothing else happens that could.
    pollfd fds[2] = {{manual.server.fd(), POLLIN, 0}, {silent.get(), POLLIN | POLLRDHUP, 0}};
    ASSERT_GE(::poll(fds, 2, 30000), 1);
    if (fds[0].revents) manual.server.Dispatch();
  }
  EXPECT_EQ(manual.server.turnedAway(), 1u);
  EXPECT_FALSE(ClosedByServer(greeted.get()));
  EXPECT_EQ(manual.server.conversationCount(), 1u);
}

// With no descriptor to spare the waiting connection stays in the backlog, and the server's
// descriptor does not stay ready meanwhile (which would keep its loop busy); it is taken once a
// descriptor is free.
TEST(DdeServiceLimits, WithoutADescriptorToSpareTheServerRestsInsteadOfSpinning) {
  IsolatedFolders folders;
  ManualServer manual({64, std::chrono::hours(1)});
  UniqueFd waiting = RawConnect(manual.server.path());
  ASSERT_TRUE(waiting);
  const std::string hello = dde::wire::Hello("Lindro", "Server");
  // Connection and hello both lie in the backlog before the server has accepted anything.
  ASSERT_EQ(::send(waiting.get(), hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));

  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  {
    // The lowest free descriptor is the first the process may not have.
    UniqueFd probe(::dup(0));
    ASSERT_TRUE(probe);
    rlimit tight = original;
    // The limit is one more than the highest number allowed. If 0 to 11 are in use, the probe gets
    // 12, and a limit of 12 leaves none free. Only the soft limit is lowered, so it can be raised
    // again without privileges.
    tight.rlim_cur = static_cast<rlim_t>(probe.get());
    probe.Reset();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  }
  manual.server.Dispatch();
  pollfd ready{manual.server.fd(), POLLIN, 0};
  const int readyNow = ::poll(&ready, 1, 0);
  // Restored before the results are checked, so that a failed check does not leave the process
  // short of descriptors.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
  EXPECT_EQ(readyNow, 0) << "the server stayed ready with nothing it could do";
  EXPECT_EQ(manual.server.conversationCount(), 0u);

  // It takes the connection up on its own once it can.
  const auto guard = std::chrono::steady_clock::now() + 30s;
  while (manual.server.conversationCount() == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the waiting connection was never taken";
    // The client sends nothing more, so the server's descriptor has to become ready by itself.
    ASSERT_EQ(::poll(&ready, 1, 30000), 1);
    manual.server.Dispatch();
  }
  EXPECT_EQ(NextPacket(waiting.get()), dde::wire::Accept());
}

using RecordingService = lindro::test::RecordingDdeService;

// Counts the targets that were reported gone, and wakes whoever waits for it.
struct GoneCounter {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> gone;
  // The callback holds its own copy of the name, but only a pointer to the counter.
  std::function<void()> For(std::string name) {
    return [this, name] {
      std::lock_guard lock(mutex);
      gone.push_back(name);
      changed.notify_all();
    };
  }
  std::vector<std::string> WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    // Returns what there is when the time is up, so the caller's comparison fails instead of the
    // test hanging.
    changed.wait_for(lock, 30s, [&] { return gone.size() >= count; });
    return gone;
  }
};

TEST(DdeBroadcaster, OneThreadSendsEveryTargetItsTextsInOrderWhileASilentOneWaits) {
  IsolatedFolders folders;
  RecordingService silent("test.silent", true), first("test.first"), second("test.second");
  // Counted after the three services are made, so their threads are included and only the
  // broadcaster's can add to it.
  const std::size_t before = lindro::test::ProcessThreadCount();
  dde::Broadcaster broadcaster;
  GoneCounter counter;
  for (const char* name : {"test.silent", "test.first", "test.second"})
    broadcaster.Add(name, "Server", counter.For(name));
  for (int i = 0; i < 40; ++i) broadcaster.Add("test.first", "Server", counter.For("test.first"));
  EXPECT_EQ(lindro::test::ProcessThreadCount(), before + 1) << "one thread, whatever the number of targets";
  // Three targets plus forty more of "test.first", which makes 41 for that service: the same
  // service and topic added again are not merged.
  EXPECT_EQ(broadcaster.targetCount(), 43u);

  const std::vector<std::string> texts = {"[a]", "[b]", "[c]"};
  for (const std::string& text : texts) broadcaster.SendToAll(text);
  EXPECT_EQ(second.WaitFor(3), texts);
  // The first service is 41 targets: each of them sends all three, each in order.
  const std::vector<std::string> many = first.WaitFor(41 * 3);
  ASSERT_EQ(many.size(), 41u * 3);
  // The texts of the 41 conversations may interleave, so the order over all is not checked; 41
  // times "[c]" means that each got as far as its last text.
  EXPECT_EQ(std::count(many.begin(), many.end(), "[c]"), 41);
  // The silent one took the first text and, its answer held, no other (it records on its own thread).
  EXPECT_EQ(silent.WaitFor(1), std::vector<std::string>{"[a]"});
  silent.Release();
  EXPECT_EQ(silent.WaitFor(3), texts);
  EXPECT_TRUE(counter.gone.empty());
}

TEST(DdeBroadcaster, ATargetThatCannotBeReachedEndsOrFallsBehindIsDroppedAndTold) {
  IsolatedFolders folders;
  RecordingService ending("test.ending"), held("test.held", true), removed("test.removed");
  // Long enough that the held answer never times out on a busy machine.
  dde::Broadcaster broadcaster({60s, 2});
  GoneCounter counter;
  broadcaster.Add("test.nobody", "Server", counter.For("test.nobody"));
  EXPECT_EQ(counter.WaitFor(1), std::vector<std::string>{"test.nobody"});

  broadcaster.Add("test.ending", "Server", counter.For("test.ending"));
  broadcaster.Add("test.held", "Server", counter.For("test.held"));
  const auto removedId = broadcaster.Add("test.removed", "Server", counter.For("test.removed"));
  broadcaster.SendToAll("[one]");
  EXPECT_EQ(ending.WaitFor(1).size(), 1u);
  // The held service must have taken "[one]" before more is sent: it is then the text in progress,
  // "[two]" and "[three]" fill the queue of two, and "[four]" is too many.
  EXPECT_EQ(held.WaitFor(1).size(), 1u);
  EXPECT_EQ(removed.WaitFor(1).size(), 1u);
  broadcaster.Remove(removedId);
  ending.End();
  // Waiting for each report before causing the next fixes their order, so back() is the newest
  // one.
  EXPECT_EQ(counter.WaitFor(2).back(), "test.ending");

  // The held one answers nothing: two texts wait for it, the third is one too many.
  for (const char* text : {"[two]", "[three]", "[four]"}) broadcaster.SendToAll(text);
  EXPECT_EQ(counter.WaitFor(3).back(), "test.held");
  EXPECT_EQ(broadcaster.targetCount(), 0u);
  broadcaster.Stop();
  EXPECT_EQ(counter.gone.size(), 3u) << "a target removed is not told";
}

TEST(DdeServiceWatch, WakesWhenTheServiceAppearsOrTheOtherDescriptorIsReady) {
  IsolatedFolders folders;
  dde::ServiceWatch watch("Lindro");
  // This deadline has passed by the time of the call, so Wait() only looks and returns.
  auto soon = std::chrono::steady_clock::now();
  EXPECT_EQ(watch.Wait(soon), dde::ServiceWatch::Event::kTimedOut);

  UniqueFd other(::eventfd(0, EFD_CLOEXEC));
  std::uint64_t one = 1;
  // A count above zero makes the eventfd readable. It is never read back, so it stays ready; the
  // last Wait() leaves it out.
  ASSERT_EQ(::write(other.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
  auto later = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
  EXPECT_EQ(watch.Wait(later, other.get()), dde::ServiceWatch::Event::kOtherReady);

  Recorder recorder;
  dde::Server unrelated("Other", recorder.Callbacks());
  // Never dispatched: its socket appearing is enough. Both servers start while nobody waits, so
  // the watch must also notice a service that came between two calls.
  dde::Server server("Lindro", recorder.Callbacks());
  EXPECT_EQ(watch.Wait(later), dde::ServiceWatch::Event::kServiceAppeared);
}

}  // namespace
