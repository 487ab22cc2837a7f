#pragma once
// The style file "skin.ini" of a skin: dotted keys with values, grouped in named sections.
//
//   button {                       /* a section: keys below get the prefix "button." */
//     Pushed { color : #FF0000 }   -> the key "button.pushed.color"
//   }
//   title.color : text.color       -> a value may name another key of the same skin
//   caption : "two words"          -> quotes keep blanks and any other character
//
// Blanks (space, tab, line ends, vertical tab, form feed and ";") separate tokens. Names are
// letters, digits, "_" and "."; a value runs to the next blank. Keys are lower-cased; the first
// definition of a key wins.
#include <map>
#include <optional>
#include <string>
#include <string_view>

using SkinKeyMap = std::map<std::wstring, std::wstring>;

// Where and why a style file stopped being read.
struct SkinStyleError {
  bool atEnd = false;       // found the end of the file
  char character = 0;       // else found this byte
  std::string expectation;  // what was expected; empty when the situation names nothing
  int line = 1;

  // "unexpected EOF, expected } at line #12", "unexpected char x at line #3".
  std::wstring Describe() const;
};

// Adds the keys of one file's bytes to the map (keys already there keep their values). Text is
// taken from the ANSI code page. On a syntax error the keys read before it stay in the map.
std::optional<SkinStyleError> ParseSkinStyle(std::string_view bytes, SkinKeyMap& keys);
