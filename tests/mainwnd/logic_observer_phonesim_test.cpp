// The main dialog on the real phone logic over the simulated adapter of the program folder: the
// lines that lindro-phonesim sends reach the window through the driver, the machines and the
// phone-logic observer. The logic's timers run on the test's loop, the simulator's on its manual
// clock.
#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/funccfg.h"
#include "app/settings.h"
#include "contacts/card_info.h"
#include "contacts/card_manager.h"
#include "logic/driver/device_registry.h"
#include "logic/driver/qv_driver.h"
#include "logic/phone_logic_host.h"
#include "logic/state/phone_logic_program.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/main_dialog_phonesim.h"
#include "mainwnd/qt_app.h"
#include "media/lindro_center.h"
#include "media/mci_devices.h"
#include "media/records/ring_tone_library.h"
#include "platform/audio/backend.h"
#include "platform/audio/fake_backend.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"
#include "ui/default_skin_fixture.h"
#include "ui/label.h"
#include "ui/skinned_button.h"

namespace {

using namespace std::chrono_literals;
using Observer = Logic::IPhoneLogicObserver;

using lindro::test::Phonesim;

class ObserverOverPhonesim : public lindro::test::MainDialogOverPhonesim {
 protected:
  ObserverOverPhonesim() { CurrentSettings().sp_usefring = true; }
};

TEST_F(ObserverOverPhonesim, RingLiftReplaceUnplugAndPlug) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The machines read the adapter's capabilities: it has a handset for the custom ring.
  EXPECT_TRUE(CurrentPhoneLogicParameters().customRing);
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Maindial");
  EXPECT_EQ(Button(facectl::kLineIndicator)->SkinKey(), L"Flag.Green");
  EXPECT_EQ(DeviceLabel(), L"");
  dialog->ShowMainWindow(false);

  // The caller ID comes after the first ring; the window rises for the call.
  ASSERT_EQ(Phonesim({"ring", "5551234", "Alice", "2"}), 0);
  ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingCall; }));
  EXPECT_EQ(observer().IncomingNumber(), "5551234");
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Anwser");
  EXPECT_EQ(Button(facectl::kLineIndicator)->SkinKey(), L"Flag.Red");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-ringing.png"));

  ASSERT_EQ(Phonesim({"lift"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().LineState() == Observer::LineTalking; }));
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Hangup");
  EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-talking.png"));

  ASSERT_EQ(Phonesim({"replace"}), 0);
  // The Hook machine waits a moment before it believes the handset is back.
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(50ms);
    return observer().HookState() == Observer::HookHungUp;
  }));
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Maindial");

  ASSERT_EQ(Phonesim({"unplug"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return DeviceLabel() == L"Device disconnected"; }));
  EXPECT_EQ(Button(facectl::kLineIndicator)->SkinKey(), L"Flag.Gray");
  ASSERT_EQ(Phonesim({"plug"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().DeviceState() == Observer::DeviceSynchronising; }));
  loop.Advance(2000ms);
  ASSERT_TRUE(PumpUntil([&] { return DeviceLabel().empty(); }));
}

// The feature sounds on the same road, with the audio centre playing the shipped tones on the
// sound-card family over the fake sound system, on the test's loop.
class FeatureSoundsOverPhonesim : public ObserverOverPhonesim {
 protected:
  class SoundCardDevices final : public AudioDeviceMaker {
   public:
    std::unique_ptr<IMixer> MakeMixer(bool) override { return std::make_unique<MciMixer>(); }
    std::unique_ptr<IRecorder> MakeRecorder(bool) override { return std::make_unique<MciRecorder>(); }
    IPlayer* MakePlayer(bool) override { return new MciPlayer(); }
  };

  FeatureSoundsOverPhonesim() {
    fake->AddCard("PCH", "HDA Intel PCH");
    platform::audio::SetBackend(fake);
    AudioCenterServices audio;
    audio.devices = std::make_shared<SoundCardDevices>();
    audio.useSoundCard = [] { return true; };
    audio.selfPlayback = [] { return true; };
    audio.volumeRecord = [this] { return registry->GetCurrentDevice().GetVolumeRange(); };
    center = std::make_unique<LindroCenter>(audio);
    tones = std::make_unique<RingToneLibrary>(AppDirectory(), DataDirectory(), RecordingFolders{});
    ResetFuncCfg();
  }
  ~FeatureSoundsOverPhonesim() override {
    dialog.reset();
    center.reset();
    platform::audio::SetBackend(nullptr);
    ResetFuncCfg();
  }

  void StartWithSounds() {
    Start([this](MainDialogServices& services) {
      services.audioCenter = [this] { return center.get(); };
      services.ringTones = [this] { return tones.get(); };
      services.createAudioDevices = [this] { center->CreateDevices(); };
    });
  }
  // The samples the fake sound system took while the loop's clock moved on.
  size_t SoundAfter(std::chrono::milliseconds time) {
    auto total = [this] {
      size_t samples = 0;
      for (const auto& played : fake->played()) samples += played.samples.size();
      return samples;
    };
    const size_t before = total();
    loop.Advance(time);
    return total() - before;
  }
  std::wstring Playing() const { return center->IsPlaying() ? center->GetPlayer()->path() : L""; }
  static bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }

  std::shared_ptr<platform::audio::FakeBackend> fake = std::make_shared<platform::audio::FakeBackend>(loop.loop());
  std::unique_ptr<LindroCenter> center;
  std::unique_ptr<RingToneLibrary> tones;
};

TEST_F(FeatureSoundsOverPhonesim, ThePcRingsUntilTheHandsetIsLifted) {
  CurrentSettings().sp_usefring = true;
  ASSERT_NO_FATAL_FAILURE(StartWithSounds());
  // The device list changed while the adapter came up: the speaker indicator follows the active
  // adapter's handset playback.
  QEvent changed(static_cast<QEvent::Type>(QEvent::User + kDeviceListChangedEvent));
  QCoreApplication::sendEvent(dialog.get(), &changed);
  EXPECT_FALSE(Button(facectl::kSpeakerIndicator)->isHidden());
  ASSERT_EQ(Phonesim({"ring", "5551234", "Alice", "4"}), 0);
  ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return center->IsPlaying() && observer().IncomingKind() == Observer::IncomingCall; }));
  EXPECT_TRUE(EndsWith(Playing(), L"/Ringin.WAV")) << std::string(Playing().begin(), Playing().end());
  EXPECT_EQ(dialog->featureSounds()->Kind(), 1);
  EXPECT_GT(SoundAfter(500ms), 0u);

  ASSERT_EQ(Phonesim({"lift"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().LineState() == Observer::LineTalking; }));
  EXPECT_FALSE(center->IsPlaying());
  EXPECT_EQ(dialog->featureSounds()->Kind(), 0);
  EXPECT_EQ(SoundAfter(500ms), 0u);
}

TEST_F(FeatureSoundsOverPhonesim, VipModeAnswersACallerWithoutAVipCardWithTheBusyTone) {
  CurrentSettings().sp_vipmode = true;
  ASSERT_TRUE(WriteFuncCfgString(L"Functions", L"EnableVipFakeBusy", L"1"));
  ASSERT_NO_FATAL_FAILURE(StartWithSounds());
  ASSERT_TRUE(CurrentPhoneLogicParameters().vipFakeBusy);
  ASSERT_EQ(Phonesim({"ring", "5551234", "Bob", "4"}), 0);
  ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
  // The PC takes the line and plays the busy tone into it to its end; then the line is let go.
  ASSERT_TRUE(PumpUntil([&] { return center->IsPlaying(); }));
  EXPECT_TRUE(EndsWith(Playing(), L"/Busy.wav")) << std::string(Playing().begin(), Playing().end());
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(500ms);
    return !center->IsPlaying();
  }));
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(100ms);
    return observer().LineState() != Observer::LineAutoAnswering && observer().IncomingKind() == 0;
  }));
  EXPECT_EQ(dialog->featureSounds()->Kind(), 0);
}

TEST_F(FeatureSoundsOverPhonesim, VipModeRingsForAVipCard) {
  CurrentSettings().sp_vipmode = true;
  CurrentSettings().sp_usefring = true;
  ASSERT_TRUE(WriteFuncCfgString(L"Functions", L"EnableVipFakeBusy", L"1"));
  ASSERT_NO_FATAL_FAILURE(StartWithSounds());
  auto vip = std::make_unique<CardInfo>();
  vip->name = L"Carol";
  vip->cardType = kCardVip;
  vip->SetField(kFieldMobile1, "5551234");
  CardInfo* card = vip.get();
  ASSERT_TRUE(GetCardManager().AddCard(std::move(vip)));

  ASSERT_EQ(Phonesim({"ring", "5551234", "Carol", "4"}), 0);
  ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return center->IsPlaying() && observer().IncomingKind() == Observer::IncomingCall; }));
  EXPECT_TRUE(EndsWith(Playing(), L"/Ringin.WAV")) << std::string(Playing().begin(), Playing().end());
  EXPECT_EQ(observer().LineState(), Observer::LineIncoming);

  card->removed = true;
  GetCardManager().PurgeRemovedCards();
}

}  // namespace
