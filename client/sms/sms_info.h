#pragma once
// The index record of one stored SMS, kept in "ShortMsg.DAT" byte for byte as in memory.
#include <cstddef>
#include <cstdint>

#include "app/datetime.h"

// Kinds as stored, and the one more that AddOrUpdate takes.
inline constexpr uint32_t kSmsOutgoing = 0;
inline constexpr uint32_t kSmsDraft = 1;
inline constexpr uint32_t kSmsIncoming = 3;
inline constexpr uint32_t kSmsScheduled = 5;  // stored as kind 0 in state 4

// Folder keys of ListFolder besides the kinds.
inline constexpr int kSmsFolderTrash = 2;

// States.
inline constexpr int32_t kSmsStateDone = 0;  // sent, or read
inline constexpr int32_t kSmsStateSending = 1;
inline constexpr int32_t kSmsStateFailed = 2;
inline constexpr int32_t kSmsStateUnread = 3;
inline constexpr int32_t kSmsStateScheduled = 4;

struct __attribute__((packed)) SmsInfo {
  uint32_t kind = 0;
  int32_t state = 0;
  uint32_t id = 0;
  uint8_t trash = 0;
  uint8_t reserved = 0;
  DateTimeInfo time;
  uint8_t reserved2[2] = {0, 0};

  bool IsScheduled() const { return kind == kSmsOutgoing && state == kSmsStateScheduled; }
};
static_assert(sizeof(SmsInfo) == 24, "SmsInfo is a 24-byte file record");
static_assert(offsetof(SmsInfo, state) == 4 && offsetof(SmsInfo, id) == 8 && offsetof(SmsInfo, trash) == 12 &&
              offsetof(SmsInfo, reserved) == 13 && offsetof(SmsInfo, time) == 14 && offsetof(SmsInfo, reserved2) == 22);
