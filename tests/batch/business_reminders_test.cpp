/*
 * Checks when reminders fall due and how the scan is driven. ReminderFallsOn is tested alone
 * against a table of moments. ScanReminders is then called with chosen times on a manager whose
 * due sink records what fired, so no test waits for a real minute. The last part covers the time
 * keeper: TimedReminderTicker with a scripted wait and a false clock, the timer descriptor itself,
 * and the thread, whose requests run on the owner's loop and not on the thread.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/data_store.h"
#include "batch/business_manager.h"
#include "batch/reminder_ticker.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A moment of local time, whatever the machine's time zone.
std::time_t Local(int year, int month, int day, int hour, int minute, int second = 0) {
  // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime find out whether daylight saving time applies. A fixed 0 would move summer
  // moments by an hour in zones that have it.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The inverse of Local: the broken-down local time that ReminderFallsOn expects.
std::tm LocalTm(std::time_t at) {
  std::tm tm{};
  localtime_r(&at, &tm);
  return tm;
}

std::shared_ptr<CalendarInfo> Reminder(const std::string& title, uint8_t period, int hour, int minute,
                                       int year = 2024, int month = 3, int day = 5, uint8_t weekdays = 0) {
  auto record = std::make_shared<CalendarInfo>();
  // Clears the flags as well, so a new reminder has not fired and is not marked for deletion.
  std::memset(static_cast<void*>(record.get()), 0, sizeof(CalendarInfo));
  record->period = period;
  record->weekdays = weekdays;
  record->year = static_cast<uint16_t>(year);
  record->month = static_cast<uint8_t>(month);
  record->day = static_cast<uint8_t>(day);
  record->hour = static_cast<uint8_t>(hour);
  record->minute = static_cast<uint8_t>(minute);
  // Copies at most one byte less than the field. The last byte stays zero from the memset, so even
  // a title that was cut is terminated.
  std::strncpy(record->title, title.c_str(), sizeof record->title - 1);
  return record;
}

TEST(ReminderRules, DueByPeriod) {
  struct Case {
    const char* what;
    std::shared_ptr<CalendarInfo> record;
    std::time_t at;
    bool due;
  };
  // 3 March 2024 is a Sunday, so the 4th is a Monday, the 6th a Wednesday and the 9th a Saturday;
  // 0x41 stands for Sunday and Saturday. A day the month does not have moves to its last day: the
  // 31st falls on 30 April, but in May only on the 31st. Likewise 29 February falls on the 28th in
  // 2023, but not in the leap year 2024. A one-time reminder compares the year too, while a daily
  // one ignores the date.
  const Case cases[] = {
      {"weekly, no day: Sunday", Reminder("w0", CalendarInfo::kWeekly, 8, 0), Local(2024, 3, 3, 8, 0), false},
      {"weekly, no day: Wednesday", Reminder("w0", CalendarInfo::kWeekly, 8, 0), Local(2024, 3, 6, 8, 0), false},
      {"weekly Sun+Sat on Sunday", Reminder("w", CalendarInfo::kWeekly, 8, 0, 2024, 1, 1, 0x41), Local(2024, 3, 3, 8, 0), true},
      {"weekly Sun+Sat on Saturday", Reminder("w", CalendarInfo::kWeekly, 8, 0, 2024, 1, 1, 0x41), Local(2024, 3, 9, 8, 0), true},
      {"weekly Sun+Sat on Monday", Reminder("w", CalendarInfo::kWeekly, 8, 0, 2024, 1, 1, 0x41), Local(2024, 3, 4, 8, 0), false},
      {"weekly at another minute", Reminder("w", CalendarInfo::kWeekly, 8, 0, 2024, 1, 1, 0x41), Local(2024, 3, 3, 8, 1), false},
      {"once on its minute", Reminder("o", CalendarInfo::kOnce, 10, 30), Local(2024, 3, 5, 10, 30), true},
      {"once a minute later", Reminder("o", CalendarInfo::kOnce, 10, 30), Local(2024, 3, 5, 10, 31), false},
      {"once the next day", Reminder("o", CalendarInfo::kOnce, 10, 30), Local(2024, 3, 6, 10, 30), false},
      {"once a year later", Reminder("o", CalendarInfo::kOnce, 10, 30), Local(2025, 3, 5, 10, 30), false},
      {"daily", Reminder("d", CalendarInfo::kDaily, 7, 5), Local(2031, 12, 24, 7, 5), true},
      {"monthly 31 on 30 April", Reminder("m", CalendarInfo::kMonthly, 9, 0, 2024, 1, 31), Local(2024, 4, 30, 9, 0), true},
      {"monthly 31 on 29 April", Reminder("m", CalendarInfo::kMonthly, 9, 0, 2024, 1, 31), Local(2024, 4, 29, 9, 0), false},
      {"monthly 31 on 31 May", Reminder("m", CalendarInfo::kMonthly, 9, 0, 2024, 1, 31), Local(2024, 5, 31, 9, 0), true},
      {"monthly 31 on 30 May", Reminder("m", CalendarInfo::kMonthly, 9, 0, 2024, 1, 31), Local(2024, 5, 30, 9, 0), false},
      {"monthly 15", Reminder("m", CalendarInfo::kMonthly, 9, 0, 2024, 1, 15), Local(2024, 7, 15, 9, 0), true},
      {"yearly 29 Feb in 2023", Reminder("y", CalendarInfo::kYearly, 9, 0, 2024, 2, 29), Local(2023, 2, 28, 9, 0), true},
      {"yearly 29 Feb on 28 Feb 2024", Reminder("y", CalendarInfo::kYearly, 9, 0, 2024, 2, 29), Local(2024, 2, 28, 9, 0), false},
      {"yearly 29 Feb on 29 Feb 2024", Reminder("y", CalendarInfo::kYearly, 9, 0, 2024, 2, 29), Local(2024, 2, 29, 9, 0), true},
      {"yearly in another month", Reminder("y", CalendarInfo::kYearly, 9, 0, 2024, 2, 29), Local(2024, 3, 29, 9, 0), false},
      {"unknown period", Reminder("x", 7, 9, 0), Local(2024, 3, 5, 9, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReminderFallsOn(*c.record, LocalTm(c.at)), c.due) << c.what;
}

// Runs scans without a thread or a window. The due sink stores the window, title and copy of each
// fired reminder in the order in which they arrive.
class ReminderScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DataStore::Instance().Reset();
    manager = std::make_unique<BusinessManager>(DataStore::Instance(), folder.path());
    manager->SetDueSink([this](platform::msgwin::WindowId window, std::unique_ptr<CalendarInfo> copy) {
      windows.push_back(window);
      fired.push_back(FieldText(copy->title));
      // The sink owns the copy. The title is read before this line because the pointer is empty
      // after the move.
      copies.push_back(std::move(copy));
    });
  }
  void TearDown() override {
    // The manager goes first, because its sink writes into vectors that are declared after it and
    // would otherwise be destroyed before it.
    manager.reset();
    DataStore::Instance().Reset();
  }

  lindro::test::IsolatedFolders isolated;
  lindro::test::TempDir folder;
  std::unique_ptr<BusinessManager> manager;
  std::vector<std::string> fired;
  std::vector<platform::msgwin::WindowId> windows;
  std::vector<std::unique_ptr<CalendarInfo>> copies;
};

TEST_F(ReminderScanTest, TwoDueInOneMinuteFireInListOrderAsCopies) {
  // The titles run against the order of the list, so the expected result cannot come from sorting
  // by title.
  manager->AddCalendar(Reminder("second", CalendarInfo::kDaily, 9, 0));
  manager->AddCalendar(Reminder("first", CalendarInfo::kDaily, 9, 0));
  manager->ScanReminders(Local(2024, 3, 5, 9, 0, 10));
  EXPECT_EQ(fired, (std::vector<std::string>{"second", "first"}));
  ASSERT_EQ(copies.size(), 2u);
  // The sink gets an object of its own, which stays valid if the list changes later. The fired
  // mark is set on the record in the list.
  EXPECT_NE(copies[0].get(), manager->Calendar()[0].get());
  EXPECT_EQ(manager->Calendar()[0]->fired, 1);
}

TEST_F(ReminderScanTest, ADailyReminderFiresOnEveryDayOfOneRun) {
  manager->AddCalendar(Reminder("daily", CalendarInfo::kDaily, 9, 0));
  // On each day the first scan fires, the second is still in the same minute and must not fire
  // again, and the one at noon finds nothing new. Three days give three firings, so the mark of
  // one day does not block the next.
  for (int day = 5; day <= 7; ++day) {
    manager->ScanReminders(Local(2024, 3, day, 9, 0, 1));
    manager->ScanReminders(Local(2024, 3, day, 9, 0, 3));
    manager->ScanReminders(Local(2024, 3, day, 12, 0));
  }
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(ReminderScanTest, AReminderWhoseMinutePassedInASleepFiresOnceOnWaking) {
  manager->AddCalendar(Reminder("nine", CalendarInfo::kDaily, 9, 0));
  manager->ScanReminders(Local(2024, 3, 5, 8, 50));
  EXPECT_TRUE(fired.empty());
  // A scan covers the minutes since the one before it. From 8:50 to 9:20 this includes 9:00,
  // although no scan ran in that minute. Two seconds later nothing new has passed.
  manager->ScanReminders(Local(2024, 3, 5, 9, 20));
  manager->ScanReminders(Local(2024, 3, 5, 9, 20, 2));
  EXPECT_EQ(fired, std::vector<std::string>{"nine"});
  // Over several days of sleep it still fires once per scan.
  manager->ScanReminders(Local(2024, 3, 9, 9, 30));
  // Between 5 March 9:20 and 9 March 9:30 nine o'clock passed four times, yet only one firing is
  // added.
  EXPECT_EQ(fired.size(), 2u);
}

TEST_F(ReminderScanTest, TheFirstScanAndAClockSetBackLookOnlyAtThePresentMinute) {
  manager->AddCalendar(Reminder("half past", CalendarInfo::kDaily, 9, 30));
  // The first scan has no earlier one to start from, so 9:30, a minute ago, is not made up for.
  manager->ScanReminders(Local(2024, 3, 5, 9, 31));
  EXPECT_TRUE(fired.empty());
  manager->ScanReminders(Local(2024, 3, 5, 10, 0));
  // The clock goes back from 10:00 to 9:00. The scan must not take the hour between as passed, or
  // the reminder of 9:30 would fire now; it fires when the clock reaches 9:30.
  manager->ScanReminders(Local(2024, 3, 5, 9, 0));
  manager->ScanReminders(Local(2024, 3, 5, 9, 29));
  EXPECT_TRUE(fired.empty());
  manager->ScanReminders(Local(2024, 3, 5, 9, 30));
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(ReminderScanTest, AResetOrAnEditMakesAFiredReminderDueAgainInTheSameMinute) {
  manager->AddCalendar(Reminder("again", CalendarInfo::kDaily, 9, 0));
  manager->ScanReminders(Local(2024, 3, 5, 9, 0));
  // Still the same minute, and the reminder is marked as fired, so the count stays at one.
  manager->ScanReminders(Local(2024, 3, 5, 9, 0, 30));
  EXPECT_EQ(fired.size(), 1u);
  manager->ResetReminderState();
  EXPECT_EQ(manager->Calendar()[0]->fired, 0);
  manager->ScanReminders(Local(2024, 3, 5, 9, 0, 40));
  EXPECT_EQ(fired.size(), 2u);
  // An edit makes this one record due again, as the reset above did for the list.
  manager->MarkReminderEdited(*manager->Calendar()[0]);
  manager->ScanReminders(Local(2024, 3, 5, 9, 0, 50));
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(ReminderScanTest, AOnceReminderWithTheDeleteFlagLeavesTheListAndTheFile) {
  auto once = Reminder("once", CalendarInfo::kOnce, 10, 30);
  once->deleteAfter = 1;
  manager->AddCalendar(once);
  // Due a day later, so it has to survive the scan that removes the other one.
  manager->AddCalendar(Reminder("stays", CalendarInfo::kOnce, 10, 30, 2024, 3, 6));
  // Puts both reminders into the file first, so the check at the end shows that the fired one was
  // really taken out of it.
  ASSERT_TRUE(manager->SaveFile(BusinessManager::kCalendar));
  manager->ScanReminders(Local(2024, 3, 5, 10, 30));
  ASSERT_EQ(fired, std::vector<std::string>{"once"});
  EXPECT_EQ(copies[0]->deleteAfter, 1);
  ASSERT_EQ(manager->Calendar().size(), 1u);
  // The editor that still holds it keeps a valid record.
  EXPECT_EQ(FieldText(once->title), "once");
  DataStore::Instance().SavingAll();
  const std::string bytes = lindro::test::ReadFileBytes(folder.path() / "Cals" / "Cals.DAT");
  ASSERT_EQ(bytes.size(), 4 + sizeof(CalendarInfo));
  // A count of one in little-endian order. The length is given because the string contains zeros,
  // at which a plain literal would end.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(bytes.substr(4 + offsetof(CalendarInfo, title), 5), "stays");
}

// A wait that reports what the script says and remembers the deadlines it was given.
class ScriptedWait final : public IReminderWait {
 public:
  explicit ScriptedWait(std::deque<Woken> script) : script_(std::move(script)) {}
  Woken WaitUntil(int64_t deadline) override {
    deadlines.push_back(deadline);
    // When the script is used up the wait reports a stop, which is what ends Run in the test.
    if (script_.empty()) return Woken::kStopped;
    const Woken next = script_.front();
    script_.pop_front();
    return next;
  }
  // Nothing to do: WaitUntil does not block, so there is no waiter to wake.
  void Stop() override {}
  std::vector<int64_t> deadlines;

 private:
  std::deque<Woken> script_;
};

TEST(ReminderTicker, AsksForAScanThreeSecondsInThenTwoSecondsAfterEachAndAtAClockChange) {
  auto wait = std::make_unique<ScriptedWait>(std::deque<IReminderWait::Woken>{
      IReminderWait::Woken::kDeadline, IReminderWait::Woken::kClockChanged, IReminderWait::Woken::kDeadline});
  // Taken before the pointer is moved into the ticker. The ticker owns the wait from then on, so
  // the reference is good as long as the ticker lives.
  ScriptedWait& script = *wait;
  int64_t now = 1'000'000;
  TimedReminderTicker ticker(std::move(wait), [&] { return now; });
  int scans = 0;
  // Time moves only here, by 500 ms a scan. The first deadline is 1,000,000 + 3,000. After the
  // first scan the clock shows 1,000,500, so the next is 1,002,500, and then 1,003,000 and
  // 1,003,500. The fourth wait finds the script empty and stops, which leaves three scans.
  ticker.Run([&] {
    ++scans;
    now += 500;
  });
  EXPECT_EQ(scans, 3);
  EXPECT_EQ(script.deadlines, (std::vector<int64_t>{1'003'000, 1'002'500, 1'003'000, 1'003'500}));
}

TEST(ReminderTicker, TheTimerDescriptorWakesAtAPassedDeadlineAndStopsWithinOneWait) {
  TimerFdReminderWait wait;
  // The deadline is already a second old, so the wait has to return at once and report it as
  // reached.
  EXPECT_EQ(wait.WaitUntil(RealtimeNowMs() - 1000), IReminderWait::Woken::kDeadline);
  // A wait far ahead ends at the stop from another thread.
  IReminderWait::Woken woken = IReminderWait::Woken::kDeadline;
  std::thread waiter([&] { woken = wait.WaitUntil(RealtimeNowMs() + 3'600'000); });
  // The stop may come before the other thread has begun to wait. The result must be the same in
  // both orders, and the hour-long deadline rules out a normal wake-up.
  wait.Stop();
  waiter.join();
  EXPECT_EQ(woken, IReminderWait::Woken::kStopped);
  // The stop is lasting: a wait begun after it returns at once as well.
  EXPECT_EQ(wait.WaitUntil(RealtimeNowMs() + 3'600'000), IReminderWait::Woken::kStopped);
}

// A time keeper that asks for one scan and then waits for its stop.
class OneScanTicker final : public BusinessManager::ITicker {
 public:
  void Run(const std::function<void()>& requestScan) override {
    requestScan();
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a Stop that came before this line is not missed.
    stopped_.wait(lock, [this] { return stop_; });
  }
  void Stop() override {
    std::lock_guard lock(mutex_);
    // Changed under the mutex, so the change cannot fall between the waiter's test and its sleep.
    stop_ = true;
    stopped_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
};

TEST_F(ReminderScanTest, TheThreadsScanRunsOnTheOwnersLoopAndTheThreadEndsAtTheStop) {
  platform::msgwin::ManualLoop loop;
  manager->AddCalendar(Reminder("now", CalendarInfo::kDaily, 9, 0));
  // A fixed clock at 9:00 makes the reminder due at whatever hour the test runs. The clock and the
  // ticker factory are set before the thread starts.
  manager->SetClock([] { return Local(2024, 3, 5, 9, 0); });
  manager->SetTickerFactory([] { return std::make_unique<OneScanTicker>(); });
  manager->StartReminderThread(42);
  ASSERT_TRUE(loop.WaitForWork(std::chrono::seconds(30)));
  // The request has arrived but nothing has fired: the thread only queues the scan, and Pump runs
  // it here, on the owner's thread, so the lists are not touched from two threads.
  EXPECT_TRUE(fired.empty());
  loop.Pump();
  EXPECT_EQ(fired, std::vector<std::string>{"now"});
  // The window given at the start is handed on to the sink unchanged.
  EXPECT_EQ(windows, std::vector<platform::msgwin::WindowId>{42});
  EXPECT_TRUE(manager->ReminderThreadRunning());
  manager->StopReminderThread();
  EXPECT_FALSE(manager->ReminderThreadRunning());
  // Started once only.
  manager->StartReminderThread(43);
  // A start after a stop has no effect, so the manager's reminder thread runs at most once.
  EXPECT_FALSE(manager->ReminderThreadRunning());
}

}  // namespace
