/*
 * Offers a list of sounds, plays a chosen one as a preview, and imports or deletes music files.
 * Playback is asked for, not started: StartPreview sets a flag and sends the request, the sound
 * begins in OnSelfUsingStatus once the arbitration reports state 2, and a later status leads to
 * EndPreview, which clears the preview state. The selection and the highlight are indexes into the
 * row list, while the previewed sound is also remembered by its itemData, which survives rows
 * moving. Code that adds or removes rows therefore has to renew the indexes and bump the revision
 * the window watches.
 */
#include "media/records/ring_tone_chooser.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/datetime.h"
#include "app/file_picker.h"
#include "app/language.h"
#include "app/message_box.h"
#include "media/lindro_center.h"
#include "media/records/recording.h"
#include "media/records/recording_manager.h"
#include "media/records/ring_tone_library.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"
#include "ui/layout/list_pager.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMusicImage = 13, kRecordingImage = 14;
// Positions in the library's list of default tones, compared with the loop index in BuildRows;
// such a tone gets no row when its service is absent.
constexpr int kSmsTone = 5, kVipTone = 6, kReminderTone = 2;

int Box(TextId text, TextId caption, uint32_t style) {
  return ShowMessageBox(nullptr, Translate(text), Translate(caption), style);
}

// "%1%" of a translated text, wherever it stands; nothing else is read from the text.
std::wstring FillFirst(std::wstring text, const std::wstring& value) {
  static const std::wstring kField = L"%1%";
  // The search resumes behind the inserted value, so a value that itself holds "%1%" is not
  // expanded again and the loop ends.
  for (size_t at = text.find(kField); at != std::wstring::npos; at = text.find(kField, at + value.size()))
    text.replace(at, kField.size(), value);
  return text;
}

// Names of different length are unequal without converting either to upper case.
bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && platform::codepage::UpperWide(a) == platform::codepage::UpperWide(b);
}

// Ends every name with a line break, the last one too; an empty list gives an empty string.
std::wstring NameList(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (const std::wstring& name : names) list += name + L"\r\n";
  return list;
}

// The remainder keeps larger values to their last two digits: 7 gives "07", 2024 gives "24".
std::wstring TwoDigits(int value) {
  wchar_t text[8];
  swprintf(text, 8, L"%02d", value % 100);
  return text;
}

// Year first, so that 9 March 2024, 8:05 reads "24-03-09 08:05".
std::wstring RecordingTime(const DateTimeInfo& t) {
  return TwoDigits(t.year % 100) + L"-" + TwoDigits(t.month) + L"-" + TwoDigits(t.day) + L" " + TwoDigits(t.hour) +
         L":" + TwoDigits(t.minute);
}

// The recording's file as it lies in its folder, else its standard name.
std::wstring RecordingFileName(const RecordingManager& recordings, const Recording& recording) {
  const PathBuffer path = recordings.GetRecordingFilePath(recording);
  return path.IsEmpty() ? recording.GetStandardFileName() : path.FileName();
}

// An error counts as "not the same": a target that does not exist yet gives false, and ImportFiles
// goes on to copy.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// Copies source to target through a temporary file in the target's folder, renamed into place
// once it is complete: a failed copy leaves neither a half file nor a changed target.
bool CopyIntoPlace(const fs::path& source, const fs::path& target) {
  // A FIFO or a device chosen to import never holds the window: only a regular file is copied.
  platform::paths::InputFile in(source);
  if (!in) return false;
  platform::paths::FileReplacement copy;
  if (!copy.Begin(target)) return false;
  bool ok = true;
  char buffer[65536];
  // The last read usually comes up short and puts the stream in a failed state, yet gcount still
  // tells how many bytes arrived. A file of 70000 bytes is written as 65536 and then 4464; the
  // loop ends after that.
  while (ok && in) {
    in.read(buffer, sizeof buffer);
    ok = static_cast<bool>(copy.Output().write(buffer, in.gcount()));
  }
  // Reaching the end of the file also fails the stream, so bad() is what tells a real read error
  // apart. Commit is reached only when reading and writing both went well.
  return ok && !in.bad() && copy.Commit();
}

}  // namespace

// The titles stand in the order of FeatureMusicKind, which indexes them. Kinds outside the range
// take the nearest end: -1 gives the first title, 7 the last.
TextId FeatureMusicTitle(int kind) {
  static constexpr TextId titles[] = {
      MessageId("Select Incoming Ringing Tone"), MessageId("Select Answering Machine Message"),
      MessageId("Select Schedule Reminder Tone"), MessageId("Select Incoming SMS Tone")};
  return titles[std::clamp(kind, 0, 3)];
}

bool IsDroppableMusicFile(const PathBuffer& path) {
  if (!path.IsFile()) return false;
  const std::wstring name = path.FileName();
  // The last dot decides: "a.mp3.txt" is refused, "a.b.MP3" is taken.
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring extension = name.substr(dot + 1);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(towlower(c));
  return extension == L"mp3" || extension == L"wav";
}

// The members are initialised in the order the class declares them, so services_ must stay
// declared before center_ and library_: both read it after the parameter has been moved from.
// recordings_ may remain null, which BuildRows checks.
FeatureMusicChooser::FeatureMusicChooser(int featureKind, int previewVolume, FeatureMusicServices services)
    : kind_(std::clamp(featureKind, 0, 3)),
      previewVolume_(std::max(previewVolume, 0)),
      services_(std::move(services)),
      center_(services_.center ? *services_.center : GetLindroCenter()),
      library_(services_.library ? *services_.library : GetRingToneLibrary()),
      recordings_(services_.recordings) {}

FeatureMusicChooser::~FeatureMusicChooser() { Close(); }

// The rows come first because connecting delivers statuses at once. No play has been requested by
// then, so those first calls can do no more than set playbackAvailable_.
void FeatureMusicChooser::Start() {
  BuildRows();
  if (services_.connectStatus)
    status_ = services_.connectStatus([this](const SelfUsingStatus& status) { return OnSelfUsingStatus(status); });
}

void FeatureMusicChooser::Close() {
  // Lets the window close the chooser itself and the destructor call this again without a second
  // stop request.
  if (std::exchange(closed_, true)) return;
  // Tests the request rather than previewing_, so a play that was asked for but has not begun is
  // stopped too. The slot is still connected here, so a status sent during the call reaches
  // EndPreview.
  if (playRequested_ && services_.wantPlayStop) services_.wantPlayStop();
  status_.disconnect();
}

// Lays the rows out as library tones, imported music, then recordings; AddImportedRow relies on
// the recordings standing last.
void FeatureMusicChooser::BuildRows() {
  rows_.clear();
  const std::vector<DefaultToneEntry>& tones = library_.DefaultTones();
  for (size_t i = 0; i < tones.size(); ++i) {
    FeatureMusicRow row;
    row.item = tones[i].name;
    // A negative length would wrap to a huge number in the unsigned cast, so it is shown as zero.
    row.duration = FormatDuration(static_cast<uint32_t>(std::max(tones[i].seconds, 0)));
    // The first kToneCategoryCount entries are the defaults of the categories, matched by
    // position; the entries after them are alternatives. A skipped entry still advances the index,
    // so the later ones keep their category.
    if (i < static_cast<size_t>(kToneCategoryCount)) {
      const int tone = static_cast<int>(i);
      if ((tone == kSmsTone && !services_.smsStore) || (tone == kVipTone && !services_.vipFakeBusy) ||
          (tone == kReminderTone && !services_.service))
        continue;
      row.source = FeatureMusicRow::Source::kDefault;
      row.timeOrType = FillFormat(Translate("Default %s"), {}, {Translate(ToneCategoryName(tone))});
    } else {
      row.source = FeatureMusicRow::Source::kAlternative;
      row.timeOrType = Translate("Alternative Ring/Music");
    }
    row.image = kMusicImage;
    // The counter is not reset when the rows are rebuilt, so an old itemData does not come to mean
    // another row.
    row.itemData = nextItemData_++;
    rows_.push_back(std::move(row));
  }
  // Names shorter than two characters get no row.
  for (const std::wstring& name : library_.ImportedMusic())
    if (name.size() >= 2) AddImportedRow(name, false);
  if (recordings_) {
    for (const Recording* recording : recordings_->QueryRecordings(kRecordingSelf)) {
      FeatureMusicRow row;
      row.source = FeatureMusicRow::Source::kRecording;
      row.item = RecordingFileName(*recordings_, *recording);
      row.timeOrType = RecordingTime(recording->time);
      row.duration = FormatDuration(recording->duration);
      row.image = kRecordingImage;
      row.itemData = nextItemData_++;
      rows_.push_back(std::move(row));
    }
  }
  ++rowsRevision_;
}

void FeatureMusicChooser::AddImportedRow(const std::wstring& name, bool select) {
  FeatureMusicRow row;
  row.source = FeatureMusicRow::Source::kImported;
  row.item = name;
  row.timeOrType = Translate("Imported Ring/Music");
  row.duration = Translate("Unknown");
  row.image = kMusicImage;
  // The top bit makes the number negative, which marks imported music, while the shared counter
  // below it keeps it distinct: 5 becomes -2147483643.
  row.itemData = static_cast<int32_t>(static_cast<uint32_t>(nextItemData_++) | 0x80000000u);
  // After the imported rows already there, before the recordings.
  auto at = std::find_if(rows_.begin(), rows_.end(),
                         [](const FeatureMusicRow& r) { return r.source == FeatureMusicRow::Source::kRecording; });
  // Taken before the insertion, which invalidates the iterator. Without recordings the iterator is
  // the end, and the row is appended.
  const int index = static_cast<int>(at - rows_.begin());
  rows_.insert(at, std::move(row));
  ++rowsRevision_;
  if (!select) return;
  selectedRow_ = index;
  selectedRows_ = {index};
  rowToSelect_ = index;
}

// Finds where a row stands now, or -1 when it is gone; needed because indexes shift as rows come
// and go.
int FeatureMusicChooser::RowOfItemData(int32_t itemData) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].itemData == itemData) return static_cast<int>(i);
  return -1;
}

void FeatureMusicChooser::SetSelection(int focusedRow, std::vector<int> selectedRows) {
  // An index outside the list becomes -1, so the other methods need only test for a negative value
  // before they index the rows. The list of selected rows is stored unchecked; DeleteImported
  // tests its entries.
  selectedRow_ = focusedRow >= 0 && focusedRow < static_cast<int>(rows_.size()) ? focusedRow : -1;
  selectedRows_ = std::move(selectedRows);
}

// Hands the request out once; the next call gets nothing until another row is set.
std::optional<int> FeatureMusicChooser::TakeRowToSelect() { return std::exchange(rowToSelect_, std::nullopt); }

bool FeatureMusicChooser::OnPlayButton() {
  // A running preview comes before the selection, so the button stops it even when nothing, or
  // another row, is selected.
  if (previewing_) {
    StopPreview();
    return false;
  }
  if (selectedRow_ < 0) return false;
  if (rows_[selectedRow_].source == FeatureMusicRow::Source::kImported) return true;
  StartPreview();
  return false;
}

void FeatureMusicChooser::OnDoubleClick() {
  if (selectedRow_ < 0) return;
  if (previewing_) {
    // Compares itemData, not indexes, since rows may have moved since the preview began. A double
    // click on the sound being played just stops it; on another row it switches.
    const bool same = rows_[selectedRow_].itemData == previewItemData_;
    StopPreview();
    if (same) return;
  }
  StartPreview();
}

void FeatureMusicChooser::StartPreview() {
  StopPreview();
  // The status that started a preview has state 2 and so cleared playbackAvailable_; previewing_
  // is tested as well, or switching from one sound to another would be refused as busy while the
  // stop is unanswered.
  if (previewing_ || playbackAvailable_) {
    // Set before the request goes out: a status that arrives during the call is ignored by
    // OnSelfUsingStatus unless this flag is up.
    playRequested_ = true;
    if (services_.wantPlayStart) services_.wantPlayStart();
  } else {
    Box(MessageId("System busy, please retry later"), MessageId("Notice"), msgbox::kOk | msgbox::kIconWarning);
  }
}

void FeatureMusicChooser::StopPreview() {
  // Only asks. previewing_ stays true until a status leads to EndPreview.
  if (previewing_ && services_.wantPlayStop) services_.wantPlayStop();
}

void FeatureMusicChooser::OnProgressTimer() {
  // A tick arriving after the preview ended would otherwise fill in the caption that EndPreview
  // has just cleared.
  if (!timerRunning_) return;
  // The position is in milliseconds and the caption in whole seconds: 61500 shows as 61 seconds, a
  // negative position as zero.
  const int position = center_.GetPosition();
  playCaption_ =
      FillFormat(Translate("[%s]/&Stop"), {}, {FormatDuration(static_cast<uint32_t>(std::max(position, 0) / 1000))});
}

uint32_t FeatureMusicChooser::OnSelfUsingStatus(const SelfUsingStatus& status) {
  if (status.kind != 1) return 0;
  // Recorded before the request is looked at, because StartPreview and OnOK need it when nothing
  // is playing.
  playbackAvailable_ = status.state == 1;
  if (!playRequested_) return 0;
  // With a request pending, state 2 starts the sound and any other state ends the preview, whether
  // or not it had begun.
  if (status.state != 2) return EndPreview(status.capable);

  captionSaved_ = true;
  // The row played is the one selected when the status arrives, not when play was requested.
  const PathBuffer file =
      selectedRow_ >= 0 ? library_.ResolveSoundFile(kToneNone, rows_[selectedRow_].item) : PathBuffer();
  if (file.IsEmpty() || !file.Exists()) {
    center_.StopPlaying();
    Box(MessageId("Selected file is missing"), MessageId("Error"), msgbox::kOk | msgbox::kIconError);
    playRequested_ = false;
    return 0;
  }
  const int length = center_.PlayFile(status.capable, file.ToWString());
  if (length == -1) {
    center_.StopPlaying();
    Box(MessageId("File format not supported"), MessageId("Error"), msgbox::kOk | msgbox::kIconError);
    return 0;
  }
  FeatureMusicRow& row = rows_[selectedRow_];
  // Read before the preview volume is applied below, so that EndPreview can put it back.
  savedVolume_ = center_.GetVolume(status.capable);
  previewItemData_ = row.itemData;
  previewing_ = true;
  // The length of imported music is learned only by playing it; it replaces "Unknown" in the row.
  if (row.source == FeatureMusicRow::Source::kImported)
    row.duration = FormatDuration(static_cast<uint32_t>(length / 1000));
  highlight_ = selectedRow_;
  timerRunning_ = true;
  if (previewVolume_ > 0) center_.SetScaledVolumePercent(status.capable, previewVolume_);
  previewRow_ = selectedRow_;
  return LindroCenter::PlayerIdOf(center_.GetPlayer());
}

uint32_t FeatureMusicChooser::EndPreview(bool capable) {
  previewRow_ = -1;
  playRequested_ = false;
  previewing_ = false;
  timerRunning_ = false;
  center_.StopPlaying();
  playCaption_.clear();
  captionSaved_ = false;
  highlight_ = -1;
  // Mirrors the condition under which the volume was changed. savedVolume_ is empty when no sound
  // had begun, and the volume is then left alone.
  if (previewVolume_ > 0 && savedVolume_) center_.SetVolume(capable, *savedVolume_);
  savedVolume_.reset();
  return LindroCenter::PlayerIdOf(center_.GetPlayer());
}

bool FeatureMusicChooser::OnOK() {
  // A running preview keeps playbackAvailable_ false, and the check below passes only after a
  // status with state 1, so the stop is requested first.
  StopPreview();
  if (selectedRow_ < 0) {
    Box(MessageId("Please select a music or voice"), MessageId("Notice"), msgbox::kOk | msgbox::kIconError);
    return false;
  }
  // Set ahead of the checks, so the value is a confirmed choice only when this method returns
  // true.
  selection_ = rows_[selectedRow_].item;
  const PathBuffer file = library_.ResolveSoundFile(kToneNone, selection_);
  if (file.IsEmpty() || !file.Exists()) {
    Box(MessageId("The music or voice you selected is not available"), MessageId("Error"),
        msgbox::kOk | msgbox::kIconError);
    return false;
  }
  if (!playbackAvailable_) {
    Box(MessageId("System busy, please retry later"), MessageId("Notice"), msgbox::kOk | msgbox::kIconWarning);
    return false;
  }
  const int length = center_.GetSoundLength(file.ToWString(), 1);
  if (length == -1) {
    Box(MessageId("The music or voice you selected is not playable"), MessageId("Error"),
        msgbox::kOk | msgbox::kIconError);
    return false;
  }
  // The limit fits the whole seconds shown: 15999 ms would read as 15 and passes, 16000 ms asks
  // and shows 16.
  if (kind_ == kFeatureGreeting && length > kLongGreetingMs) {
    const std::wstring text =
        FillFirst(Translate("Answering machine greeting message longer than 15 seconds is not recommended.\nThe "
                            "message you selected is %1% seconds.\nAre you sure to select it?"),
                  std::to_wstring(length / 1000));
    if (ShowMessageBox(nullptr, text, Translate("Warning"), msgbox::kYesNo | msgbox::kIconWarning) != msgbox::kIdYes)
      return false;
  }
  return true;
}

void FeatureMusicChooser::ImportFiles(const std::vector<PathBuffer>& paths) {
  std::vector<std::wstring> added, notAdded;
  for (const PathBuffer& path : paths) {
    const std::wstring name = path.FileName();
    bool listed = false;
    // Read afresh for each path, so that names added earlier in the same batch count as well.
    for (const std::wstring& known : library_.ImportedMusic())
      if (SameIgnoringCase(known, name)) listed = true;
    // The name is joined to the music folder below, so anything but a bare file name is turned
    // away before a path is built from it.
    if (!IsBareFileName(name) || listed || library_.HasSoundFile(name)) {
      notAdded.push_back(name);
      continue;
    }
    const PathBuffer folder = library_.ImportedMusicFolder();
    const PathBuffer target = library_.ImportedMusicPath(name);
    const fs::path source(path.Native()), into(target.Native());
    // The folder is made on first use. A chosen file that already lies there under this name, but
    // is not listed, is only listed, not copied onto itself.
    const bool copied =
        (folder.Exists() || MakeDirectories(folder)) && (SameFile(source, into) || CopyIntoPlace(source, into));
    if (!copied) {
      notAdded.push_back(name);
      continue;
    }
    added.push_back(name);
    // Each added file takes over the selection, so the last one of the batch ends up selected.
    AddImportedRow(name, true);
    library_.AddImportedMusic(name);
  }
  std::wstring text;
  if (!added.empty()) {
    // Saved once for the whole batch, and not at all when nothing was added.
    library_.SaveImportedMusic();
    text = FillFormat(Translate("The following %d music file(s) is added to the list successfully\n%s\n\n"),
                      {static_cast<int64_t>(added.size())}, {NameList(added)});
  }
  if (!notAdded.empty())
    text += FillFormat(Translate("The following %d music file(s) were exist already (or failed to copy), cannot be "
                                 "added to the list\n%s"),
                       {static_cast<int64_t>(notAdded.size())}, {NameList(notAdded)});
  // An empty batch, such as a drop without music files, shows no message.
  if (!text.empty())
    ShowMessageBox(nullptr, text, Translate("Imported Ring/Music"), msgbox::kOk | msgbox::kIconInformation);
  if (selectedRow_ >= 0) rowToSelect_ = selectedRow_;
}

void FeatureMusicChooser::OnImport() {
  CEnFileDialog dialog(true, L"mp3", {}, ofn::kDefault | ofn::kAllowMultiSelect | ofn::kFileMustExist,
                       Translate("Media files (*.mp3,*.wav)|*.mp3;*.wav||"));
  if (dialog.DoModal() != msgbox::kIdOk) return;
  std::vector<PathBuffer> paths;
  for (const std::wstring& chosen : dialog.GetPathNames()) {
    // A missing file is reported on its own and does not hold back the others.
    PathBuffer path;
    if (path.AssignString(chosen) && path.Exists()) {
      paths.push_back(path);
      continue;
    }
    ShowMessageBox(nullptr, FillFormat(Translate("File [%s] not found"), {}, {chosen}), Translate("Error"),
                   msgbox::kOk | msgbox::kIconError);
  }
  ImportFiles(paths);
}

void FeatureMusicChooser::OnDropFiles(const std::vector<PathBuffer>& paths) {
  std::vector<PathBuffer> music;
  for (const PathBuffer& path : paths)
    if (IsDroppableMusicFile(path)) music.push_back(path);
  ImportFiles(music);
}

void FeatureMusicChooser::DeleteImported() {
  std::vector<int> doomed;
  for (int row : selectedRows_) {
    // SetSelection stores these indexes unchecked.
    if (row < 0 || row >= static_cast<int>(rows_.size())) continue;
    const FeatureMusicRow& r = rows_[row];
    if (r.source != FeatureMusicRow::Source::kImported) continue;
    // The file being played is left out, even when its row is selected.
    if (previewing_ && r.itemData == previewItemData_) continue;
    // The names come from a list a restore may bring back: only a bare name inside the folder.
    if (!IsBareFileName(r.item)) continue;
    doomed.push_back(row);
  }
  if (doomed.empty()) {
    Box(selectedRows_.empty() ? MessageId("No ring/music selected")
                              : MessageId("Only user imported and not being play ring/music can be deleted"),
        MessageId("Delete"), msgbox::kOk | msgbox::kIconWarning);
    return;
  }
  std::vector<std::wstring> names;
  for (int row : doomed) names.push_back(rows_[row].item);
  const std::wstring question = FillFormat(Translate("Are you sure to delete %d custom rings/musics?\n%s"),
                                           {static_cast<int64_t>(doomed.size())}, {NameList(names)});
  // The second button, Cancel, is the default, so pressing Enter deletes nothing.
  if (ShowMessageBox(nullptr, question, Translate("Delete"),
                     msgbox::kOkCancel | msgbox::kDefButton2 | msgbox::kIconWarning) != msgbox::kIdOk)
    return;
  // Erasing from the highest index down keeps the remaining ones valid: with rows 2 and 5,
  // removing 2 first would move the other to 4.
  std::sort(doomed.begin(), doomed.end());
  bool removed = false;
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    const std::wstring name = rows_[*it].item;
    const fs::path file(library_.ImportedMusicPath(name).Native());
    std::error_code ec;
    fs::remove(file, ec);
    // A file that stays keeps its row and its name.
    if (fs::exists(fs::symlink_status(file, ec))) continue;
    rows_.erase(rows_.begin() + *it);
    library_.RemoveImportedMusic(name);
    removed = true;
  }
  if (!removed) return;
  ++rowsRevision_;
  library_.SaveImportedMusic();
  // The old indexes may now point at other rows, so the selection is dropped.
  selectedRow_ = -1;
  selectedRows_.clear();
  if (previewing_) {
    // The previewed row was spared but may have moved up: at index 6, after rows 2 and 5 are
    // deleted, it is found at 4.
    highlight_ = RowOfItemData(previewItemData_);
    previewRow_ = highlight_;
  }
}
