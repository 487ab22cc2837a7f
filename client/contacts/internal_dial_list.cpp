/*
 * Finds the cards that can be dialled internally for a search text, then turns the selected row or
 * the typed text into a number.
 */
#include "contacts/internal_dial_list.h"

#include <cwctype>

#include "app/phone_text.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"

std::wstring TrimmedText(const std::wstring& text) {
  // The second loop stops at first, so a text made of white space alone ends with both equal and
  // gives an empty string.
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && std::iswspace(static_cast<wint_t>(text[first]))) ++first;
  while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

std::vector<InternalDialRow> InternalDialRows(const std::wstring& searchText, const CardManager& cards,
                                              const CardClassManager& classes) {
  CardList found;
  if (!searchText.empty())
    cards.Search(found, searchText);
  else
    classes.GetCardsOfClass(kClassRoot, found, true, false);
  std::vector<InternalDialRow> rows;
  for (CardInfo* card : found) {
    // The blank test uses a trimmed copy; the row below still gets the name with its spaces.
    if (card == nullptr || TrimmedText(card->name).empty()) continue;
    std::wstring extension = card->GetField(kFieldExtension);
    if (extension.empty()) continue;
    rows.push_back({card, card->name, std::move(extension)});
  }
  return rows;
}

// A selected extension wins even when empty.
std::string InternalDialNumber(const std::optional<std::wstring>& selectedExtension, const std::wstring& searchText) {
  std::string number;
  AssignUpperAnsi(number, selectedExtension ? *selectedExtension : searchText);
  return number;
}
