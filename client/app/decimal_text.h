#pragma once
// Decimal numbers in data files: always the classic "C" form (optional sign, digits, no grouping),
// whatever locale the user runs in.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace decimal_text {

inline bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The whole text, blanks around it allowed, as a number in [min, max]; nothing for anything else.
inline std::optional<int64_t> Parse(std::string_view text, int64_t min, int64_t max) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

inline std::string Format(int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

}  // namespace decimal_text
