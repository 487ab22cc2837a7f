/*
 * Keeps a locked list of threads so that their owner can wait for them together. Starting work
 * first joins the entries whose flag says the body has returned; an adopted thread has no flag and
 * stays until a full join. A thread that calls the join itself goes back into the list.
 */
#include "clientapi/worker_threads.h"

namespace netmoor {

WorkerThreads::~WorkerThreads() {
  join();
  // Only a thread that ends the owner itself is left; it cannot be joined, and must not abort us.
  for (auto& w : workers_)
    if (w.thread.joinable()) w.thread.detach();
}

bool WorkerThreads::start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  if (refused_ && refused_()) return false;
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done && *it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back({std::thread([body = std::move(body), done] {
                        body();
                        *done = true;
                      }),
                      done});
  return true;
}

void WorkerThreads::adopt(std::thread thread) {
  if (!thread.joinable()) return;
  std::lock_guard lock(mutex_);
  workers_.push_back({std::move(thread), nullptr});
}

void WorkerThreads::join() {
  std::vector<Worker> workers;
  {
    // The lock covers only the swap: a worker that calls start or join while it is being waited
    // for would otherwise deadlock with the joiner.
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  const auto self = std::this_thread::get_id();
  std::vector<Worker> keep;
  for (auto& w : workers) {
    if (w.thread.get_id() == self)
      keep.push_back(std::move(w));
    else if (w.thread.joinable())
      w.thread.join();
  }
  if (!keep.empty()) {
    std::lock_guard lock(mutex_);
    for (auto& w : keep) workers_.push_back(std::move(w));
  }
}

}  // namespace netmoor
