/*
 * Sends texts to a set of conversations from one thread, so that callers only queue them. The
 * public methods change targets_ under mutex_ and write to an eventfd; that ends the poll in Run,
 * which then takes every target one step further through Advance. A conversation has one text in
 * flight at a time, and the next goes out when the answer comes or the time is up.
 */
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "platform/ddelite/ddelite.h"
#include "platform/ddelite/socket_io.h"
#include "platform/ddelite/wire.h"

namespace platform::ddelite {

using Clock = std::chrono::steady_clock;
using runtime::UniqueFd;

// One conversation and its queue. The fields down to behind are shared with the callers and
// guarded by mutex_.
struct Broadcaster::Target {
  enum class Phase { kNew, kGreeting, kIdle, kSending, kAwaiting };

  std::string service;
  std::string topic;
  // Called when the conversation fails or falls behind, but not for a target dropped by Remove or
  // Stop.
  std::function<void()> gone;
  std::deque<std::string> waiting;
  bool removed = false;
  bool behind = false;  // fell too far behind
  // The thread's alone.
  Phase phase = Phase::kNew;
  UniqueFd fd;
  TimePoint deadline{};
  std::string packet;  // the transaction being sent
  std::uint32_t awaiting = 0;
  std::uint32_t nextId = 1;

  // An idle conversation has no deadline and may stay quiet for as long as it likes.
  bool HasDeadline() const {
    return phase == Phase::kGreeting || phase == Phase::kSending || phase == Phase::kAwaiting;
  }
  // POLLOUT is asked for only while a packet waits to be sent; an idle socket is nearly always
  // writable and would keep poll from sleeping.
  short Events() const { return static_cast<short>((phase == Phase::kSending ? POLLOUT : POLLIN) | POLLRDHUP); }
};

Broadcaster::Broadcaster(BroadcastLimits limits) : limits_(limits), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!wake_) throw std::system_error(errno, std::generic_category(), "cannot create an eventfd");
}

Broadcaster::~Broadcaster() { Stop(); }

// Only registers the target: the thread connects later, so a failed connection is told through
// gone and not here. The first call starts the thread; after Stop none is started.
Broadcaster::TargetId Broadcaster::Add(std::string service, std::string topic, std::function<void()> gone) {
  TargetId id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    auto target = std::make_unique<Target>();
    target->service = std::move(service);
    target->topic = std::move(topic);
    target->gone = std::move(gone);
    targets_.emplace(id, std::move(target));
    if (!thread_.joinable() && !stopping_) {
      thread_ = std::thread([this] { Run(); });
      // Named, so that it can be told apart from the program's other threads.
      pthread_setname_np(thread_.native_handle(), kSenderThreadName);
    }
  }
  Wake();
  return id;
}

void Broadcaster::Remove(TargetId id) {
  {
    std::lock_guard lock(mutex_);
    auto it = targets_.find(id);
    if (it == targets_.end()) return;
    // Dropped on the thread, which may be waiting on its descriptor.
    it->second->removed = true;
  }
  Wake();
}

// A full queue drops the conversation, not the text: with maxWaiting 2, a third text while two
// wait marks the target as behind, and Run then erases it. The text in flight is no longer in the
// queue and does not count.
void Broadcaster::SendToAll(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, target] : targets_) {
      if (target->removed || target->behind) continue;
      if (target->waiting.size() >= limits_.maxWaiting)
        target->behind = true;
      else
        target->waiting.push_back(text);
    }
  }
  Wake();
}

// Texts still waiting are discarded. Must not be called from a gone callback, which runs on the
// very thread joined here.
void Broadcaster::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  // Joined without mutex_, which Run needs in order to see stopping_.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  targets_.clear();
}

std::size_t Broadcaster::targetCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(targets_.begin(), targets_.end(), [](const auto& entry) {
    return !entry.second->removed && !entry.second->behind;
  }));
}

void Broadcaster::Wake() {
  const std::uint64_t one = 1;
  // Several wakes add up in the counter and are taken by one read. A write that would overflow it
  // can be ignored, as the descriptor is readable already.
  [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

// Each pass advances all targets under the lock, then polls without it. ids runs parallel to fds,
// with slot 0 for the eventfd.
void Broadcaster::Run() {
  std::vector<pollfd> fds;
  std::vector<TargetId> ids;
  std::map<TargetId, short> ready;
  for (;;) {
    std::vector<std::function<void()>> told;
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      const TimePoint now = Clock::now();
      fds.assign(1, pollfd{wake_.get(), POLLIN, 0});
      ids.assign(1, 0);
      for (auto it = targets_.begin(); it != targets_.end();) {
        Target& target = *it->second;
        const auto seen = ready.find(it->first);
        const short revents = seen == ready.end() ? 0 : seen->second;
        // Advance runs for targets without events too, since a new text or a passed deadline also
        // moves them on.
        if (target.removed || target.behind || !Advance(target, revents, now)) {
          // Moved out because the erase destroys the target.
          if (!target.removed && target.gone) told.push_back(std::move(target.gone));
          it = targets_.erase(it);
          continue;
        }
        fds.push_back(pollfd{target.fd.get(), target.Events(), 0});
        ids.push_back(it->first);
        if (target.HasDeadline()) {
          const int left = io::MillisLeft(target.deadline);
          // The nearest deadline wins: 300 ms and 120 ms left give a wait of 120.
          timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        ++it;
      }
      ready.clear();
    }
    // Called without mutex_, so that a callback may itself call Add, Remove or SendToAll.
    for (auto& gone : told) gone();
    if (!told.empty()) continue;  // whatever they did is seen before the wait
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents) {
      // The read sets the counter back to zero; otherwise poll would return at once from then on.
      std::uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(wake_.get(), &count, sizeof count);
    }
    for (std::size_t i = 1; i < fds.size(); ++i)
      if (fds[i].revents) ready[ids[i]] = fds[i].revents;
  }
}

// Returns true to wait for the next event and false to end the conversation. A step that changes
// the phase may go round again at once; ready is cleared first, so that the next phase does not
// act on an event already used.
bool Broadcaster::Advance(Target& target, short ready, TimePoint now) {
  using Phase = Target::Phase;
  constexpr short kReadable = POLLIN | POLLHUP | POLLERR | POLLRDHUP;
  for (;;) {
    switch (target.phase) {
      case Phase::kNew: {
        std::error_code error;
        target.fd = io::ConnectAndGreet(target.service, target.topic, error);
        if (!target.fd) return false;
        target.phase = Phase::kGreeting;
        target.deadline = now + limits_.timeout;
        return true;
      }
      case Phase::kGreeting: {
        if (ready & kReadable) {
          std::string_view packet;
          const io::ReceiveStatus status = io::ReceivePacket(target.fd.get(), buffer_, packet);
          if (status == io::ReceiveStatus::kPacket && wire::KindOf(packet) == wire::Kind::kAccept) {
            target.phase = Phase::kIdle;
            ready = 0;
            continue;
          }
          // Refused, or closed.
          if (status != io::ReceiveStatus::kWouldBlock) return false;
        }
        // A late greeting ends the conversation, whereas a late send or answer costs one text
        // only.
        return now < target.deadline;
      }
      case Phase::kIdle: {
        if (ready & kReadable) {
          // Only late answers come now; anything else, or the end, ends the conversation.
          for (;;) {
            std::string_view packet;
            const io::ReceiveStatus status = io::ReceivePacket(target.fd.get(), buffer_, packet);
            if (status == io::ReceiveStatus::kWouldBlock) break;
            if (status == io::ReceiveStatus::kClosed || !wire::ParseReply(packet)) return false;
          }
          ready = 0;
        }
        if (target.waiting.empty()) return true;
        target.awaiting = target.nextId++;
        // The ids skip 0 when the counter wraps.
        if (target.nextId == 0) target.nextId = 1;
        target.packet =
            wire::TransactionPacket(TransactionType::kExecute, target.awaiting, {}, 0, target.waiting.front());
        target.waiting.pop_front();
        // One deadline covers both sending and answer: with a limit of 1000 ms, a send held up for
        // 400 leaves 600 for the answer.
        target.deadline = now + limits_.timeout;
        target.phase = Phase::kSending;
        continue;
      }
      case Phase::kSending: {
        // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that could end the
        // process.
        const ssize_t sent =
            ::send(target.fd.get(), target.packet.data(), target.packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          if (now < target.deadline) return true;
          // Not read in time: this text is passed over, the conversation stays.
          target.packet.clear();
          target.phase = Phase::kIdle;
          ready = 0;
          continue;
        }
        if (sent != static_cast<ssize_t>(target.packet.size())) return false;
        target.packet.clear();
        target.phase = Phase::kAwaiting;
        ready = 0;
        return true;
      }
      case Phase::kAwaiting: {
        if (ready & kReadable) {
          for (;;) {
            std::string_view packet;
            const io::ReceiveStatus status = io::ReceivePacket(target.fd.get(), buffer_, packet);
            if (status == io::ReceiveStatus::kWouldBlock) break;
            const auto reply = status == io::ReceiveStatus::kPacket ? wire::ParseReply(packet) : std::nullopt;
            if (!reply) return false;
            // Matching the id keeps a late answer from being taken for the one to the current
            // text.
            if (reply->id == target.awaiting) {
              target.phase = Phase::kIdle;
              break;
            }
            // The late answer to a text that timed out.
          }
          ready = 0;
          if (target.phase == Phase::kIdle) continue;
        }
        if (now < target.deadline) return true;
        // No answer in time: the next text; a late one is passed over when it comes.
        target.phase = Phase::kIdle;
        continue;
      }
    }
  }
}

}  // namespace platform::ddelite
