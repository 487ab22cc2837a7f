// The program's DDE command texts from any bytes, as any program of the user may send them: a
// text the program reads is read the same by the integration library's more lenient reading (the
// program only refuses more), every name and argument is non-empty, and an event written from
// what was read reads back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "mainwnd/dde_server.h"
#include "platform/ddelite/command_text.h"

namespace dde = platform::ddelite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parts = dde::ParseCommandText(text);
  const auto lenient = dde::ParseCommandText(text, {.unclosedQuoteFails = false});
  if (parts) FUZZ_CHECK(lenient == parts);
  const auto command = ParseDdeCommand(text);
  FUZZ_CHECK(command.has_value() == dde::ParseCommandText(text.substr(0, kMaxDdeCommandText)).has_value());
  if (!command) return 0;
  FUZZ_CHECK(!command->name.empty());
  for (const std::wstring& argument : command->arguments) FUZZ_CHECK(!argument.empty());

  // Written as an event and read again: the same, when nothing in it needs another form (a quote
  // becomes an apostrophe, a parenthesis would end the name, text outside ASCII may not convert
  // back byte for byte).
  for (unsigned char c : text)
    if (c >= 0x80) return 0;
  if (command->name.find(L'(') != std::wstring::npos || command->name.front() == L'[') return 0;
  for (const std::wstring& argument : command->arguments)
    if (argument.find(L'"') != std::wstring::npos) return 0;
  const std::string event = FormatDdeEvent(command->name, command->arguments);
  if (event.size() > kMaxDdeCommandText) return 0;
  FUZZ_CHECK(ParseDdeCommand(event) == command);
  return 0;
}
