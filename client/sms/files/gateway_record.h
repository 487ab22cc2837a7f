#pragma once
// The 282-byte record the gateway's receive function fills, and what the program takes from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct __attribute__((packed)) GatewayReceiveRecord {
  uint8_t unread1[11];
  int32_t format;  // 8: UCS-2 text; 15: GBK text; anything else: ANSI text
  char sender[21];
  uint8_t unread2;
  int32_t flag;    // not 0: not a message
  int32_t length;  // bytes of text
  char text[222];
  char time[15];  // "YYYYMMDDhhmmss"
};
static_assert(sizeof(GatewayReceiveRecord) == 282, "the gateway's receive record is 282 bytes");
static_assert(offsetof(GatewayReceiveRecord, format) == 11 && offsetof(GatewayReceiveRecord, sender) == 15 &&
              offsetof(GatewayReceiveRecord, flag) == 37 && offsetof(GatewayReceiveRecord, length) == 41 &&
              offsetof(GatewayReceiveRecord, text) == 45 && offsetof(GatewayReceiveRecord, time) == 267);

inline constexpr int32_t kGatewayFormatUcs2 = 8;
// The gateway's format of text in code page 936, the one the program submits in.
inline constexpr int32_t kGatewayFormatGbk = 15;

// One received message as the store takes it.
struct ReceivedSms {
  std::wstring sender;
  std::wstring text;
  // The 14 digits of the receive time; empty when the record's time is not 14 digits.
  std::string time14;
};

// Nullopt for a record whose flag is set (a report, not a message). The text is UCS-2 for format
// 8, GBK for format 15 (whatever the ANSI code page), else in the ANSI code page. Every field is
// read within its bounds: the length is held to the text field (whole UCS-2 units for format 8)
// and the text ends at its first NUL; sender and time end at their first NUL or their field's end.
std::optional<ReceivedSms> ReadReceivedSms(const GatewayReceiveRecord& record);
