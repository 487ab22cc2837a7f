#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/data_store.h"
#include "app/language.h"
#include "batch/business_assistant_model.h"
#include "support/test_support.h"

namespace {

CalendarInfo Record(uint8_t period, uint8_t weekdays = 0) {
  CalendarInfo record;
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  record.period = period;
  record.weekdays = weekdays;
  record.year = 2024;
  record.month = 3;
  record.day = 5;
  record.hour = 7;
  record.minute = 5;
  return record;
}

TEST(BusinessAssistantRules, PeriodTexts) {
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kOnce)), L"One time(2024-03-05 07:05)");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kDaily)), L"Daily");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kWeekly, 0x0A)), L"Weekly(Week Monday, Wednesday)");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kWeekly, 0x41)), L"Weekly(Week Sunday, Saturday)");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kWeekly, 0)), L"Weekly(Week )");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kMonthly)), L"Monthly(Day 05)");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kYearly)), L"Yearly(03-05)");
  EXPECT_EQ(ReminderPeriodText(Record(9)), L"");
}

// A Chinese window names the days in Chinese too.
TEST(BusinessAssistantRules, PeriodTextsSpeakTheLanguageOfTheCatalog) {
  lindro::test::ScopedEnv program("LINDRO_APP_DIR", lindro::test::DistDir().string());
  ResetLanguageManager();
  GetLanguageManager();
  SetCatalogLanguage("zh_CN");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kWeekly, 0x41)), L"每周(星期日, 星期六)");
  SetCatalogLanguage("zh_TW");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kWeekly, 0x0A)), L"每週(星期一, 星期三)");
  ResetLanguageManager();
}

TEST(BusinessAssistantRules, LayoutPerCategory) {
  const BusinessLayout numbers = BusinessLayoutFor(BusinessManager::kServiceNumbers);
  ASSERT_EQ(numbers.columns.size(), 3u);
  EXPECT_EQ(numbers.columns[2].width, 186);
  EXPECT_TRUE(numbers.detailShown);
  EXPECT_FALSE(numbers.wideList);
  EXPECT_EQ(numbers.previous.x, 452);
  const BusinessLayout calendar = BusinessLayoutFor(BusinessManager::kCalendar);
  ASSERT_EQ(calendar.columns.size(), 4u);
  EXPECT_EQ(calendar.columns[2].width, 275);
  EXPECT_TRUE(calendar.wideList && !calendar.detailShown && !calendar.spareShown);
  EXPECT_EQ(calendar.pageLabel.width, 245);
  EXPECT_TRUE(BusinessLayoutFor(BusinessManager::kNumberGroups).spareShown);
}

TEST(BusinessAssistantRules, TheYearlyDayListHasTheMonthsDays) {
  EXPECT_EQ(YearlyDayList(2024, 1, 30), (std::pair<int, int>{29, 28}));
  EXPECT_EQ(YearlyDayList(2023, 1, 10), (std::pair<int, int>{28, 10}));
  EXPECT_EQ(YearlyDayList(2024, 3, 30), (std::pair<int, int>{30, 29}));
  // No month chosen: January.
  EXPECT_EQ(YearlyDayList(2024, -1, -1), (std::pair<int, int>{31, -1}));
}

TEST(BusinessAssistantRules, TheFormWritesThePeriodsOwnFields) {
  CalendarInfo record = Record(CalendarInfo::kDaily, 0x7F);
  ReminderForm form = ReminderFormOf(record, 2025, 1, 1);
  form.title = L"Gym";
  form.period = CalendarInfo::kWeekly;
  form.weekdays = 0;
  ASSERT_TRUE(ApplyReminderForm(form, record));
  EXPECT_EQ(record.weekdays, 0);
  form.period = CalendarInfo::kYearly;
  form.yearlyMonth = 11;
  form.yearlyDay = 24;
  form.hour = -1;
  ASSERT_TRUE(ApplyReminderForm(form, record));
  EXPECT_EQ(record.month, 12);
  EXPECT_EQ(record.day, 25);
  EXPECT_EQ(record.hour, 255);
  form.period = CalendarInfo::kMonthly;
  form.monthlyDay = -1;
  ASSERT_TRUE(ApplyReminderForm(form, record));
  EXPECT_EQ(record.day, 0);
  // A record without a year shows today's date.
  CalendarInfo blank = Record(CalendarInfo::kDaily);
  blank.year = 0;
  EXPECT_EQ(ReminderFormOf(blank, 2025, 6, 7).day, 7);
  form.title.clear();
  const CalendarInfo before = record;
  EXPECT_FALSE(ApplyReminderForm(form, record));
  EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

TEST(BusinessAssistantRules, PickedNumbersShowTheirNameAndNumberInTheSecondColumn) {
  DataStore::Instance().Reset();
  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir folder;
  BusinessManager manager(DataStore::Instance(), folder.path());
  auto picked = std::make_shared<GenSelTelInfo>();
  picked->SetName(L"Ann");
  picked->SetNumber(L"13800001111");
  manager.AddNumberGroup(picked);
  BusinessAssistantModel model(manager);
  model.SetCategory(BusinessManager::kNumberGroups);
  model.ShowPage(ListPager::kFirst);
  ASSERT_EQ(model.rows().size(), 1u);
  EXPECT_EQ(model.rows()[0], (std::vector<std::wstring>{L"", L"Ann13800001111"}));
  EXPECT_EQ(BusinessAssistantModel::DeleteQuestion(0, L"x"), L"");
  DataStore::Instance().Reset();
}

}  // namespace
