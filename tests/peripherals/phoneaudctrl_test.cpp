// The audio-control library's core on the fake sound system and the loop's virtual clock: plays
// end once after their length, recordings are real MP3, the adapter's card is found by name or by
// PhoneAudCtrl.ini, volume and mute follow the card's mixer; and the built library as the program
// loads it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>

#include "audio_control.h"
#include "platform/audio/sound_file.h"
#include "tests/platform/audio_test_support.h"

namespace {

using namespace platform::audio;
using platform::msgwin::Millis;
namespace ta = lindro::test::audio;

// The core's entry points, as the program binds them.
struct Api {
  // The macro builds the lookup string, the PFN_ type and the field from one name, so a misspelt
  // entry cannot bind to the wrong field. Nothing is checked here: a name the finder does not know
  // leaves whatever it returned, so a test that needs an entry asserts it before calling.
  explicit Api(const std::function<void*(const char*)>& find) {
#define TAKE(name) name = reinterpret_cast<PFN_##name>(find(#name))
    TAKE(InitPhoneAudModule);
    TAKE(SetAudMessageHandle);
    TAKE(UninitPhoneAudModule);
    TAKE(GetPhoneVolume);
    TAKE(SetPhoneVolume);
    TAKE(GetPhoneMute);
    TAKE(MutePhone);
    TAKE(GetVolumeMax);
    TAKE(PhoneOpenSoundFile);
    TAKE(PhonePlaySoundFile);
    TAKE(GetCurPos);
    TAKE(SetCurPos);
    TAKE(GetDuration);
    TAKE(PhoneRecordFile);
    TAKE(PhoneStopPlay);
    TAKE(PhoneStopRecord);
    TAKE(PhoneSetDeviceProp);
    TAKE(PhoneAudioCat);
    TAKE(PhoneSetCurInputDevice);
    TAKE(PhoneSetCurOutputDevice);
    TAKE(PhoneSetDefaultInputDevice);
    TAKE(PhoneSetDefaultOutputDevice);
#undef TAKE
  }
  PFN_InitPhoneAudModule InitPhoneAudModule;
  PFN_SetAudMessageHandle SetAudMessageHandle;
  PFN_UninitPhoneAudModule UninitPhoneAudModule;
  PFN_GetPhoneVolume GetPhoneVolume;
  PFN_SetPhoneVolume SetPhoneVolume;
  PFN_GetPhoneMute GetPhoneMute;
  PFN_MutePhone MutePhone;
  PFN_GetVolumeMax GetVolumeMax;
  PFN_PhoneOpenSoundFile PhoneOpenSoundFile;
  PFN_PhonePlaySoundFile PhonePlaySoundFile;
  PFN_GetCurPos GetCurPos;
  PFN_SetCurPos SetCurPos;
  PFN_GetDuration GetDuration;
  PFN_PhoneRecordFile PhoneRecordFile;
  PFN_PhoneStopPlay PhoneStopPlay;
  PFN_PhoneStopRecord PhoneStopRecord;
  PFN_PhoneSetDeviceProp PhoneSetDeviceProp;
  PFN_PhoneAudioCat PhoneAudioCat;
  PFN_PhoneSetCurInputDevice PhoneSetCurInputDevice;
  PFN_PhoneSetCurOutputDevice PhoneSetCurOutputDevice;
  PFN_PhoneSetDefaultInputDevice PhoneSetDefaultInputDevice;
  PFN_PhoneSetDefaultOutputDevice PhoneSetDefaultOutputDevice;
};

class AudioControlTest : public ta::FakeAudioTest {
 protected:
  // The configuration folder is set before a test body runs, so a file written to dir under
  // kConfigFileName is the one the library reads.
  AudioControlTest() : api(&phoneaudctrl::FindEntryPoint), notices(loop) {
    phoneaudctrl::SetConfigFolder(dir.path());
  }
  // The module is shut down while the notice window still exists, because members are destroyed
  // only after this body. Sounds a test left open may still hold that window's port.
  ~AudioControlTest() override { api.UninitPhoneAudModule(); }

  // Brings the module up as the tests expect it, with device 0, the adapter, chosen both ways;
  // device 1 is the computer's own output. Nothing here asserts that a card exists, so tests may
  // call it with none and look at the errors later.
  void Init() {
    api.InitPhoneAudModule(0);
    api.PhoneSetDeviceProp(L"HOLTEK USB PHONE");
    api.PhoneSetCurOutputDevice(0);
    api.PhoneSetCurInputDevice(0);
  }

  // Does not pump the loop, so a caller advances or pumps first or it sees only what has already
  // arrived. The copy stays valid after notices is cleared.
  std::vector<ta::Notice> Of(std::uint32_t message) const {
    std::vector<ta::Notice> out;
    for (const auto& n : notices.notices)
      if (n.message == message) out.push_back(n);
    return out;
  }

  Api api;
  ta::NoticeWindow notices;
};

// The maximum is the card's own scale, while the library speaks in 0 to 0xFFFF. A maximum of 100
// therefore brings rounding into a test, and one of 0xFFFF lets values come back exactly.
MixerElement Playback(const std::string& name, long max) {
  MixerElement e;
  e.name = name;
  e.playbackVolume = e.playbackSwitch = true;
  e.playbackMax = max;
  return e;
}

FakeBackend::Input Tone() {
  FakeBackend::Input input;
  input.kind = FakeBackend::Input::Kind::kTone;
  return input;
}

// A jump in the middle of a play must move its end and not add a second one, and the sound stays
// open after its end until it is stopped.
TEST_F(AudioControlTest, APlayEndsWithOneMessageAfterTheFilesLength) {
  fake->AddCard("Phone", "Holtek USB Phone");
  ta::MakeTone(dir / "tone.wav", 11025, 1, 1.5);
  // Run for the MP3 it writes, which is opened below; this step reports no numbers, hence the
  // empty result.
  ASSERT_EQ(ta::ReferenceNumbers({"lame24", (dir / "tone.wav").string(), (dir / "tone.mp3").string()}).size(), 0u);
  Init();
  // Starts at a value the checks never expect, so the zero asserted below must have been written
  // by the library.
  int error = -9;
  int sound = api.PhoneOpenSoundFile((dir / "tone.mp3").wstring().c_str(), 0, &error, notices.port());
  ASSERT_EQ(error, 0);
  ASSERT_NE(sound, 0);
  std::int64_t length = 0;
  api.GetDuration(sound, &length);
  EXPECT_NEAR(length, 1500, 100);  // the encoder pads the last frame
  EXPECT_EQ(api.PhonePlaySoundFile(sound), 0);
  loop.Advance(Millis(500));
  api.SetCurPos(sound, 200);  // moves the play; still one end
  std::int64_t position = 0;
  EXPECT_EQ(api.GetCurPos(sound, &position), 0);
  EXPECT_EQ(position, 200);
  // For a length of 1500 this is 1295 ms, which brings the play from 200 to 1495, five short of
  // its end; the next 10 ms carry it past. An end still timed from before the jump would have come
  // 1000 ms after it and shows up here.
  loop.Advance(Millis(length - 200 - 5));
  EXPECT_TRUE(Of(PHONEAUD_PLAY_END_MESSAGE).empty());
  loop.Advance(Millis(10));
  ASSERT_EQ(Of(PHONEAUD_PLAY_END_MESSAGE).size(), 1u);
  loop.Advance(Millis(3000));
  EXPECT_EQ(Of(PHONEAUD_PLAY_END_MESSAGE).size(), 1u);
  EXPECT_EQ(fake->played().back().device, PlugDeviceForCard("Phone"));
  // The first stop succeeds although the play is over, since reaching the end does not close the
  // sound. The second finds the number no longer in use.
  EXPECT_EQ(api.PhoneStopPlay(sound), 0);
  EXPECT_EQ(api.PhoneStopPlay(sound), -1);
}

TEST_F(AudioControlTest, ARecordingIsAnMp3OfItsLength) {
  fake->AddCard("Phone", "Holtek USB Phone");
  fake->SetInput(Tone());
  Init();
  int error = -9;
  int recording = api.PhoneRecordFile((dir / "rec.mp3").wstring().c_str(), 11025, 1, 0, &error);
  ASSERT_EQ(error, 0);
  // The recorder runs on the virtual clock, so this one step stands for three seconds of input.
  loop.Advance(Millis(3000));
  EXPECT_EQ(api.PhoneStopRecord(recording), 0);
  auto decoded = ta::LameDecode(dir / "rec.mp3");
  EXPECT_EQ(decoded.rate, 11025);
  EXPECT_EQ(decoded.channels, 1);
  // An MP3 holds whole frames, at this rate 576 samples or about 52 ms each, so the length cannot
  // match exactly.
  EXPECT_NEAR(decoded.seconds(), 3.0, 0.1);
  // Errors: a second recorder on a busy device, a file that cannot be created.
  fake->SetBusy(true);
  api.PhoneRecordFile((dir / "b.mp3").wstring().c_str(), 11025, 1, 0, &error);
  EXPECT_EQ(error, PHONEAUD_NO_DEVICE);
  // Lifted first, so that the next failure comes from the folder "none", which does not exist, and
  // not from the device. The error variable is not reset between cases; each expects another code
  // than the one before.
  fake->SetBusy(false);
  api.PhoneRecordFile((dir / "none" / "c.mp3").wstring().c_str(), 11025, 1, 0, &error);
  EXPECT_EQ(error, PHONEAUD_CANNOT_CREATE);
  // A full disk met while creating the file is told as a write failure, unlike a path that cannot
  // be created.
  fake->FailCreate(AudioError::kDiskFull);
  api.PhoneRecordFile((dir / "d.mp3").wstring().c_str(), 11025, 1, 0, &error);
  EXPECT_EQ(error, PHONEAUD_CANNOT_WRITE);
}

TEST_F(AudioControlTest, WithoutACardTheComputerPlaysSilentlyAndTheAdapterFails) {
  ta::MakeTone(dir / "one.wav", 11025, 1, 1.0);
  Init();
  int error = -9;
  int sound = api.PhoneOpenSoundFile((dir / "one.wav").wstring().c_str(), 1, &error, notices.port());
  ASSERT_EQ(error, 0);
  api.PhonePlaySoundFile(sound);
  // One millisecond short of the file's second; the next two pass it. The end keeps its time
  // although no card plays the sound.
  loop.Advance(Millis(999));
  EXPECT_TRUE(Of(PHONEAUD_PLAY_END_MESSAGE).empty());
  loop.Advance(Millis(2));
  EXPECT_EQ(Of(PHONEAUD_PLAY_END_MESSAGE).size(), 1u);
  EXPECT_EQ(api.PhoneOpenSoundFile((dir / "one.wav").wstring().c_str(), 0, &error, notices.port()), 0);
  EXPECT_EQ(error, PHONEAUD_NO_DEVICE);
  EXPECT_EQ(api.PhoneRecordFile((dir / "r.mp3").wstring().c_str(), 11025, 1, 0, &error), 0);
  EXPECT_EQ(error, PHONEAUD_NO_DEVICE);
  // A refused recording must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "r.mp3"));
  int master = 0, volume = 0;
  EXPECT_NE(api.GetPhoneVolume(&master, &volume), 0);
}

TEST_F(AudioControlTest, VolumeAndMuteFollowTheSelectedOutputsMixer) {
  fake->AddCard("PCH", "HDA Intel PCH");
  fake->AddCard("Phone", "Holtek USB Phone");
  fake->AddElement("Phone", Playback("Speaker", 100));
  fake->AddElement("PCH", Playback("Master", 0xFFFF));
  fake->AddElement("PCH", Playback("PCM", 0xFFFF));
  Init();
  api.SetAudMessageHandle(notices.port());
  EXPECT_EQ(api.GetVolumeMax(), 0xFFFFu);
  // The Speaker has 100 steps, so one step is about 655 of 0xFFFF. Half, 32767, can only be read
  // back to within a step, which is the tolerance below.
  EXPECT_EQ(api.SetPhoneVolume(45875, 0xFFFF / 2), 0);
  int master = 0, volume = 0;
  ASSERT_EQ(api.GetPhoneVolume(&master, &volume), 0);
  EXPECT_NEAR(volume, 0xFFFF / 2, 0xFFFF / 100);
  EXPECT_EQ(api.GetPhoneMute(), 0);
  api.MutePhone(1);
  EXPECT_EQ(api.GetPhoneMute(), 1);
  // Delivers and drops the notices of the library's own changes, so that the count below is of the
  // outside change alone.
  loop.Pump();
  notices.notices.clear();
  fake->ChangeVolumeElsewhere("Phone", "Speaker", Direction::kPlayback, 25);
  loop.Pump();
  auto changes = Of(PHONEAUD_MIXER_MESSAGE);
  ASSERT_EQ(changes.size(), 1u);
  // 25 of 100 is 16383.75 on the library's scale and is told rounded, as 16384, where 0xFFFF / 4
  // cuts to 16383.
  EXPECT_EQ(changes[0].lparam, 0xFFFF / 4 + 1);
  // The PC's output has its own level, with Master as the first part.
  api.PhoneSetCurOutputDevice(1);
  api.SetPhoneVolume(1000, 2000);
  ASSERT_EQ(api.GetPhoneVolume(&master, &volume), 0);
  EXPECT_EQ(master, 1000);
  EXPECT_EQ(volume, 2000);
  EXPECT_EQ(api.GetPhoneMute(), 0);
  api.PhoneSetCurOutputDevice(0);
  // The mute set earlier belongs to the adapter's card: it did not touch the computer's output and
  // is still there on return.
  EXPECT_EQ(api.GetPhoneMute(), 1);
}

// The adapter named by its devices without a mixer has no volume of its own: the library's is
// read and set in its place (full at first), its change told as a mixer's is, and a sound played
// there is scaled to it.
TEST_F(AudioControlTest, ADeviceWithoutAMixerPlaysAtTheLibrarysVolume) {
  fake->AddCard("Other", "Some USB Audio");
  // The card does have a volume element, but the configuration names devices and not the card, so
  // this element must not be used.
  fake->AddElement("Other", Playback("PCM", 100));
  std::ofstream(dir / phoneaudctrl::kConfigFileName)
      << "[Adapter]\nPlayback=hw:CARD=Other\nCapture=plughw:CARD=Other\n";
  ta::MakeTone(dir / "one.wav", 11025, 1, 1.0);
  Init();
  api.SetAudMessageHandle(notices.port());
  int master = 0, volume = 0;
  ASSERT_EQ(api.GetPhoneVolume(&master, &volume), 0);
  EXPECT_EQ(volume, 0xFFFF);
  EXPECT_EQ(api.SetPhoneVolume(45875, 0xFFFF / 4), 0);
  ASSERT_EQ(api.GetPhoneVolume(&master, &volume), 0);
  EXPECT_EQ(volume, 0xFFFF / 4);
  EXPECT_EQ(api.SetPhoneVolume(45875, 0xFFFF / 4), 0);  // no change: nothing told
  loop.Pump();
  const auto changes = Of(PHONEAUD_MIXER_MESSAGE);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].lparam, 0xFFFF / 4);

  int error = -9;
  int sound = api.PhoneOpenSoundFile((dir / "one.wav").wstring().c_str(), 0, &error, notices.port());
  ASSERT_EQ(error, 0);
  api.PhonePlaySoundFile(sound);
  // Long enough for the whole second to be played, so all 11025 samples can be compared.
  loop.Advance(Millis(1100));
  auto reader = SoundReader::Open(dir / "one.wav", nullptr);
  std::vector<std::int16_t> file(11025);
  ASSERT_EQ(reader->Read(file.data(), file.size()), file.size());
  const FakeBackend::Played& played = fake->played().back();
  EXPECT_EQ(played.device, "hw:CARD=Other");
  ASSERT_EQ(played.samples.size(), file.size());
  // Every 97th sample is compared, each cut toward zero after scaling: a sample of 20000 at 16383
  // of 65535 gives 4999.
  for (size_t i = 0; i < file.size(); i += 97)
    EXPECT_EQ(played.samples[i], static_cast<std::int16_t>(std::int64_t{file[i]} * (0xFFFF / 4) / 0xFFFF)) << i;
}

TEST_F(AudioControlTest, TheConfigFileNamesTheAdaptersCardOrDevices) {
  fake->AddCard("Other", "Some USB Audio");
  fake->SetInput(Tone());
  // The module starts before any configuration file exists, and the files written later must take
  // effect without a new start.
  Init();
  int error = 0;
  EXPECT_EQ(api.PhoneRecordFile((dir / "a.mp3").wstring().c_str(), 11025, 1, 0, &error), 0);
  EXPECT_EQ(error, PHONEAUD_NO_DEVICE);
  // A part of the card's name in lower case and CRLF line ends must both do. The unnamed stream
  // closes at the end of the statement, so the file is complete before the next call reads it.
  std::ofstream(dir / phoneaudctrl::kConfigFileName) << "[Adapter]\r\nCard=some usb\r\n";
  int recording = api.PhoneRecordFile((dir / "a.mp3").wstring().c_str(), 11025, 1, 0, &error);
  EXPECT_EQ(error, 0);
  api.PhoneStopRecord(recording);
  std::ofstream(dir / phoneaudctrl::kConfigFileName) << "[Adapter]\nPlayback=hw:CARD=Other\nCapture=plughw:CARD=Other\n";
  recording = api.PhoneRecordFile((dir / "b.mp3").wstring().c_str(), 11025, 1, 0, &error);
  EXPECT_EQ(error, 0);
  api.PhoneStopRecord(recording);
}

// A wanted name may be only a part of the card's. The empty one is contained in every string and
// yet must match nothing, or an unset name would take the first card.
TEST(AudioControlNames, CardsMatchByNameIdOrLongNameWithoutRegardToCase) {
  struct Case {
    const char* wanted;
    bool match;
  } cases[] = {{"HOLTEK USB PHONE", true}, {"phone", true}, {"card0", false}, {"", false}, {"USB-Audio", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(phoneaudctrl::CardNameMatches(c.wanted, "Phone", "Holtek USB Phone", "Holtek USB-Audio at usb-1"), c.match)
        << c.wanted;
  }
  // Covers characters of one, three and four UTF-8 bytes; wchar_t is 32 bits wide on Linux, so the
  // last is a single unit.
  EXPECT_EQ(phoneaudctrl::ToUtf8(L"a\u4e2d\U0001F600"), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
}

// The built library as the program loads it: its own thread and the machine's sound system.
TEST(BuiltAudioControl, ExportsTheEntryPointsAndJoinsParts) {
  lindro::test::TempDir dir;
  // RTLD_NOW makes an unresolved symbol fail here and not at some later call.
  void* module = dlopen(LINDRO_DIST_DIR "/libPhoneAudCtrl-win6.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  Api api([module](const char* name) { return dlsym(module, name); });
  ASSERT_NE(api.PhoneSetDefaultOutputDevice, nullptr);
  ASSERT_NE(api.PhoneAudioCat, nullptr);
  EXPECT_EQ(dlsym(module, "FindEntryPoint"), nullptr);
  EXPECT_EQ(api.InitPhoneAudModule(0), 0);
  // A name no card carries keeps the result below independent of the sound hardware of the
  // machine.
  api.PhoneSetDeviceProp(L"no such adapter here");
  int error = 0;
  EXPECT_EQ(api.PhoneRecordFile((dir / "a.mp3").wstring().c_str(), 11025, 1, 0, &error), 0);
  EXPECT_EQ(error, PHONEAUD_NO_DEVICE);
  ta::MakeTone(dir / "p1.wav", 11025, 1, 0.5);
  ta::MakeTone(dir / "p2.wav", 11025, 1, 0.5);
  // Kept in named strings because parts holds bare pointers into them during the calls.
  const std::wstring p1 = (dir / "p1.wav").wstring(), p2 = (dir / "p2.wav").wstring();
  const wchar_t* parts[] = {p1.c_str(), p2.c_str()};
  // The result is the number of parts joined. The two half seconds of WAV make one second of MP3;
  // an empty list gives a negative result.
  EXPECT_EQ(api.PhoneAudioCat((dir / "all.mp3").wstring().c_str(), parts, 2), 2);
  EXPECT_NEAR(ta::LameDecode(dir / "all.mp3").seconds(), 1.0, 0.1);
  EXPECT_LT(api.PhoneAudioCat((dir / "none.mp3").wstring().c_str(), parts, 0), 0);
  // Comes before dlclose, since the library's own thread must not be running when its code is
  // unmapped.
  EXPECT_EQ(api.UninitPhoneAudModule(), 0);
  dlclose(module);
}

}  // namespace
