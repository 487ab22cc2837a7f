#pragma once
// The control protocol of the simulated adapter: a client connects to the control socket in the
// runtime folder, sends one command line, and reads the answer until the simulator closes the
// connection. The answer's first line is "ok" or "error: <reason>"; further lines follow "ok"
// (the state, for example).
//
// A command line is words separated by blanks; a word in double quotes may hold blanks, and
// inside quotes a backslash takes the next character as it is.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phonesim {

// "LindroPhoneSim.sock" in the runtime folder. Throws what RuntimeDirectory() throws.
std::filesystem::path ControlSocketPath();

inline constexpr size_t kMaxCommandLine = 4096;

// nullopt when a quote is not closed.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line);
// The word as it must be written so that SplitCommandLine gives it back.
std::string QuoteWord(std::string_view word);
std::string JoinCommandLine(const std::vector<std::string>& words);

// The commands the simulator takes, for people.
const char* ControlHelp();

}  // namespace phonesim
