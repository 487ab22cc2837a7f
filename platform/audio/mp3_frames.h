#pragma once
// MPEG audio frames as bytes: headers, the tags around the audio (ID3v2, ID3v1, APE), and the
// Info/Xing frame with its LAME extension (encoder delay and padding). The join copies frames by
// these rules, and the reader uses them to recognise MP3 data by its content.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::audio::mp3 {

enum class Version { kMpeg1, kMpeg2, kMpeg25 };

struct FrameHeader {
  Version version = Version::kMpeg1;
  int layer = 3;            // 1, 2 or 3
  bool protection = false;  // a 16-bit CRC follows the header
  int bitrateIndex = 0;     // 1..14
  int bitrateKbps = 0;
  int sampleRate = 0;
  int sampleRateIndex = 0;
  bool padding = false;
  int channelMode = 0;      // 3 = mono
  std::size_t frameBytes = 0;
  int samplesPerFrame = 0;

  int channels() const { return channelMode == 3 ? 1 : 2; }
  // Where an Info/Xing tag starts in a layer III frame: after the header, CRC and side info.
  std::size_t sideInfoEnd() const;
};

// Parses four bytes as a frame header; nullopt for anything that is not a valid one (bad sync,
// reserved version, layer, bitrate, rate or emphasis, free format).
std::optional<FrameHeader> ParseHeader(const std::uint8_t* bytes, std::size_t size);

// The byte range that holds the audio frames: ID3v2 tags at the start and ID3v1/APE tags at the
// end are left outside.
struct AudioRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};
AudioRange FindAudioRange(std::span<const std::uint8_t> file);
// The size of the ID3v2 tags at the start (0 when none).
std::size_t LeadingId3v2Size(std::span<const std::uint8_t> bytes);

// The contents of an Info ("Info", constant bit rate) or Xing frame, with the LAME extension when
// present.
struct InfoTag {
  bool xing = false;  // "Xing" rather than "Info"
  std::optional<std::uint32_t> frames;
  std::optional<std::uint32_t> bytes;
  bool hasLame = false;
  std::string encoder;  // the 9 bytes of the LAME extension's encoder name
  int encoderDelay = 0;
  int encoderPadding = 0;
};
// The tag of the frame at `frame` (given its header), or nullopt when the frame is audio.
std::optional<InfoTag> ParseInfoTag(std::span<const std::uint8_t> frame, const FrameHeader& header);

// The audio frames of a whole file, walked from its first frame after the leading tags.
struct FrameScan {
  AudioRange range;               // the tags excluded
  std::optional<FrameHeader> first;  // the first audio frame's header
  std::optional<InfoTag> info;    // the Info/Xing frame before the audio, when there is one
  std::size_t audioBegin = 0;     // the first audio frame (after the Info frame)
  std::size_t audioEnd = 0;       // the end of the last whole frame
  std::uint32_t frameCount = 0;   // audio frames, the Info frame not counted
  bool uniform = true;            // every audio frame has the first one's version, layer, rate,
                                  // channel mode and bit rate
  bool clean = true;              // the frames follow each other with nothing between them up to
                                  // the audio end (a cut last frame aside)
  bool cutLastFrame = false;      // bytes of an incomplete frame follow the last whole one
};
FrameScan ScanFrames(std::span<const std::uint8_t> file);

// Whether `bytes`, which start after any leading ID3v2 tags, start with MPEG audio: a frame header
// followed where that frame ends by a second matching header or a closing tag. `wholeFile` says
// that the bytes run to the end of the file (so a single frame counts).
bool LooksLikeMpegAudio(std::span<const std::uint8_t> bytes, bool wholeFile);

// CRC-16 as the LAME extension uses it (polynomial 0x8005, reflected, start 0).
std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

// A constant-bit-rate Info frame with a LAME extension for a stream of `frames` audio frames that
// take `audioBytes` bytes, shaped like `like` (version, rate, channel mode); the smallest bit rate
// at least as high as `like`'s whose frame can hold the tag. `musicCrc` is the CRC-16 of the
// audio frames.
std::string BuildInfoFrame(const FrameHeader& like, std::uint32_t frames, std::uint64_t audioBytes,
                           int encoderDelay, int encoderPadding, std::uint16_t musicCrc,
                           const std::string& encoder = "LAME3.100");

}  // namespace platform::audio::mp3
