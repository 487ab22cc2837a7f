/*
 * Turns the text of a skin value into a colour, an integer or a pair, and lower-cases keys.
 * Colours and pairs share one splitter and one forgiving decimal reader, which stops at the first
 * character it can't use and clamps instead of failing. Integers have a stricter reader of their
 * own, because text that isn't wholly a number has to count as a flag there.
 */
#include "ui/skin/skin_values.h"

#include <cwctype>
#include <limits>
#include <vector>

namespace {

bool IsSeparator(wchar_t c) { return c == L',' || c == L' ' || c == L'\t'; }

// Split at commas, blanks and tabs; a run of separators counts as one, so no part is empty.
std::vector<std::wstring_view> SplitParts(std::wstring_view text) {
  std::vector<std::wstring_view> parts;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    size_t begin = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    if (i > begin) parts.push_back(text.substr(begin, i - begin));
  }
  return parts;
}

bool IsLeadingBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Leading blanks, a sign, then the leading digits; 0 without digits. Numbers beyond 32 bits are
// held at the nearest limit.
std::int32_t ReadDecimal(std::wstring_view text) {
  size_t i = 0;
  while (i < text.size() && IsLeadingBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Capping at 2^32 keeps the next multiplication by ten well inside 64 bits however many digits
    // follow, and still lies beyond both 32-bit limits, so the clamps below catch it with either
    // sign.
    if (value > std::int64_t{1} << 32) value = std::int64_t{1} << 32;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Expects lower case; any other character counts as 0, so "#1x3" reads as the channels 1, 0 and 3.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return 0;
}

}  // namespace

std::wstring SkinLower(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) {
    if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c - L'A' + L'a');
    else if (c >= 0x80)
      c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  }
  return lower;
}

COLORREF ParseSkinColour(std::wstring_view text) {
  if (!text.empty() && text[0] == L'#' && (text.size() == 4 || text.size() == 7)) {
    std::wstring lower = SkinLower(text);
    if (lower.size() == 4)
      return Rgb(static_cast<std::uint8_t>(HexDigit(lower[1])), static_cast<std::uint8_t>(HexDigit(lower[2])),
                 static_cast<std::uint8_t>(HexDigit(lower[3])));
    // For "#ff8000" the pairs at 1, 3 and 5 give 15 * 16 + 15 = 255, 8 * 16 + 0 = 128 and 0.
    auto pair = [&](size_t at) { return static_cast<std::uint8_t>(HexDigit(lower[at]) * 16 + HexDigit(lower[at + 1])); };
    return Rgb(pair(1), pair(3), pair(5));
  }
  std::vector<std::wstring_view> parts = SplitParts(text);
  if (parts.size() == 3) {
    // Only the low byte is kept: 256 becomes 0 and -1 becomes 255.
    auto channel = [](std::wstring_view part) { return static_cast<std::uint8_t>(ReadDecimal(part) & 0xFF); };
    return Rgb(channel(parts[0]), channel(parts[1]), channel(parts[2]));
  }
  // Two parts, or more than three, also end here and only the first number counts: "10 20" gives
  // 10.
  return static_cast<COLORREF>(ReadDecimal(text));
}

std::int32_t ParseSkinInteger(std::wstring_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
  size_t digits = i;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ++i;
  if (i > digits && i == text.size()) {
    bool negative = text[0] == L'-';
    std::int64_t value = 0;
    bool fits = true;
    for (size_t k = digits; k < text.size() && fits; ++k) {
      value = value * 10 + (text[k] - L'0');
      // The negative side reaches one further: "-2147483648" fits, while "2147483648" does not and
      // goes on to the word test, which gives 1.
      fits = value <= std::int64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0);
    }
    if (fits) return static_cast<std::int32_t>(negative ? -value : value);
  }
  std::wstring word = SkinLower(text);
  if (word == L"off" || word == L"false" || word == L"no") return 0;
  return 1;
}

std::pair<std::int32_t, std::int32_t> ParseSkinPair(std::wstring_view text) {
  std::vector<std::wstring_view> parts = SplitParts(text);
  if (parts.empty()) return {0, 0};
  if (parts.size() == 1) {
    std::int32_t v = ReadDecimal(parts[0]);
    return {v, v};
  }
  return {ReadDecimal(parts[0]), ReadDecimal(parts[1])};
}
