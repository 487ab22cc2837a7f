#pragma once
// The business assistant's fixed-size records, stored byte for byte in its three list files:
// service numbers, calendar reminders and picked numbers (GenSelTelInfo, the number picker's).
// Texts are narrow in the ANSI code page, NUL-terminated inside their field.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/codepage/codepage.h"


#pragma pack(push, 1)
struct SerTelInfo {
  uint8_t reserved1[6];
  char name[32];     // at most 31 bytes
  char number[24];   // at most 23 bytes
  char remark[256];  // at most 255 bytes
  uint8_t reserved2[34];
};

struct CalendarInfo {
  enum Period : uint8_t { kOnce = 0, kDaily = 1, kWeekly = 2, kMonthly = 3, kYearly = 4 };

  uint8_t period;
  uint8_t weekdays;     // bit 0 Sunday .. bit 6 Saturday
  uint8_t fired;        // set on firing, cleared on load
  uint8_t deleteAfter;  // acted on for period once only
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t reserved[2];
  char title[32];     // at most 31 bytes
  char content[256];  // at most 255 bytes
  char tone[255];     // file name, at most 254 bytes, a sound of tone category 2
  uint8_t playTone;
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "the list files are little-endian");
static_assert(sizeof(SerTelInfo) == 352);
static_assert(offsetof(SerTelInfo, name) == 6 && offsetof(SerTelInfo, number) == 38);
static_assert(offsetof(SerTelInfo, remark) == 62 && offsetof(SerTelInfo, reserved2) == 318);
static_assert(sizeof(CalendarInfo) == 556);
static_assert(offsetof(CalendarInfo, weekdays) == 1 && offsetof(CalendarInfo, fired) == 2);
static_assert(offsetof(CalendarInfo, deleteAfter) == 3 && offsetof(CalendarInfo, year) == 4);
static_assert(offsetof(CalendarInfo, month) == 6 && offsetof(CalendarInfo, day) == 7);
static_assert(offsetof(CalendarInfo, hour) == 8 && offsetof(CalendarInfo, minute) == 9);
static_assert(offsetof(CalendarInfo, title) == 12 && offsetof(CalendarInfo, content) == 44);
static_assert(offsetof(CalendarInfo, tone) == 300 && offsetof(CalendarInfo, playTone) == 555);

// The field's text up to its first NUL (the whole field when it has none).
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  std::size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

// Wide text into a field in the ANSI code page: cut to size - 1 bytes at a character boundary,
// the rest of the field zero.
inline void SetAnsiField(char* field, std::size_t size, const std::wstring& text) {
  namespace cp = platform::codepage;
  const std::string narrow = cp::ToNarrow(text, cp::kAnsi);
  const std::size_t length = cp::WholeCharPrefix(narrow, size - 1, cp::kAnsi);
  std::memset(field, 0, size);
  std::memcpy(field, narrow.data(), length);
}
template <std::size_t N>
void SetAnsiField(char (&field)[N], const std::wstring& text) {
  SetAnsiField(field, N, text);
}
// The field decoded with the ANSI code page.
template <std::size_t N>
std::wstring AnsiFieldText(const char (&field)[N]) {
  return platform::codepage::ToWide(FieldText(field), platform::codepage::kAnsi);
}
// Stores the text unless the field shows it already: a text left as it was keeps its bytes, even
// those the ANSI code page cannot decode (an old file written in another code page).
template <std::size_t N>
void UpdateAnsiField(char (&field)[N], const std::wstring& text) {
  if (text != AnsiFieldText(field)) SetAnsiField(field, text);
}
