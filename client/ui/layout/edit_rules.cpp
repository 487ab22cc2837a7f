#include "ui/layout/edit_rules.h"

#include "app/paths.h"
#include "app/phone_text.h"

namespace edit_rules {

const std::vector<FullWidthRow>& FullWidthTable() {
  static const std::vector<FullWidthRow> table = {
      {L'\xFF11', L'1'}, {L'\xFF12', L'2'}, {L'\xFF13', L'3'}, {L'\xFF14', L'4'}, {L'\xFF15', L'5'},
      {L'\xFF16', L'6'}, {L'\xFF17', L'7'}, {L'\xFF18', L'8'}, {L'\xFF19', L'9'}, {L'\xFF10', L'0'},
      {L'\xFF03', L'#'}, {L'\xFF0A', L'*'}, {L'\x00D7', L'*'}, {L'\xFF50', L'p'}, {L'\xFF30', L'p'},
      {L'?', L'?'},      {L'\xFF1F', L'?'}, {L':', L':'},      {L'\xFF1A', L':'}, {L'*', L'*'},
      {L'"', L'"'},      {L'\x201C', L'"'}, {L'/', L'/'},      {L'\x3001', L'/'}, {L'\\', L'\\'},
      // The vertical line is there twice; the first row answers.
      {L'|', L'|'},      {L'|', L'|'},      {L'\x300A', L'<'}, {L'\x300B', L'>'},
  };
  return table;
}

wchar_t FullWidthToAscii(wchar_t typed) {
  for (const FullWidthRow& row : FullWidthTable())
    if (row.typed == typed) return row.stored;
  return typed;
}

std::wstring CharSetCharacters(int kind) {
  switch (kind) {
    case kCharSetDigits: return L"0123456789";
    case kCharSetDial: return GetDialableChars(false);
    case kCharSetDialExtended: return GetDialableChars(true);
    case kCharSetFileNameInvalid: return InvalidFileNameChars();
    default: return {};
  }
}

CharFilter::CharFilter() : allowed_(GetDialableChars(false)) {}

void CharFilter::SetCharSet(int kind, bool allowed) {
  if (defaultSet_) {
    allowed_.clear();
    forbidden_.clear();
    defaultSet_ = false;
  }
  (allowed ? allowed_ : forbidden_) += CharSetCharacters(kind);
}

bool CharFilter::IsCharAllowed(wchar_t ch) const {
  if (!allowed_.empty()) return allowed_.find(ch) != std::wstring::npos;
  return forbidden_.find(ch) == std::wstring::npos;
}

std::wstring CharFilter::FilterText(const std::wstring& text) const {
  std::wstring kept;
  kept.reserve(text.size());
  for (wchar_t ch : text)
    if (IsCharAllowed(ch)) kept += ch;
  return kept;
}

std::wstring FilterChange(const CharFilter& filter, const std::wstring& before, const std::wstring& after) {
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  return after.substr(0, prefix) + filter.FilterText(after.substr(prefix, after.size() - prefix - suffix)) +
         after.substr(after.size() - suffix);
}

bool SwallowsKeyDown(bool appendOnly, EditKey key) { return appendOnly && key != EditKey::Other; }

CharDecision DecideChar(const CharFilter& filter, const TypingState& state, wchar_t ch) {
  if (ch == 8 || ch == 127) return {state.appendOnly ? CharAction::Swallow : CharAction::Pass, ch};
  if (state.rangeOn) return {ch >= L'0' && ch <= L'9' ? CharAction::Pass : CharAction::Swallow, ch};
  if (ch > 127) ch = FullWidthToAscii(ch);
  if (filter.IsCharAllowed(ch)) return {CharAction::Pass, ch};
  wchar_t mapped = FullWidthToAscii(ch);
  if (filter.IsCharAllowed(mapped)) return {CharAction::Pass, mapped};
  if (state.ctrlDown) return {CharAction::PassSavingSelection, ch};
  return {CharAction::Swallow, ch};
}

int CaretAfterFilter(int newLength, std::optional<int> savedSelectionEnd) {
  if (!savedSelectionEnd || *savedSelectionEnd == newLength) return newLength;
  int position = newLength - *savedSelectionEnd;
  return position < 0 ? 0 : position;
}

uint64_t ReadRangeNumber(const std::wstring& text) {
  if (text.empty()) return 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  if (i == text.size() || text[i] < L'0' || text[i] > L'9') return UINT64_MAX;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    uint64_t digit = static_cast<uint64_t>(text[i] - L'0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::wstring> ClampRangeText(const std::wstring& text, uint64_t minimum, uint64_t maximum) {
  uint64_t value = ReadRangeNumber(text);
  uint64_t clamped = value < minimum ? minimum : value > maximum ? maximum : value;
  if (clamped == value) return std::nullopt;
  return std::to_wstring(clamped);
}

std::vector<std::wstring> SkinnedEditSections(const std::wstring& skinKey, bool disabled, bool readOnly,
                                              bool focused) {
  const wchar_t* state = disabled ? L".Disabled" : readOnly ? L".Readonly" : focused ? L".Focused" : nullptr;
  std::vector<std::wstring> sections;
  auto add = [&](const std::wstring& key) {
    if (state) sections.push_back(key + state);
    sections.push_back(key);
  };
  if (skinKey != L"edit") add(skinKey);
  add(L"edit");
  return sections;
}

int FontPixelHeight(int pointSize, int dpi) {
  int64_t product = static_cast<int64_t>(pointSize) * dpi;
  int64_t half = 36;
  return static_cast<int>(product >= 0 ? (product + half) / 72 : (product - half) / 72);
}

}  // namespace edit_rules
