/*
 * Encodes and decodes datagrams as big-endian fields. Incoming bytes are read at a cursor that
 * moves past each field; construction consumes the header, and a reassembled body can later
 * replace the datagram as the source. An outgoing request starts with its header and grows by
 * appending; a full buffer is set aside as a fragment and a new one begins with the same header.
 * The fragment total is known only at the end, so takeDatagrams must follow the last write.
 */
#include "clientapi/packet.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage/codepage.h"

namespace netmoor {

void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

void PutU32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

uint32_t GetU32(const uint8_t* at) {
  // Each byte is widened before its shift; as a promoted int, a first byte of 0x80 or more would
  // shift into the sign bit.
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

// ---- InPacket ----

uint8_t InPacket::readByte() {
  if (remaining() < 1) return 0;
  return start_[cursor_++];
}

uint16_t InPacket::read16() {
  if (remaining() < 2) return 0;
  uint16_t v = GetU16(start_ + cursor_);
  cursor_ += 2;
  return v;
}

uint32_t InPacket::read32() {
  if (remaining() < 4) return 0;
  uint32_t v = GetU32(start_ + cursor_);
  cursor_ += 4;
  return v;
}

uint64_t InPacket::read64() {
  if (remaining() < 8) return 0;
  uint64_t high = GetU32(start_ + cursor_);
  uint64_t low = GetU32(start_ + cursor_ + 4);
  cursor_ += 8;
  return (high << 32) | low;
}

std::string InPacket::readString() {
  uint16_t count = read16();
  std::size_t take = std::min<std::size_t>(count, remaining());
  if (take == 0) return std::string();
  std::string text(reinterpret_cast<const char*>(start_ + cursor_), take);
  cursor_ += take;
  return text;
}

void InPacket::readString(char* field, std::size_t size) {
  if (size == 0) return;
  field[0] = '\0';
  uint16_t count = read16();
  if (count > remaining()) return;
  std::size_t keep = std::min<std::size_t>(count, size - 1);
  // An empty body may have no storage: nothing to copy then.
  if (keep) std::memcpy(field, start_ + cursor_, keep);
  field[keep] = '\0';
  // Advances by the full count, not by what was kept: a 10-byte string read into a field of 8
  // stores 7 bytes, yet the next read starts after all 10.
  cursor_ += count;
}

// ---- UDPInPacket ----

UDPInPacket::UDPInPacket(const uint8_t* datagram, std::size_t length) : InPacket(datagram, length) {
  // The reads follow the wire order of the header and take exactly 22 bytes, so reordering them
  // would break both the fields and the body position.
  protocolVersion = read16();
  clientId = read32();
  sessionId = read32();
  sequence = read16();
  command = read16();
  fragmentCount = read16();
  fragmentIndex = read16();
  reserved = read32();
}

void UDPInPacket::adoptBody(std::vector<uint8_t> body) {
  // The vector is stored before reset takes its pointer. The header fields keep the values read
  // from the datagram.
  owned_ = std::move(body);
  reset(owned_.data(), owned_.size());
}

// ---- OutPacket ----

OutPacket::OutPacket() : buffer_(kMaxDatagram, 0) {}

void OutPacket::write(const uint8_t* bytes, std::size_t count) {
  // All or nothing. Comparing with the room left avoids the overflow that position_ + count could
  // have.
  if (count > buffer_.size() - position_) return;
  if (count) std::memcpy(buffer_.data() + position_, bytes, count);
  position_ += count;
}

// ---- UDPOutPacket ----

UDPOutPacket::UDPOutPacket(uint32_t clientId, uint32_t sessionId, uint16_t command, uint16_t sequence)
    : command_(command), sequence_(sequence) {
  uint8_t header[kHeaderSize];
  PutU16(header + kOffVersion, kProtocolVersion);
  PutU32(header + kOffClientId, clientId);
  PutU32(header + kOffSessionId, sessionId);
  PutU16(header + kOffSequence, sequence);
  PutU16(header + kOffCommand, command);
  PutU16(header + kOffFragmentCount, 1);
  PutU16(header + kOffFragmentIndex, 0);
  PutU32(header + kOffReserved, 0);
  OutPacket::write(header, kHeaderSize);
}

// A body that exactly fills the buffer stays in one datagram. From an empty body, 2500 bytes
// become 1002, 1002 and 496; a field may straddle two fragments.
void UDPOutPacket::write(const uint8_t* bytes, std::size_t count) {
  while (true) {
    std::size_t room = buffer_.size() - position_;
    if (count <= room) {
      OutPacket::write(bytes, count);
      return;
    }
    // The fragment count is 16-bit: a body that would need more datagrams is refused.
    if (fragments_.size() + 2 > 0xFFFF) {
      overflow_ = true;
      return;
    }
    OutPacket::write(bytes, room);
    bytes += room;
    count -= room;
    std::vector<uint8_t> next(kMaxDatagram, 0);
    // The header must be copied before the full buffer is moved away.
    std::memcpy(next.data(), buffer_.data(), kHeaderSize);
    fragments_.push_back(std::move(buffer_));
    buffer_ = std::move(next);
    position_ = kHeaderSize;
  }
}

void UDPOutPacket::writeByte(uint8_t value) { write(&value, 1); }

void UDPOutPacket::write16(uint16_t value) {
  uint8_t b[2];
  PutU16(b, value);
  write(b, 2);
}

void UDPOutPacket::write32(uint32_t value) {
  uint8_t b[4];
  PutU32(b, value);
  write(b, 4);
}

void UDPOutPacket::write64(uint64_t value) {
  uint8_t b[8];
  PutU32(b, static_cast<uint32_t>(value >> 32));
  PutU32(b + 4, static_cast<uint32_t>(value));
  write(b, 8);
}

void UDPOutPacket::writeString(std::string_view ansi) {
  // The cut keeps the 16-bit count equal to the bytes that follow: 70000 bytes are sent as 65535.
  std::size_t count = std::min(ansi.size(), kMaxStringBytes);
  write16(static_cast<uint16_t>(count));
  write(reinterpret_cast<const uint8_t*>(ansi.data()), count);
}

void UDPOutPacket::writeString(std::wstring_view text) {
  writeString(std::string_view(platform::codepage::ToNarrow(text, platform::codepage::kAnsi)));
}

void UDPOutPacket::writeHeaderFields(uint16_t count, uint16_t index) {
  PutU16(buffer_.data() + kOffFragmentCount, count);
  PutU16(buffer_.data() + kOffFragmentIndex, index);
  fragmentIndex_ = index;
}

std::vector<UDPOutPacket> UDPOutPacket::takeDatagrams() {
  std::vector<UDPOutPacket> out;
  // Taken before the buffers are moved out, because every header needs the final total.
  std::size_t total = datagramCount();
  out.reserve(total);
  auto add = [&](std::vector<uint8_t> bytes, std::size_t length, std::size_t index) {
    UDPOutPacket p;
    p.buffer_ = std::move(bytes);
    p.position_ = length;
    p.command_ = command_;
    p.sequence_ = sequence_;
    p.resendDeadline = resendDeadline;
    p.attempts = attempts;
    p.writeHeaderFields(static_cast<uint16_t>(total), static_cast<uint16_t>(index));
    out.push_back(std::move(p));
  };
  // Split-off fragments are always full; only the last datagram has its length in position_.
  for (std::size_t i = 0; i < fragments_.size(); ++i) add(std::move(fragments_[i]), kMaxDatagram, i);
  add(std::move(buffer_), position_, fragments_.size());
  fragments_.clear();
  buffer_.assign(kMaxDatagram, 0);
  // No header is left in the buffer, so this object cannot take another request's body.
  position_ = 0;
  return out;
}

std::vector<uint8_t> BuildAcknowledgement(uint32_t clientId, uint32_t sessionId, uint16_t sequence,
                                          uint16_t fragmentIndex) {
  std::vector<uint8_t> d(kHeaderSize, 0);
  PutU16(d.data() + kOffVersion, kProtocolVersion);
  PutU32(d.data() + kOffClientId, clientId);
  PutU32(d.data() + kOffSessionId, sessionId);
  PutU16(d.data() + kOffSequence, sequence);
  PutU16(d.data() + kOffCommand, kCommandAck);
  PutU16(d.data() + kOffFragmentCount, 1);
  PutU16(d.data() + kOffFragmentIndex, fragmentIndex);
  return d;
}

}  // namespace netmoor
