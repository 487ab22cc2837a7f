/*
 * Builds packets as byte strings and takes them apart again; the hello, transaction and reply
 * builders each have a parser that reads the same offsets. A parser checks that the fixed header
 * is there before reading its fields, then compares the lengths it claims with the packet's size,
 * and gives nullopt on a mismatch. The views it returns point into the packet, so they hold only
 * while its bytes do. Accept and refuse are a lone kind byte, for which KindOf is enough.
 */
#include "platform/ddelite/wire.h"

namespace platform::ddelite::wire {
namespace {

void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Works from the last byte down: 34 12 (hex) gives 0x12, then 0x1234. Without the cast to unsigned
// char, a byte of 0x80 or more could sign-extend over the higher bits. The caller must have
// checked that the bytes exist.
std::uint32_t Get(std::string_view packet, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(packet[at + i]);
  return value;
}

}  // namespace

// Service "ab" and topic "c" give 01 01 02 00 01 00 61 62 63: nine bytes, which ParseHello checks
// as 6 + 2 + 1.
std::string Hello(std::string_view service, std::string_view topic) {
  std::string out;
  out.push_back(static_cast<char>(Kind::kHello));
  out.push_back(static_cast<char>(kVersion));
  Put16(out, static_cast<std::uint16_t>(service.size()));
  Put16(out, static_cast<std::uint16_t>(topic.size()));
  out.append(service);
  out.append(topic);
  return out;
}

std::string Accept() { return std::string(1, static_cast<char>(Kind::kAccept)); }
std::string Refuse() { return std::string(1, static_cast<char>(Kind::kRefuse)); }

std::string TransactionPacket(TransactionType type, std::uint32_t id, std::string_view item, std::uint32_t format,
                              std::string_view data) {
  std::string out;
  out.reserve(12 + item.size() + data.size());
  out.push_back(static_cast<char>(Kind::kTransaction));
  out.push_back(static_cast<char>(type));
  Put16(out, static_cast<std::uint16_t>(item.size()));
  Put32(out, id);
  Put32(out, format);
  out.append(item);
  out.append(data);
  return out;
}

std::string ReplyPacket(std::uint32_t id, bool acknowledged, std::string_view data) {
  std::string out;
  out.reserve(8 + data.size());
  out.push_back(static_cast<char>(Kind::kReply));
  out.push_back(acknowledged ? 1 : 0);
  // Filler that puts the id at offset 4, as in a transaction.
  Put16(out, 0);
  Put32(out, id);
  out.append(data);
  return out;
}

std::optional<Kind> KindOf(std::string_view packet) {
  if (packet.empty()) return std::nullopt;
  auto kind = static_cast<unsigned char>(packet[0]);
  if (kind < 1 || kind > 5) return std::nullopt;
  return static_cast<Kind>(kind);
}

std::optional<HelloFields> ParseHello(std::string_view packet) {
  if (packet.size() < 6 || KindOf(packet) != Kind::kHello || static_cast<unsigned char>(packet[1]) != kVersion)
    return std::nullopt;
  std::size_t serviceLength = Get(packet, 2, 2), topicLength = Get(packet, 4, 2);
  // Nothing may follow the topic, so the size must match exactly.
  if (packet.size() != 6 + serviceLength + topicLength) return std::nullopt;
  return HelloFields{packet.substr(6, serviceLength), packet.substr(6 + serviceLength, topicLength)};
}

std::optional<TransactionFields> ParseTransaction(std::string_view packet) {
  if (packet.size() < 12 || KindOf(packet) != Kind::kTransaction) return std::nullopt;
  auto type = static_cast<unsigned char>(packet[1]);
  if (type < 1 || type > 3) return std::nullopt;
  std::size_t itemLength = Get(packet, 2, 2);
  // Only a lower bound: whatever follows the item is the data, which may be empty.
  if (packet.size() < 12 + itemLength) return std::nullopt;
  return TransactionFields{static_cast<TransactionType>(type), Get(packet, 4, 4), packet.substr(12, itemLength),
                           Get(packet, 8, 4), packet.substr(12 + itemLength)};
}

std::optional<ReplyFields> ParseReply(std::string_view packet) {
  if (packet.size() < 8 || KindOf(packet) != Kind::kReply) return std::nullopt;
  auto acknowledged = static_cast<unsigned char>(packet[1]);
  if (acknowledged > 1) return std::nullopt;
  return ReplyFields{Get(packet, 4, 4), acknowledged == 1, packet.substr(8)};
}

}  // namespace platform::ddelite::wire
