// Local command datagrams from any bytes, as any process of the user may send them: the fields
// are read as if the datagram were copied into a zeroed 128-byte buffer (the command being the
// first four bytes, little-endian), the texts end at a zero byte or the buffer's end, and nothing
// past the input is read. An injected device event keeps the fields and only a caller ID gets a
// number, upper-cased.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "mainwnd/local_command_listener.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view datagram(reinterpret_cast<const char*>(data), size);
  uint8_t buffer[kLocalCommandBytes] = {};
  std::memcpy(buffer, data, size < sizeof buffer ? size : sizeof buffer);
  const auto expected =
      static_cast<int32_t>(buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (uint32_t(buffer[3]) << 24));
  FUZZ_CHECK(LocalCommandOf(datagram) == expected);

  const LocalCommand command = ReadLocalCommand(datagram);
  FUZZ_CHECK(command.command == expected);
  FUZZ_CHECK(command.first == static_cast<int16_t>(buffer[4] | (buffer[5] << 8)));
  FUZZ_CHECK(command.second == static_cast<int16_t>(buffer[6] | (buffer[7] << 8)));
  FUZZ_CHECK(command.text6.size() <= kLocalCommandBytes - 6 && command.text8.size() <= kLocalCommandBytes - 8);
  for (const auto& [text, offset] : {std::pair{&command.text6, size_t{6}}, std::pair{&command.text8, size_t{8}}}) {
    FUZZ_CHECK(std::memcmp(text->data(), buffer + offset, text->size()) == 0);
    FUZZ_CHECK(text->find('\0') == std::string::npos);
    FUZZ_CHECK(text->size() == kLocalCommandBytes - offset || buffer[offset + text->size()] == 0);
  }
  // The number at 8 is the text at 6 without its first two bytes, when that text reaches 8.
  if (command.text6.size() >= 2) FUZZ_CHECK(command.text8 == command.text6.substr(2));

  std::tm received{};
  received.tm_year = 126, received.tm_mon = 11, received.tm_mday = 14, received.tm_hour = 18;
  const Logic::Phone::Driver::Event event = MakeInjectedEvent(command, received);
  FUZZ_CHECK(event.code == command.first && event.stateValue == command.second);
  FUZZ_CHECK(event.flag == (command.second != 0) && event.key.code() == command.second);
  FUZZ_CHECK(event.dateTime == (Logic::Phone::Driver::EventDateTime{2026, 12, 14, 18, 0, 0}));
  if (event.code != Logic::Phone::Driver::EventIncomingNumber) FUZZ_CHECK(event.number.empty());
  for (char c : event.number) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
  return 0;
}
