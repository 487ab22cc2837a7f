/*
 * Plays and records by the message loop's clock, moved by a window timer instead of a device. Both
 * streams compute how many frames are due from the time since `start_`, not by adding up ticks, so
 * a late timer message is caught up and causes no drift. The output pulls those frames from its
 * source and the input pushes them into its sink. Each stream stops itself at most once, marks
 * that in `done_` and posts one notice, except that an input being destroyed stays silent.
 */
#include "platform/audio/paced_stream.h"

#include <algorithm>
#include <vector>

namespace platform::audio {
namespace {

using msgwin::Millis;

constexpr std::uintptr_t kTimerId = 1;

// Rounds down, so a frame counts only once its time has fully passed: 50 ms at 11025 Hz is 551
// frames.
std::uint64_t FramesIn(Millis span, unsigned rate) {
  return span.count() <= 0 ? 0 : static_cast<std::uint64_t>(span.count()) * rate / 1000;
}

// The millisecond nearest to the time `frames` frames take.
Millis TimeOf(std::uint64_t frames, unsigned rate) {
  // Rounding to the nearest undoes the loss in FramesIn: 551 frames at 11025 Hz give 50 ms again,
  // where cutting off would give 49.
  return Millis(static_cast<std::int64_t>((frames * 1000 + rate / 2) / rate));
}

class PacedOutput final : public OutputStream {
 public:
  PacedOutput(msgwin::MessageLoop& loop, StreamFormat format, std::unique_ptr<PcmSource> source,
              const Notify& notify, PacedOutputOptions options)
      : loop_(loop), format_(format), source_(std::move(source)), notify_(notify), options_(std::move(options)),
        window_(loop, [this](msgwin::MessageId message, msgwin::WParam, msgwin::LParam) {
          if (message == msgwin::kTimerMessage) Tick();
          return msgwin::LResult{0};
        }) {
    // Must come before Fill, which measures from it. This first Fill takes one tick's worth of
    // sound before the timer has run.
    start_ = loop_.Now();
    Fill(start_);
    window_.SetTimer(kTimerId, kPacedTickMs);
  }

  StreamFormat format() const override { return format_; }

  std::uint64_t PlayedFrames() const override {
    if (done_) return final_;
    // The clock can run past what the source delivered, so the position is held at the frames
    // really taken.
    return std::min(taken_, FramesIn(loop_.Now() - start_, format_.rate));
  }

 private:
  // Takes the source up to one tick ahead of what has been heard, as a device buffer would.
  void Fill(Millis now) {
    const std::uint64_t target = FramesIn(now - start_ + Millis(kPacedTickMs), format_.rate);
    while (!sourceEnded_ && taken_ < target) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(target - taken_, 4096));
      buffer_.resize(want * format_.channels);
      const std::size_t got = source_->Read(buffer_.data(), want);
      // A short read just goes round the loop again. Only a read of zero frames ends the source.
      if (got == 0) {
        sourceEnded_ = true;
        break;
      }
      if (options_.played) options_.played(buffer_.data(), got);
      taken_ += got;
    }
  }

  // `done_` freezes the position at `frames` and makes a later Tick return at once.
  void Finish(StreamNotice notice, std::uint64_t frames) {
    done_ = true;
    final_ = frames;
    window_.KillTimer(kTimerId);
    notify_.Post(notice);
  }

  void Tick() {
    if (done_) return;
    const Millis now = loop_.Now();
    // The loss applies only if sound remains beyond that point or the source has not ended yet. A
    // source that ended at or before it finishes with kEnded instead.
    if (options_.loseAfterFrames && now - start_ >= TimeOf(*options_.loseAfterFrames, format_.rate) &&
        (!sourceEnded_ || *options_.loseAfterFrames < taken_)) {
      Finish(StreamNotice::kDeviceLost, *options_.loseAfterFrames);
      return;
    }
    Fill(now);
    Millis next = now + Millis(kPacedTickMs);
    if (sourceEnded_) {
      const Millis end = start_ + TimeOf(taken_, format_.rate);
      // Reading to the end is not the end of the sound, since Fill works ahead. The notice waits
      // until the last frame's time has come.
      if (now >= end) {
        Finish(StreamNotice::kEnded, taken_);
        return;
      }
      // Wakes at the end itself instead of the next full tick: 600 frames at 8000 Hz end at 75 ms,
      // so the tick at 50 ms waits 25 ms, not 50.
      next = std::min(next, end);
    }
    if (options_.loseAfterFrames) {
      const Millis lost = start_ + TimeOf(*options_.loseAfterFrames, format_.rate);
      if (lost > now) next = std::min(next, lost);
    }
    window_.SetTimer(kTimerId, static_cast<std::uint32_t>(std::max<std::int64_t>(1, (next - now).count())));
  }

  msgwin::MessageLoop& loop_;
  StreamFormat format_;
  std::unique_ptr<PcmSource> source_;
  Notify notify_;
  PacedOutputOptions options_;
  msgwin::MessageWindow window_;
  Millis start_{0};
  std::vector<std::int16_t> buffer_;
  std::uint64_t taken_ = 0;
  bool sourceEnded_ = false;
  bool done_ = false;
  std::uint64_t final_ = 0;
};

// The sink is not owned and must outlive the stream, because the destructor still writes to it.
class PacedInput final : public InputStream {
 public:
  PacedInput(msgwin::MessageLoop& loop, StreamFormat format, PcmSink* sink, const Notify& notify,
             PacedInputOptions options)
      : loop_(loop), format_(format), sink_(sink), notify_(notify), options_(std::move(options)),
        window_(loop, [this](msgwin::MessageId message, msgwin::WParam, msgwin::LParam) {
          if (message == msgwin::kTimerMessage) Capture(loop_.Now(), true);
          return msgwin::LResult{0};
        }) {
    start_ = loop_.Now();
    window_.SetTimer(kTimerId, kPacedTickMs);
  }

  ~PacedInput() override {
    // The window goes first so that no timer message comes in. The last Capture then delivers what
    // came due since the previous tick, without a notice.
    window_.Destroy();
    Capture(loop_.Now(), false);
  }

  StreamFormat format() const override { return format_; }
  std::uint64_t CapturedFrames() const override { return captured_; }

 private:
  void Capture(Millis now, bool report) {
    if (done_) return;
    std::uint64_t target = FramesIn(now - start_, format_.rate);
    bool lost = false;
    if (options_.loseAfterFrames && target >= *options_.loseAfterFrames) {
      // Frames up to the loss still reach the sink before the stream stops.
      target = *options_.loseAfterFrames;
      lost = true;
    }
    while (captured_ < target) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(target - captured_, 4096));
      // Clearing the block each time gives silence when there is no `produce`, or where it leaves
      // samples untouched.
      buffer_.assign(n * format_.channels, 0);
      if (options_.produce) options_.produce(buffer_.data(), n);
      // A block that failed is not added to `captured_`, and no further block is tried.
      if (AudioError e = sink_->Write(buffer_.data(), n); e != AudioError::kNone) {
        Stop(report, e == AudioError::kDiskFull ? StreamNotice::kDiskFull : StreamNotice::kWriteFailed);
        return;
      }
      captured_ += n;
    }
    if (lost) Stop(report, StreamNotice::kDeviceLost);
  }

  void Stop(bool report, StreamNotice notice) {
    done_ = true;
    // The destructor gets here after the window is destroyed, when there is no timer left to stop.
    if (window_.id() != 0) window_.KillTimer(kTimerId);
    if (report) notify_.Post(notice);
  }

  msgwin::MessageLoop& loop_;
  StreamFormat format_;
  PcmSink* sink_;
  Notify notify_;
  PacedInputOptions options_;
  msgwin::MessageWindow window_;
  Millis start_{0};
  std::vector<std::int16_t> buffer_;
  std::uint64_t captured_ = 0;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<OutputStream> OpenPacedOutput(msgwin::MessageLoop& loop, StreamFormat format,
                                              std::unique_ptr<PcmSource> source, const Notify& notify,
                                              PacedOutputOptions options) {
  return std::make_unique<PacedOutput>(loop, format, std::move(source), notify, std::move(options));
}

std::unique_ptr<InputStream> OpenPacedInput(msgwin::MessageLoop& loop, StreamFormat format, PcmSink* sink,
                                            const Notify& notify, PacedInputOptions options) {
  return std::make_unique<PacedInput>(loop, format, sink, notify, std::move(options));
}

}  // namespace platform::audio
