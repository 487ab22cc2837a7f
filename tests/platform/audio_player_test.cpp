// The player, the recorder and the mixer on the fake sound system: end notices, positions on the
// virtual clock, lost and busy devices, the silent output, capture into files and its failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "platform/audio/recorder.h"
#include "platform/audio/sound_file.h"
#include "tests/platform/audio_test_support.h"

namespace {

using namespace platform::audio;
using platform::msgwin::Millis;
namespace ta = lindro::test::audio;

// The three message numbers differ so that one window can take notices from players, recorders and
// mixers, and Ends can pick out the play ends.
constexpr std::uint32_t kPlayEnd = 0x0B12;
constexpr std::uint32_t kRecordError = 0x0B13;
constexpr std::uint32_t kMixerNotice = 0x0B11;

class PlayerTest : public ta::FakeAudioTest {
 protected:
  PlayerTest() : notices(loop) {
    fake->AddCard("Phone", "USB phone");
    ta::MakeTone(dir / "two.wav", 11025, 1, 2.0);
  }

  // The end notices so far as (play, why).
  std::vector<std::pair<std::uint64_t, PlayEnd>> Ends() const {
    // A play end carries the number that Play or Seek returned in wparam and the reason in lparam.
    std::vector<std::pair<std::uint64_t, PlayEnd>> out;
    for (const auto& n : notices.notices)
      if (n.message == kPlayEnd) out.emplace_back(n.wparam, static_cast<PlayEnd>(n.lparam));
    return out;
  }

  ta::NoticeWindow notices;
};

using EndList = std::vector<std::pair<std::uint64_t, PlayEnd>>;

TEST_F(PlayerTest, APlayEndsOnceAtItsEndOnTheVirtualClock) {
  SoundPlayer player(notices.port(), kPlayEnd);
  EXPECT_EQ(player.Open(dir / "two.wav"), 2000);
  EXPECT_EQ(player.PositionMs(), 0);
  const auto play = player.Play(0);
  ASSERT_NE(play, 0u);
  loop.Advance(Millis(500));
  EXPECT_EQ(player.PositionMs(), 500);
  EXPECT_TRUE(Ends().empty());
  // 500 + 1499 = 1999 ms, one short of the end, so the notice must come with the next single
  // millisecond and not before.
  loop.Advance(Millis(1499));
  EXPECT_TRUE(Ends().empty());
  loop.Advance(Millis(1));
  EXPECT_EQ(Ends(), (EndList{{play, PlayEnd::kEnded}}));
  EXPECT_EQ(notices.notices.back().atMs, 2000);
  EXPECT_EQ(player.PositionMs(), 2000);
  EXPECT_FALSE(player.IsPlaying());
  // Neither more time nor closing may add a second end to a play that has already ended.
  loop.Advance(Millis(5000));
  player.Close();
  loop.Pump();
  EXPECT_EQ(Ends().size(), 1u);
  // What the device got is the file.
  auto reader = SoundReader::Open(dir / "two.wav", nullptr);
  // 2.0 s at 11025 Hz in mono is 22050 samples.
  std::vector<std::int16_t> file(22050);
  ASSERT_EQ(reader->Read(file.data(), 22050), 22050u);
  ASSERT_EQ(fake->played().size(), 2u);  // the open's probe, then the play
  EXPECT_EQ(fake->played().back().samples, file);
}

// Given a level, the device gets the samples at it, and a change of the level reaches the sound
// still to come of a running play.
TEST_F(PlayerTest, ALevelScalesTheSamplesAndFollowsItsChanges) {
  // The test and the player share this atomic, so a store during a play reaches the player without
  // a call to it.
  auto level = std::make_shared<std::atomic<std::uint32_t>>(SoundPlayer::kFullLevel / 2);
  SoundPlayer::Options options;
  options.level = level;
  SoundPlayer player(notices.port(), kPlayEnd, options);
  ASSERT_EQ(player.Open(dir / "two.wav"), 2000);
  ASSERT_NE(player.Play(0), 0u);
  loop.Advance(Millis(1000));
  level->store(0);
  loop.Advance(Millis(1000));
  ASSERT_EQ(Ends().size(), 1u);
  auto reader = SoundReader::Open(dir / "two.wav", nullptr);
  std::vector<std::int16_t> file(22050);
  ASSERT_EQ(reader->Read(file.data(), 22050), 22050u);
  const std::vector<std::int16_t>& played = fake->played().back().samples;
  ASSERT_EQ(played.size(), file.size());
  // What the stream had taken when the level changed is at half; the end is silent.
  size_t halved = 0, silent = 0, louder = 0;
  for (size_t i = 0; i < file.size(); ++i) {
    // A sample of 1000 becomes 1000 * 32767 / 65535 = 499, as the division cuts toward zero.
    // Samples that are zero in the file are left out, since they would match both the halved and
    // the silent case.
    halved += file[i] != 0 && played[i] == static_cast<std::int16_t>(std::int64_t{file[i]} * 32767 / 65535);
    silent += file[i] != 0 && played[i] == 0;
    louder += std::abs(played[i]) > std::abs(file[i]);
  }
  // The change comes at 1000 ms, near sample 11025, but the stream may have taken sound ahead of
  // the clock at the old level. The limits of 5000 leave room for that and do not fix the exact
  // switching point.
  EXPECT_GT(halved, 5000u);
  EXPECT_GT(silent, 5000u);
  EXPECT_EQ(louder, 0u);
  EXPECT_EQ(played.back(), 0);
}

TEST_F(PlayerTest, EveryPlayRequestGetsExactlyOneEndWhateverEndsIt) {
  SoundPlayer player(notices.port(), kPlayEnd);
  ASSERT_EQ(player.Open(dir / "two.wav"), 2000);
  const auto first = player.Play(0);
  loop.Advance(Millis(300));
  // Seek starts a new play with its own number, so the first one ends as superseded.
  const auto second = player.Seek(1000);  // supersedes the first
  loop.Advance(Millis(200));
  // The position counts in the file, not from the start of the play: 1000 + 200 = 1200.
  EXPECT_EQ(player.PositionMs(), 1200);
  // Plays from 100 towards 400; stopped after 100 ms, it leaves the position at 200.
  const auto third = player.Play(100, 400);
  loop.Advance(Millis(100));
  player.Stop();
  EXPECT_EQ(player.PositionMs(), 200);
  player.Stop();  // nothing plays: no notice
  const auto fourth = player.Play(1500);
  loop.Advance(Millis(100));
  player.Close();
  // Longer than the 400 ms the fourth play had left, so a late kEnded after Close would be seen.
  loop.Advance(Millis(3000));
  EXPECT_EQ(Ends(), (EndList{{first, PlayEnd::kSuperseded},
                          {second, PlayEnd::kSuperseded},
                          {third, PlayEnd::kStopped},
                          {fourth, PlayEnd::kClosed}}));
  EXPECT_EQ(player.PositionMs(), -1);
  EXPECT_EQ(player.Play(0), 0u);  // nothing open
}

TEST_F(PlayerTest, APlayToAPositionEndsThereAndDestructionClosesARunningPlay) {
  std::uint64_t play;
  {
    SoundPlayer player(notices.port(), kPlayEnd);
    ASSERT_EQ(player.Open(dir / "two.wav"), 2000);
    // From 200 to 700 is 500 ms of sound, so the notice is stamped 500 on the clock while the
    // position in the file reads 700.
    player.Play(200, 700);
    loop.Advance(Millis(500));
    EXPECT_EQ(Ends().size(), 1u);
    EXPECT_EQ(notices.notices.back().atMs, 500);
    EXPECT_EQ(player.PositionMs(), 700);
    play = player.Play(0);
  }
  // The destructor's notice is still waiting in the loop; it can be delivered because the window
  // belongs to the fixture and outlives the player.
  loop.Pump();
  ASSERT_EQ(Ends().size(), 2u);
  EXPECT_EQ(Ends().back(), std::make_pair(play, PlayEnd::kClosed));
}

TEST_F(PlayerTest, AudioEndsAndWindowTimersComeInTheOrderOfTheirTimes) {
  std::vector<std::string> order;
  // Timers and play ends go to the same window, so the list shows the order in which the loop
  // delivered them.
  platform::msgwin::MessageWindow timers(loop.loop(), [&](auto message, auto wparam, auto) {
    if (message == platform::msgwin::kTimerMessage) order.push_back("timer " + std::to_string(wparam));
    if (message == kPlayEnd) order.push_back("end");
    return platform::msgwin::LResult{0};
  });
  SoundPlayer player(timers.port(), kPlayEnd);
  ASSERT_EQ(player.Open(dir / "two.wav"), 2000);
  // Starting at 1000 of 2000 ms, the play ends at clock time 1000, between timer 1 at 999 and
  // timer 2 at 999 + 2 = 1001.
  player.Play(1000);
  timers.SetTimer(1, 999);
  loop.Advance(Millis(999));
  timers.KillTimer(1);
  timers.SetTimer(2, 2);
  // One step crosses both 1000 and 1001, so the loop has to order the end and the timer by their
  // times within a single advance.
  loop.Advance(Millis(2));
  EXPECT_EQ(order, (std::vector<std::string>{"timer 1", "end", "timer 2"}));
}

TEST_F(PlayerTest, ALostDeviceEndsThePlay) {
  SoundPlayer player(notices.port(), kPlayEnd);
  ASSERT_EQ(player.Open(dir / "two.wav"), 2000);
  fake->LoseDeviceAfterMs(300);
  const auto play = player.Play(0);
  // Runs past the file's normal end at 2000 ms, to show that the lost play does not also report
  // kEnded.
  loop.Advance(Millis(2500));
  EXPECT_EQ(Ends(), (EndList{{play, PlayEnd::kDeviceLost}}));
  EXPECT_EQ(notices.notices.back().atMs, 300);
  EXPECT_EQ(player.PositionMs(), 300);
}

TEST_F(PlayerTest, OpenErrors) {
  SoundPlayer player(notices.port(), kPlayEnd);
  AudioError error;
  EXPECT_EQ(player.Open(dir / "missing.wav", &error), -1);
  EXPECT_EQ(error, AudioError::kNotFound);
  lindro::test::WriteFileBytes(dir / "text.wav", "plain words, no sound");
  EXPECT_EQ(player.Open(dir / "text.wav", &error), -1);
  EXPECT_EQ(error, AudioError::kUnreadable);
  // Open already tries the device, so a busy one is reported here and not first at Play.
  fake->SetBusy(true);
  EXPECT_EQ(player.Open(dir / "two.wav", &error), -1);
  EXPECT_EQ(error, AudioError::kBusy);
  fake->SetBusy(false);
  ASSERT_EQ(player.Open(dir / "two.wav", &error), 2000);
  EXPECT_EQ(player.Open(dir / "two.wav", &error), -1);  // one file at a time
  EXPECT_EQ(error, AudioError::kBusy);
  // The device taken between open and play: that play ends at once.
  fake->SetBusy(true);
  // A play that cannot start still gets a number, and its failure is told twice: through the error
  // value at once and as a kFailed notice once the loop is pumped.
  const auto play = player.Play(0, -1, &error);
  EXPECT_EQ(error, AudioError::kBusy);
  loop.Pump();
  EXPECT_EQ(Ends(), (EndList{{play, PlayEnd::kFailed}}));
  // A busy device is an error and does not lead to the silent output, so nothing was logged.
  EXPECT_TRUE(log.empty());
}

TEST_F(PlayerTest, WithoutADeviceItPlaysSilentlyOrSaysSo) {
  fake->RemoveCard("Phone");
  {
    // The false turns the silent output off, so a missing device makes Open fail instead of
    // playing into nothing.
    SoundPlayer strict(notices.port(), kPlayEnd, {kDefaultDevice, false, {}});
    AudioError error;
    EXPECT_EQ(strict.Open(dir / "two.wav", &error), -1);
    EXPECT_EQ(error, AudioError::kNoDevice);
  }
  SoundPlayer player(notices.port(), kPlayEnd);
  ASSERT_EQ(player.Open(dir / "two.wav"), 2000);
  EXPECT_TRUE(player.silent());
  const auto play = player.Play(500);
  // The silent output keeps the same clock: 500 + 1000 = 1500 in the file. The next 600 ms pass
  // the end, which falls at clock time 1500.
  loop.Advance(Millis(1000));
  EXPECT_EQ(player.PositionMs(), 1500);
  loop.Advance(Millis(600));
  EXPECT_EQ(Ends(), (EndList{{play, PlayEnd::kEnded}}));
  EXPECT_EQ(notices.notices.back().atMs, 1500);
  SoundPlayer another(notices.port(), kPlayEnd);
  ASSERT_EQ(another.Open(dir / "two.wav"), 2000);
  // Two players went silent but one line was logged. The fixture's constructor resets that memory,
  // so the count does not depend on tests run earlier.
  EXPECT_EQ(log.size(), 1u);  // once per run
}

// ---- recorder ----

class RecorderTest : public PlayerTest {};

TEST_F(RecorderTest, ThreeSecondsOfAToneDecodeToThreeSeconds) {
  fake->SetInput({FakeBackend::Input::Kind::kTone, 440, 0.5, {}});
  SoundRecorder recorder(notices.port(), kRecordError);
  const auto path = dir / "call.mp3";
  ASSERT_EQ(recorder.Start(kDefaultDevice, path), AudioError::kNone);
  EXPECT_TRUE(recorder.IsRecording());
  loop.Advance(Millis(3000));
  // Stop ends the capture but keeps the file held; Finish completes it and gives the final result.
  recorder.Stop();
  EXPECT_EQ(recorder.RecordedMs(), 3000);
  EXPECT_EQ(recorder.Finish(), AudioError::kNone);
  EXPECT_FALSE(recorder.IsHeld());
  const ta::Decoded ref = ta::LameDecode(path);
  EXPECT_EQ(ref.rate, 11025);
  EXPECT_EQ(ref.channels, 1);
  // The tolerance is one MP3 frame: 576 samples at 11025 Hz, about 52 ms.
  EXPECT_NEAR(ref.seconds(), 3.0, 576.0 / 11025);
  EXPECT_NEAR(double(SoundLengthMs(path)), 3000, 53);
}

TEST_F(RecorderTest, AWavRecordingHoldsWhatTheDeviceHeard) {
  ta::MakeTone(dir / "voice.wav", 16000, 1, 1.0);
  fake->SetInput({FakeBackend::Input::Kind::kFile, 0, 0, dir / "voice.wav"});
  SoundRecorder recorder(notices.port(), kRecordError);
  // The recording format equals that of the input file, so the samples can be compared one for one
  // without a change of rate.
  ASSERT_EQ(recorder.Start("plughw:CARD=Phone", dir / "out.wav", {16000, 1}), AudioError::kNone);
  loop.Advance(Millis(1500));
  // Finish is called without Stop, so it also has to end the running capture.
  ASSERT_EQ(recorder.Finish(), AudioError::kNone);
  EXPECT_EQ(ta::ReferenceNumbers({"wav", (dir / "out.wav").string()}), (std::vector<long>{24000, 16000, 1, 2}));
  auto heard = SoundReader::Open(dir / "out.wav", nullptr), said = SoundReader::Open(dir / "voice.wav", nullptr);
  std::vector<std::int16_t> a(24000), b(16000);
  ASSERT_EQ(heard->Read(a.data(), 24000), 24000u);
  ASSERT_EQ(said->Read(b.data(), 16000), 16000u);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin()));
  // 1500 ms at 16000 Hz is 24000 samples, but the input holds 16000; the device delivers silence
  // for the remaining 8000.
  EXPECT_TRUE(std::all_of(a.begin() + 16000, a.end(), [](std::int16_t s) { return s == 0; }));
}

TEST_F(RecorderTest, StartErrorsAreValues) {
  SoundRecorder recorder(notices.port(), kRecordError);
  EXPECT_EQ(recorder.Start(kDefaultDevice, ""), AudioError::kBadArgument);
  EXPECT_EQ(recorder.Start("plughw:CARD=Other", dir / "a.mp3"), AudioError::kNoDevice);
  // The device is tried before the file is created, so a wrong device leaves no empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.mp3"));
  fake->SetBusy(true);
  EXPECT_EQ(recorder.Start(kDefaultDevice, dir / "a.mp3"), AudioError::kBusy);
  fake->SetBusy(false);
  EXPECT_EQ(recorder.Start(kDefaultDevice, dir / "no/folder/a.mp3"), AudioError::kCannotCreate);
  // The fault stays set until it is replaced by kNone, which is why it is cleared before the start
  // that must succeed.
  fake->FailCreate(AudioError::kDiskFull);
  EXPECT_EQ(recorder.Start(kDefaultDevice, dir / "a.mp3"), AudioError::kDiskFull);
  fake->FailCreate(AudioError::kNone);
  ASSERT_EQ(recorder.Start(kDefaultDevice, dir / "a.mp3"), AudioError::kNone);
  EXPECT_EQ(recorder.Start(kDefaultDevice, dir / "b.mp3"), AudioError::kBusy);
  recorder.Stop();
  EXPECT_EQ(recorder.Start(kDefaultDevice, dir / "b.mp3"), AudioError::kBusy);  // held until finished
  EXPECT_EQ(recorder.Finish(), AudioError::kNone);
  fake->RemoveCard("Phone");
  EXPECT_EQ(recorder.Start(kDefaultDevice, dir / "c.mp3"), AudioError::kNoDevice);
  // Errors that Start returns are not posted as notices as well.
  EXPECT_TRUE(notices.notices.empty());
}

TEST_F(RecorderTest, FailuresWhileCapturingStopItAndKeepWhatWasWritten) {
  fake->SetInput({FakeBackend::Input::Kind::kTone, 300, 0.5, {}});
  struct Case {
    const char* name;
    AudioError expected;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"write error", AudioError::kCannotWrite, [&] { fake->FailWritesAfter(8000, AudioError::kCannotWrite); }},
      {"disk full", AudioError::kDiskFull, [&] { fake->FailWritesAfter(8000, AudioError::kDiskFull); }},
      {"device lost", AudioError::kDeviceLost, [&] { fake->LoseDeviceAfterMs(2000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake and the window are shared by all cases, so old notices and faults are cleared
    // before the next fault is arranged. Otherwise an earlier write limit could strike before the
    // device is lost.
    notices.notices.clear();
    fake->FailWritesAfter(std::nullopt);
    fake->LoseDeviceAfterMs(std::nullopt);
    c.arrange();
    SoundRecorder recorder(notices.port(), kRecordError);
    const auto path = dir / (std::string(c.name) + ".mp3");
    ASSERT_EQ(recorder.Start(kDefaultDevice, path), AudioError::kNone);
    // The faults strike at about 2 s; the 3 s that follow would bring out a second notice or a
    // recording that went on.
    loop.Advance(Millis(5000));
    EXPECT_FALSE(recorder.IsRecording());
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(static_cast<AudioError>(notices.notices[0].wparam), c.expected);
    // Finish repeats the error from the notice, yet still closes the file so that it can be
    // decoded up to the failure.
    EXPECT_EQ(recorder.Finish(), c.expected);
    // About two seconds got into the file before the failure (8000 bytes at 32 kbit/s).
    const ta::Decoded ref = ta::LameDecode(path);
    EXPECT_NEAR(ref.seconds(), 2.0, 0.25);
  }
}

// ---- mixer ----

TEST_F(PlayerTest, TheMixerSetsReadsAndTellsOfChangesFromElsewhere) {
  // Master has a playback side with the range 0 to 100, and Mic a capture side from 0 to 31.
  // Asking Master for a capture volume therefore yields nothing below.
  MixerElement master{"Master", 0, true, true, false, false, 0, 100, 0, 0};
  MixerElement mic{"Mic", 0, false, false, true, true, 0, 31, 0, 31};
  fake->AddElement("Phone", master);
  fake->AddElement("Phone", mic);
  AudioError error;
  // The 7 is handed back as the lparam of each change notice, which tells the receiver which mixer
  // it is about.
  auto mixer = fake->OpenMixer("Phone", {notices.port(), kMixerNotice, 7}, &error);
  ASSERT_TRUE(mixer);
  EXPECT_FALSE(fake->OpenMixer("Nope", {}, &error));
  EXPECT_EQ(error, AudioError::kNoDevice);
  ASSERT_EQ(mixer->Elements().size(), 2u);
  EXPECT_EQ(mixer->Elements()[1].captureMax, 31);
  EXPECT_TRUE(mixer->SetVolume("Master", Direction::kPlayback, 250));
  EXPECT_EQ(mixer->GetVolume("Master", Direction::kPlayback), 100);  // clamped
  EXPECT_TRUE(mixer->SetVolume("Master", Direction::kPlayback, 40));
  EXPECT_EQ(mixer->GetVolume("Master", Direction::kPlayback), 40);
  EXPECT_FALSE(mixer->GetVolume("Master", Direction::kCapture));
  EXPECT_FALSE(mixer->SetVolume("Nothing", Direction::kPlayback, 1));
  EXPECT_EQ(mixer->GetSwitch("Mic", Direction::kCapture), true);
  EXPECT_TRUE(mixer->SetSwitch("Mic", Direction::kCapture, false));
  EXPECT_EQ(mixer->GetSwitch("Mic", Direction::kCapture), false);
  loop.Pump();
  EXPECT_EQ(notices.notices.size(), 2u);  // 40 (100 was already the value) and the switch
  fake->ChangeVolumeElsewhere("Phone", "Mic", Direction::kCapture, 12);
  loop.Pump();
  ASSERT_EQ(notices.notices.size(), 3u);
  EXPECT_EQ(notices.notices.back().wparam, std::uintptr_t(StreamNotice::kMixerChanged));
  EXPECT_EQ(notices.notices.back().lparam, 7);
  EXPECT_EQ(mixer->GetVolume("Mic", Direction::kCapture), 12);
  mixer.reset();
  // With the mixer destroyed, a change on the card must no longer post, so the count stays at 3.
  fake->ChangeVolumeElsewhere("Phone", "Mic", Direction::kCapture, 13);
  loop.Pump();
  EXPECT_EQ(notices.notices.size(), 3u);
}

}  // namespace
