#pragma once
// Datagrams exchanged with the vendor's server: a 22-byte big-endian header and a body, never more
// than 1024 bytes per datagram; longer bodies travel in fragments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netmoor {

inline constexpr std::size_t kHeaderSize = 22;
inline constexpr std::size_t kMaxDatagram = 1024;
inline constexpr std::size_t kMaxBodyPerDatagram = kMaxDatagram - kHeaderSize;  // 1002
inline constexpr uint16_t kProtocolVersion = 2;
inline constexpr uint16_t kCommandAck = 1;
inline constexpr std::size_t kMaxStringBytes = 0xFFFF;

// Header field offsets.
inline constexpr std::size_t kOffVersion = 0;
inline constexpr std::size_t kOffClientId = 2;
inline constexpr std::size_t kOffSessionId = 6;
inline constexpr std::size_t kOffSequence = 10;
inline constexpr std::size_t kOffCommand = 12;
inline constexpr std::size_t kOffFragmentCount = 14;
inline constexpr std::size_t kOffFragmentIndex = 16;
inline constexpr std::size_t kOffReserved = 18;

// Big-endian helpers over raw bytes.
void PutU16(uint8_t* at, uint16_t value);
void PutU32(uint8_t* at, uint32_t value);
uint16_t GetU16(const uint8_t* at);
uint32_t GetU32(const uint8_t* at);

class Packet {
 public:
  virtual ~Packet() = default;
};

// Reads fields at a cursor. A read that needs more bytes than remain gives 0 (or an empty text)
// and leaves the cursor where it was, so a short body never exposes bytes beyond it.
class InPacket : public Packet {
 public:
  InPacket(const uint8_t* data, std::size_t length) : start_(data), length_(length) {}

  uint8_t readByte();
  uint16_t read16();
  uint32_t read32();
  uint64_t read64();
  // A counted string (ANSI bytes). A count beyond the remaining bytes takes what remains.
  std::string readString();
  // A counted string into a fixed field of `size` bytes, NUL-terminated and cut to size - 1.
  // When the remaining bytes do not hold the whole string the field is left empty and the
  // cursor stays after the count.
  void readString(char* field, std::size_t size);

  std::size_t remaining() const { return length_ - cursor_; }
  std::size_t position() const { return cursor_; }
  std::size_t length() const { return length_; }
  const uint8_t* data() const { return start_; }

 protected:
  void reset(const uint8_t* data, std::size_t length) {
    start_ = data;
    length_ = length;
    cursor_ = 0;
  }

 private:
  const uint8_t* start_;
  std::size_t cursor_ = 0;
  std::size_t length_;
};

// A received datagram: the header is read at construction and the cursor left on the body.
// Does not own the datagram; after reassembly it reads a joined body that it owns.
class UDPInPacket : public InPacket {
 public:
  // The caller makes sure that at least kHeaderSize bytes are given.
  UDPInPacket(const uint8_t* datagram, std::size_t length);

  // Points the packet at a reassembled body (owned from now on), cursor on its first byte.
  void adoptBody(std::vector<uint8_t> body);

  uint16_t protocolVersion = 0;
  uint32_t clientId = 0;
  uint32_t sessionId = 0;
  uint16_t sequence = 0;
  uint16_t command = 0;
  uint16_t fragmentCount = 0;
  uint16_t fragmentIndex = 0;
  uint32_t reserved = 0;

 private:
  std::vector<uint8_t> owned_;
};

// A writer over a 1024-byte buffer. The base write appends only what fits.
class OutPacket : public Packet {
 public:
  OutPacket();
  virtual void write(const uint8_t* bytes, std::size_t count);

  const uint8_t* data() const { return buffer_.data(); }
  std::size_t size() const { return position_; }
  std::size_t capacity() const { return buffer_.size(); }

 protected:
  std::vector<uint8_t> buffer_;
  std::size_t position_ = 0;
};

// A request datagram. Writes beyond one datagram split the body into fragments of 1002 bytes;
// fragment count and index go into each header when the session sends them.
class UDPOutPacket : public OutPacket {
 public:
  UDPOutPacket(uint32_t clientId, uint32_t sessionId, uint16_t command, uint16_t sequence);

  void write(const uint8_t* bytes, std::size_t count) override;

  void writeByte(uint8_t value);
  void write16(uint16_t value);
  void write32(uint32_t value);
  void write64(uint64_t value);
  // A counted string of ANSI bytes, cut to 65535 bytes.
  void writeString(std::string_view ansi);
  // Wide text converted to the ANSI code page first; the count is the converted byte count.
  void writeString(std::wstring_view text);

  // Number of datagrams this request takes (full fragments split off plus the current one).
  std::size_t datagramCount() const { return fragments_.size() + 1; }
  bool isSplit() const { return !fragments_.empty(); }
  // True when a write did not fit into 65535 datagrams; such a request must not be sent.
  bool overflowed() const { return overflow_; }

  // Finishes the request: every datagram in order, with fragment count and index in its header,
  // each as a packet of its own that shares command, sequence and deadline.
  std::vector<UDPOutPacket> takeDatagrams();

  uint16_t command() const { return command_; }
  uint16_t sequence() const { return sequence_; }
  uint16_t fragmentIndex() const { return fragmentIndex_; }

  // Resend bookkeeping of the session (seconds on the session's clock).
  int64_t resendDeadline = 0;
  uint32_t attempts = 0;

 private:
  UDPOutPacket() = default;
  void writeHeaderFields(uint16_t count, uint16_t index);

  uint16_t command_ = 0;
  uint16_t sequence_ = 0;
  uint16_t fragmentIndex_ = 0;
  bool overflow_ = false;
  std::vector<std::vector<uint8_t>> fragments_;
};

// An acknowledgement: a bare header repeating the sequence and fragment index it acknowledges.
std::vector<uint8_t> BuildAcknowledgement(uint32_t clientId, uint32_t sessionId, uint16_t sequence,
                                          uint16_t fragmentIndex);

}  // namespace netmoor
