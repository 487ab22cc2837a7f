#include "platform/audio/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio/codec_libraries.h"
#include "platform/audio/mp3_frames.h"
#include "platform/paths/file_io.h"

namespace platform::audio {
namespace {

// How much of a file's start the content sniffing reads (after any leading ID3v2 tags).
constexpr std::size_t kSniffBytes = 16384;

bool ReadAt(int fd, std::uint64_t offset, std::vector<std::uint8_t>& out, std::size_t size) {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return true;
}

class Mp3Reader final : public SoundReader {
 public:
  Mp3Reader(const codecs::Mpg123& mpg123, int fd, mpg123_handle* handle) : mpg123_(mpg123), fd_(fd), handle_(handle) {}
  ~Mp3Reader() override {
    mpg123_.close(handle_);
    mpg123_.destroy(handle_);
    ::close(fd_);
  }

  // Reads the first frame's format and settles the length: the Info/Xing count when the file
  // holds all it promises; mpg123's full scan when there is no count; and for a file cut short
  // of its count, the frames that decode.
  enum class Length { kTrustTag, kScan, kDecode };
  // `skip`: samples of decoder delay to drop at the start, for a stream whose Info frame does
  // not tell mpg123 its delays (a layer III decoder lags 529 samples behind its input).
  bool Start(Length how, std::uint64_t skip) {
    long rate = 0;
    int channels = 0, encoding = 0;
    if (::lseek(fd_, 0, SEEK_SET) != 0 || mpg123_.openFd(handle_, fd_) != MPG123_OK) return false;
    if (mpg123_.getFormat(handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
      return false;
    format_ = {static_cast<unsigned>(rate), static_cast<unsigned>(channels)};
    // Keep this one format for the whole stream.
    mpg123_.formatNone(handle_);
    mpg123_.format(handle_, rate, channels, MPG123_ENC_SIGNED_16);
    if (how == Length::kScan && mpg123_.scan(handle_) != MPG123_OK) return false;
    if (how == Length::kDecode) {
      std::vector<std::int16_t> block(4096 * format_.channels);
      std::uint64_t frames = 0;
      while (std::size_t n = Read(block.data(), 4096)) frames += n;
      // Decoding from the start again counts what the reader delivers from its first sample.
      skip_ = std::min(skip, frames);
      if (!SeekFrame(0)) return false;
      frames_ = frames - skip_;
      return true;
    }
    off_t length = mpg123_.length(handle_);
    if (length < 0) return false;
    skip_ = std::min<std::uint64_t>(skip, static_cast<std::uint64_t>(length));
    frames_ = static_cast<std::uint64_t>(length) - skip_;
    return skip_ == 0 || SeekFrame(0);
  }

  Kind kind() const override { return Kind::kMp3; }
  StreamFormat format() const override { return format_; }
  std::uint64_t frameCount() const override { return frames_; }

  bool SeekFrame(std::uint64_t frame) override {
    if (frames_ > 0 && frame > frames_) frame = frames_;
    if (mpg123_.seek(handle_, static_cast<off_t>(frame + skip_), SEEK_SET) < 0) return false;
    ended_ = false;
    return true;
  }

  std::size_t Read(std::int16_t* samples, std::size_t frames) override {
    const std::size_t frameBytes = format_.channels * sizeof(std::int16_t);
    std::size_t got = 0;
    while (!ended_ && got < frames) {
      std::size_t done = 0;
      int rc = mpg123_.read(handle_, reinterpret_cast<unsigned char*>(samples + got * format_.channels),
                            (frames - got) * frameBytes, &done);
      got += done / frameBytes;
      if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_.getFormat(handle_, &rate, &channels, &encoding);
        if (static_cast<unsigned>(rate) != format_.rate || static_cast<unsigned>(channels) != format_.channels) ended_ = true;
      } else if (rc != MPG123_OK) {
        ended_ = true;  // the end, or frames that cannot be decoded
      } else if (done == 0) {
        ended_ = true;
      }
    }
    return got;
  }

 private:
  const codecs::Mpg123& mpg123_;
  int fd_;
  mpg123_handle* handle_;
  StreamFormat format_;
  std::uint64_t frames_ = 0;
  std::uint64_t skip_ = 0;
  bool ended_ = false;
};

class SndfileReader final : public SoundReader {
 public:
  SndfileReader(const codecs::Sndfile& sndfile, SNDFILE* file, const SF_INFO& info, int fd)
      : sndfile_(sndfile), file_(file), info_(info), fd_(fd) {}
  ~SndfileReader() override {
    sndfile_.close(file_);
    ::close(fd_);
  }

  Kind kind() const override { return Kind::kOther; }
  StreamFormat format() const override { return {static_cast<unsigned>(info_.samplerate), static_cast<unsigned>(info_.channels)}; }
  std::uint64_t frameCount() const override { return static_cast<std::uint64_t>(std::max<sf_count_t>(0, info_.frames)); }
  bool SeekFrame(std::uint64_t frame) override {
    frame = std::min(frame, frameCount());
    return sndfile_.seek(file_, static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
  }
  std::size_t Read(std::int16_t* samples, std::size_t frames) override {
    sf_count_t n = sndfile_.readShortFrames(file_, samples, static_cast<sf_count_t>(frames));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

 private:
  const codecs::Sndfile& sndfile_;
  SNDFILE* file_;
  SF_INFO info_;
  int fd_;
};

}  // namespace

SoundReader::~SoundReader() = default;

std::int64_t SoundReader::LengthMs() const {
  const unsigned rate = format().rate;
  return rate == 0 ? 0 : static_cast<std::int64_t>((frameCount() * 1000 + rate / 2) / rate);
}

bool SoundReader::SeekMs(std::int64_t ms) {
  if (ms < 0) ms = 0;
  return SeekFrame(static_cast<std::uint64_t>(ms) * format().rate / 1000);
}

namespace {

std::unique_ptr<SoundReader> OpenMp3(int fd, const std::vector<std::uint8_t>& head, std::size_t id3,
                                     std::uint64_t fileSize, AudioError* error) {
  const codecs::Mpg123* mpg123 = codecs::LoadMpg123();
  int rc = 0;
  mpg123_handle* handle = mpg123 ? mpg123->create(nullptr, &rc) : nullptr;
  if (!handle) {
    ::close(fd);
    *error = AudioError::kUnreadable;
    return nullptr;
  }
  mpg123->param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // An Info/Xing count is trusted only when the file holds all the bytes it promises.
  Mp3Reader::Length how = Mp3Reader::Length::kScan;
  std::uint64_t skip = 0;
  if (auto header = mp3::ParseHeader(head.data(), head.size())) {
    auto tag = mp3::ParseInfoTag(head, *header);
    if (tag && tag->frames) {
      // No MPEG audio frame is shorter than 24 bytes: a count the file cannot hold (a damaged
      // tag) would promise hours of sound and make every seek walk them; decode what is there.
      constexpr std::uint64_t kShortestFrameBytes = 24;
      const std::uint64_t available = fileSize - id3;
      const bool cut = (tag->bytes && available < *tag->bytes) || *tag->frames > available / kShortestFrameBytes;
      how = cut ? Mp3Reader::Length::kDecode : Mp3Reader::Length::kTrustTag;
    }
    if (header->layer == 3 && !(tag && tag->hasLame)) skip = 529;
  }
  auto reader = std::make_unique<Mp3Reader>(*mpg123, fd, handle);
  if (!reader->Start(how, skip)) {
    *error = AudioError::kUnreadable;
    return nullptr;
  }
  *error = AudioError::kNone;
  return reader;
}

}  // namespace

std::unique_ptr<SoundReader> SoundReader::Open(const std::filesystem::path& path, AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  // Whatever the name leads to, the audio thread never waits in its open (a FIFO chosen as a ring).
  struct stat st {};
  const int fd = platform::paths::OpenRegularFile(path, {}, &st);
  if (fd < 0) {
    *error = errno == ENOENT || errno == ENOTDIR ? AudioError::kNotFound : AudioError::kUnreadable;
    return nullptr;
  }
  std::vector<std::uint8_t> head;
  if (!ReadAt(fd, 0, head, kSniffBytes)) {
    ::close(fd);
    *error = AudioError::kUnreadable;
    return nullptr;
  }
  const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);

  // MPEG audio, told by its frames rather than its name; leading ID3v2 tags may be large.
  std::size_t id3 = mp3::LeadingId3v2Size(head);
  if (id3 > 0) {
    std::size_t total = 0;
    // Walk the chain of tags on the file itself, since they may run past the sniffed bytes.
    for (;;) {
      std::vector<std::uint8_t> tagHead;
      if (!ReadAt(fd, total, tagHead, 10)) break;
      std::size_t one = mp3::LeadingId3v2Size(tagHead);
      if (one == 0) break;
      // LeadingId3v2Size clips to what it was given; compute the real size from the header.
      one = 10 + ((std::size_t(tagHead[6]) << 21) | (std::size_t(tagHead[7]) << 14) | (std::size_t(tagHead[8]) << 7) | tagHead[9]) +
            ((tagHead[5] & 0x10) ? 10 : 0);
      total += one;
    }
    id3 = total;
    ReadAt(fd, id3, head, kSniffBytes);
  }
  const bool wholeFile = id3 + head.size() >= fileSize;
  if (mp3::LooksLikeMpegAudio(head, wholeFile)) return OpenMp3(fd, head, id3, fileSize, error);

  // libsndfile reads its own descriptor, so that this one stays ours.
  int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const codecs::Sndfile* sndfile = codecs::LoadSndfile();
  SF_INFO info{};
  SNDFILE* file = own >= 0 && sndfile ? sndfile->openFd(own, SFM_READ, &info, SF_FALSE) : nullptr;
  if (file && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    // MPEG audio that our look at the start did not take (junk before the first frame): mpg123
    // reads it, as every other MP3.
    sndfile->close(file);
    ::close(own);
    return OpenMp3(fd, head, id3, fileSize, error);
  }
  ::close(fd);
  if (!file || info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) {
    if (file) sndfile->close(file);
    if (own >= 0) ::close(own);
    *error = AudioError::kUnreadable;
    return nullptr;
  }
  *error = AudioError::kNone;
  return std::make_unique<SndfileReader>(*sndfile, file, info, own);
}

std::int64_t SoundLengthMs(const std::filesystem::path& path, AudioError* error) {
  auto reader = SoundReader::Open(path, error);
  return reader ? reader->LengthMs() : -1;
}

// ---- writers ----

namespace {

class Mp3Writer final : public SoundWriter {
 public:
  Mp3Writer(std::unique_ptr<ByteSink> sink, StreamFormat input) : sink_(std::move(sink)), input_(input) {}
  ~Mp3Writer() override {
    if (lame_) api_->close(lame_);
    if (sink_) sink_->Close();
  }

  bool Init() {
    api_ = codecs::LoadLame();
    lame_ = api_ ? api_->init() : nullptr;
    if (!lame_) return false;
    api_->setInSampleRate(lame_, static_cast<int>(input_.rate));
    api_->setChannels(lame_, input_.channels >= 2 ? 2 : 1);
    api_->setOutSampleRate(lame_, kMp3Rate);
    api_->setMode(lame_, MONO);
    api_->setVbr(lame_, vbr_off);
    api_->setBitrate(lame_, kMp3BitrateKbps);
    api_->setQuality(lame_, 5);
    api_->setWriteVbrTag(lame_, 1);
    api_->setWriteId3TagAutomatic(lame_, 0);
    return api_->initParams(lame_) >= 0;
  }

  AudioError Write(const std::int16_t* samples, std::size_t frames) override {
    if (error_ != AudioError::kNone) return error_;
    if (finished_) return error_ = AudioError::kCannotWrite;
    constexpr std::size_t kChunk = 4096;
    while (frames > 0) {
      const std::size_t n = std::min(frames, kChunk);
      buffer_.resize(n * 5 / 4 + 7200);
      int bytes;
      if (input_.channels == 1) {
        bytes = api_->encode(lame_, samples, nullptr, static_cast<int>(n), buffer_.data(),
                             static_cast<int>(buffer_.size()));
      } else if (input_.channels == 2) {
        bytes = api_->encodeInterleaved(lame_, const_cast<short*>(samples), static_cast<int>(n), buffer_.data(),
                                        static_cast<int>(buffer_.size()));
      } else {
        // More than two channels: their average, as mono.
        mono_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
          int sum = 0;
          for (unsigned c = 0; c < input_.channels; ++c) sum += samples[i * input_.channels + c];
          mono_[i] = static_cast<std::int16_t>(sum / static_cast<int>(input_.channels));
        }
        bytes = api_->encode(lame_, mono_.data(), nullptr, static_cast<int>(n), buffer_.data(),
                             static_cast<int>(buffer_.size()));
      }
      if (bytes < 0) return error_ = AudioError::kCannotWrite;
      if (AudioError e = Put(static_cast<std::size_t>(bytes)); e != AudioError::kNone) return error_ = e;
      samples += n * input_.channels;
      frames -= n;
      written_ += n;
    }
    return AudioError::kNone;
  }

  AudioError Finish() override {
    if (finished_) return error_;
    finished_ = true;
    if (error_ == AudioError::kNone) {
      buffer_.resize(7200);
      int bytes = api_->flush(lame_, buffer_.data(), static_cast<int>(buffer_.size()));
      if (bytes < 0) error_ = AudioError::kCannotWrite;
      else error_ = Put(static_cast<std::size_t>(bytes));
    }
    if (error_ == AudioError::kNone) {
      // The Info frame with the counts, the encoder delay and the padding goes over the empty
      // frame LAME put first.
      unsigned char tag[2880];
      std::size_t size = api_->lameTagFrame(lame_, tag, sizeof tag);
      if (size > 0 && size <= sizeof tag) error_ = sink_->WriteAt(0, tag, size);
    }
    if (error_ == AudioError::kNone) error_ = sink_->Sync();
    AudioError closed = sink_->Close();
    if (error_ == AudioError::kNone) error_ = closed;
    return error_;
  }

  std::uint64_t framesWritten() const override { return written_; }

 private:
  AudioError Put(std::size_t bytes) { return bytes == 0 ? AudioError::kNone : sink_->Write(buffer_.data(), bytes); }

  std::unique_ptr<ByteSink> sink_;
  StreamFormat input_;
  const codecs::Lame* api_ = nullptr;
  lame_global_flags* lame_ = nullptr;
  std::vector<unsigned char> buffer_;
  std::vector<std::int16_t> mono_;
  std::atomic<std::uint64_t> written_{0};  // read by the recorder on another thread
  AudioError error_ = AudioError::kNone;
  bool finished_ = false;
};

class WavWriter final : public SoundWriter {
 public:
  WavWriter(std::unique_ptr<ByteSink> sink, StreamFormat input) : sink_(std::move(sink)), input_(input) {}
  ~WavWriter() override {
    if (sink_) sink_->Close();
  }

  AudioError Init() { return sink_->Write(Header().data(), 44); }

  AudioError Write(const std::int16_t* samples, std::size_t frames) override {
    if (error_ != AudioError::kNone) return error_;
    if (finished_) return error_ = AudioError::kCannotWrite;
    // WAV data is little-endian, as this machine is.
    if (AudioError e = sink_->Write(samples, frames * input_.channels * 2); e != AudioError::kNone) return error_ = e;
    written_ += frames;
    // The sizes in the header follow every second, so that a crash keeps a readable file.
    if (written_ - sizedAt_ >= input_.rate) {
      sizedAt_ = written_.load();
      if (AudioError e = sink_->WriteAt(0, Header().data(), 44); e != AudioError::kNone) return error_ = e;
    }
    return AudioError::kNone;
  }

  AudioError Finish() override {
    if (finished_) return error_;
    finished_ = true;
    if (error_ == AudioError::kNone) error_ = sink_->WriteAt(0, Header().data(), 44);
    if (error_ == AudioError::kNone) error_ = sink_->Sync();
    AudioError closed = sink_->Close();
    if (error_ == AudioError::kNone) error_ = closed;
    return error_;
  }

  std::uint64_t framesWritten() const override { return written_; }

 private:
  std::vector<std::uint8_t> Header() const {
    std::vector<std::uint8_t> h(44);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](std::size_t at, std::uint16_t v) {
      h[at] = static_cast<std::uint8_t>(v);
      h[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    const std::uint64_t data = std::min<std::uint64_t>(written_.load() * input_.channels * 2, 0xFFFFFFFFu - 36);
    std::memcpy(&h[0], "RIFF", 4);
    put32(4, static_cast<std::uint32_t>(36 + data));
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, static_cast<std::uint16_t>(input_.channels));
    put32(24, input_.rate);
    put32(28, input_.rate * input_.channels * 2);
    put16(32, static_cast<std::uint16_t>(input_.channels * 2));
    put16(34, 16);
    std::memcpy(&h[36], "data", 4);
    put32(40, static_cast<std::uint32_t>(data));
    return h;
  }

  std::unique_ptr<ByteSink> sink_;
  StreamFormat input_;
  std::atomic<std::uint64_t> written_{0};  // read by the recorder on another thread
  std::uint64_t sizedAt_ = 0;
  AudioError error_ = AudioError::kNone;
  bool finished_ = false;
};

}  // namespace

SoundWriter::~SoundWriter() = default;

SoundWriter::Kind SoundWriter::KindForPath(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav" ? Kind::kWav : Kind::kMp3;
}

std::unique_ptr<SoundWriter> SoundWriter::Create(const std::filesystem::path& path, StreamFormat input, AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  if (input.rate == 0 || input.channels == 0 || input.channels > 16) {
    *error = AudioError::kBadArgument;
    return nullptr;
  }
  auto sink = CreateFileSink(path, error);
  if (!sink) return nullptr;
  return Create(std::move(sink), KindForPath(path), input, error);
}

std::unique_ptr<SoundWriter> SoundWriter::Create(std::unique_ptr<ByteSink> sink, Kind kind, StreamFormat input, AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  if (!sink || input.rate == 0 || input.channels == 0 || input.channels > 16) {
    *error = AudioError::kBadArgument;
    return nullptr;
  }
  if (kind == Kind::kWav) {
    auto writer = std::make_unique<WavWriter>(std::move(sink), input);
    *error = writer->Init();
    if (*error != AudioError::kNone) return nullptr;
    return writer;
  }
  auto writer = std::make_unique<Mp3Writer>(std::move(sink), input);
  if (!writer->Init()) {
    *error = AudioError::kBadArgument;
    return nullptr;
  }
  *error = AudioError::kNone;
  return writer;
}

}  // namespace platform::audio
