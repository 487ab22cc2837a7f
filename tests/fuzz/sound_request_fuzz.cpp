// The simulator's sound socket lines from any bytes: a request that parses is written back in
// its plain form, which parses again to the same request; rate and channels stay in their ranges; a
// "played" line gives back its number.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sound_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  if (auto request = phonesim::ParseSoundRequest(line)) {
    if (line.size() > phonesim::kMaxSoundLine) std::abort();
    if (request->kind != phonesim::SoundRequest::Kind::kHello &&
        (request->rate < 1000 || request->rate > 192000 || request->channels < 1 || request->channels > 2))
      std::abort();
    // Numbers with leading zeros read as their value, so the written line is the plain form of
    // the request: it parses to the same request and writes back as itself.
    const std::string written = phonesim::FormatSoundRequest(*request);
    auto again = phonesim::ParseSoundRequest(written);
    if (!again || !(*again == *request)) std::abort();
    if (phonesim::FormatSoundRequest(*again) != written) std::abort();
    if (written.size() > line.size()) std::abort();
  }
  if (auto frames = phonesim::ParsePlayedLine(line)) {
    // Leading zeros read as the number; the number written reads back as itself.
    if (phonesim::ParsePlayedLine("played " + std::to_string(*frames)) != frames) std::abort();
  }
  return 0;
}
