#pragma once
// A DDE service of a test's own, on a thread of its own, that records the data of every
// transaction it is sent and acknowledges it; held, it keeps its answers back until released.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ddelite/ddelite.h"

namespace lindro::test {

class RecordingDdeService {
 public:
  explicit RecordingDdeService(std::string name, bool held = false) : name_(std::move(name)), held_(held) {
    namespace dde = platform::ddelite;
    dde::ServerCallbacks callbacks;
    callbacks.acceptConnect = [](std::string_view topic) { return dde::SameName(topic, dde::kProgramTopic); };
    callbacks.transaction = [this](const dde::Transaction& transaction) {
      std::unique_lock lock(mutex_);
      texts_.emplace_back(transaction.data);
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
      return dde::Reply::Ack();
    };
    thread_.emplace(name_, std::move(callbacks));
  }
  ~RecordingDdeService() { End(); }
  RecordingDdeService(const RecordingDdeService&) = delete;
  RecordingDdeService& operator=(const RecordingDdeService&) = delete;

  void Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Unregisters the service: its conversations end.
  void End() {
    Release();
    thread_.reset();
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  // Waits (with a generous hang guard) until `count` texts came; all of them.
  std::vector<std::string> WaitFor(std::size_t count) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return texts_.size() >= count; });
    return texts_;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> texts_;
  bool held_;
  std::optional<platform::ddelite::ServerThread> thread_;
};

}  // namespace lindro::test
