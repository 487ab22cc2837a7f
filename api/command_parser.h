#pragma once
// The text form of the program's events: "[name]" or "[name(arg,"quoted arg",...)]".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lindro::api {

// An event's text is read up to this many bytes; the rest is cut before parsing.
inline constexpr std::size_t kMaxEventText = 1023;
// The name and at most 99 arguments.
inline constexpr std::size_t kMaxParts = 100;

// The name followed by the arguments, or nullopt when the text is not an event: empty, an argument
// list without its closing parenthesis, or more than kMaxParts parts.
std::optional<std::vector<std::string>> parseDdeCommand(std::string_view text);

}  // namespace lindro::api
