/*
 * Passes the call log's questions about cards to one registered provider, held in g_cards, and
 * keeps the keyword search behind a private type. With no provider set, lookups give null, ids
 * give 0 and texts come back empty, so callers need no check of their own.
 */
#include "media/records/call_log_cards.h"

#include "app/keyword_matcher.h"

namespace {

const ICallLogCards* g_cards = nullptr;

}  // namespace

namespace call_log_cards {

// Only the pointer is kept, so the caller must keep the object alive while it is set; the returned
// one lets the earlier state be put back.
const ICallLogCards* SetCards(const ICallLogCards* cards) {
  const ICallLogCards* previous = g_cards;
  g_cards = cards;
  return previous;
}

const ICallLogCards* Cards() { return g_cards; }

CardInfo* FindById(int32_t id) { return id == 0 || !g_cards ? nullptr : g_cards->FindById(id); }
CardInfo* FindByNumber(const std::string& number) { return g_cards ? g_cards->FindByNumber(number) : nullptr; }
// The three below are asked only of a card that a lookup found.
int32_t IdOf(const CardInfo& card) { return g_cards ? g_cards->IdOf(card) : 0; }
std::wstring NameOf(const CardInfo& card) { return g_cards ? g_cards->NameOf(card) : std::wstring(); }
std::wstring CompanyOf(const CardInfo& card) { return g_cards ? g_cards->CompanyOf(card) : std::wstring(); }
std::wstring FieldCaption(const CardInfo& card, const std::string& number) {
  return g_cards ? g_cards->FieldCaption(card, number) : std::wstring();
}

}  // namespace call_log_cards

struct CallLogKeyword::Matcher {
  explicit Matcher(const std::wstring& keyword) : matcher(keyword) {}
  KeywordMatcher matcher;
};

CallLogKeyword::CallLogKeyword(const std::wstring& keyword) : matcher_(std::make_unique<Matcher>(keyword)) {}

CallLogKeyword::~CallLogKeyword() = default;

bool CallLogKeyword::Match(const std::wstring& text) const { return matcher_->matcher.Match(text); }
