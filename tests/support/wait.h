#pragma once
// Bounded waits for tests that watch something outside them (a program, a file on disk, a
// simulator): a wait that runs out fails with what it waited for, how long, and what it saw last,
// for example "waited 10 s for 6 calls in CallRegister-v150.dat, saw 2".
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>

#include "support/child_process.h"
#include "support/test_support.h"

namespace lindro::test {

// "10 s", "0.5 s".
inline std::string Seconds(std::chrono::milliseconds duration) {
  std::ostringstream text;
  text << static_cast<double>(duration.count()) / 1000 << " s";
  return text.str();
}

// What was seen, as a failure shows it: text as it is (a report of several lines starts on a line
// of its own), anything else as GoogleTest prints it.
template <typename T>
std::string DescribeSeen(const T& seen) {
  if constexpr (std::is_convertible_v<const T&, std::string>) {
    const std::string text = seen;
    if (text.empty()) return "nothing";
    return text.find('\n') == std::string::npos ? text : "\n" + text;
  } else {
    return testing::PrintToString(seen);
  }
}

// Looks with `look()` until `done(what look() returned)` holds, with `pause()` between looks,
// for at most `within`. The failure names `what` and the last thing seen.
template <typename Look, typename Done, typename Pause>
testing::AssertionResult WaitUntil(const std::string& what, std::chrono::milliseconds within, Look look, Done done,
                                   Pause pause) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (auto seen = look();; seen = look()) {
    if (done(seen)) return testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > deadline)
      return testing::AssertionFailure() << "waited " << Seconds(within) << " for " << what << ", saw "
                                         << DescribeSeen(seen);
    pause();
  }
}

// The same, looking every 20 ms.
template <typename Look, typename Done>
testing::AssertionResult WaitUntil(const std::string& what, std::chrono::milliseconds within, Look look, Done done) {
  return WaitUntil(what, within, look, done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
}

// Waits for the child to end with the exit status `code` (or, for EndsKilledBy, by `signal`).
inline testing::AssertionResult EndsWith(ChildProcess& child, int code, std::chrono::milliseconds within) {
  const std::optional<int> status = child.Wait(within);
  if (ExitedWith(status, code)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "waited " << Seconds(within) << " for " << child.name()
                                     << " to end with exit status " << code << ", saw " << DescribeStatus(status);
}

inline testing::AssertionResult EndsKilledBy(ChildProcess& child, int signal, std::chrono::milliseconds within) {
  const std::optional<int> status = child.Wait(within);
  if (KilledBy(status, signal)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "waited " << Seconds(within) << " for " << child.name()
                                     << " to be killed by signal " << signal << ", saw " << DescribeStatus(status);
}

// Guards a step that runs on the test's own thread and could freeze it (a layout, a paint): the
// step is owed its end within kEventDeadline. A frozen thread cannot fail its own test, so another
// thread waits for the end and, past the deadline, reports `what` and aborts the program.
class HangGuard {
 public:
  explicit HangGuard(std::string what) : what_(std::move(what)) {
    watcher_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (ended_.wait_for(lock, kEventDeadline, [this] { return done_; })) return;
      std::fprintf(stderr, "%s (not over after %s)\n", what_.c_str(), Seconds(kEventDeadline).c_str());
      std::abort();
    });
  }
  // The end of the step.
  ~HangGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    watcher_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace lindro::test
