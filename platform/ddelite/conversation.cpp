/*
 * Opens conversations with named services, runs transactions over them and waits for a service's
 * socket file to appear. A service name maps to a file in the runtime folder; ConnectAndGreet
 * connects there, checks the peer and sends the hello, and Connect waits for the server's answer
 * before it hands out a Conversation. Execute, Poke and Request all go through Transact, which
 * holds mutex_ from the sending to the answer and pairs the two by id. Once connected_ is false it
 * stays so, and a new conversation has to be opened.
 */
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/ddelite/ddelite.h"
#include "platform/ddelite/socket_io.h"
#include "platform/ddelite/wire.h"
#include "platform/runtime/runtime_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace platform::ddelite {

using runtime::UniqueFd;

namespace {

// Folds ASCII case just as SameName does, so names that compare equal lead to the same file. "My
// App" becomes "dde-my%20app", and a slash becomes %2F, which keeps the result a single file name
// inside the folder.
std::string FileNameOf(std::string_view service) {
  static const char* digits = "0123456789ABCDEF";
  std::string file = "dde-";
  for (unsigned char c : service) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_') {
      file.push_back(static_cast<char>(c));
    } else {
      file.push_back('%');
      file.push_back(digits[c >> 4]);
      file.push_back(digits[c & 15]);
    }
  }
  return file;
}

void CheckName(std::string_view name, const char* what) {
  if (name.empty() || name.size() > kMaxNameLength)
    throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                            std::string("unusable DDE ") + what + " name");
}

}  // namespace

std::string ObserverServiceName(pid_t pid) {
  char name[32];
  std::snprintf(name, sizeof name, "LindroObserver.%x", static_cast<unsigned>(pid));
  return name;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

fs::path ServicePath(std::string_view service) {
  CheckName(service, "service");
  return runtime::RuntimeDirectory() / FileNameOf(service);
}

// ---------------------------------------------------------------------------------------------

namespace io {

// Returns once the hello is sent, without waiting for the server's verdict; the caller has to read
// that from the socket. An empty result comes with the reason in error, including a
// std::system_error thrown while the path is made. The socket is non-blocking from the start.
UniqueFd ConnectAndGreet(std::string_view service, std::string_view topic, std::error_code& error) {
  error.clear();
  fs::path path;
  try {
    CheckName(topic, "topic");
    path = ServicePath(service);
  } catch (const std::system_error& e) {
    error = e.code();
    return {};
  }
  sockaddr_un address;
  socklen_t length;
  if (!runtime::MakeUnixAddress(path, address, length)) {
    error = std::make_error_code(std::errc::filename_too_long);
    return {};
  }
  UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) {
    error = std::error_code(errno, std::generic_category());
    return {};
  }
  // A local connect completes at once; EAGAIN means the server's backlog is full.
  int rc;
  do rc = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error = std::error_code(errno, std::generic_category());
    return {};
  }
  // Only a server of our own user: anyone else could pose as the service.
  if (PeerUid(socket.get()) != ::geteuid()) {
    error = std::make_error_code(std::errc::permission_denied);
    return {};
  }
  // A fresh connection has room for its first packet.
  if (!SendPacketNow(socket.get(), wire::Hello(service, topic))) {
    error = std::make_error_code(std::errc::connection_refused);
    return {};
  }
  return socket;
}

}  // namespace io

std::unique_ptr<Conversation> Conversation::Connect(std::string_view service, std::string_view topic,
                                                    std::error_code& error, Millis timeout) {
  // One deadline spans the whole wait, so interrupted polls and empty reads do not lengthen it.
  auto deadline = Clock::now() + timeout;
  UniqueFd socket = io::ConnectAndGreet(service, topic, error);
  if (!socket) return nullptr;
  std::vector<char> buffer;
  for (;;) {
    pollfd in{socket.get(), POLLIN, 0};
    int ready = ::poll(&in, 1, io::MillisLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      error = std::make_error_code(std::errc::timed_out);
      return nullptr;
    }
    std::string_view packet;
    io::ReceiveStatus status = io::ReceivePacket(socket.get(), buffer, packet);
    if (status == io::ReceiveStatus::kWouldBlock) continue;
    if (status == io::ReceiveStatus::kPacket && wire::KindOf(packet) == wire::Kind::kAccept) break;
    // Refused, or closed (the server turned our uid away).
    error = std::make_error_code(std::errc::connection_refused);
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<Conversation>(new Conversation(std::move(socket), std::string(service), std::string(topic)));
}

Conversation::Conversation(UniqueFd socket, std::string service, std::string topic)
    : socket_(std::move(socket)), service_(std::move(service)), topic_(std::move(topic)) {}

Conversation::~Conversation() = default;

Result Conversation::Execute(std::string_view data, Millis timeout) {
  return Transact(TransactionType::kExecute, {}, 0, data, timeout);
}

Result Conversation::Poke(std::string_view item, std::string_view data, Millis timeout) {
  return Transact(TransactionType::kPoke, item, 0, data, timeout);
}

Result Conversation::Request(std::string_view item, std::uint32_t format, Millis timeout) {
  return Transact(TransactionType::kRequest, item, format, {}, timeout);
}

Result Conversation::Transact(TransactionType type, std::string_view item, std::uint32_t format,
                              std::string_view data, Millis timeout) {
  // Held until the answer is in, so one transaction at a time is under way on the socket. The
  // deadline is taken after the lock: time spent waiting for another thread's transaction does not
  // count against this one.
  std::lock_guard lock(mutex_);
  auto deadline = Clock::now() + timeout;
  if (!connected_) return Result{Status::kDisconnected, {}};
  // Turned down before anything is sent, so the conversation goes on and no id is used up.
  if (item.size() > kMaxNameLength || data.size() > kMaxDataLength) return Result{Status::kNotProcessed, {}};
  std::uint32_t id = nextId_++;
  // After 4294967295 the counter wraps to 0, which is skipped: the next id is 1.
  if (nextId_ == 0) nextId_ = 1;
  if (!io::SendPacket(socket_.get(), wire::TransactionPacket(type, id, item, format, data), deadline)) {
    // Either the server is gone or it has stopped reading.
    if (!AliveLocked()) return Result{Status::kDisconnected, {}};
    return Result{Status::kTimedOut, {}};
  }
  std::vector<char> buffer;
  for (;;) {
    pollfd in{socket_.get(), POLLIN, 0};
    int ready = ::poll(&in, 1, io::MillisLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // The conversation stays connected although its answer may still arrive. That answer carries
    // the old id, and either a later Transact or AliveLocked drops it.
    if (ready == 0) return Result{Status::kTimedOut, {}};
    std::string_view packet;
    io::ReceiveStatus status = io::ReceivePacket(socket_.get(), buffer, packet);
    if (status == io::ReceiveStatus::kWouldBlock) continue;
    auto reply = status == io::ReceiveStatus::kPacket ? wire::ParseReply(packet) : std::nullopt;
    // A closed socket and a packet that is no reply end the conversation alike: after either,
    // answers can no longer be matched to transactions.
    if (!reply) {
      connected_ = false;
      return Result{Status::kDisconnected, {}};
    }
    if (reply->id != id) continue;  // the late answer to a transaction that timed out
    return Result{reply->acknowledged ? Status::kAcknowledged : Status::kNotProcessed, std::string(reply->data)};
  }
}

bool Conversation::IsConnected() {
  std::lock_guard lock(mutex_);
  return AliveLocked();
}

// The caller holds mutex_, so no transaction is waiting for an answer and whatever can be read
// here is a late reply that may be thrown away. Polls with a zero time-out and loops until the
// socket is empty, hung up or delivers something that does not parse.
bool Conversation::AliveLocked() {
  std::vector<char> buffer;
  while (connected_) {
    pollfd in{socket_.get(), POLLIN | POLLRDHUP, 0};
    int ready = ::poll(&in, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    // Nothing to read and no hang-up: the conversation still stands.
    if (ready <= 0) break;
    if (in.revents & (POLLHUP | POLLERR | POLLRDHUP)) {
      connected_ = false;
      break;
    }
    std::string_view packet;
    io::ReceiveStatus status = io::ReceivePacket(socket_.get(), buffer, packet);
    if (status == io::ReceiveStatus::kWouldBlock) break;
    if (status == io::ReceiveStatus::kClosed || !wire::ParseReply(packet)) connected_ = false;
  }
  return connected_;
}

// Waits for a running transaction to finish, since that holds the mutex. The socket is shut down
// but not closed, so an event loop still watching fd() keeps a valid descriptor until the
// Conversation is destroyed.
void Conversation::Disconnect() {
  std::lock_guard lock(mutex_);
  if (!connected_) return;
  connected_ = false;
  ::shutdown(socket_.get(), SHUT_RDWR);
}

// ---------------------------------------------------------------------------------------------

ServiceWatch::ServiceWatch(std::string_view service) {
  // Watches the folder rather than the socket file, which need not exist yet. The watch starts
  // here, so a service that appears between the constructor and Wait is still reported by Wait.
  fs::path path = ServicePath(service);
  fileName_ = path.filename().string();
  inotify_.Reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!inotify_) throw std::system_error(errno, std::generic_category(), "cannot watch the runtime folder");
  // A server makes its socket under another name and renames it into place.
  if (::inotify_add_watch(inotify_.get(), path.parent_path().c_str(), IN_CREATE | IN_MOVED_TO) < 0)
    throw std::system_error(errno, std::generic_category(), "cannot watch " + path.parent_path().string());
}

ServiceWatch::Event ServiceWatch::Wait(Clock::time_point deadline, int otherFd) {
  // The kernel's records are read in place through a cast, so the buffer needs their alignment.
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {otherFd, POLLIN, 0}};
    int ready = ::poll(fds, otherFd >= 0 ? 2 : 1, io::MillisLeft(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "cannot wait for a DDE service");
    }
    if (ready == 0) return Event::kTimedOut;
    // The other descriptor goes first when both are ready. The folder's events stay unread then,
    // and the next Wait finds them.
    if (otherFd >= 0 && fds[1].revents) return Event::kOtherReady;
    bool appeared = false;
    // Reads until the queue is empty, so several events for one appearance end one Wait and not
    // several. Events for other files leave appeared false, and the outer loop waits on towards
    // the same deadline.
    for (;;) {
      ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
      if (length <= 0) break;
      for (char* at = buffer; at < buffer + length;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        // An event without a name has len 0 and no name bytes to compare.
        if (event->len > 0 && fileName_ == event->name) appeared = true;
        if (event->mask & IN_Q_OVERFLOW) appeared = true;  // events were lost: look again
        // Records differ in size: len counts the name together with its padding, so this lands on
        // the next header.
        at += sizeof(inotify_event) + event->len;
      }
    }
    if (appeared) return Event::kServiceAppeared;
  }
}

}  // namespace platform::ddelite
