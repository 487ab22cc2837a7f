#pragma once
// The signature manager's rules without widgets: the rows being edited, the notices of Add,
// Modify and Delete, and OK's write-back to [SmsSign].
#include <string>
#include <vector>

#include "app/language.h"

class FuncCfgFile;

class SmsSignatureEditor {
 public:
  enum class Result { kDone, kEmpty, kExists, kNoSelection };

  explicit SmsSignatureEditor(std::vector<std::wstring> signatures);

  const std::vector<std::wstring>& rows() const { return rows_; }
  int selected() const { return selected_; }
  // -1 or a row outside the list clears the selection.
  void Select(int row);
  // The text is trimmed at both ends first (trimmed is what the edit shows back).
  Result Add(const std::wstring& text, std::wstring& trimmed);
  Result Modify(const std::wstring& text, std::wstring& trimmed);
  // The caller has asked; the selection is cleared.
  Result Delete();

  // "01", "02", ...
  static std::wstring RowNumber(int row);
  // The notice of a result ("" for kDone), as a message id.
  static TextId Notice(Result result);

  // Writes every row to "SmsSignTxt<index>" and blanks every other key up to the last slot, so a
  // deleted signature cannot come back from a stale key. Returns the new list.
  std::vector<std::wstring> Save(FuncCfgFile& file) const;

 private:
  Result Check(const std::wstring& text, std::wstring& trimmed) const;

  std::vector<std::wstring> rows_;
  int selected_ = -1;
};
