#pragma once
// The program's compact local date-time record and its calendar arithmetic.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/language.h"

// Units of DateTimeInfo::AddUnit.
inline constexpr int kDateUnitYears = 0;
inline constexpr int kDateUnitMonths = 1;
inline constexpr int kDateUnitDays = 2;

// Clearing periods: indexes into GetPeriodNames.
inline constexpr int kPeriodWeekly = 0;
inline constexpr int kPeriodMonthly = 1;
inline constexpr int kPeriodHalfYearly = 2;
inline constexpr int kPeriodYearly = 3;
inline constexpr int kPeriodForever = 4;

// Local time, no time zone. Stored byte for byte in binary data files, so the layout is fixed:
// little-endian 16-bit year, then one byte each. Unknown parts are 0 (date, weekday) or 255 (time).
// Packed, so that it sits at any offset of a packed file record.
struct __attribute__((packed)) DateTimeInfo {
  uint16_t year = 0;
  uint8_t month = 0;    // 1-12
  uint8_t day = 0;      // 1-31
  uint8_t hour = 0;     // 0-23
  uint8_t minute = 0;   // 0-59
  uint8_t second = 0;   // 0-59
  uint8_t weekday = 0;  // 1 = Sunday .. 7 = Saturday

  // The current local time; when it cannot be had, the unknown record (0/0/0 255:255:255, weekday 0).
  void SetNow();
  // The local time of a moment, as SetNow fills it.
  void SetFromTime(std::time_t moment);

  // Moves the date on by count years, months or days (kDateUnit*), carrying day overflow into the
  // next months. Time and weekday are left alone. At most 100 years are added at once.
  void AddUnit(int unit, int count);
  // 0: 7 days, 1: one month, 2: six months, 3: one year; other indexes change nothing.
  void AddPeriod(int period);
  // Keeps a record with a real month and day, otherwise replaces it by the current local time.
  void Validate();

  friend bool operator==(const DateTimeInfo&, const DateTimeInfo&) = default;
};
static_assert(sizeof(DateTimeInfo) == 8 && alignof(DateTimeInfo) == 1, "DateTimeInfo is an 8-byte file record");
static_assert(std::endian::native == std::endian::little, "file records are little-endian");
static_assert(offsetof(DateTimeInfo, month) == 2 && offsetof(DateTimeInfo, weekday) == 7);

// Where SetNow takes the moment from. nullptr restores the system clock; returns the previous one.
using WallClockFunction = std::time_t (*)();
WallClockFunction SetWallClock(WallClockFunction clock);
// Seconds since 1970 from that clock.
std::time_t WallClockNow();

bool IsLeapYear(int year);
// 28-31; -1 for a month outside 1-12.
int DaysInMonth(int year, int month);
// Days since 1 January 2000 (that day is 0); -1 for a year before 2000 or a date that does not exist.
int DayNumberSince2000(int year, int month, int day);

// "year month day hour minute second weekday" as decimal numbers, independent of any locale.
void WriteDateTimeText(std::ostream& out, const DateTimeInfo& value);
// Reads seven numbers in that order (one that cannot be read counts as 0), then Validate.
DateTimeInfo ReadDateTimeText(std::istream& in);

// The message ids of the clearing periods, by index; translate them where they are shown.
const std::vector<TextId>& GetPeriodNames();

// "mm:ss" below an hour, "hh:mm:ss" from an hour on (hours may take more than two digits).
std::wstring FormatDuration(uint32_t seconds);
std::wstring FormatUInt(uint32_t value);
