#pragma once
// The two audio families as the tests build them on the fake sound system: the sound-card family
// on its default card, the adapter family through the audio-control library's core linked in.
#include <memory>

#include "audio_control.h"
#include "media/lindro_center.h"
#include "media/mci_devices.h"
#include "media/phone_audio_library.h"
#include "media/phone_devices.h"
#include "tests/platform/audio_test_support.h"

namespace lindro::test::audio {

// The adapter's card as the fake sound system shows it.
inline void AddAdapterCard(platform::audio::FakeBackend& fake) { fake.AddCard("Phone", "Holtek USB Phone"); }

// Makes the process's audio-control library the core linked in (unloaded again at the end).
class LinkedAudioControl {
 public:
  explicit LinkedAudioControl(const std::filesystem::path& configFolder) {
    phoneaudctrl::SetConfigFolder(configFolder);
    SetPhoneAudModuleLoader([] { return PhoneAudioLibrary::Bind(&phoneaudctrl::FindEntryPoint, "core"); });
  }
  ~LinkedAudioControl() { SetPhoneAudModuleLoader(nullptr); }
};

struct MciFamily {
  MciFamily(platform::audio::FakeBackend& fake, const std::filesystem::path&) { fake.AddCard("PCH", "HDA Intel PCH"); }
  IPlayer* MakePlayer() { return new MciPlayer(); }
};

struct PhoneFamily {
  PhoneFamily(platform::audio::FakeBackend& fake, const std::filesystem::path& dir) : control(dir) {
    AddAdapterCard(fake);
  }
  IPlayer* MakePlayer() { return new PhonePlayer(); }
  LinkedAudioControl control;
};

// The program's audio centre on the adapter family (as the default "UseMci" 0), with room on the
// disk, its devices made: the adapter's card on the fake sound system, made the process's backend,
// captures a tone.
inline std::unique_ptr<LindroCenter> AdapterCenterRecordingATone(
    const std::shared_ptr<platform::audio::FakeBackend>& fake) {
  platform::audio::SetBackend(fake);
  AddAdapterCard(*fake);
  platform::audio::FakeBackend::Input tone;
  tone.kind = platform::audio::FakeBackend::Input::Kind::kTone;
  fake->SetInput(tone);
  AudioCenterServices services = ProgramAudioCenterServices();
  services.useSoundCard = [] { return false; };
  services.freeSpace = [] { return FreeDiskSpace{L"/", INT32_MAX}; };
  services.stopRecordingMegabytes = [] { return 100u; };
  services.selfPlayback = [] { return true; };
  auto center = std::make_unique<LindroCenter>(services);
  center->CreateDevices();
  return center;
}

}  // namespace lindro::test::audio
