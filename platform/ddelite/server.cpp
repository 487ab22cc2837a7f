/*
 * Serves conversations from one epoll descriptor that watches the listener, a timer and the
 * connections. Dispatch hands ready events to Accept, OnTimer or Serve; a connection enters
 * connections_ and waitingForHello_ together, leaves the second when its hello is accepted, and is
 * taken out of whatever still holds it by Close. Callbacks run in the middle of Serve and may end
 * connections, so an id is looked up again before its connection is used. Server takes no lock and
 * must be used by one thread at a time; ServerThread gives it a thread and uses eventfds to stop
 * it or to make it catch up.
 */
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/ddelite/ddelite.h"
#include "platform/ddelite/socket_io.h"
#include "platform/ddelite/wire.h"

namespace fs = std::filesystem;

namespace platform::ddelite {

using runtime::UniqueFd;

namespace {

// Conversation ids start at 1 and count up, so 0 and the highest value are free to mark the
// listener and the timer in the epoll data.
constexpr std::uint64_t kListenerKey = 0;
constexpr std::uint64_t kTimerKey = ~std::uint64_t{0};
// How long accepting rests when the process has no descriptor to spare.
constexpr std::chrono::milliseconds kAcceptPause{200};

// Reads errno, so it has to follow the failing call directly.
[[noreturn]] void Throw(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Whether a live server listens at the address (a connect is refused at a file left behind).
bool SomeoneServes(const sockaddr_un& address, socklen_t length) {
  UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) Throw("cannot create a socket");
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
  if (errno == ECONNREFUSED || errno == ENOENT) return false;
  if (errno == EAGAIN) return true;  // alive, with a full backlog
  Throw("cannot probe " + std::string(address.sun_path));
}

}  // namespace

// While open is false the next packet is read as a hello and the id stands in waitingForHello_;
// afterwards packets are read as transactions and helloDeadline no longer matters.
struct Server::Connection {
  UniqueFd fd;
  bool open = false;  // the hello was accepted
  std::string topic;
  std::chrono::steady_clock::time_point helloDeadline;
};

Server::Server(std::string_view service, ServerCallbacks callbacks, ServerLimits limits)
    : service_(service), callbacks_(std::move(callbacks)), limits_(limits), path_(ServicePath(service)) {
  sockaddr_un address, staging;
  socklen_t length, stagingLength;
  static std::atomic<unsigned> counter{0};
  // FileNameOf writes a tilde as %7E, so no service's file can have this name. The process id and
  // the counter keep servers made at the same time apart.
  fs::path stagingPath = path_.parent_path() / ("dde~" + std::to_string(::getpid()) + "." + std::to_string(counter++));
  if (!runtime::MakeUnixAddress(path_, address, length) ||
      !runtime::MakeUnixAddress(stagingPath, staging, stagingLength))
    throw std::system_error(std::make_error_code(std::errc::filename_too_long), path_.string());

  listener_.Reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener_) Throw("cannot create a socket");
  // Made and made ready under a private name, then renamed into place in one step.
  ::unlink(stagingPath.c_str());
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&staging), stagingLength) != 0)
    Throw("cannot bind " + stagingPath.string());
  // Removes the staging file when a later step throws.
  struct Unlinker {
    const fs::path* path;
    ~Unlinker() {
      if (path) ::unlink(path->c_str());
    }
  } unlinkStaging{&stagingPath};
  if (::chmod(stagingPath.c_str(), 0600) != 0) Throw("cannot protect " + stagingPath.string());
  if (::listen(listener_.get(), SOMAXCONN) != 0) Throw("cannot listen on " + stagingPath.string());
  struct stat st {};
  if (::lstat(stagingPath.c_str(), &st) != 0) Throw("cannot examine " + stagingPath.string());
  // A rename keeps the inode, so the destructor can tell by this number whether the file at path_
  // is still this server's.
  inode_ = st.st_ino;
  // Has to come before the rename, which would silently replace the file of a live server.
  if (SomeoneServes(address, length))
    throw std::system_error(std::make_error_code(std::errc::address_in_use), "DDE service " + service_ + " is served");
  if (::rename(stagingPath.c_str(), path_.c_str()) != 0) Throw("cannot register " + path_.string());
  // The staging name is gone after the rename, so there is nothing left to remove.
  unlinkStaging.path = nullptr;

  epoll_.Reset(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_) Throw("cannot create an epoll descriptor");
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kListenerKey;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listener_.get(), &event) != 0) Throw("cannot watch the listener");
  timer_.Reset(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!timer_) Throw("cannot create a timer");
  event.data.u64 = kTimerKey;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, timer_.get(), &event) != 0) Throw("cannot watch the timer");
}

Server::~Server() {
  // Remove the file only while it is still ours: a new server may have replaced it.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode_) ::unlink(path_.c_str());
  // Closes the sockets without any disconnected callback.
  connections_.clear();
}

void Server::Dispatch() {
  if (dispatching_) return;
  // Reset clears the flag on every way out, also when a callback throws; otherwise later calls
  // would return without doing anything.
  dispatching_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{dispatching_};
  epoll_event events[32];
  // Bounded, so that a flood of clients cannot keep the caller's loop here; the descriptor stays
  // readable for whatever is left.
  for (int round = 0; round < 64; ++round) {
    // At most 64 rounds of 32 events, 2048 in one call. An event may name a connection that an
    // earlier one in the same batch closed; Serve finds no such id and returns, and ids are not
    // given out twice.
    int count = ::epoll_wait(epoll_.get(), events, 32, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    for (int i = 0; i < count; ++i) {
      if (events[i].data.u64 == kListenerKey)
        Accept();
      else if (events[i].data.u64 == kTimerKey)
        OnTimer();
      else
        Serve(events[i].data.u64);
    }
  }
}

void Server::Accept() {
  bool added = false;
  for (;;) {
    UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      // An interrupted call or a client that gave up while queued says nothing about the next one
      // in the backlog.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The backlog waits, without a listener that stays readable keeping the caller's loop busy.
        WatchListener(false);
        acceptPausedUntil_ = std::chrono::steady_clock::now() + kAcceptPause;
        // Nothing was added, but the timer must be armed for the end of the pause, or accepting
        // would not resume by itself.
        added = true;
      }
      break;  // EAGAIN: all taken
    }
    if (io::PeerUid(fd.get()) != ::geteuid()) {
      ++refusedPeers_;
      continue;  // closed without a word
    }
    // With a limit of 64 and 64 held, closing the oldest that still owes its hello leaves 63, and
    // the newcomer makes 64 again. If MakeRoom finds none, fd goes out of scope and closes the
    // newcomer.
    if (connections_.size() >= limits_.maxConnections && !MakeRoom()) {
      ++turnedAway_;
      continue;
    }
    ConversationId id = nextId_++;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = id;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd.get(), &event) != 0) continue;
    auto connection = std::make_unique<Connection>();
    connection->fd = std::move(fd);
    connection->helloDeadline = std::chrono::steady_clock::now() + limits_.helloTimeout;
    connections_.emplace(id, std::move(connection));
    waitingForHello_.insert(id);
    added = true;
  }
  if (added) ArmTimer();
}

bool Server::MakeRoom() {
  if (waitingForHello_.empty()) return false;
  ++turnedAway_;
  // No notification: the owner hears of a connection only after its hello is accepted.
  Close(*waitingForHello_.begin(), false);
  return true;
}

void Server::OnTimer() {
  std::uint64_t expirations;
  // Takes the expiry off the timer, which would otherwise stay readable. The timer is
  // non-blocking, so a read with nothing to take returns at once.
  [[maybe_unused]] ssize_t n = ::read(timer_.get(), &expirations, sizeof expirations);
  const auto now = std::chrono::steady_clock::now();
  // Ids grow with time: the first waiting is the first due.
  while (!waitingForHello_.empty()) {
    const ConversationId id = *waitingForHello_.begin();
    // The lookup cannot fail, because Close removes an id from both containers.
    if (connections_.at(id)->helloDeadline > now) break;
    ++turnedAway_;
    Close(id, false);
  }
  if (acceptPausedUntil_ && *acceptPausedUntil_ <= now) {
    acceptPausedUntil_.reset();
    WatchListener(true);
  }
  ArmTimer();
}

// Aims the one timer at the earlier of the pause's end and the oldest hello deadline. With neither
// pending the value stays zero, which disarms it.
void Server::ArmTimer() {
  std::optional<TimePoint> next = acceptPausedUntil_;
  if (!waitingForHello_.empty()) {
    const TimePoint due = connections_.at(*waitingForHello_.begin())->helloDeadline;
    if (!next || due < *next) next = due;
  }
  itimerspec when{};
  if (next) {
    // At least 1, because a zero time would disarm the timer instead of firing it. 5250000000
    // nanoseconds split into 5 seconds and 250000000 nanoseconds; a moment already past fires at
    // once.
    const auto nanos = std::max<std::int64_t>(
        1, std::chrono::duration_cast<std::chrono::nanoseconds>(next->time_since_epoch()).count());
    when.it_value.tv_sec = static_cast<time_t>(nanos / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(nanos % 1000000000);
  }
  // The steady clock is the monotonic clock the timer counts on.
  ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
}

void Server::WatchListener(bool on) {
  epoll_event event{};
  // With an empty mask the listener stays registered, so the same call can switch it back on,
  // while new clients queue in the backlog.
  event.events = on ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
  event.data.u64 = kListenerKey;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, listener_.get(), &event);
}

// Handles one packet per event. The epoll watch is level-triggered, so further packets of the same
// client are reported again in the next round, after the other connections had their turn.
void Server::Serve(ConversationId id) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  Connection& connection = *it->second;
  static thread_local std::vector<char> buffer;
  std::string_view packet;
  io::ReceiveStatus status = io::ReceivePacket(connection.fd.get(), buffer, packet);
  if (status == io::ReceiveStatus::kWouldBlock) return;
  // The disconnected callback is owed only to a connection that was open.
  if (status == io::ReceiveStatus::kClosed) return Close(id, connection.open);

  if (!connection.open) {
    auto hello = wire::ParseHello(packet);
    if (!hello) return Close(id, false);
    bool accepted = SameName(hello->service, service_) && !hello->topic.empty() && callbacks_.acceptConnect &&
                    callbacks_.acceptConnect(hello->topic);
    // The callback may have ended this very connection.
    it = connections_.find(id);
    if (it == connections_.end()) return;
    if (!accepted) {
      io::SendPacketNow(it->second->fd.get(), wire::Refuse());
      return Close(id, false);
    }
    it->second->open = true;
    it->second->topic = std::string(hello->topic);
    waitingForHello_.erase(id);
    // Runs before the accept packet goes out, so the owner knows the conversation before the
    // client can take it as open. If that packet cannot be sent, the close below is notified, to
    // match this call.
    if (callbacks_.connected) {
      callbacks_.connected(id);
      it = connections_.find(id);
      if (it == connections_.end()) return;
    }
    if (!io::SendPacketNow(it->second->fd.get(), wire::Accept())) Close(id, true);
    return;
  }

  auto fields = wire::ParseTransaction(packet);
  if (!fields) return Close(id, true);
  // Starts as not acknowledged, so without a transaction callback the client is still answered,
  // with not processed.
  Reply reply;
  if (callbacks_.transaction) {
    // The handler may end this conversation: nothing it sees may live in the connection.
    std::string topic = connection.topic;
    Transaction transaction{id, topic, fields->type, fields->item, fields->format, fields->data};
    reply = callbacks_.transaction(transaction);
    if (reply.data.size() > kMaxDataLength) reply = Reply::NotProcessed();  // more than a client takes
  }
  it = connections_.find(id);
  if (it == connections_.end()) return;
  // A client that stops reading its answers is dropped rather than waited for.
  if (!io::SendPacketNow(it->second->fd.get(), wire::ReplyPacket(fields->id, reply.acknowledged, reply.data)))
    Close(id, true);
}

void Server::Disconnect(ConversationId conversation) { Close(conversation, false); }

// The id is taken by value because callers pass the first element of waitingForHello_, which is
// erased here. An unknown id is ignored. The callback comes last, when the containers are settled,
// so it may itself end other conversations.
void Server::Close(ConversationId id, bool notify) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second->fd.get(), nullptr);
  connections_.erase(it);
  waitingForHello_.erase(id);
  if (acceptPausedUntil_) {
    // A descriptor came free.
    acceptPausedUntil_.reset();
    // The timer may still fire at the old end of the pause; OnTimer then arms it anew for whatever
    // is due.
    WatchListener(true);
  }
  if (notify && callbacks_.disconnected) callbacks_.disconnected(id);
}

// ---------------------------------------------------------------------------------------------

ServerThread::ServerThread(std::string_view service, ServerCallbacks callbacks, ServerLimits limits)
    : server_(std::in_place, service, std::move(callbacks), limits), path_(server_->path()) {
  wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  catchUp_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_ || !catchUp_) Throw("cannot create an eventfd");
  // Started last, when the server and both eventfds that Run polls exist.
  thread_ = std::thread([this] { Run(); });
}

ServerThread::~ServerThread() { Stop(); }

void ServerThread::Stop() {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
  // A thread cannot join itself, and Run is still using server_ further up the stack.
  if (thread_.get_id() == std::this_thread::get_id()) return;
  if (thread_.joinable()) thread_.join();
  // Only after the join, when Run can no longer touch the server. A second Stop finds nothing to
  // join and nothing to reset.
  server_.reset();
}

void ServerThread::CatchUp() {
  if (thread_.get_id() == std::this_thread::get_id()) return;
  std::unique_lock lock(mutex_);
  // Tickets let one pass serve several callers: if two hold 4 and 5 when the thread reads asked_,
  // handled_ becomes 5 and both return.
  const std::uint64_t ticket = ++asked_;
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(catchUp_.get(), &one, sizeof one);
  caughtUp_.wait(lock, [&] { return handled_ >= ticket || ended_; });
}

void ServerThread::Run() {
  // Sets ended_ however Run is left, by a stop or by an exception, so that callers waiting in
  // CatchUp are released.
  struct Ended {
    ServerThread& thread;
    ~Ended() {
      std::lock_guard lock(thread.mutex_);
      thread.ended_ = true;
      thread.caughtUp_.notify_all();
    }
  } ended{*this};
  try {
    for (;;) {
      pollfd fds[3] = {{server_->fd(), POLLIN, 0}, {wake_.get(), POLLIN, 0}, {catchUp_.get(), POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        Throw("cannot wait for DDE clients");
      }
      // Looked at first, so a stop wins over waiting clients and catch-up requests.
      if (fds[1].revents) return;
      if (fds[2].revents) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(catchUp_.get(), &count, sizeof count);
        std::uint64_t asked;
        {
          // Read before Dispatch: a ticket drawn while it runs is not counted as handled, and its
          // own write to the eventfd brings another pass. The lock is let go meanwhile, so
          // callbacks do not run under it.
          std::lock_guard lock(mutex_);
          asked = asked_;
        }
        // Whatever was ready when they asked is ready now.
        server_->Dispatch();
        std::lock_guard lock(mutex_);
        handled_ = asked;
        caughtUp_.notify_all();
      } else if (fds[0].revents) {
        server_->Dispatch();
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "DDE service %s stopped: %s\n", server_->service().c_str(), e.what());
  }
}

}  // namespace platform::ddelite
