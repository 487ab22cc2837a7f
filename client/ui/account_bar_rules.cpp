#include "ui/account_bar_rules.h"

namespace account_bar {

std::pair<LocalDateTime, LocalDateTime> DefaultPeriod(const DateTimeInfo& today) {
  LocalDateTime from{today.year, 1, 1, 0, 0, 0};
  LocalDateTime to{today.year, today.month, today.day, 23, 59, 59};
  return {from, to};
}

std::pair<int, int> PeriodDays(const std::optional<LocalDateTime>& from, const std::optional<LocalDateTime>& to,
                               bool autoFixedAccountTime) {
  if (!from || !to) {
    if (autoFixedAccountTime) return {DayNumberSince2000(1900, 1, 1), DayNumberSince2000(9999, 12, 31)};
    return {0, 0};
  }
  int first = DayNumberSince2000(from->year, from->month, from->day);
  int last = DayNumberSince2000(to->year, to->month, to->day);
  if (autoFixedAccountTime && last < first) std::swap(first, last);
  return {first, last};
}

std::wstring KeywordPrefix(const std::wstring& text) {
  size_t units = 0;
  size_t length = 0;
  for (wchar_t c : text) {
    size_t width = static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    if (units + width > kKeywordLimit) break;
    units += width;
    ++length;
  }
  return text.substr(0, length);
}

bool SearchAllowed(int searchFieldIndex, const std::wstring& keyword) {
  return searchFieldIndex == 0 || !keyword.empty();
}

std::vector<VerticalRow> VerticalLayout(bool hasTypes) {
  std::vector<VerticalRow> rows;
  int top = 250;
  rows.push_back({{kSearchButton}, top});
  top -= 58;
  rows.push_back({{kKeywordLabel, kKeywordEdit}, top});
  top -= 38;
  rows.push_back({{kSearchFieldLabel, kSearchFieldCombo}, top});
  top -= 38;
  if (hasTypes) {
    rows.push_back({{kTypeLabel, kTypeCombo}, top});
    top -= 38;
  }
  rows.push_back({{kToLabel, kToDate}, top});
  top -= 38;
  rows.push_back({{kFromLabel, kFromDate}, top});
  return rows;
}

}  // namespace account_bar
