#pragma once
// A host window for tests: records every message, and can hold sends the way a busy window
// thread does, until the test lets them through or the library releases them.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "clientapi/host_notifier.h"
#include "support/test_support.h"

class FakeHost : public netmoor::HostNotifier {
 public:
  struct Message {
    bool sent = false;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    std::wstring text;  // copy of the wide text of a log line (code 101)
    bool released = false;
  };

  // Called on the sending thread, while the sender waits (sent messages only).
  std::function<void(const Message&)> onSend;

  bool post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    record({false, message, wparam, lparam, {}, false});
    return true;
  }

  intptr_t send(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    Message m{true, message, wparam, lparam, {}, false};
    if (message == netmoor::WM_NET_EVENT && wparam == netmoor::event::kLogLine && lparam)
      m.text = reinterpret_cast<const wchar_t*>(lparam);
    std::unique_lock lock(mutex_);
    if (released_) return 0;
    if (holdSends_) {
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_ || !holdSends_; });
      --waiting_;
      if (released_) {
        m.released = true;
        messages_.push_back(m);
        changed_.notify_all();
        return 0;
      }
    }
    lock.unlock();
    if (onSend) onSend(m);
    record(m);
    return 1;
  }

  void releaseSends() override {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // A window thread that is busy: sends wait until holdSends(false).
  void holdSends(bool hold) {
    std::lock_guard lock(mutex_);
    holdSends_ = hold;
    changed_.notify_all();
  }

  bool waitForWaitingSend(std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return waiting_ > 0; });
  }

  std::vector<Message> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

  // Messages WM_NET_EVENT with the given code, as (sent, lparam) pairs.
  std::vector<Message> events(uintptr_t code) const {
    std::vector<Message> out;
    for (const auto& m : messages())
      if (m.message == netmoor::WM_NET_EVENT && m.wparam == code) out.push_back(m);
    return out;
  }

  // Messages `message` with the given first parameter.
  std::vector<Message> messages(uint32_t message, uintptr_t code) const {
    std::vector<Message> out;
    for (const auto& m : messages())
      if (m.message == message && m.wparam == code) out.push_back(m);
    return out;
  }

  // Waits until `count` events of `code` have arrived.
  bool waitForEvents(uintptr_t code, std::size_t count,
                     std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    return waitForMessages(netmoor::WM_NET_EVENT, code, count, timeout);
  }

  bool waitForMessages(uint32_t message, uintptr_t code, std::size_t count,
                       std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      std::size_t n = 0;
      for (const auto& m : messages_)
        if (m.message == message && m.wparam == code) ++n;
      return n >= count;
    });
  }

  // Waits until `count` log lines (code 101) holding `text` have arrived.
  bool waitForLogLine(const std::wstring& text, std::size_t count = 1,
                      std::chrono::milliseconds timeout = lindro::test::kEventDeadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      std::size_t n = 0;
      for (const auto& m : messages_)
        if (m.wparam == netmoor::event::kLogLine && m.text.find(text) != std::wstring::npos) ++n;
      return n >= count;
    });
  }

 private:
  void record(const Message& m) {
    std::lock_guard lock(mutex_);
    messages_.push_back(m);
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  bool holdSends_ = false;
  bool released_ = false;
  int waiting_ = 0;
};
