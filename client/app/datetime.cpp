/*
 * Fills the date-time record from a clock, moves its date by calendar rules, and turns records
 * into text and back. A moment is split into local fields by SetFromTime; days past a month's end
 * are settled in CarryDays, which leans on DaysInMonth. Reading text ends in Validate, which falls
 * back on the current time for an impossible date. The replaceable clock pointer is shared by
 * SetNow and WallClockNow.
 */
#include "app/datetime.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <istream>
#include <ostream>

#include "app/decimal_text.h"

namespace {

// Atomic, so that a thread may read the clock while another swaps it; null means the system clock.
std::atomic<WallClockFunction> g_wallClock{nullptr};

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days in 400 Gregorian years: moving a date on by this many days adds exactly 400 years.
constexpr int64_t kDaysPer400Years = 146097;

DateTimeInfo UnknownTime() {
  DateTimeInfo value;
  // 255 marks the time as unknown because 0 is a real hour, minute and second.
  value.hour = value.minute = value.second = 255;
  return value;
}

// Eats the one blank that ends the token. At the end of the stream it gives an empty string, which
// the caller's parse turns into 0.
std::string NextToken(std::istream& in) {
  std::string token;
  char ch;
  while (in.get(ch) && decimal_text::IsAsciiSpace(ch)) {
  }
  if (!in) return token;
  token.push_back(ch);
  while (in.get(ch) && !decimal_text::IsAsciiSpace(ch)) token.push_back(ch);
  return token;
}

// Widens char by char, which is right for ASCII only; the callers pass digits and colons.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

}  // namespace

WallClockFunction SetWallClock(WallClockFunction clock) { return g_wallClock.exchange(clock); }

std::time_t WallClockNow() {
  WallClockFunction clock = g_wallClock.load();
  return clock ? clock() : std::time(nullptr);
}

void DateTimeInfo::SetNow() {
  WallClockFunction clock = g_wallClock.load();
  std::time_t now = clock ? clock() : std::time(nullptr);
  // Only the system clock's -1 means failure; from a replacement clock it is a real moment, one
  // second before 1970.
  if (!clock && now == static_cast<std::time_t>(-1)) {
    *this = UnknownTime();
    return;
  }
  SetFromTime(now);
}

void DateTimeInfo::SetFromTime(std::time_t moment) {
  // localtime_r does not look at TZ again by itself; the user's zone may have been set since.
  tzset();
  std::tm local{};
  // The year has to fit the record's 16 bits, otherwise the whole record becomes unknown rather
  // than wrapping.
  if (!localtime_r(&moment, &local) || local.tm_year + 1900 < 0 || local.tm_year + 1900 > 65535) {
    *this = UnknownTime();
    return;
  }
  year = static_cast<uint16_t>(local.tm_year + 1900);
  month = static_cast<uint8_t>(local.tm_mon + 1);
  day = static_cast<uint8_t>(local.tm_mday);
  hour = static_cast<uint8_t>(local.tm_hour);
  minute = static_cast<uint8_t>(local.tm_min);
  second = static_cast<uint8_t>(std::min(local.tm_sec, 59));  // no leap second in the record
  weekday = static_cast<uint8_t>(local.tm_wday + 1);
}

namespace {

// Adds days to a record with a real month, carrying whole months; the day is at most its
// month's length afterwards.
void CarryDays(DateTimeInfo& value, int64_t count) {
  if (value.month < 1 || value.month > 12) return;  // an unknown date has nothing to carry into
  int y = value.year;
  int m = value.month;
  int64_t d = static_cast<int64_t>(value.day) + count;
  // Whole 400-year cycles go first, so a huge count does not walk month by month. Using d - 1
  // keeps the day at least 1: 146098 gives one cycle and day 1.
  if (d > kDaysPer400Years) {
    int64_t cycles = (d - 1) / kDaysPer400Years;
    d -= cycles * kDaysPer400Years;
    y += static_cast<int>(cycles * 400);
  }
  while (d > DaysInMonth(y, m)) {
    d -= DaysInMonth(y, m);
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  value.year = static_cast<uint16_t>(y);
  value.month = static_cast<uint8_t>(m);
  value.day = static_cast<uint8_t>(d);
}

}  // namespace

void DateTimeInfo::AddUnit(int unit, int count) {
  switch (unit) {
    case kDateUnitYears:
      year = static_cast<uint16_t>(year + std::min(static_cast<unsigned>(count), 100u));
      CarryDays(*this, 0);  // 29 February of a year that has none becomes 1 March
      break;
    case kDateUnitMonths: {
      if (count < 0) return;
      // Months are counted from 0 for the division: November plus 6 gives n = 16, so one year on
      // and month 5. 31 August plus 6 lands on 31 February, which CarryDays turns into 3 March, or
      // 2 March in a leap year.
      int64_t n = static_cast<int64_t>(count) + month - 1;
      if (n < 0) return;
      year = static_cast<uint16_t>(year + n / 12);
      month = static_cast<uint8_t>(n % 12 + 1);
      CarryDays(*this, 0);
      break;
    }
    case kDateUnitDays:
      if (count < 0) return;
      CarryDays(*this, count);
      break;
    default:
      break;
  }
}

void DateTimeInfo::AddPeriod(int period) {
  switch (period) {
    case kPeriodWeekly: AddUnit(kDateUnitDays, 7); break;
    case kPeriodMonthly: AddUnit(kDateUnitMonths, 1); break;
    case kPeriodHalfYearly: AddUnit(kDateUnitMonths, 6); break;
    case kPeriodYearly: AddUnit(kDateUnitYears, 1); break;
    default: break;
  }
}

void DateTimeInfo::Validate() {
  // Time and weekday are not checked, so an unknown time (255) survives beside a real date, while
  // a 0/0/0 date is replaced.
  if (month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month)) return;
  SetNow();
}

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return -1;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kMonthLengths[month - 1];
}

int DayNumberSince2000(int year, int month, int day) {
  if (year < 2000 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return -1;
  int days = 0;
  for (int y = 2000; y < year; ++y) days += IsLeapYear(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  // The first of January 2000 must be 0, hence the - 1: 1 March 2000 gives 31 + 29 + 1 - 1 = 60.
  return days + day - 1;
}

void WriteDateTimeText(std::ostream& out, const DateTimeInfo& value) {
  const int fields[7] = {value.year, value.month, value.day, value.hour, value.minute, value.second, value.weekday};
  std::string text;
  for (int i = 0; i < 7; ++i) {
    if (i) text.push_back(' ');
    text += decimal_text::Format(fields[i]);
  }
  // An unformatted write, so the stream's width and fill settings do not touch the text. No blank
  // follows the last number; whatever is written next needs one before it.
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

DateTimeInfo ReadDateTimeText(std::istream& in) {
  int64_t fields[7];
  for (int64_t& field : fields)
    field = decimal_text::Parse(NextToken(in), INT32_MIN, UINT32_MAX).value_or(0);
  DateTimeInfo value;
  // The casts keep the low bits only, so an hour of -1 is stored as 255, the unknown mark.
  value.year = static_cast<uint16_t>(fields[0]);
  value.month = static_cast<uint8_t>(fields[1]);
  value.day = static_cast<uint8_t>(fields[2]);
  value.hour = static_cast<uint8_t>(fields[3]);
  value.minute = static_cast<uint8_t>(fields[4]);
  value.second = static_cast<uint8_t>(fields[5]);
  value.weekday = static_cast<uint8_t>(fields[6]);
  value.Validate();
  return value;
}

const std::vector<TextId>& GetPeriodNames() {
  // The order must match the kPeriod constants, which index this list.
  static const std::vector<TextId> names = {MessageId("Weekly"), MessageId("Monthly"), MessageId("Half yearly"),
                                            MessageId("Yearly"), MessageId("Forever")};
  return names;
}

std::wstring FormatDuration(uint32_t seconds) {
  char buffer[32];
  // 3725 seconds give 1 hour, 2 minutes, 5 seconds: "01:02:05". The largest input has 1193046
  // hours, which still fits the buffer.
  uint32_t hours = seconds / 3600;
  if (hours != 0)
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", hours, seconds % 3600 / 60, seconds % 60);
  else
    std::snprintf(buffer, sizeof buffer, "%02u:%02u", seconds % 3600 / 60, seconds % 60);
  return Widen(buffer);
}

std::wstring FormatUInt(uint32_t value) { return Widen(decimal_text::Format(value).c_str()); }
