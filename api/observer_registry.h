#pragma once
// The one observer of the program's events and the thread that calls it.
//
// Events are queued by the library's service thread and the observer is called on a thread of its
// own, so that the service answers the program at once whatever the observer does (it may even
// call back into the library and wait for the program).
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lindro::api {

class ObserverRegistry {
 public:
  using Callback = void (*)(int argc, char** argv);

  ObserverRegistry() = default;
  // Stops the calling thread: events still queued are dropped.
  ~ObserverRegistry();
  ObserverRegistry(const ObserverRegistry&) = delete;
  ObserverRegistry& operator=(const ObserverRegistry&) = delete;

  // Makes `callback` the observer, in place of any earlier one.
  void Set(Callback callback);
  // The observer now; null when there is none.
  Callback Get() const;
  // Clears the observer when it is `callback` (false otherwise, and nothing changes), and drops
  // the events queued for it. When it returns, `callback` is not running and will not be called:
  // a call running on the calling thread of the registry (the caller is inside the observer) is
  // the only one not waited for.
  bool Remove(Callback callback);
  bool HasObserver() const;

  // Queues an event (its name and arguments) for the observer. False when there is none.
  bool Deliver(std::vector<std::string> parts);

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Callback observer_ = nullptr;
  Callback running_ = nullptr;
  std::deque<std::vector<std::string>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lindro::api
