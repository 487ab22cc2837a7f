/*
 * Lets a test play the network and the clock for a session and see what the session did. Datagrams
 * given to queue come out of receive, while sent datagrams, listener calls and handled messages
 * are kept in order of arrival. The socket, listener and handler each guard their record with a
 * mutex and signal a change, so a test can wait for a count instead of sleeping. ServerDatagram
 * builds the bytes a server would send, ready for queue.
 */
#pragma once
// Fakes around the session engine: a clock the test moves, a socket that records what is sent,
// a listener and a command handler that record what they are given.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "clientapi/clock.h"
#include "clientapi/command_handler.h"
#include "clientapi/connect_hooks.h"
#include "clientapi/listener.h"
#include "clientapi/packet.h"
#include "clientapi/socket.h"
#include "support/test_support.h"

// Time stands still until the test moves it, so a timeout comes due only when the test says so.
class FakeClock : public netmoor::Clock {
 public:
  explicit FakeClock(int64_t startMs = 1'000'000'000) : now_(startMs) {}
  int64_t nowMs() const override { return now_; }
  void advanceMs(int64_t ms) { now_ += ms; }
  void advanceSeconds(int64_t s) { now_ += s * 1000; }

 private:
  // Atomic because the test moves the time while session threads read it.
  std::atomic<int64_t> now_;
};

class FakeSocket : public netmoor::Socket {
 public:
  bool openSucceeds = true;
  // Longest a wait may take (a test that drives passes itself needs no waiting).
  int waitCapMs = 60000;
  // Called with each datagram the session sends, after it is recorded.
  std::function<void(const std::vector<uint8_t>&)> onSend;

  bool open(const std::string& host, uint16_t port) override {
    std::lock_guard lock(mutex_);
    // Counts attempts, so a refused open is included.
    ++opens;
    // A second open without a close in between is refused, just as when openSucceeds is off.
    if (open_ || !openSucceeds) return false;
    open_ = true;
    return true;
  }
  // Queued and recorded datagrams survive a close, so a test can still look at them or receive
  // them afterwards.
  void close() override {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  // Does not block: with nothing queued it returns nullopt, and waiting is left to wait.
  std::optional<std::size_t> receive(uint8_t* buffer, std::size_t size) override {
    std::lock_guard lock(mutex_);
    if (incoming_.empty()) return std::nullopt;
    auto d = incoming_.front();
    incoming_.pop_front();
    // A datagram longer than the buffer is cut and its rest is lost, since it is already off the
    // queue: 10 bytes into a buffer of 4 give 4, and the other 6 do not come later.
    std::size_t n = std::min(size, d.size());
    std::copy(d.begin(), d.begin() + n, buffer);
    return n;
  }
  void send(const uint8_t* bytes, std::size_t count) override {
    std::vector<uint8_t> copy(bytes, bytes + count);
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(copy);
      changed_.notify_all();
    }
    // Called after the lock is released, so the callback can answer with queue; under the lock
    // that would deadlock, as the mutex is not recursive.
    if (onSend) onSend(copy);
  }
  uint32_t localAddress() override { return 0x0100007F; }  // 127.0.0.1, first octet low
  uint16_t localPort() override { return 0x3930; }         // port 12345, low byte first
  Wait wait(int timeoutMs) override {
    std::unique_lock lock(mutex_);
    // Returns at once when a datagram is queued or an interrupt is noted already. A waitCapMs of 0
    // makes it a mere look at the state.
    changed_.wait_for(lock, std::chrono::milliseconds(std::min(timeoutMs, waitCapMs)), [&] { return !incoming_.empty() || interrupted_; });
    // An interrupt goes before waiting datagrams. They stay queued, so the next wait reports
    // Readable.
    if (interrupted_) {
      interrupted_ = false;
      return Wait::Interrupted;
    }
    return incoming_.empty() ? Wait::Timeout : Wait::Readable;
  }
  void interrupt() override {
    std::lock_guard lock(mutex_);
    // Stays set until a wait takes it, so an interrupt between two waits is not lost; several
    // before one wait count as one.
    interrupted_ = true;
    changed_.notify_all();
  }
  bool isOpen() const override {
    std::lock_guard lock(mutex_);
    return open_;
  }

  void queue(std::vector<uint8_t> datagram) {
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(datagram));
    changed_.notify_all();
  }
  std::vector<std::vector<uint8_t>> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  // The datagrams sent with the given command.
  std::vector<netmoor::UDPInPacket> sentWith(uint16_t command) const {
    std::vector<netmoor::UDPInPacket> out;
    std::lock_guard lock(mutex_);
    for (const auto& d : sent_) {
      netmoor::UDPInPacket p(d.data(), d.size());
      if (p.command == command) out.push_back(p);
    }
    return out;
  }
  // Counts from the last clearSent on, including datagrams sent before this call, and returns
  // false when the time runs out first. The length is checked before the command is read, because
  // a shorter datagram may not reach that far.
  bool waitForSent(uint16_t command, std::size_t count,
                   std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      std::size_t n = 0;
      for (const auto& d : sent_)
        if (d.size() >= netmoor::kHeaderSize && netmoor::GetU16(d.data() + netmoor::kOffCommand) == command) ++n;
      return n >= count;
    });
  }
  void clearSent() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }
  int opens = 0;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool interrupted_ = false;
  bool open_ = false;
  std::deque<std::vector<uint8_t>> incoming_;
  std::vector<std::vector<uint8_t>> sent_;
};

// Turns each callback into a short text, such as "connect 0" or "message 77", and mostly drops the
// data that came with it. Tests compare whole texts, so a change of wording here breaks them.
class RecordingListener : public netmoor::Listener {
 public:
  void onConnect(int status) override { add("connect " + std::to_string(status)); }
  void onLogin(int result) override { add("login " + std::to_string(result)); }
  void onChangeInfo(int status) override { add("changeinfo " + std::to_string(status)); }
  void onChangePassword(int status) override { add("password " + std::to_string(status)); }
  void onUserInfoFailed() override { add("userinfo failed"); }
  void onNewUser() override { add("newuser"); }
  void onLogout(int status) override { add("logout " + std::to_string(status)); }
  void onSmcSession(int type) override { add("smc " + std::to_string(type)); }
  void onSmcCancel(int status) override { add("smccancel " + std::to_string(status)); }
  // The record may be null, and that case gets a text of its own.
  void onSmcInfo(const SmcInfoRecord* record) override { add(record ? "smcinfo" : "smcinfo null"); }
  void onUserInfo(const UserInfoRecord&) override { add("userinfo"); }
  void onServerNotice(uint32_t number) override { add("notice " + std::to_string(number)); }
  void onServerMessage(const ServerMessageRecord& record) override { add("message " + std::to_string(record.id)); }
  // Gives the status and then the number of records: two records with status 0 make "schedules 0
  // 2".
  void onScheduleList(int status, const std::vector<schedule_sms_t>& records) override {
    add("schedules " + std::to_string(status) + " " + std::to_string(records.size()));
  }
  void onScheduleSent(int status, const schedule_sms_t&) override { add("schedulesent " + std::to_string(status)); }
  void onScheduleModified(int status, uint32_t n) override {
    add("schedulemodified " + std::to_string(status) + " " + std::to_string(n));
  }
  void onScheduleCancelled(int status, uint32_t n) override {
    add("schedulecancelled " + std::to_string(status) + " " + std::to_string(n));
  }
  void onMessageList(const std::vector<uint32_t>& ids) override { add("messagelist " + std::to_string(ids.size())); }
  void onNewVersion(const std::wstring&, const std::wstring&, const std::wstring&) override { add("newversion"); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Counts matching calls since the listener was made, not since this call, so waiting for a
  // repeat needs a higher count.
  bool waitFor(const std::string& call, std::size_t count = 1,
               std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return std::count(calls_.begin(), calls_.end(), call) >= static_cast<long>(count); });
  }

 private:
  void add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

class RecordingHandler : public netmoor::CommandHandler {
 public:
  struct Message {
    uint16_t command;
    uint16_t sequence;
    std::vector<uint8_t> body;
  };
  // Read without the lock, so set it before messages can arrive.
  std::function<void(netmoor::UDPInPacket&)> onMessage;

  void handle(netmoor::UDPInPacket& message) override {
    // Copies the part not yet read, from the current position to the end. This has to come before
    // onMessage, whose reading moves the position.
    Message m{message.command, message.sequence,
              std::vector<uint8_t>(message.data() + message.position(), message.data() + message.length())};
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(m);
      changed_.notify_all();
    }
    // Runs after the message is recorded and outside the lock. So waitFor can return while
    // onMessage is still at work; to see its effects, wait for something it does last, such as a
    // listener call.
    if (onMessage) onMessage(message);
  }
  std::vector<Message> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  bool waitFor(uint16_t command, std::size_t count = 1,
               std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      return std::count_if(messages_.begin(), messages_.end(), [&](const Message& m) { return m.command == command; }) >=
             static_cast<long>(count);
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
};

// Starts no jobs and only notes what it was asked to start. The version goes out in the connect
// request.
class FakeHooks : public netmoor::ConnectHooks {
 public:
  std::wstring version = L"Corvel 20240105";
  std::wstring installedVersion() override { return version; }
  void startWebJobs(const std::wstring& v, uint16_t zone) override {
    std::lock_guard lock(mutex_);
    jobs.push_back({v, zone});
  }
  std::vector<std::pair<std::wstring, uint16_t>> jobs;
  std::mutex mutex_;
};

// A server datagram: header then body.
inline std::vector<uint8_t> ServerDatagram(uint32_t clientId, uint32_t sessionId, uint16_t sequence, uint16_t command,
                                           uint16_t count = 1, uint16_t index = 0,
                                           const std::vector<uint8_t>& body = {}) {
  // Zeroed first, so header bytes that are not set below are 0.
  std::vector<uint8_t> d(netmoor::kHeaderSize, 0);
  netmoor::PutU16(d.data() + netmoor::kOffVersion, 2);
  netmoor::PutU32(d.data() + netmoor::kOffClientId, clientId);
  netmoor::PutU32(d.data() + netmoor::kOffSessionId, sessionId);
  netmoor::PutU16(d.data() + netmoor::kOffSequence, sequence);
  netmoor::PutU16(d.data() + netmoor::kOffCommand, command);
  // The defaults, count 1 and index 0, make a whole message. For one in three parts, use count 3
  // with indexes 0 to 2 and the same sequence number.
  netmoor::PutU16(d.data() + netmoor::kOffFragmentCount, count);
  netmoor::PutU16(d.data() + netmoor::kOffFragmentIndex, index);
  // With no body the datagram is a bare header of kHeaderSize bytes.
  d.insert(d.end(), body.begin(), body.end());
  return d;
}
