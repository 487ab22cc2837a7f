// The program's audio centre: the two families of the program, FuncCfg's "UseMci", the free space
// of the recordings folder, the settings and the current device.
#include <memory>

#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/settings.h"
#include "app/signals.h"
#include "logic/driver/device_registry.h"
#include "media/lindro_center.h"
#include "media/mci_devices.h"
#include "media/phone_devices.h"

namespace {

// Asks the registry on every call, so a mixer that keeps this function's address follows a later
// change of the current device.
bool CurrentSelfPlayback() { return Logic::Phone::Driver::GetCurrentDevice().GetCapability().hasSelfPlayback; }

class ProgramAudioDevices final : public AudioDeviceMaker {
 public:
  std::unique_ptr<IMixer> MakeMixer(bool soundCard) override {
    if (soundCard) return std::make_unique<MciMixer>(&CurrentSelfPlayback);
    return std::make_unique<PhoneMixer>();
  }
  std::unique_ptr<IRecorder> MakeRecorder(bool soundCard) override {
    if (soundCard) return std::make_unique<MciRecorder>();
    return std::make_unique<PhoneRecorder>();
  }
  // Hands out a plain pointer, unlike the two methods above: MciPlayer's destructor is private, so
  // a std::unique_ptr<MciPlayer> with the default deleter would not compile.
  IPlayer* MakePlayer(bool soundCard) override {
    if (soundCard) return new MciPlayer();
    return new PhonePlayer();
  }
};

}  // namespace

AudioCenterServices ProgramAudioCenterServices() {
  AudioCenterServices services;
  services.devices = std::make_shared<ProgramAudioDevices>();
  // The services are functions, not values read once: each call looks up the configuration, disk,
  // settings or device again. With the fallback 0, a missing UseMci selects the phone family.
  services.useSoundCard = [] { return ReadFuncCfgInt(kSectionFunctions, L"UseMci", 0) != 0; };
  services.freeSpace = [] { return QueryFreeDiskSpace(L""); };
  services.stopRecordingMegabytes = [] { return CurrentSettings().sp_dwstoprecdisk; };
  services.volumeRecord = [] { return Logic::Phone::Driver::GetCurrentDevice().GetVolumeRange(); };
  services.selfPlayback = &CurrentSelfPlayback;
  return services;
}

LindroCenter::LindroCenter() : LindroCenter(ProgramAudioCenterServices()) {}

LindroCenter& GetLindroCenter() {
  // Comes first, so the relay call has completed before this function can create or return the
  // centre.
  MixerChangedRelay();
  return LindroCenter::Instance();
}
