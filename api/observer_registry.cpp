/*
 * Queues events from the service thread and hands them one at a time to the observer on a worker
 * thread, which the first delivered event starts. The mutex guards the observer, the queue and the
 * flags, but is released during the callback. One condition variable serves both the worker and a
 * waiting Remove, hence notify_all.
 */
#include "api/observer_registry.h"

namespace lindro::api {

ObserverRegistry::~ObserverRegistry() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void ObserverRegistry::Set(Callback callback) {
  std::lock_guard lock(mutex_);
  // Events already queued go to the new observer, because Run reads observer_ just before each
  // call.
  observer_ = callback;
}

ObserverRegistry::Callback ObserverRegistry::Get() const {
  std::lock_guard lock(mutex_);
  return observer_;
}

bool ObserverRegistry::Remove(Callback callback) {
  std::unique_lock lock(mutex_);
  if (callback != observer_) return false;
  observer_ = nullptr;
  queue_.clear();
  // Waiting on the worker itself would deadlock, as running_ is cleared only after the observer
  // returns.
  if (callback && thread_.get_id() != std::this_thread::get_id())
    changed_.wait(lock, [&] { return running_ != callback; });
  return true;
}

bool ObserverRegistry::HasObserver() const {
  std::lock_guard lock(mutex_);
  return observer_ != nullptr;
}

bool ObserverRegistry::Deliver(std::vector<std::string> parts) {
  {
    std::lock_guard lock(mutex_);
    if (!observer_ || stopping_) return false;
    queue_.push_back(std::move(parts));
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  changed_.notify_all();
  return true;
}

void ObserverRegistry::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::vector<std::string> parts = std::move(queue_.front());
    queue_.pop_front();
    Callback callback = observer_;
    // Set may have put null back with events still queued; those are dropped.
    if (!callback) continue;
    // Set before the unlock, so that Remove cannot miss a call about to begin.
    running_ = callback;
    lock.unlock();
    std::vector<char*> argv;
    for (std::string& part : parts) argv.push_back(part.data());
    argv.push_back(nullptr);
    callback(static_cast<int>(parts.size()), argv.data());
    lock.lock();
    running_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace lindro::api
