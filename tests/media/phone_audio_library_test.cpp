// The binding of the audio-control library against stub libraries that write down their calls:
// the load and its failures, the init sequence, the shares, the selector wrappers, and what the
// adapter family passes and makes of the answers.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "app/message_box.h"
#include "app/signals.h"
#include "media/phone_audio_library.h"
#include "media/phone_devices.h"
#include "platform/msgwin/manual_loop.h"

namespace {

using platform::msgwin::Millis;

// The directory comes from a macro the build has to define; the stub libraries are found in it by
// file name.
const std::filesystem::path kFakes = LINDRO_FAKE_LIBRARY_DIR;

struct ShownBox {
  std::wstring text, caption;
  uint32_t style;
};

// Answers each box with OK at once and keeps what it was asked to show, so a test can count the
// boxes and compare their text instead of waiting for a user.
class RecordingPresenter : public IMessageBoxPresenter {
 public:
  int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t style) override {
    shown.push_back({text, caption, style});
    return msgbox::kIdOk;
  }
  std::vector<ShownBox> shown;
};

// The stub's own functions, by the handle dlopen gives for the loaded file.
class Stub {
 public:
  // dlopen gives the handle of the copy already loaded when the same file is opened twice, so this
  // object and the library under test share one call log and one set of stub settings. RTLD_LOCAL
  // keeps the names of one stub from answering for another that exports the same ones.
  explicit Stub(const std::filesystem::path& file) : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Stub() {
    if (handle_) dlclose(handle_);
  }
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  std::string Log() { return Get<const char* (*)()>("StubLog")(); }
  void Clear() { Get<void (*)()>("StubClearLog")(); }
  void* handle() const { return handle_; }

 private:
  void* handle_;
};

class PhoneAudioLibraryTest : public ::testing::Test {
 protected:
  // The stub's state lives in the shared object and may outlast a test, so the log, the record
  // error and the volume are put back here. The loader is just registered; the load itself waits
  // for the first GetPhoneAudModule.
  PhoneAudioLibraryTest() : presenter(std::make_shared<RecordingPresenter>()), stub(kFakes / "libfake_phoneaudio_whole.so") {
    SetMessageBoxPresenter(presenter);
    stub.Clear();
    stub.Get<void (*)(int)>("StubSetRecordError")(0);
    stub.Get<void (*)(int, int)>("StubSetVolume")(1234, 0);
    SetPhoneAudModuleLoader([] { return PhoneAudioLibrary::Load(kFakes / "libfake_phoneaudio_whole.so"); });
  }
  // The body runs before the members are destroyed, so the loader and the presenter are taken back
  // while the loop, the presenter and the stub still exist.
  ~PhoneAudioLibraryTest() override {
    SetPhoneAudModuleLoader(nullptr);
    SetMessageBoxPresenter(nullptr);
  }

  // Declared first and so destroyed last. Messages a stub posts wait in it until a test calls Pump
  // or Advance.
  platform::msgwin::ManualLoop loop;
  std::shared_ptr<RecordingPresenter> presenter;
  Stub stub;
};

TEST_F(PhoneAudioLibraryTest, ALibraryWithoutAnEntryPointIsReportedOnceAndNothingIsLookedUpAfterIt) {
  const auto file = kFakes / "libfake_phoneaudio_no_cat.so";
  SetPhoneAudModuleLoader([file] { return PhoneAudioLibrary::Load(file); });
  PhoneAudModuleShare share;
  EXPECT_THROW(GetPhoneAudModule(share), PhoneAudioLoadError);
  EXPECT_THROW(GetPhoneAudModule(share), PhoneAudioLoadError);
  // Two failed calls gave one box: the second attempt throws again but shows nothing new.
  ASSERT_EQ(presenter->shown.size(), 1u);
  EXPECT_EQ(presenter->shown[0].text, L"Failed to get symbol PhoneAudioCat");
  EXPECT_EQ(presenter->shown[0].caption, L"Error");
  EXPECT_EQ(presenter->shown[0].style, 16u);
  try {
    GetPhoneAudModule(share);
  } catch (const PhoneAudioLoadError& error) {
    EXPECT_STREQ(error.what(), "Failed to get symbol PhoneAudioCat");
  }

  // The lookups, in their order, end with the missing one.
  Stub noCat(file);
  std::vector<std::string> looked;
  // Bind takes the lookup as a function, so the test can note each name and still answer from the
  // real file. The order matters because the first name without an address stops the binding and
  // is the one reported; here that is the eighteenth.
  EXPECT_THROW(PhoneAudioLibrary::Bind(
                   [&](const char* name) {
                     looked.emplace_back(name);
                     return dlsym(noCat.handle(), name);
                   },
                   "stub"),
               PhoneAudioLoadError);
  const std::vector<std::string> expected{"InitPhoneAudModule", "UninitPhoneAudModule", "SetAudMessageHandle",
                                          "GetPhoneVolume", "SetPhoneVolume", "GetPhoneMute", "MutePhone",
                                          "GetVolumeMax", "PhoneOpenSoundFile", "PhonePlaySoundFile", "GetCurPos",
                                          "SetCurPos", "GetDuration", "PhoneRecordFile", "PhoneStopPlay",
                                          "PhoneStopRecord", "PhoneSetDeviceProp", "PhoneAudioCat"};
  EXPECT_EQ(looked, expected);
}

TEST_F(PhoneAudioLibraryTest, AMissingLibraryIsReportedByItsName) {
  SetPhoneAudModuleLoader([] { return PhoneAudioLibrary::Load(kFakes / kPhoneAudioLibraryName); });
  PhoneAudModuleShare share;
  EXPECT_THROW(GetPhoneAudModule(share), PhoneAudioLoadError);
  ASSERT_EQ(presenter->shown.size(), 1u);
  // The loader was given a full path, but the box shows just the file name.
  EXPECT_EQ(presenter->shown[0].text, L"Failed to load libPhoneAudCtrl-win6.so");
}

TEST_F(PhoneAudioLibraryTest, TheFirstShareLoadsAndInitialisesTheLastUnloads) {
  PhoneAudModuleShare first, second;
  PhoneAudioLibrary& library = GetPhoneAudModule(first);
  EXPECT_TRUE(library.loaded());
  // The whole start sequence belongs to the first share: the module is initialised, then the
  // device is named, and the current and default devices are chosen last.
  EXPECT_EQ(stub.Log(),
            "InitPhoneAudModule 0\nPhoneSetDeviceProp HOLTEK USB PHONE\nPhoneSetCurOutputDevice 0\n"
            "PhoneSetCurInputDevice 0\nPhoneSetDefaultInputDevice 1\nPhoneSetDefaultOutputDevice 1\n");
  EXPECT_EQ(&GetPhoneAudModule(second), &library);
  EXPECT_EQ(&GetPhoneAudModule(first), &library);
  // Three calls with two share objects count as two, because asking again through a share that
  // already holds the library adds nothing.
  EXPECT_EQ(PhoneAudModuleShares(), 2);
  stub.Clear();
  first.Release();
  EXPECT_EQ(stub.Log(), "");
  second.Release();
  EXPECT_EQ(PhoneAudModuleShares(), 0);
  // The message handle is taken back before the module is uninitialised. The log can still be read
  // after the last share has gone because the fixture's stub holds its own reference to the file.
  EXPECT_EQ(stub.Log(), "SetAudMessageHandle 0\nUninitPhoneAudModule\n");
}

// True reaches the library as 0 and false as 1, and the result follows the same rule:
// SetCurrentInput(false) logs device 1 and returns 1.
TEST_F(PhoneAudioLibraryTest, TheSelectorWrappersPassTheFlagsInverse) {
  PhoneAudModuleShare share;
  PhoneAudioLibrary& library = GetPhoneAudModule(share);
  stub.Clear();
  EXPECT_EQ(library.SetCurrentInput(false), 1);
  EXPECT_EQ(library.SetCurrentOutput(true), 0);
  EXPECT_EQ(library.SetDefaultInput(true), 0);
  EXPECT_EQ(library.SetDefaultOutput(false), 1);
  EXPECT_EQ(stub.Log(),
            "PhoneSetCurInputDevice 1\nPhoneSetCurOutputDevice 0\nPhoneSetDefaultInputDevice 0\n"
            "PhoneSetDefaultOutputDevice 1\n");
}

TEST_F(PhoneAudioLibraryTest, TheMixerWorksThePlaybackLineOnly) {
  std::vector<std::uint32_t> changes;
  auto connection = MixerChangedSignal().connect([&](IMixer&, std::uint32_t value) { changes.push_back(value); });
  {
    // The mixer gets its own scope so that the log after the brace shows what its destruction
    // does.
    PhoneMixer mixer;
    stub.Clear();
    EXPECT_TRUE(mixer.SelectDefaultDevice(kDefaultOutputKind, true));
    EXPECT_EQ(stub.Log(), "PhoneSetDefaultOutputDevice 0\n");
    stub.Clear();
    // On the capture line reads give 0 or false and a write is dropped, all without a library
    // call, as the empty log shows.
    EXPECT_EQ(mixer.GetVolume(true, kCaptureLine), 0u);
    mixer.SetVolume(true, kCaptureLine, 5);
    EXPECT_FALSE(mixer.IsMuted(true, kCaptureLine));
    EXPECT_EQ(stub.Log(), "");
    mixer.SetVolume(false, kPlaybackLine, 500);
    EXPECT_EQ(mixer.GetVolume(true, kPlaybackLine), 1234u);
    // The second argument is the result the library call will report. With -1 the 99 is ignored
    // and the mixer answers 0.
    stub.Get<void (*)(int, int)>("StubSetVolume")(99, -1);
    EXPECT_EQ(mixer.GetVolume(true, kPlaybackLine), 0u);
    // SetMute reads the state before it writes. The first call logs MutePhone 1, the repeated one
    // stops after GetPhoneMute, and the later unmute logs MutePhone 0. Each of these calls selects
    // the output device first.
    mixer.SetMute(true, kPlaybackLine, true);
    mixer.SetMute(true, kPlaybackLine, true);
    EXPECT_TRUE(mixer.IsMuted(true, kPlaybackLine));
    mixer.SetMute(true, kPlaybackLine, false);
    EXPECT_EQ(stub.Log(),
              "PhoneSetCurOutputDevice 1\nSetPhoneVolume 45875 500\n"
              "PhoneSetCurOutputDevice 0\nGetPhoneVolume\nPhoneSetCurOutputDevice 0\nGetPhoneVolume\n"
              "PhoneSetCurOutputDevice 0\nGetPhoneMute\nMutePhone 1\nPhoneSetCurOutputDevice 0\nGetPhoneMute\n"
              "PhoneSetCurOutputDevice 0\nGetPhoneMute\nPhoneSetCurOutputDevice 0\nGetPhoneMute\nMutePhone 0\n");
    // The change travels as a posted message, so the signal fires during Pump.
    stub.Get<int (*)(int)>("StubPostMixer")(777);
    loop.Pump();
    EXPECT_EQ(changes, std::vector<std::uint32_t>{777});
    stub.Clear();
  }
  EXPECT_EQ(stub.Log(), "SetAudMessageHandle 0\n");
  // The slot holds a reference to the local vector and has to be cut off before the vector goes.
  connection.disconnect();
}

TEST_F(PhoneAudioLibraryTest, RecorderErrorsMapOntoTheRecordingCodes) {
  PhoneRecorder recorder;
  stub.Clear();
  // An empty path is refused before the library is touched.
  EXPECT_FALSE(recorder.Start(true, L""));
  EXPECT_EQ(recorder.lastError(), kRecordCannotWrite);
  EXPECT_EQ(stub.Log(), "");
  // Each pair is the library's result and the code the recorder reports for it, so -3 and -4 both
  // become 3.
  const std::pair<int, int> table[] = {{-1, 5}, {-2, 1}, {-3, 3}, {-4, 3}, {-5, 5}, {-17, 5}, {-18, 1}, {-20, 1}};
  for (auto [library, code] : table) {
    stub.Get<void (*)(int)>("StubSetRecordError")(library);
    EXPECT_FALSE(recorder.Start(false, L"/rec/a.mp3")) << library;
    EXPECT_EQ(recorder.lastError(), code) << library;
  }
  stub.Get<void (*)(int)>("StubSetRecordError")(0);
  stub.Clear();
  ASSERT_TRUE(recorder.Start(true, L"/rec/z.mp3"));
  EXPECT_EQ(recorder.lastError(), kRecordOk);
  // A second Start during a recording is refused by the recorder itself: the log below holds a
  // single PhoneRecordFile. Stop followed by Finish likewise gives one PhoneStopRecord.
  EXPECT_FALSE(recorder.Start(true, L"/rec/b.mp3"));
  EXPECT_EQ(recorder.lastError(), kRecordDeviceBusy);
  recorder.Stop();
  recorder.Finish();
  EXPECT_TRUE(recorder.path().empty());
  EXPECT_EQ(stub.Log(), "PhoneSetCurInputDevice 0\nPhoneRecordFile /rec/z.mp3 11025 1 0\nPhoneStopRecord 9\n");
}

TEST_F(PhoneAudioLibraryTest, ASecondEndMessageIsIgnoredAndTheCloseComesFromTheTimer) {
  int closes = 0;
  IPlayer* player = new PhonePlayer();
  stub.Clear();
  // The last argument is the unit in milliseconds. The file lasts 1500 ms, so Open answers 1 whole
  // second while length() keeps the 1500, and Play(2, 1000) seeks to 2 * 1000 = 2000 after the
  // play has started.
  EXPECT_EQ(player->Open(false, L"/snd/a.mp3", [&](IPlayer&) { ++closes; }, 1000), 1);
  EXPECT_EQ(player->length(), 1500);
  EXPECT_EQ(player->Play(2, 1000), 0);
  EXPECT_EQ(player->GetPosition(1000), 2);
  EXPECT_EQ(stub.Log(), "PhoneSetCurOutputDevice 1\nPhoneOpenSoundFile /snd/a.mp3 1\nPhonePlaySoundFile 7\nSetCurPos 7 2000\n");
  stub.Get<int (*)()>("StubPostPlayEnd")();
  // Both end messages are queued before the loop runs. The first one schedules the close and the
  // second must not add another, so the count stays at 1 after the further 10 ms.
  stub.Get<int (*)()>("StubPostPlayEnd")();
  loop.Pump();
  EXPECT_EQ(closes, 0);  // not inside the message
  loop.Advance(Millis(1));
  EXPECT_EQ(closes, 1);
  loop.Advance(Millis(10));
  EXPECT_EQ(closes, 1);
  EXPECT_NE(stub.Log().find("PhoneStopPlay 7\n"), std::string::npos);
  EXPECT_EQ(player->Open(true, L"/snd/missing.mp3", nullptr, 1), -1);
  player->Release();
  EXPECT_EQ(closes, 1);
}

}  // namespace
