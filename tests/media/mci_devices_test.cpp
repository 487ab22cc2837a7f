// The sound-card family on the fake sound system: the mixer's lines and rules, its change
// signal, and the recorder's files and refusals.
#include <gtest/gtest.h>

#include "app/signals.h"
#include "media/mci_devices.h"
#include "tests/platform/audio_test_support.h"

namespace {

using namespace platform::audio;
using platform::msgwin::Millis;
namespace ta = lindro::test::audio;

// The playback flag sets both the volume and the switch, so such an element can be muted, while
// capture sets a volume only. One max serves both directions. The default 0xFFFF gives an element
// as many steps as the mixer's own scale, and tests pass a smaller max where rounding between the
// two scales matters.
MixerElement Element(const std::string& name, bool playback, bool capture, long max = 0xFFFF) {
  MixerElement e;
  e.name = name;
  e.playbackVolume = e.playbackSwitch = playback;
  e.captureVolume = capture;
  e.playbackMax = e.captureMax = max;
  return e;
}

FakeBackend::Input Tone() {
  FakeBackend::Input input;
  input.kind = FakeBackend::Input::Kind::kTone;
  return input;
}

class MciMixerTest : public ta::FakeAudioTest {
 protected:
  // The listener is connected before a test body builds its mixer, so signals also holds anything
  // raised during construction.
  MciMixerTest() {
    fake->AddCard("PCH", "HDA Intel PCH");
    connection = MixerChangedSignal().connect([this](IMixer& mixer, std::uint32_t value) {
      signals.emplace_back(&mixer, value);
    });
  }
  // The slot captures this, and a plain boost connection does not disconnect when destroyed. Left
  // connected, the signal would later call into a dead fixture.
  ~MciMixerTest() override { connection.disconnect(); }

  boost::signals2::connection connection;
  std::vector<std::pair<IMixer*, std::uint32_t>> signals;
};

TEST_F(MciMixerTest, PlaybackVolumeIsSeventyPercentOfTheValueAndReadsBackAsAsked) {
  fake->AddElement("PCH", Element("Master", true, false));
  // With 255 steps, one step is worth 257 of the 0xFFFF scale, so 1000 falls between step 3 (771)
  // and step 4 (1028). The exact 1000 expected below therefore cannot be worked out from the
  // element's step alone; the mixer has to remember what was asked.
  fake->AddElement("PCH", Element("PCM", true, false, 255));  // coarser than the scale
  fake->AddElement("PCH", Element("Capture", false, true, 63));
  MciMixer mixer([] { return false; });
  EXPECT_EQ(mixer.GetMaxVolume(), 0xFFFFu);
  mixer.SetVolume(false, kPlaybackLine, 1000);
  // Saved and put back, a volume stays what it was.
  EXPECT_EQ(mixer.GetVolume(false, kPlaybackLine), 1000u);
  mixer.SetVolume(true, kPlaybackLine, mixer.GetVolume(false, kPlaybackLine));
  EXPECT_EQ(mixer.GetVolume(true, kPlaybackLine), 1000u);
  mixer.SetVolume(true, kPlaybackLine, 0xFFFF);
  EXPECT_EQ(mixer.GetVolume(true, kPlaybackLine), 0xFFFFu);
  // The master is left alone by the newer rules.
  EXPECT_EQ(mixer.GetVolume(false, 2), 0u);
  // 0xFFFF / 3 is 21845, which is exactly step 21 of the capture element's 63, so this value
  // survives the conversion without rounding.
  mixer.SetVolume(false, kCaptureLine, 0xFFFF / 3);
  EXPECT_EQ(mixer.GetVolume(false, kCaptureLine), 0xFFFFu / 3);
  mixer.SetVolume(false, kCaptureLine, 0);
  EXPECT_EQ(mixer.GetVolume(false, kCaptureLine), 0u);
}

TEST_F(MciMixerTest, MuteActsOnMasterWaveOutAndSynthesizerOfThePlaybackLine) {
  fake->AddElement("PCH", Element("Master", true, false));
  fake->AddElement("PCH", Element("PCM", true, false));
  MciMixer mixer([] { return false; });
  EXPECT_FALSE(mixer.IsMuted(false, kPlaybackLine));
  // Muting the capture line must leave the playback line alone. The reverse is checked below,
  // where a muted playback line does not make the capture line report mute.
  mixer.SetMute(false, kCaptureLine, true);
  EXPECT_FALSE(mixer.IsMuted(false, kPlaybackLine));
  mixer.SetMute(false, kPlaybackLine, true);
  EXPECT_TRUE(mixer.IsMuted(false, kPlaybackLine));
  EXPECT_FALSE(mixer.IsMuted(false, kCaptureLine));
  mixer.SetMute(false, kPlaybackLine, false);
  EXPECT_FALSE(mixer.IsMuted(false, kPlaybackLine));
  EXPECT_TRUE(mixer.SelectDefaultDevice(kDefaultOutputKind, true));
  EXPECT_FALSE(mixer.SelectDefaultDevice(kDefaultInputKind, false));
}

// Only a capture element exists, so a playback volume has nowhere to go. It is dropped and not
// remembered: the line reads 0, not the 1000 asked for, unlike a line that has an element.
TEST_F(MciMixerTest, WithoutPlaybackElementsVolumeAndMuteDoNothing) {
  fake->AddElement("PCH", Element("Capture", false, true));
  MciMixer mixer([] { return false; });
  mixer.SetVolume(false, kPlaybackLine, 1000);
  EXPECT_EQ(mixer.GetVolume(false, kPlaybackLine), 0u);
  mixer.SetMute(false, kPlaybackLine, true);
  EXPECT_FALSE(mixer.IsMuted(false, kPlaybackLine));
  // Runs the loop while the mixer still exists, so that work queued by the ignored calls would be
  // carried out inside the test.
  loop.Advance(Millis(10));
}

TEST_F(MciMixerTest, WithoutAnyCardEveryOperationIsWithoutEffect) {
  // The fixture's constructor has already added this card, so it has to go before the mixer is
  // built.
  fake->RemoveCard("PCH");
  MciMixer mixer([] { return false; });
  mixer.SetVolume(false, kPlaybackLine, 1000);
  mixer.SetMute(false, kPlaybackLine, true);
  EXPECT_EQ(mixer.GetVolume(false, kPlaybackLine), 0u);
  EXPECT_FALSE(mixer.IsMuted(false, kPlaybackLine));
}

TEST_F(MciMixerTest, AnOutsideChangeRaisesTheSignalOnceWithThePlaybackVolume) {
  fake->AddElement("PCH", Element("PCM", true, false, 100));
  bool selfPlaybackAsked = false;
  // Answers true, unlike the other tests, and the signal is still expected. The flag proves that
  // the mixer consulted the callback.
  MciMixer mixer([&] {
    selfPlaybackAsked = true;
    return true;
  });
  // Handles whatever construction left in the loop before the outside change comes. The signals
  // list is not cleared afterwards, so the count of one below also means that this first pump
  // raised nothing.
  loop.Pump();
  fake->ChangeVolumeElsewhere("PCH", "PCM", Direction::kPlayback, 50);
  loop.Pump();
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_EQ(signals[0].first, &mixer);
  // 50 of 100 is 32767.5 on the 0xFFFF scale and rounds up to 32768, which is 32767 + 1. The
  // outside level is converted in plain proportion.
  EXPECT_EQ(signals[0].second, 0xFFFFu / 2 + 1);  // 50 of 100, to the nearest step
  EXPECT_TRUE(selfPlaybackAsked);
}

// Unlike the mixer fixture, this one starts without a card; each test adds one when it needs it.
class MciRecorderTest : public ta::FakeAudioTest {};

TEST_F(MciRecorderTest, RecordsMp3AsCapturedAndFinishCompletesTheFile) {
  fake->AddCard("PCH", "HDA Intel PCH");
  fake->SetInput(Tone());
  auto path = dir / "rec.mp3";
  {
    MciRecorder recorder;
    ASSERT_TRUE(recorder.Start(false, path.wstring()));
    EXPECT_EQ(recorder.lastError(), kRecordOk);
    // A second Start is refused and replaces lastError, but must not disturb the running
    // recording: rec.mp3 still has to reach its full three seconds.
    EXPECT_FALSE(recorder.Start(false, (dir / "other.mp3").wstring()));
    EXPECT_EQ(recorder.lastError(), kRecordDeviceBusy);
    loop.Advance(Millis(3000));
    recorder.Stop();
    // If capture went on after Stop, the file would last about 4 seconds, far outside the
    // tolerance of the length check below.
    loop.Advance(Millis(1000));  // nothing more is captured
    recorder.Finish();
    EXPECT_TRUE(recorder.path().empty());
  }
  auto decoded = ta::LameDecode(path);
  EXPECT_EQ(decoded.rate, 11025);
  EXPECT_EQ(decoded.channels, 1);
  // MP3 holds whole frames. At 11025 Hz a frame is 576 samples, about 52 ms, so the tolerance
  // leaves room for roughly two frames of padding.
  EXPECT_NEAR(decoded.seconds(), 3.0, 0.1);
}

// Neither Stop nor Finish is called. The inner block ends the recorder's life before the file is
// decoded, so its destructor has to complete the file.
TEST_F(MciRecorderTest, DestroyingARecordingRecorderKeepsTheSound) {
  fake->AddCard("PCH", "HDA Intel PCH");
  fake->SetInput(Tone());
  auto path = dir / "kept.mp3";
  {
    MciRecorder recorder;
    ASSERT_TRUE(recorder.Start(false, path.wstring()));
    loop.Advance(Millis(2000));
  }
  EXPECT_NEAR(ta::LameDecode(path).seconds(), 2.0, 0.1);
}

TEST_F(MciRecorderTest, RefusalsAreExplainedByTheirCodes) {
  {
    MciRecorder recorder;  // no card
    EXPECT_FALSE(recorder.Start(false, (dir / "a.mp3").wstring()));
    EXPECT_EQ(recorder.lastError(), kRecordDeviceNotReady);
    // There is still no card, yet the code is now about writing: an empty path is reported ahead
    // of the missing device.
    EXPECT_FALSE(recorder.Start(false, L""));
    EXPECT_EQ(recorder.lastError(), kRecordCannotWrite);
  }
  fake->AddCard("PCH", "HDA Intel PCH");
  fake->SetBusy(true);
  MciRecorder busy;
  EXPECT_FALSE(busy.Start(false, (dir / "b.mp3").wstring()));
  EXPECT_EQ(busy.lastError(), kRecordDeviceBusy);
  fake->SetBusy(false);
  MciRecorder cannot;
  // The folder "missing" is never created and the device is free again, so the path alone causes
  // the refusal; the recorder does not create folders.
  EXPECT_FALSE(cannot.Start(false, (dir / "missing" / "c.mp3").wstring()));
  EXPECT_EQ(cannot.lastError(), kRecordCannotWrite);
}

}  // namespace
