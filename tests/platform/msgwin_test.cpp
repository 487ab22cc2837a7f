/*
 * Exercises message windows, their loops, timers, ports, registered message ids and the time scale
 * through the public calls. A typical test builds a ManualLoop on its own thread, attaches windows
 * whose handlers record into local variables, and drives delivery by hand. Pump runs what is
 * queued, Advance moves virtual time so that timers expire, and WaitForWork blocks until another
 * thread has brought something. Handlers run on the loop's thread, so what they record needs no
 * lock, while results from helper threads are read after a join or through an atomic.
 */
#include "platform/msgwin/msgwin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/msgwin/manual_loop.h"
#include "platform/msgwin/message_port.h"
#include "platform/msgwin/time_scale.h"

extern "C" {
// These must match the C definitions by hand: with C linkage the linker compares names only, so a
// changed parameter list would still link.
int PostThroughPortFromC(MessagePort port, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t SendThroughPortFromC(MessagePort port, uint32_t message, uintptr_t wparam, intptr_t lparam);
int PortIsValidFromC(MessagePort port);
}

namespace mw = platform::msgwin;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// One handler call. The time is taken inside the handler, so it is the moment of delivery, not of
// posting or arming.
struct Delivery {
  mw::MessageId message;
  mw::WParam wparam;
  mw::LParam lparam;
  long long at;  // virtual milliseconds
};

// A window that records what it receives, with the loop's time of each delivery.
class Recorder {
 public:
  explicit Recorder(mw::ManualLoop& loop)
      : loop_(loop), window_(loop, [this](mw::MessageId m, mw::WParam w, mw::LParam l) {
          // Logged before the hook runs, so a hook that kills timers or posts more still finds its
          // own delivery already recorded.
          log_.push_back({m, w, l, loop_.Now().count()});
          if (onMessage) return onMessage(m, w, l);
          return mw::LResult{0};
        }) {}

  mw::MessageWindow& window() { return window_; }
  const std::vector<Delivery>& log() const { return log_; }
  // Matches on message and wparam alone, so a timer message that was sent by hand counts like a
  // real expiry.
  std::vector<long long> TimerTimes(std::uintptr_t id) const {
    std::vector<long long> times;
    for (const auto& d : log_)
      if (d.message == mw::kTimerMessage && d.wparam == id) times.push_back(d.at);
    return times;
  }
  // Optional hook; while it is empty the window answers 0. Tests set it after construction because
  // their hooks refer back to the recorder's own window.
  mw::Handler onMessage;

 private:
  mw::ManualLoop& loop_;
  std::vector<Delivery> log_;
  // Declared last, so it is built after and destroyed before the members its handler touches.
  mw::MessageWindow window_;
};

// Pumps until `done` holds, waiting for other threads' messages; fails after a generous bound.
template <typename Done>
void PumpUntil(mw::ManualLoop& loop, Done done) {
  // Real time, not the loop's virtual time, because the wait is for real threads.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    // A fatal assertion leaves only this helper, so the calling test still runs its remaining
    // lines.
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "messages did not arrive";
    // The wait is bounded because `done` may turn true without a message, as when a sender sets
    // its flag after its last send has returned.
    loop.WaitForWork(100ms);
    loop.Pump();
  }
}

TEST(MessageWindow, PostsFromFourThreadsArriveCompleteAndInPerThreadOrder) {
  mw::ManualLoop loop;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  std::vector<std::vector<mw::LParam>> received(kThreads);
  std::size_t total = 0;
  mw::MessageWindow window(loop, [&](mw::MessageId m, mw::WParam w, mw::LParam l) {
    EXPECT_EQ(m, 0x70Bu);
    // wparam carries the sending thread's number and lparam its running count, so each inner
    // vector must read 0 to 4999 in order. at() throws for a number outside 0 to 3.
    received.at(w).push_back(l);
    ++total;
    return mw::LResult{0};
  });

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&window, t] {
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(window.Post(0x70B, t, i));
    });
  PumpUntil(loop, [&] { return total == kThreads * kPerThread; });
  for (auto& thread : threads) thread.join();
  // Nobody can post any more after the joins, so this last pump would bring out a surplus
  // delivery, and the size checks below would see 5001 instead of 5000.
  loop.Pump();

  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(received[t].size(), static_cast<std::size_t>(kPerThread)) << "thread " << t;
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(received[t][i], i) << "thread " << t;
  }
}

TEST(MessageWindow, PostsToSeveralWindowsOfOneLoopKeepTheirOrder) {
  mw::ManualLoop loop;
  std::vector<std::pair<char, mw::MessageId>> order;
  mw::MessageWindow a(loop, [&](mw::MessageId m, mw::WParam, mw::LParam) { order.emplace_back('a', m); return 0; });
  mw::MessageWindow b(loop, [&](mw::MessageId m, mw::WParam, mw::LParam) { order.emplace_back('b', m); return 0; });
  // The posts alternate between the windows. Queues drained window by window would give 1, 3, 2;
  // the expected 1, 2, 3 needs one order for the whole loop.
  a.Post(1);
  b.Post(2);
  a.Post(3);
  EXPECT_TRUE(order.empty()) << "posting never delivers at once";
  loop.Pump();
  EXPECT_THAT(order, ElementsAre(std::pair{'a', 1u}, std::pair{'b', 2u}, std::pair{'a', 3u}));
}

TEST(MessageWindow, SendOnTheOwnerThreadIsADirectCall) {
  mw::ManualLoop loop;
  mw::MessageWindow window(loop, [](mw::MessageId m, mw::WParam w, mw::LParam l) { return mw::LResult(m + w + l); });
  // Nothing pumps here, so a send that was queued would wait for the very thread that is making
  // it.
  EXPECT_EQ(window.Send(100, 20, 3), 123);
  EXPECT_EQ(mw::Send(window.id(), 1, 1, 1), 3);
  EXPECT_FALSE(loop.loop().HasPendingWork());
}

TEST(MessageWindow, SendAcrossThreadsReturnsTheHandlersValueOnTheOwnerThread) {
  mw::ManualLoop loop;
  std::thread::id handledOn;
  mw::MessageWindow window(loop, [&](mw::MessageId, mw::WParam w, mw::LParam l) {
    handledOn = std::this_thread::get_id();
    return mw::LResult(w * 2 + l);
  });
  std::vector<mw::LResult> results;
  std::atomic<bool> finished{false};
  std::thread sender([&] {
    // The lparam of -1 makes a negative number cross the threads both ways: i = 0 must return -1
    // and i = 49 must return 97.
    for (int i = 0; i < 50; ++i) results.push_back(window.Send(0x1634, i, -1));
    // Set only once the last send has been answered. The owner therefore keeps pumping as long as
    // the sender needs it, and the join cannot block.
    finished = true;
  });
  PumpUntil(loop, [&] { return finished.load(); });
  sender.join();
  ASSERT_EQ(results.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(results[i], i * 2 - 1);
  EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST(MessageWindow, SendReturnsZeroWhenTheWindowIsDestroyedWhileTheSenderWaits) {
  mw::ManualLoop loop;
  auto window = std::make_unique<mw::MessageWindow>(loop, [](mw::MessageId, mw::WParam, mw::LParam) { return 7; });
  // Neither 0 nor the handler's 7, so the final check proves that Send returned and with which
  // value.
  mw::LResult result = -1;
  // The id is copied before the thread starts; the thread never reads the unique_ptr, which is
  // reset while it runs.
  std::thread sender([&, id = window->id()] { result = mw::Send(id, 1, 0, 0); });
  // Waits without pumping, so the send stays queued. A pump here would run the handler and return
  // 7.
  ASSERT_TRUE(loop.WaitForWork(20s)) << "the send never reached the loop";
  window.reset();  // the sender is waiting: it must be released with 0
  sender.join();
  EXPECT_EQ(result, 0);
}

TEST(MessageWindow, ALoopThatRefusesSendsReleasesWaitingSendersAndWaitsForNoNewOne) {
  mw::ManualLoop loop;
  std::vector<mw::WParam> handled;
  mw::MessageWindow window(loop, [&](mw::MessageId, mw::WParam w, mw::LParam) {
    handled.push_back(w);
    return mw::LResult(7);
  });
  // A sender waits while the owner does not run its loop (it is about to wait for that thread).
  mw::LResult waited = -1;
  std::thread sender([&, id = window.id()] { waited = mw::Send(id, 1, 1, 0); });
  ASSERT_TRUE(loop.WaitForWork(20s)) << "the send never reached the loop";
  loop.loop().RefuseSends();
  sender.join();
  EXPECT_EQ(waited, 0);

  // Later sends from other threads come back at once; posts and the owner's own sends go on.
  mw::LResult later = -1;
  bool posted = false;
  std::thread another([&] {
    later = window.Send(1, 2, 0);
    posted = window.Post(1, 3, 0);
  });
  // Joined without pumping: if the send waited for the handler, this would hang.
  another.join();
  EXPECT_EQ(later, 0);
  EXPECT_TRUE(posted);
  EXPECT_EQ(window.Send(1, 4, 0), 7);
  loop.Pump();
  // The send of 1 was released unhandled and 2 was turned away. The owner's send of 4 ran as a
  // direct call, ahead of the 3 that was posted earlier but delivered only by Pump.
  EXPECT_EQ(handled, (std::vector<mw::WParam>{4, 3}));
}

TEST(MessageWindow, SendsBetweenTwoLoopsThatWaitOnEachOtherDoNotDeadlock) {
  mw::ManualLoop mainLoop;
  mw::MessageWindow mainWindow(mainLoop, [](mw::MessageId, mw::WParam w, mw::LParam) { return mw::LResult(w + 10); });

  // 0 stands for "not ready yet"; the main thread spins on it until the worker has published its
  // window's id.
  std::atomic<mw::WindowId> workerWindow{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    // Built inside the thread, since a loop belongs to the thread that makes it.
    mw::ManualLoop workerLoop;
    // Answers by asking the main thread's window, whose thread is itself waiting in a send.
    mw::MessageWindow window(workerLoop, [&](mw::MessageId, mw::WParam w, mw::LParam) {
      return mainWindow.Send(1, w, 0) + 1;
    });
    workerWindow = window.id();
    while (!stop) {
      // Setting `stop` sends no message, so the bounded wait is what lets the worker notice it.
      workerLoop.WaitForWork(100ms);
      workerLoop.Pump();
    }
  });
  while (workerWindow == 0) std::this_thread::yield();
  // The worker's handler gets 5 and sends it back to the main window, which answers 15; the worker
  // adds 1, giving 16. This ends only because the main thread serves incoming sends while it waits
  // in its own.
  EXPECT_EQ(mw::Send(workerWindow, 1, 5, 0), 16);
  stop = true;
  worker.join();
}

TEST(MessageWindow, PostingToADeadWindowOrPortFailsQuietly) {
  mw::ManualLoop loop;
  int delivered = 0;
  auto window = std::make_unique<mw::MessageWindow>(loop, [&](mw::MessageId, mw::WParam, mw::LParam) {
    ++delivered;
    return 5;
  });
  // The port is a plain value that outlives the window, so the calls after the reset test a stale
  // handle.
  MessagePort port = window->port();
  mw::WindowId id = window->id();
  EXPECT_EQ(mw::WindowOfPort(port), id);
  EXPECT_EQ(MessagePortIsValid(&port), 1);
  EXPECT_EQ(MessagePortPost(&port, 0x70B, 1, 2), 1);
  EXPECT_EQ(MessagePortSend(&port, 0x70B, 1, 2), 5);
  loop.Pump();
  // One delivery came from the send, at once, and one from the post, during Pump.
  EXPECT_EQ(delivered, 2);

  // A message queued when the window goes is dropped with it.
  EXPECT_EQ(MessagePortPost(&port, 0x70B, 1, 2), 1);
  window.reset();
  loop.Pump();
  EXPECT_EQ(delivered, 2);
  EXPECT_EQ(MessagePortPost(&port, 0x70B, 1, 2), 0);
  EXPECT_EQ(MessagePortSend(&port, 0x70B, 1, 2), 0);
  EXPECT_EQ(MessagePortIsValid(&port), 0);
  EXPECT_FALSE(mw::IsWindow(id));
  EXPECT_FALSE(mw::SetTimer(id, 1, 10));

  // Ids are never reused, so the old port stays dead next to a new window.
  mw::MessageWindow other(loop, [](mw::MessageId, mw::WParam, mw::LParam) { return 0; });
  EXPECT_NE(other.id(), id);
  EXPECT_EQ(MessagePortIsValid(&port), 0);

  MessagePort null = mw::PortOf(0);
  EXPECT_EQ(MessagePortPost(&null, 1, 0, 0), 0);
  EXPECT_EQ(MessagePortIsValid(&null), 0);
  EXPECT_EQ(MessagePortPost(nullptr, 1, 0, 0), 0);
}

TEST(MessageWindow, APortServesACallerWrittenInC) {
  mw::ManualLoop loop;
  std::vector<mw::LParam> posted;
  auto window = std::make_unique<mw::MessageWindow>(loop, [&](mw::MessageId m, mw::WParam w, mw::LParam l) {
    if (m == 0x70B) posted.push_back(l);
    return mw::LResult(w + 1);
  });
  MessagePort port = window->port();
  EXPECT_EQ(PortIsValidFromC(port), 1);
  EXPECT_EQ(PostThroughPortFromC(port, 0x70B, 1, -7), 1);
  // 41 + 1 = 42 comes back through the C caller. The other message number keeps this call out of
  // `posted`, which must hold only the -7.
  EXPECT_EQ(SendThroughPortFromC(port, 0xB11, 41, 0), 42);
  loop.Pump();
  EXPECT_EQ(posted, std::vector<mw::LParam>{-7});
  window.reset();
  EXPECT_EQ(PostThroughPortFromC(port, 0x70B, 1, -7), 0);
  EXPECT_EQ(PortIsValidFromC(port), 0);
}

TEST(MessageWindow, AHandlerMayDestroyItsOwnWindow) {
  mw::ManualLoop loop;
  std::vector<mw::MessageId> seen;
  // Declared empty first, so that the handler can capture the variable it will later reset.
  std::unique_ptr<mw::MessageWindow> window;
  window = std::make_unique<mw::MessageWindow>(loop, [&](mw::MessageId m, mw::WParam, mw::LParam) {
    seen.push_back(m);
    // The window goes while its handler is still running. The queued 2 and the timer due at 1 ms
    // must go with it, so only 1 is ever seen.
    if (m == 1) window.reset();
    return 0;
  });
  window->Post(1);
  window->Post(2);
  window->SetTimer(1, 1);
  loop.Advance(10ms);
  EXPECT_THAT(seen, ElementsAre(1u));
}

TEST(MessageWindow, LoopsBelongToOneThread) {
  // No loop is passed and this thread has none yet, so there is nothing to attach to.
  EXPECT_THROW(mw::MessageWindow([](mw::MessageId, mw::WParam, mw::LParam) { return 0; }), std::logic_error);
  mw::ManualLoop loop;
  EXPECT_EQ(mw::MessageLoop::Current(), &loop.loop());
  EXPECT_THROW(mw::ManualLoop second, std::logic_error);
  // Without a loop argument the window joins the calling thread's current loop.
  mw::MessageWindow onCurrent([](mw::MessageId, mw::WParam, mw::LParam) { return 9; });
  EXPECT_EQ(onCurrent.Send(1), 9);
  std::thread([&] { EXPECT_THROW(loop.loop().Dispatch(), std::logic_error); }).join();
}

TEST(MessageWindow, DestroyingTheLoopClosesItsWindows) {
  // The optional lets the loop be destroyed early while the window object lives on, so the
  // window's destructor later runs without its loop.
  std::optional<mw::ManualLoop> loop(std::in_place);
  mw::MessageWindow window(*loop, [](mw::MessageId, mw::WParam, mw::LParam) { return 1; });
  MessagePort port = window.port();
  loop.reset();
  EXPECT_EQ(MessagePortPost(&port, 1, 0, 0), 0);
  EXPECT_EQ(MessagePortIsValid(&port), 0);
  EXPECT_EQ(mw::MessageLoop::Current(), nullptr);
}

// ---------------------------------------------------------------------------------------------

TEST(WindowTimer, RepeatsUntilKilled) {
  mw::ManualLoop loop;
  Recorder r(loop);
  ASSERT_TRUE(r.window().SetTimer(7, 100));
  // Expiries fall at 100, 200 and 300; the next one, at 400, lies beyond the 350 reached here.
  loop.Advance(350ms);
  EXPECT_THAT(r.TimerTimes(7), ElementsAre(100, 200, 300));
  EXPECT_EQ(r.log().front().lparam, 0);
  EXPECT_TRUE(r.window().KillTimer(7));
  EXPECT_FALSE(r.window().KillTimer(7));
  loop.Advance(1000ms);
  EXPECT_EQ(r.TimerTimes(7).size(), 3u);
}

TEST(WindowTimer, ReArmedBeforeExpiryFiresOnceAtTheNewTime) {
  mw::ManualLoop loop;
  Recorder r(loop);
  r.window().SetTimer(1, 100);
  loop.Advance(50ms);
  // Re-arming at 50 replaces the expiry due at 100 with one at 50 + 100 = 150. The next would come
  // at 250, after the end at 199.
  r.window().SetTimer(1, 100);
  loop.Advance(149ms);  // to 199
  EXPECT_THAT(r.TimerTimes(1), ElementsAre(150));
}

TEST(WindowTimer, TimersOfOneWindowAreIndependentAndFireInDueOrder) {
  mw::ManualLoop loop;
  Recorder r(loop);
  r.window().SetTimer(0, 250);
  r.window().SetTimer(24, 100);
  r.window().SetTimer(123, 160);
  loop.Advance(300ms);
  std::vector<std::pair<mw::WParam, long long>> fired;
  for (const auto& d : r.log()) fired.emplace_back(d.wparam, d.at);
  // Timer 24 repeats every 100, and its expiry at exactly 300 still counts. Timer 123 would come
  // again at 320 and timer 0 at 500, both too late. Id 0 is an ordinary timer id.
  std::vector<std::pair<mw::WParam, long long>> expected{{24, 100}, {123, 160}, {24, 200}, {0, 250}, {24, 300}};
  EXPECT_EQ(fired, expected);
}

// Two timers fall due at the same instant; while the first one's expiry is handled, the second
// one's is already picked for delivery. Killing or re-arming it then must discard that expiry.
TEST(WindowTimer, AnExpiryNotYetDeliveredIsDiscardedByKillOrReArm) {
  struct Case {
    const char* name;
    bool reArm;
    std::vector<long long> expected;
  };
  for (const Case& c : {Case{"kill", false, {}}, Case{"re-arm", true, {150}}}) {
    SCOPED_TRACE(c.name);
    mw::ManualLoop loop;
    Recorder r(loop);
    r.onMessage = [&](mw::MessageId m, mw::WParam w, mw::LParam) {
      if (m == mw::kTimerMessage && w == 1) {
        // Timer 1 kills itself so that it fires just once, at 100.
        r.window().KillTimer(1);
        if (c.reArm)
          r.window().SetTimer(2, 50);
        else
          r.window().KillTimer(2);
      }
      return mw::LResult{0};
    };
    r.window().SetTimer(1, 100);
    r.window().SetTimer(2, 100);
    // Stops 1 ms before 200, when a re-armed timer 2 (100 + 50 = 150, then every 50) would fire a
    // second time.
    loop.Advance(199ms);
    EXPECT_THAT(r.TimerTimes(1), ElementsAre(100));
    EXPECT_EQ(r.TimerTimes(2), c.expected);
  }
}

TEST(WindowTimer, AKillFromAQueuedMessageBeatsTheTimerDueAtTheSameTime) {
  mw::ManualLoop loop;
  Recorder r(loop);
  r.onMessage = [&](mw::MessageId m, mw::WParam, mw::LParam) {
    if (m == 0x500) r.window().KillTimer(3);
    return mw::LResult{0};
  };
  r.window().SetTimer(3, 100);
  loop.Advance(99ms);
  // Left queued at 99 without a pump, so that at 100 the message and the expiry are both ready and
  // the message must go first.
  r.window().Post(0x500);
  loop.Advance(1ms);
  EXPECT_TRUE(r.TimerTimes(3).empty());
}

TEST(WindowTimer, MayBeArmedAndKilledFromAnotherThread) {
  mw::ManualLoop loop;
  Recorder r(loop);
  // Joined before time moves, so the timer is certain to be armed at virtual time 0 and due at 1.
  std::thread([&] { EXPECT_TRUE(r.window().SetTimer(22, 1)); }).join();
  loop.Advance(1ms);
  EXPECT_THAT(r.TimerTimes(22), ElementsAre(1));
  std::thread([&] { EXPECT_TRUE(mw::KillTimer(r.window().id(), 22)); }).join();
  loop.Advance(10ms);
  EXPECT_EQ(r.TimerTimes(22).size(), 1u);
}

TEST(WindowTimer, SentTimerMessageRunsTheHandlerWithoutATimer) {
  mw::ManualLoop loop;
  Recorder r(loop);
  r.window().Send(mw::kTimerMessage, 0, 0);
  // The single entry at time 0 is the direct call; the clock never moved, and the failed kill
  // below shows that sending armed nothing.
  EXPECT_THAT(r.TimerTimes(0), ElementsAre(0));
  EXPECT_FALSE(r.window().KillTimer(0));
}

// ---------------------------------------------------------------------------------------------

TEST(RegisteredMessage, OneNameOneIdForTheWholeProcess) {
  mw::MessageId taskbar = mw::RegisterMessage("TaskbarCreated");
  EXPECT_GE(taskbar, mw::kFirstRegisteredMessage);
  EXPECT_LE(taskbar, mw::kLastRegisteredMessage);
  EXPECT_EQ(mw::RegisterMessage("taskbarcreated"), taskbar) << "names compare without case";
  mw::MessageId capture = mw::RegisterMessage("TEXTCAPTURE_GETWORD_CAPTURE_OK_MSG");
  EXPECT_NE(capture, taskbar);
  EXPECT_EQ(mw::RegisterMessage(""), 0u);

  // Each thread writes only its own element, so the vector needs no lock. All eight may be first
  // to register the name, yet must agree on one id.
  std::vector<mw::MessageId> fromThreads(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { fromThreads[i] = mw::RegisterMessage("TEXTCAPTURE_GETWORD_HIGHLIGHT_OK_MSG"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<mw::MessageId>(fromThreads.begin(), fromThreads.end()).size(), 1u);
  EXPECT_NE(fromThreads[0], capture);
}

// The soak's time scale holds only with a data folder of the run's own, and only as a whole number
// in range; anything else leaves time as it is.
TEST(TimeScale, OnlyAWholeNumberInRangeWithAPrivateDataFolderCounts) {
  struct Case {
    const char* value;
    const char* dataFolder;
    int scale;
  };
  // The range runs from 1 to 100 inclusive. Everything else gives 1 rather than a clamped or
  // partly read number: "101" does not become 100, nor "20x" 20, and the twenty-digit value must
  // not overflow into something valid.
  const Case cases[] = {
      {"20", "/tmp/run/data", 20},
      {"1", "/tmp/run/data", 1},
      {"100", "/tmp/run/data", 100},
      {"20", nullptr, 1},
      {"20", "", 1},
      {nullptr, "/tmp/run/data", 1},
      {"", "/tmp/run/data", 1},
      {"0", "/tmp/run/data", 1},
      {"101", "/tmp/run/data", 1},
      {"-5", "/tmp/run/data", 1},
      {"2.5", "/tmp/run/data", 1},
      {"20x", "/tmp/run/data", 1},
      {" 20", "/tmp/run/data", 1},
      {"99999999999999999999", "/tmp/run/data", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mw::ParseTimeScale(c.value, c.dataFolder), c.scale)
        << (c.value ? c.value : "(unset)") << " with " << (c.dataFolder ? c.dataFolder : "(no data folder)");
}

}  // namespace
