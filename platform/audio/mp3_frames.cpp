/*
 * Turns MPEG audio bytes into frame headers, tag fields and frame counts, and builds a new Info
 * frame from such values. ParseHeader is the base: it derives a frame's size, and ScanFrames steps
 * from frame to frame by that size after FindAudioRange has cut off the tags at both ends and
 * ParseInfoTag has set a leading Info or Xing frame apart. BuildInfoFrame goes the other way,
 * writing header bits and letting ParseHeader size them. The functions work on the caller's bytes
 * and keep no state between calls apart from the constant CRC table.
 */
#include "platform/audio/mp3_frames.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::audio::mp3 {
namespace {

// The column is the header's bitrate index and the row is picked in ParseHeader. Column 0 stands
// for free format, which ParseHeader rejects before it looks here.
constexpr int kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2/2.5 II, III
};
// Rows follow the order MPEG 1, 2, 2.5, the same order as `v` in ParseHeader.
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// The LAME extension: 36 bytes after the 120 bytes of a full Info/Xing tag.
constexpr std::size_t kXingFullSize = 120;
constexpr std::size_t kLameSize = 36;

// The bytes are widened before the shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int.
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void PutBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Bit rate, padding and channel mode are left out, so frames of a variable-bit-rate stream still
// match. ScanFrames compares bit rate and channel mode itself.
bool SameStream(const FrameHeader& a, const FrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, const char* text) {
  const std::size_t n = std::strlen(text);
  // `at` is checked first so that the unsigned subtraction cannot wrap when it lies past the end.
  return at <= bytes.size() && bytes.size() - at >= n && std::memcmp(bytes.data() + at, text, n) == 0;
}

const std::array<std::uint16_t, 256>& CrcTable() {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      std::uint16_t c = static_cast<std::uint16_t>(i);
      // Shifts one bit out at the low end. 0xA001 is 0x8005 with its bits reversed, as a reflected
      // CRC needs.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : static_cast<std::uint16_t>(c >> 1);
      t[i] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::size_t FrameHeader::sideInfoEnd() const {
  std::size_t side = 0;
  // Side info exists only in layer III and depends on version and channels: an MPEG 2.5 mono frame
  // without CRC gives 4 + 0 + 9 = 13.
  if (layer == 3) side = version == Version::kMpeg1 ? (channels() == 1 ? 17 : 32) : (channels() == 1 ? 9 : 17);
  return 4 + (protection ? 2 : 0) + side;
}

std::optional<FrameHeader> ParseHeader(const std::uint8_t* b, std::size_t size) {
  // The sync is eleven set bits: the whole first byte and the top three bits of the second.
  if (size < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
  FrameHeader h;
  switch ((b[1] >> 3) & 3) {
    case 0: h.version = Version::kMpeg25; break;
    case 2: h.version = Version::kMpeg2; break;
    case 3: h.version = Version::kMpeg1; break;
    default: return std::nullopt;
  }
  const int layerBits = (b[1] >> 1) & 3;
  if (layerBits == 0) return std::nullopt;
  h.layer = 4 - layerBits;
  h.protection = (b[1] & 1) == 0;
  h.bitrateIndex = b[2] >> 4;
  // Index 0 gives no bit rate to compute a frame size from, and 15 is not a valid index.
  if (h.bitrateIndex == 0 || h.bitrateIndex == 15) return std::nullopt;
  h.sampleRateIndex = (b[2] >> 2) & 3;
  if (h.sampleRateIndex == 3) return std::nullopt;
  if ((b[3] & 3) == 2) return std::nullopt;
  h.padding = (b[2] >> 1) & 1;
  h.channelMode = b[3] >> 6;
  const int v = h.version == Version::kMpeg1 ? 0 : h.version == Version::kMpeg2 ? 1 : 2;
  const int table = v == 0 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
  h.bitrateKbps = kBitrates[table][h.bitrateIndex];
  h.sampleRate = kRates[v][h.sampleRateIndex];
  const std::size_t bps = static_cast<std::size_t>(h.bitrateKbps) * 1000;
  if (h.layer == 1) {
    h.frameBytes = (12 * bps / h.sampleRate + (h.padding ? 1 : 0)) * 4;
    h.samplesPerFrame = 384;
  } else if (h.layer == 2 || v == 0) {
    h.frameBytes = 144 * bps / h.sampleRate + (h.padding ? 1 : 0);
    h.samplesPerFrame = 1152;
  } else {
    // Layer III of MPEG 2 and 2.5 has half the samples, hence 72 and not 144. At 32 kbps and 11025
    // Hz, 72 * 32000 / 11025 gives 208 bytes, or 209 with padding.
    h.frameBytes = 72 * bps / h.sampleRate + (h.padding ? 1 : 0);
    h.samplesPerFrame = 576;
  }
  return h;
}

std::size_t LeadingId3v2Size(std::span<const std::uint8_t> bytes) {
  std::size_t pos = 0;
  // Several tags may stand one after another, so the loop goes on until the bytes no longer start
  // with a valid one.
  while (bytes.size() - pos >= 10 && StartsWith(bytes, pos, "ID3")) {
    const std::uint8_t* p = bytes.data() + pos;
    if (p[3] == 0xFF || p[4] == 0xFF || (p[6] | p[7] | p[8] | p[9]) & 0x80) break;
    // Each size byte carries seven bits, so 0, 0, 2, 1 means 2 * 128 + 1 = 257. The high bits were
    // checked above.
    std::size_t size = (std::size_t(p[6]) << 21) | (std::size_t(p[7]) << 14) | (std::size_t(p[8]) << 7) | p[9];
    // The stored size leaves out the 10-byte header and the 10-byte footer that flag 0x10
    // announces.
    size += 10 + ((p[5] & 0x10) ? 10 : 0);
    // A tag that claims more than the file holds ends at the file's end, which also keeps the
    // subtraction in the loop condition from wrapping.
    pos = std::min(bytes.size(), pos + size);
  }
  return pos;
}

AudioRange FindAudioRange(std::span<const std::uint8_t> file) {
  AudioRange r{LeadingId3v2Size(file), file.size()};
  // Peels closing tags off one by one, in whatever order they stand, until neither kind matches.
  // `begin` stays at or below `end` because no more than `left` is removed.
  for (;;) {
    const std::size_t left = r.end - r.begin;
    if (left >= 128 && StartsWith(file, r.end - 128, "TAG")) {
      r.end -= 128;
      continue;
    }
    if (left >= 32 && StartsWith(file, r.end - 32, "APETAGEX")) {
      const std::uint8_t* footer = file.data() + r.end - 32;
      // The APE size counts the footer but not the optional 32-byte header, which bit 31 of the
      // flags announces: a size of 100 with a header removes 132 bytes.
      std::uint64_t total = Le32(footer + 12) + ((Le32(footer + 20) & 0x80000000u) ? 32 : 0);
      // The lower bound makes the loop advance, and the upper one stops a wrong size from reaching
      // before `begin`.
      if (total >= 32 && total <= left) {
        r.end -= static_cast<std::size_t>(total);
        continue;
      }
    }
    break;
  }
  return r;
}

std::optional<InfoTag> ParseInfoTag(std::span<const std::uint8_t> frame, const FrameHeader& header) {
  if (header.layer != 3) return std::nullopt;
  const std::size_t limit = std::min(frame.size(), header.frameBytes);
  frame = frame.first(limit);
  // Encoders disagree on whether the CRC counts; look at both places.
  std::size_t at = header.sideInfoEnd();
  if (!StartsWith(frame, at, "Xing") && !StartsWith(frame, at, "Info")) {
    if (!header.protection) return std::nullopt;
    // A protected frame may also carry the tag two bytes earlier, where it would start if the CRC
    // were not counted.
    at -= 2;
    if (!StartsWith(frame, at, "Xing") && !StartsWith(frame, at, "Info")) return std::nullopt;
  }
  InfoTag tag;
  tag.xing = frame[at] == 'X';
  // A frame too short for the flags still counts as a tag frame, with its optional fields left
  // empty.
  if (frame.size() - at < 8) return tag;
  const std::uint32_t flags = Be32(frame.data() + at + 4);
  std::size_t pos = at + 8;
  // Optional fields are packed without gaps, so `pos` moves only past those whose flag is set. It
  // moves even when the field does not fit, which makes the later bounds checks fail too.
  auto field = [&](std::uint32_t bit, std::size_t size) -> const std::uint8_t* {
    if (!(flags & bit)) return nullptr;
    const std::uint8_t* p = pos + size <= frame.size() ? frame.data() + pos : nullptr;
    pos += size;
    return p;
  };
  if (const auto* p = field(1, 4)) tag.frames = Be32(p);
  if (const auto* p = field(2, 4)) tag.bytes = Be32(p);
  // The seek table and the quality value are not used, but they must be stepped over to reach the
  // extension.
  field(4, 100);
  field(8, 4);
  if (pos + kLameSize <= frame.size()) {
    const std::uint8_t* lame = frame.data() + pos;
    const bool named = std::all_of(lame, lame + 4, [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    if (named) {
      tag.hasLame = true;
      tag.encoder.assign(reinterpret_cast<const char*>(lame), 9);
      // Two 12-bit numbers share three bytes: 24 03 E8 (hex) gives delay 0x240 = 576 and padding
      // 0x3E8 = 1000.
      tag.encoderDelay = (lame[21] << 4) | (lame[22] >> 4);
      tag.encoderPadding = ((lame[22] & 0x0F) << 8) | lame[23];
    }
  }
  return tag;
}

FrameScan ScanFrames(std::span<const std::uint8_t> file) {
  FrameScan scan;
  scan.range = FindAudioRange(file);
  std::size_t pos = scan.range.begin;
  const std::size_t end = scan.range.end;
  scan.audioBegin = scan.audioEnd = pos;
  auto header = ParseHeader(file.data() + pos, end - pos);
  if (!header) {
    // Without a header at the start nothing is walked, and the scan counts as clean only if there
    // are no bytes between the tags.
    scan.clean = pos == end;
    return scan;
  }
  if (pos + header->frameBytes <= end) {
    if (auto tag = ParseInfoTag(file.subspan(pos, header->frameBytes), *header)) {
      scan.info = tag;
      // Stands in until the first audio frame replaces it, so a file with nothing but a tag frame
      // still reports a header.
      scan.first = header;
      pos += header->frameBytes;
      scan.audioBegin = scan.audioEnd = pos;
    }
  }
  bool sawAudio = false;
  while (pos < end) {
    auto h = ParseHeader(file.data() + pos, end - pos);
    if (!h) {
      // Fewer bytes than a header at the very end is a cut frame; anything else is foreign.
      if (end - pos < 4 && (file[pos] == 0xFF)) scan.cutLastFrame = true;
      else scan.clean = false;
      break;
    }
    // A cut frame is neither counted nor included in `audioEnd`, and it leaves `clean` as it was.
    if (pos + h->frameBytes > end) {
      scan.cutLastFrame = true;
      break;
    }
    if (!sawAudio) {
      scan.first = h;
      sawAudio = true;
    } else if (!SameStream(*h, *scan.first) || h->channelMode != scan.first->channelMode ||
               h->bitrateIndex != scan.first->bitrateIndex) {
      scan.uniform = false;
    }
    pos += h->frameBytes;
    ++scan.frameCount;
    scan.audioEnd = pos;
  }
  return scan;
}

bool LooksLikeMpegAudio(std::span<const std::uint8_t> bytes, bool wholeFile) {
  auto first = ParseHeader(bytes.data(), bytes.size());
  if (!first) return false;
  const std::size_t next = first->frameBytes;
  if (next + 4 <= bytes.size()) {
    // If a second header parses, it alone decides. The closing tags are tried only when it does
    // not.
    if (auto second = ParseHeader(bytes.data() + next, bytes.size() - next)) return SameStream(*first, *second);
    return StartsWith(bytes, next, "TAG") || StartsWith(bytes, next, "APETAGEX");
  }
  return wholeFile && next == bytes.size();
}

// Passing an earlier result as `crc` continues it, so a long stream can be summed piece by piece.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  const auto& table = CrcTable();
  for (std::uint8_t b : bytes) crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ b) & 0xFF]);
  return crc;
}

// Returns an empty string when no bit rate gives a frame large enough for the tag.
std::string BuildInfoFrame(const FrameHeader& like, std::uint32_t frames, std::uint64_t audioBytes,
                           int encoderDelay, int encoderPadding, std::uint16_t musicCrc,
                           const std::string& encoder) {
  FrameHeader h = like;
  // The new frame has no CRC, so the tag starts directly after header and side info. The low bit
  // set in head[1] below must agree with this.
  h.protection = false;
  h.padding = false;
  const std::size_t xingAt = h.sideInfoEnd();
  const std::size_t need = xingAt + kXingFullSize + kLameSize;
  const std::uint8_t versionBits = h.version == Version::kMpeg1 ? 3 : h.version == Version::kMpeg2 ? 2 : 0;
  std::uint8_t head[4];
  std::optional<FrameHeader> chosen;
  // For MPEG 2.5 mono at 11025 Hz the tag needs 13 + 120 + 36 = 169 bytes. 24 kbps gives 156 and
  // 32 kbps gives 208, so a 16 kbps stream gets a 32 kbps Info frame. The loop stops at the first
  // fit, leaving its header in `head`.
  for (int index = std::max(1, like.bitrateIndex); index <= 14 && !chosen; ++index) {
    head[0] = 0xFF;
    head[1] = static_cast<std::uint8_t>(0xE0 | (versionBits << 3) | ((4 - h.layer) << 1) | 1);
    head[2] = static_cast<std::uint8_t>((index << 4) | (h.sampleRateIndex << 2));
    head[3] = static_cast<std::uint8_t>(h.channelMode << 6);
    auto parsed = ParseHeader(head, 4);
    if (parsed && parsed->frameBytes >= need) chosen = parsed;
  }
  if (!chosen) return {};
  std::string out(chosen->frameBytes, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(out.data());
  std::memcpy(b, head, 4);
  std::uint8_t* x = b + xingAt;
  std::memcpy(x, "Info", 4);
  // Marks all four optional fields as present, which fixes the extension at offset 120.
  PutBe32(x + 4, 0x0F);
  PutBe32(x + 8, frames);
  // The byte count includes the Info frame itself.
  const std::uint64_t total = audioBytes + chosen->frameBytes;
  PutBe32(x + 12, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu)));
  // At a constant bit rate the seek table is a straight line: entry 50 is 50 * 256 / 100 = 128.
  for (int i = 0; i < 100; ++i) x[16 + i] = static_cast<std::uint8_t>(i * 256 / 100);
  PutBe32(x + 116, 0);
  std::uint8_t* lame = x + kXingFullSize;
  std::string name = encoder.substr(0, 9);
  name.resize(9, ' ');
  std::memcpy(lame, name.data(), 9);
  lame[9] = 0x01;  // tag revision 0, constant bit rate
  lame[20] = static_cast<std::uint8_t>(std::min(like.bitrateKbps, 255));
  // Each value has 12 bits, so larger ones are held at 4095 rather than spilling into the other.
  const int delay = std::clamp(encoderDelay, 0, 4095), padding = std::clamp(encoderPadding, 0, 4095);
  lame[21] = static_cast<std::uint8_t>(delay >> 4);
  lame[22] = static_cast<std::uint8_t>(((delay & 0x0F) << 4) | (padding >> 8));
  lame[23] = static_cast<std::uint8_t>(padding & 0xFF);
  PutBe32(lame + 28, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu)));
  lame[32] = static_cast<std::uint8_t>(musicCrc >> 8);
  lame[33] = static_cast<std::uint8_t>(musicCrc);
  // Covers the frame from its first byte up to the two bytes that take the result, so it must come
  // after every other write.
  const std::uint16_t tagCrc = Crc16(std::span<const std::uint8_t>(b, static_cast<std::size_t>(lame + 34 - b)));
  lame[34] = static_cast<std::uint8_t>(tagCrc >> 8);
  lame[35] = static_cast<std::uint8_t>(tagCrc);
  return out;
}

}  // namespace platform::audio::mp3
