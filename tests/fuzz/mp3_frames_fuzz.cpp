// MPEG frames from any bytes: the audio range and the frame walk stay inside the input and
// agree with each other, and an Info frame built for what was found reads back the same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/audio/mp3_frames.h"

namespace mp3 = platform::audio::mp3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  const auto range = mp3::FindAudioRange(bytes);
  if (range.begin > range.end || range.end > size) std::abort();
  mp3::LooksLikeMpegAudio(bytes, true);
  mp3::LooksLikeMpegAudio(bytes, false);

  const auto scan = mp3::ScanFrames(bytes);
  if (scan.audioBegin > scan.audioEnd || scan.audioEnd > scan.range.end || scan.range.end > size) std::abort();
  // Walking the frames again from the first audio frame lands exactly on the audio end.
  std::size_t pos = scan.audioBegin;
  for (std::uint32_t i = 0; i < scan.frameCount; ++i) {
    auto h = mp3::ParseHeader(data + pos, scan.audioEnd - pos);
    if (!h || h->frameBytes == 0 || pos + h->frameBytes > scan.audioEnd) std::abort();
    pos += h->frameBytes;
  }
  if (pos != scan.audioEnd) std::abort();

  if (scan.first && scan.first->layer == 3) {
    const int delay = scan.info ? scan.info->encoderDelay : 576;
    const int padding = scan.info ? scan.info->encoderPadding : 0;
    const std::uint16_t crc = mp3::Crc16(bytes.subspan(scan.audioBegin, scan.audioEnd - scan.audioBegin));
    const std::string info = mp3::BuildInfoFrame(*scan.first, scan.frameCount, scan.audioEnd - scan.audioBegin, delay, padding, crc);
    if (!info.empty()) {
      std::span<const std::uint8_t> frame(reinterpret_cast<const std::uint8_t*>(info.data()), info.size());
      auto h = mp3::ParseHeader(frame.data(), frame.size());
      if (!h || h->frameBytes != info.size()) std::abort();
      auto tag = mp3::ParseInfoTag(frame, *h);
      if (!tag || tag->xing || tag->frames != scan.frameCount || !tag->hasLame) std::abort();
      if (tag->encoderDelay != delay || tag->encoderPadding != padding) std::abort();
      // The tag's own CRC covers everything before it.
      const std::size_t at = h->sideInfoEnd() + 120 + 34;
      const std::uint16_t stored = static_cast<std::uint16_t>((frame[at] << 8) | frame[at + 1]);
      if (mp3::Crc16(frame.first(at)) != stored) std::abort();
    }
  }
  return 0;
}
