#pragma once
// The simulated adapter and the analogue line behind it, without threads or clocks of its own:
// every operation is given the time (milliseconds of the simulator's clock), timed happenings
// (ring cadence, caller ID, tones, the far end) are queued and run by RunDue, and the device
// messages the adapter would post collect in an outbox.
//
// The line is held while the handset is off hook or the adapter has taken it. When nobody holds
// it any more the exchange waits a moment before it ends the call, so that a short on-hook is a
// hook flash and the call goes on.
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace phonesim {

using Millis = int64_t;

// The device messages (message types) the adapter posts.
enum MessageType : int32_t {
  kAttached = 1,          // parameter: the hardware type
  kDetached = 2,
  kHandsetLifted = 5,
  kHandsetReplaced = 6,
  kLineTaken = 7,         // the adapter took the line
  kLineReleased = 8,      // the adapter released it
  kLineIdle = 10,         // nobody holds the line any more
  kRing = 11,             // one ring burst
  kKey = 12,              // parameter: the device key number
  kStateReport = 13,      // parameter: see StateReport
  kCallerId = 14,         // caller ID is ready to be read
  kDialEnd = 15,          // a dial command has been dialled
  kPeerHangUp = 22,       // the far end is gone (busy or disconnect tone)
  kDigitDialled = 30,     // parameter: the device key number dialled on the handset
  kHardwareTypeAnswer = 37,
};

// State report parameters.
enum StateReportValue : int32_t { kReportIdle = 0, kReportLineHeld = 2, kReportHandsetOffHook = 3 };

// Device key numbers of the handset: 0-9 the digits, 10 "*", 11 "#", and these function keys.
enum DeviceKeyNumber : int32_t {
  kKeyStar = 10,
  kKeyHash = 11,
  kKeyHandsFree = 16,
  kKeyDelete = 17,
  kKeyFlash = 19,
  kKeySoundCard = 21,
  kKeyRecord = 22,
  kKeyMute = 36,
  kKeyStop = 128,
  kKeySoundCardOrStop = 129,
};

struct Message {
  int32_t type;
  int32_t parameter;
  bool operator==(const Message&) const = default;
};

// What a person or a test asked for cannot be done now (the reason is the message).
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Timings in milliseconds.
struct Timing {
  Millis ringOn = 1000;          // a ring burst
  Millis ringOff = 4000;         // the silence after it
  Millis callerIdDelay = 2000;   // from the start of the first ring to caller ID
  Millis dtmfTone = 100;         // one dialled digit
  Millis dtmfPause = 100;        // between digits
  Millis dialPause = 1000;       // a "P" or "," in a dial command
  Millis digitTimeout = 3000;    // no further digit: the exchange connects the call
  Millis answerDelay = 6000;     // the far end answers after ringing back so long
  Millis noAnswerTimeout = 30000;  // the exchange gives up on a far end that does not answer
  Millis toneDetect = 1000;      // the adapter needs so long to hear a busy or disconnect tone
  Millis releaseDelay = 1000;    // an on-hook shorter than this is a hook flash
};

// What the far end of a call the user dials does by itself.
enum class FarEndPlan { kAnswer, kBusy, kNoAnswer, kWait };

class PhoneLine {
 public:
  // The wall clock (seconds) of the adapter's clock, which caller ID is dated by.
  using WallClock = std::function<std::time_t()>;
  static constexpr int kMaxNumberLength = 55;  // 8 date characters + number + NUL in 64 bytes
  static constexpr int kMaxNameBytes = 31;     // name + NUL in 32 bytes
  static constexpr int kMaxRings = 99;

  explicit PhoneLine(WallClock wallClock = {});

  // ---- the driver library's side
  // Starts the adapter: it reports itself when plugged in.
  void Start(Millis now);
  // A command: 1 when the adapter took it, 0 when it did not (unplugged, unknown, bad data).
  int Command(int command, const uint8_t* data, int length, Millis now);
  // Caller ID of the last incoming call: "MMDDhhmm" and the number in 64 bytes, the name in 32.
  int ReadCallId(char* buffer64) const;
  int ReadCallerName(char* buffer32) const;
  // 0 idle, 2 the adapter holds the line, 3 the handset is off hook.
  int32_t StateReport() const;
  // Sets the tone and pause of a dialled digit; false for values outside 1 to 1000.
  bool SetDtmfTiming(int toneMs, int pauseMs);
  bool plugged() const { return plugged_; }

  // ---- people and the far end (throw Refused when it cannot be done now)
  // An incoming call. An empty number: no caller ID. The name is in the adapter's code page and
  // is cut to 31 bytes by the caller. `date`, when given, is the 8 date characters of caller ID.
  void Ring(const std::string& number, const std::string& name, int rings, Millis now,
            std::optional<std::string> date = std::nullopt);
  void LiftHandset(Millis now);
  void ReplaceHandset(Millis now);
  // A hook flash with the handset: on hook for the given time.
  void FlashHandset(Millis duration, Millis now);
  void PressKey(int32_t deviceKey, Millis now);
  void FarEndAnswers(Millis now);
  void FarEndBusy(Millis now);
  void FarEndNoAnswer(Millis now);
  void FarEndHangsUp(Millis now);
  void Unplug(Millis now);
  void Plug(Millis now);

  // ---- settings
  Timing& timing() { return timing_; }
  const Timing& timing() const { return timing_; }
  void SetFarEndPlan(FarEndPlan plan) { plan_ = plan; }
  FarEndPlan farEndPlan() const { return plan_; }
  void SetHardwareType(int32_t type) { hardwareType_ = type; }

  // ---- time
  // Runs everything due up to `now`, each at its own time, in order.
  void RunDue(Millis now);
  std::optional<Millis> NextDue() const;

  // The messages posted since the last call, in order.
  std::vector<Message> TakeMessages() { return std::exchange(outbox_, {}); }

  // The state, one "key: value" line each.
  std::string Describe() const;

  // What happened on the line since the last call, oldest first, one "<ms> <what>" line each:
  // the line taken ("taken", or "answered" while it rang) and freed, rings and caller ID the
  // adapter passed on, digits keyed and dialled, the adapter's hook commands and flashes, the far
  // end, the cable. A test holds a program's records against it. The latest kMaxHistory are kept.
  static constexpr size_t kMaxHistory = 20000;
  std::string TakeHistory();

  // For tests and the state display.
  enum class Call { kNone, kRinging, kDialTone, kDialling, kRingBack, kConnected, kBusy, kFarEndGone };
  Call call() const { return call_; }
  bool handsetOffHook() const { return handsetOffHook_; }
  bool adapterHoldsLine() const { return adapterHolds_; }
  const std::string& dialled() const { return dialled_; }
  const std::string& number() const { return number_; }
  // The name of the current or last caller, in the adapter's code page.
  const std::string& name() const { return name_; }
  int ringsDone() const { return ringsDone_; }
  // Whether the adapter's capture gives the far end's voice now: the line's capture output in a
  // connected call, or the handset's capture output while it is off hook.
  bool CaptureCarriesVoice() const;

 private:
  // What a queued task belongs to, so that it can be cancelled with it.
  enum class Tag { kIncoming, kRelease, kDial, kDigitTimeout, kFarEnd, kFlash, kHandset };
  struct Task {
    Tag tag;
    std::function<void(Millis)> run;
  };

  void Emit(int32_t type, int32_t parameter = 0);
  void Note(std::string what);
  // Notes who holds the line when that changed.
  void NoteHolders();
  void Schedule(Tag tag, Millis at, std::function<void(Millis)> run);
  void Cancel(Tag tag);
  bool HasTask(Tag tag) const;
  bool LineHeld() const { return handsetOffHook_ || adapterHolds_; }
  // The holders changed from `wasHeld`.
  void HoldersChanged(bool wasHeld, Millis now);
  void Seize(Millis now);
  void EndCall();
  void AddDigit(char digit, Millis now);
  // Digits are on the line: the exchange waits a moment for more before it connects.
  void AwaitFurtherDigits(Millis now);
  void ConnectDialledCall(Millis now);
  void FarEndGoesAway(Millis now);
  bool Dial(const std::string& text, Millis now);
  // The adapter's own hands-free key: on hook it takes the line or lets it go (or takes over the
  // call it answers by itself); with the handset off hook the speaker joins the call or leaves it.
  void HandsFreeKey(Millis now);
  bool SetAdapterClock(const uint8_t* data, int length);
  std::string CallerIdDate() const;

  WallClock wallClock_;
  Timing timing_;
  FarEndPlan plan_ = FarEndPlan::kAnswer;
  int32_t hardwareType_ = 1;

  bool started_ = false;
  bool plugged_ = true;
  bool handsetOffHook_ = false;
  bool adapterHolds_ = false;
  // The hands-free key put the speaker on the handset's call.
  bool speakerWithHandset_ = false;
  Call call_ = Call::kNone;
  bool incoming_ = false;
  std::string number_;     // the caller, or the number dialled
  std::string name_;       // the caller's name
  std::string dialled_;    // every digit dialled on the line during this call
  int ringsPlanned_ = 0;
  int ringsDone_ = 0;
  int flashes_ = 0;
  int mode_ = -1;
  Millis dialBusyUntil_ = 0;
  std::map<int, bool> outputs_;  // switch pairs by their "on" command
  std::vector<int> recentCommands_;
  std::time_t clockOffset_ = 0;

  struct CallerId {
    std::string date;
    std::string number;
    std::string name;
  };
  std::optional<CallerId> callerId_;

  std::multimap<Millis, Task> tasks_;
  std::vector<Message> outbox_;
  // The time of what runs now, for the history.
  Millis now_ = 0;
  std::vector<std::pair<Millis, std::string>> history_;
  std::string notedHolders_ = "none";
};

const char* ToString(PhoneLine::Call call);
const char* ToString(FarEndPlan plan);
std::optional<FarEndPlan> ParseFarEndPlan(const std::string& text);

}  // namespace phonesim
