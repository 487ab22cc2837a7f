#pragma once
// What the previews of the settings pages and the music chooser play on: the fake sound system on
// a manual loop's virtual clock (set as the process's backend and put back), the audio centre's
// sound-card family over it, ring tones in folders of their own, WAV files written by python3's
// wave module, and a phone logic that answers play requests at once through the arbitration
// signal, as the observer does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/lindro_center.h"
#include "media/mci_devices.h"
#include "media/records/ring_tone_library.h"
#include "platform/audio/backend.h"
#include "platform/audio/fake_backend.h"
#include "platform/codepage/codepage.h"
#include "platform/msgwin/manual_loop.h"
#include "shell/main_dialog_face.h"
#include "support/test_support.h"

namespace lindro::test {

// The phone logic's side of the handset arbitration.
struct FakePlayLogic {
  SelfUsingStatusSignal signal;
  bool grant = true;
  int starts = 0, stops = 0;
  uint32_t Say(int state) { return signal(SelfUsingStatus{1, false, state}).value_or(0); }
  bool WantPlayStart() {
    ++starts;
    if (grant) Say(2);
    return true;
  }
  void WantPlayStop() {
    ++stops;
    Say(1);
  }
  boost::signals2::connection Connect(const SelfUsingStatusSlot& slot) {
    auto connection = signal.connect(slot);
    slot(SelfUsingStatus{1, false, 1});
    return connection;
  }
};

class SoundPreviewSandbox {
 public:
  struct CardDevices final : AudioDeviceMaker {
    std::unique_ptr<IMixer> MakeMixer(bool) override {
      return std::make_unique<MciMixer>([] { return false; });
    }
    std::unique_ptr<IRecorder> MakeRecorder(bool) override { return std::make_unique<MciRecorder>(); }
    IPlayer* MakePlayer(bool) override { return new MciPlayer(); }
  };

  SoundPreviewSandbox() : fake(std::make_shared<platform::audio::FakeBackend>(loop.loop())) {
    platform::audio::SetBackend(fake);
    fake->AddCard("PCH", "HDA Intel PCH");
    for (const char* name : {"Master", "PCM"}) {
      platform::audio::MixerElement element;
      element.name = name;
      element.playbackVolume = element.playbackSwitch = true;
      element.playbackMax = 0xFFFF;
      fake->AddElement("PCH", element);
    }
    AudioCenterServices services;
    services.devices = std::make_shared<CardDevices>();
    services.useSoundCard = [] { return true; };
    center = std::make_unique<LindroCenter>(services);
    center->CreateDevices();
    std::filesystem::create_directories(app() / "SysdefMusic");
    std::filesystem::create_directories(data());
  }
  ~SoundPreviewSandbox() {
    library.reset();
    center.reset();
    platform::audio::SetBackend(nullptr);
  }

  std::filesystem::path app() const { return folders.path() / "app"; }
  std::filesystem::path data() const { return folders.path() / "data"; }
  std::filesystem::path recordings() const { return folders.path() / "recordings"; }

  // A WAV of exactly `ms` milliseconds.
  static void MakeWav(const std::filesystem::path& path, int ms) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_EQ(RunProcess({Python3(), (SourceDir() / "tests/mainwnd/make_sounds.py").string(), path.string(),
                          std::to_string(ms)}),
              0);
  }
  // The default tones (name, seconds) in the program folder and the library over both folders.
  RingToneLibrary& MakeLibrary(const std::vector<std::pair<std::string, int>>& tones) {
    std::ofstream list(app() / "SysDefMusic.ini");
    for (const auto& [name, seconds] : tones) {
      list << seconds << " " << name << "\r\n";
      MakeWav(app() / "SysdefMusic" / name, seconds * 1000);
    }
    list.close();
    library = std::make_unique<RingToneLibrary>(
        Path(app()), Path(data()),
        RecordingFolders{[this] { return Path(recordings()); }, [this] { return Path(recordings()); }});
    return *library;
  }
  static PathBuffer Path(const std::filesystem::path& path) {
    PathBuffer buffer;
    buffer.AssignString(platform::codepage::ToWide(path.string(), platform::codepage::kUtf8));
    return buffer;
  }

  TempDir folders;
  platform::msgwin::ManualLoop loop;
  std::shared_ptr<platform::audio::FakeBackend> fake;
  std::unique_ptr<LindroCenter> center;
  std::unique_ptr<RingToneLibrary> library;
  FakePlayLogic logic;
};

}  // namespace lindro::test
