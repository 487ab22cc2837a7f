#include "sms/sms_signatures.h"

#include <algorithm>
#include <cwchar>

#include "app/funccfg.h"

namespace {

std::wstring TrimBlanks(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  const size_t last = text.find_last_not_of(L" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

SmsSignatureEditor::SmsSignatureEditor(std::vector<std::wstring> signatures) : rows_(std::move(signatures)) {}

void SmsSignatureEditor::Select(int row) {
  selected_ = row >= 0 && static_cast<size_t>(row) < rows_.size() ? row : -1;
}

SmsSignatureEditor::Result SmsSignatureEditor::Check(const std::wstring& text, std::wstring& trimmed) const {
  trimmed = TrimBlanks(text);
  if (trimmed.empty()) return Result::kEmpty;
  if (std::find(rows_.begin(), rows_.end(), trimmed) != rows_.end()) return Result::kExists;
  return Result::kDone;
}

SmsSignatureEditor::Result SmsSignatureEditor::Add(const std::wstring& text, std::wstring& trimmed) {
  const Result result = Check(text, trimmed);
  if (result == Result::kDone) rows_.push_back(trimmed);
  return result;
}

SmsSignatureEditor::Result SmsSignatureEditor::Modify(const std::wstring& text, std::wstring& trimmed) {
  const Result result = Check(text, trimmed);
  if (result != Result::kDone) return result;
  if (selected_ < 0) return Result::kNoSelection;
  rows_[static_cast<size_t>(selected_)] = trimmed;
  return result;
}

SmsSignatureEditor::Result SmsSignatureEditor::Delete() {
  if (selected_ < 0) return Result::kNoSelection;
  rows_.erase(rows_.begin() + selected_);
  selected_ = -1;
  return Result::kDone;
}

std::wstring SmsSignatureEditor::RowNumber(int row) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%02d", row + 1);
  return text;
}

TextId SmsSignatureEditor::Notice(Result result) {
  switch (result) {
    case Result::kEmpty:
      return MessageId("Sign content cannot be empty");
    case Result::kExists:
      return MessageId("This sign is exist already");
    case Result::kNoSelection:
      return MessageId("No sign is selected");
    default:
      return {};
  }
}

std::vector<std::wstring> SmsSignatureEditor::Save(FuncCfgFile& file) const {
  for (int index = 0; index < kSmsSignatureSlots; ++index) {
    const std::wstring value = static_cast<size_t>(index) < rows_.size() ? rows_[static_cast<size_t>(index)] : L"";
    // Keys already blank stay unwritten.
    if (value.empty() && file.SmsSignText(index).empty()) continue;
    file.SetSmsSignText(index, value);
  }
  return rows_;
}
