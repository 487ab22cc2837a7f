#include "sms/files/gateway_record.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

namespace {
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
}  // namespace

std::optional<ReceivedSms> ReadReceivedSms(const GatewayReceiveRecord& record) {
  if (record.flag != 0) return std::nullopt;
  ReceivedSms sms;
  // Copied first: std::clamp takes references, which must not bind to a packed member.
  const int32_t stored = record.length;
  size_t length = static_cast<size_t>(std::clamp<int32_t>(stored, 0, sizeof record.text));
  if (record.format == kGatewayFormatUcs2) {
    length &= ~size_t{1};
    size_t units = 0;
    while (units * 2 < length && (record.text[units * 2] != 0 || record.text[units * 2 + 1] != 0)) ++units;
    sms.text = cp::ToWide(std::string_view(record.text, units * 2), cp::kUtf16Le);
  } else {
    // Format 15 is the gateway's GBK, as in what the program submits; read in the ANSI code page
    // of another language it would come out garbled.
    const unsigned codePage = record.format == kGatewayFormatGbk ? cp::kGbk : cp::kAnsi;
    sms.text = cp::ToWide(std::string_view(record.text, strnlen(record.text, length)), codePage);
  }
  sms.sender = cp::ToWide(Field(record.sender, sizeof record.sender), cp::kAnsi);
  const std::string time = Field(record.time, sizeof record.time);
  if (time.size() == 14 && std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; }))
    sms.time14 = time;
  return sms;
}
