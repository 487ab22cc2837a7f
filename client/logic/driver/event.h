#pragma once
// What the adapter reports, as the phone logic sees it.
#include <cstdint>
#include <string>

namespace Logic::Phone::Driver {

enum EventCode : int32_t {
  EventConnect = 0,
  EventDisconnect = 1,
  EventReset = 2,
  EventHandsetGet = 4,
  EventHandsetRelease = 5,
  EventSelfLineGet = 6,
  EventSelfLineRelease = 7,
  EventLineUse = 8,
  EventLineIdle = 9,
  EventNumberDialled = 10,
  EventDialEnd = 11,
  EventKey = 12,
  EventIncomingRing = 13,
  EventIncomingNumber = 14,
  EventPeerHangUp = 15,
  EventStateSync = 16,
  EventCallRegisterUpload = 17,
  EventCallRegisterUploadEnd = 18,
  EventLinePlaybackSwitched = 19,
  EventHandsFreeSwitched = 20,
  EventLineCaptureSwitched = 21,
  EventSwitchPair23Switched = 22,
  EventSwitchWord = 23,
  EventDeviceMessage38 = 24,
  EventDeviceMessage31 = 25,
};

// Key codes the machines act on besides the dial characters.
enum KeyCode : int32_t {
  KeyDeleteLast = 16,
  KeyHandsFree = 21,
  KeyToggleSoundCard = 22,
  KeyToggleSoundCardOrStop = 23,
  KeyStop = 24,
  KeyToggleRecording = 25,
  KeyMute = 26,
};

// A key with the dial character its code stands for (0 when none).
class DeviceKey {
 public:
  DeviceKey() = default;
  explicit DeviceKey(int32_t code) { SetCode(code); }

  void SetCode(int32_t code);
  int32_t code() const { return code_; }
  char character() const { return character_; }
  // A dial key's character is in the extended dialable set: "R" and "P" count, "A" does not.
  bool IsDialKey() const;

  bool operator==(const DeviceKey&) const = default;

 private:
  int32_t code_ = 0;
  char character_ = 0;
};

struct EventDateTime {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;

  bool operator==(const EventDateTime&) const = default;
};

struct Event {
  int32_t code = 0;
  int32_t stateValue = 0;   // state sync: 0 none, 1 line in use, 2 handset off hook, 3 parallel set
  int32_t switchWord = 0;   // switch word event
  bool flag = false;        // switched events: on or off
  DeviceKey key;            // number dialled and key events
  int32_t uploadKind = 0;   // call register upload: 0 unanswered, 1 answered, 2 dialled
  std::string number;       // caller ID and upload: the number
  std::wstring name;        // caller ID and upload: the name
  EventDateTime dateTime;   // caller ID and upload: when the call came

  Event() = default;
  Event(int32_t eventCode, bool eventFlag) : code(eventCode), flag(eventFlag) {}
  static Event MakeReset() { return Event(EventReset, false); }

  bool operator==(const Event&) const = default;
};

}  // namespace Logic::Phone::Driver
