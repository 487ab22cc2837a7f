/*
 * Matches the columns of a table being imported to card fields and builds the texts that show
 * fields, columns and choices. The proposal runs in two passes over one map and one list of used
 * columns: headers equal to a caption first, then keywords for the fields still without a column.
 * The exact pass has to come first, because a broad keyword could otherwise take a column that a
 * caption names. Columns are zero-based header indexes throughout, and -1 means no column.
 */
#include "contacts/card_column_mapping.h"

#include <boost/format.hpp>

#include <cwctype>

#include "app/language.h"

namespace {

wchar_t Upper(wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }

// Sizes can be compared first because Upper turns one character into exactly one.
bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// An empty keyword is found in any text, even an empty one, so the keyword table must not hold
// one.
bool ContainsNoCase(std::wstring_view text, std::wstring_view keyword) {
  if (keyword.size() > text.size()) return false;
  for (std::size_t start = 0; start + keyword.size() <= text.size(); ++start)
    if (EqualNoCase(text.substr(start, keyword.size()), keyword)) return true;
  return false;
}

// Removes only the plain space, not tabs or the wide ideographic space. Keywords are not stripped,
// so one written with a plain space would never match a stripped header.
std::wstring WithoutSpaces(std::wstring text) {
  std::erase(text, L' ');
  return text;
}

// The caption an English backup of an earlier version gave both post codes.
constexpr std::wstring_view kOldPostCodeCaption = L"Post code";

// A column past the end of the list counts as filled, so a short or empty list is accepted.
bool IsEmptyColumn(const std::vector<bool>& emptyColumns, std::size_t column) {
  return column < emptyColumns.size() && emptyColumns[column];
}

// What the dialog shows of a header or a value: its start, enough to know the column by.
std::wstring Shown(const std::wstring& text) {
  // A cut text is one character longer than the limit, because of the ellipsis.
  if (text.size() <= kShownColumnTextChars) return text;
  return text.substr(0, kShownColumnTextChars) + L"\u2026";
}

// The first record may have fewer values than the header has columns; a missing or empty value
// gives no suffix.
std::wstring ValueSuffix(int column, const std::vector<std::wstring>& firstRecord) {
  if (column < 0 || static_cast<std::size_t>(column) >= firstRecord.size()) return {};
  const std::wstring& value = firstRecord[static_cast<std::size_t>(column)];
  return value.empty() ? std::wstring() : (boost::wformat(L" (%1%)") % Shown(value)).str();
}

}  // namespace

// Order decides, so specific words stand before broad ones: "住宅地址邮政编码" (18) must come before "住宅"
// (17), which it contains. A keyword repeated with different fields spreads similar columns: with
// "手机" and "手机2", field 1 takes the first and field 2 the second. Field numbers index the map
// directly and must stay below kCardFieldCount.
const std::vector<CardFieldKeyword>& CardFieldKeywords() {
  // Headers of the address books' own exports; an earlier pair wins over a later one.
  // clang-format off
  static const std::vector<CardFieldKeyword> table = {
    {L"中文称谓", 0},
    {L"英文称谓", 0},
    {L"稱謂", 0},
    {L"頭銜", 0},
    {L"姓名", 0},
    {L"姓氏", 0},
    {L"名字", 0},
    {L"昵称", 0},
    {L"ceil", 1},
    {L"ceil", 2},
    {L"mobile", 1},
    {L"mobile", 2},
    {L"手机", 1},
    {L"手机", 2},
    {L"移动", 1},
    {L"移动", 2},
    {L"行動電話", 1},
    {L"行動電話", 2},
    {L"無線電話", 1},
    {L"無線電話", 2},
    {L"office", 3},
    {L"office", 4},
    {L"公司电话", 3},
    {L"公司电话", 4},
    {L"业务电话", 3},
    {L"业务电话", 4},
    {L"商务电话", 3},
    {L"商务电话", 4},
    {L"商務電話", 3},
    {L"商務電話", 4},
    {L"直拨", 3},
    {L"直拨", 4},
    {L"無線電話", 5},
    {L"無線電話", 5},
    {L"内线", 5},
    {L"ext", 5},
    {L"分机", 5},
    {L"业务传真", 6},
    {L"商务传真", 6},
    {L"商務傳真", 6},
    {L"传真", 6},
    {L"Fax", 6},
    {L"家庭电话", 7},
    {L"住家電話", 7},
    {L"宅电", 7},
    {L"家庭", 7},
    {L"hotmail", 8},
    {L"msn", 8},
    {L"qq号码", 9},
    {L"qq", 9},
    {L"电子邮件", 11},
    {L"電子郵件", 11},
    {L"电邮", 11},
    {L"電郵", 11},
    {L"mail", 11},
    {L"邮箱", 11},
    {L"业务网页", 12},
    {L"网页", 12},
    {L"網頁", 12},
    {L"page", 12},
    {L"web", 12},
    {L"url", 12},
    {L"住宅地址邮政编码", 18},
    {L"住家-郵遞區號", 18},
    {L"住宅", 17},
    {L"住址", 17},
    {L"住家", 17},
    {L"主页", 12},
    {L"单位", 13},
    {L"办公地点", 13},
    {L"comp", 13},
    {L"公司", 13},
    {L"辦公室", 13},
    {L"職稱", 14},
    {L"职务", 14},
    {L"职位", 14},
    {L"商务地址", 15},
    {L"商務-街", 15},
    {L"地址", 15},
    {L"办公所在", 15},
    {L"商务地址邮政编码", 16},
    {L"商务-郵遞區號", 16},
    {L"邮政编码", 16},
    {L"郵遞區號", 16},
    {L"邮编", 16},
    {L"memo", 19},
    {L"备注", 19},
    {L"附注", 19},
    {L"电话", 3},
    {L"电话", 4},
    {L"电话", 1},
    {L"电话", 2},
    {L"電話", 3},
    {L"電話", 4},
    {L"電話", 1},
    {L"電話", 2},
    {L"name", 0},
    {L"姓", 0},
    {L"名", 0},
  };
  // clang-format on
  return table;
}

int CardFieldKeywordMode() { return kKeywordMatchContains; }

CardColumnMap ProposeColumnMapping(const std::vector<std::wstring>& header, const std::vector<bool>& emptyColumns,
                                   const CardFieldNameTable& captions) {
  CardColumnMap columnOf;
  columnOf.fill(-1);
  std::vector<bool> used(header.size(), false);
  // This pass does not look at emptyColumns: a header equal to a caption maps its column even when
  // that is empty. When two headers equal the same caption, the later one gets the field and the
  // earlier stays used, so no keyword can claim it.
  for (std::size_t c = 0; c < header.size(); ++c) {
    for (int f = 0; f < kCardFieldCount; ++f) {
      if (!EqualNoCase(header[c], captions[static_cast<std::size_t>(f)])) continue;
      columnOf[static_cast<std::size_t>(f)] = static_cast<int>(c);
      used[c] = true;
      break;
    }
    // With "Post code" in columns 5 and 9 and neither field filled yet, the company gets 5 and the
    // home 9. A third such column stays unused and goes on to the keywords.
    if (used[c] || !EqualNoCase(header[c], kOldPostCodeCaption)) continue;
    // Backups of earlier versions captioned both post codes alike, the company's first.
    for (const int f : {kFieldCompanyPostcode, kFieldHomePostcode}) {
      if (columnOf[static_cast<std::size_t>(f)] >= 0) continue;
      columnOf[static_cast<std::size_t>(f)] = static_cast<int>(c);
      used[c] = true;
      break;
    }
  }
  // Keeps the header's indexes, so a position here is also the column number. Without spaces, "手
  // 机" still matches "手机".
  std::vector<std::wstring> compact;
  compact.reserve(header.size());
  for (const std::wstring& text : header) compact.push_back(WithoutSpaces(text));
  const bool contains = CardFieldKeywordMode() == kKeywordMatchContains;
  for (const CardFieldKeyword& pair : CardFieldKeywords()) {
    // A reference into the map, so the assignment below fills the field and later pairs for it are
    // passed over.
    int& column = columnOf[static_cast<std::size_t>(pair.field)];
    if (column >= 0) continue;
    for (std::size_t c = 0; c < compact.size(); ++c) {
      if (used[c] || IsEmptyColumn(emptyColumns, c)) continue;
      if (contains ? ContainsNoCase(compact[c], pair.keyword) : EqualNoCase(compact[c], pair.keyword)) {
        column = static_cast<int>(c);
        used[c] = true;
        break;
      }
    }
  }
  return columnOf;
}

CardColumnMap ProposeColumnMapping(const std::vector<std::wstring>& header, const std::vector<bool>& emptyColumns) {
  return ProposeColumnMapping(header, emptyColumns, *GetCardFieldNames(0));
}

// Numbers start at 1 and are padded to two places: field 0 gives " 1. " and its caption.
std::wstring CardFieldRowText(int field, const CardFieldNameTable& captions) {
  if (field < 0 || field >= kCardFieldCount) return {};
  return (boost::wformat(L"%1$2d. %2%") % (field + 1) % std::wstring(captions[static_cast<std::size_t>(field)])).str();
}

std::wstring ColumnAssignmentText(int column, const std::vector<std::wstring>& header,
                                  const std::vector<std::wstring>& firstRecord) {
  if (column < 0 || static_cast<std::size_t>(column) >= header.size()) return Translate("<None>");
  return Shown(header[static_cast<std::size_t>(column)]) + ValueSuffix(column, firstRecord);
}

// Number 1 is the entry for no column, so column c is shown as c + 2. Empty columns are left out
// without renumbering: with column 1 of three empty, the list reads 1, 2, 4. Each choice carries
// its real column, so its position in the list must not be used as one.
std::vector<ColumnChoice> ColumnChoices(const std::vector<std::wstring>& header,
                                        const std::vector<std::wstring>& firstRecord,
                                        const std::vector<bool>& emptyColumns) {
  std::vector<ColumnChoice> choices;
  choices.push_back({L"  1. " + Translate("<None>"), -1});
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (IsEmptyColumn(emptyColumns, c)) continue;
    const int column = static_cast<int>(c);
    std::wstring text = (boost::wformat(L"%1$3d. %2%") % (column + 2) % Shown(header[c])).str();
    choices.push_back({text + ValueSuffix(column, firstRecord), column});
  }
  return choices;
}

// Fields for which nothing was found keep -1, which ColumnAssignmentText shows as "<None>".
CardImportSettings InitialImportSettings(const CardMappingRequest& request, const CardFieldNameTable& captions) {
  CardImportSettings settings;
  settings.columnOfField = ProposeColumnMapping(request.header, request.emptyColumns, captions);
  settings.appendUnmapped = !request.backup;
  settings.targetCategory = request.proposedCategory;
  return settings;
}
