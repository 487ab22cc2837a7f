/*
 * Tests the DateTimeInfo record (byte layout, calendar arithmetic, current time, text form) and
 * the duration and number formatters beside it. Make builds inputs and expected values alike,
 * while Text and FromText run the stream functions through strings. Calendar results are held
 * against std::chrono as an independent reference as well as against fixed cases. Tests that need
 * a known present moment keep a FixedClock in scope, and those that must not depend on the user's
 * locale keep a GlobalLocale.
 */
#include "app/datetime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>

#include "fixed_clock.h"

using lindro::test::FixedClock;
namespace chr = std::chrono;

namespace {

// The casts narrow without a check, so callers pass values that fit the fields. The default time
// 10:20:30 and weekday 4 are not derived from the date; they give date-only cases nonzero fields
// that arithmetic must leave unchanged.
DateTimeInfo Make(int y, int mo, int d, int h = 10, int mi = 20, int s = 30, int w = 4) {
  DateTimeInfo v;
  v.year = static_cast<uint16_t>(y);
  v.month = static_cast<uint8_t>(mo);
  v.day = static_cast<uint8_t>(d);
  v.hour = static_cast<uint8_t>(h);
  v.minute = static_cast<uint8_t>(mi);
  v.second = static_cast<uint8_t>(s);
  v.weekday = static_cast<uint8_t>(w);
  return v;
}

std::string Text(const DateTimeInfo& v) {
  std::ostringstream out;
  WriteDateTimeText(out, v);
  return out.str();
}

DateTimeInfo FromText(const std::string& text) {
  std::istringstream in(text);
  return ReadDateTimeText(in);
}

// In sys_days a date is a plain count of days, so subtracting gives a distance and adding carries
// over months and years.
chr::sys_days Days(int y, int m, int d) {
  return chr::sys_days(chr::year_month_day(chr::year(y), chr::month(static_cast<unsigned>(m)),
                                           chr::day(static_cast<unsigned>(d))));
}

// A locale that groups thousands and uses a decimal comma, as many users' locales do.
struct GroupingPunct : std::numpunct<char> {
  char do_thousands_sep() const override { return '.'; }
  char do_decimal_point() const override { return ','; }
  // The string holds the byte value 3, not the digit: groups of three, repeated, so 1234567 would
  // print as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

// Streams built while this lives start out with the grouping locale. std::locale::global returns
// the former locale, which the destructor puts back for later tests; the new locale owns the facet
// and deletes it.
struct GlobalLocale {
  std::locale old = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
  ~GlobalLocale() { std::locale::global(old); }
};

}  // namespace

TEST(DateTimeInfo, RecordBytesAreTheFileLayout) {
  DateTimeInfo v = Make(2024, 3, 9, 14, 5, 0, 7);
  char bytes[8];
  std::memcpy(bytes, &v, 8);
  // 2024 is 0x07E8, stored low byte first as E8 07. The explicit length 8 is needed because the
  // zero seconds byte would otherwise end the string.
  EXPECT_EQ(std::string(bytes, 8), std::string("\xE8\x07\x03\x09\x0E\x05\x00\x07", 8));
}

TEST(DateTimeCalendar, MonthLengthsAndLeapYears) {
  // A century year is leap only when 400 divides it, hence 28 days in 1900 and 2100 but 29 in 2000
  // and 2400. Months 0 and 13 give -1 instead of a length.
  struct Case { int year, month, days; } cases[] = {
      {2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2023, 13, -1}, {2023, 0, -1},
      {2023, 1, 31}, {2023, 4, 30}, {2023, 12, 31}, {2100, 2, 28}, {2400, 2, 29}};
  for (const auto& c : cases) EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
}

TEST(DateTimeCalendar, DayNumbersSince2000) {
  EXPECT_EQ(DayNumberSince2000(2000, 1, 1), 0);
  EXPECT_EQ(DayNumberSince2000(2001, 1, 1), 366);
  // The last day before the origin gives -1, the same result as the impossible dates below, so the
  // number alone does not tell them apart.
  EXPECT_EQ(DayNumberSince2000(1999, 12, 31), -1);
  EXPECT_EQ(DayNumberSince2000(2023, 2, 29), -1);
  EXPECT_EQ(DayNumberSince2000(2023, 0, 1), -1);
  EXPECT_EQ(DayNumberSince2000(2023, 13, 1), -1);
  EXPECT_EQ(DayNumberSince2000(2023, 4, 0), -1);
  EXPECT_EQ(DayNumberSince2000(2023, 4, 31), -1);
  // Every day of a century against the standard library's calendar.
  const auto origin = Days(2000, 1, 1);
  for (auto day = origin; day < Days(2101, 1, 1); day += chr::days(1)) {
    chr::year_month_day ymd(day);
    int y = static_cast<int>(ymd.year()), m = static_cast<int>(static_cast<unsigned>(ymd.month())),
        d = static_cast<int>(static_cast<unsigned>(ymd.day()));
    // ASSERT stops at the first wrong day; a single slip in a leap rule would otherwise report
    // thousands of failures.
    ASSERT_EQ(DayNumberSince2000(y, m, d), (day - origin).count()) << y << "-" << m << "-" << d;
  }
}

TEST(DateTimeArithmetic, PeriodsCarryOverflowingDays) {
  // The month moves first and the day is kept, then days beyond the month's end run on. 31 January
  // plus a month is 31 February, three days past the 28th, so 3 March; 31 August plus six months
  // meets a leap February and gives 2 March. Forever, 9 and -1 change nothing.
  struct Case { DateTimeInfo from; int period; DateTimeInfo to; } cases[] = {
      {Make(2023, 1, 31), kPeriodMonthly, Make(2023, 3, 3)},
      {Make(2023, 8, 31), kPeriodHalfYearly, Make(2024, 3, 2)},
      {Make(2023, 12, 30), kPeriodWeekly, Make(2024, 1, 6)},
      {Make(2024, 2, 25), kPeriodWeekly, Make(2024, 3, 3)},
      {Make(2023, 3, 15), kPeriodYearly, Make(2024, 3, 15)},
      {Make(2023, 7, 31), kPeriodHalfYearly, Make(2024, 1, 31)},
      {Make(2023, 12, 15), kPeriodMonthly, Make(2024, 1, 15)},
      {Make(2023, 3, 15), kPeriodForever, Make(2023, 3, 15)},
      {Make(2023, 3, 15), 9, Make(2023, 3, 15)},
      {Make(2023, 3, 15), -1, Make(2023, 3, 15)},
  };
  for (const auto& c : cases) {
    DateTimeInfo v = c.from;
    v.AddPeriod(c.period);
    EXPECT_EQ(v, c.to) << "period " << c.period << " from " << Text(c.from) << " gave " << Text(v);
  }
}

TEST(DateTimeArithmetic, AddingDaysMatchesTheCalendar) {
  const DateTimeInfo starts[] = {Make(2023, 1, 31), Make(2024, 2, 29), Make(1999, 12, 31), Make(2100, 2, 28)};
  // The large counts sit on calendar cycles: 36524 is 100 * 365 + 24 and 146097 is 400 * 365 + 97,
  // the length of a full Gregorian cycle.
  const int counts[] = {0, 1, 7, 28, 29, 30, 31, 59, 365, 366, 1000, 36524, 146097, 146098, 500000};
  for (const auto& start : starts) {
    for (int n : counts) {
      DateTimeInfo v = start;
      v.AddUnit(kDateUnitDays, n);
      chr::year_month_day want(Days(start.year, start.month, start.day) + chr::days(n));
      // Both sides carry Make's default time and weekday, so equality also shows that adding days
      // leaves those alone.
      EXPECT_EQ(v, Make(static_cast<int>(want.year()), static_cast<int>(static_cast<unsigned>(want.month())),
                        static_cast<int>(static_cast<unsigned>(want.day()))))
          << Text(start) << " + " << n << " days";
    }
  }
}

TEST(DateTimeArithmetic, UnitsLeaveTimeAndWeekdayAlone) {
  DateTimeInfo v = Make(2023, 5, 10, 23, 59, 58, 2);
  v.AddUnit(kDateUnitMonths, 25);
  EXPECT_EQ(v, Make(2025, 6, 10, 23, 59, 58, 2));
  v.AddUnit(kDateUnitYears, 150);  // never more than 100 years at once
  EXPECT_EQ(v, Make(2125, 6, 10, 23, 59, 58, 2));
  v.AddUnit(kDateUnitYears, -1);  // read as unsigned: a large count, so 100
  EXPECT_EQ(v.year, 2225);
  // Unit 3 adds nothing, so this comparison also confirms month, day and time after the capped
  // year steps.
  v.AddUnit(3, 5);
  EXPECT_EQ(v, Make(2225, 6, 10, 23, 59, 58, 2));
}

TEST(DateTimeArithmetic, DatesThatCannotBeCarriedStayUsable) {
  // A year on from 29 February lands on a real day, not 29 February of a common year.
  DateTimeInfo leap = Make(2024, 2, 29);
  leap.AddPeriod(kPeriodYearly);
  EXPECT_EQ(leap, Make(2025, 3, 1));
  // The unknown date has no months to carry into; adding to it must end and change nothing.
  DateTimeInfo unknown = Make(0, 0, 0, 255, 255, 255, 0);
  unknown.AddUnit(kDateUnitDays, 40);
  EXPECT_EQ(unknown, Make(0, 0, 0, 255, 255, 255, 0));
  // Backwards is not a direction of these units.
  DateTimeInfo v = Make(2023, 3, 15);
  // Unlike the year count above, where -1 adds 100 years, a negative month or day count adds
  // nothing.
  v.AddUnit(kDateUnitMonths, -2);
  v.AddUnit(kDateUnitDays, -2);
  EXPECT_EQ(v, Make(2023, 3, 15));
}

TEST(DateTimeNow, LocalTimeOfTheInjectedMomentInItsZone) {
  {
    FixedClock clock(1710000000, "UTC0");  // 2024-03-09 16:00:00 UTC, a Saturday
    DateTimeInfo v;
    v.SetNow();
    EXPECT_EQ(v, Make(2024, 3, 9, 16, 0, 0, 7));
  }
  {
    // POSIX zone offsets count westward, so CST-8 is eight hours ahead of UTC: 16:00 on the 9th
    // becomes 00:00 on the 10th. Weekdays run from 1 for Sunday.
    FixedClock clock(1710000000, "CST-8");  // already Sunday there
    DateTimeInfo v;
    v.SetNow();
    EXPECT_EQ(v, Make(2024, 3, 10, 0, 0, 0, 1));
  }
  {
    // CET-1 is UTC+1 and summer time adds an hour, so midnight UTC reads 02:00. The rules switch
    // on the last Sundays of March and October.
    FixedClock clock(1719792000, "CET-1CEST,M3.5.0,M10.5.0/3");  // 2024-07-01 00:00 UTC, summer time
    DateTimeInfo v;
    v.SetNow();
    EXPECT_EQ(v, Make(2024, 7, 1, 2, 0, 0, 2));
  }
  {
    FixedClock clock(std::numeric_limits<std::time_t>::max(), "UTC0");  // no calendar holds it
    // Starting from a real date shows that a failed conversion overwrites the old fields with the
    // unknown date.
    DateTimeInfo v = Make(2024, 3, 9);
    v.SetNow();
    EXPECT_EQ(v, Make(0, 0, 0, 255, 255, 255, 0));
  }
}

TEST(DateTimeNow, ValidateReplacesImpossibleDatesOnly) {
  FixedClock clock(1710000000, "UTC0");
  const DateTimeInfo now = Make(2024, 3, 9, 16, 0, 0, 7);
  // The date decides, not the time: 25:61:61 with weekday 9 survives on 28 February, while the
  // unknown date is replaced like 31 April.
  struct Case { DateTimeInfo value; bool kept; } cases[] = {
      {Make(2024, 2, 29), true},  {Make(2023, 2, 28, 25, 61, 61, 9), true},
      {Make(2023, 2, 29), false}, {Make(2024, 4, 31), false},
      {Make(2024, 0, 10), false}, {Make(2024, 13, 10), false},
      {Make(2024, 5, 0), false},  {Make(0, 0, 0, 255, 255, 255, 0), false},
  };
  for (const auto& c : cases) {
    DateTimeInfo v = c.value;
    v.Validate();
    EXPECT_EQ(v, c.kept ? c.value : now) << Text(c.value);
  }
}

TEST(DateTimeText, SevenNumbersInTheClassicLocale) {
  // Without the classic locale in the stream functions, 2024 would be written here as 2.024.
  GlobalLocale grouping;
  EXPECT_EQ(Text(Make(2024, 3, 9, 14, 5, 0, 7)), "2024 3 9 14 5 0 7");
  EXPECT_EQ(Text(Make(0, 0, 0, 255, 255, 255, 0)), "0 0 0 255 255 255 0");
  EXPECT_EQ(Text(Make(65535, 12, 31, 23, 59, 59, 1)), "65535 12 31 23 59 59 1");
  EXPECT_EQ(FromText("2024 3 9 14 5 0 7"), Make(2024, 3, 9, 14, 5, 0, 7));
  EXPECT_EQ(FromText("  2024\t3\r\n9 14 5 0 7 trailing"), Make(2024, 3, 9, 14, 5, 0, 7));
  // 300 keeps its low byte, 300 - 256 = 44, and -1 becomes 255; the odd time does not make the
  // date invalid.
  EXPECT_EQ(FromText("2024 3 9 300 -1 0 7"), Make(2024, 3, 9, 44, 255, 0, 7));  // stored as bytes
}

TEST(DateTimeText, UnreadableOrImpossibleDatesBecomeNow) {
  FixedClock clock(1710000000, "UTC0");
  const DateTimeInfo now = Make(2024, 3, 9, 16, 0, 0, 7);
  EXPECT_EQ(FromText("2024 4 31 8 0 0 3"), now);  // 31 April
  EXPECT_EQ(FromText(""), now);
  EXPECT_EQ(FromText("2024 x 9 14 5 0 7"), now);  // the month counts as 0
  EXPECT_EQ(FromText("2024 3 9 14 5"), Make(2024, 3, 9, 14, 5, 0, 0));  // missing numbers count as 0
  // The token 1x counts as 0 as a whole, not as 1, and the numbers after it keep their places.
  EXPECT_EQ(FromText("2024 3 9 1x 5 0 7"), Make(2024, 3, 9, 0, 5, 0, 7));
}

TEST(DateTimeText, DurationsAndNumbers) {
  // Hours appear from 3600 seconds on and are not limited to two digits: 4294967295 is 1193046 *
  // 3600 + 1695, and 1695 seconds are 28:15.
  struct Case { uint32_t seconds; const wchar_t* text; } cases[] = {
      {0, L"00:00"},        {59, L"00:59"},        {60, L"01:00"},          {3599, L"59:59"},
      {3600, L"01:00:00"},  {3725, L"01:02:05"},   {360000, L"100:00:00"},  {4294967295u, L"1193046:28:15"}};
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
  GlobalLocale grouping;
  EXPECT_EQ(FormatUInt(0), L"0");
  EXPECT_EQ(FormatUInt(1234567), L"1234567");
  EXPECT_EQ(FormatUInt(4294967295u), L"4294967295");
}

TEST(DateTimeText, PeriodNamesAreMessageIdsByIndex) {
  const auto& names = GetPeriodNames();
  // ASSERT, because the lines below index the list by the period constants and a shorter list
  // would be read past its end.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_STREQ(names[kPeriodWeekly].c_str(), "Weekly");
  EXPECT_STREQ(names[kPeriodMonthly].c_str(), "Monthly");
  EXPECT_STREQ(names[kPeriodHalfYearly].c_str(), "Half yearly");
  EXPECT_STREQ(names[kPeriodYearly].c_str(), "Yearly");
  EXPECT_STREQ(names[kPeriodForever].c_str(), "Forever");
}
