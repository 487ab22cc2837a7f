/*
 * Runs a simulated phone adapter: one mutex guards a line model and its clock, shared by driver
 * calls, control commands, sound streams and a worker thread. Driver and control commands act on
 * the line, then pump it, which runs due events and posts the resulting messages to the bound
 * window, and then wake the worker. The worker sleeps until the next due event, or under a manual
 * clock until it is woken. Bad control input is thrown as Refused and comes back as an error line.
 */
#include "simulator.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string_view>
#include <utility>

#include "control_protocol.h"
#include "platform/audio/sound_file.h"
#include "platform/codepage/codepage.h"
#include "platform/msgwin/time_scale.h"
#include "sound_protocol.h"

namespace phonesim {

namespace {

constexpr Millis kMaxWaitMs = 600000;


// The whole word has to be the number: "12ms" stops short of the end, an empty word gives an
// error, and a value too big for 64 bits is reported as out of range. All end in the same Refused,
// which Control turns into the answer.
int64_t ParseNumber(const std::string& word, int64_t min, int64_t max, const std::string& what) {
  int64_t value = 0;
  const char* end = word.data() + word.size();
  const auto [ptr, error] = std::from_chars(word.data(), end, value);
  if (error != std::errc() || ptr != end || value < min || value > max)
    throw Refused(what + " must be a number from " + std::to_string(min) + " to " + std::to_string(max));
  return value;
}

// The counts include the command's own name, so 2, 2 means exactly one argument. The words must
// not be empty, since the message reads words[0].
void ExpectWords(const std::vector<std::string>& words, size_t min, size_t max) {
  if (words.size() < min || words.size() > max) throw Refused("wrong number of arguments for \"" + words[0] + "\" (see help)");
}

// The tables below have no destructors: the adapter outlives its driver and may still be answering
// a command while the process ends.

// Handset keys by name, as device key numbers.
constexpr std::pair<std::string_view, int32_t> kNamedKeys[] = {
    {"flash", kKeyFlash},         {"delete", kKeyDelete},
    {"handsfree", kKeyHandsFree}, {"soundcard", kKeySoundCard},
    {"record", kKeyRecord},       {"mute", kKeyMute},
    {"stop", kKeyStop},           {"soundcard-stop", kKeySoundCardOrStop},
};

// A name wins over the "code:" form, and that over plain dialling characters. "12#" becomes 1, 2
// and kKeyHash; one unknown character refuses the whole word.
std::vector<int32_t> ParseKeys(const std::string& word) {
  for (const auto& [name, key] : kNamedKeys)
    if (word == name) return {key};
  if (word.rfind("code:", 0) == 0) return {static_cast<int32_t>(ParseNumber(word.substr(5), 0, 255, "a key code"))};
  std::vector<int32_t> keys;
  for (char c : word) {
    if (c >= '0' && c <= '9') keys.push_back(c - '0');
    else if (c == '*') keys.push_back(kKeyStar);
    else if (c == '#') keys.push_back(kKeyHash);
    else throw Refused("unknown key \"" + word + "\" (see help)");
  }
  // Reached only by an empty word, which passes the loop without adding a key.
  if (keys.empty()) throw Refused("no key given");
  return keys;
}

// Maps setting names to members of Timing, so a further timing needs only a row here to be
// accepted by "set".
constexpr std::pair<std::string_view, Millis Timing::*> kTimingFields[] = {
    {"ring-on", &Timing::ringOn},
    {"ring-off", &Timing::ringOff},
    {"caller-id-delay", &Timing::callerIdDelay},
    {"dtmf-tone", &Timing::dtmfTone},
    {"dtmf-pause", &Timing::dtmfPause},
    {"dial-pause", &Timing::dialPause},
    {"digit-timeout", &Timing::digitTimeout},
    {"answer-delay", &Timing::answerDelay},
    {"no-answer-timeout", &Timing::noAnswerTimeout},
    {"tone-detect", &Timing::toneDetect},
    {"release-delay", &Timing::releaseDelay},
};

// The pointer leads into the caller's Timing, so writing through it changes that object. Null
// means the name is no timing and lets "set" try its other settings.
Millis* TimingField(Timing& timing, const std::string& name) {
  for (const auto& [field, member] : kTimingFields)
    if (name == field) return &(timing.*member);
  return nullptr;
}

}  // namespace

// The program that loads the library has said what its clock does.
Simulator::Simulator(const MessagePort& port) : Simulator(port, platform::msgwin::EnvironmentTimeScale()) {}

// A scale below 1 is raised to 1, because RealTime divides by it.
Simulator::Simulator(const MessagePort& port, int timeScale)
    : port_(port), epoch_(std::chrono::steady_clock::now()), timeScale_(std::max(timeScale, 1)) {
  // Made before the sound server, which replaces a sound socket it finds in its place and relies
  // on this simulator owning the control socket.
  control_ = std::make_unique<ControlServer>(ControlSocketPath(),
                                             [this](const std::vector<std::string>& words) { return Control(words); });
  // The hooks run on the sound server's threads and take the mutex themselves, so they must not be
  // called by code that already holds it.
  SoundServer::Hooks hooks;
  hooks.now = [this] {
    std::lock_guard lock(mutex_);
    return NowLocked();
  };
  hooks.voiceOn = [this] {
    std::lock_guard lock(mutex_);
    return line_.CaptureCarriesVoice();
  };
  hooks.voiceFile = [this] {
    std::lock_guard lock(mutex_);
    return voiceFile_;
  };
  hooks.captureOpen = [this](bool open) {
    std::lock_guard lock(mutex_);
    captureStreams_ += open ? 1 : -1;
  };
  hooks.playOpen = [this](bool open) {
    std::lock_guard lock(mutex_);
    playStreams_ += open ? 1 : -1;
  };
  sound_ = std::make_unique<SoundServer>(SoundSocketPath(), std::move(hooks));
  {
    std::lock_guard lock(mutex_);
    line_.Start(NowLocked());
  }
  // Started last: if a socket's constructor throws, no running thread is left in worker_, whose
  // destruction would end the process.
  worker_ = std::thread([this] { Worker(); });
}

Simulator::~Simulator() {
  {
    // Set under the lock so that the worker cannot check the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The mutex must be free here, because the sound server joins threads whose hooks take it. A
  // "wait" command still sleeping has been woken above and gives up, so its connection can finish.
  sound_.reset();
  control_.reset();
  if (worker_.joinable()) worker_.join();
}

// Needs the mutex held. Elapsed time is scaled before it is cut to milliseconds: 1.5 ms at scale
// 10 reads 15, where cutting first would give 10.
Millis Simulator::NowLocked() const {
  if (manualClock_) return manualNow_;
  return std::chrono::duration_cast<std::chrono::milliseconds>((std::chrono::steady_clock::now() - epoch_) * timeScale_)
      .count();
}

// The inverse of the scaling in NowLocked: 3000 simulated milliseconds at scale 10 are 300000
// microseconds, 0.3 s.
std::chrono::microseconds Simulator::RealTime(Millis simulated) const {
  return std::chrono::microseconds(simulated * 1000 / timeScale_);
}

// Needs the mutex held. Messages are taken from the line even when unbound, so they are dropped
// and not kept for a later window. Posting under the mutex is what lets Unbind promise silence
// once it returns.
void Simulator::PumpLocked(Millis now) {
  line_.RunDue(now);
  // Without a window nobody hears the adapter.
  for (const Message& message : line_.TakeMessages())
    if (bound_) MessagePortPost(&port_, kDeviceMessage, static_cast<uintptr_t>(message.type), message.parameter);
}

void Simulator::Worker() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    PumpLocked(NowLocked());
    const std::optional<Millis> due = line_.NextDue();
    // A manual clock moves only by command, so no timeout could be right for it. Waking without
    // cause does no harm, as the loop works out what is due afresh.
    if (manualClock_ || !due) wake_.wait(lock);
    else
      wake_.wait_until(lock, epoch_ + RealTime(*due));
  }
}

// ---------------------------------------------------------------------------------------------
// The driver library's side: messages go out from the worker thread.

void Simulator::Bind(const MessagePort& port) {
  std::lock_guard lock(mutex_);
  const Millis now = NowLocked();
  // Pumped before the port changes, so that older messages go to the former window, or nowhere if
  // there was none. The second pump then gives the new window only what followed.
  PumpLocked(now);
  port_ = port;
  bound_ = true;
  // A plugged-in adapter reports itself to its new driver.
  line_.Start(now);
  PumpLocked(now);
  // The worker may be asleep until a time worked out before this call; waking it makes it ask for
  // the next due event again.
  wake_.notify_all();
}

void Simulator::Unbind() {
  std::lock_guard lock(mutex_);
  bound_ = false;
}

bool Simulator::bound() const {
  std::lock_guard lock(mutex_);
  return bound_;
}

int Simulator::SendCommand(int command, int length, const unsigned char* data) {
  std::lock_guard lock(mutex_);
  // The line takes data before length, the reverse of this function's parameters.
  const int result = line_.Command(command, data, length, NowLocked());
  // What the command made happen is queued for the driver now, in order with the command, not
  // whenever the worker next runs: under a manual clock the driver then sees it at its next
  // message whatever the machine's load.
  PumpLocked(NowLocked());
  wake_.notify_all();
  return result;
}

int Simulator::ReadCallId(char* buffer64) {
  std::lock_guard lock(mutex_);
  return line_.ReadCallId(buffer64);
}

int Simulator::ReadCallerName(char* buffer32) {
  std::lock_guard lock(mutex_);
  return line_.ReadCallerName(buffer32);
}

int Simulator::ReadStatus() {
  std::lock_guard lock(mutex_);
  // An unplugged adapter has no state to report, which -1 tells the caller.
  return line_.plugged() ? line_.StateReport() : -1;
}

bool Simulator::SetDtmfTiming(int toneMs, int pauseMs) {
  std::lock_guard lock(mutex_);
  return line_.SetDtmfTiming(toneMs, pauseMs);
}

bool Simulator::plugged() {
  std::lock_guard lock(mutex_);
  return line_.plugged();
}

// ---------------------------------------------------------------------------------------------
// Control

std::string Simulator::NameFromUtf8(const std::string& utf8) const {
  // With code page 936, sixteen two-byte characters make 32 bytes. Cutting at 31 would split the
  // last one, so 30 bytes, fifteen characters, are kept.
  const std::string bytes = platform::codepage::ToNarrow(platform::codepage::ToWide(utf8, platform::codepage::kUtf8), codePage_);
  // Caller ID carries at most 31 bytes of name; cut at a whole character.
  return bytes.substr(0, platform::codepage::WholeCharPrefix(bytes, PhoneLine::kMaxNameBytes, codePage_));
}

std::string Simulator::NameToUtf8(const std::string& bytes) const {
  return platform::codepage::ToNarrow(platform::codepage::ToWide(bytes, codePage_), platform::codepage::kUtf8);
}

std::string Simulator::DescribeLocked() const {
  std::ostringstream out;
  out << line_.Describe();
  out << "name: " << NameToUtf8(line_.name()) << "\n";
  out << "clock: " << (manualClock_ ? "manual" : "real") << " " << NowLocked() << " ms\n";
  out << "codepage: " << codePage_ << "\n";
  out << "capture: " << (line_.CaptureCarriesVoice() ? "voice" : "silence") << "\n";
  out << "capture streams: " << captureStreams_ << "\n";
  out << "play streams: " << playStreams_ << "\n";
  out << "voice: " << (voiceFile_.empty() ? std::string("tone") : voiceFile_.string()) << "\n";
  return out.str();
}

std::string Simulator::Control(const std::vector<std::string>& words) {
  std::unique_lock lock(mutex_);
  if (stopping_) return "error: the adapter is stopping\n";
  try {
    const bool wasPlugged = line_.plugged();
    // The lock is handed on because "wait" releases it while sleeping. A Refused thrown inside
    // goes straight to the handler, past the pump and the wake-up.
    std::string answer = ControlLocked(words, lock);
    // What the command made happen goes out before the answer; the system hears of the cable
    // after the adapter's own messages, so that its driver has them first.
    PumpLocked(NowLocked());
    if (line_.plugged() != wasPlugged)
      platform::devnotice::Announce(wasPlugged ? platform::devnotice::Change::kRemoved : platform::devnotice::Change::kAdded);
    // The command may have changed the next due time or the clock itself, so the worker's current
    // sleep may be wrong.
    wake_.notify_all();
    return answer;
  } catch (const Refused& refused) {
    return std::string("error: ") + refused.what() + "\n";
  }
}

std::string Simulator::ControlLocked(const std::vector<std::string>& words, std::unique_lock<std::mutex>& lock) {
  if (words.empty()) throw Refused("no command given (see help)");
  const std::string& command = words[0];
  // Read once, so that everything a command does to the line bears the same time.
  const Millis now = NowLocked();

  if (command == "help") return std::string("ok\n") + ControlHelp();
  if (command == "state") {
    ExpectWords(words, 1, 1);
    return "ok\n" + DescribeLocked();
  }
  if (command == "history") {
    ExpectWords(words, 1, 1);
    return "ok\n" + line_.TakeHistory();
  }
  if (command == "ring") {
    ExpectWords(words, 2, 5);
    std::vector<std::string> rest(words.begin() + 1, words.end());
    std::optional<std::string> date;
    // The date is taken off the end first, so name and rings may be left out before it: "ring 555
    // date=12241830" leaves only the number, with an empty name and 4 rings.
    if (!rest.empty() && rest.back().rfind("date=", 0) == 0) {
      date = rest.back().substr(5);
      rest.pop_back();
    }
    // Five words without a date leave four here, and a date alone leaves none; both pass the count
    // above and are refused now.
    if (rest.empty() || rest.size() > 3) throw Refused("usage: ring <number> [<name> [<rings>]] [date=MMDDhhmm]");
    const std::string number = rest[0] == "-" ? std::string() : rest[0];
    const std::string name = rest.size() > 1 ? NameFromUtf8(rest[1]) : std::string();
    const int rings = rest.size() > 2 ? static_cast<int>(ParseNumber(rest[2], 1, PhoneLine::kMaxRings, "the number of rings")) : 4;
    line_.Ring(number, name, rings, now, date);
    return "ok\n";
  }
  if (command == "lift") {
    ExpectWords(words, 1, 1);
    line_.LiftHandset(now);
    return "ok\n";
  }
  if (command == "replace") {
    ExpectWords(words, 1, 1);
    line_.ReplaceHandset(now);
    return "ok\n";
  }
  if (command == "flash") {
    ExpectWords(words, 1, 2);
    const Millis duration = words.size() > 1 ? ParseNumber(words[1], 1, 5000, "a hook flash") : 600;
    line_.FlashHandset(duration, now);
    return "ok\n";
  }
  if (command == "key") {
    ExpectWords(words, 2, 64);
    std::vector<int32_t> keys;
    // Every word is parsed before the first key is pressed, so a bad word leaves the line
    // untouched.
    for (size_t i = 1; i < words.size(); ++i) {
      const std::vector<int32_t> more = ParseKeys(words[i]);
      keys.insert(keys.end(), more.begin(), more.end());
    }
    for (int32_t key : keys) line_.PressKey(key, now);
    return "ok\n";
  }
  if (command == "answer") {
    ExpectWords(words, 1, 1);
    line_.FarEndAnswers(now);
    return "ok\n";
  }
  if (command == "busy") {
    ExpectWords(words, 1, 1);
    line_.FarEndBusy(now);
    return "ok\n";
  }
  if (command == "no-answer") {
    ExpectWords(words, 1, 1);
    line_.FarEndNoAnswer(now);
    return "ok\n";
  }
  if (command == "hangup") {
    ExpectWords(words, 1, 1);
    line_.FarEndHangsUp(now);
    return "ok\n";
  }
  if (command == "far-end") {
    ExpectWords(words, 2, 2);
    const std::optional<FarEndPlan> plan = ParseFarEndPlan(words[1]);
    if (!plan) throw Refused("the far end can answer, busy, no-answer or wait");
    line_.SetFarEndPlan(*plan);
    return "ok\n";
  }
  if (command == "unplug") {
    ExpectWords(words, 1, 1);
    line_.Unplug(now);
    return "ok\n";
  }
  if (command == "plug") {
    ExpectWords(words, 1, 1);
    line_.Plug(now);
    return "ok\n";
  }
  if (command == "clock") {
    ExpectWords(words, 1, 2);
    if (words.size() == 2) {
      if (words[1] == "manual") {
        // Freezes the clock at its present reading, so time does not jump.
        manualNow_ = now;
        manualClock_ = true;
      } else if (words[1] == "real") {
        // Sets the epoch back so that the real clock goes on from the same reading: at 5000 ms and
        // scale 10 it lies 500 ms in the past.
        epoch_ = std::chrono::steady_clock::now() - RealTime(now);
        manualClock_ = false;
      } else {
        throw Refused("the clock is real or manual");
      }
    }
    return "ok\n" + std::string(manualClock_ ? "manual " : "real ") + std::to_string(NowLocked()) + " ms\n";
  }
  if (command == "voice") {
    ExpectWords(words, 1, 2);
    if (words.size() == 1 || words[1] == "tone") {
      voiceFile_.clear();
      return "ok\n";
    }
    // Made absolute so that a later change of working directory does not matter. The file is
    // opened here only as a check, and a failure keeps the former voice; each capture stream opens
    // it for itself when it starts.
    std::filesystem::path file = std::filesystem::absolute(words[1]);
    platform::audio::AudioError error = platform::audio::AudioError::kNone;
    if (!platform::audio::SoundReader::Open(file, &error)) {
      throw Refused(std::string("no sound in ") + file.string() + ": " + platform::audio::AudioErrorText(error));
    }
    voiceFile_ = file;
    return "ok\n";
  }
  if (command == "advance") {
    ExpectWords(words, 2, 2);
    if (!manualClock_) throw Refused("the clock is real: choose \"clock manual\" first");
    // Only moves the time; the pump in Control runs what has become due before the answer goes
    // out.
    manualNow_ += ParseNumber(words[1], 0, kMaxWaitMs, "the time");
    return "ok\n";
  }
  if (command == "wait") {
    ExpectWords(words, 2, 2);
    const Millis duration = ParseNumber(words[1], 0, kMaxWaitMs, "the time");
    if (manualClock_) {
      manualNow_ += duration;
      return "ok\n";
    }
    // Real time passes while the worker goes on; the adapter stopping ends the wait.
    wake_.wait_for(lock, RealTime(duration), [this] { return stopping_; });
    if (stopping_) throw Refused("the adapter is stopping");
    return "ok\n";
  }
  if (command == "set") {
    ExpectWords(words, 3, 3);
    const std::string& name = words[1];
    if (Millis* field = TimingField(line_.timing(), name)) {
      *field = ParseNumber(words[2], 1, kMaxWaitMs, name);
    } else if (name == "hardware-type") {
      line_.SetHardwareType(static_cast<int32_t>(ParseNumber(words[2], 0, 255, name)));
    } else if (name == "codepage") {
      const auto page = static_cast<unsigned>(ParseNumber(words[2], 1, 65001, name));
      // The range given to ParseNumber is only a rough bound; this list decides.
      if (page != platform::codepage::kGbk && page != platform::codepage::kBig5 && page != platform::codepage::kWestern &&
          page != platform::codepage::kUtf8)
        throw Refused("the code page of caller names is 936, 950, 1252 or 65001");
      codePage_ = page;
    } else {
      throw Refused("unknown setting \"" + name + "\" (see help)");
    }
    return "ok\n";
  }
  throw Refused("unknown command \"" + command + "\" (see help)");
}

}  // namespace phonesim
