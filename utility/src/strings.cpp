/*
 * Small helpers for trimming, replacing, changing case and splitting byte strings. They work on
 * single bytes without regard to locale, so the bytes of multi-byte UTF-8 characters pass through
 * the case functions unchanged.
 */
#include "duvoz/strings.h"

namespace duvoz {
namespace {
constexpr const char* kBlanks = "\t ";
}

std::string LTrim(const std::string& text) {
  std::size_t first = text.find_first_not_of(kBlanks);
  // A text made only of blanks comes back as it was.
  if (first == std::string::npos) return text;
  return text.substr(first);
}

std::string RTrim(const std::string& text) {
  std::size_t last = text.find_last_not_of(kBlanks);
  if (last == std::string::npos) return text;
  return text.substr(0, last + 1);
}

std::string Trim(const std::string& text) { return LTrim(RTrim(text)); }

void replaceInPlace(std::string& text, const std::string& from, const std::string& to) {
  // An empty pattern matches at every position, so the loop would not end.
  if (from.empty()) return;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continues after the inserted text, so a replacement containing the pattern isn't searched
    // again: "a" to "aa" turns "aba" into "aabaa".
    pos += to.size();
  }
}

std::string replace(const std::string& text, const std::string& from, const std::string& to) {
  std::string copy = text;
  replaceInPlace(copy, from, to);
  return copy;
}

std::string strtolower(const std::string& text) {
  std::string copy = text;
  for (char& c : copy)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return copy;
}

std::string strtoupper(const std::string& text) {
  std::string copy = text;
  for (char& c : copy)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return copy;
}

// Runs of delimiters count as one and give no empty tokens: "a;;b" split at ";" yields "a" and
// "b". Tokens are appended, and for non-empty text the result counts those already in the vector
// too.
std::size_t tokenize(std::vector<std::string>& tokens, const std::string& text, const std::string& delimiters) {
  if (text.empty()) return 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = text.find_first_not_of(delimiters, pos);
    if (start == std::string::npos) break;
    std::size_t stop = text.find_first_of(delimiters, start);
    if (stop == std::string::npos) stop = text.size();
    tokens.push_back(text.substr(start, stop - start));
    pos = stop;
  }
  return tokens.size();
}

}  // namespace duvoz
