#pragma once
// Conversions between wide text (wchar_t, UTF-32) and the narrow code pages the program meets:
// the process-wide ANSI code page, UTF-8, GBK, Big5, Windows-1252 and UTF-16LE.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::codepage {

// Code-page numbers as the rest of the program names them.
inline constexpr unsigned kAnsi = 0;      // the process-wide legacy code page
inline constexpr unsigned kGbk = 936;
inline constexpr unsigned kBig5 = 950;
inline constexpr unsigned kUtf16Le = 1200;
inline constexpr unsigned kWestern = 1252;
inline constexpr unsigned kUtf8 = 65001;

// The legacy code page that stands for the system's ANSI code page. Set once at start-up from the
// language id (or the configured override); 1252 until then. One setting per process: a library
// of ours loaded into one of our programs reads and sets the program's.
unsigned AnsiCodePage();
void SetAnsiCodePage(unsigned codePage);
// True in a library of ours loaded into one of our programs (the setting is the program's); false
// in the program itself and in a library loaded by any other program (the setting is its own).
bool UsesProgramAnsiCodePage();
// 936 for language 2052, 950 for 1028, 1252 for every other language.
unsigned AnsiCodePageForLanguage(int languageId);

// Whether a code page number is one this layer converts (0 counts: it is the ANSI code page).
bool IsSupported(unsigned codePage);

// Narrow to wide. Bytes that are invalid for the code page become U+FFFD; nothing is dropped.
// An unsupported code page gives an empty result and ok == false.
std::wstring ToWide(std::string_view text, unsigned codePage, bool* ok = nullptr);

// Wide to narrow. A character the code page cannot represent becomes '?' (U+FFFD in UTF-8).
std::string ToNarrow(std::wstring_view text, unsigned codePage, bool* ok = nullptr);

// Whether the code page holds every character of the text: it converts and comes back unchanged.
bool Holds(std::wstring_view text, unsigned codePage);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// A file name is bytes to the system, UTF-8 by the desktop's convention. These two are the way
// between a path and wide text: std::filesystem's own wide conversions go through the "C" locale
// and throw on any character past ASCII. A byte that is no part of a UTF-8 character becomes
// U+DC00 plus its value (U+DC80..U+DCFF) and turns back into that byte, so that every name found
// on disk leads back to the same file.
std::filesystem::path NativePath(std::wstring_view text);
std::wstring WidePath(const std::filesystem::path& path);

// Upper-cases whole characters of narrow text in the given code page, never a byte inside a
// multi-byte character. A character whose upper case the code page cannot hold is kept.
std::string UpperNarrow(std::string_view text, unsigned codePage);

// The longest prefix of text, at most maxBytes long, that does not end inside a multi-byte
// character of the code page: where a fixed-width field cuts a text.
size_t WholeCharPrefix(std::string_view text, size_t maxBytes, unsigned codePage);
// The longest prefix of text that does not end inside a multi-byte character of the code page, for
// a text whose end was cut off (a file cut short): a character the cut split is left out.
size_t WholeCharsBeforeCut(std::string_view text, unsigned codePage);

// The control characters: C0, DEL and C1 (the Unicode category Cc).
constexpr bool IsControlCharacter(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool HoldsControlCharacter(std::wstring_view text);

// Upper-cases wide text character by character, independent of the user's locale.
std::wstring UpperWide(std::wstring_view text);
wchar_t UpperChar(wchar_t c);

}  // namespace platform::codepage
