/*
 * Splits a command text into its name and arguments and builds such a text from them. The parser
 * takes what stands before the first parenthesis as the name, then walks the list with one index;
 * the formatter puts every argument in quotes.
 */
#include "platform/ddelite/command_text.h"

namespace platform::ddelite {

std::optional<std::vector<std::string>> ParseCommandText(std::string_view text, const CommandTextRules& rules) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.empty()) return std::nullopt;
  std::size_t open = text.find('(');
  // Without a parenthesis, or with one as the first character, the whole text is the name: "(a)"
  // gives the single part "(a)".
  if (open == std::string_view::npos || open == 0) return std::vector<std::string>{std::string(text)};

  std::vector<std::string> parts{std::string(text.substr(0, open))};
  std::size_t at = open + 1;
  for (;;) {
    if (at >= text.size()) return std::nullopt;
    std::string_view argument;
    std::size_t closingQuote = text[at] == '"' ? text.find('"', at + 1) : std::string_view::npos;
    if (text[at] == '"' && closingQuote == std::string_view::npos && rules.unclosedQuoteFails) return std::nullopt;
    if (closingQuote != std::string_view::npos && closingQuote > at + 1) {
      // Quoted: commas and parentheses inside belong to the argument.
      argument = text.substr(at + 1, closingQuote - at - 1);
      at = closingQuote + 1;
    } else {
      std::size_t end = text.find_first_of(",)", at);
      if (end == std::string_view::npos) return std::nullopt;
      argument = text.substr(at, end - at);
      at = end;
    }
    // For a("x,y",,b) the parts become a, then x,y, then b: the gap between the two commas adds
    // nothing and does not count towards maxParts.
    if (!argument.empty()) {
      if (parts.size() >= rules.maxParts) return std::nullopt;
      parts.emplace_back(argument);
    }
    if (at < text.size() && text[at] == ',') {
      ++at;
      continue;
    }
    break;
  }
  // After a closing quote only a comma or a parenthesis will do: a("x"y) stops at y and fails.
  if (at < text.size() && text[at] == ')') return parts;
  return std::nullopt;
}

std::string FormatCommandText(std::string_view name, const std::vector<std::string>& arguments) {
  std::string text = "[";
  text += name;
  if (!arguments.empty()) {
    text += '(';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i) text += ',';
      text += '"';
      text += arguments[i];
      text += '"';
    }
    text += ')';
  }
  text += ']';
  return text;
}

}  // namespace platform::ddelite
