#pragma once
// The readers of skin values: colours, integers (also on/off flags) and pairs. None fails: an
// unreadable colour is black, an unreadable integer is a boolean word, an unreadable pair part 0.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// A colour as the skins and the painters hand it around: red in the low byte, then green, then
// blue (0x00BBGGRR).
using COLORREF = std::uint32_t;

constexpr COLORREF Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}
constexpr std::uint8_t RedOf(COLORREF colour) { return static_cast<std::uint8_t>(colour & 0xFF); }
constexpr std::uint8_t GreenOf(COLORREF colour) { return static_cast<std::uint8_t>((colour >> 8) & 0xFF); }
constexpr std::uint8_t BlueOf(COLORREF colour) { return static_cast<std::uint8_t>((colour >> 16) & 0xFF); }

// What painters draw where the skin gives no colour.
inline constexpr COLORREF kSkinMissingColour = Rgb(255, 0, 0);

// "#rgb" (each digit one channel 0-15, not scaled), "#rrggbb", three decimal numbers separated by
// commas, blanks or tabs (each cut to 8 bits), or else one decimal number that is the colour word.
COLORREF ParseSkinColour(std::wstring_view text);

// A plain, optionally signed 32-bit decimal number is that number. Anything else is a boolean word:
// "off", "false" and "no" (any case) give 0, every other text (the empty one too) gives 1.
std::int32_t ParseSkinInteger(std::wstring_view text);

// Two numbers separated as in a colour: none gives (0, 0), one gives (v, v), more give the first
// two.
std::pair<std::int32_t, std::int32_t> ParseSkinPair(std::wstring_view text);

// The skins' key spelling: keys are compared lower-cased.
std::wstring SkinLower(std::wstring_view text);
