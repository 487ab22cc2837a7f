#pragma once
// Joining the part files of one recording into one file through the audio-control library's
// concatenation, and running that join on a worker thread for the GUI thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/msgwin/message_port.h"

namespace platform::audio {
class SoundJoinTask;
}

// The library's concatenation: output, parts, count -> the number of parts joined, or a negative
// error.
using AudioCatFunction = std::function<int(const wchar_t* output, const wchar_t* const* parts, int count)>;

// The library takes at most this many parts in one call.
inline constexpr std::size_t kMaxPartsPerJoin = 100;

// The process's audio-control library's concatenation, bound on the calling thread (loading the
// library may show its failure, so call it on the GUI thread). Null when the library is missing.
AudioCatFunction ProgramAudioCat();

// Joins the parts in order into `output`. A longer list is joined in rounds of at most 100 files,
// the file of one round being the first part of the next. Success only when every round gave 1 or
// more; then every part file is deleted. On failure every part stays as it was and nothing of the
// rounds is left behind. False for an empty output, an empty list or a null function.
bool JoinRecordingParts(const AudioCatFunction& cat, const std::wstring& output,
                        const std::vector<std::wstring>& parts);
// The same through ProgramAudioCat.
bool JoinRecordingParts(const std::wstring& output, const std::vector<std::wstring>& parts);

// The join of a call's parts into `output`, then that file moved over `target`, run on a worker
// thread; `message` is posted to `port` with wparam `tag` and lparam 1 when the target now holds
// the joined sound, 0 when the join failed (the parts stay, the target is the first part).
// Destroying the task waits for a join still running.
class RecordingJoinTask {
 public:
  RecordingJoinTask(AudioCatFunction cat, std::wstring output, std::wstring target, std::vector<std::wstring> parts,
                    MessagePort port, std::uint32_t message, std::uintptr_t tag);
  ~RecordingJoinTask();
  RecordingJoinTask(const RecordingJoinTask&) = delete;
  RecordingJoinTask& operator=(const RecordingJoinTask&) = delete;

  // Waits for the worker and gives what it posted (1 or 0); for an owner that goes away before
  // the message arrives.
  int Wait();

  // The files work of the task, as the worker runs it: true when the target holds the join.
  static bool JoinAndMove(const AudioCatFunction& cat, const std::wstring& output, const std::wstring& target,
                          const std::vector<std::wstring>& parts);

 private:
  std::shared_ptr<std::atomic<int>> result_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<platform::audio::SoundJoinTask> task_;
};
