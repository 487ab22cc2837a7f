#pragma once
// Joining recording parts into one file. MP3 parts of our recorder's format (MPEG 2.5 layer III,
// 11025 Hz, mono, one constant bit rate in all) are joined by their frames under one new Info
// frame; any other mix is decoded in order and encoded once. Either way the result is written
// to a temporary file beside the output and renamed into place only when every part was read
// to its end, so a failed join leaves no output and the parts as they were.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/byte_sink.h"
#include "platform/msgwin/message_port.h"

namespace platform::audio {

// Negative results of a join.
enum JoinResult : int {
  kJoinBadArgument = -1,    // no output path or no part
  kJoinPartMissing = -2,
  kJoinPartUnreadable = -3, // a part is not sound we know, or cannot be read to its end
  kJoinCannotCreate = -4,   // the temporary output cannot be made (folder missing, a file, ...)
  kJoinCannotWrite = -5,
  kJoinDiskFull = -6,
};

struct JoinOptions {
  // Wraps the temporary output file (a test makes writing fail midway).
  std::function<std::unique_ptr<ByteSink>(std::unique_ptr<ByteSink>)> wrapOutput;
};

// The number of parts joined (1 or more), or a JoinResult. Touches no device: safe on any
// thread. The caller deletes the parts after success.
int JoinSoundFiles(const std::filesystem::path& output, const std::vector<std::filesystem::path>& parts,
                   const JoinOptions& options = {});

// Whether a file is, by its content, an MP3 of our recorder's format (what a join by frames
// takes).
bool IsRecorderMp3(const std::filesystem::path& path);

// Runs a join on a worker thread and posts its result to a port: `message` with wparam `tag`
// and lparam the join's result. The GUI thread never waits for it, except that destroying the
// task waits for a join still running.
class SoundJoinTask {
 public:
  using Join = std::function<int()>;
  SoundJoinTask(MessagePort port, std::uint32_t message, Join join, std::uintptr_t tag = 0);
  SoundJoinTask(MessagePort port, std::uint32_t message, std::filesystem::path output,
                std::vector<std::filesystem::path> parts, std::uintptr_t tag = 0);
  ~SoundJoinTask();
  SoundJoinTask(const SoundJoinTask&) = delete;
  SoundJoinTask& operator=(const SoundJoinTask&) = delete;

 private:
  std::thread thread_;
};

}  // namespace platform::audio
