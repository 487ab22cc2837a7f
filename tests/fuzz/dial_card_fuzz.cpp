// The dial card from any name and number a caller hands over: the line ends at the number's end
// are dropped, and a number that still holds a control character makes none; otherwise the card
// keeps its five lines whatever the texts hold, stays within its size, carries the number whole
// and the name cut only at a whole character, and is marked UTF-8 exactly when it is not plain
// ASCII. The program reads the number back (UTF-8 after the mark), upper-cased in its ANSI code
// page, unless it is empty.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/dial_file.h"
#include "app/text.h"
#include "fuzz/fuzz_support.h"
#include "mainwnd/rules/dial_card_reader.h"
#include "platform/codepage/codepage.h"

namespace api = lindro::api;

namespace {

size_t Count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const bool wide = input.Byte() & 1;
  std::string name(input.Until('\0'));
  std::string number(input.Rest());
  namespace cp = platform::codepage;
  if (wide) {
    // The wide entry points: the caller's texts in its locale, made card text.
    name = api::CardText(api::FromCallerLocale(name));
    number = api::NumberText(api::FromCallerLocale(number));
    FUZZ_CHECK(api::WithoutControls(name) == name);
    for (const std::string& text : {name, number})
      FUZZ_CHECK(cp::ToNarrow(cp::ToWide(text, cp::kUtf8), cp::kUtf8) == text);
  }
  const auto card = api::DialCardText(name, number);
  const std::string cleanName = api::WithoutControls(name);
  std::string cleanNumber = number;
  while (!cleanNumber.empty() && (cleanNumber.back() == '\r' || cleanNumber.back() == '\n')) cleanNumber.pop_back();
  const bool refused = cp::HoldsControlCharacter(cp::ToWide(cleanNumber, cp::kUtf8));
  if (!card) {
    // Only a number with a control character, or one too long for its line, leaves no card
    // ("TEL;WORK;VOICE:" and "\r" are the line's own).
    FUZZ_CHECK(refused || 16 + cleanNumber.size() > api::kMaxCardLine);
    return 0;
  }
  FUZZ_CHECK(!refused);
  FUZZ_CHECK(card->size() - Count(*card, "\r\n") <= api::kMaxCardText);
  FUZZ_CHECK(Count(*card, "\n") == 5 && Count(*card, "\r") == 5 && Count(*card, "\r\n") == 5);
  const bool plain =
      std::all_of(card->begin(), card->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const bool marked = card->rfind(api::kUtf8Mark, 0) == 0;
  FUZZ_CHECK(plain != marked);
  const size_t head = card->find("N:;");
  const size_t tel = card->find("\r\nTEL;WORK;VOICE:");
  FUZZ_CHECK(head != std::string::npos && tel != std::string::npos && head < tel);
  const std::string_view cardName = std::string_view(*card).substr(head + 3, tel - head - 3);
  FUZZ_CHECK(std::string_view(cleanName).substr(0, cardName.size()) == cardName);
  FUZZ_CHECK(card->find("VOICE:" + cleanNumber + "\r\nEND:VCARD\r\n") != std::string::npos);

  // Each line, read without its "\n" (the "\r" counts), is within what the program reads.
  FUZZ_CHECK(4 + cardName.size() <= api::kMaxCardLine && api::kMaxCardLine == kMaxDialCardLine);
  const DialCard read = ReadDialCard(*card);
  FUZZ_CHECK(read.found == !cleanNumber.empty() && !read.refused);
  if (read.found) FUZZ_CHECK(read.number == UpperAnsiCopy(ConvertToWide(cleanNumber, marked ? CP_UTF8_PAGE : CP_ANSI)));
  return 0;
}
