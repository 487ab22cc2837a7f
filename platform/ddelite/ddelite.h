#pragma once
// Local DDE: named services that other processes of the same user open conversations with and send
// transactions to (execute, poke, request), each answered with an acknowledgement or not.
//
// A service is a Unix-domain SOCK_SEQPACKET socket "dde-<name>" in the runtime folder (mode 0700);
// service names compare without regard to ASCII case, as DDE names do. Both ends check the peer's
// uid (SO_PEERCRED) on every connection, and refuse other users. A conversation starts with a
// hello naming the service and topic, which the server accepts or refuses.
//
// The server side has no thread of its own: an event loop watches Server::fd() and calls
// Dispatch() when it is readable (the program does this on its GUI loop). ServerThread runs one on
// a thread instead (the integration library does this). A server that wants to send to a client
// - an event subscriber - opens a Conversation to the client's own service ("connect-back").
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/runtime/unique_fd.h"

namespace platform::ddelite {

// The program's service and its one topic; a subscriber's own service is named
// ObserverServiceName(its process id) and served on the same topic.
inline constexpr std::string_view kProgramService = "Lindro";
inline constexpr std::string_view kProgramTopic = "Server";
std::string ObserverServiceName(pid_t pid);  // "LindroObserver.%x"

// Whether two service or topic names are the same: DDE names compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

using Millis = std::chrono::milliseconds;
inline constexpr Millis kDefaultTimeout{5000};

// Longest service or topic name, and longest item or data of one transaction.
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::size_t kMaxDataLength = 65536;

// The socket file of a service: "dde-<name>" in the runtime folder, the name lower-cased, with
// every byte other than letters, digits, ".", "-" and "_" written as %XX. Throws what
// RuntimeDirectory() throws, and std::system_error for an empty or overlong name.
std::filesystem::path ServicePath(std::string_view service);

enum class TransactionType : std::uint8_t { kExecute = 1, kPoke = 2, kRequest = 3 };

enum class Status {
  kAcknowledged,  // the server processed the transaction
  kNotProcessed,  // the server answered without processing it
  kTimedOut,      // no answer within the time-out (the conversation stays open)
  kDisconnected,  // the conversation is over (the server went away, or a protocol fault)
};

struct Result {
  Status status = Status::kDisconnected;
  std::string data;  // the answer to a request
  bool ok() const { return status == Status::kAcknowledged; }
};

// The client end of a conversation. Thread-safe: transactions from several threads take turns.
class Conversation {
 public:
  // Opens a conversation with a service on a topic. Null with `error` set when nobody serves the
  // name (no such file, connection refused), the server runs as another user (permission denied),
  // the server refuses the topic (connection refused) or does not answer within `timeout`.
  static std::unique_ptr<Conversation> Connect(std::string_view service, std::string_view topic,
                                               std::error_code& error, Millis timeout = kDefaultTimeout);
  ~Conversation();
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // One synchronous transaction. An answer that comes after its time-out is discarded.
  Result Execute(std::string_view data, Millis timeout = kDefaultTimeout);
  Result Poke(std::string_view item, std::string_view data, Millis timeout = kDefaultTimeout);
  Result Request(std::string_view item, std::uint32_t format, Millis timeout = kDefaultTimeout);

  // False once the server has gone (never waits). Late answers are dropped on the way.
  bool IsConnected();
  // Ends the conversation; the server sees it disconnect.
  void Disconnect();

  // Readable (or hung up) when the server went away or sent something late: an event loop that
  // keeps a conversation open can watch it and ask IsConnected().
  int fd() const { return socket_.get(); }
  const std::string& service() const { return service_; }
  const std::string& topic() const { return topic_; }

 private:
  Conversation(runtime::UniqueFd socket, std::string service, std::string topic);
  Result Transact(TransactionType type, std::string_view item, std::uint32_t format, std::string_view data,
                  Millis timeout);
  bool AliveLocked();

  std::mutex mutex_;
  runtime::UniqueFd socket_;
  std::string service_;
  std::string topic_;
  std::uint32_t nextId_ = 1;
  bool connected_ = true;
};

using ConversationId = std::uint64_t;

// One transaction as the server's owner sees it. The views live only during the callback.
struct Transaction {
  ConversationId conversation = 0;
  std::string_view topic;
  TransactionType type = TransactionType::kExecute;
  std::string_view item;
  std::uint32_t format = 0;
  std::string_view data;
};

struct Reply {
  bool acknowledged = false;
  std::string data;  // sent back with an acknowledged request; at most kMaxDataLength
  static Reply Ack(std::string data = {}) { return Reply{true, std::move(data)}; }
  static Reply NotProcessed() { return Reply{}; }
};

// Callbacks run on the thread that calls Dispatch().
struct ServerCallbacks {
  // Whether to open a conversation on this topic. Unset: every topic is refused.
  std::function<bool(std::string_view topic)> acceptConnect;
  // Answers one transaction. Unset: nothing is processed.
  std::function<Reply(const Transaction&)> transaction;
  // A conversation was accepted; `disconnected` tells its end.
  std::function<void(ConversationId)> connected;
  // An accepted conversation ended (the client went away or disconnected).
  std::function<void(ConversationId)> disconnected;
};

// What the clients of one server may hold of its process, so that no number of connections takes
// the descriptors the rest of the program needs.
struct ServerLimits {
  // Connections at once, conversations and those still to say hello. A newcomer over it takes the
  // place of the oldest that has not said hello; when every one has, the newcomer is closed.
  std::size_t maxConnections = 64;
  // A connection that has not said hello within this is closed.
  Millis helloTimeout{5000};
};

class Server {
 public:
  // Registers the service. A socket file nobody serves (left by a process that died) is
  // replaced; a live server of the name makes this throw std::system_error (address in use). The
  // name appears whole and ready: clients never meet a half-made socket.
  Server(std::string_view service, ServerCallbacks callbacks, ServerLimits limits = {});
  // Unregisters the service and ends every conversation.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Readable while Dispatch() has something to do. Never changes during the server's life.
  int fd() const { return epoll_.get(); }
  // Handles what is ready (connections, hellos, transactions, disconnections) and returns without
  // waiting. A call from inside a callback returns at once.
  void Dispatch();
  // Ends one conversation (also from inside a callback). No disconnected callback for it.
  void Disconnect(ConversationId conversation);

  const std::string& service() const { return service_; }
  const std::filesystem::path& path() const { return path_; }
  // Connections held now, conversations and those still to say hello.
  std::size_t conversationCount() const { return connections_.size(); }
  // Connections closed at once because their peer runs as another user.
  std::uint64_t refusedPeers() const { return refusedPeers_; }
  // Connections closed for the limits: over the number held, or without a hello in time.
  std::uint64_t turnedAway() const { return turnedAway_; }

 private:
  struct Connection;
  using TimePoint = std::chrono::steady_clock::time_point;
  void Accept();
  // Makes room for a newcomer; false when every connection held has said hello.
  bool MakeRoom();
  void Serve(ConversationId id);
  void Close(ConversationId id, bool notify);
  // Closes the connections whose hello is overdue, takes accepting up again after a pause, and
  // sets the timer for what is due next.
  void OnTimer();
  void ArmTimer();
  void WatchListener(bool on);

  std::string service_;
  ServerCallbacks callbacks_;
  ServerLimits limits_;
  std::filesystem::path path_;
  std::uint64_t inode_ = 0;
  runtime::UniqueFd listener_;
  runtime::UniqueFd epoll_;
  runtime::UniqueFd timer_;  // a timerfd on the steady clock
  std::map<ConversationId, std::unique_ptr<Connection>> connections_;
  std::set<ConversationId> waitingForHello_;    // ids grow: the first came first
  std::optional<TimePoint> acceptPausedUntil_;  // while the process has no descriptor to spare
  ConversationId nextId_ = 1;
  std::uint64_t refusedPeers_ = 0;
  std::uint64_t turnedAway_ = 0;
  bool dispatching_ = false;
};

// A server on a thread of its own; its callbacks run on that thread, and must not destroy it.
class ServerThread {
 public:
  // Registers first (throws as Server does), then starts the thread.
  ServerThread(std::string_view service, ServerCallbacks callbacks, ServerLimits limits = {});
  // Stop().
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  // Makes the thread end, joins it and unregisters the service. From a callback on the thread
  // itself it only makes the thread end: the destructor, on another thread, does the rest.
  void Stop();
  // Returns once the thread has handled what was ready when it was called, so that the callbacks
  // have told of a conversation its client ended before. From a callback on the thread itself, or
  // once the thread has ended, it returns at once.
  void CatchUp();
  const std::filesystem::path& path() const { return path_; }

 private:
  void Run();

  std::optional<Server> server_;
  std::filesystem::path path_;
  runtime::UniqueFd wake_;     // an eventfd: stop
  runtime::UniqueFd catchUp_;  // an eventfd: catch up
  std::mutex mutex_;
  std::condition_variable caughtUp_;
  std::uint64_t asked_ = 0;
  std::uint64_t handled_ = 0;
  bool ended_ = false;
  std::thread thread_;
};

struct BroadcastLimits {
  // Each text waits this long for its answer.
  Millis timeout = kDefaultTimeout;
  // Texts a target may have waiting; a target that falls further behind is ended.
  std::size_t maxWaiting = 256;
};

// Sends executes to other services - the events of subscribers - on one thread of its own, each
// target's texts in order. A target's conversation is opened there first (the connect-back of a
// subscription); each text waits for its answer up to the time-out while the other targets go on,
// and one that was not answered in time is passed over. The thread starts with the first target.
class Broadcaster {
 public:
  using TargetId = std::uint64_t;
  // The name of the one thread that sends to every target.
  static constexpr char kSenderThreadName[] = "dde-sender";

  explicit Broadcaster(BroadcastLimits limits = {});
  // Stop().
  ~Broadcaster();
  Broadcaster(const Broadcaster&) = delete;
  Broadcaster& operator=(const Broadcaster&) = delete;

  // A target: a conversation with `service` on `topic`. `gone` runs on the broadcaster's thread,
  // once, when the conversation cannot be opened, when it ends, or when the target falls too far
  // behind; the target is dropped then.
  TargetId Add(std::string service, std::string topic, std::function<void()> gone);
  // Ends a target's conversation; its `gone` is not called.
  void Remove(TargetId id);
  // Queues a text for every target.
  void SendToAll(const std::string& text);
  // Ends the thread and every conversation, and joins; nothing is told afterwards.
  void Stop();
  // Targets added and not yet dropped or removed.
  std::size_t targetCount() const;

 private:
  struct Target;
  using TimePoint = std::chrono::steady_clock::time_point;
  void Run();
  // Takes a target as far as it can go now; false when it is gone.
  bool Advance(Target& target, short ready, TimePoint now);
  void Wake();

  BroadcastLimits limits_;
  runtime::UniqueFd wake_;  // an eventfd
  mutable std::mutex mutex_;
  std::map<TargetId, std::unique_ptr<Target>> targets_;
  TargetId nextId_ = 1;
  bool stopping_ = false;
  std::vector<char> buffer_;  // the thread's
  std::thread thread_;
};

// Waits for a service to appear, without polling: watches the runtime folder for its socket file.
// Make it before starting the process that will register the service, then try to connect, and
// Wait() after each failed try.
class ServiceWatch {
 public:
  // Throws what ServicePath() throws, and std::system_error when the folder cannot be watched.
  explicit ServiceWatch(std::string_view service);
  ServiceWatch(const ServiceWatch&) = delete;
  ServiceWatch& operator=(const ServiceWatch&) = delete;

  enum class Event { kServiceAppeared, kOtherReady, kTimedOut };
  // Returns when the service's socket file was made, when `otherFd` (if not -1) becomes readable,
  // or at the deadline.
  Event Wait(std::chrono::steady_clock::time_point deadline, int otherFd = -1);

 private:
  std::string fileName_;
  runtime::UniqueFd inotify_;
};

}  // namespace platform::ddelite
