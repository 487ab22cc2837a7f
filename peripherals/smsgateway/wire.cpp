#include "wire.h"

namespace smgp {

namespace {
uint32_t Le32(std::string_view bytes) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[0])) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
}
void PutLe32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
}  // namespace

FrameWriter& FrameWriter::U32(uint32_t value) {
  PutLe32(body_, value);
  return *this;
}

bool FrameWriter::String(std::string_view text) {
  if (text.size() > 0xFFFF) return false;
  body_.push_back(static_cast<char>(text.size() & 0xFF));
  body_.push_back(static_cast<char>(text.size() >> 8));
  body_.append(text);
  return true;
}

FrameWriter& FrameWriter::Bytes(std::string_view bytes) {
  body_.append(bytes);
  return *this;
}

std::string FrameWriter::Finish() const {
  std::string frame;
  PutLe32(frame, static_cast<uint32_t>(body_.size()));
  return frame + body_;
}

std::optional<uint8_t> FrameReader::Type() {
  if (rest_.empty()) return std::nullopt;
  const auto type = static_cast<uint8_t>(rest_[0]);
  rest_.remove_prefix(1);
  return type;
}

std::optional<uint32_t> FrameReader::U32() {
  if (rest_.size() < 4) {
    rest_ = {};
    return std::nullopt;
  }
  const uint32_t value = Le32(rest_);
  rest_.remove_prefix(4);
  return value;
}

std::optional<int32_t> FrameReader::I32() {
  const auto value = U32();
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::optional<std::string> FrameReader::String() {
  if (rest_.size() < 2) {
    rest_ = {};
    return std::nullopt;
  }
  const size_t size = static_cast<uint8_t>(rest_[0]) | static_cast<size_t>(static_cast<uint8_t>(rest_[1])) << 8;
  rest_.remove_prefix(2);
  return Bytes(size);
}

std::optional<std::string> FrameReader::Bytes(size_t count) {
  if (rest_.size() < count) {
    rest_ = {};
    return std::nullopt;
  }
  std::string bytes(rest_.substr(0, count));
  rest_.remove_prefix(count);
  return bytes;
}

std::optional<std::string> FrameBuffer::Next(bool* bad) {
  *bad = false;
  if (buffer_.size() < 4) return std::nullopt;
  const uint32_t length = Le32(buffer_);
  if (length == 0 || length > kMaxFrame) {
    *bad = true;
    return std::nullopt;
  }
  if (buffer_.size() - 4 < length) return std::nullopt;
  std::string payload = buffer_.substr(4, length);
  buffer_.erase(0, 4 + length);
  return payload;
}

}  // namespace smgp
