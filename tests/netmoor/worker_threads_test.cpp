/*
 * Checks that a WorkerThreads runs what it is given, joins started and adopted threads alike, and
 * starts nothing once the owner's predicate returns true. A join called from one of its own
 * threads must skip that thread and keep it for a later join from outside. A last test ties the
 * web jobs' package folder name to the one in the paths library.
 */
#include "clientapi/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "clientapi/web_jobs.h"
#include "platform/paths/paths.h"

namespace {

TEST(WorkerThreads, RunsJoinsAndRefusesOnceItsOwnerStops) {
  std::atomic<bool> stopping{false};
  std::atomic<int> ran{0};
  netmoor::WorkerThreads threads([&] { return stopping.load(); });
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(threads.start([&] { ++ran; }));
  threads.join();
  EXPECT_EQ(ran, 3);

  stopping = true;
  EXPECT_FALSE(threads.start([&] { ++ran; }));
  threads.join();
  EXPECT_EQ(ran, 3) << "nothing starts after the owner stopped";
}

TEST(WorkerThreads, AThreadThatAsksForTheJoinIsLeftForALaterOne) {
  netmoor::WorkerThreads threads(nullptr);
  std::promise<void> joinedFromInside;
  std::promise<void> mayEnd;
  std::shared_future<void> mayEndFuture = mayEnd.get_future().share();
  ASSERT_TRUE(threads.start([&] {
    threads.join();  // must neither deadlock nor join itself
    joinedFromInside.set_value();
    mayEndFuture.wait();
  }));
  // The inner join has returned while its thread is still held by mayEnd, which proves that it did
  // not wait for itself.
  joinedFromInside.get_future().wait();
  mayEnd.set_value();
  threads.join();  // joins the one that was kept
}

TEST(WorkerThreads, AnAdoptedThreadIsJoinedWithTheOthers) {
  std::atomic<bool> done{false};
  netmoor::WorkerThreads threads(nullptr);
  threads.adopt(std::thread([&] { done = true; }));
  threads.adopt(std::thread());  // nothing to join
  threads.join();
  EXPECT_TRUE(done);
}

TEST(UpdateFolder, TheShellKnowsTheFolderPackagesGoTo) {
  EXPECT_STREQ(netmoor::kPackageFolder, platform::paths::kUpdateFolderName);
}

}  // namespace
