/*
 * Joins sound files into one, either by copying MP3 frames unchanged or by decoding the parts and
 * encoding them again. JoinSoundFiles scans the parts and picks the way: copying needs an MP3
 * output and parts that share one format and bit rate, and the first part that does not fit sends
 * the whole join to decoding. Both ways write through TempOutput and commit last, so an early
 * return leaves the output name as it was. Success returns the number of parts, failure one of the
 * kJoin codes. SoundJoinTask runs a join on its own thread and posts the result as a message.
 */
#include "platform/audio/join.h"

#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "platform/audio/codec_libraries.h"
#include "platform/audio/mp3_frames.h"
#include "platform/audio/sound_file.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"

namespace platform::audio {
namespace {

namespace fs = std::filesystem;
namespace paths = platform::paths;

// Call it only for a real failure: the default branch turns the remaining values, kNone among
// them, into kJoinCannotWrite.
int FromError(AudioError e) {
  switch (e) {
    case AudioError::kNotFound: return kJoinPartMissing;
    case AudioError::kUnreadable: return kJoinPartUnreadable;
    case AudioError::kDiskFull: return kJoinDiskFull;
    case AudioError::kCannotCreate: return kJoinCannotCreate;
    default: return kJoinCannotWrite;
  }
}

// The output made new beside its name in a folder of the user's own (write_folder.h), and put in
// place only when whole; removed again unless committed.
class TempOutput {
 public:
  explicit TempOutput(const fs::path& output) : output_(output) {}

  std::unique_ptr<ByteSink> Create(const JoinOptions& options, int* result) {
    std::error_code error;
    // The output is a name the join gives a new file: a link there is replaced, not followed.
    if (!file_.Begin(output_, {.folder = paths::FolderRule::kPrivate, .followLink = false}, &error)) {
      *result = FromError(CreateErrorFromErrno(error.value()));
      return nullptr;
    }
    auto sink = DescriptorSink(file_.Descriptor());
    // The caller's wrapper, if given, sees each byte written to the output.
    return options.wrapOutput ? options.wrapOutput(std::move(sink)) : std::move(sink);
  }

  // Renames the finished file into place and flushes the folder.
  int Commit() {
    std::error_code error;
    // Call after the sink has been synced and closed, as the rename makes the content visible
    // under the final name.
    if (file_.Commit(&error)) return 0;
    return FromError(WriteErrorFromErrno(error.value()));
  }

 private:
  fs::path output_;
  paths::FileReplacement file_;
};

// An empty file succeeds with an empty vector. On failure, result tells a missing path, including
// one whose parent is not a folder, from one that cannot be read.
bool ReadWhole(const fs::path& path, std::vector<std::uint8_t>& out, int* result) {
  platform::paths::InputFile in(path);
  if (!in) {
    *result = in.Error() == ENOENT || in.Error() == ENOTDIR ? kJoinPartMissing : kJoinPartUnreadable;
    return false;
  }
  const auto size = static_cast<std::streamsize>(in.Info().st_size);
  out.resize(static_cast<std::size_t>(size));
  // Asks for the full size reported at opening, so a file that has shrunk since then fails as
  // unreadable.
  if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
    *result = kJoinPartUnreadable;
    return false;
  }
  return true;
}

// True also guarantees that scan.first is set, which the callers rely on when they dereference it.
bool IsOurFormat(const mp3::FrameScan& scan) {
  if (!scan.first || !scan.clean || !scan.uniform) return false;
  const mp3::FrameHeader& h = *scan.first;
  return h.version == mp3::Version::kMpeg25 && h.layer == 3 && h.sampleRate == int(kMp3Rate) && h.channels() == 1;
}

// The scan's audioBegin and audioEnd are offsets into bytes, so the two must stay together.
struct LoadedPart {
  std::vector<std::uint8_t> bytes;
  mp3::FrameScan scan;
};

// Expects at least one part, each accepted by IsOurFormat and with the same bit rate. Only the
// range from audioBegin to audioEnd of each is copied.
int JoinByFrames(const fs::path& output, const std::vector<LoadedPart>& parts, const JoinOptions& options) {
  std::uint32_t frames = 0;
  std::uint64_t bytes = 0;
  std::uint16_t crc = 0;
  for (const LoadedPart& p : parts) {
    frames += p.scan.frameCount;
    bytes += p.scan.audioEnd - p.scan.audioBegin;
    // Each call continues from the previous CRC, so the result covers the joined audio as one run,
    // and the parts must be taken in output order.
    crc = mp3::Crc16(std::span(p.bytes).subspan(p.scan.audioBegin, p.scan.audioEnd - p.scan.audioBegin), crc);
  }
  const auto& firstInfo = parts.front().scan.info;
  const auto& lastInfo = parts.back().scan.info;
  // Only the outer ends of the joined stream count: with delays 576 and 576 and paddings 1000 and
  // 800, the info frame gets delay 576 and padding 800.
  const int delay = firstInfo && firstInfo->hasLame ? firstInfo->encoderDelay : 0;
  const int padding = lastInfo && lastInfo->hasLame ? lastInfo->encoderPadding : 0;
  const std::string encoder = firstInfo && firstInfo->hasLame ? firstInfo->encoder : "LAME3.100";
  const std::string info = mp3::BuildInfoFrame(*parts.front().scan.first, frames, bytes, delay, padding, crc, encoder);
  // Checked before the output is created, so this failure touches no file.
  if (info.empty()) return kJoinPartUnreadable;

  int result = 0;
  TempOutput temp(output);
  auto sink = temp.Create(options, &result);
  if (!sink) return result;
  AudioError e = sink->Write(info.data(), info.size());
  for (const LoadedPart& p : parts) {
    if (e != AudioError::kNone) break;
    e = sink->Write(p.bytes.data() + p.scan.audioBegin, p.scan.audioEnd - p.scan.audioBegin);
  }
  if (e == AudioError::kNone) e = sink->Sync();
  // Closes even after a failed write, but an earlier error takes precedence over the one from
  // closing.
  const AudioError closed = sink->Close();
  if (e == AudioError::kNone) e = closed;
  if (e != AudioError::kNone) return FromError(e);
  if (int rc = temp.Commit(); rc != 0) return rc;
  return static_cast<int>(parts.size());
}

// Mixes down to mono and converts to the output rate, block by block.
class MonoResampler {
 public:
  // With equal rates no library is needed, and the ratio is exactly 1.0, so ok() can compare it
  // directly.
  MonoResampler(unsigned inRate, unsigned outRate) : ratio_(double(outRate) / double(inRate)) {
    if (inRate != outRate && (samplerate_ = codecs::LoadSamplerate())) {
      int error = 0;
      state_ = samplerate_->create(SRC_SINC_FASTEST, 1, &error);
    }
  }
  ~MonoResampler() {
    if (state_) samplerate_->destroy(state_);
  }
  // Check before Process: without a converter state, Process only mixes down and leaves the rate
  // unchanged.
  bool ok() const { return ratio_ == 1.0 || state_ != nullptr; }

  // Appends the converted frames of `frames` input frames (end: the last call) to `out`.
  void Process(const std::int16_t* in, std::size_t frames, unsigned channels, bool end, std::vector<std::int16_t>& out) {
    if (!state_) {
      for (std::size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (unsigned c = 0; c < channels; ++c) sum += in[i * channels + c];
        out.push_back(static_cast<std::int16_t>(sum / static_cast<int>(channels)));
      }
      return;
    }
    mono_.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      int sum = 0;
      for (unsigned c = 0; c < channels; ++c) sum += in[i * channels + c];
      // Averages and scales to -1..1 in one step: a stereo frame of 16384 and 16384 gives 32768 /
      // 65536 = 0.5.
      mono_[i] = static_cast<float>(sum) / (32768.0f * static_cast<float>(channels));
    }
    // Room for the expected output plus some spare: 8192 frames at a ratio of 0.25 give 2112.
    // Output that does not fit is fetched by another pass of the loop.
    converted_.resize(static_cast<std::size_t>(double(frames) * ratio_) + 64);
    SRC_DATA data{};
    data.data_in = mono_.data();
    data.input_frames = static_cast<long>(frames);
    data.src_ratio = ratio_;
    data.end_of_input = end ? 1 : 0;
    for (;;) {
      data.data_out = converted_.data();
      data.output_frames = static_cast<long>(converted_.size());
      if (samplerate_->process(state_, &data) != 0) return;
      samplerate_->floatToShort(converted_.data(), scratch(data.output_frames_gen),
                                static_cast<int>(data.output_frames_gen));
      out.insert(out.end(), shorts_.begin(), shorts_.begin() + data.output_frames_gen);
      data.data_in += data.input_frames_used;
      data.input_frames -= data.input_frames_used;
      // Input may be taken in several passes. On the last call the loop goes on until a pass
      // yields nothing, which drains the frames the converter still holds.
      if (data.input_frames == 0 && (!end || data.output_frames_gen == 0)) return;
    }
  }

 private:
  short* scratch(long n) {
    shorts_.resize(static_cast<std::size_t>(n));
    return shorts_.data();
  }
  double ratio_;
  const codecs::Samplerate* samplerate_ = nullptr;
  SRC_STATE* state_ = nullptr;
  std::vector<float> mono_, converted_;
  std::vector<short> shorts_;
};

int JoinByDecoding(const fs::path& output, const std::vector<fs::path>& parts, const JoinOptions& options) {
  // Every part must open before anything is written.
  for (const fs::path& part : parts) {
    AudioError error = AudioError::kNone;
    // The readers are dropped at once; this pass only finds a missing or unreadable part early,
    // and each is opened again below.
    if (!SoundReader::Open(part, &error)) return FromError(error);
  }
  int result = 0;
  TempOutput temp(output);
  auto sink = temp.Create(options, &result);
  if (!sink) return result;
  AudioError error = AudioError::kNone;
  auto writer = SoundWriter::Create(std::move(sink), SoundWriter::KindForPath(output), {kMp3Rate, 1}, &error);
  if (!writer) return FromError(error == AudioError::kBadArgument ? AudioError::kCannotWrite : error);

  constexpr std::size_t kBlock = 8192;
  std::vector<std::int16_t> block, mono;
  for (const fs::path& part : parts) {
    auto reader = SoundReader::Open(part, &error);
    if (!reader) return FromError(error);
    const StreamFormat format = reader->format();
    // A new one for each part, since rates may differ and the converter carries history from block
    // to block.
    MonoResampler resampler(format.rate, kMp3Rate);
    if (!resampler.ok()) return kJoinCannotWrite;
    block.resize(kBlock * format.channels);
    std::uint64_t read = 0;
    for (;;) {
      const std::size_t n = reader->Read(block.data(), kBlock);
      read += n;
      mono.clear();
      // The empty read that marks the end of the part is passed on too, with end set, so the
      // converter's tail is written before the loop stops.
      resampler.Process(block.data(), n, format.channels, n == 0, mono);
      if (!mono.empty()) {
        if (AudioError e = writer->Write(mono.data(), mono.size()); e != AudioError::kNone) return FromError(e);
      }
      if (n == 0) break;
    }
    // A part that stops decoding early (damaged past a frame) is not joined.
    const std::uint64_t slack = reader->kind() == SoundReader::Kind::kMp3 ? 1152 : 0;
    // For an MP3 expected to hold 100000 frames, 98848 read are accepted and 98847 are not. Other
    // kinds must deliver the full count.
    if (read + slack < reader->frameCount()) return kJoinPartUnreadable;
  }
  // Must succeed before the commit, so that an unfinished file is not put in place.
  if (AudioError e = writer->Finish(); e != AudioError::kNone) return FromError(e);
  if (int rc = temp.Commit(); rc != 0) return rc;
  return static_cast<int>(parts.size());
}

}  // namespace

bool IsRecorderMp3(const fs::path& path) {
  std::vector<std::uint8_t> bytes;
  int ignored = 0;
  // Judges by content, not by extension; a file that cannot be read is simply not one.
  if (!ReadWhole(path, bytes, &ignored)) return false;
  return IsOurFormat(mp3::ScanFrames(bytes));
}

int JoinSoundFiles(const fs::path& output, const std::vector<fs::path>& parts, const JoinOptions& options) {
  if (output.empty() || !output.has_filename() || parts.empty()) return kJoinBadArgument;
  // By frames when every part, by its content, is an MP3 of our format with one bit rate.
  std::vector<LoadedPart> loaded;
  loaded.reserve(parts.size());
  bool byFrames = SoundWriter::KindForPath(output) == SoundWriter::Kind::kMp3;
  for (const fs::path& part : parts) {
    // Once one part does not fit, the rest are not loaded, as decoding reads from the paths.
    if (!byFrames) break;
    LoadedPart p;
    int result = 0;
    if (!ReadWhole(part, p.bytes, &result)) return result;
    p.scan = mp3::ScanFrames(p.bytes);
    // IsOurFormat comes first because the bit rate comparison dereferences scan.first.
    byFrames = IsOurFormat(p.scan) &&
               (loaded.empty() || p.scan.first->bitrateIndex == loaded.front().scan.first->bitrateIndex);
    loaded.push_back(std::move(p));
  }
  if (byFrames) return JoinByFrames(output, loaded, options);
  // Frees the parts held in memory before the decoding starts.
  loaded.clear();
  return JoinByDecoding(output, parts, options);
}

// The thread starts in the constructor and works on its own copies of the arguments. It posts one
// message whether the join succeeds, fails or throws, with tag to tell tasks apart.
SoundJoinTask::SoundJoinTask(MessagePort port, std::uint32_t message, Join join, std::uintptr_t tag)
    : thread_([port, message, tag, join = std::move(join)] {
        // Stays the result when the join function is empty.
        int result = kJoinBadArgument;
        try {
          if (join) result = join();
        } catch (...) {
          // An exception leaving the thread's function would end the process.
          result = kJoinCannotWrite;  // out of memory and the like: the join did not happen
        }
        MessagePortPost(&port, message, tag, result);
      }) {}

SoundJoinTask::SoundJoinTask(MessagePort port, std::uint32_t message, std::filesystem::path output,
                             std::vector<std::filesystem::path> parts, std::uintptr_t tag)
    : SoundJoinTask(port, message,
                    [output = std::move(output), parts = std::move(parts)] { return JoinSoundFiles(output, parts); },
                    tag) {}

// Blocks until the join has finished and its message has been posted; a running join is not
// cancelled.
SoundJoinTask::~SoundJoinTask() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform::audio
