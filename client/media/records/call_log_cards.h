#pragma once
// What the call log asks of the card store and of its keyword search, in one place.
#include <cstdint>
#include <memory>
#include <string>

#include "media/records/call_register.h"

class CardInfo;

// The cards as the call log asks them; the contacts give it (the call log stands below them).
class ICallLogCards {
 public:
  virtual CardInfo* FindById(int32_t id) const = 0;
  virtual CardInfo* FindByNumber(const std::string& number) const = 0;
  virtual int32_t IdOf(const CardInfo& card) const = 0;
  virtual std::wstring NameOf(const CardInfo& card) const = 0;
  virtual std::wstring CompanyOf(const CardInfo& card) const = 0;
  virtual std::wstring FieldCaption(const CardInfo& card, const std::string& number) const = 0;

 protected:
  ~ICallLogCards() = default;
};

namespace call_log_cards {

// The cards the call log asks; null: none (nothing is found). Returns the previous ones.
const ICallLogCards* SetCards(const ICallLogCards* cards);
const ICallLogCards* Cards();

// The card with the id unless it is removed; null for none.
CardInfo* FindById(int32_t id);
// The card holding the number (narrow, ANSI); null for none.
CardInfo* FindByNumber(const std::string& number);
int32_t IdOf(const CardInfo& card);
std::wstring NameOf(const CardInfo& card);
std::wstring CompanyOf(const CardInfo& card);
// The short caption of the card field that holds the number; empty when no field holds it.
std::wstring FieldCaption(const CardInfo& card, const std::string& number);

}  // namespace call_log_cards

// A keyword of the call-log search: an empty keyword matches everything, otherwise a
// case-insensitive occurrence or, for a keyword of letters, the pinyin initials of Chinese text.
class CallLogKeyword {
 public:
  explicit CallLogKeyword(const std::wstring& keyword);
  ~CallLogKeyword();
  CallLogKeyword(const CallLogKeyword&) = delete;
  CallLogKeyword& operator=(const CallLogKeyword&) = delete;

  // By the field, with the entry's card: All tries the card's name, then the number, then the
  // card's company; FullName and Company need a card.
  bool MatchesEntry(const CallRegister& entry, CallRegisterSearchField field) const;

 private:
  bool Match(const std::wstring& text) const;

  struct Matcher;
  std::unique_ptr<Matcher> matcher_;
};
