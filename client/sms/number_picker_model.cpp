/*
 * Keeps the two lists behind a number picker: numbers found on cards, each with a tick, and the
 * numbers chosen from them. A search rebuilds the found list and leaves the chosen one alone.
 * Ticked or selected rows then move across through a check that refuses empty and duplicate
 * numbers, which typed numbers also pass. Removing a chosen number puts it back at the end of the
 * found list. Found records and their ticks sit in two parallel vectors that must grow and shrink
 * together.
 */
#include "sms/number_picker_model.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "app/language.h"
#include "app/text.h"

namespace {

// Kinds are offsets from kFirstNumberField and also index the names in NumberKindName, so the two
// orders must agree.
constexpr int kKindExtension = 4;
constexpr int kKindFax = 5;
constexpr int kKindHome = 6;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Text of blanks only leaves first equal to last, which gives an empty string.
std::wstring Trim(const std::wstring& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The phone field (kind) that the card's SMS-receive index names: 0-3 themselves, 4 Home.
int SmsKind(const CardInfo& card) { return card.smsRecvIndex == 4 ? kKindHome : card.smsRecvIndex; }

// The translated pattern with its one number conversion (%d or %lu) filled in.
std::wstring FormatCount(TextId pattern, std::size_t count) {
  // Only the first conversion found is replaced: "%d item(s)" with 3 becomes "3 item(s)". A
  // translation with neither conversion is returned unchanged.
  std::wstring text = Translate(pattern);
  for (const wchar_t* conversion : {L"%lu", L"%d"}) {
    if (auto at = text.find(conversion); at != std::wstring::npos)
      return text.replace(at, std::wcslen(conversion), std::to_wstring(count));
  }
  return text;
}

}  // namespace

// Zeroing the whole record gives empty texts and card id 0, which a typed number without a
// matching card keeps.
GenSelTelInfo::GenSelTelInfo() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void GenSelTelInfo::SetName(const std::wstring& text) {
  std::memset(name, 0, sizeof name);
  std::size_t used = 0;
  for (wchar_t c : text) {
    const auto code = static_cast<uint32_t>(c);
    const std::size_t units = code > 0xFFFF ? 2 : 1;
    // Stops at 19 units so that a terminating zero remains. A surrogate pair is stored whole or
    // not at all: with 18 units used, it no longer fits.
    if (used + units > 19) break;
    // U+1F600, for example, leaves 0xF600 after the subtraction and is stored as 0xD83D, 0xDE00.
    if (units == 2) {
      name[used++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      name[used++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      name[used++] = static_cast<char16_t>(code);
    }
  }
}

std::wstring GenSelTelInfo::Name() const {
  std::wstring text;
  for (std::size_t i = 0; i < 20 && name[i] != 0; ++i) {
    const uint32_t unit = name[i];
    // Joins a pair back into one character; a surrogate without its partner is passed on as it
    // stands.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < 20 && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
      text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (name[i + 1] - 0xDC00)));
      ++i;
    } else {
      text.push_back(static_cast<wchar_t>(unit));
    }
  }
  return text;
}

void GenSelTelInfo::SetNumber(const std::wstring& text) {
  std::memset(number, 0, sizeof number);
  std::string bytes = WStringToMultiByte(text, CP_ANSI);
  if (bytes.size() > 99) {
    // Character by character, so that a double-byte character is never cut in half.
    bytes.clear();
    // Ends at the first character that does not fit, so the result is always a prefix of the text.
    for (wchar_t c : text) {
      const std::string one = WStringToMultiByte(std::wstring(1, c), CP_ANSI);
      if (bytes.size() + one.size() > 99) break;
      bytes += one;
    }
  }
  std::memcpy(number, bytes.data(), bytes.size());
}

// The bounded length keeps the read inside the array even if no terminator is there.
std::string GenSelTelInfo::Number() const { return std::string(number, strnlen(number, sizeof number)); }

TextId NumberKindName(int kind) {
  static constexpr TextId kNames[] = {MessageId("Mobile1"), MessageId("Mobile2"),   MessageId("Office1"),
                                      MessageId("Office2"), MessageId("Extension"), MessageId("Fax"),
                                      MessageId("Home")};
  return kind >= 0 && kind < 7 ? kNames[kind] : TextId();
}

NumberPickerModel::NumberPickerModel(const IPickerCardSource& cards, const ISmsCardDirectory& numbers,
                                     uint32_t insidePhoneLength, std::string localCode, PromptParent parent)
    : cards_(cards), numbers_(numbers), insidePhoneLength_(insidePhoneLength), localCode_(std::move(localCode)),
      parent_(parent) {}

void NumberPickerModel::Search(const std::wstring& keyword) {
  CardList found = cards_.FindCards(classId_, Trim(keyword));
  if (found.size() > kMaxFoundCards) {
    found.resize(kMaxFoundCards);
    ShowMessageBox(parent_,
                   Translate("More than 100 cards found, only 100 is listed. Please choose your keyword and/or card "
                             "category for better result"),
                   Translate("Information"), msgbox::kIconInformation);
  }
  // Counts cards after the cut, not rows: a card counts even when none of its numbers is listed.
  foundCards_ = found.size();
  candidates_.clear();
  ticks_.clear();
  for (const CardInfo* card : found) {
    for (int kind = 0; kind < kNumberFieldCount; ++kind) {
      const std::string number = card->Number(kFirstNumberField + kind);
      // Numbers no longer than an inside number are left out: with a length of 4, "8001" is
      // skipped and "80012" goes on.
      if (number.empty() || number.size() <= insidePhoneLength_) continue;
      if (kind == kKindExtension || kind == kKindFax) continue;
      AddCandidate(*card, kind);
    }
  }
}

void NumberPickerModel::AddCandidate(const CardInfo& card, int kind) {
  std::wstring number = Trim(AnsiToWide(card.Number(kFirstNumberField + kind)));
  if (number.empty()) return;
  // A number of up to 8 characters without a leading 0 is taken as local: "5551234" with the code
  // "020" becomes "0205551234".
  if (number.size() <= 8 && number.front() != L'0') number = AnsiToWide(localCode_) + number;
  GenSelTelInfo record;
  record.kind = static_cast<uint8_t>(kind);
  // Marks the one number the card names for receiving SMS; TickSmsOnly relies on it.
  record.smsFlag = SmsKind(card) == kind ? 1 : 0;
  record.SetName(card.name);
  record.SetNumber(number);
  record.cardId = card.cardId;
  AppendFound(record);
}

void NumberPickerModel::AppendFound(const GenSelTelInfo& record) {
  candidates_.push_back(record);
  ticks_.push_back(false);
}

// The row must exist, and the rows after it move down by one.
void NumberPickerModel::EraseFound(std::size_t row) {
  candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(row));
  ticks_.erase(ticks_.begin() + static_cast<std::ptrdiff_t>(row));
}

// Ticking a row also ticks the adjoining rows of the same card, which Search lists together;
// unticking changes this row only. With card ids 7, 7, 9, ticking row 0 ticks row 1 and stops at
// row 2.
void NumberPickerModel::SetTick(std::size_t row, bool ticked) {
  if (row >= ticks_.size() || ticks_[row] == ticked) return;
  ticks_[row] = ticked;
  if (!ticked) return;
  const uint32_t card = candidates_[row].cardId;
  for (std::size_t i = row; i-- > 0 && candidates_[i].cardId == card;) ticks_[i] = true;
  for (std::size_t i = row + 1; i < candidates_.size() && candidates_[i].cardId == card; ++i) ticks_[i] = true;
}

void NumberPickerModel::TickAll() {
  for (std::size_t row = 0; row < ticks_.size(); ++row) SetTick(row, true);
}

void NumberPickerModel::TickSmsOnly() {
  // Sets the ticks directly, since SetTick would spread each one to the card's other numbers.
  for (std::size_t row = 0; row < ticks_.size(); ++row) ticks_[row] = candidates_[row].smsFlag != 0;
}

void NumberPickerModel::UntickAll() { ticks_.assign(ticks_.size(), false); }

void NumberPickerModel::InvertTicks() { ticks_.flip(); }

std::size_t NumberPickerModel::AddFoundNumbers(const std::vector<bool>& selectedRows) {
  // Every insertion uses the old end of the list. As rows are visited last to first, each goes
  // before the one added previously, which restores their order: with 2 chosen, row 2 lands at
  // index 2, then row 0 takes that place and pushes it to 3.
  const int at = static_cast<int>(chosen_.size());
  std::size_t picked = 0;
  std::size_t added = 0;
  // Going backwards, an erased row shifts only rows already visited, so the remaining indexes
  // still match selectedRows. Refused rows stay in the found list.
  for (std::size_t row = candidates_.size(); row-- > 0;) {
    const bool selected = row < selectedRows.size() && selectedRows[row];
    if (!selected && !ticks_[row]) continue;
    ++picked;
    if (AddChosen(candidates_[row], at)) {
      EraseFound(row);
      ++added;
    }
  }
  if (picked == 0)
    ShowMessageBox(parent_, Translate("No number is selected"), Translate("Notice"), msgbox::kIconWarning);
  else if (added < picked)
    ShowMessageBox(parent_, Translate("One or more number selected is in the right list already"), Translate("Notice"),
                   msgbox::kIconWarning);
  return added;
}

bool NumberPickerModel::AddChosen(GenSelTelInfo record, int position) {
  const std::wstring number = Trim(AnsiToWide(record.Number()));
  if (number.empty()) return false;
  record.SetNumber(number);
  // Duplicates are compared in the stored form, after trimming, conversion and the cut to 99
  // bytes.
  const std::string stored = record.Number();
  for (const GenSelTelInfo& chosen : chosen_)
    if (chosen.Number() == stored) return false;
  // A negative position, or one at or past the end, appends.
  if (position < 0 || static_cast<std::size_t>(position) >= chosen_.size())
    chosen_.push_back(record);
  else
    chosen_.insert(chosen_.begin() + position, record);
  return true;
}

std::size_t NumberPickerModel::AddTypedNumbers(const std::wstring& text) {
  if (text.empty()) {
    ShowMessageBox(parent_, Translate("Please input a correct phone number"), Translate("Notice"), msgbox::kIconError);
    return 0;
  }
  std::size_t added = 0;
  bool refused = false;
  std::size_t start = 0;
  while (start < text.size()) {
    while (start < text.size() && IsBlank(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    if (end > start) {
      const std::wstring piece = text.substr(start, end - start);
      // The number is kept in the ANSI code page: one it cannot hold is refused, never kept as "?".
      if (const std::wstring refusal = AnsiFieldRefusal(piece); !refusal.empty()) {
        // Only the first refused piece shows a message; the pieces after it are still handled.
        if (!refused) ShowMessageBox(parent_, refusal, Translate("Notice"), msgbox::kIconError);
        refused = true;
        start = end;
        continue;
      }
      GenSelTelInfo record;
      record.SetNumber(piece);
      // Looks up the stored ANSI form; without a match the number is added with no name.
      if (auto card = numbers_.FindByNumber(record.Number())) {
        record.cardId = card->id;
        record.SetName(card->name);
      }
      if (AddChosen(record, -1)) ++added;
    }
    start = end;
  }
  return added;
}

std::size_t NumberPickerModel::RemoveChosenNumbers(const std::vector<bool>& selectedRows) {
  // The remaining rows are gathered separately, so chosen_ keeps its order and is replaced only
  // when something moved.
  std::vector<GenSelTelInfo> kept;
  std::size_t moved = 0;
  for (std::size_t row = 0; row < chosen_.size(); ++row) {
    if (row < selectedRows.size() && selectedRows[row]) {
      AppendFound(chosen_[row]);
      ++moved;
    } else {
      kept.push_back(chosen_[row]);
    }
  }
  if (moved == 0) {
    ShowMessageBox(parent_, Translate("No number selected to delete"), Translate("Notice"), msgbox::kIconInformation);
    return 0;
  }
  chosen_ = std::move(kept);
  return moved;
}

std::size_t NumberPickerModel::RemoveAllChosen() {
  if (chosen_.empty()) {
    ShowMessageBox(parent_, Translate("Select list is empty"), Translate("Notice"), msgbox::kIconInformation);
    return 0;
  }
  for (const GenSelTelInfo& record : chosen_) AppendFound(record);
  // Taken before the clear, which would make it 0.
  const std::size_t moved = chosen_.size();
  chosen_.clear();
  return moved;
}

std::wstring NumberPickerModel::ChosenCounterText() const {
  return FormatCount(MessageId("%d item(s)"), chosen_.size());
}

// Shows the card count of the last search; moving numbers between the lists does not change it.
std::wstring NumberPickerModel::FoundCounterText() const { return FormatCount(MessageId("%lu card(s)"), foundCards_); }
