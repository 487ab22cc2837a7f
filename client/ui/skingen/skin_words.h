#pragma once
// Words the default skin draws into a picture that a window also says in a text of its own: one
// name for one thing. The catalogs hold the window's text; the skin's test compares the two.
namespace skinwords {

// English, Simplified and Traditional Chinese; a line break splits a word too wide for one line.
struct Words {
  const char* english;
  const char* simplified;
  const char* traditional;
};

// The SMS centre's usage button: the box it opens is captioned "Sms Usage".
inline constexpr Words kSmsUsage = {"SMS\nUsage", "\u77ed\u4fe1\u7528\u91cf", "\u7c21\u8a0a\u7528\u91cf"};

}  // namespace skinwords
