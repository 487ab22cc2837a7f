#pragma once
// The vCard dial file handed to the program: the number to dial, and the name to show with it,
// lines ended with CR LF. This library cannot know the program's ANSI code page, so a card that is
// not plain ASCII (the same bytes in every code page the program uses) is UTF-8 and starts with
// the UTF-8 mark, by which the program's readers tell UTF-8 from its ANSI code page.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lindro::api {

// The card's text, counted in bytes with one per line end, holds at most this many.
inline constexpr std::size_t kMaxCardText = 1023;
// The program reads a card's lines up to this many bytes each (without the "\n", with the "\r")
// and stops at a longer one: the name and the number must leave their lines within it.
inline constexpr std::size_t kMaxCardLine = 99;
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The card that only starts the program: the number 0, which the program does not dial.
std::string StartCardText();

// The card that dials `number` with `name`, both UTF-8 (CardText, NumberText). Line breaks and
// other control characters are dropped from the name, so that nothing in it can add a line to the
// card; a name too long for its line is cut at a whole character. The line end that a number read
// from a line keeps (any run of CR and LF at its end) is dropped. Nullopt when the rest of the
// number holds a control character (the program refuses such a number) or is too long for its
// line.
std::optional<std::string> DialCardText(std::string_view name, std::string_view number);

// A caller's wide text for the card: without control characters, in UTF-8.
std::string CardText(std::wstring_view text);
// A caller's wide number for the card: in UTF-8, as it is.
std::string NumberText(std::wstring_view text);
// A caller's 8-bit text in the charset of its locale (LC_CTYPE of the calling thread) as wide
// text; bytes that are no character there become U+FFFD. A caller in the plain C locale, which
// names no charset beyond ASCII, is taken to write UTF-8, as Linux programs do.
std::wstring FromCallerLocale(std::string_view text);

// Drops control characters (C0 and DEL) from 8-bit text; bytes of multi-byte characters in the
// program's code pages are never in that range.
std::string WithoutControls(std::string_view text);
// Drops control characters (C0, DEL, C1) and the Unicode line and paragraph separators.
std::wstring WithoutControls(std::wstring_view text);

}  // namespace lindro::api
