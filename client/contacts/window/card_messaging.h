#pragma once
// The texts behind the contacts window's outgoing actions: SMS recipients, mail address lists,
// the addresses of the detail pane's links, the numbers a batch dial over cards calls, and what a
// click on the detail pane means. No widgets and no side effects beyond the card handed in.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contacts/card_info.h"

// The fields a card's SMS index (0-4) chooses among.
inline constexpr std::array<int, 5> kSmsIndexFields{kFieldMobile1, kFieldMobile2, kFieldOffice1, kFieldOffice2,
                                                    kFieldHome};

// The card's default SMS number. An index outside 0-4 is set to 0 first and indexReset tells so
// (the caller saves the card).
std::string DefaultSmsNumber(CardInfo& card, bool& indexReset);

// A number of at most 8 characters that does not begin with "0" gets the area code in front; an
// empty number stays empty.
std::string WithAreaCode(const std::string& number, const std::string& areaCode);

// One recipient entry: "name(number);".
std::wstring SingleSmsRecipient(const std::wstring& name, const std::wstring& number);

// One entry per card, "name(number);" (the number alone when the name is empty), of each card's
// default SMS number with the area code rule. A card without such a number adds nothing.
// onIndexReset is called for each card whose index was reset.
std::wstring GroupSmsRecipients(const CardList& cards, const std::string& areaCode,
                                const std::function<void(CardInfo&)>& onIndexReset);

// A card value made safe inside an address: letters, digits and "@.-_" stay, every other byte of
// its UTF-8 form is percent-encoded, so a value can add no parameter and no further address.
std::wstring EncodeLinkValue(const std::wstring& value);

// Each card's messenger address and then its e-mail address, each encoded and followed by ";",
// each only when asked for and set.
std::wstring GroupMailAddresses(const CardList& cards, bool messengerIds, bool email);
// "mailto:" and the addresses.
std::wstring MailtoAddress(const std::wstring& addresses);

// The links of the detail pane, with the values encoded.
std::wstring MessengerChatAddress(const std::wstring& address);
std::wstring QqChatAddress(const std::wstring& qq, const std::wstring& windowTitle);
std::wstring SkypeCallAddress(const std::wstring& id);
std::wstring CalltoAddress(const std::wstring& id);
// The homepage as it is opened: "http://" put before a text without a scheme; nullopt for any
// scheme but http and https, and for an empty text.
std::optional<std::wstring> HomepageAddress(const std::wstring& text);

// One number of a batch dial over cards.
struct CardDialNumber {
  uint32_t cardId = 0;
  std::wstring name;
  std::string number;
  bool operator==(const CardDialNumber&) const = default;
};
// Every non-empty number of each card in turn, in the order Mobile1, Mobile2, Office1, Office2,
// Ext., Fax, Home.
std::vector<CardDialNumber> BatchDialNumbers(const CardList& cards);

// What a click on the detail pane asks for.
enum class DetailAction { kNone, kMessenger, kQq, kSkype, kMail, kHomepage, kDial, kSms };
struct DetailClick {
  DetailAction action = DetailAction::kNone;
  int field = -1;
  std::wstring value;
};
// The detail pane's click at (list, row, column): the item row + 6 x list, its field's value.
// Column 0 and 1 of a number dial; column 2 (the SMS mark) of a number but Ext. sends an SMS when
// the number is longer than insideLength and the SMS module is on. Nothing without a card, outside
// the eleven items or with an empty value.
DetailClick ClassifyDetailClick(const CardInfo* card, int list, int row, int column, bool smsModuleOn,
                                uint32_t insideLength);
