/*
 * Serves a set of audio calls that are looked up by name: the functions in the table lock one
 * shared state, hand a closure to the engine and pass back its integer result. The engine works on
 * an existing message loop or, where the creating thread has none, on a thread it starts, and it
 * keeps the open sounds, the recordings, the mixer and the selected devices. Players and the mixer
 * report to message windows, and the engine turns their notices into posts to the caller's ports.
 * Init must come first, since without an engine such calls return a fixed fallback. Joining files
 * and asking for the volume maximum need no engine.
 */
#include "audio_control.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/alsa_backend.h"
#include "platform/audio/backend.h"
#include "platform/audio/join.h"
#include "platform/audio/player.h"
#include "platform/audio/recorder.h"
#include "platform/ini/ini.h"
#include "platform/msgwin/msgwin.h"
#include "sim_sound.h"

namespace phoneaudctrl {

namespace audio = platform::audio;
namespace msgwin = platform::msgwin;

namespace {

// kCallMessage and kMixerNotice arrive at the engine's own window, kPlayNotice at the window each
// sound has for itself.
constexpr msgwin::MessageId kCallMessage = 0x0401;
constexpr msgwin::MessageId kPlayNotice = 0x0402;
constexpr msgwin::MessageId kMixerNotice = 0x0403;
constexpr std::uint32_t kVolumeMax = 0xFFFF;
constexpr int kAdapter = 0;
constexpr int kComputer = 1;

// ---- text ----

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, which bytes above 0x7F become
  // where char is signed; hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Narrow(const std::wstring& text) { return ToUtf8(text.c_str()); }

// ---- a loop on a thread of the library's own, for a process whose thread has none ----

class ThreadBackend : public msgwin::LoopBackend {
 public:
  // Counts from epoch_, and Wait adds epoch_ back to a due time, so both sides use the same scale.
  msgwin::Millis Now() const override {
    return std::chrono::duration_cast<msgwin::Millis>(std::chrono::steady_clock::now() - epoch_);
  }
  void Wake() override {
    std::lock_guard lock(mutex_);
    // The flag keeps a wake that comes while the loop is dispatching and nobody waits on cv_; the
    // notification alone would be lost.
    woken_ = true;
    cv_.notify_one();
  }
  void ScheduleAt(std::optional<msgwin::Millis> due) override {
    std::lock_guard lock(mutex_);
    // Does not notify: a Wait already blocked keeps the deadline it began with, and the next one
    // reads this value.
    due_ = due;
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cv_.notify_one();
  }
  // False once stopping.
  bool Wait() {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return woken_ || stopping_; };
    if (due_) {
      // Returns at the deadline even without a wake, so that the loop dispatches what has come
      // due. A deadline already past returns at once.
      cv_.wait_until(lock, epoch_ + *due_, ready);
    } else {
      cv_.wait(lock, ready);
    }
    woken_ = false;
    // Stopping wins over a pending wake: the loop ends without another Dispatch, so work for the
    // engine has to be finished before Stop.
    return !stopping_;
  }

 private:
  const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<msgwin::Millis> due_;
  bool woken_ = false;
  bool stopping_ = false;
};

// ---- the devices a selector stands for ----

struct DeviceChoice {
  bool found = false;
  std::string playback;  // PCM names
  std::string capture;
  std::string mixer;     // card of the mixer; empty: none
  bool simulated = false;
};

// The player is declared after the window and so is destroyed first, while the window whose port
// it posts to still exists.
struct Sound {
  std::unique_ptr<msgwin::MessageWindow> window;
  std::unique_ptr<audio::SoundPlayer> player;
  MessagePort port{};
  // The number the player gave to the current play, 0 when there is none. OnPlayNotice compares it
  // to tell the current play's end from an older one's.
  std::uint64_t play = 0;
  bool playing = false;
  // Where the next Play begins. SetPosition changes it only while the sound is not playing.
  std::int64_t startMs = 0;
};

// The mixer elements used for volume: `level` carries volume and mute, `master` equals `level` on
// a card without a separate "Master" volume.
struct MixerLine {
  std::string level;
  std::string master;
};

class Engine {
 public:
  Engine() {
    // With a loop already on this thread no thread is started, and thread_ stays not joinable,
    // which is how Run and the destructor tell the two cases apart.
    if (msgwin::MessageLoop::Current()) {
      window_ = MakeWindow();
      return;
    }
    // A loop of our own: the program's thread is not ours to pump.
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] {
      msgwin::MessageLoop loop(backend_);
      window_ = MakeWindow();
      ready.set_value();
      do {
        loop.Dispatch();
      } while (backend_.Wait());
      // Destroyed here, on the thread that made it and before `loop` goes out of scope.
      window_.reset();
    });
    // Run sends to window_ from other threads, so construction may not end before the window
    // exists.
    started.wait();
  }

  ~Engine() {
    // Players, recorders and the mixer are released on the engine's thread while its loop and
    // window are still there; only then is the loop stopped.
    Run([this] {
      sounds_.clear();
      recordings_.clear();
      mixer_.reset();
      messagePort_ = MessagePort{};
    });
    if (thread_.joinable()) {
      backend_.Stop();
      thread_.join();
    } else {
      window_.reset();
    }
  }

  // Runs `work` on the engine's thread and waits for it.
  void Run(const std::function<void()>& work) {
    // Runs the work in place when the engine has no thread of its own, or when the caller is
    // already on that thread.
    if (!thread_.joinable() || std::this_thread::get_id() == thread_.get_id()) {
      work();
      return;
    }
    // Only the address of `work` travels in the message. It stays valid because Send does not
    // return before the window has handled it.
    window_->Send(kCallMessage, reinterpret_cast<msgwin::WParam>(&work), 0);
  }

  // ---- selection ----
  int deviceProp(const std::wstring& name) {
    // Only stored here. The next Choose of the adapter uses it; open sounds and an already open
    // mixer keep their device.
    deviceName_ = Narrow(name);
    return 0;
  }
  void SetCurrentInput(int selector) { currentInput_ = selector; }
  void SetCurrentOutput(int selector) {
    // The cached mixer belongs to the old output; dropping it makes the next OpenMixer choose
    // again. Selecting the same output keeps it.
    if (selector != currentOutput_) mixer_.reset();
    currentOutput_ = selector;
  }
  void SetDefaultInput(int selector) { defaultInput_ = selector; }
  void SetDefaultOutput(int selector) { defaultOutput_ = selector; }

  void SetMessagePort(const MessagePort& port) {
    messagePort_ = port;
    mixer_.reset();
    // Opened right away so that its change notices start; without a valid port it is opened by the
    // first call that needs it.
    if (MessagePortIsValid(&messagePort_)) OpenMixer();
  }

  // ---- volume ----
  // A device without a volume of its own (the simulated adapter, one named without a mixer) has
  // the library's: what is played there is scaled to it. It starts full, the sound as it is.
  int GetVolume(int* master, int* volume) {
    bool found = false;
    auto* mixer = OpenMixer(&found);
    if (!mixer) {
      // No mixer can mean two things: the device is missing, which fails, or it is there without a
      // mixer, and then the library's own level is the answer for both values.
      if (!found) return -1;
      const int level = static_cast<int>(OwnLevel(currentOutput_)->load());
      if (master) *master = level;
      if (volume) *volume = level;
      return 0;
    }
    auto level = ReadLevel(*mixer, line_.level);
    auto main = ReadLevel(*mixer, line_.master);
    if (!level) return -1;
    // A master that cannot be read falls back to the level, while an unreadable level has already
    // failed the call. Either pointer may be null.
    if (master) *master = static_cast<int>(main.value_or(*level));
    if (volume) *volume = static_cast<int>(*level);
    return 0;
  }
  int SetVolume(int master, int volume) {
    bool found = false;
    auto* mixer = OpenMixer(&found);
    if (!mixer) {
      if (!found) return -1;
      // Out-of-range volumes are clamped, so -5 becomes 0 and 70000 becomes 65535. `master` has no
      // effect without a mixer. The exchange below yields the old level, so setting the same value
      // twice posts one message at most.
      const auto level = static_cast<std::uint32_t>(std::clamp<int>(volume, 0, kVolumeMax));
      // As a mixer tells of a change, the window given for it hears of this one.
      if (OwnLevel(currentOutput_)->exchange(level) != level && MessagePortIsValid(&messagePort_))
        MessagePortPost(&messagePort_, PHONEAUD_MIXER_MESSAGE, 0, static_cast<std::intptr_t>(level));
      return 0;
    }
    // Written only when it is a separate element, as otherwise it would set the same one twice.
    // The result depends on the level element alone.
    if (line_.master != line_.level) WriteLevel(*mixer, line_.master, master);
    return WriteLevel(*mixer, line_.level, volume) ? 0 : -1;
  }
  int GetMute() {
    auto* mixer = OpenMixer();
    if (!mixer) return 0;
    auto on = mixer->GetSwitch(line_.level, audio::Direction::kPlayback);
    // The switch is on when sound passes, so mute is its inverse. An element without a readable
    // switch counts as not muted.
    return on && !*on ? 1 : 0;
  }
  int Mute(bool mute) {
    auto* mixer = OpenMixer();
    if (!mixer) return -1;
    return mixer->SetSwitch(line_.level, audio::Direction::kPlayback, !mute) ? 0 : -1;
  }

  // ---- playing ----
  int Open(const std::wstring& path, int selector, int* error, const MessagePort& port) {
    if (selector < 0) selector = defaultOutput_;
    DeviceChoice device = Choose(selector);
    if (!device.found) {
      *error = PHONEAUD_NO_DEVICE;
      return 0;
    }
    // Taken before the file is opened because the window's handler needs it, so a failed open uses
    // up a number. Numbers start at 1, which leaves 0 free to mean failure.
    const int handle = nextHandle_++;
    auto sound = std::make_unique<Sound>();
    sound->port = port;
    // The handler captures the handle and not the Sound, so OnPlayNotice finds it through sounds_
    // and drops notices for a handle no longer there.
    sound->window = std::make_unique<msgwin::MessageWindow>(
        [this, handle](msgwin::MessageId message, msgwin::WParam wparam, msgwin::LParam lparam) -> msgwin::LResult {
          if (message == kPlayNotice) OnPlayNotice(handle, wparam, lparam);
          return 0;
        });
    audio::SoundPlayer::Options options;
    options.device = device.playback;
    // The PC's output plays silently where there is no sound card; the adapter's never does.
    options.silentWithoutDevice = selector == kComputer;
    // A device without a mixer plays at the library's level.
    const bool mixed = !device.simulated && !device.mixer.empty() && (selector != currentOutput_ || OpenMixer());
    // The player shares the atomic that SetVolume stores into, instead of getting a copy of
    // today's value.
    if (!mixed) options.level = OwnLevel(selector);
    sound->player = std::make_unique<audio::SoundPlayer>(sound->window->port(), kPlayNotice, options);
    audio::AudioError failure = audio::AudioError::kNone;
    // On failure the local Sound is destroyed on return, player and window included, and nothing
    // enters sounds_.
    if (sound->player->Open(std::filesystem::path(Narrow(path)), &failure) < 0) {
      *error = OpenError(failure);
      return 0;
    }
    *error = PHONEAUD_OK;
    sounds_[handle] = std::move(sound);
    return handle;
  }
  int Play(int handle) {
    Sound* sound = FindSound(handle);
    if (!sound) return -1;
    // Starts from startMs each time, also after an earlier play has ended. A play number of 0
    // means that it did not start.
    sound->play = sound->player->Play(sound->startMs);
    sound->playing = sound->play != 0;
    return sound->playing ? 0 : -1;
  }
  int SetPosition(int handle, std::int64_t ms) {
    Sound* sound = FindSound(handle);
    if (!sound || ms < 0) return -1;
    if (sound->playing) {
      // Seeking gives a new play number, so a late notice of the old play no longer matches in
      // OnPlayNotice.
      sound->play = sound->player->Seek(ms);  // the superseded play's end is not ours to report
      sound->playing = sound->play != 0;
    } else {
      sound->startMs = ms;
    }
    return 0;
  }
  int GetPosition(int handle, std::int64_t* ms) {
    Sound* sound = FindSound(handle);
    if (!sound) return -1;
    // Before the first play and after a play has ended the answer is startMs, the place where the
    // next Play would begin.
    std::int64_t position = sound->playing || sound->play != 0 ? sound->player->PositionMs() : sound->startMs;
    if (position < 0) return -1;
    *ms = position;
    return 0;
  }
  int GetDuration(int handle, std::int64_t* ms) {
    Sound* sound = FindSound(handle);
    if (!sound) return -1;
    *ms = sound->player->LengthMs();
    return 0;
  }
  // Closes the sound for good: erasing it destroys player and window, no end message is posted,
  // and the handle is unknown from then on.
  int StopPlay(int handle) { return sounds_.erase(handle) ? 0 : -1; }

  // ---- recording ----
  int Record(const std::wstring& path, int rate, int channels, int selector, int* error) {
    if (selector < 0) selector = defaultInput_;
    if (rate <= 0 || channels <= 0 || channels > 2 || path.empty()) {
      *error = PHONEAUD_ERROR;
      return 0;
    }
    DeviceChoice device = Choose(selector);
    if (!device.found) {
      *error = PHONEAUD_NO_DEVICE;
      return 0;
    }
    // The recorder gets an empty port, so the engine handles no notices from it; an error during
    // recording comes out in StopRecord through Finish.
    auto recorder = std::make_unique<audio::SoundRecorder>(MessagePort{}, 0);
    audio::AudioError failure = recorder->Start(device.capture, std::filesystem::path(Narrow(path)),
                                                audio::StreamFormat{static_cast<unsigned>(rate), static_cast<unsigned>(channels)});
    *error = RecordError(failure);
    if (*error != PHONEAUD_OK) return 0;
    const int handle = nextHandle_++;
    recordings_[handle] = std::move(recorder);
    return handle;
  }
  int StopRecord(int handle) {
    auto it = recordings_.find(handle);
    if (it == recordings_.end()) return -1;
    // Stop comes before Finish, whose result decides the return value. The entry is removed even
    // after an error, so a second call with the handle gives -1.
    it->second->Stop();
    audio::AudioError result = it->second->Finish();
    recordings_.erase(it);
    return result == audio::AudioError::kNone ? 0 : RecordError(result);
  }

 private:
  std::unique_ptr<msgwin::MessageWindow> MakeWindow() {
    return std::make_unique<msgwin::MessageWindow>(
        [this](msgwin::MessageId message, msgwin::WParam wparam, msgwin::LParam) -> msgwin::LResult {
          // wparam points to the function object that Run's caller holds while it waits in Send.
          if (message == kCallMessage) {
            (*reinterpret_cast<const std::function<void()>*>(wparam))();
          } else if (message == kMixerNotice) {
            OnMixerNotice();
          }
          return 0;
        });
  }

  // A busy device is reported as no device, and both a missing and an unreadable file as
  // PHONEAUD_CANNOT_CREATE.
  static int OpenError(audio::AudioError failure) {
    switch (failure) {
      case audio::AudioError::kNoDevice:
      case audio::AudioError::kBusy:
        return PHONEAUD_NO_DEVICE;
      case audio::AudioError::kNotFound:
      case audio::AudioError::kUnreadable:
        return PHONEAUD_CANNOT_CREATE;
      default:
        return PHONEAUD_ERROR;
    }
  }

  // Unlike OpenError this also maps success, because Record stores its result without checking for
  // kNone first. A device lost while recording counts as no device.
  static int RecordError(audio::AudioError failure) {
    switch (failure) {
      case audio::AudioError::kNone:
        return PHONEAUD_OK;
      case audio::AudioError::kNoDevice:
      case audio::AudioError::kBusy:
      case audio::AudioError::kDeviceLost:
        return PHONEAUD_NO_DEVICE;
      case audio::AudioError::kCannotCreate:
        return PHONEAUD_CANNOT_CREATE;
      case audio::AudioError::kCannotWrite:
      case audio::AudioError::kDiskFull:
        return PHONEAUD_CANNOT_WRITE;
      default:
        return PHONEAUD_ERROR;
    }
  }

  // The comparison serves as the index: kComputer gives slot 1, other selectors slot 0.
  std::shared_ptr<std::atomic<std::uint32_t>>& OwnLevel(int selector) { return ownLevels_[selector == kComputer]; }

  Sound* FindSound(int handle) {
    auto it = sounds_.find(handle);
    return it == sounds_.end() ? nullptr : it->second.get();
  }

  void OnPlayNotice(int handle, msgwin::WParam play, msgwin::LParam why) {
    Sound* sound = FindSound(handle);
    // Drops the notice of an earlier play: if Play returned 3 and a seek then gave 4, an end for 3
    // is ignored.
    if (!sound || play != sound->play) return;
    auto end = static_cast<audio::PlayEnd>(why);
    // These ends come from replacing, stopping or closing the play, so no message is posted; the
    // others clear the state and tell the caller.
    if (end == audio::PlayEnd::kSuperseded || end == audio::PlayEnd::kStopped || end == audio::PlayEnd::kClosed) return;
    sound->play = 0;
    sound->playing = false;
    MessagePortPost(&sound->port, PHONEAUD_PLAY_END_MESSAGE, static_cast<std::uintptr_t>(handle), 0);
  }

  void OnMixerNotice() {
    if (!MessagePortIsValid(&messagePort_)) return;
    int volume = 0;
    // Reads the volume anew, as the notice itself carries none, so the post has the same scale as
    // GetVolume.
    if (GetVolume(nullptr, &volume) != 0) return;
    MessagePortPost(&messagePort_, PHONEAUD_MIXER_MESSAGE, 0, volume);
  }

  DeviceChoice Choose(int selector) {
    DeviceChoice choice;
    auto backend = audio::CurrentBackend();
    if (!backend) return choice;
    // Selectors other than the adapter take the default device for playback, capture and mixer,
    // without looking at the settings file or the device name.
    if (selector != kAdapter) {
      choice.found = true;
      choice.playback = choice.capture = choice.mixer = audio::kDefaultDevice;
      return choice;
    }
    const std::filesystem::path config = ConfigFolder() / kConfigFileName;
    std::string wanted = deviceName_;
    // Read again at each choice, so an edited file counts without a new Init. Playback and Capture
    // must both be set to be used; one alone is ignored.
    if (std::filesystem::exists(config)) {
      std::string playback = Narrow(platform::ini::ReadString(config, L"Adapter", L"Playback"));
      std::string capture = Narrow(platform::ini::ReadString(config, L"Adapter", L"Capture"));
      std::string card = Narrow(platform::ini::ReadString(config, L"Adapter", L"Card"));
      if (!playback.empty() && !capture.empty()) {
        choice.found = true;
        choice.playback = playback;
        choice.capture = capture;
        // The Card value stands in for a missing Mixer. With neither set, the mixer stays empty
        // and the library's own level applies.
        choice.mixer = Narrow(platform::ini::ReadString(config, L"Adapter", L"Mixer", platform::ini::ReadString(config, L"Adapter", L"Card")));
        return choice;
      }
      // A card from the settings file takes precedence over the name stored by deviceProp.
      if (!card.empty()) wanted = card;
    }
    if (!wanted.empty()) {
      for (const auto& card : backend->Cards()) {
        // The first matching card wins, in the order the backend lists them.
        if (CardNameMatches(wanted, card.id, card.name, card.longName)) {
          choice.found = true;
          choice.playback = choice.capture = audio::PlugDeviceForCard(card.id);
          choice.mixer = card.id;
          return choice;
        }
      }
    }
    // No card: the simulated adapter, when a simulator runs. A real adapter's calls are never
    // recorded from a stand-in, so nothing else takes its place.
    if (SimulatorAnswers()) {
      choice.found = true;
      choice.simulated = true;
      choice.playback = choice.capture = kSimulatedDevice;
    }
    return choice;
  }

  // The current output's mixer; null where there is none. `found`: whether its device is there.
  audio::Mixer* OpenMixer(bool* found = nullptr) {
    // A cached mixer implies that its device was found; otherwise `found` is set again after
    // Choose.
    if (found) *found = mixer_ != nullptr;
    if (mixer_) return mixer_.get();
    DeviceChoice device = Choose(currentOutput_);
    if (found) *found = device.found;
    auto backend = audio::CurrentBackend();
    if (!device.found || device.mixer.empty() || !backend) return nullptr;
    audio::AudioError error = audio::AudioError::kNone;
    // Change notices come to the engine's window as kMixerNotice and end in OnMixerNotice.
    mixer_ = backend->OpenMixer(device.mixer, audio::Notify{window_->port(), kMixerNotice, 0}, &error);
    if (!mixer_) return nullptr;
    line_ = PickLine(mixer_->Elements());
    // A mixer without a playback volume is of no use here. It is dropped with `found` still true,
    // so callers turn to the library's level.
    if (line_.level.empty()) mixer_.reset();
    return mixer_.get();
  }

  static MixerLine PickLine(const std::vector<audio::MixerElement>& elements) {
    auto has = [&](const char* name) {
      return std::any_of(elements.begin(), elements.end(),
                         [&](const auto& e) { return e.name == name && e.index == 0 && e.playbackVolume; });
    };
    MixerLine line;
    // The order decides: a card with "Master" and "PCM" gets PCM as level and Master as master. If
    // none of these names exists, the first element with a playback volume serves as both.
    for (const char* name : {"PCM", "Speaker", "Headphone", "Master"}) {
      if (has(name)) {
        line.level = name;
        break;
      }
    }
    if (line.level.empty()) {
      for (const auto& e : elements) {
        if (e.playbackVolume && e.index == 0) {
          line.level = e.name;
          break;
        }
      }
    }
    line.master = has("Master") ? "Master" : line.level;
    return line;
  }

  std::optional<audio::MixerElement> Element(audio::Mixer& mixer, const std::string& name) {
    for (auto& e : mixer.Elements())
      if (e.name == name && e.index == 0 && e.playbackVolume) return e;
    return std::nullopt;
  }

  std::optional<std::uint32_t> ReadLevel(audio::Mixer& mixer, const std::string& name) {
    auto element = Element(mixer, name);
    auto raw = mixer.GetVolume(name, audio::Direction::kPlayback);
    if (!element || !raw) return std::nullopt;
    long span = element->playbackMax - element->playbackMin;
    // A range without width would mean dividing by zero below.
    if (span <= 0) return 0;
    long value = std::clamp(*raw, element->playbackMin, element->playbackMax) - element->playbackMin;
    // Maps the card's range to 0..65535, rounded to the nearest. With a range of 0..100, raw 50
    // gives 32767.5 + 0.5 = 32768.
    return static_cast<std::uint32_t>((static_cast<long double>(value) * kVolumeMax) / span + 0.5L);
  }

  bool WriteLevel(audio::Mixer& mixer, const std::string& name, int value) {
    auto element = Element(mixer, name);
    if (!element) return false;
    long double share = std::clamp<long double>(value, 0, kVolumeMax) / kVolumeMax;
    // The inverse of ReadLevel: 32768 on a range of 0..100 gives about 50.5 before the cut, so 50
    // again. Adding the minimum last keeps the rounding right for ranges that start below zero.
    long raw = element->playbackMin +
               static_cast<long>(share * (element->playbackMax - element->playbackMin) + 0.5L);
    return mixer.SetVolume(name, audio::Direction::kPlayback, raw);
  }

  // Drives the loop on thread_; it has nothing to do when the engine sits on an existing loop.
  ThreadBackend backend_;
  std::thread thread_;
  std::unique_ptr<msgwin::MessageWindow> window_;
  std::string deviceName_;
  int currentInput_ = kAdapter, currentOutput_ = kAdapter;
  int defaultInput_ = kComputer, defaultOutput_ = kComputer;
  MessagePort messagePort_{};
  std::unique_ptr<audio::Mixer> mixer_;
  // Filled by OpenMixer and meaningful only while mixer_ is set.
  MixerLine line_;
  // The levels of the adapter's and the PC's output where their devices have no mixer.
  std::array<std::shared_ptr<std::atomic<std::uint32_t>>, 2> ownLevels_{
      std::make_shared<std::atomic<std::uint32_t>>(kVolumeMax),
      std::make_shared<std::atomic<std::uint32_t>>(kVolumeMax)};
  std::map<int, std::unique_ptr<Sound>> sounds_;
  std::map<int, std::unique_ptr<audio::SoundRecorder>> recordings_;
  // Shared by sounds and recordings, so the two kinds do not get the same number.
  int nextHandle_ = 1;
};

// ---- the library's state: never destroyed, so that a call at exit finds it ----

struct Library {
  // Guards engine and wrapper. WithEngine holds it for the whole call, so calls run one after
  // another and the engine cannot go away during one.
  std::mutex mutex;
  std::unique_ptr<Engine> engine;
  std::shared_ptr<SimulatorAwareBackend> wrapper;
  // Separate from `mutex` because Choose asks for ConfigFolder during an engine call, while
  // `mutex` is held; sharing one lock would deadlock.
  std::mutex configMutex;
  std::filesystem::path configFolder;
  // Joins running now; the module waits for them before it ends.
  std::mutex joinMutex;
  std::condition_variable joinDone;
  int joins = 0;
};

Library& State() {
  static Library* library = new Library();
  return *library;
}

// Runs `work` with the engine; `otherwise` without one (not initialised).
template <typename Work>
int WithEngine(Work work, int otherwise = -1) {
  Library& library = State();
  // Still held while Run waits, and not recursive: `work` must not call an entry point that takes
  // this lock.
  std::lock_guard lock(library.mutex);
  if (!library.engine) return otherwise;
  int result = otherwise;
  library.engine->Run([&] { result = work(*library.engine); });
  return result;
}

std::filesystem::path FolderOfThisCode() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FolderOfThisCode), &info) && info.dli_fname) {
    std::error_code error;
    // Resolves symbolic links, so the settings file is looked for beside the real file and not
    // beside a link to it. The error code keeps a failure from throwing.
    auto file = std::filesystem::canonical(info.dli_fname, error);
    if (!error) return file.parent_path();
  }
  return {};
}

// ---- the entry points ----

int Init(int) {
  Library& library = State();
  std::lock_guard lock(library.mutex);
  // Calls are not counted: a second Init changes nothing, and one Uninit ends the engine.
  if (library.engine) return 0;
  auto backend = audio::CurrentBackend();
  if (!backend) backend = std::make_shared<audio::AlsaBackend>();
  // Streams of the simulated adapter go through its sound socket, every other one as before.
  library.wrapper = std::make_shared<SimulatorAwareBackend>(backend);
  audio::SetBackend(library.wrapper);
  library.engine = std::make_unique<Engine>();
  return 0;
}

int Uninit() {
  Library& library = State();
  std::unique_ptr<Engine> engine;
  std::shared_ptr<SimulatorAwareBackend> wrapper;
  {
    std::lock_guard lock(library.mutex);
    // Moved out under the lock but destroyed after it, so that the lock is not held while the
    // engine's thread is joined. Calls arriving meanwhile find no engine.
    engine = std::move(library.engine);
    wrapper = std::move(library.wrapper);
  }
  // Sounds, recordings and mixer must be gone before the wrapper they were opened through is
  // replaced.
  engine.reset();
  // Only undone if the wrapper is still in place, so a backend set by someone else since Init
  // stays.
  if (wrapper && audio::CurrentBackend() == wrapper) audio::SetBackend(wrapper->inner());
  std::unique_lock joinLock(library.joinMutex);
  library.joinDone.wait(joinLock, [&] { return library.joins == 0; });
  return 0;
}

int SetMessageHandle(MessagePort port) {
  return WithEngine([&](Engine& e) {
    e.SetMessagePort(port);
    return 0;
  });
}
int GetVolumeEntry(int* master, int* volume) {
  return WithEngine([&](Engine& e) { return e.GetVolume(master, volume); });
}
int SetVolumeEntry(int master, int volume) {
  return WithEngine([&](Engine& e) { return e.SetVolume(master, volume); });
}
int GetMuteEntry() {
  // Without an engine the answer is 0, not muted, instead of the usual -1.
  return WithEngine([&](Engine& e) { return e.GetMute(); }, 0);
}
int MuteEntry(int mute) {
  return WithEngine([&](Engine& e) { return e.Mute(mute != 0); });
}
std::uint32_t VolumeMax() { return kVolumeMax; }

int OpenSoundFile(const wchar_t* path, int output, int* error, MessagePort port) {
  int ignored = 0;
  // Points a null `error` at a local so that the code below can write to it without checks. The
  // value set first also stands when there is no engine.
  if (!error) error = &ignored;
  *error = PHONEAUD_ERROR;
  if (!path || !*path) return 0;
  std::wstring file(path);
  int handle = WithEngine([&](Engine& e) { return e.Open(file, output, error, port); }, 0);
  return handle;
}
int PlaySoundFile(int sound) {
  return WithEngine([&](Engine& e) { return e.Play(sound); });
}
int GetPos(int sound, std::int64_t* ms) {
  if (!ms) return -1;
  return WithEngine([&](Engine& e) { return e.GetPosition(sound, ms); });
}
int SetPos(int sound, std::int64_t ms) {
  return WithEngine([&](Engine& e) { return e.SetPosition(sound, ms); });
}
int Duration(int sound, std::int64_t* ms) {
  if (!ms) return -1;
  return WithEngine([&](Engine& e) { return e.GetDuration(sound, ms); });
}
int RecordFile(const wchar_t* path, int rate, int channels, int input, int* error) {
  int ignored = 0;
  if (!error) error = &ignored;
  *error = PHONEAUD_ERROR;
  // A null path becomes an empty one, which Record refuses.
  std::wstring file(path ? path : L"");
  return WithEngine([&](Engine& e) { return e.Record(file, rate, channels, input, error); }, 0);
}
int StopPlay(int sound) {
  return WithEngine([&](Engine& e) { return e.StopPlay(sound); });
}
int StopRecord(int recording) {
  return WithEngine([&](Engine& e) { return e.StopRecord(recording); });
}
int SetDeviceProp(const wchar_t* name) {
  // Null clears the stored name; the adapter is then found only through the settings file or a
  // simulator.
  std::wstring text(name ? name : L"");
  return WithEngine([&](Engine& e) { return e.deviceProp(text); });
}

int AudioCat(const wchar_t* output, const wchar_t* const* inputs, int count) {
  if (!output || !*output || !inputs || count <= 0) return audio::kJoinBadArgument;
  std::vector<std::filesystem::path> parts;
  for (int i = 0; i < count; ++i) {
    // One null input refuses the whole call before anything is counted or written.
    if (!inputs[i]) return audio::kJoinBadArgument;
    parts.emplace_back(ToUtf8(inputs[i]));
  }
  Library& library = State();
  {
    std::lock_guard lock(library.joinMutex);
    // The join runs on the caller's thread without `mutex`, so a long one does not hold up other
    // calls; this count is what makes Uninit wait for it.
    ++library.joins;
  }
  int result = audio::JoinSoundFiles(std::filesystem::path(ToUtf8(output)), parts);
  {
    std::lock_guard lock(library.joinMutex);
    --library.joins;
  }
  library.joinDone.notify_all();
  return result;
}

template <void (Engine::*Select)(int)>
int SelectDevice(int selector) {
  // Negative selectors are refused here, although Open and Record accept them as the default.
  // Being a template, each choice has a plain function whose address fits in the table.
  if (selector != kAdapter && selector != kComputer) return -1;
  return WithEngine([&](Engine& e) {
    (e.*Select)(selector);
    return 0;
  });
}

struct Entry {
  const char* name;
  void* address;
};

template <typename F>
void* Address(F f) {
  // Drops the signature, so whoever calls the address must cast it back to the exact function
  // type.
  return reinterpret_cast<void*>(f);
}

const Entry kEntries[] = {
    {"InitPhoneAudModule", Address(&Init)},
    {"SetAudMessageHandle", Address(&SetMessageHandle)},
    {"UninitPhoneAudModule", Address(&Uninit)},
    {"GetPhoneVolume", Address(&GetVolumeEntry)},
    {"SetPhoneVolume", Address(&SetVolumeEntry)},
    {"GetPhoneMute", Address(&GetMuteEntry)},
    {"MutePhone", Address(&MuteEntry)},
    {"GetVolumeMax", Address(&VolumeMax)},
    {"PhoneOpenSoundFile", Address(&OpenSoundFile)},
    {"PhonePlaySoundFile", Address(&PlaySoundFile)},
    {"GetCurPos", Address(&GetPos)},
    {"SetCurPos", Address(&SetPos)},
    {"GetDuration", Address(&Duration)},
    {"PhoneRecordFile", Address(&RecordFile)},
    {"PhoneStopPlay", Address(&StopPlay)},
    {"PhoneStopRecord", Address(&StopRecord)},
    {"PhoneSetDeviceProp", Address(&SetDeviceProp)},
    {"PhoneAudioCat", Address(&AudioCat)},
    {"PhoneSetCurInputDevice", Address(&SelectDevice<&Engine::SetCurrentInput>)},
    {"PhoneSetCurOutputDevice", Address(&SelectDevice<&Engine::SetCurrentOutput>)},
    {"PhoneSetDefaultInputDevice", Address(&SelectDevice<&Engine::SetDefaultInput>)},
    {"PhoneSetDefaultOutputDevice", Address(&SelectDevice<&Engine::SetDefaultOutput>)},
};

}  // namespace

void* FindEntryPoint(const char* name) {
  if (!name) return nullptr;
  // Names are compared exactly, with case; an unknown one gives null.
  for (const auto& entry : kEntries)
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  return nullptr;
}

std::filesystem::path ConfigFolder() {
  Library& library = State();
  std::lock_guard lock(library.configMutex);
  // Looked up at first use and then kept. Setting an empty folder makes the next call look for the
  // code's own folder again.
  if (library.configFolder.empty()) library.configFolder = FolderOfThisCode();
  return library.configFolder;
}

void SetConfigFolder(const std::filesystem::path& folder) {
  Library& library = State();
  std::lock_guard lock(library.configMutex);
  library.configFolder = folder;
}

bool CardNameMatches(const std::string& deviceName, const std::string& id, const std::string& name,
                     const std::string& longName) {
  // An empty string is found in every string, so without this test an unset name would match the
  // first card.
  if (deviceName.empty()) return false;
  const std::string wanted = Lower(deviceName);
  // A part is enough: "usb" matches a card whose long name is "Generic USB Audio".
  for (const std::string* field : {&id, &name, &longName})
    if (Lower(*field).find(wanted) != std::string::npos) return true;
  return false;
}

std::string ToUtf8(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) {
    auto c = static_cast<std::uint32_t>(*text);
    // Surrogates and values past the last code point are replaced. A negative wchar_t becomes a
    // huge unsigned value and is caught too.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes: 0x20AC gives E2 82 AC. The replacement character takes this branch as well.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace phoneaudctrl
