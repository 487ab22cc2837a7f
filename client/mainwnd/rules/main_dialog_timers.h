#pragma once
// The main dialog's own timers that guard against a second box: the disk-space warning (every 5
// minutes), the caller's card (armed on an incoming call) and the notice of data that could not be
// saved. They run on the GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/data_store.h"

class CardInfo;

inline constexpr uintptr_t kTimerDiskSpace = 4;
inline constexpr uint32_t kDiskSpacePeriodMs = 300'000;

// The disk-space timer: warns while the recordings' volume has at most the threshold free, one box at a time.
class DiskSpaceWarning {
 public:
  struct Services {
    // The recordings folder's free space (QueryFreeDiskSpace with no folder).
    std::function<FreeDiskSpace()> query;
    // The threshold in megabytes (sp_dwwarndisk).
    std::function<uint32_t()> thresholdMb;
    // Shows the warning modally; returns when it is closed.
    std::function<void(const std::wstring& text, const std::wstring& caption)> show;
  };
  explicit DiskSpaceWarning(Services services) : services_(std::move(services)) {}

  void OnTimer();
  bool open() const { return open_; }

  // The warning's text for the free megabytes and the folder's volume.
  static std::wstring Text(int32_t megabytes, const std::wstring& folder);

 private:
  Services services_;
  bool open_ = false;
};

// The caller-card timer: opens the observer's caller card, one at a time.
class CallerCardOpener {
 public:
  using Runner = std::function<void(const CardInfo& card)>;
  // Runs the card dialog modally; without a runner nothing opens.
  void OnTimer(const CardInfo* card, const Runner& runner);
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

// The save-failure notice's timer. Not 22: the local command listener drains its injected events
// on that timer of the same window.
inline constexpr uintptr_t kTimerSaveFailed = 23;

// The save-failure timer: tells the user which data could not be saved, once for each failure (a
// save fails again only after one succeeded), one box at a time. Saves fail inside the phone
// logic's work and the periodic save, so the box waits for the timer.
class SaveFailureNotice {
 public:
  // Shows the notice modally; returns when it is closed.
  using Show = std::function<void(const std::wstring& text, const std::wstring& caption)>;
  explicit SaveFailureNotice(Show show) : show_(std::move(show)) {}

  // DataStore::SaveFailed: the name is told at the next OnTimer.
  void Add(const std::wstring& name);
  // Shows the names added since the last box; names added while a box is open wait for the next
  // tick. True when names are still waiting afterwards.
  bool OnTimer();
  bool open() const { return open_; }

 private:
  Show show_;
  std::vector<std::wstring> waiting_;
  bool open_ = false;
};

// The recordings-folder notice's timer: past the phone logic's (24 to 123).
inline constexpr uintptr_t kTimerRecordingFolder = 124;
inline constexpr int kRecordingFolderRetryMs = 1000;

// The recordings-folder timer: tells the user, once for each folder chosen in the settings, that a
// recording went to the data folder's own folder in its place. The box waits while a call or a
// recording runs, so that it stands over no call's buttons, and comes one at a time.
class RecordingFolderNotice {
 public:
  // Shows the notice for the folder chosen and the one used, modally; returns when it is closed.
  using Show = std::function<void(const std::wstring& chosen, const std::wstring& used)>;
  explicit RecordingFolderNotice(Show show) : show_(std::move(show)) {}

  // A recording went to `used` in place of `chosen`: true the first time in this run for that
  // folder, which is then told at a tick.
  bool Add(const std::wstring& chosen, const std::wstring& used);
  // Shows what waits unless `busy` or a box of this notice is open; true when something still waits.
  bool OnTimer(bool busy);
  bool open() const { return open_; }

 private:
  struct Passed {
    std::wstring chosen, used;
  };
  Show show_;
  std::vector<Passed> waiting_;
  std::vector<std::wstring> told_;
  bool open_ = false;
};
