// The audio centre over scripted devices, and once over the sound-card family on the fake sound
// system with a shipped tone.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "media/lindro_center.h"
#include "media/mci_devices.h"
#include "media/records/ring_tone_library.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"
#include "support/wait.h"
#include "tests/media/audio_families.h"
#include "tests/media/scripted_audio.h"
#include "tests/platform/audio_test_support.h"
#include "ui/layout/placement.h"

namespace lindro::test {
namespace {

namespace cp = platform::codepage;
using platform::msgwin::Millis;

// Runs the centre against scripted devices: a test sets the results in `s`, calls the centre, then
// compares the device calls collected in `s.log` and the player ids collected in `ends`.
class LindroCenterTest : public ::testing::Test {
 protected:
  LindroCenterTest() {
    // Four bytes are enough because the scripted player takes its length from the script; the file
    // matters only by existing, as a path without a file is refused before any device call.
    WriteFileBytes(dir / "tone.wav", "RIFF");
    tone = cp::ToWide((dir / "tone.wav").string(), cp::kUtf8);
  }

  // The callbacks hold `this` and read the fields when they are called, so a test can change
  // useMci, freeMegabytes or record after the centre exists and the next call sees the new value.
  AudioCenterServices Services() {
    AudioCenterServices services;
    services.devices = std::make_shared<ScriptedDevices>(s);
    services.useSoundCard = [this] { return useMci; };
    services.freeSpace = [this] { return FreeDiskSpace{L"/rec", freeMegabytes}; };
    services.stopRecordingMegabytes = [] { return 100u; };
    services.volumeRecord = [this] { return record; };
    services.selfPlayback = [] { return true; };
    return services;
  }
  // A centre with devices whose play-end handler counts into `ends`.
  std::unique_ptr<LindroCenter> Make() {
    // The end handler is in place before the devices are made. The log is cleared last, so a test
    // compares only the calls it causes itself and not those of the first CreateDevices.
    auto center = std::make_unique<LindroCenter>(Services());
    center->SetPlayEndHandler([this](IPlayer& player) { ends.push_back(LindroCenter::PlayerIdOf(&player)); });
    center->CreateDevices();
    s.log.clear();
    return center;
  }

  Script s;
  bool useMci = false;
  int freeMegabytes = 5000;
  Logic::Phone::Driver::DeviceVolumeRange record;
  std::vector<std::uint32_t> ends;
  TempDir dir;
  std::wstring tone;
};

TEST_F(LindroCenterTest, PlaysOneFileAtATimeAndReportsEveryEnd) {
  auto center = Make();
  const std::uint32_t first = center->GetPlayerId();
  // Id 0 stands for no player, as WithoutAPlayerNothingIsMade shows, and real players start at 2.
  EXPECT_GE(first, 2u);
  EXPECT_EQ(center->PlayFile(true, tone), 1500);
  EXPECT_EQ(s.log, (std::vector<std::string>{"stop", "play 0", "mute 1 0"}));
  EXPECT_TRUE(center->IsPlaying());
  // A second play while one runs, and a missing file, are refused; the first plays on.
  EXPECT_EQ(center->PlayFile(true, tone), -1);
  // The refused calls must not touch the running player: its path stays the same and no end is
  // reported for them.
  EXPECT_EQ(center->PlayFile(true, tone + L".none"), -1);
  EXPECT_EQ(center->GetPlayer()->path(), tone);
  EXPECT_TRUE(ends.empty());
  EXPECT_EQ(center->GetPosition(), 7);

  center->StopPlaying();
  // Stopping reports the end under the old id, destroys that player and puts a fresh one in its
  // place. The new id differs, so an id kept from before no longer matches the current player.
  EXPECT_EQ(ends, std::vector<std::uint32_t>{first});
  EXPECT_FALSE(center->IsPlaying());
  EXPECT_EQ(s.playersGone, 1);
  ASSERT_NE(center->GetPlayer(), nullptr);
  EXPECT_NE(center->GetPlayerId(), first);
}

TEST_F(LindroCenterTest, FileThatCannotBeOpenedEndsAtOnce) {
  auto center = Make();
  // Here the file exists but the player cannot open it. Unlike a missing file, this does report an
  // end, so a caller waiting for one is not left hanging. The player is kept, with the same id.
  s.openLength = -1;
  const std::uint32_t id = center->GetPlayerId();
  EXPECT_EQ(center->PlayFile(false, tone), -1);
  EXPECT_EQ(ends, std::vector<std::uint32_t>{id});
  EXPECT_FALSE(center->IsPlaying());
  EXPECT_EQ(center->GetPlayerId(), id);
}

TEST_F(LindroCenterTest, WithoutAPlayerNothingIsMade) {
  // CreateDevices is not called here, so every call below meets a centre without a player and has
  // to return its neutral answer: 0 for the id, -1 for a length or position.
  LindroCenter center(Services());
  EXPECT_EQ(center.GetPlayerId(), 0u);
  EXPECT_EQ(center.PlayFile(true, tone), -1);
  center.StopPlaying();
  center.Seek(10);
  EXPECT_EQ(center.GetPosition(), -1);
  EXPECT_FALSE(center.IsPlaying());
  EXPECT_EQ(s.playersMade, 0);
  EXPECT_TRUE(ends.empty());
}

TEST_F(LindroCenterTest, EndHandlerThatStopsInsideTheReleaseLeavesOneFreshPlayer) {
  auto center = Make();
  LindroCenter* c = center.get();
  center->SetPlayEndHandler([&](IPlayer& player) {
    ends.push_back(LindroCenter::PlayerIdOf(&player));
    // Calls back into the centre while it is still releasing the player whose end is being
    // reported. The nested call must neither report a second end nor release and replace the
    // player once more.
    c->StopPlaying();
  });
  ASSERT_EQ(center->PlayFile(true, tone), 1500);
  center->StopPlaying();
  EXPECT_EQ(ends.size(), 1u);
  // One player comes from CreateDevices and one replaces it after the stop. A third would mean the
  // nested stop had made its own.
  EXPECT_EQ(s.playersMade, 2);
  EXPECT_EQ(s.playersGone, 1);
  ASSERT_NE(center->GetPlayer(), nullptr);
  EXPECT_EQ(center->PlayFile(true, tone), 1500);
}

TEST_F(LindroCenterTest, RecordingNeedsTheStopLimitOfFreeSpace) {
  struct Case {
    int free;
    bool started;
    int error;
  };
  // The limit from Services is 100 megabytes and is itself enough: 99 is refused, 100 starts.
  for (const Case& c : {Case{99, false, kRecordDiskFull}, Case{100, true, kRecordOk}, Case{0, false, kRecordDiskFull}}) {
    SCOPED_TRACE(c.free);
    auto center = Make();
    freeMegabytes = c.free;
    EXPECT_EQ(center->StartRecording(true, L"/rec/a.mp3"), c.started);
    EXPECT_EQ(center->GetRecordError(), c.error);
    EXPECT_EQ(center->IsRecording(), c.started);
    // On a full disk the recorder is not called at all, so the log stays empty; a permitted start
    // first stops the recorder and then starts it.
    EXPECT_EQ(s.log, (c.started ? std::vector<std::string>{"rec stop", "start"} : std::vector<std::string>{}));
  }
}

TEST_F(LindroCenterTest, RecorderRefusalAndASecondStart) {
  auto center = Make();
  // The recorder itself declines here, although there is enough disk space, and that is reported
  // as busy. The refusal must not stick: the next start succeeds.
  s.recorderStarts = false;
  EXPECT_FALSE(center->StartRecording(true, L"/rec/a.mp3"));
  EXPECT_EQ(center->GetRecordError(), kRecordDeviceBusy);
  s.recorderStarts = true;
  EXPECT_TRUE(center->StartRecording(true, L"/rec/a.mp3"));
  s.log.clear();
  EXPECT_FALSE(center->StartRecording(true, L"/rec/b.mp3"));
  // The second start is turned down before it reaches the recorder. A "rec stop" in the log here
  // would mean the running recording had been cut off.
  EXPECT_TRUE(s.log.empty());
  center->StopRecording();
  EXPECT_EQ(s.log, (std::vector<std::string>{"rec stop", "finish"}));
  EXPECT_FALSE(center->IsRecording());
}

TEST_F(LindroCenterTest, NewDevicesDuringARecordingFinishItsFileFirst) {
  auto center = Make();
  ASSERT_TRUE(center->StartRecording(true, L"/rec/a.mp3"));
  s.log.clear();
  center->CreateDevices();
  // The old recorder has to finish its file before its replacement is made, or the recording in
  // progress would be left incomplete. The new devices then come in a fixed order: mixer,
  // recorder, player.
  EXPECT_EQ(s.log, (std::vector<std::string>{"rec stop", "finish", "adapter mixer", "adapter recorder", "adapter player"}));
  EXPECT_TRUE(center->IsRecording());  // the flags stay as they are
}

TEST_F(LindroCenterTest, UseMciIsReadEachTimeDevicesAreMade) {
  auto center = Make();
  useMci = true;
  center->CreateDevices();
  EXPECT_EQ(s.log, (std::vector<std::string>{"card mixer", "card recorder", "card player"}));
  s.log.clear();
  ASSERT_EQ(center->PlayFile(true, tone), 1500);
  useMci = false;
  center->StopPlaying();  // the fresh player follows the key as it is now
  EXPECT_EQ(s.log.back(), "adapter player");
  s.log.clear();
  // The length is divided by the given unit and rounded down: 1500 ms in units of 1000 gives 1.
  // The log shows that a player is made just for this question.
  EXPECT_EQ(center->GetSoundLength(tone, 1000), 1);
  EXPECT_EQ(s.log, std::vector<std::string>{"adapter player"});
}

TEST_F(LindroCenterTest, AdapterLibraryThatFailsLeavesTheCentreWithoutDevices) {
  // Has to be set before Make, which already creates the devices.
  s.adapterFails = true;
  auto center = Make();
  EXPECT_EQ(center->GetPlayer(), nullptr);
  EXPECT_EQ(center->GetMixer(), nullptr);
  EXPECT_EQ(center->PlayFile(true, tone), -1);
  EXPECT_FALSE(center->StartRecording(true, L"/rec/a.mp3"));
  EXPECT_EQ(center->GetRecordError(), kRecordDeviceNotReady);
  EXPECT_EQ(center->GetVolume(true), 0u);
  EXPECT_EQ(center->GetMaxVolume(), 0u);
  EXPECT_EQ(center->GetSoundLength(tone, 1), -1);
  EXPECT_FALSE(center->SelectDefaultDevices(true));
  // These three calls return nothing to check; the test is that they come back without a mixer or
  // a player.
  center->SetVolumePercent(true, 50);
  center->ApplyDeviceVolumes();
  center->StopPlaying();
  // Never the sound card in its place; the next call tries the adapter again.
  for (const std::string& entry : s.log) EXPECT_EQ(entry.rfind("card", 0), std::string::npos) << entry;
  s.adapterFails = false;
  s.log.clear();
  center->CreateDevices();
  EXPECT_EQ(s.log, (std::vector<std::string>{"adapter mixer", "adapter recorder", "adapter player"}));
  EXPECT_EQ(center->PlayFile(true, tone), 1500);
}

TEST_F(LindroCenterTest, Volumes) {
  auto center = Make();
  s.maxVolume = 1000;
  center->SetScaledVolumePercent(true, 50);
  ASSERT_EQ(s.writes.size(), 1u);
  // Asking for 50 percent writes 26 percent of the maximum, because the percentage is scaled by
  // 1.9 first: 50 / 1.9 is about 26, and 26 percent of 1000 is 260. SetVolumePercent below skips
  // the scaling and writes 500.
  EXPECT_EQ(s.writes[0], std::make_pair(1, static_cast<std::uint32_t>(MulDiv(1000, 26, 100))));
  center->SetVolumePercent(true, 50);
  EXPECT_EQ(s.writes.back(), std::make_pair(1, 500u));
  EXPECT_EQ(center->GetVolume(true), 500u);
  // The same factor on its own: 38 / 1.9 = 20.
  EXPECT_EQ(ScaleVolumeForWindowsVersion(38), 20u);
  EXPECT_TRUE(center->SelectDefaultDevices(true));
  EXPECT_EQ(s.log.back(), "default 0");
}

TEST_F(LindroCenterTest, DeviceVolumeRecordClampsTheLines) {
  auto center = Make();
  s.maxVolume = 3800;  // scaled: 2000
  // All zero: nothing is written.
  s.volume[0] = 10;
  s.volume[1] = 3000;
  center->ApplyDeviceVolumes();
  EXPECT_TRUE(s.writes.empty());

  // Capture below its minimum: the recommended share of the scaled maximum, else the minimum.
  struct Case {
    int recommended;
    std::uint32_t written;
  };
  // The minimum is 20 percent of 2000, so 400, and the line reads 53. With a recommended 60
  // percent the result is 1200; with 0, meaning none is given, it is the minimum of 400. Playback
  // has no limits in this record, so its line is left alone.
  for (const Case& c : {Case{60, 1200u}, Case{0, 400u}}) {
    s.writes.clear();
    s.volume[0] = 100;  // scaled 53, below 20 percent of 2000
    record = {};
    record.captureMin = 20;
    record.captureRecommended = c.recommended;
    record.captureMax = 90;
    center->ApplyDeviceVolumes();
    EXPECT_EQ(s.writes, (std::vector<std::pair<int, std::uint32_t>>{{0, c.written}}));
  }

  // Playback above its maximum; then the memo volume sets exactly its share.
  s.writes.clear();
  record = {};
  // 50 percent of 2000 is 1000, and the scaled 1579 lies above it, so the line is brought down to
  // the limit itself.
  record.playbackMax = 50;  // upper 1000; the line reads 3000, scaled 1579
  center->ApplyDeviceVolumes();
  EXPECT_EQ(s.writes, (std::vector<std::pair<int, std::uint32_t>>{{1, 1000u}}));
  s.writes.clear();
  // 30 percent of 2000 is 600. It is written even though the line already reads 600, so
  // ApplyDefaultVolume does not depend on the current reading.
  record.memoLinePlayback = 30;
  s.volume[1] = 600;
  center->ApplyDefaultVolume();
  EXPECT_EQ(s.writes, (std::vector<std::pair<int, std::uint32_t>>{{1, 600u}}));
}

// Takes the place of real message boxes: it notes each one and answers OK at once, so nothing
// waits for a user.
struct ScriptedBoxes : IMessageBoxPresenter {
  int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t style) override {
    shown.push_back({text, caption, style});
    return msgbox::kIdOk;
  }
  struct Box {
    std::wstring text, caption;
    uint32_t style;
  };
  std::vector<Box> shown;
};

TEST(RecordingErrorTest, MessagesForEachCode) {
  IsolatedFolders folders;
  // The folder has to exist because df below fails on a path that does not.
  std::filesystem::create_directories(folders.data());
  auto boxes = std::make_shared<ScriptedBoxes>();
  SetMessageBoxPresenter(boxes);
  // Six codes give five boxes, since code 0 means no error and shows none. The box for a code is
  // therefore at index code - 1.
  for (int code = 0; code <= 5; ++code) ShowRecordingError(code);
  // Reset before the first assertion: a failing ASSERT leaves the test early and would otherwise
  // keep this presenter installed for later tests.
  SetMessageBoxPresenter(nullptr);

  ASSERT_EQ(boxes->shown.size(), 5u);
  for (const auto& box : boxes->shown) {
    EXPECT_EQ(box.caption, L"Unable to record");
    EXPECT_EQ(box.style, 16u);
  }
  EXPECT_EQ(boxes->shown[0].text, L"Device not ready");
  EXPECT_EQ(boxes->shown[1].text, L"Device busy");
  EXPECT_EQ(boxes->shown[2].text, L"Failed to write file");
  EXPECT_EQ(boxes->shown[4].text, L"录音设备连接异常，请重新插拔设备！");

  // Code 4 names the mount point of the recordings folder's volume, as df finds it.
  std::string df;
  ASSERT_EQ(RunProcess({"df", "--output=target", folders.data().string()}, &df), 0);
  // df prints a header line and then the mount point, so the wanted text lies between the first
  // and the second newline.
  const std::string mount = df.substr(df.find('\n') + 1, df.find('\n', df.find('\n') + 1) - df.find('\n') - 1);
  EXPECT_EQ(boxes->shown[3].text, L"Disk " + cp::ToWide(mount, cp::kUtf8) +
                                      L" is full, recording failed, please run disk cleaner to free some space");
  // RecordErrorText gives a short fixed text without the mount point, and has a fallback for codes
  // it does not know.
  EXPECT_STREQ(RecordErrorText(4).c_str(), "Disk full");
  EXPECT_STREQ(RecordErrorText(42).c_str(), "Unknown error");
}

// The sound-card family on the fake sound system, for the end of a shipped tone in virtual time.
class CenterOnFakeSoundTest : public audio::FakeAudioTest {
 protected:
  // Makes the sound-card devices whichever family is asked for. The player goes out as a raw
  // pointer, unlike the other two, and the centre replaces it when playback is stopped.
  struct CardDevices final : AudioDeviceMaker {
    std::unique_ptr<IMixer> MakeMixer(bool) override { return std::make_unique<MciMixer>([] { return true; }); }
    std::unique_ptr<IRecorder> MakeRecorder(bool) override { return std::make_unique<MciRecorder>(); }
    IPlayer* MakePlayer(bool) override { return new MciPlayer(); }
  };
};

TEST_F(CenterOnFakeSoundTest, AShippedToneEndsOnceAfterItsLength) {
  // The card has to be on the fake system before the centre makes its devices.
  fake->AddCard("PCH", "HDA Intel PCH");
  AudioCenterServices services;
  services.devices = std::make_shared<CardDevices>();
  services.useSoundCard = [] { return true; };
  LindroCenter center(services);
  std::vector<std::pair<std::uint32_t, long long>> ends;
  center.SetPlayEndHandler([&](IPlayer& player) { ends.emplace_back(LindroCenter::PlayerIdOf(&player), loop.Now().count()); });
  center.CreateDevices();
  const std::uint32_t id = center.GetPlayerId();
  const long long start = loop.Now().count();
  const int length = center.PlayFile(true, cp::ToWide((DistDir() / "SysdefMusic" / "Dial.wav").string(), cp::kUtf8));
  ASSERT_GT(length, 2500);
  // Time is virtual, so nothing sleeps. At 10 ms before the end no end may have been reported; the
  // next 100 ms pass the end by 90, and exactly one report must have come.
  loop.Advance(Millis(length - 10));
  EXPECT_TRUE(ends.empty());
  loop.Advance(Millis(100));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].first, id);
  EXPECT_GE(ends[0].second - start, length);
  // Stopping after the sound has ended by itself must not report the same end again.
  center.StopPlaying();
  EXPECT_EQ(ends.size(), 1u);
}

// The program's families: the adapter's through the audio-control library's core linked in.
class ProgramCenterTest : public audio::FakeAudioTest {
 protected:
  ProgramCenterTest() {
    services = ProgramAudioCenterServices();
    services.useSoundCard = [] { return false; };  // as the default "UseMci" 0
    // The free space is as large as the type allows, so the real disk cannot make a recording
    // fail.
    services.freeSpace = [] { return FreeDiskSpace{L"/", INT32_MAX}; };
    services.stopRecordingMegabytes = [] { return 100u; };
    services.selfPlayback = [] { return true; };
  }
  AudioCenterServices services;
};

TEST_F(ProgramCenterTest, AShippedToneOnTheAdapterEndsOnceAfterItsLength) {
  // Declared before the centre and therefore destroyed after it, so the fake audio family is still
  // there while the centre lets go of its devices.
  audio::PhoneFamily family(*fake, dir.path());
  LindroCenter center(services);
  std::vector<std::pair<std::uint32_t, long long>> ends;
  center.SetPlayEndHandler([&](IPlayer& player) { ends.emplace_back(LindroCenter::PlayerIdOf(&player), loop.Now().count()); });
  center.CreateDevices();
  const std::uint32_t id = center.GetPlayerId();
  // An id of 2 or more shows that a player was made; without one the id would be 0 and the rest
  // would have nothing to test.
  ASSERT_GE(id, 2u);
  const long long start = loop.Now().count();
  const int length = center.PlayFile(true, cp::ToWide((DistDir() / "SysdefMusic" / "Busy.wav").string(), cp::kUtf8));
  ASSERT_GT(length, 6500);
  loop.Advance(Millis(length - 10));
  EXPECT_TRUE(ends.empty());
  loop.Advance(Millis(100));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].first, id);
  EXPECT_GE(ends[0].second - start, length);
  center.StopPlaying();
  EXPECT_EQ(ends.size(), 1u);
  // The ended player is not used again: by now another one, with its own id, stands ready.
  EXPECT_NE(center.GetPlayerId(), id);
}

// A FIFO or a device chosen as a sound (the greeting, a ring) is refused at once by either family:
// the audio thread never waits in its open, so whatever asked for the sound goes on.
TEST_F(ProgramCenterTest, AFifoOrADeviceChosenAsASoundIsRefusedAtOnce) {
  audio::PhoneFamily family(*fake, dir.path());
  LindroCenter adapter(services);
  adapter.CreateDevices();
  // A copy, so that switching it to the sound card leaves the adapter centre's choice unchanged.
  // Both centres exist side by side and get the same files.
  AudioCenterServices cardServices = services;
  cardServices.useSoundCard = [] { return true; };
  fake->AddCard("PCH", "HDA Intel PCH");
  LindroCenter card(cardServices);
  card.CreateDevices();
  for (const Unending kind : {Unending::kFifo, Unending::kDevice}) {
    const std::filesystem::path file = dir / (kind == Unending::kFifo ? "fifo.wav" : "device.wav");
    ASSERT_TRUE(MakeUnending(file, kind));
    const std::wstring path = cp::ToWide(file.string(), cp::kUtf8);
    for (LindroCenter* center : {&adapter, &card}) {
      SCOPED_TRACE(file.filename().string() + (center == &card ? " on the sound card" : " on the adapter"));
      // Without a player PlayFile also returns -1, so this makes sure that the refusals below are
      // about the file.
      ASSERT_NE(center->GetPlayer(), nullptr);
      // Opening a FIFO for reading normally blocks until something opens it for writing, so a
      // wrong open would stall the whole run. The guard covers one file on one centre and names
      // the file.
      HangGuard guard("playing " + file.string());
      EXPECT_EQ(center->PlayFile(true, path), -1);
      EXPECT_FALSE(center->IsPlaying());
      EXPECT_EQ(center->GetSoundLength(path, 1000), -1);
    }
  }
}

TEST_F(ProgramCenterTest, LibraryThatDoesNotLoadIsToldOnceAndLeavesNoDevices) {
  auto boxes = std::make_shared<ScriptedBoxes>();
  SetMessageBoxPresenter(boxes);
  // Has to be set before the centre is made, because CreateDevices is what asks for the library.
  // The path does not exist, so every load fails.
  SetPhoneAudModuleLoader([] { return PhoneAudioLibrary::Load("/nonexistent/libPhoneAudCtrl-win6.so"); });
  {
    // The inner block destroys the centre before the loader and the presenter are reset, so it
    // never runs with the normal loader.
    LindroCenter center(services);
    center.CreateDevices();
    // The second attempt fails like the first but must stay silent; the single box counted at the
    // end proves it.
    center.CreateDevices();
    EXPECT_EQ(center.GetPlayer(), nullptr);
    EXPECT_EQ(center.PlayFile(true, cp::ToWide((DistDir() / "SysdefMusic" / "Dial.wav").string(), cp::kUtf8)), -1);
    EXPECT_FALSE(center.StartRecording(true, cp::ToWide((dir / "a.mp3").string(), cp::kUtf8)));
    EXPECT_EQ(center.GetRecordError(), kRecordDeviceNotReady);
    EXPECT_EQ(center.GetVolume(true), 0u);
    EXPECT_EQ(center.GetSoundLength(cp::ToWide((DistDir() / "SysdefMusic" / "Dial.wav").string(), cp::kUtf8), 1000), -1);
  }
  // Both replacements hold for the whole process, so they are undone before the assertion that
  // could leave the test early.
  SetPhoneAudModuleLoader(nullptr);
  SetMessageBoxPresenter(nullptr);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].caption, L"Error");
}

}  // namespace
}  // namespace lindro::test
