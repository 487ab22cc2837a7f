#pragma once
// The vCard dial file handed to the program: the number to dial, and the name to show with it.
// 8-bit text in the ANSI code page, lines ended with CR LF.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lindro::api {

// The card's text, counted with one character per line end, holds at most this many characters.
inline constexpr std::size_t kMaxCardText = 1023;

// The card that only starts the program: the number 0, which the program does not dial.
std::string StartCardText();

// The card that dials `number` with `name`. Line breaks and other control characters are dropped
// from both, so that nothing in them can add a line to the card. A name too long for the card is
// cut at a whole character; nullopt when the number alone is too long.
std::optional<std::string> DialCardText(std::string_view name, std::string_view number);

// Drops control characters (C0 and DEL) from 8-bit text; bytes of multi-byte characters in the
// program's code pages are never in that range.
std::string WithoutControls(std::string_view text);
// Drops control characters (C0, DEL, C1) and the Unicode line and paragraph separators.
std::wstring WithoutControls(std::wstring_view text);

}  // namespace lindro::api
