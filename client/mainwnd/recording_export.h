#pragma once
// Exporting recordings: the rows the export dialog lists, the names the copies get, and the copy
// of each ticked recording into the destination folder (the source deleted afterwards when
// asked). Free of widgets: the dialog shows the rows and passes the user's actions in; questions
// and reports go through the program's message box.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/message_box.h"
#include "app/paths.h"
#include "media/dialogs/recordings_presenter.h"
#include "media/records/relative_deleter.h"

class CallRegisterManager;
class Recording;
class RecordingManager;

// What the export dialog reads of the recordings view and what it empties (search results,
// selection, clearing), and the main window's check before recordings are deleted.
struct RecordingExportView : RecordingExportSource {
  // Empty: the program's.
  PhoneIdleCheck ensurePhoneIdle;
};

// Copies the file to target without replacing anything there: the bytes go to a temporary name
// in the target's folder, are flushed and then linked into place. False, with nothing left
// behind, when the source cannot be read, the target exists or anything fails.
bool CopyFileNoReplace(const PathBuffer& source, const PathBuffer& target);

class RecordingExport {
 public:
  struct Category {
    TextId text;
    int32_t category;  // -1 all, 0 memos, 1 call, 2 self, 3 the view's search results
  };
  static constexpr int32_t kSearchResults = 3;
  static const std::array<Category, 5>& Categories();
  // Images of the types in the shared image list: memo, call, self.
  static constexpr int kFirstTypeImage = 12;

  struct Row {
    Recording* recording = nullptr;
    int image = kFirstTypeImage;
    std::wstring name;      // the file's base name
    std::wstring caller;    // "FullName/Phone"
    std::wstring created;   // "Creation Time"
    std::wstring duration;  // "Duration (size)"
    bool checked = false;
    bool selected = false;
  };

  RecordingExport(RecordingExportView view, RecordingManager& recordings, CallRegisterManager& callLog);

  // The entry of the category given by the view; an unknown category becomes -1 ("All").
  int InitialEntry(int32_t category);
  int32_t category() const { return category_; }

  // The rows of the category's recordings, newest first; recordings without a file are left out.
  void FillList(int32_t category);
  void CheckAll();
  void InvertChecks();
  void SetCheck(int row, bool checked);

  // Trims the text; true when it is an absolute path.
  static bool ValidateDestination(std::wstring& destination);
  // The copy's file name: the base name, with the caller in front when asked, without the
  // characters a file name may not hold, and ".mp3".
  std::wstring ExportFileName(const Recording& recording, bool namePrefix) const;

  // Copies the ticked rows into the destination (trimmed in place); exported rows leave the list.
  // Reports through message boxes; the view's selection is emptied after a run.
  void ExportChecked(std::wstring& destination, bool deleteSource, bool namePrefix, PromptParent parent);

  const std::vector<Row>& rows() const { return rows_; }

 private:
  bool AddRow(Recording* recording);
  std::wstring CallerText(const Recording& recording) const;

  RecordingExportView view_;
  RecordingManager& recordings_;
  CallRegisterManager& callLog_;
  int32_t category_ = -1;
  std::vector<Row> rows_;
};
