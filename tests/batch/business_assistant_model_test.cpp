/*
 * Checks how the assistant turns reminders and service numbers into shown text and back: period
 * descriptions, the layout of each category, the edit form and the texts kept in the ANSI code
 * page. Most form tests build a record, take a ReminderForm from it with ReminderFormOf, change
 * the form and give it to ApplyReminderForm, then look at the record's fields or raw bytes. The
 * code page, the language manager and the DataStore are shared by the whole process, so the tests
 * that change them restore or reset them before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/data_store.h"
#include "app/language.h"
#include "batch/business_assistant_model.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

namespace {

// Zeroes the whole object, any padding included, because later tests compare records with memcmp.
// The moment 2024-03-05 07:05 has one-digit parts, so a text that forgot to pad with zeros would
// differ.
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
  // Bit 0 of the mask is Sunday and bit 6 Saturday: 0x0A sets bits 1 and 3, Monday and Wednesday,
  // and 0x41 sets bits 0 and 6.
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kWeekly, 0x0A)), L"Weekly(Week Monday, Wednesday)");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kWeekly, 0x41)), L"Weekly(Week Sunday, Saturday)");
  // With no day chosen the frame of the text stays and only the list of names is empty.
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kWeekly, 0)), L"Weekly(Week )");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kMonthly)), L"Monthly(Day 05)");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kYearly)), L"Yearly(03-05)");
  // A period that is none of the known ones gives an empty text, not an error.
  EXPECT_EQ(ReminderPeriodText(Record(9)), L"");
}

// A Chinese window names the days in Chinese too.
TEST(BusinessAssistantRules, PeriodTextsSpeakTheLanguageOfTheCatalog) {
  // The program folder is set and the old manager dropped before GetLanguageManager() is called,
  // so that the new manager starts out with this folder in place.
  lindro::test::ScopedEnv program("LINDRO_APP_DIR", lindro::test::DistDir().string());
  ResetLanguageManager();
  GetLanguageManager();
  SetCatalogLanguage("zh_CN");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kWeekly, 0x41)), L"每周(星期日, 星期六)");
  SetCatalogLanguage("zh_TW");
  EXPECT_EQ(ReminderPeriodText(Record(CalendarInfo::kWeekly, 0x0A)), L"每週(星期一, 星期三)");
  // Without this the Chinese catalog would stay in use for the tests that run afterwards.
  ResetLanguageManager();
}

TEST(BusinessAssistantRules, LayoutPerCategory) {
  const BusinessLayout numbers = BusinessLayoutFor(BusinessManager::kServiceNumbers);
  ASSERT_EQ(numbers.columns.size(), 3u);
  EXPECT_EQ(numbers.columns[2].width, 186);
  EXPECT_TRUE(numbers.detailShown);
  EXPECT_FALSE(numbers.wideList);
  EXPECT_EQ(numbers.previous.x, 452);
  // The calendar needs four columns and takes the wide list in place of the detail pane. The
  // service numbers above are the opposite case.
  const BusinessLayout calendar = BusinessLayoutFor(BusinessManager::kCalendar);
  ASSERT_EQ(calendar.columns.size(), 4u);
  EXPECT_EQ(calendar.columns[2].width, 275);
  EXPECT_TRUE(calendar.wideList && !calendar.detailShown && !calendar.spareShown);
  EXPECT_EQ(calendar.pageLabel.width, 245);
  EXPECT_TRUE(BusinessLayoutFor(BusinessManager::kNumberGroups).spareShown);
}

// The first number is the count of days in the month, the second the chosen index brought into
// range. Months and days count from 0, so (2024, 1, 30) is February of a leap year: 29 days, and
// index 30 is cut to 28. Index 10 already fits and stays, and -1 stays as no choice.
TEST(BusinessAssistantRules, TheYearlyDayListHasTheMonthsDays) {
  EXPECT_EQ(YearlyDayList(2024, 1, 30), (std::pair<int, int>{29, 28}));
  EXPECT_EQ(YearlyDayList(2023, 1, 10), (std::pair<int, int>{28, 10}));
  EXPECT_EQ(YearlyDayList(2024, 3, 30), (std::pair<int, int>{30, 29}));
  // No month chosen: January.
  EXPECT_EQ(YearlyDayList(2024, -1, -1), (std::pair<int, int>{31, -1}));
}

TEST(BusinessAssistantRules, TheFormWritesThePeriodsOwnFields) {
  // All seven weekday bits are set at first, so that the weekly form without days has something to
  // clear.
  CalendarInfo record = Record(CalendarInfo::kDaily, 0x7F);
  ReminderForm form = ReminderFormOf(record, 2025, 1, 1);
  form.title = L"Gym";
  form.period = CalendarInfo::kWeekly;
  form.weekdays = 0;
  ASSERT_TRUE(ApplyReminderForm(form, record));
  EXPECT_EQ(record.weekdays, 0);
  form.period = CalendarInfo::kYearly;
  // The form holds list indexes from 0 while the record counts from 1, so 11 and 24 become month
  // 12 and day 25.
  form.yearlyMonth = 11;
  form.yearlyDay = 24;
  // The record keeps the hour in one unsigned byte, where no choice, -1, becomes 255.
  form.hour = -1;
  ASSERT_TRUE(ApplyReminderForm(form, record));
  EXPECT_EQ(record.month, 12);
  EXPECT_EQ(record.day, 25);
  EXPECT_EQ(record.hour, 255);
  form.period = CalendarInfo::kMonthly;
  // The same step from index to day turns no choice, -1, into day 0.
  form.monthlyDay = -1;
  ASSERT_TRUE(ApplyReminderForm(form, record));
  EXPECT_EQ(record.day, 0);
  // A record without a year shows today's date.
  CalendarInfo blank = Record(CalendarInfo::kDaily);
  blank.year = 0;
  EXPECT_EQ(ReminderFormOf(blank, 2025, 6, 7).day, 7);
  // An empty title is refused before anything is written, which the byte comparison below proves
  // for the whole record.
  form.title.clear();
  const CalendarInfo before = record;
  EXPECT_FALSE(ApplyReminderForm(form, record));
  EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

// Sets the ANSI code page for a scope. The initializer of old_ runs before the constructor's body,
// so it reads the page in force before the new one is set.
class AnsiPage {
 public:
  explicit AnsiPage(unsigned page) { platform::codepage::SetAnsiCodePage(page); }
  ~AnsiPage() { platform::codepage::SetAnsiCodePage(old_); }

 private:
  unsigned old_ = platform::codepage::AnsiCodePage();
};

// strnlen stops at the end of the field, so a text that fills it with no terminating zero is still
// read within bounds.
std::string Bytes(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// Under an English interface (code page 1252) a Chinese title, content or tone is refused, saying
// which and what would hold it, and the record stays as it was; in code page 936 it is stored.
TEST(BusinessAssistantRules, AReminderTextTheCodePageCannotHoldIsRefused) {
  const AnsiPage western(platform::codepage::kWestern);
  CalendarInfo record = Record(CalendarInfo::kDaily);
  std::strcpy(record.title, "Gym");
  const CalendarInfo before = record;
  for (const ReminderRefusal::Field field :
       {ReminderRefusal::kTitle, ReminderRefusal::kContent, ReminderRefusal::kTone}) {
    SCOPED_TRACE(field);
    ReminderForm form = ReminderFormOf(record, 2025, 1, 1);
    // Indexed by the refusal's field, so the order here has to follow the values of
    // ReminderRefusal::Field.
    std::wstring* texts[] = {&form.title, &form.content, &form.tone};
    *texts[field] = L"王五的留言";
    ReminderRefusal refusal;
    EXPECT_FALSE(ApplyReminderForm(form, record, &refusal));
    EXPECT_EQ(refusal.field, field);
    // The message names the setting that would hold the text.
    EXPECT_NE(refusal.message.find(L"AnsiCodePage=936"), std::wstring::npos);
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
  }
  ReminderForm form = ReminderFormOf(record, 2025, 1, 1);
  // A missing title is refused through the same structure, with a message of its own.
  form.title.clear();
  ReminderRefusal refusal;
  EXPECT_FALSE(ApplyReminderForm(form, record, &refusal));
  EXPECT_EQ(refusal.message, L"Title required");

  // Nested inside the western guard. The two are destroyed in reverse order, so the page goes back
  // to 1252 first and then to the one before the test.
  const AnsiPage gbk(platform::codepage::kGbk);
  form.title = L"王五的留言";
  ASSERT_TRUE(ApplyReminderForm(form, record));
  EXPECT_EQ(Bytes(record.title, sizeof record.title), platform::codepage::ToNarrow(L"王五的留言", 936));
}

// An old reminder and service number written in GBK, read under code page 1252: texts left as
// they were keep their bytes, also 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which 1252 cannot decode.
TEST(BusinessAssistantRules, TextsLeftAsTheyWereKeepTheirBytes) {
  const AnsiPage western(platform::codepage::kWestern);
  const std::string title = "\x81\x40\x8D\x40\xCC\xE1\xD0\xD1";             // 丂岪提醒
  const std::string content = "\x8F\x40\x90\x40\x9D\x40 \xBF\xAA\xBB\xE1";  // 廆怈滰 开会
  CalendarInfo record = Record(CalendarInfo::kDaily);
  std::memcpy(record.title, title.data(), title.size());
  std::memcpy(record.content, content.data(), content.size());
  ReminderForm form = ReminderFormOf(record, 2025, 1, 1);
  // Only the hour changes, so the record really is written while its texts come back from the form
  // as they were shown.
  form.hour = 11;
  ASSERT_TRUE(ApplyReminderForm(form, record));
  EXPECT_EQ(record.hour, 11);
  EXPECT_EQ(Bytes(record.title, sizeof record.title), title);
  EXPECT_EQ(Bytes(record.content, sizeof record.content), content);

  SerTelInfo number;
  std::memset(static_cast<void*>(&number), 0, sizeof number);
  std::memcpy(number.name, title.data(), title.size());
  std::memcpy(number.remark, content.data(), content.size());
  const std::wstring shownName = AnsiFieldText(number.name), shownRemark = AnsiFieldText(number.remark);
  // The check compares the edited text with the shown one: an unchanged text passes even if it
  // came from bytes the page cannot decode. A new text is refused only if the page cannot hold it,
  // as with the Chinese name but not with "Bank".
  EXPECT_EQ(EditedAnsiTextRefusal(shownName, shownName), L"");
  EXPECT_NE(EditedAnsiTextRefusal(L"王五", shownName), L"");
  EXPECT_EQ(EditedAnsiTextRefusal(L"Bank", shownName), L"");
  // The name and remark are passed back as shown and keep their bytes, while the number differs
  // from the empty field and is written.
  SetServiceNumberTexts(number, shownName, L"95588", shownRemark);
  EXPECT_EQ(Bytes(number.name, sizeof number.name), title);
  EXPECT_EQ(Bytes(number.remark, sizeof number.remark), content);
  EXPECT_EQ(Bytes(number.number, sizeof number.number), "95588");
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
  // The first column stays empty and the second joins name and number with nothing between them.
  EXPECT_EQ(model.rows()[0], (std::vector<std::wstring>{L"", L"Ann13800001111"}));
  EXPECT_EQ(BusinessAssistantModel::DeleteQuestion(0, L"x"), L"");
  DataStore::Instance().Reset();
}

}  // namespace
