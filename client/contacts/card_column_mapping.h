#pragma once
// Which column of a CSV file fills which card field: the proposal the column-mapping dialog of the
// card import starts from, the texts of its rows and of its column chooser, and the settings the
// dialog hands back to the import.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/message_box.h"
#include "contacts/card_info.h"

// For each card field 0-19 the file column (0 = first) that fills it, or -1.
using CardColumnMap = std::array<int, kCardFieldCount>;

// One pair of the keyword table: a header holding the keyword (mode 1) or equal to it (mode 0),
// both without regard to case, fills the field.
struct CardFieldKeyword {
  std::wstring_view keyword;
  int field;
};
inline constexpr int kKeywordMatchEqual = 0;
inline constexpr int kKeywordMatchContains = 1;
// The keyword table in matching order, and its mode.
const std::vector<CardFieldKeyword>& CardFieldKeywords();
int CardFieldKeywordMode();

// The proposal: first every header that equals a field's caption (kind 0 of the interface
// language; a later header replaces an earlier one), where a header "Post code" (both post codes'
// caption in English backups of earlier versions) fills the company post code and the next one
// the home post code; then the keyword table for the fields still without a column, over the
// columns neither used nor empty, headers taken without their spaces.
// emptyColumns has one entry per header column (true: empty in every data record).
CardColumnMap ProposeColumnMapping(const std::vector<std::wstring>& header, const std::vector<bool>& emptyColumns,
                                   const CardFieldNameTable& captions);
CardColumnMap ProposeColumnMapping(const std::vector<std::wstring>& header, const std::vector<bool>& emptyColumns);

// A header or value longer than this is shown by its start and an ellipsis.
inline constexpr std::size_t kShownColumnTextChars = 48;

// A row of the dialog's list: " 1. Name" (field + 1, caption).
std::wstring CardFieldRowText(int field, const CardFieldNameTable& captions);
// What a field's row shows of its column: "<None>", or the header followed by " (value)" when the
// first record has a non-empty value there; each cut to kShownColumnTextChars.
std::wstring ColumnAssignmentText(int column, const std::vector<std::wstring>& header,
                                  const std::vector<std::wstring>& firstRecord);

// An entry of the column chooser and the column it stands for (-1: none).
struct ColumnChoice {
  std::wstring text;
  int column = -1;
  bool operator==(const ColumnChoice&) const = default;
};
// "  1. <None>", then "  2. Header (value)" for every column that is not empty (cut as above).
std::vector<ColumnChoice> ColumnChoices(const std::vector<std::wstring>& header,
                                        const std::vector<std::wstring>& firstRecord,
                                        const std::vector<bool>& emptyColumns);

// What the import asks the column-mapping dialog.
struct CardMappingRequest {
  int32_t proposedCategory = 0;
  bool backup = false;
  std::vector<std::wstring> header;
  std::vector<std::wstring> firstRecord;  // leading white space removed
  std::vector<bool> emptyColumns;
};

// What the dialog answers on OK.
struct CardImportSettings {
  CardColumnMap columnOfField{};
  bool appendUnmapped = true;  // off for a card backup
  bool oneCategory = false;    // a backup's own categories are ignored
  CardType cardType = kCardNormal;
  int32_t targetCategory = 0;
};

// The dialog's state when it opens: the proposal, the type normal, the proposed category, unmapped
// columns appended to the memo unless the file is a backup.
CardImportSettings InitialImportSettings(const CardMappingRequest& request, const CardFieldNameTable& captions);

// The column-mapping dialog as the import sees it; the contacts window plugs in the real one.
class ICardMappingPrompt {
 public:
  virtual ~ICardMappingPrompt() = default;
  // Modal. The settings, or nothing when the user cancelled. The dialog never answers without a
  // column for the name.
  virtual std::optional<CardImportSettings> AskMapping(const CardMappingRequest& request, PromptParent parent) = 0;
};
