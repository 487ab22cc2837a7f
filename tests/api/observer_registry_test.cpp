/*
 * Checks how a registry with room for one observer delivers events, replaces the observer and
 * removes it while a call is running. The callbacks are plain functions without a context
 * argument, so they reach the tests through globals: g_log collects what they saw, and a promise
 * and a shared future let a test hold a call open. Delivery happens on another thread, so a test
 * that expects a call waits for the log or the promise before it checks the result.
 */
#include "api/observer_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

using lindro::api::ObserverRegistry;
using namespace std::chrono_literals;

namespace {

// What the observers below saw; plain functions, as a C caller registers them.
struct Log {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;
  std::thread::id thread;

  void Add(std::string call) {
    std::lock_guard lock(mutex);
    thread = std::this_thread::get_id();
    calls.push_back(std::move(call));
    changed.notify_all();
  }
  // The count covers all calls since SetUp, not since the last wait: after two logged calls, a
  // test waits for 3 to see the next one. Calls that came before the wait count too, because the
  // predicate is checked first.
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, lindro::test::kEventDeadline, [&] { return calls.size() >= count; });
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
} g_log;

ObserverRegistry* g_registry = nullptr;
std::promise<void>* g_inside = nullptr;
std::shared_future<void> g_release;
std::atomic<bool> g_finished{false};

// Joins the arguments, so {"onIncomingPhoneCall", "123", "Bob"} logs
// "onIncomingPhoneCall|123|Bob". It also reads argv[argc], which must be null as it is for main,
// and marks the entry if it is not.
void Record(int argc, char** argv) {
  std::string call;
  for (int i = 0; i < argc; ++i) call += (i ? "|" : "") + std::string(argv[i]);
  if (argv[argc] != nullptr) call += "|argv not ended";
  g_log.Add(call);
}

void Other(int, char**) { g_log.Add("other"); }

// Tells the test that the call has begun, then holds the delivering thread until the test releases
// it. The flag is set last, so it is true only once the wait is over.
void Blocking(int argc, char** argv) {
  g_inside->set_value();
  g_release.wait();
  g_finished = true;
}

// Remove runs inside the very call it would otherwise wait for, so it must not wait here. The
// entry is logged only after Remove has returned.
void RemovesItself(int argc, char** argv) {
  g_log.Add(std::string("removing:") + (g_registry->Remove(&RemovesItself) ? "yes" : "no"));
}

class ObserverRegistryTest : public ::testing::Test {
 protected:
  // The log outlives each test, so entries of an earlier one would upset the counts.
  void SetUp() override {
    std::lock_guard lock(g_log.mutex);
    g_log.calls.clear();
    g_registry = &registry;
  }
  ObserverRegistry registry;
};

TEST_F(ObserverRegistryTest, CallsTheObserverInOrderOnAThreadOfItsOwn) {
  EXPECT_FALSE(registry.Deliver({"onHookOff"}));
  registry.Set(&Record);
  EXPECT_TRUE(registry.HasObserver());
  EXPECT_TRUE(registry.Deliver({"onIncomingPhoneCall", "123", "Bob"}));
  EXPECT_TRUE(registry.Deliver({"onHookOff"}));
  ASSERT_TRUE(g_log.WaitFor(2));
  EXPECT_EQ(g_log.Calls(), (std::vector<std::string>{"onIncomingPhoneCall|123|Bob", "onHookOff"}));
  EXPECT_NE(g_log.thread, std::this_thread::get_id());

  // A later observer takes the place of the earlier one.
  registry.Set(&Other);
  EXPECT_TRUE(registry.Deliver({"onHangUp"}));
  ASSERT_TRUE(g_log.WaitFor(3));
  EXPECT_EQ(g_log.Calls().back(), "other");
}

TEST_F(ObserverRegistryTest, RemovingAnotherCallbackChangesNothing) {
  EXPECT_TRUE(registry.Remove(nullptr));  // none registered, none named
  registry.Set(&Record);
  EXPECT_FALSE(registry.Remove(&Other));
  EXPECT_FALSE(registry.Remove(nullptr));
  EXPECT_TRUE(registry.HasObserver());
  EXPECT_TRUE(registry.Remove(&Record));
  EXPECT_FALSE(registry.HasObserver());
  EXPECT_FALSE(registry.Remove(&Record));
  EXPECT_FALSE(registry.Deliver({"onHookOff"}));
}

TEST_F(ObserverRegistryTest, RemoveWaitsForARunningCallAndNothingFollowsIt) {
  std::promise<void> inside, release;
  g_inside = &inside;
  g_release = release.get_future().share();
  g_finished = false;
  registry.Set(&Blocking);
  ASSERT_TRUE(registry.Deliver({"first"}));
  ASSERT_TRUE(registry.Deliver({"queued behind it"}));
  // Removal must start while the first call is running; earlier, it could drop that event before
  // the observer ever saw it.
  ASSERT_EQ(inside.get_future().wait_for(lindro::test::kEventDeadline), std::future_status::ready);

  // Remove blocks until the observer is released, and this thread does the releasing, so Remove
  // needs a thread of its own.
  std::future<bool> removed = std::async(std::launch::async, [this] {
    bool result = registry.Remove(&Blocking);
    // Whenever Remove returns, the call has finished.
    return result && g_finished.load();
  });
  // Still waiting after 50 ms: Remove has not returned while the observer is held.
  EXPECT_EQ(removed.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(removed.wait_for(lindro::test::kEventDeadline), std::future_status::ready);
  EXPECT_TRUE(removed.get());
  // The queued event was dropped (a second call would have found the promise satisfied and thrown).
  registry.Set(&Record);
  ASSERT_TRUE(registry.Deliver({"after"}));
  ASSERT_TRUE(g_log.WaitFor(1));
  EXPECT_EQ(g_log.Calls(), std::vector<std::string>{"after"});
}

TEST_F(ObserverRegistryTest, AnObserverMayRemoveItself) {
  registry.Set(&RemovesItself);
  ASSERT_TRUE(registry.Deliver({"e1"}));
  ASSERT_TRUE(g_log.WaitFor(1));
  EXPECT_EQ(g_log.Calls(), std::vector<std::string>{"removing:yes"});
  EXPECT_FALSE(registry.HasObserver());
  EXPECT_FALSE(registry.Deliver({"e2"}));
}

}  // namespace
