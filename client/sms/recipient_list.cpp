#include "sms/recipient_list.h"

#include <vector>

#include "app/common_helpers.h"
#include "app/text.h"
#include "media/phone_number.h"
#include "sms/program_contacts.h"
#include "sms/sms_manager.h"

namespace {

std::wstring Trim(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Digits, with the dial characters a stored number may hold.
bool IsPhoneNumber(const std::wstring& text) {
  if (text.empty()) return false;
  bool digit = false;
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') {
      digit = true;
    } else if (c != L'+' && c != L'*' && c != L'#' && c != L'p' && c != L'P' && c != L'-') {
      return false;
    }
  }
  return digit;
}

}  // namespace

TrunkZeroDropper ProgramTrunkZeroDropper() {
  return [](const std::wstring& number) {
    const PhoneNumberInfo info(UpperAnsiCopy(number), 0);
    if (info.kind == PhoneNumberKind::Mobile && info.mobileTrunkZero && !number.empty() && number[0] == L'0')
      return number.substr(1);
    return number;
  };
}

std::optional<SmsCard> FormatRecipientList(const std::wstring& text, std::wstring& out, bool dropTrunkZero,
                                           bool semicolons, const ISmsCardDirectory* cards,
                                           const TrunkZeroDropper& dropper) {
  if (text.empty()) return std::nullopt;
  std::wstring result;
  std::optional<SmsCard> last;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(L';', start), text.size());
    const std::wstring entry = Trim(text.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    last.reset();
    std::wstring number;
    const size_t open = entry.rfind(L'(');
    if (open == std::wstring::npos) {
      number = entry;
    } else {
      const size_t close = entry.rfind(L')');
      if (close != std::wstring::npos && close > open) number = Trim(entry.substr(open + 1, close - open - 1));
    }
    if (!IsPhoneNumber(number)) {
      result += entry;
    } else {
      if (dropTrunkZero && dropper) number = dropper(number);
      last = cards ? cards->FindByNumber(UpperAnsiCopy(number)) : std::nullopt;
      result += last ? FormatNameWithNumber(last->name, number) : number;
    }
    if (semicolons) result += L';';
  }
  out = result;
  return last;
}

size_t RewriteSmsRecipientNames(SmsManager& store, const ISmsCardDirectory* cards, const TrunkZeroDropper& dropper) {
  size_t written = 0;
  for (SmsInfo* record : store.Records()) {
    if (record->IsScheduled()) continue;
    std::wstring sender, receivers, text;
    if (!store.ReadBody(record, sender, receivers, text)) continue;
    std::wstring newSender = sender, newReceivers = receivers;
    FormatRecipientList(sender, newSender, true, true, cards, dropper);
    FormatRecipientList(receivers, newReceivers, true, true, cards, dropper);
    if (newSender == sender && newReceivers == receivers) continue;
    if (store.WriteBody(record, newSender, newReceivers, text)) ++written;
  }
  return written;
}

std::optional<SmsCard> FormatRecipientList(const std::wstring& text, std::wstring& out, bool dropTrunkZero,
                                           bool semicolons) {
  return FormatRecipientList(text, out, dropTrunkZero, semicolons, &GetProgramCardDirectory(),
                             ProgramTrunkZeroDropper());
}

size_t RewriteSmsRecipientNames() {
  return RewriteSmsRecipientNames(GetSmsManager(), &GetProgramCardDirectory(), ProgramTrunkZeroDropper());
}
