/*
 * Builds editable note rows from a caller's log entries and writes the changed ones back as note
 * files. BuildNoteList picks the entries by card id or number and takes each row's texts from the
 * earlier row with the same id, or else from the note file. Edits pass through the current row:
 * SetCurrentRow copies its texts into summary_ and operator_, and the change handlers write back
 * into the row and mark it edited, the mark SaveNotes goes by. Each rebuild replaces rows_, so row
 * indexes hold only until the next one.
 */
#include "mainwnd/rules/duvoz_note_model.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

#include "app/language.h"
#include "app/phone_text.h"
#include "contacts/card_info.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"

namespace {

constexpr int kCardTextFields = 20;

std::wstring FormatCallTime(const DateTimeInfo& time) {
  wchar_t text[64];
  // Five 32-bit ints of at most 11 characters and 4 separators come to 59, so even odd values fit
  // in 64 with the terminator.
  std::swprintf(text, std::size(text), L"%d-%02d-%02d %02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute);
  return text;
}

// Right-aligned in width characters (never cut), or left-aligned with a negative width.
std::wstring Padded(const std::wstring& text, int width) {
  const size_t room = static_cast<size_t>(width < 0 ? -width : width);
  if (text.size() >= room) return text;
  const std::wstring blanks(room - text.size(), L' ');
  return width < 0 ? text + blanks : blanks + text;
}

void TrimTrailingBlanks(std::wstring& text) {
  // A text of blanks alone has no such character and is emptied. Line ends are not among the
  // blanks, so trimming stops at an earlier "\r\n".
  const size_t end = text.find_last_not_of(L" \t");
  text.erase(end == std::wstring::npos ? 0 : end + 1);
}

bool NoteFileMissing(uint32_t id) {
  struct stat info {};
  // Only ENOENT counts as missing. On another error, such as a directory that may not be searched,
  // the file may still exist, so the answer is false and SaveNotes reports the row.
  return ::stat(CallRegisterManager::GetNoteFilePath(id).Native().c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace

std::vector<CardInfoField> CardInfoFields(const CardInfo& card) {
  std::vector<CardInfoField> fields;
  const CardFieldNameTable captions = ShownCardFieldNames();
  // The language's own colon: full width in Chinese, ":" in English.
  const std::wstring colon = Translate(MessageIdInContext("between a card field's caption and its value", "："));
  for (int index = 0; index < kCardTextFields; ++index) {
    std::wstring value = card.GetField(index);
    // Empty fields are skipped, so a position in the result is not the card's field index.
    if (value.empty()) continue;
    fields.push_back({std::wstring(captions[static_cast<size_t>(index)]) + colon, std::move(value)});
  }
  return fields;
}

std::wstring FormatCardInfoText(const CardInfo& card) {
  std::wstring text;
  int shown = 0;
  const CardFieldNameTable captions = ShownCardFieldNames();
  // The language's own colon: full width in Chinese, ":" in English.
  const std::wstring colon = Translate(MessageIdInContext("between a card field's caption and its value", "："));
  for (int index = 0; index < kCardTextFields; ++index) {
    const std::wstring value = card.GetField(index);
    if (value.empty()) continue;
    // A caption of 4 characters gets 5 blanks before it, and a value of 5 gets 27 after it. Longer
    // texts are not cut and push the second column to the right.
    text += Padded(std::wstring(captions[static_cast<size_t>(index)]), 9) + colon + Padded(value, -32);
    // Counts the fields shown, not the index, so an empty field in between does not break up a
    // pair.
    if (++shown % 2 == 0) {
      TrimTrailingBlanks(text);
      text += L"\r\n";
    }
  }
  return text;
}

DuvozNoteModel::DuvozNoteModel(CallRegisterManager& callLog, CardInfo* card, CallRegister* call, std::string number)
    : callLog_(callLog), card_(card), call_(call), number_(std::move(number)) {}

// The pointer goes into rows_ and is dead once the rows are rebuilt; null when no row is current.
DuvozNoteModel::Row* DuvozNoteModel::Current() {
  return currentRow_ >= 0 && static_cast<size_t>(currentRow_) < rows_.size() ? &rows_[static_cast<size_t>(currentRow_)]
                                                                             : nullptr;
}

void DuvozNoteModel::BuildNoteList() {
  // 1-2. What was typed stays: the rows typed into, those with an operator and the current one.
  const uint32_t remembered = Current() ? Current()->id : 0;
  // Collected before the edit state and the rows are cleared below, as both the current id and the
  // typed texts would be gone afterwards.
  std::map<uint32_t, Row> kept;
  for (const Row& row : rows_)
    if (row.edited || !row.op.empty() || (remembered != 0 && row.id == remembered)) kept[row.id] = row;

  // 3.
  ClearEditState();
  rows_.clear();

  // 4. A card id of 0 is no card.
  int32_t cardId = 0;
  std::string number;
  // The call goes before the card. With only a card the number stays empty, and entries match by
  // card id alone.
  if (call_ != nullptr) {
    cardId = call_->cardId;
    number = UpperAnsiCopyOfAnsi(std::string(call_->Number()));
  } else if (card_ != nullptr) {
    cardId = static_cast<int32_t>(card_->cardId);
  }
  if (cardId == 0 && number.empty()) return;

  // 5-7.
  for (CallRegister* entry : callLog_.QueryRecords(-1, 0, 0)) {
    // The tests for 0 and for an empty number keep two absent values from matching each other,
    // which would pull in the calls of other callers.
    const bool belongs = (cardId != 0 && entry->cardId == cardId) || (!number.empty() && entry->Number() == number);
    if (!belongs) continue;
    Row row;
    row.id = entry->id;
    row.image = kFirstTypeImage + entry->type;
    row.time = FormatCallTime(entry->time);
    // A kept row wins over its note file, so unsaved typing survives, including a text the user
    // emptied.
    if (auto found = kept.find(entry->id); found != kept.end()) {
      row.summary = found->second.summary;
      row.op = found->second.op;
      row.edited = found->second.edited;
    } else {
      std::wstring line1;
      const bool hasNote = callLog_.ReadNote(entry->id, line1, row.op, row.summary);
      // The newest call always has a row; the others need a note, or show-all.
      if (!hasNote && !showAll_ && !rows_.empty() && entry->id != remembered) continue;
    }
    // Names are only ever added, so an operator stays on offer after its row has left the list.
    if (!row.op.empty()) operatorNames_.insert(row.op);
    rows_.push_back(std::move(row));
    // Comes after the push_back, because SetCurrentRow refuses an index that is not yet in rows_.
    // It also refills the two edit texts cleared above.
    if (entry->id == remembered) SetCurrentRow(static_cast<int>(rows_.size()) - 1);
  }
}

// Touches only the editing state; what was typed is already in the row and stays there.
void DuvozNoteModel::ClearEditState() {
  currentRow_ = -1;
  editsEnabled_ = false;
  summary_.clear();
  operator_.clear();
}

void DuvozNoteModel::SetCurrentRow(int row) {
  // An index out of range leaves the present selection alone, unlike a click outside the rows,
  // which clears it.
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  if (currentRow_ != -1) ClearEditState();
  currentRow_ = row;
  editsEnabled_ = true;
  summary_ = rows_[static_cast<size_t>(row)].summary;
  operator_ = rows_[static_cast<size_t>(row)].op;
}

bool DuvozNoteModel::OnListClick(int row, int column) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) {
    ClearEditState();
    return false;
  }
  SetCurrentRow(row);
  if (column != kColumnOperator) return false;
  // Added before the list is copied, so the cell's own operator is among the choices and can be
  // preselected.
  if (!operator_.empty()) operatorNames_.insert(operator_);
  operatorChoices_.assign(operatorNames_.begin(), operatorNames_.end());
  // Stays -1 for a row without an operator, as empty names are never put into the set. With "Ann"
  // and "Bob" on offer and "Bob" in the cell it becomes 1.
  chosenOperator_ = -1;
  for (size_t i = 0; i < operatorChoices_.size(); ++i)
    if (operatorChoices_[i] == operator_) chosenOperator_ = static_cast<int>(i);
  return true;
}

void DuvozNoteModel::OnSummaryChanged(const std::wstring& text) {
  summary_ = text;
  // Filling the edit from the row says the same thing back: only a change counts as typed.
  if (Row* row = Current(); row && row->summary != text) {
    row->summary = text;
    row->edited = true;
  }
}

void DuvozNoteModel::OnOperatorChanged(const std::wstring& text) {
  operator_ = text;
  if (Row* row = Current(); row && row->op != text) {
    row->op = text;
    row->edited = true;
  }
}

void DuvozNoteModel::OnOperatorChosen(int index) {
  if (index < 0 || static_cast<size_t>(index) >= operatorChoices_.size()) return;
  // Goes the same way as typing, so choosing the name already there does not mark the row edited.
  OnOperatorChanged(operatorChoices_[static_cast<size_t>(index)]);
}

void DuvozNoteModel::OnShowAll(bool on) {
  showAll_ = on;
  BuildNoteList();
}

void DuvozNoteModel::ShowCardInfo() {
  if (card_ == nullptr) return;
  cardInfo_ = FormatCardInfoText(*card_);
  cardFields_ = CardInfoFields(*card_);
}

std::vector<int> DuvozNoteModel::SaveNotes() {
  // Holds indexes into rows_, good until the next rebuild. The edited marks stay set, so another
  // call tries every edited row again.
  std::vector<int> failed;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    // A note the user left alone keeps its file as it is: rewritten, the bytes the ANSI code page
    // cannot decode (a note from a system with another code page) would be lost.
    if (!row.edited) continue;
    bool saved = true;
    // A row with both texts empty must end up without a file. When the delete reports failure but
    // no file is there, that state is already reached and counts as saved.
    if (!row.summary.empty() || !row.op.empty())
      saved = callLog_.WriteNote(row.id, row.time, row.op, row.summary);
    else
      saved = callLog_.DeleteNoteFile(row.id) || NoteFileMissing(row.id);
    if (!saved) failed.push_back(static_cast<int>(i));
  }
  return failed;
}
