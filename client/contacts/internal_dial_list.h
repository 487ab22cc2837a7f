#pragma once
// The internal dial list: which cards it shows for a search text and which number its OK dials.
#include <optional>
#include <string>
#include <vector>

#include "contacts/card_info.h"

class CardClassManager;
class CardManager;

// White space (of the process locale) removed from both ends.
std::wstring TrimmedText(const std::wstring& text);

struct InternalDialRow {
  CardInfo* card = nullptr;
  std::wstring name;       // as stored
  std::wstring extension;  // widened from the ANSI code page
};

// The search's matches (every card of every category, Trash left out, for an empty text), keeping
// only cards with a name that is not blank and an extension.
std::vector<InternalDialRow> InternalDialRows(const std::wstring& searchText, const CardManager& cards,
                                              const CardClassManager& classes);

// What OK dials: the selected row's extension, else the search text, as an upper-case ANSI
// number (empty: nothing to dial).
std::string InternalDialNumber(const std::optional<std::wstring>& selectedExtension, const std::wstring& searchText);
