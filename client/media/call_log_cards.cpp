/*
 * Gives the call log its view of contact cards: lookups go to a replaceable store, or to the
 * program's card manager while none is set, and keyword matching sits behind a private type.
 */
#include "media/call_log_cards.h"

#include "contacts/card_info.h"
#include "contacts/card_manager.h"
#include "contacts/keyword_matcher.h"

namespace {

CardManager* g_store = nullptr;

const CardManager& Store() { return g_store ? *g_store : GetCardManager(); }

}  // namespace

namespace call_log_cards {

// The store is borrowed, not owned; the returned previous pointer lets a caller restore it
// afterwards.
CardManager* SetCardStore(CardManager* store) {
  CardManager* previous = g_store;
  g_store = store;
  return previous;
}

// Id 0 stands for no card and never reaches the store.
CardInfo* FindById(int32_t id) { return id == 0 ? nullptr : Store().FindById(static_cast<uint32_t>(id)); }

CardInfo* FindByNumber(const std::string& number) { return Store().FindByNumber(number); }

int32_t IdOf(const CardInfo& card) { return static_cast<int32_t>(card.cardId); }

std::wstring NameOf(const CardInfo& card) { return card.name; }

std::wstring CompanyOf(const CardInfo& card) { return card.Text(kFieldCompany); }

std::wstring FieldCaption(const CardInfo& card, const std::string& number) {
  const CardField field = card.FindField(number);
  const CardFieldNameTable* captions = GetCardFieldNames(1);
  // A number found in no field, a missing name table or an index past its end gives an empty
  // caption.
  if (field == kNoCardField || !captions || field >= captions->size()) return {};
  return std::wstring((*captions)[field]);
}

}  // namespace call_log_cards

struct CallLogKeyword::Matcher {
  explicit Matcher(const std::wstring& keyword) : matcher(keyword) {}
  KeywordMatcher matcher;
};

CallLogKeyword::CallLogKeyword(const std::wstring& keyword) : matcher_(std::make_unique<Matcher>(keyword)) {}

CallLogKeyword::~CallLogKeyword() = default;

bool CallLogKeyword::Match(const std::wstring& text) const { return matcher_->matcher.Match(text); }
