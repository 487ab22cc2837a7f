// A contact-data server's reply from any bytes: accepted exactly when it is 733 bytes with command
// 261 and status 0, and then the size is the little-endian value at offset 4. The same bytes as
// a file name: a request is built only for a plain name that round-trips through the ANSI code
// page, and then holds the command, the name and zeros everywhere else.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "contacts/contact_download.h"
#include "fuzz/fuzz_support.h"
#include "platform/codepage/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that any read past it is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  uint32_t announced = 0xDEADBEEF;
  const bool accepted = ParseDownloadReply(std::span<const uint8_t>(bytes.data(), bytes.size()), announced);
  const bool expected = size == kDownloadPacketSize && bytes[8] == (kDownloadCommand & 0xFF) &&
                        bytes[9] == (kDownloadCommand >> 8) && bytes[11] == 0;
  FUZZ_CHECK(accepted == expected);
  if (accepted) {
    const uint32_t value = uint32_t{bytes[4]} | (uint32_t{bytes[5]} << 8) | (uint32_t{bytes[6]} << 16) |
                           (uint32_t{bytes[7]} << 24);
    FUZZ_CHECK(announced == value);
  }

  namespace cp = platform::codepage;
  const std::wstring name = cp::ToWide(std::string(bytes.begin(), bytes.end()), cp::kUtf8);
  DownloadRequest request;
  if (!BuildDownloadRequest(name, request)) return 0;
  const auto* raw = reinterpret_cast<const uint8_t*>(&request);
  FUZZ_CHECK(raw[8] == (kDownloadCommand & 0xFF) && raw[9] == (kDownloadCommand >> 8));
  for (size_t i = 0; i < kDownloadNameOffset; ++i) FUZZ_CHECK(i == 8 || i == 9 || raw[i] == 0);
  const size_t length = ::strnlen(request.fileName, sizeof request.fileName);
  FUZZ_CHECK(length < sizeof request.fileName && length > 0);
  for (size_t i = length; i < sizeof request.fileName; ++i) FUZZ_CHECK(request.fileName[i] == 0);
  FUZZ_CHECK(cp::ToWide(std::string(request.fileName, length), cp::kAnsi) == name);
  FUZZ_CHECK(name.find_first_of(L"/\\") == std::wstring::npos && name != L"." && name != L"..");
  return 0;
}
