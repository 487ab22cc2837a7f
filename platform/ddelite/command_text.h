#pragma once
// The text form of commands and events that travel over the program's service:
// "[name]", "name(arg,...)" or "[name(arg,"quoted, arg",...)]". Quotes have no escape.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ddelite {

struct CommandTextRules {
  // Whether a quote without its closing quote fails the text (the program's reading) or is read
  // as an ordinary character (the integration library's reading).
  bool unclosedQuoteFails = true;
  // The name and the arguments together; more fails the text.
  std::size_t maxParts = std::numeric_limits<std::size_t>::max();
};

// The name followed by the arguments; nullopt for an empty text and for an argument list that does
// not stop at ")". Empty unquoted arguments are skipped; an empty quoted one ("") is read as the
// two quote characters.
std::optional<std::vector<std::string>> ParseCommandText(std::string_view text, const CommandTextRules& rules = {});

// "[name]" without arguments, else "[name("a","b")]".
std::string FormatCommandText(std::string_view name, const std::vector<std::string>& arguments);

}  // namespace platform::ddelite
