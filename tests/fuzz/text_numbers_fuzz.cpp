// Numbers found in text that another program shows: the text and the position are outside input.
// Every number found is dialable, upper case, found once, of an accepted length, and made only of
// characters the text holds; there are never more than the word and its three joins. A text cut
// at its end offers what the whole text would offer, less what runs into the cut.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/text.h"
#include "fuzz/fuzz_support.h"
#include "media/number_fakes.h"
#include "media/phone_number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  // The position: two bytes, signed, so that both ends and past them are reached.
  const auto position = static_cast<int16_t>(input.U16());
  const bool cut = (input.Byte() & 1) != 0;
  const std::wstring text = ConvertToWide(std::string(input.Rest()), CP_UTF8_PAGE);
  lindro::test::FakeNumberSettings settings;
  static const auto service = lindro::test::MakeNumberService(settings, nullptr);

  const std::vector<std::string> found = service->FindNumbersInText(text, position, cut);
  if (cut) {
    // The numbers of the cut text are the first of those of the whole text.
    const std::vector<std::string> whole = service->FindNumbersInText(text, position);
    FUZZ_CHECK(found.size() <= whole.size() && std::equal(found.begin(), found.end(), whole.begin()));
  }
  FUZZ_CHECK(found.size() <= 4);
  for (size_t i = 0; i < found.size(); ++i) {
    const std::string& number = found[i];
    FUZZ_CHECK(std::count(found.begin(), found.end(), number) == 1);
    FUZZ_CHECK(std::all_of(number.begin(), number.end(),
                           [](char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#' || c == 'P'; }));
    std::string check = number.substr(std::min(number.find_first_not_of('0'), number.size()));
    check.erase(std::remove(check.begin(), check.end(), 'P'), check.end());
    FUZZ_CHECK(check.size() >= 3 && check.size() <= 19);
    // Digits, stars and hashes come from the text ("+" gives zeros).
    for (const char c : number)
      if (c != 'P' && c != '0') FUZZ_CHECK(text.find(static_cast<wchar_t>(c)) != std::wstring::npos);
    // A later candidate extends the one before it.
    if (i > 0) FUZZ_CHECK(number.size() > found[i - 1].size());
  }
  return 0;
}
