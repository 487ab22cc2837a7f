#include "platform/msgwin/qt_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace mw = platform::msgwin;

namespace {

std::function<void()> nestedQuit;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "platform_qt_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the Qt event loop until the test quits it; fails instead of hanging.
void RunUntilQuit() {
  bool timedOut = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::quit();
  });
  guard.start(lindro::test::kEventDeadlineMs);
  QCoreApplication::exec();
  EXPECT_FALSE(timedOut) << "the event loop did not deliver in time";
}

TEST(QtMessageLoop, DeliversPostsAndSendsFromOtherThreadsOnTheGuiThread) {
  App();
  mw::QtLoop qtLoop;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<mw::LParam>> posted(kThreads);
  int total = 0;
  int sends = 0;
  auto gui = std::this_thread::get_id();
  mw::MessageWindow window(qtLoop, [&](mw::MessageId m, mw::WParam w, mw::LParam l) -> mw::LResult {
    EXPECT_EQ(std::this_thread::get_id(), gui);
    if (m == 1) {
      posted.at(w).push_back(l);
    } else {
      ++sends;
    }
    if (++total == kThreads * kPerThread + kThreads) QCoreApplication::quit();
    return m == 2 ? static_cast<mw::LResult>(w * 100) : 0;
  });

  std::vector<mw::LResult> answers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) window.Post(1, t, i);
      answers[t] = window.Send(2, t, 0);
    });
  RunUntilQuit();
  window.Destroy();  // releases any sender still waiting, should the loop have stopped early
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(sends, kThreads);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(answers[t], t * 100);
    ASSERT_EQ(posted[t].size(), static_cast<std::size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(posted[t][i], i);
  }
}

TEST(QtMessageLoop, RunsTimersOnTheEventLoop) {
  App();
  mw::QtLoop qtLoop;
  std::vector<mw::WParam> fired;
  std::unique_ptr<mw::MessageWindow> window;
  window = std::make_unique<mw::MessageWindow>(qtLoop, [&](mw::MessageId m, mw::WParam w, mw::LParam) {
    EXPECT_EQ(m, mw::kTimerMessage);
    fired.push_back(w);
    if (w == 2 && std::count(fired.begin(), fired.end(), 2) == 3) {
      window->KillTimer(2);
      // A one-shot timer armed from a handler on another thread.
      std::thread([&] { window->SetTimer(3, 1); }).join();
    }
    if (w == 3) {
      window->KillTimer(3);
      QCoreApplication::quit();
    }
    return mw::LResult{0};
  });
  // The long timer must not hold back the short one armed after it.
  window->SetTimer(1, 600000);
  window->SetTimer(2, 2);
  RunUntilQuit();
  EXPECT_EQ(fired, (std::vector<mw::WParam>{2, 2, 2, 3}));
  window.reset();
}

// A timer handler that runs a nested loop (a modal box) still gets the other timers delivered
// there, each expiry once.
TEST(QtMessageLoop, TimersReachALoopNestedInATimerHandler) {
  App();
  mw::QtLoop qtLoop;
  std::vector<mw::WParam> fired;
  std::unique_ptr<mw::MessageWindow> window;
  window = std::make_unique<mw::MessageWindow>(qtLoop, [&](mw::MessageId, mw::WParam w, mw::LParam) {
    fired.push_back(w);
    if (w == 1) {
      window->KillTimer(1);
      QEventLoop nested;
      QTimer guard;
      guard.setSingleShot(true);
      QObject::connect(&guard, &QTimer::timeout, &nested, &QEventLoop::quit);
      guard.start(20000);
      nestedQuit = [&] { nested.quit(); };
      nested.exec();
      nestedQuit = nullptr;
      QCoreApplication::quit();
    } else {
      window->KillTimer(w);
      if (nestedQuit) nestedQuit();
    }
    return mw::LResult{0};
  });
  // Due together: the first handler's nested loop must deliver the second.
  window->SetTimer(1, 1);
  window->SetTimer(2, 1);
  RunUntilQuit();
  EXPECT_EQ(fired, (std::vector<mw::WParam>{1, 2}));
  window.reset();
}

// A posted message whose handler runs a nested loop (a modal box) leaves the messages posted
// after it to that loop: they are delivered there, not only once the box is closed.
TEST(QtMessageLoop, PostedMessagesReachALoopNestedInAPostedMessageHandler) {
  App();
  mw::QtLoop qtLoop;
  std::vector<mw::WParam> delivered;
  bool nested = false;
  bool secondInNested = false;
  mw::MessageWindow window(qtLoop, [&](mw::MessageId, mw::WParam w, mw::LParam) {
    delivered.push_back(w);
    if (w == 1) {
      QEventLoop loop;
      QTimer guard;
      guard.setSingleShot(true);
      QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
      guard.start(lindro::test::kEventDeadlineMs);
      nestedQuit = [&] { loop.quit(); };
      nested = true;
      loop.exec();
      nested = false;
      nestedQuit = nullptr;
      QCoreApplication::quit();
    } else {
      secondInNested = nested;
      if (nestedQuit) nestedQuit();
    }
    return mw::LResult{0};
  });
  window.Post(0x400, 1);
  window.Post(0x400, 2);
  RunUntilQuit();
  EXPECT_EQ(delivered, (std::vector<mw::WParam>{1, 2}));
  EXPECT_TRUE(secondInNested) << "the second message waited for the nested loop to end";
}

// A soak's loop: its clock and its timers run the scale's times as fast as real time, and a timer
// is never delivered before its time on the loop's clock.
TEST(QtMessageLoop, AScaledLoopRunsItsTimersThatManyTimesFast) {
  App();
  mw::QtLoop qtLoop(100);
  const auto started = std::chrono::steady_clock::now();
  const mw::Millis armedAt = qtLoop.loop().Now();
  mw::Millis firedAt{0};
  std::unique_ptr<mw::MessageWindow> window;
  window = std::make_unique<mw::MessageWindow>(qtLoop, [&](mw::MessageId, mw::WParam, mw::LParam) {
    window->KillTimer(1);
    firedAt = qtLoop.loop().Now();
    QCoreApplication::quit();
    return mw::LResult{0};
  });
  // A hundred seconds of the loop's time.
  window->SetTimer(1, 100000);
  RunUntilQuit();
  const auto real = std::chrono::steady_clock::now() - started;
  EXPECT_GE((firedAt - armedAt).count(), 100000);
  // A second at 100 times; unscaled it would be a hundred, far past what a busy machine adds.
  EXPECT_LT(real, lindro::test::kEventDeadline);
  window.reset();
}

}  // namespace
