/*
 * Converts the sound socket's request lines to typed requests and back, and reads its progress
 * reports. Parsing splits the line at blanks, lets the first word choose the kind and checks the
 * numbers, so callers get either a complete request in range or nullopt.
 */
#include "sound_protocol.h"

#include <charconv>

#include "platform/runtime/runtime_dir.h"

namespace phonesim {

std::filesystem::path SoundSocketPath() { return platform::runtime::RuntimeDirectory() / "LindroPhoneSim.sound"; }

namespace {

// A decimal number of at most `digits` digits, the whole text.
template <typename T>
std::optional<T> Number(std::string_view text, std::size_t digits) {
  // The digit limit counts leading zeros too and keeps the value within T, given a fitting limit
  // from the caller.
  if (text.empty() || text.size() > digits) return std::nullopt;
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at single blanks; false when there are more than `max` words or empty words.
bool Words(std::string_view line, std::string_view* words, std::size_t max, std::size_t* count) {
  *count = 0;
  while (!line.empty()) {
    // Text is left but no slot for it, as with a fourth word in "play 8000 1 x".
    if (*count == max) return false;
    std::size_t blank = line.find(' ');
    std::string_view word = line.substr(0, blank);
    if (word.empty()) return false;
    words[(*count)++] = word;
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
    // A blank at the very end would otherwise end the loop unnoticed and let "hello " pass.
    if (line.empty()) return false;
  }
  return true;
}

}  // namespace

std::optional<SoundRequest> ParseSoundRequest(std::string_view line) {
  if (line.size() > kMaxSoundLine) return std::nullopt;
  std::string_view words[3];
  std::size_t count = 0;
  // An empty line splits without complaint into no words, hence the test of the count.
  if (!Words(line, words, 3, &count) || count == 0) return std::nullopt;
  SoundRequest request;
  if (words[0] == "hello") {
    if (count != 1) return std::nullopt;
    return request;
  }
  if (words[0] == "play") {
    request.kind = SoundRequest::Kind::kPlay;
  } else if (words[0] == "capture") {
    request.kind = SoundRequest::Kind::kCapture;
  } else {
    return std::nullopt;
  }
  if (count != 3) return std::nullopt;
  auto rate = Number<unsigned>(words[1], 6);
  auto channels = Number<unsigned>(words[2], 1);
  if (!rate || !channels || *rate < 1000 || *rate > 192000 || *channels < 1 || *channels > 2) return std::nullopt;
  request.rate = *rate;
  request.channels = *channels;
  return request;
}

std::string FormatSoundRequest(const SoundRequest& request) {
  switch (request.kind) {
    case SoundRequest::Kind::kHello:
      return "hello";
    case SoundRequest::Kind::kPlay:
      return "play " + std::to_string(request.rate) + " " + std::to_string(request.channels);
    case SoundRequest::Kind::kCapture:
      return "capture " + std::to_string(request.rate) + " " + std::to_string(request.channels);
  }
  return {};
}

std::optional<std::uint64_t> ParsePlayedLine(std::string_view line) {
  constexpr std::string_view kPrefix = "played ";
  // On a line shorter than the prefix substr just gives what there is, so the comparison fails
  // without throwing.
  if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  // Nineteen digits always fit in 64 unsigned bits; twenty might not.
  return Number<std::uint64_t>(line.substr(kPrefix.size()), 19);
}

}  // namespace phonesim
