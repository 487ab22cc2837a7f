/*
 * Tests the watch that tells a callback when the system clock is set, first on a real timerfd,
 * then with a read function that fails as told. Each OnReadable reads once, and errno decides
 * whether that was a change.
 */
#include "platform/clockwatch/clockwatch.h"

#include <gtest/gtest.h>
#include <sys/timerfd.h>

#include <cerrno>

namespace {

using platform::clockwatch::ClockWatch;

TEST(ClockWatch, ArmsARealTimerThatWaitsForTheClockToBeSet) {
  int changes = 0;
  ClockWatch watch([&] { ++changes; });
  ASSERT_GE(watch.fd(), 0);
  EXPECT_TRUE(watch.armed());
  itimerspec current{};
  ASSERT_EQ(::timerfd_gettime(watch.fd(), &current), 0);
  // A disarmed timer would report zero here.
  EXPECT_GT(current.it_value.tv_sec, 0);
  // Nothing to read while the clock stays: no change is told.
  watch.OnReadable();
  EXPECT_EQ(changes, 0);
}

TEST(ClockWatch, ACancelledReadIsAChangeAndArmsAgain) {
  int changes = 0, reads = 0;
  // The error a timerfd read gives when the clock was set under a timer armed to be cancelled by
  // that.
  int nextErrno = ECANCELED;
  ClockWatch watch([&] { ++changes; }, [&](int, void*, size_t) -> ssize_t {
    ++reads;
    errno = nextErrno;
    return -1;
  });
  watch.OnReadable();
  watch.OnReadable();
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(watch.armed());
  itimerspec current{};
  ASSERT_EQ(::timerfd_gettime(watch.fd(), &current), 0);
  EXPECT_GT(current.it_value.tv_sec, 0);
  // Any other failure is no change.
  nextErrno = EAGAIN;
  watch.OnReadable();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(reads, 3);
}

}  // namespace
