/*
 * Plays and records PCM through ALSA and watches a card's mixer, with one thread per open stream
 * or mixer, started in its constructor and joined in its destructor. Sound moves in chunks of
 * about 20 ms from a PcmSource to the device, or from the device to a PcmSink, while atomic frame
 * counters let other threads follow progress. PCM handles are nonblocking, so a stream thread
 * waits in short steps and keeps checking its stop flag. A mixer handle is shared by callers and
 * the watcher, so a mutex guards it. Events reach the opener only as notices posted through
 * Notify.
 */
#include "platform/audio/alsa_backend.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::audio {
namespace {

// How long a worker waits for the device before it looks at its stop flag again.
constexpr int kWaitMs = 50;

// ALSA calls this in whichever thread hit the error. Text beyond 511 characters is cut, and a
// nonzero err adds its description: with -ENOENT the line may read "ALSA: fn: cannot open: No such
// file or directory".
void ErrorHandler(const char* file, int line, const char* function, int err, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string message = std::string("ALSA: ") + (function ? function : "") + ": " + text;
  if (err) message += std::string(": ") + snd_strerror(err);
  Log(message);
}

// A nonblocking open reports an occupied device instead of waiting for it. Any code other than
// these two, refused permission included, becomes kNoDevice.
AudioError OpenError(int rc) { return rc == -EBUSY || rc == -EAGAIN ? AudioError::kBusy : AudioError::kNoDevice; }

// On success the caller owns the returned handle and must close it; on failure the result is
// nullptr and *error says why. error must not be null here, which the public openers ensure
// beforehand.
snd_pcm_t* OpenPcm(const std::string& device, snd_pcm_stream_t stream, StreamFormat format, AudioError* error) {
  snd_pcm_t* pcm = nullptr;
  int rc = snd_pcm_open(&pcm, device.c_str(), stream, SND_PCM_NONBLOCK);
  if (rc < 0) {
    *error = OpenError(rc);
    return nullptr;
  }
  // The last two arguments let ALSA resample when the hardware lacks this rate, and ask for a
  // latency of 100000 microseconds, or 100 ms.
  rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels, format.rate, 1,
                          100000);
  if (rc < 0) {
    // The device is already open at this point, so it has to be released before giving up.
    snd_pcm_close(pcm);
    *error = OpenError(rc);
    return nullptr;
  }
  *error = AudioError::kNone;
  return pcm;
}

class AlsaOutput final : public OutputStream {
 public:
  AlsaOutput(snd_pcm_t* pcm, StreamFormat format, std::unique_ptr<PcmSource> source, const Notify& notify)
      : pcm_(pcm), format_(format), source_(std::move(source)), notify_(notify) {
    // Run uses the members at once, so the thread starts in the constructor body, when all of them
    // are initialized.
    thread_ = std::thread([this] { Run(); });
  }
  ~AlsaOutput() override {
    // The order matters: the worker uses pcm_ until it is joined, so the handle may be closed only
    // afterwards.
    stop_ = true;
    thread_.join();
    snd_pcm_close(pcm_);
  }
  StreamFormat format() const override { return format_; }
  std::uint64_t PlayedFrames() const override { return heard_.load(); }

 private:
  // Frames written but still queued in the device have not been heard. With 4410 written and a
  // delay of 1200 the result is 3210. A negative or unreadable delay counts as 0, and the
  // subtraction is capped at written_ so that the unsigned result cannot wrap.
  void Heard() {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0) delay = 0;
    heard_ = written_ - std::min<std::uint64_t>(written_, static_cast<std::uint64_t>(std::max<snd_pcm_sframes_t>(0, delay)));
  }

  void Run() {
    // A fiftieth of a second per chunk, but at least 64 frames: 44100 Hz gives 882, while 2000 Hz
    // would give 40 and is raised to 64.
    const std::size_t chunk = std::max(64u, format_.rate / 50);
    std::vector<std::int16_t> buffer(chunk * format_.channels);
    std::size_t pending = 0, offset = 0;
    bool sourceDone = false, draining = false;
    while (!stop_) {
      // The source is asked again only when the previous chunk has been written completely, and
      // not once more after it has returned 0.
      if (pending == 0 && !sourceDone) {
        pending = source_->Read(buffer.data(), chunk);
        offset = 0;
        if (pending == 0) sourceDone = true;
      }
      if (pending > 0) {
        // The device may take only part of the chunk. The offset counts frames, hence the factor:
        // if 500 of 882 stereo frames went out, the next write starts at sample 1000 with 382
        // frames left.
        snd_pcm_sframes_t n = snd_pcm_writei(pcm_, buffer.data() + offset * format_.channels, pending);
        // The device buffer is full. The wait is bounded by kWaitMs so that the loop condition
        // sees stop_ even if the device never becomes ready.
        if (n == -EAGAIN) {
          snd_pcm_wait(pcm_, kWaitMs);
          continue;
        }
        // An underrun or a suspend can be recovered from, and then offset and pending are
        // unchanged, so the same frames are written again. Any error that recovery hands back ends
        // the stream.
        if (n < 0 && snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
          notify_.Post(StreamNotice::kDeviceLost);
          return;
        }
        if (n > 0) {
          written_ += static_cast<std::uint64_t>(n);
          offset += static_cast<std::size_t>(n);
          pending -= static_cast<std::size_t>(n);
        }
        Heard();
        continue;
      }
      // Played out: let the device drain what it holds, still heeding the stop flag.
      if (!draining) {
        // Draining is requested once; later passes only watch the state until the queued frames
        // have played.
        draining = true;
        // On a nonblocking handle -EAGAIN just means that frames are still playing, so it does not
        // count as a failure.
        int rc = snd_pcm_drain(pcm_);
        if (rc < 0 && rc != -EAGAIN) break;
      }
      snd_pcm_state_t state = snd_pcm_state(pcm_);
      if (state == SND_PCM_STATE_DISCONNECTED) {
        notify_.Post(StreamNotice::kDeviceLost);
        return;
      }
      // Any state other than these two means that nothing is playing any more, so the loop ends
      // and the stream counts as ended.
      if (state != SND_PCM_STATE_DRAINING && state != SND_PCM_STATE_RUNNING) break;
      Heard();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A requested stop discards the queued sound and posts no kEnded, even if the loop was left by
    // a break just as the flag was set.
    if (stop_) {
      snd_pcm_drop(pcm_);
      return;
    }
    // The final count is stored before the notice goes out, so whoever reacts to kEnded reads the
    // full number of frames from PlayedFrames.
    heard_ = written_.load();
    notify_.Post(StreamNotice::kEnded);
  }

  snd_pcm_t* pcm_;
  StreamFormat format_;
  std::unique_ptr<PcmSource> source_;
  Notify notify_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> heard_{0};
  std::thread thread_;
};

class AlsaInput final : public InputStream {
 public:
  AlsaInput(snd_pcm_t* pcm, StreamFormat format, PcmSink* sink, const Notify& notify)
      : pcm_(pcm), format_(format), sink_(sink), notify_(notify) {
    // Capture must be running before waiting on the device can yield any frames, so it is started
    // here rather than left to the first read.
    snd_pcm_start(pcm_);
    thread_ = std::thread([this] { Run(); });
  }
  ~AlsaInput() override {
    // The worker is joined first, because it reads from pcm_ and writes to the sink; only then are
    // the frames still in the device dropped and the handle closed.
    stop_ = true;
    thread_.join();
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  StreamFormat format() const override { return format_; }
  std::uint64_t CapturedFrames() const override { return captured_.load(); }

 private:
  void Run() {
    const std::size_t chunk = std::max(64u, format_.rate / 50);
    std::vector<std::int16_t> buffer(chunk * format_.channels);
    while (!stop_) {
      snd_pcm_sframes_t n = snd_pcm_readi(pcm_, buffer.data(), chunk);
      // Nothing has been captured yet. The limited wait returns to the loop condition, so a silent
      // device cannot hold up the destructor.
      if (n == -EAGAIN || n == 0) {
        snd_pcm_wait(pcm_, kWaitMs);
        continue;
      }
      if (n < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
          notify_.Post(StreamNotice::kDeviceLost);
          return;
        }
        // Recovery from an overrun leaves the device prepared but not running, so without this
        // start no more frames would arrive.
        snd_pcm_start(pcm_);
        continue;
      }
      // The first error from the sink ends the worker. The stream object stays valid, and its
      // destructor still joins the finished thread.
      if (AudioError e = sink_->Write(buffer.data(), static_cast<std::size_t>(n)); e != AudioError::kNone) {
        notify_.Post(e == AudioError::kDiskFull ? StreamNotice::kDiskFull : StreamNotice::kWriteFailed);
        return;
      }
      // Counted only after the sink has accepted the chunk, so a refused chunk is not included.
      captured_ += static_cast<std::uint64_t>(n);
    }
  }

  snd_pcm_t* pcm_;
  StreamFormat format_;
  PcmSink* sink_;
  Notify notify_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> captured_{0};
  std::thread thread_;
};

class AlsaMixer final : public Mixer {
 public:
  AlsaMixer(snd_mixer_t* mixer, const Notify& notify) : mixer_(mixer), notify_(notify) {
    // The watcher polls without a timeout, so the destructor needs a descriptor of its own to wake
    // it: writing 1 makes this one readable.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Watch(); });
  }
  ~AlsaMixer() override {
    std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
    }
    // The watcher uses both the eventfd and the mixer handle, so neither may be closed before it
    // has finished.
    thread_.join();
    ::close(wake_);
    snd_mixer_close(mixer_);
  }

  // Returns copies of the values, because element pointers are used only while the mutex is held:
  // the watcher's event handling may change the element list.
  std::vector<MixerElement> Elements() override {
    std::lock_guard lock(mutex_);
    std::vector<MixerElement> out;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e; e = snd_mixer_elem_next(e)) {
      if (!snd_mixer_selem_is_active(e)) continue;
      MixerElement m;
      m.name = snd_mixer_selem_get_name(e);
      m.index = snd_mixer_selem_get_index(e);
      m.playbackVolume = snd_mixer_selem_has_playback_volume(e);
      m.playbackSwitch = snd_mixer_selem_has_playback_switch(e);
      m.captureVolume = snd_mixer_selem_has_capture_volume(e);
      m.captureSwitch = snd_mixer_selem_has_capture_switch(e);
      if (m.playbackVolume) snd_mixer_selem_get_playback_volume_range(e, &m.playbackMin, &m.playbackMax);
      if (m.captureVolume) snd_mixer_selem_get_capture_volume_range(e, &m.captureMin, &m.captureMax);
      out.push_back(m);
    }
    return out;
  }

  std::optional<long> GetVolume(const std::string& name, Direction d, unsigned index) override {
    std::lock_guard lock(mutex_);
    snd_mixer_elem_t* e = Find(name, index);
    const bool playback = d == Direction::kPlayback;
    if (!e || !(playback ? snd_mixer_selem_has_playback_volume(e) : snd_mixer_selem_has_capture_volume(e))) return std::nullopt;
    std::optional<long> value;
    // Each channel that exists and can be read overwrites the previous value, so left 40 and right
    // 55 give 55. If no channel can be read, the result stays empty.
    for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
      const auto channel = static_cast<snd_mixer_selem_channel_id_t>(c);
      long v = 0;
      if (playback ? (snd_mixer_selem_has_playback_channel(e, channel) && snd_mixer_selem_get_playback_volume(e, channel, &v) == 0)
                   : (snd_mixer_selem_has_capture_channel(e, channel) && snd_mixer_selem_get_capture_volume(e, channel, &v) == 0))
        value = v;
    }
    return value;
  }

  bool SetVolume(const std::string& name, Direction d, long value, unsigned index) override {
    std::lock_guard lock(mutex_);
    snd_mixer_elem_t* e = Find(name, index);
    long lo = 0, hi = 0;
    if (d == Direction::kPlayback) {
      if (!e || !snd_mixer_selem_has_playback_volume(e)) return false;
      snd_mixer_selem_get_playback_volume_range(e, &lo, &hi);
      // The limits are read from the element first: with a range of 0 to 87, a request for 100
      // sets 87.
      return snd_mixer_selem_set_playback_volume_all(e, std::clamp(value, lo, hi)) == 0;
    }
    if (!e || !snd_mixer_selem_has_capture_volume(e)) return false;
    snd_mixer_selem_get_capture_volume_range(e, &lo, &hi);
    return snd_mixer_selem_set_capture_volume_all(e, std::clamp(value, lo, hi)) == 0;
  }

  std::optional<bool> GetSwitch(const std::string& name, Direction d, unsigned index) override {
    std::lock_guard lock(mutex_);
    snd_mixer_elem_t* e = Find(name, index);
    int on = 0;
    if (d == Direction::kPlayback) {
      // Only the front left channel is read, whereas SetSwitch sets all channels; where channels
      // differ, the others do not show here.
      if (!e || !snd_mixer_selem_has_playback_switch(e) ||
          snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
        return std::nullopt;
    } else if (!e || !snd_mixer_selem_has_capture_switch(e) ||
               snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) {
      return std::nullopt;
    }
    return on != 0;
  }

  bool SetSwitch(const std::string& name, Direction d, bool on, unsigned index) override {
    std::lock_guard lock(mutex_);
    snd_mixer_elem_t* e = Find(name, index);
    if (d == Direction::kPlayback)
      return e && snd_mixer_selem_has_playback_switch(e) && snd_mixer_selem_set_playback_switch_all(e, on ? 1 : 0) == 0;
    return e && snd_mixer_selem_has_capture_switch(e) && snd_mixer_selem_set_capture_switch_all(e, on ? 1 : 0) == 0;
  }

 private:
  // The index tells elements of the same name apart. Returns nullptr when none matches. The caller
  // must hold mutex_ for as long as it uses the pointer.
  snd_mixer_elem_t* Find(const std::string& name, unsigned index) {
    snd_mixer_selem_id_t* id;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_name(id, name.c_str());
    snd_mixer_selem_id_set_index(id, index);
    return snd_mixer_find_selem(mixer_, id);
  }

  void Watch() {
    std::vector<pollfd> fds;
    for (;;) {
      {
        // The lock covers only the building of the poll list and is released before poll, so
        // callers can use the mixer while the watcher sleeps.
        std::lock_guard lock(mutex_);
        int count = snd_mixer_poll_descriptors_count(mixer_);
        // One slot more than ALSA needs, kept for wake_ at the end. If the count is an error it is
        // treated as 0, and the thread just waits to be woken.
        fds.assign(static_cast<std::size_t>(std::max(0, count)) + 1, pollfd{});
        if (count > 0) snd_mixer_poll_descriptors(mixer_, fds.data(), static_cast<unsigned>(count));
        fds.back() = {wake_, POLLIN, 0};
      }
      int rc = ::poll(fds.data(), fds.size(), -1);
      if (rc < 0 && errno == EINTR) continue;
      // Any event on the wake descriptor means the mixer is being destroyed, so the thread leaves
      // without posting.
      if (rc < 0 || fds.back().revents) return;
      std::lock_guard lock(mutex_);
      unsigned short revents = 0;
      // ALSA translates the raw poll results of its own descriptors; the last entry is wake_ and
      // is left out.
      snd_mixer_poll_descriptors_revents(mixer_, fds.data(), static_cast<unsigned>(fds.size() - 1), &revents);
      if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        notify_.Post(StreamNotice::kDeviceLost);
        return;
      }
      if (revents & POLLIN) {
        // Handling the events also refreshes the values ALSA holds for the elements. A notice is
        // posted only if at least one event was handled.
        if (snd_mixer_handle_events(mixer_) > 0) notify_.Post(StreamNotice::kMixerChanged);
      }
    }
  }

  snd_mixer_t* mixer_;
  Notify notify_;
  std::mutex mutex_;
  int wake_ = -1;
  std::thread thread_;
};

// The default device and names starting with "hw:" pass unchanged, so "hw:1" stays as it is; a
// bare card id such as "PCH" becomes "hw:CARD=PCH".
std::string ControlName(const std::string& card) {
  if (card == kDefaultDevice || card.rfind("hw:", 0) == 0) return card;
  return "hw:CARD=" + card;
}

}  // namespace

AlsaBackend::AlsaBackend() {
  // ALSA's error handler is global to the process, so it is installed once however many backends
  // are created.
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&ErrorHandler); });
}

std::vector<CardInfo> AlsaBackend::Cards() {
  std::vector<CardInfo> cards;
  int index = -1;
  // Starting from -1 yields the first card, and the index turns negative after the last. A card
  // that cannot be opened is skipped, and the search goes on from its index.
  while (snd_card_next(&index) == 0 && index >= 0) {
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, ("hw:" + std::to_string(index)).c_str(), 0) < 0) continue;
    snd_ctl_card_info_t* info;
    snd_ctl_card_info_alloca(&info);
    if (snd_ctl_card_info(ctl, info) == 0) {
      CardInfo card;
      card.index = index;
      card.id = snd_ctl_card_info_get_id(info);
      card.name = snd_ctl_card_info_get_name(info);
      card.longName = snd_ctl_card_info_get_longname(info);
      int device = -1;
      while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
        snd_pcm_info_t* pcm;
        snd_pcm_info_alloca(&pcm);
        snd_pcm_info_set_device(pcm, static_cast<unsigned>(device));
        snd_pcm_info_set_subdevice(pcm, 0);
        PcmDeviceInfo d;
        d.device = device;
        snd_pcm_info_set_stream(pcm, SND_PCM_STREAM_PLAYBACK);
        // The query fails for a direction the device lacks, which leaves that flag false. Playback
        // is asked first, so its id and name win; capture only fills in those still empty.
        if (snd_ctl_pcm_info(ctl, pcm) == 0) {
          d.playback = true;
          d.id = snd_pcm_info_get_id(pcm);
          d.name = snd_pcm_info_get_name(pcm);
        }
        snd_pcm_info_set_stream(pcm, SND_PCM_STREAM_CAPTURE);
        if (snd_ctl_pcm_info(ctl, pcm) == 0) {
          d.capture = true;
          if (d.id.empty()) d.id = snd_pcm_info_get_id(pcm);
          if (d.name.empty()) d.name = snd_pcm_info_get_name(pcm);
        }
        card.devices.push_back(d);
      }
      cards.push_back(std::move(card));
    }
    snd_ctl_close(ctl);
  }
  return cards;
}

std::unique_ptr<OutputStream> AlsaBackend::OpenOutput(const std::string& device, StreamFormat format,
                                                      std::unique_ptr<PcmSource> source, const Notify& notify,
                                                      AudioError* error) {
  AudioError ignored;
  // Callers may pass a null error; pointing it at a local lets the code below write to it
  // unconditionally.
  if (!error) error = &ignored;
  if (!source || format.rate == 0 || format.channels == 0) {
    *error = AudioError::kBadArgument;
    return nullptr;
  }
  snd_pcm_t* pcm = OpenPcm(device, SND_PCM_STREAM_PLAYBACK, format, error);
  if (!pcm) return nullptr;
  return std::make_unique<AlsaOutput>(pcm, format, std::move(source), notify);
}

std::unique_ptr<InputStream> AlsaBackend::OpenInput(const std::string& device, StreamFormat format, PcmSink* sink,
                                                    const Notify& notify, AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  if (!sink || format.rate == 0 || format.channels == 0) {
    *error = AudioError::kBadArgument;
    return nullptr;
  }
  snd_pcm_t* pcm = OpenPcm(device, SND_PCM_STREAM_CAPTURE, format, error);
  if (!pcm) return nullptr;
  return std::make_unique<AlsaInput>(pcm, format, sink, notify);
}

std::unique_ptr<Mixer> AlsaBackend::OpenMixer(const std::string& card, const Notify& notify, AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) {
    *error = AudioError::kNoDevice;
    return nullptr;
  }
  // The steps depend on each other: a control is attached, the simple element class registered,
  // and only then are the elements loaded. If any step fails, closing the handle here undoes the
  // earlier ones.
  if (snd_mixer_attach(mixer, ControlName(card).c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
      snd_mixer_load(mixer) < 0) {
    snd_mixer_close(mixer);
    *error = AudioError::kNoDevice;
    return nullptr;
  }
  *error = AudioError::kNone;
  return std::make_unique<AlsaMixer>(mixer, notify);
}

}  // namespace platform::audio
