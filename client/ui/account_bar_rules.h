#pragma once
// The rules of the search and period bar of the record views, without a window: its default
// period, the day numbers it reports, when a search may be posted, the keyword's limit and the
// rows of its vertical layout.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/datetime.h"

namespace account_bar {

// Local date and time as the date pickers show it.
struct LocalDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const LocalDateTime&) const = default;
};

// From 1 January of today's year, 00:00:00, to today, 23:59:59.
std::pair<LocalDateTime, LocalDateTime> DefaultPeriod(const DateTimeInfo& today);

// The period as day numbers since 2000 (-1 for a date before 2000). A date that could not be read
// gives the widest period when the fixed account time is on, else 0. With the fixed account
// time on, a period given backwards is turned round.
std::pair<int, int> PeriodDays(const std::optional<LocalDateTime>& from, const std::optional<LocalDateTime>& to,
                               bool autoFixedAccountTime);

// The keyword holds at most this many UTF-16 units (the edit's limit).
inline constexpr size_t kKeywordLimit = 200;
// The longest start of text that fits the limit, never ending in half a character.
std::wstring KeywordPrefix(const std::wstring& text);

// A search over every field needs no keyword; a search in one field does.
bool SearchAllowed(int searchFieldIndex, const std::wstring& keyword);

// Control ids of the bar.
inline constexpr int kSearchButton = 1029;
inline constexpr int kSearchFieldCombo = 1159;
inline constexpr int kTypeCombo = 1160;
inline constexpr int kFromDate = 1174;
inline constexpr int kToDate = 1175;
inline constexpr int kKeywordEdit = 1201;
inline constexpr int kFromLabel = 1321;
inline constexpr int kToLabel = 1322;
inline constexpr int kTypeLabel = 1323;
inline constexpr int kSearchFieldLabel = 1324;
inline constexpr int kKeywordLabel = 1325;
inline constexpr int kStatisticsLabel = 1349;

inline constexpr int kStatisticsHeight = 30;
inline constexpr int kSearchButtonTop = 170;

// The tops of the vertical layout: each entry moves the listed controls to its top, keeping their
// x, width and height. Placed upwards from the search button; without types the type row is left
// out and the rows below it in this list take its place.
struct VerticalRow {
  std::vector<int> controls;
  int top = 0;
};
std::vector<VerticalRow> VerticalLayout(bool hasTypes);

}  // namespace account_bar
