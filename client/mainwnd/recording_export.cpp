/*
 * Lists the recordings of one category as display rows and copies the ticked ones into a folder.
 * FillList builds the rows through AddRow, which asks CallerText for the name to show;
 * ExportChecked later walks those rows, names each copy with ExportFileName and writes it with
 * CopyFileNoReplace. The rows hold pointers to recordings they do not own, so they should be
 * filled again once recordings are removed elsewhere. Ticks changed on the screen must reach the
 * rows through SetCheck before ExportChecked or InvertChecks runs.
 */
#include "mainwnd/recording_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "app/common_helpers.h"
#include "app/datetime.h"
#include "app/language.h"
#include "app/password_gates.h"
#include "app/text.h"
#include "mainwnd/call_controls.h"
#include "media/records/call_log_cards.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording.h"
#include "media/records/recording_manager.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"

namespace {

// The counts put in place of the "%d"s in order; the translated text is never used as a format.
std::wstring FillFormat(TextId messageId, std::initializer_list<int> counts) {
  std::wstring text = Translate(messageId);
  size_t from = 0;
  for (int count : counts) {
    const size_t at = text.find(L"%d", from);
    if (at == std::wstring::npos) break;
    const std::wstring value = std::to_wstring(count);
    text.replace(at, 2, value);
    // The search goes on behind the inserted digits: with 5 and 3, "%d selected, %d copied"
    // becomes "5 selected, 3 copied". Counts without a mark are dropped, and marks without a count
    // stay in the text.
    from = at + value.size();
  }
  return text;
}

std::wstring ShortDateTime(const DateTimeInfo& time) {
  wchar_t text[32];
  // Two-digit year first: 5 March 2024, 9:07 gives "24-03-05 09:07".
  std::swprintf(text, std::size(text), L"%02d-%02d-%02d %02d:%02d", time.year % 100, time.month, time.day, time.hour,
                time.minute);
  return text;
}

bool CopyBytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    // A read broken off by a signal is tried again; other errors fail the copy, and zero bytes
    // means the end of the file.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!platform::paths::WriteAll(to, buffer, static_cast<size_t>(got))) return false;
  }
}

}  // namespace

bool CopyFileNoReplace(const PathBuffer& source, const PathBuffer& target) {
  if (source.IsEmpty() || target.IsEmpty()) return false;
  const int from = platform::paths::OpenRegularFile(source.Native());
  if (from < 0) return false;
  // A name in the folder the user chose: a link there is something there, not followed.
  platform::paths::FileReplacement copy;
  struct stat existing {};
  // The steps run in this order and stop at the first failure: Look needs the folder that Begin
  // has opened, and a name already taken ends the copy before any byte is read.
  bool ok = copy.Begin(target.Native(), {.followLink = false}) &&
            !copy.Folder().Look(copy.Target().filename().string(), existing) && CopyBytes(from, copy.Descriptor());
  ::close(from);
  // The copy gets the permissions a new file of the user gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // Read and write for everyone less the user's mask: a mask of 022 gives 0644.
  return ok && copy.Commit(nullptr, 0666 & ~mask, false);
}

const std::array<RecordingExport::Category, 5>& RecordingExport::Categories() {
  // The order is also that of the dialog's combo box, as InitialEntry returns a position in it.
  // Position and category value differ: "Statistics" stands at position 4 and has the value 3.
  static const std::array<Category, 5> categories = {{{MessageId("All"), -1},
                                                      {MessageId("Memo Recording"), 0},
                                                      {MessageId("Answered Recording"), 1},
                                                      {MessageId("Self Recording"), 2},
                                                      {MessageId("Statistics"), kSearchResults}}};
  return categories;
}

RecordingExport::RecordingExport(RecordingExportView view, RecordingManager& recordings, CallRegisterManager& callLog)
    : view_(std::move(view)), recordings_(recordings), callLog_(callLog) {}

// Sets the current category as well as returning its position: 3 gives position 4, while an
// unlisted 7 gives position 0 and the category -1.
int RecordingExport::InitialEntry(int32_t category) {
  const auto& categories = Categories();
  for (size_t i = 0; i < categories.size(); ++i) {
    if (categories[i].category == category) {
      category_ = category;
      return static_cast<int>(i);
    }
  }
  category_ = categories[0].category;
  return 0;
}

void RecordingExport::FillList(int32_t category) {
  // Ticks on the old rows are lost; the new rows take theirs from the view's selection in AddRow.
  rows_.clear();
  category_ = category;
  std::vector<Recording*> listed;
  if (category == kSearchResults) {
    if (view_.searchResults) listed = view_.searchResults();
  } else {
    listed = recordings_.QueryRecordings(static_cast<int8_t>(category));
  }
  for (Recording* recording : listed) AddRow(recording);
}

bool RecordingExport::AddRow(Recording* recording) {
  if (recording == nullptr) return false;
  PathBuffer file;
  if (!file.AssignString(recordings_.GetRecordingPathWithoutExtension(*recording).ToWString() + L".mp3")) return false;
  struct stat info {};
  if (::stat(file.Native().c_str(), &info) != 0) return false;

  Row row;
  row.recording = recording;
  // The images lie in the order of the type values, so type 2 shows image 14.
  row.image = kFirstTypeImage + recording->type;
  row.name = recordings_.GetRecordingFilePath(*recording).BaseName();
  row.created = ShortDateTime(recording->time);
  std::wstring size;
  // Whole kilobytes, rounded down: 1536 bytes show as 1KB and 1000 bytes as 0KB.
  FormatThousands(static_cast<int64_t>(info.st_size / 1024), size);
  row.duration = FormatDuration(recording->duration) + L" (" + size + L"KB)";
  row.caller = CallerText(*recording);
  if (view_.selected) {
    const std::vector<Recording*> selected = view_.selected();
    row.checked = row.selected = std::find(selected.begin(), selected.end(), recording) != selected.end();
  }
  rows_.push_back(std::move(row));
  return true;
}

std::wstring RecordingExport::CallerText(const Recording& recording) const {
  CallRegister* entry =
      recording.callRegisterId > 0 ? callLog_.FindRecord(static_cast<uint32_t>(recording.callRegisterId)) : nullptr;
  if (entry == nullptr)
    return recording.type == kRecordingSelf ? Translate("Self Recording") : Translate("Unknown Number");
  const std::wstring number = WidenStoredNumber(entry->Number());
  CardInfo* card = call_log_cards::FindById(entry->cardId);
  // The card stored with the call comes first; the number is searched only when that card is not
  // found.
  if (card == nullptr && !number.empty()) card = call_log_cards::FindByNumber(UpperAnsiCopy(number));
  // Without a number the text is "Unknown Number" even if a card was found, and the entry is left
  // as it was.
  if (number.empty()) return Translate("Unknown Number");
  if (card == nullptr) return number;
  // The entry learns its card, in memory only.
  entry->cardId = call_log_cards::IdOf(*card);
  return FormatNameWithNumber(call_log_cards::NameOf(*card), number);
}

void RecordingExport::CheckAll() {
  for (Row& row : rows_) row.checked = row.selected = true;
}

void RecordingExport::InvertChecks() {
  // The selection follows the new tick, whatever it was before; SetCheck, in contrast, leaves the
  // selection alone.
  for (Row& row : rows_) row.selected = row.checked = !row.checked;
}

void RecordingExport::SetCheck(int row, bool checked) {
  if (row >= 0 && static_cast<size_t>(row) < rows_.size()) rows_[static_cast<size_t>(row)].checked = checked;
}

bool RecordingExport::ValidateDestination(std::wstring& destination) {
  const size_t first = destination.find_first_not_of(L" \t");
  const size_t last = destination.find_last_not_of(L" \t");
  destination = first == std::wstring::npos ? std::wstring() : destination.substr(first, last - first + 1);
  // Only the form is checked, since ExportChecked creates a missing folder. "  /home/a " becomes
  // "/home/a" and passes; "/" alone is too short, and a text of blanks becomes empty and is
  // refused. The caller's text stays trimmed even when the answer is false.
  return destination.size() >= 2 && destination[0] == L'/';
}

std::wstring RecordingExport::ExportFileName(const Recording& recording, bool namePrefix) const {
  std::wstring name = recordings_.GetRecordingFilePath(recording).BaseName();
  if (namePrefix) {
    CallRegister* entry =
        recording.callRegisterId > 0 ? callLog_.FindRecord(static_cast<uint32_t>(recording.callRegisterId)) : nullptr;
    std::wstring prefix = Translate("Unknown Number");
    if (entry != nullptr && !entry->Number().empty()) {
      prefix = WidenStoredNumber(entry->Number());
      // The card is looked up by its id alone. A card that CallerText found by number is still
      // used here, because CallerText wrote its id into the entry when the row was built.
      if (const CardInfo* card = call_log_cards::FindById(entry->cardId))
        prefix = FormatNameWithNumber(call_log_cards::NameOf(*card), prefix);
    }
    name = prefix + L"-" + name;
  }
  // The extension is added after the cleaning, to the prefix and base name together: number
  // 5551234 and base name "memo" give "5551234-memo.mp3" when no card is known.
  return MakeValidFileName(name) + L".mp3";
}

void RecordingExport::ExportChecked(std::wstring& destination, bool deleteSource, bool namePrefix,
                                    PromptParent parent) {
  // Access, ticks and destination are checked before any file is touched; leaving at one of these
  // keeps the rows and the view's selection.
  if (!CheckModuleAccess(parent, kOperationSaveRecording, std::wstring())) return;
  const int ticked =
      static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.checked; }));
  if (ticked == 0) {
    ShowMessageBox(parent, Translate("No recording is checked"), Translate("Notice"), msgbox::kOk | msgbox::kIconError);
    return;
  }
  if (!ValidateDestination(destination)) {
    ShowMessageBox(parent, Translate("Please input a destination path"), Translate("Notice"),
                   msgbox::kOk | msgbox::kIconError);
    return;
  }
  PhoneIdleCheck ensureIdle =
      view_.ensurePhoneIdle ? view_.ensurePhoneIdle : PhoneIdleCheck([] { return ::EnsurePhoneIdle(); });
  RecordingDeleter deleter(ticked, std::move(ensureIdle), recordings_, callLog_, parent);
  PathBuffer folder;
  // A destination that does not fit gives every row an empty target, so the run still ends with
  // the summary and counts them all as failed.
  const bool folderFits = folder.AssignString(destination);
  int copied = 0;
  // From the last row to the first, so that erasing a row moves only rows already dealt with. An
  // empty list never enters the loop.
  for (size_t i = rows_.size(); i-- > 0;) {
    if (!rows_[i].checked) continue;
    Recording* recording = rows_[i].recording;
    const PathBuffer source = recordings_.GetRecordingFilePath(*recording);
    const PathBuffer target = folderFits ? folder.JoinString(ExportFileName(*recording, namePrefix)) : PathBuffer();
    // A row skipped here or by a failed copy stays in the list with its tick, ready for another
    // try.
    if (source.IsEmpty() || target.IsEmpty()) continue;
    const PathBuffer targetFolder = target.Parent();
    // The result is not needed: if the folder could not be made, the copy below fails and the row
    // counts as failed.
    if (!targetFolder.Exists()) MakeDirectories(targetFolder);
    if (!CopyFileNoReplace(source, target)) continue;
    // The source is deleted only once its copy is in place. If the delete does not go through, the
    // copy is taken away again and the run ends, so this recording and those not yet reached keep
    // their rows.
    if (deleteSource && !deleter.Delete(recording)) {
      platform::paths::RemoveFileInFolder(target.Native());
      break;
    }
    ++copied;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  std::wstring summary = FillFormat(MessageId("%d recored selected\n%d copied successfully\n"), {ticked, copied});
  if (deleter.DeletedCount() > 0)
    summary += FillFormat(MessageId("(%d recording files were deleted)\n"), {static_cast<int>(deleter.DeletedCount())});
  // Everything not copied counts, including rows never reached: 5 ticked and a run ended after 2
  // copies reports 3 failed.
  if (copied < ticked) {
    summary += L"\n";
    summary += FillFormat(
        MessageId(
            "%d record(s) failed\n(User canceled, destination file exists, or cannot write destination directory)"),
        {ticked - copied});
  }
  ShowMessageBox(parent, summary, Translate("Notice"), msgbox::kOk | msgbox::kIconInformation);
  if (view_.clearSelected) view_.clearSelected();
}
