/*
 * Plays sounds asked for by kind along two roads. Kinds that IsSoundCardFeatureSound accepts go
 * through StartSoundCardFeatureSound, which decides from the caller's card, the anti-disturb flag
 * and the settings whether a sound is allowed and whether the PC or the adapter makes it; other
 * kinds resolve a file and play it at once. Both roads share kind_, played_ and the saved volumes,
 * so a stop knows what it ends and what volume to give back. PlayThroughSwitches leaves that state
 * alone.
 */
#include "mainwnd/feature_sounds.h"

#include <utility>

#include "app/phone_text.h"
#include "app/settings.h"
#include "contacts/card_info.h"
#include "media/lindro_center.h"
#include "media/records/ring_tone_library.h"

namespace {

using Logic::Phone::Driver::DeviceSwitches;
namespace drv = Logic::Phone::Driver;

constexpr uint32_t kUnheardMemoMask = 0x80;
// A batch-dial target whose prompt ended.
constexpr int32_t kDialResultPromptEnded = 4;

}  // namespace

DeviceSwitches UnheardMemoSwitch(uint32_t unheardMemos) {
  return DeviceSwitches::FromBits(unheardMemos != 0 ? kUnheardMemoMask : 0, kUnheardMemoMask);
}

FeatureSounds::FeatureSounds(LindroCenter& center, const RingToneLibrary& tones, FeatureSoundServices services)
    : center_(center), tones_(tones), services_(std::move(services)) {}

int32_t FeatureSounds::PlayerId() const { return static_cast<int32_t>(center_.GetPlayerId()); }

bool FeatureSounds::SetSwitches(const DeviceSwitches& switches) {
  return services_.setDeviceSwitches && services_.setDeviceSwitches(switches);
}

PathBuffer FeatureSounds::GetFeatureSoundFile(int32_t kind) const {
  const SettingsRecord& settings = CurrentSettings();
  std::wstring ring = settings.sp_deffringmusic;
  std::wstring leaveWord = settings.sp_defmemomusic;
  std::wstring sms = settings.sp_defshortmsgnote;
  // The strings go in with the settings' sounds and may come back replaced, so this must run
  // before the paths are resolved below. A caller without a card is passed as null.
  if (services_.classSounds) services_.classSounds(services_.callerCard ? services_.callerCard() : nullptr, ring, leaveWord, sms);
  int ringCategory = kToneIncomingRinging;
  if (!(services_.incomingCall && services_.incomingCall())) {
    // Without an incoming call the ring is the dialling tone.
    ring = tones_.GetDefaultTonePath(kToneDialing).ToWString();
    ringCategory = kToneDialing;
  }
  switch (kind) {
    case feature::kRing:
      return tones_.ResolveSoundFile(ringCategory, ring);
    case feature::kGreeting:
      return tones_.ResolveSoundFile(kToneGreetingChinese, leaveWord);
    case feature::kPrompt:
    case feature::kPrompt2:
      return tones_.ResolveSoundFile(kToneVipFakeBusy, L"dummy.wav");
    case feature::kSmsTone:
      return tones_.ResolveSoundFile(kToneIncomingSmsNote, sms);
    case feature::kVipBusy:
      return tones_.ResolveSoundFile(kToneVipFakeBusy, settings.sp_vipmodefakebusysound);
    default:
      return {};
  }
}

int32_t FeatureSounds::PlayFeatureSound(int32_t kind) {
  if (IsSoundCardFeatureSound(kind)) return StartSoundCardFeatureSound(kind);
  const PathBuffer file = GetFeatureSoundFile(kind);
  if (file.IsEmpty() || !file.IsFile()) {
    kind_ = feature::kNone;
    played_ = false;
    return 0;
  }
  center_.PlayFile(true, file.ToWString());
  if (IsDeviceOutputFeatureSound(kind)) {
    // The volume from before the first sound is the one given back.
    SaveVolume(true);
    center_.ApplyDefaultVolume();
  } else {
    center_.ApplyDeviceVolumes();
  }
  kind_ = kind;
  played_ = true;
  return PlayerId();
}

bool FeatureSounds::StopFeatureSound(int32_t kind) {
  // Kind 0 stops whatever sounds, a ring or SMS tone too, with its switches and volume.
  if (IsSoundCardFeatureSound(kind) || (kind == feature::kNone && IsSoundCardFeatureSound(kind_)))
    return StopSoundCardFeatureSound(kind);
  // A kind that no longer sounds is refused, so a late stop for kind 3 does not silence a kind 6
  // that has replaced it.
  if (kind_ == feature::kNone || (kind != feature::kNone && kind != kind_)) return false;
  center_.StopPlaying();
  kind_ = feature::kNone;
  played_ = false;
  RestoreVolume();
  return true;
}

// Anti-disturb turns the default round: normally a caller without a card may ring and only a
// blacklisted card is silent, while under anti-disturb a caller without a card is silent and only
// a VIP card may ring. Kind 0 is never allowed, which is what lets a stop run through the start
// path.
bool FeatureSounds::MaySound(int32_t kind) const {
  if (kind == feature::kNone) return false;
  const CardInfo* card = services_.callerCard ? services_.callerCard() : nullptr;
  if (antiDisturb_) return card && card->cardType == kCardVip;
  return !card || card->cardType != kCardBlacklisted;
}

int32_t FeatureSounds::StartSoundCardFeatureSound(int32_t kind) {
  const SettingsRecord& settings = CurrentSettings();
  const bool may = MaySound(kind);
  const bool c = services_.selfPlayback && services_.selfPlayback();
  // The PC rings only when all three hold: the device has self playback, sp_usefring is set and
  // sp_autospeakeron is not. Otherwise a ring takes the adapter branch and no file is played.
  const bool pcRing = c && settings.sp_usefring && !settings.sp_autospeakeron;
  const uint32_t self = drv::SwitchMaskSelfPlayback.mask();
  const uint32_t line = drv::SwitchMaskLinePlayback.mask();
  const uint32_t bit6 = drv::SwitchMaskBit6.mask();
  int32_t result = 0;
  if (kind == feature::kRing && !pcRing) {
    // The adapter rings by itself, or stays silent.
    SetSwitches(DeviceSwitches::FromBits(may ? bit6 : 0, line | self | bit6));
    center_.StopPlaying();
    kind_ = may ? feature::kRing : feature::kNone;
    played_ = false;
    result = feature::kAdapterRings;
  } else {
    // The condition groups as (sp_autospeakeron || may) ? self : 0, so the automatic speaker
    // requests the self-playback switch even when nothing may sound.
    SetSwitches(DeviceSwitches::FromBits(settings.sp_autospeakeron || may ? self : 0, self | bit6));
    const PathBuffer file = may ? GetFeatureSoundFile(kind) : PathBuffer();
    if (may && !file.IsEmpty() && file.IsFile()) {
      // Starting the kind that sounds already does not start its file again.
      if (kind != kind_ || !played_) center_.PlayFile(true, file.ToWString());
      // The volume is taken and set on the same path, so that it is given back there.
      SaveVolume(c);
      center_.SetVolumePercent(c, settings.sp_customringvolumepercent);
      kind_ = kind;
      played_ = true;
      result = PlayerId();
    } else {
      center_.StopPlaying();
      kind_ = feature::kNone;
      played_ = false;
    }
  }
  if (!played_) RestoreVolume();
  return result;
}

bool FeatureSounds::StopSoundCardFeatureSound(int32_t kind) {
  if (kind != feature::kNone && kind != kind_) return false;
  // Kind 0 fails MaySound, so the start path runs down to its stop branch: switches set, player
  // stopped, state cleared and volume restored.
  StartSoundCardFeatureSound(feature::kNone);
  return true;
}

void FeatureSounds::SaveVolume(bool path) {
  std::optional<uint32_t>& saved = saved_[path ? 1 : 0];
  // Only the first save counts: if the volume was 40 and one sound raised it to 80, a second sound
  // must not save 80 as the volume to give back.
  if (!saved) saved = center_.GetVolume(path);
}

void FeatureSounds::RestoreVolume() {
  // The exchange empties each slot as it is read, so a second restore does nothing and the next
  // sound saves afresh.
  for (bool path : {false, true})
    if (std::optional<uint32_t> saved = std::exchange(saved_[path ? 1 : 0], std::nullopt)) center_.SetVolume(path, *saved);
}

bool FeatureSounds::PlayThroughSwitches(const DeviceSwitches& switches, const std::wstring& path) {
  // A path the audio centre cannot take whole is refused: a shortened one would name another file.
  if (path.empty() || path.size() > PathBuffer::kMaxLength) return false;
  if (!SetSwitches(switches)) return false;
  return center_.PlayFile(true, path) != -1;
}

bool FeatureSounds::PlayFileIntoLine(const std::wstring& path) {
  return PlayThroughSwitches(drv::SwitchMaskLinePlayback, path);
}

bool FeatureSounds::PlayFileToHandset(const std::wstring& path) {
  return PlayThroughSwitches(drv::SwitchMaskSelfPlayback, path);
}

void FeatureSounds::OnPlayEnd(uint32_t playerId) {
  if (services_.stopObserverSound) services_.stopObserverSound();
  if (services_.postCommand) services_.postCommand({CommandMusicEnd, static_cast<int32_t>(playerId)});
  if (IBatchDialPlayEnd* run = services_.batchDial ? services_.batchDial() : nullptr) {
    const int32_t state = run->RunState();
    if (state == 1 || state == 2) run->ConfirmDialResult(kDialResultPromptEnded);
  }
}

void FeatureSounds::SetAntiDisturb(bool on) {
  antiDisturb_ = on;
  const int32_t last = services_.observerFeatureSound ? services_.observerFeatureSound() : feature::kNone;
  // The flag is set before this because MaySound reads it during the restart. A PC sound that is
  // still allowed plays on without its file starting again; one now forbidden is stopped.
  if (IsSoundCardFeatureSound(last)) StartSoundCardFeatureSound(last);
}
