// A call's record end to end: the main dialog on the real phone logic over the simulated adapter,
// the audio centre on the adapter family through the audio-control library's core over the fake
// sound system, the call log and recordings in private folders, and one virtual clock for the
// logic, the keeper, the status texts and the sound. An answered call leaves its entry linked to
// an MP3 of its length; a ring nobody answers leaves a missed call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "contacts/call_log_card_store.h"
#include "logic/driver/device_registry.h"
#include "logic/driver/qv_driver.h"
#include "logic/phone_logic_host.h"
#include "logic/state/phone_logic_program.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/logic_observer.h"
#include "mainwnd/main_dialog_phonesim.h"
#include "mainwnd/mini_player_dlg.h"
#include "mainwnd/qt_app.h"
#include "media/lindro_center.h"
#include "media/records/recording_manager.h"
#include "media/records/ring_tone_library.h"
#include "tests/mainwnd/call_record_fakes.h"
#include "tests/media/audio_families.h"
#include "tests/media/call_log_fixture.h"
#include "ui/default_skin_fixture.h"
#include "ui/label.h"

namespace lindro::test {
namespace {

using namespace std::chrono_literals;
using Observer = Logic::IPhoneLogicObserver;

class CallRecordOverPhonesim : public MainDialogOverPhonesim {
 protected:
  CallRecordOverPhonesim() {
    callLog.RegisterWithStore();
    recordings.RegisterWithStore();
    SettingsRecord& settings = CurrentSettings();
    settings.sp_localcode.clear();
    settings.sp_showwinoncallin = false;
    settings.sp_autorecord = true;
    settings.sp_dwminrec = 5;

    // The adapter's sound device on the fake sound system, capturing a tone.
    center = audio::AdapterCenterRecordingATone(fake);
    callAudio = std::make_unique<LindroCenterCallAudio>(*center);

    keeperServices.callLog = &callLog;
    keeperServices.callLogEvents = &callLogEvents;
    keeperServices.recordings = &recordings;
    keeperServices.recordingEvents = &recordingEvents;
    keeperServices.audio = callAudio.get();
    keeperServices.clock = &clock;
    keeperServices.loop = &loop.loop();
    keeperServices.audioCat = &ProgramAudioCat;
    keeperServices.findCardById = [this](uint32_t id) -> const CardInfo* { return cards->FindById(id); };
    keeperServices.findCardByNumber = [this](const std::string& n) -> const CardInfo* { return cards->FindByNumber(n); };
    events = GetPhoneEventSignal().connect(
        [this](const std::wstring& name, const std::vector<std::wstring>& arguments) {
          if (name == L"onPhoneRecordStop") recordStops.push_back(arguments);
        });
  }
  ~CallRecordOverPhonesim() override {
    dialog.reset();
    callAudio.reset();
    center.reset();
    platform::audio::SetBackend(nullptr);
    call_log_cards::SetCardStore(previousCards);
  }

  void Start(const std::function<void(MainDialogServices&)>& more = {}) {
    MainDialogOverPhonesim::Start([this, more](MainDialogServices& services) {
      services.callRecordKeeper = CallRecordKeeper::Factory([this] { return keeperServices; });
      services.callClock = &clock;
      if (more) more(services);
    });
  }

  std::wstring StatusLabel() { return static_cast<CLabel*>(dialog->control(mainid::kStatusLabel))->text(); }

  // The decoded length of an MP3 as mpg123 and python3's wave measure it.
  double MeasuredSeconds(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(RunProcess({Python3(), (SourceDir() / "tests/mainwnd/call_record_peer.py").string(), "length", file.string()},
                         &out),
              0);
    std::istringstream in(out);
    double frames = 0, rate = 0;
    in >> frames >> rate;
    return rate > 0 ? frames / rate : -1;
  }

  // A card in the test's store, for the caller.
  CardInfo* AddCard(const std::wstring& name, const std::string& number) {
    auto card = std::make_unique<CardInfo>();
    card->name = name;
    card->SetField(kFieldOffice1, number);
    CardInfo* added = card.get();
    EXPECT_TRUE(cards->AddCard(std::move(card)));
    return added;
  }

  NumberSettingsScope numberSettings;
  DataStore store;
  CallRegisterEvents callLogEvents;
  std::unique_ptr<CardManager> cards = CardManagerTestAccess::Create(GetPhoneNumberAX(), SettingsChangedSignal(), store);
  CardManager* previousCards = call_log_cards::SetCardStore(cards.get());
  CallRegisterManager callLog{callLogEvents, store};
  RecordingEvents recordingEvents;
  RecordingManager recordings{recordingEvents, store, callLog, callLogEvents};
  std::shared_ptr<platform::audio::FakeBackend> fake = std::make_shared<platform::audio::FakeBackend>(loop.loop());
  audio::LinkedAudioControl control{folders.data()};
  std::unique_ptr<LindroCenter> center;
  std::unique_ptr<LindroCenterCallAudio> callAudio;
  CallRecordServices keeperServices;
  std::vector<std::vector<std::wstring>> recordStops;
  boost::signals2::scoped_connection events;
};

TEST_F(CallRecordOverPhonesim, AnAnsweredCallIsRecordedAndARingNobodyAnswersIsMissed) {
  CardInfo* card = AddCard(L"Li Lei", "01062345678");
  ASSERT_NO_FATAL_FAILURE(Start());

  // Nobody answers: the caller gives up after the rings.
  ASSERT_EQ(Phonesim({"ring", "01087654321", "-", "1"}), 0);
  ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingCall; }));
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(500ms);
    Phonesim({"advance", "500"});
    return callLog.Entries().size() == 1 && observer().GetCallRegister() == nullptr;
  }));
  EXPECT_EQ(callLog.Entries()[0].type, kCallMissed);
  EXPECT_EQ(callLog.Entries()[0].recordingId, 0);

  // Answered, and recorded as the settings ask.
  ASSERT_EQ(Phonesim({"ring", "01062345678", "Li Lei", "2"}), 0);
  ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingCall; }));
  ASSERT_EQ(Phonesim({"lift"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().LineState() == Observer::LineTalking && observer().LineRecording(); }))
      << "line " << observer().LineState() << ", recording error " << observer().RecordError();
  for (int i = 0; i < 70; ++i) loop.Advance(100ms);
  loop.Pump();
  EXPECT_EQ(StatusLabel(), L"Talking [00:07], Recording [00:07]");
  EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-recording.png"));

  ASSERT_EQ(Phonesim({"replace"}), 0);
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(10ms);
    return observer().GetCallRegister() == nullptr && !recordStops.empty();
  }));
  ASSERT_EQ(callLog.Entries().size(), 2u);
  const CallRegister& answered = callLog.Entries()[1];
  EXPECT_EQ(answered.type, kCallAnswered);
  EXPECT_EQ(answered.cardId, static_cast<int32_t>(card->cardId));
  EXPECT_EQ(answered.duration, 7);
  const Recording* recording = recordings.FindRecording(answered.recordingId);
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->duration, 7u);
  const PathBuffer file = recordings.GetRecordingFilePath(*recording);
  EXPECT_NEAR(MeasuredSeconds(file.Native()), 7.0, 0.1);
  ASSERT_EQ(recordStops.size(), 1u);
  EXPECT_EQ(recordStops[0], (std::vector<std::wstring>{file.ToWString(), L"7"}));
}

// The memo: the PC answers after the rings the settings ask for, plays the greeting to its end,
// records what the caller says and keeps it as a memo; the adapter's unheard-memo lamp goes on.
TEST_F(CallRecordOverPhonesim, TheMemoGreetsRecordsAndLightsTheUnheardMemoLamp) {
  RecordingManager::UnheardMemoCount = 0;
  CurrentSettings().sp_usememo = true;
  CurrentSettings().sp_memoringcount = 2;
  RingToneLibrary tones(AppDirectory(), DataDirectory(), RecordingFolders{});
  ASSERT_NO_FATAL_FAILURE(Start([&](MainDialogServices& services) {
    services.audioCenter = [this] { return center.get(); };
    services.ringTones = [&tones] { return &tones; };
    services.recordingEvents = &recordingEvents;
  }));
  auto outputsOn = [] {
    std::string out;
    EXPECT_EQ(RunProcess({(DistDir() / "lindro-phonesim").string(), "state"}, &out), 0);
    const size_t at = out.find("outputs on:");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at) + " ";
  };
  EXPECT_EQ(outputsOn().find(" 37 "), std::string::npos);

  ASSERT_EQ(Phonesim({"ring", "01087654321", "-", "6"}), 0);
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(500ms);
    Phonesim({"advance", "500"});
    return center->IsPlaying();
  })) << "line " << observer().LineState();
  EXPECT_EQ(dialog->featureSounds()->Kind(), 2);
  const std::wstring greeting = center->GetPlayer()->path();
  EXPECT_EQ(greeting, tones.ResolveSoundFile(kToneGreetingChinese, CurrentSettings().sp_defmemomusic).ToWString());

  // The greeting ends on the virtual clock; the end reaches the Main machine, which records.
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(200ms);
    return observer().LineRecording();
  })) << "line " << observer().LineState() << ", playing " << center->IsPlaying();
  EXPECT_FALSE(center->IsPlaying());
  EXPECT_EQ(dialog->featureSounds()->Kind(), 0);
  for (int i = 0; i < 40; ++i) loop.Advance(100ms);

  ASSERT_EQ(Phonesim({"hangup"}), 0);
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(100ms);
    Phonesim({"advance", "100"});
    return observer().GetCallRegister() == nullptr && RecordingManager::UnheardMemoCount == 1;
  }));
  ASSERT_EQ(callLog.Entries().size(), 1u);
  const Recording* memo = recordings.FindRecording(callLog.Entries()[0].recordingId);
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->type, kRecordingMemo);
  ASSERT_TRUE(PumpUntil([&] { return outputsOn().find(" 37 ") != std::string::npos; })) << outputsOn();
  RecordingManager::UnheardMemoCount = 0;
}

// The session ends during a recorded call: the call is ended before the phone logic goes, so the
// entry keeps its duration and the recording its MP3.
TEST_F(CallRecordOverPhonesim, TheSessionEndingDuringARecordedCallKeepsTheDurationAndTheRecording) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Phonesim({"ring", "01062345678", "-", "2"}), 0);
  ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingCall; }));
  ASSERT_EQ(Phonesim({"lift"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().LineState() == Observer::LineTalking && observer().LineRecording(); }));
  for (int i = 0; i < 60; ++i) loop.Advance(100ms);
  loop.Pump();

  dialog->OnEndSession(true);
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(10ms);
    return dialog->logicObserver() == nullptr;
  }));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  ASSERT_EQ(callLog.Entries().size(), 1u);
  const CallRegister& entry = callLog.Entries()[0];
  EXPECT_EQ(entry.duration, 6);
  const Recording* recording = recordings.FindRecording(entry.recordingId);
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->duration, 6u);
  EXPECT_NEAR(MeasuredSeconds(recordings.GetRecordingFilePath(*recording).Native()), 6.0, 0.1);
  // The application's save after the dialog writes them.
  EXPECT_TRUE(store.IsModified(CallRegisterManager::kSectionName));
}

// The user records himself through the recordings view's player: Record asks the phone logic for
// the handset's capture, the user lifts the handset when the box asks for it, and the player
// records on the adapter's sound until Record is pressed again; playing the recording back ends
// through the play-end handler.
TEST_F(CallRecordOverPhonesim, ASelfRecordingThroughTheMiniPlayerLastsItsTimeAndPlaysBack) {
  RingToneLibrary tones(AppDirectory(), DataDirectory(), RecordingFolders{});
  ASSERT_NO_FATAL_FAILURE(Start([&](MainDialogServices& services) {
    services.audioCenter = [this] { return center.get(); };
    services.ringTones = [&tones] { return &tones; };
    services.recordingEvents = &recordingEvents;
  }));
  int playEnds = 0;
  center->SetPlayEndHandler([&](IPlayer& player) {
    ++playEnds;
    dialog->OnPlayEnd(player);
  });
  MiniPlayerServices services = ProgramMiniPlayerServices();
  services.monotonicMs = [this] { return static_cast<int64_t>(loop.Now().count()); };
  std::vector<uint32_t> notices;
  CMiniPlayerDlg player(*center, recordings, recordingEvents, services, true, 0,
                        [&](uint32_t wParam, uint32_t lParam) { notices.push_back(wParam | lParam); });
  player.CreateModeless(dialog.get());

  loop.Pump();
  ASSERT_TRUE(player.button(miniplayerid::kRecord)->isEnabled()) << "the handset's capture is available while idle";
  // Record asks for the handset: the box that waits for it is lifted away from inside its loop.
  bool boxShown = false;
  QTimer lifter;
  QObject::connect(&lifter, &QTimer::timeout, [&] {
    if (!QApplication::activeModalWidget() || boxShown) {
      if (boxShown) loop.Pump();
      return;
    }
    boxShown = true;
    EXPECT_EQ(Phonesim({"lift"}), 0);
  });
  lifter.start(5);
  player.OnCommand(miniplayerid::kRecord);
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(1ms);
    return player.IsRecording();
  })) << "line "
      << observer().LineState();
  lifter.stop();
  EXPECT_TRUE(boxShown);
  for (int i = 0; i < 60; ++i) loop.Advance(100ms);
  loop.Pump();
  player.UpdateStatus();
  EXPECT_NE(player.StatusText().find(L"[00:06]"), std::wstring::npos) << player.StatusText();
  player.OnCommand(miniplayerid::kRecord);
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(10ms);
    return !player.IsRecording();
  }));
  const std::vector<Recording*> self = recordings.QueryRecordings(kRecordingSelf);
  ASSERT_EQ(self.size(), 1u);
  EXPECT_EQ(self[0]->duration, 6u);
  const PathBuffer file = recordings.GetRecordingFilePath(*self[0]);
  EXPECT_NEAR(MeasuredSeconds(file.Native()), 6.0, 0.2);

  // Played back into the handset to its end.
  player.SetRecording(file.ToWString(), file.BaseName(), self[0]->duration);
  player.OnCommand(miniplayerid::kPlay);
  ASSERT_TRUE(PumpUntil([&] { return player.IsPlaying(); }));
  EXPECT_EQ(player.ShownDuration() / 1000, 6);
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(100ms);
    return !player.IsPlaying();
  }));
  EXPECT_EQ(playEnds, 1);
  for (int i = 0; i < 20; ++i) loop.Advance(100ms);
  loop.Pump();
  EXPECT_EQ(playEnds, 1);
  QApplication::processEvents();
  EXPECT_EQ(notices, (std::vector<uint32_t>{player_notice::kRecordingStarted, player_notice::kPlayingStarted,
                                            player_notice::kPlayingStopped}));
  ASSERT_EQ(Phonesim({"replace"}), 0);
}

// The record key pressed while the number is still being dialled: the phone logic records from
// then on, and the call it becomes keeps that recording.
TEST_F(CallRecordOverPhonesim, TheRecordKeyPressedWhileDiallingRecordsTheCall) {
  CurrentSettings().sp_autorecord = false;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Phonesim({"lift"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().LineState() == Observer::LineDialling; }));
  ASSERT_EQ(Phonesim({"key", "01062345678"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().CallNumber() == "01062345678"; })) << observer().CallNumber();
  ASSERT_EQ(Phonesim({"key", "record"}), 0);
  loop.Pump();
  // The logic makes it a call once no further digit came.
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(100ms);
    return observer().LineState() == Observer::LineTalking;
  }));
  loop.Pump();
  EXPECT_TRUE(observer().LineRecording()) << "recording error " << observer().RecordError();
  for (int i = 0; i < 50; ++i) loop.Advance(100ms);
  ASSERT_EQ(Phonesim({"replace"}), 0);
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(10ms);
    return observer().GetCallRegister() == nullptr && !recordStops.empty();
  }));
  ASSERT_EQ(callLog.Entries().size(), 1u);
  const CallRegister& dialled = callLog.Entries()[0];
  EXPECT_EQ(dialled.type, kCallDialed);
  const Recording* recording = recordings.FindRecording(dialled.recordingId);
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->type, kRecordingCall);
  EXPECT_TRUE(std::filesystem::exists(recordings.GetRecordingFilePath(*recording).Native()));
}

}  // namespace
}  // namespace lindro::test
