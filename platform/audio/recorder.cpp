/*
 * Captures sound from an input device into a file. Start builds a chain of file sink, writer and
 * input stream, and Finish takes it down from the stream end. With both stream_ and writer_ set a
 * recording runs; with writer_ alone it is stopped but still held. Stream notices arrive through
 * window_, tagged with the recording's number.
 */
#include "platform/audio/recorder.h"

#include <memory>

#include "platform/audio/sound_file.h"

namespace platform::audio {
namespace {

constexpr msgwin::MessageId kStreamNotice = 0x0402;

// Notices that are not failures map to kNone, which OnNotice ignores.
AudioError ErrorOf(StreamNotice notice) {
  switch (notice) {
    case StreamNotice::kDeviceLost: return AudioError::kDeviceLost;
    case StreamNotice::kDiskFull: return AudioError::kDiskFull;
    case StreamNotice::kWriteFailed: return AudioError::kCannotWrite;
    default: return AudioError::kNone;
  }
}

}  // namespace

SoundRecorder::SoundRecorder(MessagePort port, std::uint32_t message)
    : port_(port), message_(message),
      window_([this](msgwin::MessageId id, msgwin::WParam wparam, msgwin::LParam lparam) {
        return id == kStreamNotice ? OnNotice(wparam, lparam) : msgwin::LResult{0};
      }) {}

SoundRecorder::~SoundRecorder() {
  Stop();
  Finish();
  window_.Destroy();
}

AudioError SoundRecorder::Start(const std::string& device, const std::filesystem::path& path, StreamFormat format) {
  if (writer_) return AudioError::kBusy;
  if (path.empty() || format.rate == 0 || format.channels == 0) return AudioError::kBadArgument;
  auto backend = CurrentBackend();
  if (!backend) return AudioError::kNoDevice;
  AudioError error = AudioError::kNone;
  // The file made for the recording is shared with its writer, so that a start that fails
  // removes exactly that file, wherever its folder's name leads by then.
  std::shared_ptr<ByteSink> file = backend->CreateRecordingFile(path, &error);
  if (!file) return error;
  auto writer = SoundWriter::Create(SharedSink(file), SoundWriter::KindForPath(path), format, &error);
  if (!writer) {
    file->Discard();
    return error == AudioError::kBadArgument ? AudioError::kBadArgument : AudioError::kCannotCreate;
  }
  // Committed to number_ only once the stream opens: after recording 3, a failed start leaves
  // number_ at 3 and the next try uses 4 again.
  const std::uint64_t number = number_ + 1;
  const Notify notify{window_.port(), kStreamNotice, static_cast<std::intptr_t>(number)};
  // The stream gets a bare pointer to the writer, so the writer must outlive it; Finish therefore
  // stops first.
  auto stream = backend->OpenInput(device, format, writer.get(), notify, &error);
  if (!stream) {
    // Nothing was recorded: the empty file made for it goes again.
    file->Discard();
    writer.reset();
    return error;
  }
  number_ = number;
  writer_ = std::move(writer);
  stream_ = std::move(stream);
  path_ = path;
  format_ = format;
  error_ = AudioError::kNone;
  return AudioError::kNone;
}

void SoundRecorder::Stop() { stream_.reset(); }

AudioError SoundRecorder::Finish() {
  Stop();
  // A repeated call returns the same result, since error_ lasts until the next successful Start.
  if (!writer_) return error_;
  AudioError finished = writer_->Finish();
  if (error_ == AudioError::kNone) error_ = finished;
  writer_.reset();
  path_.clear();
  return error_;
}

std::int64_t SoundRecorder::RecordedMs() const {
  if (!writer_ || format_.rate == 0) return 0;
  // Multiplying first keeps the fraction: 66150 frames at 44100 Hz give 1500 ms, not 1000.
  return static_cast<std::int64_t>(writer_->framesWritten() * 1000 / format_.rate);
}

msgwin::LResult SoundRecorder::OnNotice(msgwin::WParam notice, msgwin::LParam tag) {
  // Drops notices left over from an earlier recording or handled after Stop.
  if (static_cast<std::uint64_t>(tag) != number_ || !stream_) return 0;
  const AudioError error = ErrorOf(static_cast<StreamNotice>(notice));
  if (error == AudioError::kNone) return 0;
  // What was captured stays in the file; the capture ends here.
  stream_.reset();
  if (error_ == AudioError::kNone) error_ = error;
  // writer_ stays set, so Start answers kBusy until Finish is called.
  MessagePortPost(&port_, message_, static_cast<std::uintptr_t>(error), static_cast<std::intptr_t>(number_));
  return 0;
}

}  // namespace platform::audio
