/*
 * Runs the main dialog's timed boxes, each class holding its own open_ flag for as long as its
 * modal box stands. A tick that arrives meanwhile is turned away at that flag instead of stacking
 * a second box. The two notices queue what Add receives and tell it at a later tick; their return
 * value says whether something still waits.
 */
#include "mainwnd/rules/main_dialog_timers.h"

#include <boost/format.hpp>

#include "app/language.h"
#include "app/save_failures.h"
#include "media/lindro_center.h"

namespace {

// Clears the flag however the box ends.
class OpenFlag {
 public:
  explicit OpenFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~OpenFlag() { flag_ = false; }
  OpenFlag(const OpenFlag&) = delete;
  OpenFlag& operator=(const OpenFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

std::wstring DiskSpaceWarning::Text(int32_t megabytes, const std::wstring& folder) {
  // The volume is named by its mount point: there are no drive letters here.
  return (boost::wformat(Translate("Disk free space warning:\nOnly %1%MB left on disk %2%, please run disk cleaner to free some space")) %
          megabytes % MountPointOf(folder))
      .str();
}

void DiskSpaceWarning::OnTimer() {
  if (open_ || !services_.query || !services_.show) return;
  const FreeDiskSpace space = services_.query();
  const uint32_t threshold = services_.thresholdMb ? services_.thresholdMb() : 500;
  // A negative figure gives no warning. With the fallback threshold of 500, 500 MB free warns and
  // 501 does not.
  if (space.megabytes < 0 || static_cast<uint32_t>(space.megabytes) > threshold) return;
  OpenFlag flag(open_);
  services_.show(Text(space.megabytes, space.folder), Translate("Warning"));
}

void CallerCardOpener::OnTimer(const CardInfo* card, const Runner& runner) {
  if (open_ || !card || !runner) return;
  OpenFlag flag(open_);
  runner(*card);
}

void SaveFailureNotice::Add(const std::wstring& name) {
  for (const std::wstring& waiting : waiting_)
    if (waiting == name) return;
  waiting_.push_back(name);
}

bool SaveFailureNotice::OnTimer() {
  if (open_ || !show_) return !waiting_.empty();
  if (waiting_.empty()) return false;
  // The names leave the queue before the box opens, so a failure added while it stands is kept for
  // the next tick and makes the return value true.
  const std::vector<std::wstring> names = std::move(waiting_);
  waiting_.clear();
  {
    OpenFlag flag(open_);
    show_(SaveFailedText(names), SaveFailedCaption());
  }
  return !waiting_.empty();
}

bool RecordingFolderNotice::Add(const std::wstring& chosen, const std::wstring& used) {
  for (const std::wstring& told : told_)
    if (told == chosen) return false;
  // Nothing is taken out of told_, so a later recording diverted from the same chosen folder is
  // not announced again, even if it went elsewhere.
  told_.push_back(chosen);
  waiting_.push_back({chosen, used});
  return true;
}

bool RecordingFolderNotice::OnTimer(bool busy) {
  if (busy || open_ || !show_ || waiting_.empty()) return !waiting_.empty();
  const Passed passed = waiting_.front();
  waiting_.erase(waiting_.begin());
  {
    OpenFlag flag(open_);
    show_(passed.chosen, passed.used);
  }
  return !waiting_.empty();
}
