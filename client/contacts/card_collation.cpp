// Card names in the collation order of the user-interface language, through ICU's collator (the
// process locale's order knows nothing of pinyin or strokes).
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <utility>

#include "app/language.h"
#include "contacts/card_manager.h"

namespace {

// zh_CN: pinyin, Chinese before Latin; zh_TW: stroke order; anything else: Latin first, then
// Chinese in pinyin order.
const char* CollationLocale(const std::string& catalogLanguage) {
  if (catalogLanguage == "zh_CN") return "zh_CN";
  if (catalogLanguage == "zh_TW") return "zh_TW@collation=stroke";
  return "zh@colReorder=latn-hani";
}

icu::UnicodeString ToIcu(const std::wstring& text) {
  static_assert(sizeof(wchar_t) == sizeof(UChar32));
  return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                       static_cast<int32_t>(text.size()));
}

}  // namespace

struct CardNameCollator::Impl {
  std::unique_ptr<icu::Collator> collator;
};

CardNameCollator::CardNameCollator(const std::string& catalogLanguage) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  impl_->collator.reset(icu::Collator::createInstance(icu::Locale(CollationLocale(catalogLanguage)), status));
  if (U_FAILURE(status)) impl_->collator.reset();
}

CardNameCollator::~CardNameCollator() = default;

std::string CardNameCollator::SortKey(const std::wstring& name) const {
  if (!impl_->collator) {
    // Without a collator, code point order.
    std::string key;
    for (wchar_t c : name)
      for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>(static_cast<uint32_t>(c) >> shift));
    return key;
  }
  const icu::UnicodeString text = ToIcu(name);
  std::string key(64, '\0');
  int32_t length = impl_->collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  if (length > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(length));
    length = impl_->collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
  }
  key.resize(static_cast<std::size_t>(std::max(length, 0)));
  return key;
}

int CardNameCollator::Compare(const std::wstring& a, const std::wstring& b) const {
  if (impl_->collator) {
    UErrorCode status = U_ZERO_ERROR;
    auto result = impl_->collator->compare(ToIcu(a), ToIcu(b), status);
    if (U_SUCCESS(status)) return static_cast<int>(result);
  }
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

void CardNameCollator::Sort(CardList& list) const {
  // One key per card: comparing keys is far cheaper than collating the names at every step.
  std::vector<std::pair<std::string, CardInfo*>> keyed;
  keyed.reserve(list.size());
  for (CardInfo* card : list) keyed.emplace_back(SortKey(card->name), card);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) list[i] = keyed[i].second;
}

void SortCardsByName(CardList& list) {
  static const CardNameCollator collator(GetLanguageManager().CatalogLanguage());
  collator.Sort(list);
}
