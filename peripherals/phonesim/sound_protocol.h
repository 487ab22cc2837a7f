#pragma once
// The simulator's sound socket: a Unix stream socket beside the control socket through which the
// simulated adapter's sound device plays and captures. A client sends one request line:
//   "hello"                      the answer "ok" says the simulator is there;
//   "play <rate> <channels>"     "ok", then the client sends its sound (16-bit samples, native
//                                order) and ends it by shutting down its side; the simulator
//                                takes it at the pace of its clock, answers "played <frames>" as
//                                it goes and "end" once everything has been played;
//   "capture <rate> <channels>"  "ok", then the simulator sends the adapter's sound as its clock
//                                runs, until the client sends "stop" (the sound due up to then
//                                follows) or goes.
// Anything else is answered "error: <reason>".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace phonesim {

// "LindroPhoneSim.sound" in the runtime folder. Throws what RuntimeDirectory() throws.
std::filesystem::path SoundSocketPath();

inline constexpr std::size_t kMaxSoundLine = 64;

struct SoundRequest {
  enum class Kind { kHello, kPlay, kCapture } kind = Kind::kHello;
  unsigned rate = 0;      // 1000 to 192000
  unsigned channels = 0;  // 1 or 2
  bool operator==(const SoundRequest&) const = default;
};

// One request line (without its line feed); nullopt when it is not one.
std::optional<SoundRequest> ParseSoundRequest(std::string_view line);
std::string FormatSoundRequest(const SoundRequest& request);

// "played <frames>" -> frames; nullopt for any other line.
std::optional<std::uint64_t> ParsePlayedLine(std::string_view line);

}  // namespace phonesim
