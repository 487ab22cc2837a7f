/*
 * Checks a timer manager that runs callbacks by the second, using a clock the test sets by hand. A
 * test requests timers, moves the clock and calls nativeTick, which runs what is due; the
 * recorders write each run to a shared log whose order and times are then compared. What a
 * callback returns decides whether its timer ends, runs again or starts over. Clock, log and
 * recorders are declared before the manager because it reaches them through references and
 * pointers until it is destroyed.
 */
#include "duvoz/timer.h"

#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using duvoz::Timer;
using duvoz::TimerManager;

// A clock the test moves by hand.
struct FakeClock {
  std::int64_t now = 1000;
  // The returned function holds this object's address, so the clock must outlive the manager and
  // stay in place.
  TimerManager::Clock clock() {
    return [this] { return now; };
  }
};

// Records each run as "<name>@<time>" and answers with the policies it is given, the last one
// over and over.
class Recorder {
 public:
  Recorder(std::vector<std::string>& log, const FakeClock& clock, std::string name, std::vector<int> answers)
      : log_(log), clock_(clock), name_(std::move(name)), answers_(std::move(answers)) {}

  Timer::Policy run(Timer::Id id, void* data) {
    lastId = id;
    lastData = data;
    log_.push_back(name_ + "@" + std::to_string(clock_.now));
    // Runs while the timer is still in the middle of its run, which lets a test release or request
    // timers from inside a tick.
    if (hook) hook();
    // With {KEEP, RELEASE} run 0 answers KEEP and each later one RELEASE. The list must not be
    // empty, since back() needs an element.
    const int answer = runs < answers_.size() ? answers_[runs] : answers_.back();
    ++runs;
    // Answers are plain ints so that a case can return 7, which must act like KEEP.
    return static_cast<Timer::Policy>(answer);
  }
  // Gives an action on the same object with a different method, to show that both are compared.
  Timer::Policy other(Timer::Id, void*) { return Timer::RELEASE; }

  Timer::Action action() { return Timer::Action(this, &Recorder::run); }

  std::size_t runs = 0;
  Timer::Id lastId = 0;
  void* lastData = nullptr;
  std::function<void()> hook;

 private:
  std::vector<std::string>& log_;
  const FakeClock& clock_;
  std::string name_;
  std::vector<int> answers_;
};

using Log = std::vector<std::string>;

// KEEP runs the timer again a second later, RESTART after its full timeout, and RELEASE ends it.
TEST(TimerManagerTest, PoliciesDecideWhatBecomesOfATimer) {
  struct Case {
    const char* what;
    int timeout;
    std::vector<int> answers;
    Log expected;  // runs over ticks at 1000 .. 1012, one a second
  } cases[] = {
      {"release", 3, {Timer::RELEASE}, {"t@1003"}},
      {"restart", 5, {Timer::RESTART}, {"t@1005", "t@1010"}},
      {"keep then release", 2, {Timer::KEEP, 7, Timer::KEEP, Timer::RELEASE}, {"t@1002", "t@1003", "t@1004", "t@1005"}},
      {"keep then restart", 10, {Timer::KEEP, Timer::RESTART, Timer::RELEASE}, {"t@1010", "t@1011"}},
      {"restart after a keep counts from the run", 1, {Timer::KEEP, Timer::RESTART, Timer::RELEASE},
       {"t@1001", "t@1002", "t@1003"}},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    Log log;
    TimerManager manager(clock.clock());
    Recorder recorder(log, clock, "t", c.answers);
    int data = 0;
    const Timer::Id id = manager.request(c.timeout, recorder.action(), &data);
    // With timeout 10, KEEP at 1010 leads to a run at 1011; RESTART then puts the next one at
    // 1021, past the last tick, so two runs are logged.
    for (; clock.now <= 1012; ++clock.now) manager.nativeTick();
    EXPECT_EQ(log, c.expected) << c.what;
    EXPECT_EQ(recorder.lastId, id) << c.what;
    EXPECT_EQ(recorder.lastData, &data) << c.what;
  }
}

TEST(TimerManagerTest, TimersDueTogetherRunInRequestOrder) {
  FakeClock clock;
  Log log;
  TimerManager manager(clock.clock());
  Recorder a(log, clock, "a", {Timer::RELEASE}), b(log, clock, "b", {Timer::RELEASE}),
      c(log, clock, "c", {Timer::RELEASE}), d(log, clock, "d", {Timer::RELEASE});
  manager.request(3, a.action(), nullptr);
  manager.request(3, b.action(), nullptr);
  manager.request(2, c.action(), nullptr);
  clock.now = 1001;
  // Due at 1001 + 2 = 1003, the same second as a and b, but asked for after them, so it runs last.
  manager.request(2, d.action(), nullptr);
  manager.nativeTick();
  EXPECT_TRUE(log.empty());
  // A long pause: every overdue timer runs once, by due time, then by request order.
  clock.now = 1100;
  manager.nativeTick();
  EXPECT_EQ(log, (Log{"c@1100", "a@1100", "b@1100", "d@1100"}));
  manager.nativeTick();
  EXPECT_EQ(log.size(), 4u);
}

TEST(TimerManagerTest, ARestartedTimerGetsItsTimeFromItsRun) {
  FakeClock clock;
  Log log;
  TimerManager manager(clock.clock());
  Recorder r(log, clock, "r", {Timer::RESTART});
  // The test never deletes it, as request hands it to the manager. RESTART keeps it alive, so the
  // pointer can still be read after the tick.
  Timer* timer = new Timer(4, r.action(), nullptr);
  const Timer::Id id = manager.request(timer);
  EXPECT_EQ(id, timer->id());
  // Counted from the manager's clock, 1000 + 4, and not from the real time at which the timer was
  // constructed.
  EXPECT_EQ(timer->getNextTime(), 1004);
  clock.now = 1050;
  manager.nativeTick();
  // 1050 + 4, not 1004 + 4: periods missed during a pause are not made up.
  EXPECT_EQ(timer->getNextTime(), 1054);
  EXPECT_EQ(log, (Log{"r@1050"}));
}

TEST(TimerManagerTest, ATimerWithTimeoutZeroRunsAgainUntilTheSecondChanges) {
  // The clock turns to the next second after a few readings.
  int readings = 0;
  std::int64_t now = 1000;
  TimerManager manager([&] {
    ++readings;
    // The first five readings give 1000 and the sixth gives 1001.
    return readings > 5 ? now + 1 : now;
  });
  Log log;
  // Only supplies the time for the log text; the manager runs on the counting clock above.
  FakeClock shown;
  Recorder r(log, shown, "z", {Timer::RESTART});
  manager.request(0, r.action(), nullptr);
  manager.nativeTick();
  // Readings: construction, request, the tick, then one per restart until the second turns.
  EXPECT_EQ(r.runs, 3u);
}

TEST(TimerManagerTest, ReleaseFindAndEndedTimers) {
  FakeClock clock;
  Log log;
  TimerManager manager(clock.clock());
  Recorder a(log, clock, "a", {Timer::RELEASE}), b(log, clock, "b", {Timer::RELEASE});
  const Timer::Id first = manager.request(5, a.action(), nullptr);
  const Timer::Id second = manager.request(6, b.action(), nullptr);
  EXPECT_NE(manager.findTimerById(first), nullptr);
  EXPECT_EQ(manager.findTimerById(first)->timeout(), 5);
  EXPECT_EQ(manager.findTimerByHandle(b.action())->id(), second);
  // Same object but another method, so it is not the same action.
  EXPECT_EQ(manager.findTimerByHandle(Timer::Action(&b, &Recorder::other)), nullptr);
  Timer* secondTimer = manager.findTimerById(second);
  EXPECT_EQ(manager.findTimer(secondTimer), secondTimer);

  EXPECT_FALSE(manager.release(Timer::Id{12345}));
  // Releasing by id prints nothing, while releasing by pointer below prints a line.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(manager.release(first));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(manager.release(first));
  EXPECT_EQ(manager.findTimerById(first), nullptr);

  testing::internal::CaptureStdout();
  EXPECT_TRUE(manager.release(secondTimer));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "release timer " + std::to_string(second) + " by timer\n");
  // The timer may be gone by now, so the manager has to compare the pointer without reading
  // through it.
  EXPECT_EQ(manager.findTimer(secondTimer), nullptr);
  EXPECT_FALSE(manager.release(secondTimer));

  manager.request(1, a.action(), nullptr);
  // The action is built anew here; it matches because object and method are equal.
  EXPECT_TRUE(manager.release(a.action()));
  EXPECT_FALSE(manager.release(a.action()));

  // A timer that ended by its own action is gone as well.
  const Timer::Id third = manager.request(1, b.action(), nullptr);
  clock.now = 1001;
  manager.nativeTick();
  EXPECT_EQ(manager.findTimerById(third), nullptr);
  EXPECT_FALSE(manager.release(third));
  // Both of a's timers were released before they were due; b's single run comes from the third
  // timer.
  EXPECT_TRUE(a.runs == 0 && b.runs == 1);
}

TEST(TimerManagerTest, ActionsMayChangeTheSchedule) {
  FakeClock clock;
  Log log;
  TimerManager manager(clock.clock());
  Recorder a(log, clock, "a", {Timer::RELEASE}), b(log, clock, "b", {Timer::RELEASE}),
      c(log, clock, "c", {Timer::RELEASE}), d(log, clock, "d", {Timer::KEEP}), e(log, clock, "e", {Timer::RELEASE});
  manager.request(1, a.action(), nullptr);
  const Timer::Id next = manager.request(1, b.action(), nullptr);
  manager.request(1, c.action(), nullptr);
  // a releases the timer right behind it and asks for a new one.
  a.hook = [&] {
    // b is due in this same tick and next in line, so the tick must not hold on to an entry it
    // picked before a ran.
    EXPECT_TRUE(manager.release(next));
    manager.request(3, e.action(), nullptr);
  };
  clock.now = 1001;
  manager.nativeTick();
  EXPECT_EQ(log, (Log{"a@1001", "c@1001"}));

  // d releases its own timer and still says KEEP: the timer ends when d returns.
  log.clear();
  // Timeout 0 makes it due at 1001, the second the clock already shows.
  Timer::Id own = manager.request(0, d.action(), nullptr);
  d.hook = [&] { EXPECT_TRUE(manager.release(own)); };
  manager.nativeTick();
  EXPECT_EQ(log, (Log{"d@1001"}));
  EXPECT_EQ(manager.findTimerById(own), nullptr);
  clock.now = 1004;
  // Only e is left, due at 1001 + 3; d's KEEP has not brought its timer back.
  manager.nativeTick();
  EXPECT_EQ(log, (Log{"d@1001", "e@1004"}));
}

TEST(TimerManagerTest, ADestroyedManagerRunsNothing) {
  FakeClock clock;
  Log log;
  Recorder r(log, clock, "r", {Timer::RELEASE});
  {
    TimerManager manager(clock.clock());
    // Already due when the manager is destroyed, but without a tick it must not run.
    manager.request(0, r.action(), nullptr);
    manager.request(10, r.action(), nullptr);
  }
  EXPECT_EQ(r.runs, 0u);
}

TEST(TimerManagerTest, AClockSteppingBackTakesTheDueTimesAlong) {
  FakeClock clock;
  Log log;
  TimerManager manager(clock.clock());
  Recorder r(log, clock, "r", {Timer::RESTART}), s(log, clock, "s", {Timer::RELEASE});
  const Timer::Id restarting = manager.request(10, r.action(), nullptr);
  const Timer::Id once = manager.request(20, s.action(), nullptr);
  clock.now = 1006;
  // Nothing is due yet, but the manager sees 1006 here. The step back is measured from its last
  // reading; without this tick the due times would end up 6 seconds off.
  manager.nativeTick();
  // The clock is set back by an hour: the timers stay 4 and 14 seconds away.
  clock.now = 1006 - 3600;
  manager.nativeTick();
  EXPECT_EQ(manager.findTimerById(restarting)->getNextTime(), 1010 - 3600);
  EXPECT_EQ(manager.findTimerById(once)->getNextTime(), 1020 - 3600);
  clock.now = 1010 - 3600;
  // r runs 4 seconds after the step and restarts for 1020 - 3600, the second s is already waiting
  // for.
  manager.nativeTick();
  clock.now = 1020 - 3600;
  manager.nativeTick();
  // s was put in for that second before r restarted into it.
  EXPECT_EQ(log, (Log{"r@" + std::to_string(1010 - 3600), "s@" + std::to_string(1020 - 3600),
                      "r@" + std::to_string(1020 - 3600)}));
  EXPECT_EQ(manager.findTimerById(restarting)->getNextTime(), 1030 - 3600);
  // A new request after the step is ordered with the others by its true distance.
  Recorder t(log, clock, "t", {Timer::RELEASE});
  // Due at 1025 - 3600, ahead of r at 1030 - 3600, so it is the last entry in the log.
  manager.request(5, t.action(), nullptr);
  clock.now = 1025 - 3600;
  manager.nativeTick();
  EXPECT_EQ(log.back(), "t@" + std::to_string(1025 - 3600));
}

TEST(TimerTest, FieldsActionsAndTheProcessWideManager) {
  Timer empty;
  EXPECT_EQ(empty.timeout(), 0);
  EXPECT_EQ(empty.getNextTime(), 0);
  EXPECT_TRUE(empty.action().empty());
  EXPECT_EQ(empty.data(), nullptr);
  // Calling an empty action is allowed and ends the timer.
  EXPECT_EQ(empty.action()(0, nullptr), Timer::RELEASE);

  FakeClock clock;
  Log log;
  Recorder r(log, clock, "r", {Timer::KEEP}), q(log, clock, "q", {Timer::KEEP});
  int data = 0;
  // The constructor reads the real clock somewhere between these two readings, so the due time can
  // only be checked as a range.
  const std::int64_t before = std::time(nullptr);
  Timer timer(30, r.action(), &data);
  const std::int64_t after = std::time(nullptr);
  EXPECT_GE(timer.getNextTime(), before + 30);
  EXPECT_LE(timer.getNextTime(), after + 30);
  Timer copy(timer);
  EXPECT_EQ(copy.timeout(), 30);
  EXPECT_EQ(copy.getNextTime(), timer.getNextTime());
  EXPECT_EQ(copy.data(), &data);
  EXPECT_TRUE(copy.action() == r.action());
  // A copy shares timeout, due time, action and data, but gets an id of its own.
  EXPECT_NE(copy.id(), timer.id());
  EXPECT_EQ(copy.action()(copy.id(), nullptr), Timer::KEEP);
  EXPECT_EQ(log, (Log{"r@1000"}));

  EXPECT_TRUE(r.action() == Timer::Action(&r, &Recorder::run));
  EXPECT_FALSE(r.action() == q.action());
  EXPECT_FALSE(r.action() == Timer::Action(&r, &Recorder::other));
  EXPECT_TRUE(Timer::Action() == Timer::Action());
  EXPECT_FALSE(Timer::Action() == r.action());

  // Stops the test here, as the next line would go through a null pointer.
  ASSERT_NE(Timer::manager, nullptr);
  const Timer::Id id = Timer::manager->request(3600, r.action(), nullptr);
  // The shared manager outlives this test, so no timer pointing at the local recorder may stay in
  // it.
  EXPECT_TRUE(Timer::manager->release(id));
}

}  // namespace
