#pragma once
// The feature sounds of the main window: the ring of a call, the memo greeting, prompts, the
// new-SMS tone and the VIP busy tone, played through the audio centre when the phone logic asks by
// kind, and the play-end road back to the logic. Also whether a call may ring at all (anti-disturb,
// the caller's card), whether the PC rings or the adapter rings by itself, the adapter's audio
// switches, and the playback volume taken before a sound and given back after it.
// Headless: the main dialog wires it to the observer, the audio centre and the ring tones.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/paths.h"
#include "logic/phone_logic.h"
#include "shell/main_window_port.h"

class CardInfo;
class LindroCenter;
class RingToneLibrary;

namespace feature {
// Kinds as the phone logic asks for them; 0 is none.
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kRing = 1;
inline constexpr int32_t kGreeting = 2;
inline constexpr int32_t kPrompt = 3;
inline constexpr int32_t kPrompt2 = 4;
inline constexpr int32_t kSmsTone = 5;
inline constexpr int32_t kVipBusy = 6;
// The answer for "the adapter rings by itself"; never a player's id (those start at 2).
inline constexpr int32_t kAdapterRings = 1;
}  // namespace feature

// The device switch of the unheard-memo lamp: on while memos wait.
Logic::Phone::Driver::DeviceSwitches UnheardMemoSwitch(uint32_t unheardMemos);

// What the feature sounds read of the rest of the program. Empty members count as "none".
struct FeatureSoundServices {
  // The phone logic's device switches and commands (false while there is no logic).
  std::function<bool(const Logic::Phone::Driver::DeviceSwitches& switches)> setDeviceSwitches;
  std::function<bool(const PhoneLogicCommand& command)> postCommand;
  // The current caller's card as the observer holds it; null for none.
  std::function<const CardInfo*()> callerCard;
  // The observer reports an incoming call.
  std::function<bool()> incomingCall;
  // The current device's hasSelfPlayback.
  std::function<bool()> selfPlayback;
  // Replaces the three default sounds by those of the card's category (GetClassSounds).
  std::function<void(const CardInfo* card, std::wstring& ring, std::wstring& leaveWord, std::wstring& sms)> classSounds;
  // The kind the observer last started, and the observer's stop of it (its kind 0).
  std::function<int32_t()> observerFeatureSound;
  std::function<void()> stopObserverSound;
  // A running batch-dial dialog, null when none.
  std::function<IBatchDialPlayEnd*()> batchDial;
};

class FeatureSounds {
 public:
  FeatureSounds(LindroCenter& center, const RingToneLibrary& tones, FeatureSoundServices services);

  // The music id of the sound started (the audio centre's player), feature::kAdapterRings when
  // the adapter rings by itself, 0 when nothing sounds.
  int32_t PlayFeatureSound(int32_t kind);
  // False when the kind given is not the one sounding (0 stops whatever sounds).
  bool StopFeatureSound(int32_t kind);
  // The full path of a kind's sound; empty for a kind without one.
  PathBuffer GetFeatureSoundFile(int32_t kind) const;
  // The ringer rules for kinds 1 and 5; kind 0 stops.
  int32_t StartSoundCardFeatureSound(int32_t kind);
  bool StopSoundCardFeatureSound(int32_t kind);

  // Play a file into the telephone line or the handset: the switches first, the file only when
  // the device took them. A path longer than a path may be is refused, never cut.
  bool PlayFileIntoLine(const std::wstring& path);
  bool PlayFileToHandset(const std::wstring& path);

  // The audio centre's play-end: the observer's sound stops, the logic hears of the end with the
  // player's id, and a batch-dial run waiting in state 1 or 2 gets result 4.
  void OnPlayEnd(uint32_t playerId);

  // Anti-disturb (off at start). A ring or SMS tone the observer started sounds again under the
  // new rule at once.
  void SetAntiDisturb(bool on);
  bool AntiDisturb() const { return antiDisturb_; }

  int32_t Kind() const { return kind_; }
  bool HasSavedVolume() const { return saved_[0] || saved_[1]; }

 private:
  bool MaySound(int32_t kind) const;
  bool SetSwitches(const Logic::Phone::Driver::DeviceSwitches& switches);
  bool PlayThroughSwitches(const Logic::Phone::Driver::DeviceSwitches& switches, const std::wstring& path);
  void SaveVolume(bool path);
  void RestoreVolume();
  int32_t PlayerId() const;

  LindroCenter& center_;
  const RingToneLibrary& tones_;
  FeatureSoundServices services_;
  bool antiDisturb_ = false;
  // The kind sounding now through either road (0 none; 1 also while the adapter rings itself).
  int32_t kind_ = feature::kNone;
  // The sounding kind is played by the PC (not the adapter ringing by itself).
  bool played_ = false;
  // The playback volume of each audio path (false: the PC's, true: the adapter's) from before the
  // first sound changed it.
  std::optional<uint32_t> saved_[2];
};
