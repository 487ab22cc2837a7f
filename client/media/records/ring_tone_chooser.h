#pragma once
// The music chooser's rules, without windows: the rows it offers for a feature (the default
// tones, the alternative rings, the imported music, the self recordings), the preview through the
// handset arbitration, the checks of OK, the import of files and the deletion of imported ones.
// A window shows the state kept here and reports the user's actions (see
// media/dialogs/select_feature_music_dlg.h). GUI thread only.
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/paths.h"
#include "shell/main_dialog_face.h"

class LindroCenter;
class RecordingManager;
class RingToneLibrary;

// What the chooser is for; the title follows it.
enum FeatureMusicKind : int {
  kFeatureIncomingRing = 0,
  kFeatureGreeting = 1,
  kFeatureScheduleReminder = 2,
  kFeatureIncomingSms = 3,
};
// The message id of the chooser's title for a kind (clamped into 0-3).
TextId FeatureMusicTitle(int kind);

struct FeatureMusicRow {
  enum class Source { kDefault, kAlternative, kImported, kRecording };
  Source source = Source::kDefault;
  std::wstring item;        // "Music Item": the sound's name
  std::wstring timeOrType;  // "Time or Type", translated
  std::wstring duration;    // "Duration"
  int image = 13;
  int32_t itemData = 0;  // negative for imported music
};

// What the chooser needs of the program.
struct FeatureMusicServices {
  // The audio centre, the ring tones and the recordings list; null: the program's own (a null
  // recordings list offers no self recordings when the program has none either).
  LindroCenter* center = nullptr;
  RingToneLibrary* library = nullptr;
  RecordingManager* recordings = nullptr;
  // The main window's switches: the SMS store, the VIP busy answer, the service module.
  bool smsStore = true;
  bool vipFakeBusy = false;
  bool service = true;
  // The phone logic: play start and play stop requests (commands of the call controls).
  std::function<bool()> wantPlayStart;
  std::function<void()> wantPlayStop;
  // The main window's handset arbitration; the slot is given the current statuses at once.
  std::function<boost::signals2::connection(const SelfUsingStatusSlot&)> connectStatus;
};

// The file-type rule of drops: a regular file whose extension is mp3 or wav in any case.
bool IsDroppableMusicFile(const PathBuffer& path);

class FeatureMusicChooser {
 public:
  static constexpr int kProgressTimer = 4371;
  static constexpr int kProgressMs = 100;
  // A greeting longer than this asks first.
  static constexpr int kLongGreetingMs = 15999;

  FeatureMusicChooser(int featureKind, int previewVolume, FeatureMusicServices services);
  ~FeatureMusicChooser();
  FeatureMusicChooser(const FeatureMusicChooser&) = delete;
  FeatureMusicChooser& operator=(const FeatureMusicChooser&) = delete;

  // Builds the rows and connects to the arbitration (which tells the current statuses at once).
  void Start();
  // The window goes: a requested play is asked to stop; the arbitration ends.
  void Close();

  int FeatureKind() const { return kind_; }
  int PreviewVolume() const { return previewVolume_; }
  const std::vector<FeatureMusicRow>& Rows() const { return rows_; }
  // Bumped whenever rows are added or removed (the window then rebuilds its list).
  uint32_t RowsRevision() const { return rowsRevision_; }

  // The window's selection: the focused row and every selected row.
  void SetSelection(int focusedRow, std::vector<int> selectedRows);
  int SelectedRow() const { return selectedRow_; }
  const std::vector<int>& SelectedRows() const { return selectedRows_; }
  // A row the chooser selected itself (an import); the window selects it and shows it.
  std::optional<int> TakeRowToSelect();

  // The play button: enabled with a selected row or a running preview; the caption while a
  // preview runs, empty for the template's own.
  bool PlayButtonEnabled() const { return selectedRow_ >= 0 || previewing_; }
  const std::wstring& PlayButtonCaption() const { return playCaption_; }
  // The row shown highlighted (-1 none) and whether the progress timer runs.
  int HighlightRow() const { return highlight_; }
  bool ProgressTimerRunning() const { return timerRunning_; }
  bool Previewing() const { return previewing_; }
  bool PlayRequested() const { return playRequested_; }
  bool PlaybackAvailable() const { return playbackAvailable_; }

  // What the play button does: stop a running preview; else for imported music true (the window
  // offers its menu), for other rows a preview.
  bool OnPlayButton();
  // Double click on the selected row.
  void OnDoubleClick();
  void StartPreview();
  void StopPreview();
  void OnProgressTimer();
  uint32_t OnSelfUsingStatus(const SelfUsingStatus& status);

  // OK: true when the dialog may end; the selection is then set.
  bool OnOK();
  const std::wstring& GetSelection() const { return selection_; }

  // The file dialog (several files at once); the chosen files that exist are imported.
  void OnImport();
  // Copies the files into the imported music and lists them; names the library knows already,
  // in any letter case, are not copied. Tells the user what was added and what was not.
  void ImportFiles(const std::vector<PathBuffer>& paths);
  // Of the dropped paths those IsDroppableMusicFile takes.
  void OnDropFiles(const std::vector<PathBuffer>& paths);
  // Deletes the selected imported rows (not the one previewed), after asking.
  void DeleteImported();

 private:
  void BuildRows();
  // A row of imported music after those already there; select: it becomes the selected row.
  void AddImportedRow(const std::wstring& name, bool select);
  int RowOfItemData(int32_t itemData) const;
  void UpdateProgressCaption();
  uint32_t EndPreview(bool capable);

  int kind_;
  int previewVolume_;
  FeatureMusicServices services_;
  LindroCenter& center_;
  RingToneLibrary& library_;
  RecordingManager* recordings_;

  std::vector<FeatureMusicRow> rows_;
  uint32_t rowsRevision_ = 0;
  int32_t nextItemData_ = 0;
  int selectedRow_ = -1;
  std::vector<int> selectedRows_;
  std::optional<int> rowToSelect_;
  std::wstring selection_;

  bool playRequested_ = false;
  bool previewing_ = false;
  bool playbackAvailable_ = false;
  int previewRow_ = -1;
  int32_t previewItemData_ = 0;
  std::optional<uint32_t> savedVolume_;
  std::wstring playCaption_;
  bool captionSaved_ = false;
  int highlight_ = -1;
  bool timerRunning_ = false;
  bool closed_ = false;
  boost::signals2::scoped_connection status_;
};
