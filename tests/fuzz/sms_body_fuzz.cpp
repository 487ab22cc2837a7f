// SMS body files from any bytes, read in code page 936 (multi-byte) as the store reads them:
// what is read is written back and read again unchanged (a line break in sender or receivers
// becomes ";"; carriage returns aside), whether the file comes out in the code page or in UTF-8,
// and when it is kept in UTF-8.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codepage/codepage.h"
#include "sms/files/sms_files.h"

namespace {
std::wstring WithoutCr(std::wstring text) {
  std::erase(text, L'\r');
  return text;
}
std::wstring OneLine(std::wstring text) {
  std::replace(text.begin(), text.end(), L'\r', L';');
  return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    platform::codepage::SetAnsiCodePage(936);
    return true;
  }();
  (void)once;
  const SmsBody body = ParseSmsBody(std::string_view(reinterpret_cast<const char*>(data), size));
  if (body.sender.find(L'\n') != std::wstring::npos || body.receivers.find(L'\n') != std::wstring::npos) std::abort();
  for (const bool keepUtf8 : {false, true}) {
    const std::string bytes = FormatSmsBody(body, keepUtf8);
    if (keepUtf8 && !IsUtf8SmsBody(bytes)) std::abort();
    const SmsBody again = ParseSmsBody(bytes);
    if (again.sender != OneLine(body.sender) || again.receivers != OneLine(body.receivers)) std::abort();
    if (WithoutCr(again.text) != WithoutCr(body.text)) std::abort();
  }
  return 0;
}
