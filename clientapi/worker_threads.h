#pragma once
// The threads a part of the library starts for work that ends by itself (a connect, a web job),
// joined in one place. A thread is never joined from itself: a thread that asks for the join is
// kept for a later one.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace netmoor {

class WorkerThreads {
 public:
  // `refused` is asked under the list's lock before every start: once it says yes (the owner is
  // stopping), nothing more starts, so a join after it has set its flag sees every thread.
  explicit WorkerThreads(std::function<bool()> refused) : refused_(std::move(refused)) {}
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads();

  // Runs the body on a new thread unless refused; the threads that have ended are joined first.
  bool start(std::function<void()> body);
  // Hands over a thread started elsewhere, to be joined with the others.
  void adopt(std::thread thread);
  // Joins every thread but the calling one.
  void join();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  std::function<bool()> refused_;
  std::mutex mutex_;
  std::vector<Worker> workers_;
};

}  // namespace netmoor
