#pragma once
// The packets of a conversation, one per SOCK_SEQPACKET message, integers little-endian:
//
//   hello        1, version 1, u16 service length, u16 topic length, service, topic
//   accept       2
//   refuse       3
//   transaction  4, u8 type, u16 item length, u32 id, u32 format, item, data (the rest)
//   reply        5, u8 acknowledged (0/1), u16 0, u32 id, data (the rest)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ddelite/ddelite.h"

namespace platform::ddelite::wire {

enum class Kind : std::uint8_t { kHello = 1, kAccept = 2, kRefuse = 3, kTransaction = 4, kReply = 5 };
inline constexpr std::uint8_t kVersion = 1;
// The longest packet: a transaction with the longest item and data.
inline constexpr std::size_t kMaxPacket = 12 + kMaxNameLength + kMaxDataLength;

std::string Hello(std::string_view service, std::string_view topic);
std::string Accept();
std::string Refuse();
std::string TransactionPacket(TransactionType type, std::uint32_t id, std::string_view item, std::uint32_t format,
                              std::string_view data);
std::string ReplyPacket(std::uint32_t id, bool acknowledged, std::string_view data);

std::optional<Kind> KindOf(std::string_view packet);

struct HelloFields {
  std::string_view service;
  std::string_view topic;
};
std::optional<HelloFields> ParseHello(std::string_view packet);

struct TransactionFields {
  TransactionType type;
  std::uint32_t id;
  std::string_view item;
  std::uint32_t format;
  std::string_view data;
};
std::optional<TransactionFields> ParseTransaction(std::string_view packet);

struct ReplyFields {
  std::uint32_t id;
  bool acknowledged;
  std::string_view data;
};
std::optional<ReplyFields> ParseReply(std::string_view packet);

}  // namespace platform::ddelite::wire
