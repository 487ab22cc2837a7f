// Gateway receive records from any 282 bytes: every field is read inside its bounds, the text
// never holds more than the 222-byte field gives, and the time is 14 digits or nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sms/files/gateway_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the record's size, so that a read past a field ends outside the buffer.
  auto buffer = std::make_unique<uint8_t[]>(sizeof(GatewayReceiveRecord));
  std::memset(buffer.get(), 0, sizeof(GatewayReceiveRecord));
  std::memcpy(buffer.get(), data, std::min(size, sizeof(GatewayReceiveRecord)));
  GatewayReceiveRecord record;
  std::memcpy(&record, buffer.get(), sizeof record);
  const auto sms = ReadReceivedSms(record);
  if (!sms) {
    if (record.flag == 0) std::abort();
    return 0;
  }
  if (record.flag != 0) std::abort();
  if (sms->text.size() > sizeof record.text) std::abort();
  if (record.format == kGatewayFormatUcs2 && sms->text.size() > sizeof record.text / 2) std::abort();
  if (sms->sender.size() > sizeof record.sender) std::abort();
  if (!sms->time14.empty() &&
      (sms->time14.size() != 14 || !std::all_of(sms->time14.begin(), sms->time14.end(), [](char c) {
         return c >= '0' && c <= '9';
       })))
    std::abort();
  return 0;
}
