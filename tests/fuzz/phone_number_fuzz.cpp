// Phone numbers from any text, as caller ID, a card or the user bring them: the comparable form
// grows by its prefixes at most, prefixes are only ever taken off the front, and what is stored or
// dialled holds nothing but dialable characters. The service runs over small location tables and
// settings that the input chooses.
#include <algorithm>
#include <cstdint>
#include <string>

#include "app/number_part.h"
#include "app/phone_text.h"
#include "app/text.h"
#include "fuzz/fuzz_support.h"
#include "media/number_fakes.h"
#include "media/phone_number.h"

using lindro::test::FakeNumberSettings;

namespace {

bool Dialable(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == L'*' || c == L'#' || c == L'p' || c == L'P' || c == L'+';
  });
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto tables = [] {
    const auto nations = fuzz::Scratch() / "NationNumberToLocation.map";
    const auto areas = fuzz::Scratch() / "AreaNumberToLocation.map";
    lindro::test::WriteFileBytes(nations, "[Nations]\n1=USA\n44=UK\n86=\xE4\xB8\xAD\xE5\x9B\xBD\n852=HK\n886=TW\n");
    lindro::test::WriteFileBytes(areas, "[86]\n10=Beijing\n21=Shanghai\n755=Shenzhen\n571=Hangzhou\n[1]\n212=NYC\n");
    return std::make_pair(nations, areas);
  }();
  fuzz::Input input(data, size);
  const uint8_t choice = input.Byte();
  FakeNumberSettings settings;
  settings.insideLength = choice % 8;
  settings.localCode = (choice & 0x08) ? "0755" : "010";
  settings.nationCode = (choice & 0x10) ? "001" : "0086";
  settings.virtualNumber = (choice & 0x20) ? "17909" : "";
  settings.outsideLineDial = choice & 0x40;
  settings.ipDial = choice & 0x80;
  settings.ipDialCode = "17951";
  lindro::test::FakeAreaLocator locator;
  locator.answers["0086139"] = L"mobile";
  auto service = lindro::test::MakeNumberService(settings, &locator, tables.first, tables.second);

  const std::string number = UpperAnsiCopyOfAnsi(std::string(input.Until('\0')));
  const std::string comparable = service->NormalizeNumber(number);
  // The comparable form is the number (each "+" written "00") with the prefixes it puts in front.
  FUZZ_CHECK(comparable.size() <= 2 * number.size() + settings.nationCode.size() + settings.localCode.size() + 1);
  FUZZ_CHECK(service->NormalizeNumberEx(number, 5, false) == service->NormalizeNumberEx(number, 0, false));
  FUZZ_CHECK(EndsWith(number, service->StripDialPrefixes(number)));
  FUZZ_CHECK(EndsWith(number, service->StripVirtualNumberPrefix(number)));

  const PhoneNumberInfo info(*service, number, 3);
  info.GetLocation();
  info.IsLocalCall();
  const NumberPartQueue parts = PhoneNumberInfo::DialParts(info);
  (void)parts;

  const std::wstring entered = ConvertToWide(std::string(input.Rest()), CP_UTF8_PAGE);
  std::wstring stored = L"unchanged";
  service->CanonicalizeNumber(entered.c_str(), stored);
  FUZZ_CHECK(Dialable(stored));
  const std::wstring stripped = StripNonDialChars(entered);
  FUZZ_CHECK(Dialable(stripped));
  return 0;
}
