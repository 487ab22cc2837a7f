#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "duvoz/export.h"

// Byte-string helpers. Every function treats its text as plain bytes, whatever the encoding.
namespace duvoz {

// Blanks are the tab and the space only.
QUICK_API std::string LTrim(const std::string& text);
QUICK_API std::string RTrim(const std::string& text);
QUICK_API std::string Trim(const std::string& text);

// Replaces every occurrence of from by to in one pass; replaced text is never searched again.
// An empty from leaves the text as it is.
QUICK_API std::string replace(const std::string& text, const std::string& from, const std::string& to);
QUICK_API void replaceInPlace(std::string& text, const std::string& from, const std::string& to);

// Only the ASCII letters change; bytes of 0x80 and above stay as they are.
QUICK_API std::string strtolower(const std::string& text);
QUICK_API std::string strtoupper(const std::string& text);

// Appends the non-empty pieces of text between bytes of delimiters to tokens and returns the new
// size of tokens; an empty text appends nothing and returns 0.
QUICK_API std::size_t tokenize(std::vector<std::string>& tokens, const std::string& text,
                               const std::string& delimiters);

}  // namespace duvoz
