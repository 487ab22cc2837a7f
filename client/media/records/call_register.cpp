/*
 * Stores a number in a call-log entry and works out the text by which the entry is shown. Storing
 * strips the prefixes, normalises the rest into the fixed 30-byte field and links the entry to a
 * card; showing looks the card up again and corrects the link. Text in the field is narrow and may
 * fill it without a closing NUL, so it is read with a length and not as a C string.
 */
#include "media/records/call_register.h"

#include <cstring>

#include "app/common_helpers.h"
#include "app/language.h"
#include "app/phone_text.h"
#include "app/settings.h"
#include "app/text.h"
#include "media/phone_number.h"
#include "media/records/call_log_cards.h"
#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

namespace {

// Only ASCII a to z is folded, so the result does not depend on the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    auto a = static_cast<unsigned char>(text[i]);
    auto b = static_cast<unsigned char>(prefix[i]);
    if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

std::wstring WidenStoredNumber(std::string_view number) {
  // Numbers are nearly always plain ASCII; only other text needs the code-page conversion.
  std::wstring wide(number.size(), L'\0');
  for (size_t i = 0; i < number.size(); ++i) {
    auto b = static_cast<unsigned char>(number[i]);
    if (b >= 0x80) return AnsiToWide(std::string(number));
    wide[i] = static_cast<wchar_t>(b);
  }
  return wide;
}

std::string_view CallRegister::Number() const {
  const size_t length = strnlen(number, kNumberBytes);
  return std::string_view(number, length);
}

// The text must not lie inside this entry's own number field, since memcpy does not allow overlap;
// NormalizeStoredNumber therefore hands over a separate string.
void CallRegister::StoreNumber(std::string_view text) {
  const size_t length = cp::WholeCharPrefix(text, kNumberBytes, cp::kAnsi);
  std::memcpy(number, text.data(), length);
  std::memset(number + length, 0, kNumberBytes - length);
}

void CallRegister::SetNumber(const std::string& text, const CardInfo* card) {
  const CPhoneNumberAX& service = GetPhoneNumberAX();
  // Dialled numbers carry the prefixes the user dialled before them; incoming ones the line's.
  const std::string given =
      type == kCallDialed ? service.StripDialPrefixes(text) : service.StripVirtualNumberPrefix(text);
  StoreNumber(given);
  NormalizeStoredNumber();
  if (card) {
    cardId = call_log_cards::IdOf(*card);
  } else {
    // The lookup uses the stripped number as it was before normalising and before the cut to 30
    // bytes; an empty number is not looked up and gets card id 0.
    const CardInfo* found = given.empty() ? nullptr : call_log_cards::FindByNumber(given);
    cardId = found ? call_log_cards::IdOf(*found) : 0;
  }
}

void CallRegister::NormalizeStoredNumber() {
  const std::string upper = UpperAnsiCopyOfAnsi(std::string(Number()));
  StoreNumber(GetPhoneNumberAX().NormalizeNumber(upper));
}

std::wstring CallRegister::GetDisplayName(CallRegister* record, bool withName, bool withFieldName) {
  if (!record) return Translate("Unknown Number");
  const std::string full(record->Number());
  std::string shown = UpperAnsiCopyOfAnsi(full);
  if (shown.empty()) {
    record->cardId = 0;
    return Translate("Unknown Number");
  }
  if (record->type != kCallDialed) {
    // Caller-ID markers: no number was given for the call.
    switch (shown[0]) {
      case 'P':
        return Translate("Protected Number");
      case 'O':
        return Translate("Outside Number");
      case 'E':
        return Translate("Error Number");
      default:
        break;
    }
  }
  const SettingsRecord& settings = CurrentSettings();
  const std::string& nation = settings.sp_ationcode;
  // Only numbers longer than sp_insidephlen lose the nation code: with code 0086 and length 4,
  // 008612345 is shown as 12345, while 0086 itself stays.
  if (shown.size() > settings.sp_insidephlen && !nation.empty() && StartsWithNoCase(shown, nation))
    shown.erase(0, nation.size());

  const CardInfo* card = call_log_cards::FindById(record->cardId);
  // The second lookup takes the full stored number, because the shown one may have lost its nation
  // code.
  if (!card) card = call_log_cards::FindByNumber(full);
  if (!card) {
    record->cardId = 0;
    return WidenStoredNumber(shown);
  }
  record->cardId = call_log_cards::IdOf(*card);
  std::wstring label;
  if (withFieldName) label = call_log_cards::FieldCaption(*card, full);
  if (label.empty()) label = WidenStoredNumber(shown);
  if (!withName) return label;
  return FormatNameWithNumber(call_log_cards::NameOf(*card), label);
}
