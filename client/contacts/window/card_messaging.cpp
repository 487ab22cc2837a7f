/*
 * Turns contact cards into recipient lists, link addresses and dial lists, and maps a click in the
 * detail pane to an action. The functions share no state, and the one change made to a card is the
 * SMS index that DefaultSmsNumber corrects. Values for mail, chat and call links pass through
 * EncodeLinkValue exactly once: GroupMailAddresses encodes each value while joining, so
 * MailtoAddress only adds its prefix. A homepage is checked for its scheme instead and keeps its
 * text.
 */
#include "contacts/window/card_messaging.h"

#include "app/common_helpers.h"
#include "contacts/window/card_manager_model.h"
#include "platform/codepage/codepage.h"

namespace {

constexpr std::array<int, 7> kBatchDialFields{kFieldMobile1,   kFieldMobile2, kFieldOffice1, kFieldOffice2,
                                              kFieldExtension, kFieldFax,     kFieldHome};

// Widens char by char without a code page, which is right only for ASCII text such as digits.
std::wstring Widen(const std::string& number) { return std::wstring(number.begin(), number.end()); }

// Locale-free ASCII classes: a value's bytes never count as letters of some 8-bit code page.
bool AsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool AsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The prefix must be given in lower case, since only the text is folded. Folding is limited to
// letters because setting bit 0x20 on other characters could create false matches: 0x1A would
// become ':'.
bool StartsWithNoCase(const std::wstring& text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if ((AsciiAlpha(text[i]) ? (text[i] | 0x20) : text[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

// There is no fallback to another field: an index of 7 becomes 0, and the Mobile1 number is
// returned even when it is empty.
std::string DefaultSmsNumber(CardInfo& card, bool& indexReset) {
  indexReset = card.smsRecvIndex < 0 || card.smsRecvIndex >= static_cast<int32_t>(kSmsIndexFields.size());
  if (indexReset) card.smsRecvIndex = 0;
  return card.Number(kSmsIndexFields[static_cast<size_t>(card.smsRecvIndex)]);
}

std::string WithAreaCode(const std::string& number, const std::string& areaCode) {
  // The empty test must come first, as front() needs a character. With area code "021", "12345678"
  // becomes "02112345678", while the nine characters of "123456789" stay as they are.
  if (number.empty() || number.front() == '0' || number.size() > 8) return number;
  return areaCode + number;
}

std::wstring SingleSmsRecipient(const std::wstring& name, const std::wstring& number) {
  return name + L"(" + number + L");";
}

std::wstring GroupSmsRecipients(const CardList& cards, const std::string& areaCode,
                                const std::function<void(CardInfo&)>& onIndexReset) {
  std::wstring recipients;
  for (CardInfo* card : cards) {
    if (!card) continue;
    bool reset = false;
    const std::string number = WithAreaCode(DefaultSmsNumber(*card, reset), areaCode);
    // Reported before the empty-number test, so a corrected index reaches the caller even when the
    // card adds no recipient.
    if (reset && onIndexReset) onIndexReset(*card);
    // An entry without a number would reach the composer as a recipient it cannot send to.
    if (number.empty()) continue;
    recipients += FormatNameWithNumber(card->name, Widen(number)) + L";";
  }
  return recipients;
}

std::wstring EncodeLinkValue(const std::wstring& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string bytes = platform::codepage::ToNarrow(value, platform::codepage::kUtf8);
  std::wstring encoded;
  // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 as an index into kHex.
  // "a;b" becomes "a%3Bb", and U+00E9, two bytes in UTF-8, becomes "%C3%A9".
  for (unsigned char c : bytes) {
    if (AsciiAlpha(c) || AsciiDigit(c) || c == '@' || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<wchar_t>(c);
    } else {
      encoded += L'%';
      encoded += static_cast<wchar_t>(kHex[c >> 4]);
      encoded += static_cast<wchar_t>(kHex[c & 15]);
    }
  }
  return encoded;
}

// A ";" inside a value is encoded, so the literal ones in the result are just the separators added
// here. Encoding the finished list again would destroy them and turn each "%" into "%25".
std::wstring GroupMailAddresses(const CardList& cards, bool messengerIds, bool email) {
  std::wstring addresses;
  for (const CardInfo* card : cards) {
    if (!card) continue;
    if (messengerIds && !card->Text(kFieldMsn).empty()) addresses += EncodeLinkValue(card->Text(kFieldMsn)) + L";";
    if (email && !card->Text(kFieldEmail).empty()) addresses += EncodeLinkValue(card->Text(kFieldEmail)) + L";";
  }
  return addresses;
}

std::wstring MailtoAddress(const std::wstring& addresses) { return L"mailto:" + addresses; }

std::wstring MessengerChatAddress(const std::wstring& address) {
  return L"msnim:chat?contact=" + EncodeLinkValue(address);
}

// The title is encoded too, because an "&" in it would otherwise begin another parameter.
std::wstring QqChatAddress(const std::wstring& qq, const std::wstring& windowTitle) {
  return L"tencent://message/?uin=" + EncodeLinkValue(qq) + L"&site=" + EncodeLinkValue(windowTitle);
}

std::wstring SkypeCallAddress(const std::wstring& id) { return L"skype:" + EncodeLinkValue(id) + L"?call"; }

std::wstring CalltoAddress(const std::wstring& id) { return L"callto:" + EncodeLinkValue(id); }

std::optional<std::wstring> HomepageAddress(const std::wstring& text) {
  if (text.empty()) return std::nullopt;
  if (StartsWithNoCase(text, L"http://") || StartsWithNoCase(text, L"https://")) return text;
  // A scheme is letters (and "+.-") up to a colon that no port number follows; "host:8080/" is a
  // host with its port.
  const size_t colon = text.find(L':');
  if (colon != std::wstring::npos && colon > 0) {
    bool scheme = AsciiAlpha(text[0]);
    for (size_t i = 1; scheme && i < colon; ++i)
      scheme = AsciiAlpha(text[i]) || AsciiDigit(text[i]) || text[i] == L'+' || text[i] == L'.' || text[i] == L'-';
    const bool port = colon + 1 < text.size() && AsciiDigit(text[colon + 1]);
    if (scheme && !port) return std::nullopt;
  }
  return L"http://" + text;
}

// Numbers are not compared with each other, so one stored in two fields or on two cards is listed
// twice.
std::vector<CardDialNumber> BatchDialNumbers(const CardList& cards) {
  std::vector<CardDialNumber> numbers;
  for (const CardInfo* card : cards) {
    if (!card) continue;
    for (int field : kBatchDialFields)
      if (!card->Number(field).empty()) numbers.push_back({card->cardId, card->name, card->Number(field)});
  }
  return numbers;
}

DetailClick ClassifyDetailClick(const CardInfo* card, int list, int row, int column, bool smsModuleOn,
                                uint32_t insideLength) {
  DetailClick click;
  if (!card || list < 0 || list > 1 || row < 0 || row >= CardManagerModel::kDetailRows) return click;
  const int item = row + CardManagerModel::kDetailRows * list;
  // The second list fills only five of its six rows: list 1, row 2 is item 8, the fax number, but
  // row 5 gives 11, past the last index 10.
  if (item >= CardManagerModel::kDetailItems) return click;
  click.field = CardManagerModel::kDetailFields[static_cast<size_t>(item)];
  click.value = card->GetField(click.field);
  // From here on the field is already set, so callers must test the action, not the field, to know
  // whether there is something to do.
  if (click.value.empty()) return click;
  switch (click.field) {
    case kFieldMsn:
      click.action = DetailAction::kMessenger;
      break;
    case kFieldQq:
      click.action = DetailAction::kQq;
      break;
    case kFieldSkype:
      click.action = DetailAction::kSkype;
      break;
    case kFieldEmail:
      click.action = DetailAction::kMail;
      break;
    case kFieldHomepage:
      click.action = DetailAction::kHomepage;
      break;
    default:
      // The length test is strict: with insideLength 4, "8001" gets no SMS but "80012" can. Any
      // other column leaves the action at kNone.
      if (!IsNumberField(click.field)) break;
      if (column == 0 || column == 1)
        click.action = DetailAction::kDial;
      else if (column == 2 && click.field != kFieldExtension && smsModuleOn && click.value.size() > insideLength)
        click.action = DetailAction::kSms;
      break;
  }
  return click;
}
