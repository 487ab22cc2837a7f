#pragma once
// The faces of the phone logic: what the user interface asks of it (IPhoneLogic), what it tells
// the user interface (IPhoneLogicObserver), and what each state machine offers the host
// (IEventObserver). Everything here runs on the GUI thread.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "app/number_part.h"
#include "logic/driver/device.h"
#include "logic/driver/event.h"

// A command posted to the machines by the user interface.
struct PhoneLogicCommand {
  int32_t code = 0;
  int32_t argument = 0;

  bool operator==(const PhoneLogicCommand&) const = default;
};

enum PhoneLogicCommandCode : int32_t {
  CommandStartListening = 0,
  CommandMusicEnd = 1,  // argument: the music id of the sound that ended
  CommandIncomingShortMessage = 2,
  CommandRecordingBegin = 3,
  CommandRecordingEnd = 4,
  CommandPlayBegin = 5,
  CommandPlayEnd = 6,
  CommandDialFinished = 7,
  CommandToggleRecording = 8,
  CommandWantRecordingStart = 9,
  CommandWantRecordingStartEnded = 10,
  CommandWantRecordingStop = 11,
  CommandWantPlayStart = 12,
  CommandWantPlayStop = 13,
  CommandRecordingOn = 14,
  CommandRecordingOff = 15,
  CommandSoundCardModeOn = 16,
  CommandSoundCardModeOff = 17,
  CommandToggleMusicMode = 18,
  CommandAnswer = 19,
};

// What a timer callback tells the host.
enum LogicTimerResult : int32_t {
  LogicTimerFinished = 0,
  LogicTimerKeep = 1,
  LogicTimerFinishedFlush = 2,
};

// A state's timer callback. Two callbacks are the same timer when they call the same function on
// the same object, so re-arming from a new copy replaces the running timer.
class LogicTimerCallback {
 public:
  template <class Object>
  static LogicTimerCallback Bind(int32_t (Object::*method)(), Object* object) {
    LogicTimerCallback callback(object, typeid(Object), [method, object] { return (object->*method)(); });
    static_assert(sizeof(method) <= sizeof(callback.key_));
    std::memcpy(callback.key_, &method, sizeof(method));
    return callback;
  }

  // A callback known by its owner and a tag of the owner's choosing.
  LogicTimerCallback(const void* owner, int32_t tag, std::function<int32_t()> call)
      : LogicTimerCallback(owner, typeid(void), std::move(call)) {
    std::memcpy(key_, &tag, sizeof(tag));
  }

  int32_t operator()() const { return call_(); }
  bool SameTimer(const LogicTimerCallback& other) const {
    return owner_ == other.owner_ && type_ == other.type_ && std::memcmp(key_, other.key_, sizeof(key_)) == 0;
  }

 private:
  LogicTimerCallback(const void* owner, const std::type_info& type, std::function<int32_t()> call)
      : owner_(owner), type_(type), call_(std::move(call)) {}

  const void* owner_;
  std::type_index type_;
  unsigned char key_[2 * sizeof(void*)] = {};
  std::function<int32_t()> call_;
};

namespace Logic {

namespace Phone {

class IDialer {
 public:
  // Dials the parts; false when they were only queued.
  virtual bool Dial(const NumberPartQueue& parts) = 0;

 protected:
  ~IDialer() = default;
};

}  // namespace Phone

// What the machines report to the user interface. Slots in the order the machines know them.
class IPhoneLogicObserver {
 public:
  enum DeviceState : int32_t { DeviceDisconnected = 0, DeviceSynchronising = 1, DeviceActive = 2 };
  enum LineState : int32_t {
    LineInactive = 0,
    LineIdle = 1,
    LineDialling = 2,
    LineIncoming = 3,
    LineTalking = 4,
    LineAutoAnswering = 5,
    LineSelfUse = 7,
  };
  enum HookState : int32_t { HookHungUp = 0, HookHandsFree = 1, HookHandset = 2, HookBoth = 3 };
  enum IncomingState : int32_t {
    IncomingIdle = 0,
    IncomingWaitingNumber = 1,
    IncomingCall = 2,
    IncomingAutoAnswering = 3,
    IncomingWorking = 4,
  };
  enum FeatureSound : int32_t {
    FeatureSoundStop = 0,
    FeatureSoundRing = 1,
    FeatureSoundMemoGreeting = 2,
    FeatureSoundMemoClosing = 4,
    FeatureSoundVipBusy = 6,
  };
  enum CardType : int32_t { CardBlackList = 0, CardNormal = 1, CardVip = 2 };

  virtual void OnMusicModeChanged(bool on) = 0;
  virtual void OnDeviceStateChanged(int32_t state) = 0;
  virtual void OnSelfLineUsingChanged(bool using_) = 0;
  virtual void OnOffHookChanged(bool onHook) = 0;
  virtual void OnHandFreeChanged(bool on) = 0;
  virtual void OnIncomingHandlingChanged(bool on) = 0;
  virtual void OnRecordableChanged(bool on) = 0;
  virtual void OnSelfCaptureAvailable(bool on) = 0;
  virtual void OnSelfPlaybackAvailable(bool on) = 0;
  virtual void Reserved9(char key) = 0;
  virtual void Reserved10() = 0;
  virtual void OnDialingStarted() = 0;
  virtual void OnDialerActiveChanged(bool active) = 0;
  virtual void ShowCallNumber(const std::string& number, int32_t cardTag, const std::string& text) = 0;
  virtual void OnLineStateChanged(int32_t state) = 0;
  virtual void OnFlashingChanged(bool flashing) = 0;
  virtual void OnHookStateChanged(int32_t state) = 0;
  virtual void OnIncomingCall(int32_t state, const std::string& number) = 0;
  // The music id of the sound started, 0 when none (and always for kind 0, which stops it).
  virtual int32_t PlayFeatureSound(int32_t kind) = 0;
  virtual void OnLineRecordingChanged(bool on) = 0;
  virtual void OnSelfCaptureActive(bool active) = 0;
  // The music id of the playback started, 0 when nothing could be played.
  virtual int32_t OnSelfPlaybackActive(bool active) = 0;
  virtual void Reserved22(int32_t value) = 0;
  virtual void OnWaitingFirstInput(bool waiting) = 0;
  virtual void OnWaitHandsetForSelfRecording(bool waiting) = 0;
  virtual void OnWaitHandsetForSoundCardMode(bool waiting) = 0;
  virtual void OnRecordingToggled(bool started) = 0;
  // Runs (or restarts) the user interface's timer for logic timer id with this period; each
  // expiry comes back through IPhoneLogic::PostTimerExpiry(id).
  virtual void SetLogicTimer(int32_t id, int32_t milliseconds) = 0;
  virtual void KillLogicTimer(int32_t id) = 0;
  virtual int32_t GetCardTypeOfNumber(const std::string& number, bool incoming) = 0;
  // The line this device let go is free for a new call: the exchange has let it go too, or the
  // device took it again (IPhoneLogic::IsLineReleasing is false from now on).
  virtual void OnLineReleased() {}
  // The call the hook ended last, still held by the exchange then, was dialled as this number:
  // a number from a list the adapter was still dialling when the hook ended it never went out,
  // the exchange having let the line go before its digits did.
  virtual void CorrectEndedCallNumber(const std::string& number, int32_t cardTag) {}

 protected:
  ~IPhoneLogicObserver() = default;
};

// A state machine as the host sees it. A machine registers itself with the host when it is
// built and unregisters when it is destroyed.
class IEventObserver {
 public:
  virtual ~IEventObserver() = default;
  // Resets what the machine shows, then starts it from its initial state.
  virtual void Start() = 0;
  // Resets what the machine shows; its states are not touched.
  virtual void Stop() = 0;
  // True when the machine recognised the input and turned it into events of its own.
  virtual bool OnDeviceEvent(const Phone::Driver::Event& event) = 0;
  virtual bool OnCommand(const PhoneLogicCommand& command) = 0;
  // Processes the events the machine has posted to itself.
  virtual void Flush() = 0;
};

class IDeviceLink;

// The phone logic as the user interface and the machines see it.
class IPhoneLogic : public Phone::IDialer {
 public:
  virtual ~IPhoneLogic() = default;
  virtual void Start() = 0;
  virtual IPhoneLogicObserver& GetObserver() = 0;
  virtual void AddEventObserver(IEventObserver* machine) = 0;
  virtual void RemoveEventObserver(IEventObserver* machine) = 0;
  virtual bool PostCommand(const PhoneLogicCommand& command) = 0;
  // False when the timer is not armed (or ended): the caller then stops its timer.
  virtual bool PostTimerExpiry(int32_t timerId) = 0;
  virtual void SetTimer(const LogicTimerCallback& callback, int32_t milliseconds) = 0;
  virtual void KillTimer(const LogicTimerCallback& callback) = 0;
  virtual bool SetDeviceSwitches(const Phone::Driver::DeviceSwitches& switches) = 0;
  virtual bool Answer() = 0;
  virtual bool HookOff() = 0;
  virtual bool HangUp() = 0;
  virtual bool IsActive() = 0;
  virtual bool IsBusy() { return IsLineIncoming() || IsSelfLineUsing() || IsSelfUsing(); }
  virtual bool IsLineIncoming() = 0;
  virtual bool IsSelfLineUsing() = 0;
  virtual bool IsSelfUsing() = 0;
  virtual bool IsFlashing() = 0;
  virtual bool IsHandsetOffHook() = 0;
  // The line was just let go and the exchange may not have let it go yet: taken now, it would
  // carry on the last call instead of giving a new one.
  virtual bool IsLineReleasing() { return false; }
  // A number the PC dialled waited for the dialler on a line taken again within its release and
  // was dropped undialled when the line was let go again (until the next dial).
  virtual bool IsPcDialDroppedByRelease() { return false; }
  // A number the PC dialled on the line in use waits for the dialler behind the flash that ends
  // the call on the line first: that call is not the number's.
  virtual bool IsFlashDialWaiting() { return false; }
  // While the line's talk is being reported: how long ago it began. A call taken back within the
  // line's release, whose dialling wait ran out while the line was let go, talked from then.
  virtual int64_t TalkBeganAgoMs() { return 0; }
  // The line use is one found under way on the line (the adapter, gone during it, came back to
  // it): what it carries began unseen, and only keys dialled into it name a call.
  virtual bool IsTalkFoundUnderWay() { return false; }
  // The PC gives its dial up (the program that dialled hung up, a batch run was aborted): a number
  // still waiting for the program's own flash to end is not dialled after it.
  virtual void GiveUpFlashDial() {}
  // The device registry as the logic reaches it: the current device and the device-event hub.
  virtual IDeviceLink& GetDeviceLink() = 0;
  // The clock the timers run on (milliseconds): for a wait taken up again where it was left.
  virtual int64_t NowMs() = 0;
};

}  // namespace Logic
