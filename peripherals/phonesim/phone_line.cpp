/*
 * Simulates a telephone adapter and the exchange behind it as a state machine that moves when it
 * is called. Commands and people's actions change the hold flags, call state and outputs at once,
 * post messages through Emit and write history through Note; later effects go into one queue
 * ordered by time. RunDue alone takes tasks from that queue, so a caller runs it up to the present
 * before an operation if earlier happenings are to count first. Changes between a held and a free
 * line meet in HoldersChanged, which seizes the line, resumes the call or starts the release
 * delay.
 */
#include "phone_line.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace phonesim {

namespace {

// Switch outputs come in pairs of commands: the first switches on, the second off.
struct SwitchPair {
  // The on command doubles as the key of the pair in outputs_, so it must be unique among the
  // pairs.
  int on;
  int off;
};
// The off command is not always on + 1: 10 switches off what 19 switched on. Command tries its
// named cases first, so a number used there must not appear here.
constexpr SwitchPair kSwitchPairs[] = {{7, 8}, {5, 6}, {11, 12}, {40, 41}, {21, 22}, {2, 3}, {19, 10}, {37, 38}};

constexpr int kCommandSwitch10On = 7;
constexpr int kCommandLinePlaybackOn = 40;
// The capture outputs: the line's (reported as the line capture switch, and the path the driver
// sets for line capture) and the handset's.
constexpr int kCommandLineCaptureOn = 5;
constexpr int kCommandLineCapturePathOn = 21;
constexpr int kCommandHandsetCaptureOn = 2;
constexpr int kCommandHookOff = 0;
constexpr int kCommandHangUp = 1;
constexpr int kCommandFlash = 4;
constexpr int kCommandQueryState = 9;
constexpr int kCommandMode0 = 13;
constexpr int kCommandDial = 14;
constexpr int kCommandClock = 20;
constexpr int kCommandMode2 = 23;
constexpr int kModeAnswering = 2;
constexpr int kCommandHardwareType = 30;
constexpr int kMaxCommandData = 4096;
constexpr size_t kRecentCommands = 12;

// Expects a key from 0 to 11: 7 gives '7', 10 gives '*', and whatever else comes in falls through
// to '#'. PressKey checks the range before calling.
char DigitOfKey(int32_t key) {
  if (key >= 0 && key <= 9) return static_cast<char>('0' + key);
  return key == kKeyStar ? '*' : '#';
}

bool IsDtmfDigit(char c) {
  return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
}

}  // namespace

const char* ToString(PhoneLine::Call call) {
  switch (call) {
    case PhoneLine::Call::kNone: return "none";
    case PhoneLine::Call::kRinging: return "ringing";
    case PhoneLine::Call::kDialTone: return "dial tone";
    case PhoneLine::Call::kDialling: return "dialling";
    case PhoneLine::Call::kRingBack: return "ringing back";
    case PhoneLine::Call::kConnected: return "connected";
    case PhoneLine::Call::kBusy: return "busy";
    case PhoneLine::Call::kFarEndGone: return "far end gone";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new state lacks a name.
  return "?";
}

const char* ToString(FarEndPlan plan) {
  switch (plan) {
    case FarEndPlan::kAnswer: return "answer";
    case FarEndPlan::kBusy: return "busy";
    case FarEndPlan::kNoAnswer: return "no-answer";
    case FarEndPlan::kWait: return "wait";
  }
  return "?";
}

std::optional<FarEndPlan> ParseFarEndPlan(const std::string& text) {
  // Matches against the names ToString gives, so both directions stay in step. The match is exact,
  // including case, and a new plan must be added to this list to be parsed.
  for (FarEndPlan plan : {FarEndPlan::kAnswer, FarEndPlan::kBusy, FarEndPlan::kNoAnswer, FarEndPlan::kWait})
    if (text == ToString(plan)) return plan;
  return std::nullopt;
}

PhoneLine::PhoneLine(WallClock wallClock) : wallClock_(std::move(wallClock)) {
  // Calling an empty std::function throws, so an omitted clock is replaced here by the system time
  // and later code can call it unchecked.
  if (!wallClock_) wallClock_ = [] { return std::time(nullptr); };
}

// ---------------------------------------------------------------------------------------------
// Time

void PhoneLine::Emit(int32_t type, int32_t parameter) {
  // An adapter that is not plugged in (or not started) tells nobody anything.
  if (!started_ || !plugged_) return;
  // Messages wait here until TakeMessages; those dropped above are not kept for a later Start or
  // Plug.
  outbox_.push_back({type, parameter});
}

void PhoneLine::Note(std::string what) {
  // Erasing from the front of a vector moves all that remains, so a full history drops its oldest
  // quarter in one go: at 20000 entries 5000 leave, and the next 5000 notes cost no move.
  if (history_.size() >= kMaxHistory) history_.erase(history_.begin(), history_.begin() + kMaxHistory / 4);
  history_.emplace_back(now_, std::move(what));
}

std::string PhoneLine::TakeHistory() {
  std::ostringstream out;
  for (const auto& [at, what] : history_) out << at << " " << what << "\n";
  history_.clear();
  return out.str();
}

void PhoneLine::Schedule(Tag tag, Millis at, std::function<void(Millis)> run) {
  // A multimap keeps entries with equal keys in the order they were inserted, so of two tasks due
  // at the same millisecond the one scheduled first runs first. FlashHandset depends on this at
  // its limit.
  tasks_.emplace(at, Task{tag, std::move(run)});
}

void PhoneLine::Cancel(Tag tag) {
  for (auto it = tasks_.begin(); it != tasks_.end();) it = it->second.tag == tag ? tasks_.erase(it) : std::next(it);
}

bool PhoneLine::HasTask(Tag tag) const {
  return std::any_of(tasks_.begin(), tasks_.end(), [tag](const auto& entry) { return entry.second.tag == tag; });
}

// A task may schedule others, and those due by `now` run in the same pass. With the default
// timings one call can carry a dialled number from the digit timeout through ringing back to the
// answer.
void PhoneLine::RunDue(Millis now) {
  while (!tasks_.empty() && tasks_.begin()->first <= now) {
    // The task leaves the queue before it runs, because it may cancel its own tag: the end of a
    // clearing flash calls EndCall, which cancels kFlash. Left in the map, the running function
    // would be destroyed under itself.
    auto node = tasks_.extract(tasks_.begin());
    // History entries get the time the task was due, not the possibly later time RunDue was called
    // with.
    now_ = node.key();
    node.mapped().run(node.key());
  }
}

std::optional<Millis> PhoneLine::NextDue() const {
  if (tasks_.empty()) return std::nullopt;
  return tasks_.begin()->first;
}

// ---------------------------------------------------------------------------------------------
// The driver library's side

void PhoneLine::Start(Millis) {
  // Must be set before Emit, which drops messages while the adapter is not started.
  started_ = true;
  Emit(kAttached, hardwareType_);
}

int32_t PhoneLine::StateReport() const {
  // The handset takes precedence: with both on the line the report is 3, not 2.
  if (handsetOffHook_) return kReportHandsetOffHook;
  if (adapterHolds_) return kReportLineHeld;
  return kReportIdle;
}

bool PhoneLine::SetDtmfTiming(int toneMs, int pauseMs) {
  // Both values are checked before either is stored, so a refused call leaves the timing as it
  // was. Dial commands already queued keep the times worked out for them.
  if (toneMs < 1 || toneMs > 1000 || pauseMs < 1 || pauseMs > 1000) return false;
  timing_.dtmfTone = toneMs;
  timing_.dtmfPause = pauseMs;
  return true;
}

int PhoneLine::Command(int command, const uint8_t* data, int length, Millis now) {
  if (!started_ || !plugged_) return 0;
  now_ = now;
  // The cases below rely on this: a positive length comes with data, and a negative one never
  // reaches the conversion to size_t in the dial case.
  if (length < 0 || length > kMaxCommandData || (length > 0 && !data)) return 0;
  // Recorded before the command is examined, so Describe also lists unknown commands and those
  // refused for bad data. The oldest goes once there are more than 12.
  recentCommands_.push_back(command);
  if (recentCommands_.size() > kRecentCommands) recentCommands_.erase(recentCommands_.begin());

  switch (command) {
    case kCommandHookOff: {
      // Taken before the flags change; HoldersChanged compares it with the new state to see
      // whether the line itself was taken or let go.
      const bool wasHeld = LineHeld();
      Note("hook-off");
      // A repeated hook-off is accepted but posts no second kLineTaken, and HoldersChanged finds
      // the line held before and after.
      if (!adapterHolds_) {
        adapterHolds_ = true;
        Emit(kLineTaken);
      }
      HoldersChanged(wasHeld, now);
      return 1;
    }
    case kCommandHangUp: {
      const bool wasHeld = LineHeld();
      if (adapterHolds_) {
        Note("hang-up");
        adapterHolds_ = false;
        speakerWithHandset_ = false;
        // An answer the adapter gave by itself ends with its hold.
        if (mode_ == kModeAnswering) mode_ = 0;
        // The line stays the handset's when it is off hook: the adapter reports the line released
        // only when it goes.
        if (!handsetOffHook_) Emit(kLineReleased);
      }
      HoldersChanged(wasHeld, now);
      return 1;
    }
    case kCommandFlash: {
      if (length != 1) return 0;
      // With nobody on the line there is nothing to open: the command counts as taken, but no
      // flash is noted and no kDialEnd follows.
      if (!LineHeld()) return 1;
      // One unit is 7.8 ms. The line opens for that long; the holder reports it as released and
      // taken again. A flash of as many units as the release delay holds (the adapter cannot
      // make the delay exactly) is the end of the call to the exchange: the adapter hears the
      // idle line, and the line taken again has a new dial tone. A shorter one is a recall within
      // the call. At its end the adapter reports the flash done, as it does a dial command.
      const Millis duration = data[0] * 78 / 10;
      // Integer arithmetic sets the limit: a release delay of 1000 gives 10000 / 78 = 128 units.
      // So 128 units, 998 ms by the line above, end the call, while 127 units, 990 ms, are a
      // recall.
      const bool clears = data[0] >= timing_.releaseDelay * 10 / 78;
      ++flashes_;
      Note("flash " + std::to_string(duration) + " adapter");
      // Remembered for the end of the flash, so that the closing message matches the opening one
      // even if the holders change in between. When both hold the line it counts as the adapter's
      // flash.
      const bool byAdapter = adapterHolds_;
      Emit(byAdapter ? kLineReleased : kHandsetReplaced);
      // The hold flags stay as they are during the flash, so LineHeld remains true and no release
      // delay starts. If the holder really lets go meanwhile, the check at the end suppresses the
      // message that the line is taken again.
      Schedule(Tag::kFlash, now + duration, [this, byAdapter, clears](Millis at) {
        if (clears) {
          // Over now, whatever its holders did meanwhile: the next to take the line has a new call.
          Cancel(Tag::kRelease);
          EndCall();
          Note("freed");
          Emit(kLineIdle);
        }
        if (byAdapter ? adapterHolds_ : handsetOffHook_) Emit(byAdapter ? kLineTaken : kHandsetLifted);
        // EndCall has set the call to none, so Seize starts afresh with a dial tone and empty
        // digits.
        if (clears && LineHeld()) Seize(at);
        Emit(kDialEnd);
      });
      return 1;
    }
    case kCommandQueryState:
      // (A line let go that the exchange has not let go yet is reported idle all the same.)
      if (HasTask(Tag::kRelease)) Note("reported-idle");
      Emit(kStateReport, StateReport());
      return 1;
    case kCommandMode0:
      if (mode_ != 0) Note("mode 0");
      mode_ = 0;
      return 1;
    case kCommandMode2:
      if (mode_ != kModeAnswering) Note("mode 2");
      mode_ = kModeAnswering;
      return 1;
    case kCommandDial:
      return Dial(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)), now) ? 1 : 0;
    case kCommandClock:
      return SetAdapterClock(data, length) ? 1 : 0;
    case kCommandHardwareType:
      Emit(kHardwareTypeAnswer, hardwareType_);
      return 1;
    default:
      for (const SwitchPair& pair : kSwitchPairs) {
        if (command == pair.on || command == pair.off) {
          // Both commands write the entry under the on number: 8 sets outputs_[7] to false, and
          // through the line below outputs_[40] as well. A later 40 or 41 can still set the
          // playback output by itself.
          outputs_[pair.on] = command == pair.on;
          // Switch 10 carries the line playback output (40/41) along with it: the driver
          // counts on that when it answers a call with a sound.
          if (pair.on == kCommandSwitch10On) outputs_[kCommandLinePlaybackOn] = command == pair.on;
          return 1;
        }
      }
      return 0;
  }
}

// Takes month, day, hour, minute and second, preceded by a year counted from 2000 when there are
// six bytes. Only the difference from the wall clock is stored, so the adapter's clock runs on
// with it.
bool PhoneLine::SetAdapterClock(const uint8_t* data, int length) {
  if (length != 5 && length != 6) return false;
  const std::time_t now = wallClock_();
  std::tm local{};
  localtime_r(&now, &local);
  const uint8_t* field = data;
  std::tm set = local;
  // tm_year counts from 1900, so a year byte of 24 becomes 124, the year 2024. With five bytes the
  // year stays the current one from `local`.
  if (length == 6) set.tm_year = 100 + *field++;
  const int month = field[0], day = field[1], hour = field[2], minute = field[3], second = field[4];
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
  set.tm_mon = month - 1;
  set.tm_mday = day;
  set.tm_hour = hour;
  set.tm_min = minute;
  set.tm_sec = second;
  // Lets mktime work out whether daylight saving applies on the given date instead of keeping
  // today's setting. mktime also carries surplus days over: 31 April becomes 1 May.
  set.tm_isdst = -1;
  const std::time_t adapterTime = std::mktime(&set);
  if (adapterTime == static_cast<std::time_t>(-1)) return false;
  clockOffset_ = adapterTime - now;
  return true;
}

std::string PhoneLine::CallerIdDate() const {
  const std::time_t adapterTime = wallClock_() + clockOffset_;
  std::tm local{};
  localtime_r(&adapterTime, &local);
  // tm_mon counts from 0, hence the + 1. With two digits to a field, 5 March at 14:07 gives
  // "03051407".
  const int fields[] = {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
  std::string text;
  for (int field : fields) {
    text += static_cast<char>('0' + field / 10 % 10);
    text += static_cast<char>('0' + field % 10);
  }
  return text;
}

// Gives the last caller ID delivered, also after that call has ended; a new call replaces it when
// its own caller ID task runs, not at the first ring. The buffer must have room for all 64 bytes,
// as the whole of it is cleared.
int PhoneLine::ReadCallId(char* buffer64) const {
  if (!started_ || !plugged_ || !callerId_ || !buffer64) return 0;
  const std::string text = callerId_->date + callerId_->number;
  std::memset(buffer64, 0, 64);
  // Eight date characters and at most 55 of the number make 63, so the last cleared byte remains
  // as the terminator.
  std::memcpy(buffer64, text.data(), std::min<size_t>(text.size(), 63));
  return 1;
}

int PhoneLine::ReadCallerName(char* buffer32) const {
  // A caller without a name gives 0 and leaves the buffer untouched, although ReadCallId succeeds
  // for the same call.
  if (!started_ || !plugged_ || !callerId_ || callerId_->name.empty() || !buffer32) return 0;
  std::memset(buffer32, 0, 32);
  std::memcpy(buffer32, callerId_->name.data(), std::min<size_t>(callerId_->name.size(), kMaxNameBytes));
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The line

void PhoneLine::NoteHolders() {
  const std::string holders = handsetOffHook_ && adapterHolds_ ? "both"
                              : handsetOffHook_                ? "handset"
                              : adapterHolds_                  ? "adapter"
                                                               : "none";
  // Calls that leave the holders the same add nothing to the history, so this can be called after
  // each possible change.
  if (holders == notedHolders_) return;
  notedHolders_ = holders;
  Note("holders " + holders);
}

// Call it after the hold flags have changed. Only the step between a free and a held line matters
// to the exchange: when the handset goes down while the adapter still holds, neither branch runs
// and the call goes on.
void PhoneLine::HoldersChanged(bool wasHeld, Millis now) {
  NoteHolders();
  const bool held = LineHeld();
  if (!wasHeld && held) {
    if (HasTask(Tag::kRelease)) {
      // Back within the release delay: that was a hook flash, and the call goes on.
      Cancel(Tag::kRelease);
      ++flashes_;
      Note("held-again");
    } else {
      Seize(now);
    }
  } else if (wasHeld && !held) {
    // The task need not check the holders when it runs, since taking the line again cancels it.
    // Until then call_ keeps its value, which is what lets the call resume.
    Schedule(Tag::kRelease, now + timing_.releaseDelay, [this](Millis) {
      EndCall();
      Note("freed");
      Emit(kLineIdle);
    });
  }
}

void PhoneLine::Seize(Millis) {
  if (call_ == Call::kRinging) {
    // Answered.
    Cancel(Tag::kIncoming);
    call_ = Call::kConnected;
    Note("answered");
    return;
  }
  Note("taken");
  Cancel(Tag::kFarEnd);
  Cancel(Tag::kDial);
  Cancel(Tag::kDigitTimeout);
  call_ = Call::kDialTone;
  incoming_ = false;
  number_.clear();
  name_.clear();
  dialled_.clear();
}

// Leaves number_, name_ and dialled_ readable until the next call. The kHandset tag is not
// cancelled either: in a handset flash longer than the release delay, the lift that ends it must
// still come.
void PhoneLine::EndCall() {
  Cancel(Tag::kFarEnd);
  Cancel(Tag::kDial);
  Cancel(Tag::kDigitTimeout);
  Cancel(Tag::kFlash);
  call_ = Call::kNone;
  // Otherwise the next call's first dial command would queue behind digits that were just dropped.
  dialBusyUntil_ = 0;
}

void PhoneLine::AddDigit(char digit, Millis now) {
  dialled_ += digit;
  Note(std::string("key ") + digit);
  AwaitFurtherDigits(now);
}

void PhoneLine::AwaitFurtherDigits(Millis now) {
  // Digits sent in a connected call, say for a voice menu, are kept in dialled_ but must not start
  // a new connection. A dial command without digits on a fresh dial tone ends here too.
  if (dialled_.empty() || (call_ != Call::kDialTone && call_ != Call::kDialling)) return;
  call_ = Call::kDialling;
  // Each digit restarts the wait, so the call connects 3000 ms after the last one, not after the
  // first.
  Cancel(Tag::kDigitTimeout);
  Schedule(Tag::kDigitTimeout, now + timing_.digitTimeout, [this](Millis at) { ConnectDialledCall(at); });
}

// Works out when the digits will have been sent and queues one task for that moment. With the
// default timings "12P3" at 0 ends at 200 + 200 + 1000 + 200 = 1600; the digit timeout then
// connects at 4600, and the far end answers at 10600. Characters that are neither digits nor
// pauses take no time and are dropped.
bool PhoneLine::Dial(const std::string& text, Millis now) {
  if (!LineHeld()) return false;
  // A command given while another is being dialled starts when that one ends, so the digits follow
  // in order.
  Millis at = std::max(now, dialBusyUntil_);
  std::string digits;
  for (char c : text) {
    if (IsDtmfDigit(c)) {
      at += timing_.dtmfTone + timing_.dtmfPause;
      digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (c == 'p' || c == 'P' || c == ',') {
      at += timing_.dialPause;
    }
  }
  dialBusyUntil_ = at;
  Note("dialling " + (digits.empty() ? std::string("-") : digits));
  // No connection before the digits are out.
  Cancel(Tag::kDigitTimeout);
  Schedule(Tag::kDial, at, [this, digits](Millis when) {
    dialled_ += digits;
    Note("dial " + (digits.empty() ? std::string("-") : digits));
    Emit(kDialEnd);
    // Connecting waits for the last of the queued dial commands.
    if (dialBusyUntil_ <= when) AwaitFurtherDigits(when);
  });
  return true;
}

void PhoneLine::ConnectDialledCall(Millis now) {
  // A key pressed during a long dial command can start a timeout that expires before the command
  // is out. It is ignored here, and the end of the command starts a new wait.
  if (call_ != Call::kDialling || dialBusyUntil_ > now) return;
  number_ = dialled_;
  // Must come before the plan is carried out, because FarEndBusy and FarEndNoAnswer refuse a call
  // in other states. Under kWait the call stays like this until one of the far end's methods is
  // called.
  call_ = Call::kRingBack;
  Note("connecting " + number_);
  switch (plan_) {
    case FarEndPlan::kAnswer:
      Schedule(Tag::kFarEnd, now + timing_.answerDelay, [this](Millis) {
        if (call_ != Call::kRingBack) return;
        call_ = Call::kConnected;
        Note("far-end answers");
      });
      break;
    case FarEndPlan::kBusy:
      FarEndBusy(now);
      break;
    case FarEndPlan::kNoAnswer:
      FarEndNoAnswer(now);
      break;
    case FarEndPlan::kWait:
      break;
  }
}

// The call stays in kFarEndGone until the line is let go; the adapter hears of it only after the
// tone detection time, so the state changes before the message.
void PhoneLine::FarEndGoesAway(Millis now) {
  call_ = Call::kFarEndGone;
  Note("far-end gone");
  Schedule(Tag::kFarEnd, now + timing_.toneDetect, [this](Millis) {
    if (started_ && plugged_) Note("peer-hang-up");
    Emit(kPeerHangUp);
  });
}

// ---------------------------------------------------------------------------------------------
// People and the far end

void PhoneLine::Ring(const std::string& number, const std::string& name, int rings, Millis now,
                     std::optional<std::string> date) {
  // All checks come before the first change, so a refused ring leaves the line as it was.
  if (LineHeld() || call_ != Call::kNone || HasTask(Tag::kRelease)) throw Refused("the line is busy");
  if (rings < 1 || rings > kMaxRings) throw Refused("the number of rings must be 1 to 99");
  if (number.size() > static_cast<size_t>(kMaxNumberLength)) throw Refused("the number is longer than 55 characters");
  for (char c : number) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '*' && c != '#' && c != '+' && c != '-')
      throw Refused("a caller's number holds only digits, letters, *, #, + and -");
  }
  if (name.size() > static_cast<size_t>(kMaxNameBytes)) throw Refused("the name is longer than 31 bytes");
  if (date && (date->size() != 8 || !std::all_of(date->begin(), date->end(), [](char c) { return c >= '0' && c <= '9'; })))
    throw Refused("a caller-ID date is 8 digits: month, day, hour, minute");

  now_ = now;
  Note("ring " + (number.empty() ? std::string("-") : number) + " " + std::to_string(rings));
  call_ = Call::kRinging;
  incoming_ = true;
  number_ = number;
  name_ = name;
  dialled_.clear();
  ringsPlanned_ = rings;
  ringsDone_ = 0;
  const Millis cycle = timing_.ringOn + timing_.ringOff;
  // With the default timings three rings from 0 give bursts at 0, 5000 and 10000, caller ID at
  // 2000 and the caller giving up at 15000. Even the first burst is queued and waits for RunDue.
  for (int ring = 0; ring < rings; ++ring) {
    Schedule(Tag::kIncoming, now + ring * cycle, [this](Millis) {
      // Counted even while the adapter is unplugged, since the exchange goes on ringing; the
      // history and the messages leave such a burst out.
      ++ringsDone_;
      if (started_ && plugged_) Note("burst");
      Emit(kRing);
    });
  }
  if (!number.empty()) {
    Schedule(Tag::kIncoming, now + timing_.callerIdDelay, [this, date](Millis) {
      callerId_ = CallerId{date ? *date : CallerIdDate(), number_, name_};
      if (started_ && plugged_) Note("caller-id " + number_);
      Emit(kCallerId);
    });
  }
  // After the silence that follows the last ring the caller gives up.
  Schedule(Tag::kIncoming, now + rings * cycle, [this](Millis) {
    call_ = Call::kNone;
    Note("gave-up");
  });
}

void PhoneLine::LiftHandset(Millis now) {
  if (handsetOffHook_) throw Refused("the handset is already off hook");
  now_ = now;
  Note("lift");
  const bool wasHeld = LineHeld();
  handsetOffHook_ = true;
  speakerWithHandset_ = false;
  Emit(kHandsetLifted);
  HoldersChanged(wasHeld, now);
}

void PhoneLine::ReplaceHandset(Millis now) {
  if (!handsetOffHook_) throw Refused("the handset is already on hook");
  now_ = now;
  Note("replace");
  const bool wasHeld = LineHeld();
  handsetOffHook_ = false;
  // If the speaker had joined, adapterHolds_ is still true: the line stays held and the call goes
  // on through the adapter alone.
  speakerWithHandset_ = false;
  Emit(kHandsetReplaced);
  HoldersChanged(wasHeld, now);
}

void PhoneLine::FlashHandset(Millis duration, Millis now) {
  if (!handsetOffHook_) throw Refused("the handset is on hook");
  if (duration < 1 || duration > 5000) throw Refused("a hook flash lasts 1 to 5000 ms");
  now_ = now;
  Note("flash " + std::to_string(duration) + " handset");
  // This queues the release before the lift below. With the handset as sole holder and a release
  // delay of 1000, a flash of 999 ms lifts in time and the call goes on; at exactly 1000 the
  // release runs first and the lift gets a new dial tone.
  ReplaceHandset(now);
  Schedule(Tag::kHandset, now + duration, [this](Millis at) {
    // Somebody may have lifted the handset already, and a second lift would throw out of RunDue.
    if (!handsetOffHook_) LiftHandset(at);
  });
}

void PhoneLine::PressKey(int32_t deviceKey, Millis now) {
  if (deviceKey < 0 || deviceKey > 255) throw Refused("a key number is 0 to 255");
  now_ = now;
  if (deviceKey == kKeyHandsFree) {
    Emit(kKey, deviceKey);
    HandsFreeKey(now);
    return;
  }
  // Digits pressed while the line is held go onto the line, and the adapter reports them as
  // dialled; every other key press is reported as a key.
  if (LineHeld() && deviceKey <= kKeyHash) {
    Emit(kDigitDialled, deviceKey);
    // Also done when the adapter is unplugged: the handset is on the line by itself, so the
    // exchange gets the digit though no message is posted.
    AddDigit(DigitOfKey(deviceKey), now);
  } else {
    Emit(kKey, deviceKey);
  }
}

void PhoneLine::HandsFreeKey(Millis now) {
  // Without power the adapter takes no line.
  if (!plugged_) return;
  Note("handsfree");
  const bool wasHeld = LineHeld();
  if (handsetOffHook_) {
    // The speaker joins the handset's call or leaves it; the handset keeps the line either way.
    speakerWithHandset_ = !speakerWithHandset_;
    adapterHolds_ = speakerWithHandset_;
    if (adapterHolds_) Emit(kLineTaken);
    // The handset keeps the line held throughout, so HoldersChanged is not needed. Leaving posts
    // no kLineReleased, as with a hang-up command while the handset is off hook.
    NoteHolders();
    return;
  }
  if (adapterHolds_ && mode_ == kModeAnswering) {
    // The call the adapter answers by itself goes on over the speaker.
    mode_ = 0;
    return;
  }
  adapterHolds_ = !adapterHolds_;
  Emit(adapterHolds_ ? kLineTaken : kLineReleased);
  HoldersChanged(wasHeld, now);
}

void PhoneLine::FarEndAnswers(Millis now) {
  if (call_ != Call::kDialling && call_ != Call::kRingBack) throw Refused("no call is ringing at the far end");
  // A planned no-answer would otherwise still run and end the call now connected.
  Cancel(Tag::kFarEnd);
  Cancel(Tag::kDigitTimeout);
  // The far end may act before the digit timeout, while ConnectDialledCall has not yet set the
  // number.
  number_ = dialled_;
  call_ = Call::kConnected;
  now_ = now;
  Note("far-end answers");
}

void PhoneLine::FarEndBusy(Millis now) {
  if (call_ != Call::kDialling && call_ != Call::kRingBack) throw Refused("no call is ringing at the far end");
  Cancel(Tag::kFarEnd);
  Cancel(Tag::kDigitTimeout);
  number_ = dialled_;
  call_ = Call::kBusy;
  now_ = now;
  Note("far-end busy");
  Schedule(Tag::kFarEnd, now + timing_.toneDetect, [this](Millis) {
    if (started_ && plugged_) Note("peer-hang-up");
    Emit(kPeerHangUp);
  });
}

void PhoneLine::FarEndNoAnswer(Millis now) {
  if (call_ != Call::kDialling && call_ != Call::kRingBack) throw Refused("no call is ringing at the far end");
  Cancel(Tag::kFarEnd);
  Cancel(Tag::kDigitTimeout);
  number_ = dialled_;
  call_ = Call::kRingBack;
  now_ = now;
  Note("far-end no-answer");
  // With the default timings the call rings back for 30000 ms, then counts as gone, and
  // kPeerHangUp follows 1000 ms later.
  Schedule(Tag::kFarEnd, now + timing_.noAnswerTimeout, [this](Millis at) { FarEndGoesAway(at); });
}

void PhoneLine::FarEndHangsUp(Millis now) {
  now_ = now;
  if (call_ == Call::kRinging) {
    // The caller gives up before anyone answered.
    Cancel(Tag::kIncoming);
    call_ = Call::kNone;
    Note("gave-up");
    return;
  }
  if (call_ != Call::kConnected && call_ != Call::kRingBack && call_ != Call::kDialling)
    throw Refused("there is no call to hang up");
  Cancel(Tag::kFarEnd);
  Cancel(Tag::kDigitTimeout);
  // A connected call has its number already, and for an incoming one that is the caller's, which
  // dialled_ must not overwrite.
  if (call_ != Call::kConnected) number_ = dialled_;
  FarEndGoesAway(now);
}

void PhoneLine::Unplug(Millis now) {
  if (!plugged_) throw Refused("the adapter is already unplugged");
  now_ = now;
  Note("unplugged");
  // Has to be posted before plugged_ is cleared, or Emit would drop it.
  Emit(kDetached);
  plugged_ = false;
  // Without power the adapter lets go of the line; the handset stays on the line.
  const bool wasHeld = LineHeld();
  adapterHolds_ = false;
  speakerWithHandset_ = false;
  outputs_.clear();
  mode_ = -1;
  Cancel(Tag::kDial);
  // Goes with the cancelled dial commands: a time left in the future would make ConnectDialledCall
  // ignore digits keyed on the handset.
  dialBusyUntil_ = 0;
  HoldersChanged(wasHeld, now);
}

void PhoneLine::Plug(Millis now) {
  if (plugged_) throw Refused("the adapter is already plugged in");
  plugged_ = true;
  now_ = now;
  Note("plugged");
  Emit(kAttached, hardwareType_);
}

// ---------------------------------------------------------------------------------------------

std::string PhoneLine::Describe() const {
  std::ostringstream out;
  out << "adapter: " << (plugged_ ? "plugged" : "unplugged") << ", hardware type " << hardwareType_ << "\n";
  out << "handset: " << (handsetOffHook_ ? "off hook" : "on hook") << "\n";
  out << "line: ";
  if (handsetOffHook_ && adapterHolds_) out << "held by the handset and the adapter";
  else if (handsetOffHook_) out << "held by the handset";
  else if (adapterHolds_) out << "held by the adapter";
  else out << "free";
  out << "\n";
  out << "call: " << ToString(call_) << "\n";
  // Let go, and not yet over for the exchange: a ring finds the line busy until then.
  if (HasTask(Tag::kRelease)) out << "release: pending\n";
  if (call_ != Call::kNone) out << "direction: " << (incoming_ ? "incoming" : "outgoing") << "\n";
  if (call_ == Call::kRinging) out << "rings: " << ringsDone_ << " of " << ringsPlanned_ << "\n";
  out << "number: " << number_ << "\n";
  out << "dialled: " << dialled_ << "\n";
  out << "flashes: " << flashes_ << "\n";
  out << "mode: " << (mode_ < 0 ? std::string("none") : std::to_string(mode_)) << "\n";
  out << "outputs on:";
  for (const auto& [on, state] : outputs_)
    if (state) out << " " << on;
  out << "\n";
  out << "far end: " << ToString(plan_) << "\n";
  out << "commands:";
  for (int command : recentCommands_) out << " " << command;
  out << "\n";
  if (callerId_) out << "caller id: " << callerId_->date << " " << callerId_->number << "\n";
  return out.str();
}

bool PhoneLine::CaptureCarriesVoice() const {
  auto on = [this](int command) {
    // Looks the output up without adding an entry; one that was not switched since the adapter got
    // power counts as off.
    auto it = outputs_.find(command);
    return it != outputs_.end() && it->second;
  };
  if (!plugged_) return false;
  if (call_ == Call::kConnected && (on(kCommandLineCaptureOn) || on(kCommandLineCapturePathOn))) return true;
  return handsetOffHook_ && on(kCommandHandsetCaptureOn);
}

}  // namespace phonesim
