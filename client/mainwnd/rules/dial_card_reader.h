#pragma once
// The dial card that other programs hand over with "dial": a vCard whose first usable line
// "TEL;<type>;<type>:<number>" names the number. A card that starts with the UTF-8 mark is read as
// UTF-8, any other in the ANSI code page.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Longest line read, without its "\n"; a longer one ends the search.
inline constexpr std::size_t kMaxDialCardLine = 99;

struct DialCard {
  // A usable TEL line was found; its number, upper-case in the ANSI code page.
  bool found = false;
  std::string number;
  // Its number holds a control character, and is not to be dialled (the number is then empty).
  bool refused = false;

  bool operator==(const DialCard&) const = default;
};

// The number of one line (without its "\n", raw bytes) when it is a usable TEL line.
std::optional<std::string_view> DialCardLineNumber(std::string_view line);

// Reads the card's bytes line by line until the first usable TEL line, a line that is too long or
// the end.
DialCard ReadDialCard(std::string_view bytes);

// The same from a file. Only a regular file is read, and opening never waits (a pipe or device
// named here is not read); a file that cannot be read gives nothing found.
DialCard ReadDialCardFile(const std::filesystem::path& path);
