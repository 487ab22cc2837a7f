#pragma once
// The fixed records that Netmoor and its host exchange by pointer and in shared files. Their bytes
// are the interface: packed, little-endian, texts as NUL-terminated 8-bit ANSI in fixed fields.
// Self-contained, so that the host can include it.
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the shared records are little-endian");

// The account profile (WM_NET_EVENT code 6, and the argument of the change of information).
struct __attribute__((packed)) UserInfoRecord {
  uint32_t clientId;  // filled in on receipt; never sent
  uint8_t reserved1[68];
  char text1[20];
  char birthday[17];  // "%d-%02d-%02d"
  char occupation[20];
  char text2[12];
  char text3[50];
  char text4[50];
  char text5[30];
  char text6[18];
  char text7[18];
  char country[40];
  char province[40];
  char city[40];
  char text8[40];
  char text9[50];
  char text10[7];
  char text11[200];
  uint8_t gender;  // 0 male, 1 female, 2 not given
  uint8_t reserved2[3];
};
static_assert(sizeof(UserInfoRecord) == 728 && alignof(UserInfoRecord) == 1);
static_assert(offsetof(UserInfoRecord, text1) == 72 && offsetof(UserInfoRecord, birthday) == 92 &&
              offsetof(UserInfoRecord, occupation) == 109 && offsetof(UserInfoRecord, text2) == 129 &&
              offsetof(UserInfoRecord, text3) == 141 && offsetof(UserInfoRecord, text4) == 191 &&
              offsetof(UserInfoRecord, text5) == 241 && offsetof(UserInfoRecord, text6) == 271 &&
              offsetof(UserInfoRecord, text7) == 289 && offsetof(UserInfoRecord, country) == 307 &&
              offsetof(UserInfoRecord, province) == 347 && offsetof(UserInfoRecord, city) == 387 &&
              offsetof(UserInfoRecord, text8) == 427 && offsetof(UserInfoRecord, text9) == 467 &&
              offsetof(UserInfoRecord, text10) == 517 && offsetof(UserInfoRecord, text11) == 524 &&
              offsetof(UserInfoRecord, gender) == 724);

// The SMS-centre information (code 15).
struct __attribute__((packed)) SmcInfoRecord {
  uint8_t reserved[48];
  uint32_t granted1;
  uint32_t granted2;
  uint32_t left1;
  uint32_t left2;
  // Lines separated by "\n": a title, then "type|name" per service.
  char services[512];
};
static_assert(sizeof(SmcInfoRecord) == 576 && alignof(SmcInfoRecord) == 1);
static_assert(offsetof(SmcInfoRecord, granted1) == 48 && offsetof(SmcInfoRecord, granted2) == 52 &&
              offsetof(SmcInfoRecord, left1) == 56 && offsetof(SmcInfoRecord, left2) == 60 &&
              offsetof(SmcInfoRecord, services) == 64);

// One scheduled SMS: built by the host to send or modify one, listed in "schedule_sms.dat", and
// handed back (code 51) with the server's id.
struct __attribute__((packed)) schedule_sms_t {
  uint32_t serverId;  // 0 until the server has assigned one
  uint32_t reserved1;
  uint64_t sender;
  uint64_t receiver;
  uint8_t flag;
  uint8_t reserved2[3];
  uint32_t sendTime;  // seconds since 1970-01-01 00:00 UTC
  uint16_t value32;   // passed through as the server defines it
  uint16_t scheduleCount;
  uint32_t listedTime;  // seconds since 1970-01-01 00:00 UTC
  uint32_t localId;     // the host's SMS id
  char text[2052];
};
static_assert(sizeof(schedule_sms_t) == 2096 && alignof(schedule_sms_t) == 1);
static_assert(offsetof(schedule_sms_t, sender) == 8 && offsetof(schedule_sms_t, receiver) == 16 &&
              offsetof(schedule_sms_t, flag) == 24 && offsetof(schedule_sms_t, sendTime) == 28 &&
              offsetof(schedule_sms_t, value32) == 32 && offsetof(schedule_sms_t, scheduleCount) == 34 &&
              offsetof(schedule_sms_t, listedTime) == 36 && offsetof(schedule_sms_t, localId) == 40 &&
              offsetof(schedule_sms_t, text) == 44);

// One server message or advertisement (code 5). The host reads A/B and C..F as two 64-bit times,
// low half first: the message's validity.
struct __attribute__((packed)) ServerMessageRecord {
  uint32_t id;
  uint32_t kind;  // one byte on the wire
  uint32_t valueA;
  uint32_t valueB;
  uint16_t valueC;
  uint8_t valueD;
  uint8_t valueE;
  uint32_t valueF;
  // The host's sort key: the first even index of `numbers` that holds 0 (0 when there is none).
  uint32_t sortKey;
  uint32_t numbers[16];
  char text[536];
};
static_assert(sizeof(ServerMessageRecord) == 628 && alignof(ServerMessageRecord) == 1);
static_assert(offsetof(ServerMessageRecord, valueC) == 16 && offsetof(ServerMessageRecord, valueD) == 18 &&
              offsetof(ServerMessageRecord, valueE) == 19 && offsetof(ServerMessageRecord, valueF) == 20 &&
              offsetof(ServerMessageRecord, sortKey) == 24 && offsetof(ServerMessageRecord, numbers) == 28 &&
              offsetof(ServerMessageRecord, text) == 92);
