// A call's record end to end: the main dialog on the real phone logic over the simulated adapter,
// the audio centre on the adapter family through the audio-control library's core over the fake
// sound system, the call log and recordings in private folders, and one virtual clock for the
// logic, the keeper, the status texts and the sound. An answered call leaves its entry linked to
// an MP3 of its length; a ring nobody answers leaves a missed call.
#include "tests/mainwnd/call_record_phonesim.h"
#include "tests/mainwnd/recordings_fakes.h"

#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "app/message_box.h"
#include "platform/codepage/codepage.h"

namespace lindro::test {
namespace {

using Observer = Logic::IPhoneLogicObserver;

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

// The recordings folder chosen is a team's share that others may write: the call is recorded into
// the data folder's own folder, and once the line is free the user is told so, once; the share
// stays untouched.
TEST_F(CallRecordOverPhonesim, ACallRecordedBesideAFolderOthersMayWriteIsToldOnceTheLineIsFree) {
  TempDir share;
  const std::filesystem::path team = share / "team";
  std::filesystem::create_directories(team);
  ::chmod(team.c_str(), 0770);
  CurrentSettings().sp_voicerecfolder = platform::codepage::ToWide(team.string() + "/", 65001);
  struct Boxes : IMessageBoxPresenter {
    int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t) override {
      if (caption == L"Recordings folder") told.push_back({text, busy ? busy() : false});
      return msgbox::kIdOk;
    }
    std::function<bool()> busy;
    std::vector<std::pair<std::wstring, bool>> told;
  };
  const auto boxes = std::make_shared<Boxes>();
  SetMessageBoxPresenter(boxes);
  struct Reset {
    ~Reset() { SetMessageBoxPresenter(nullptr); }
  } reset;
  ASSERT_NO_FATAL_FAILURE(Start([this](MainDialogServices& services) { services.recordingEvents = &recordingEvents; }));
  boxes->busy = [this] {
    return observer().GetCallRegister() || observer().IncomingKind() != Observer::IncomingIdle ||
           observer().LineState() != Observer::LineIdle;
  };

  // Half a second on both clocks.
  const auto step = [&] {
    loop.Advance(500ms);
    Phonesim({"advance", "500"});
  };
  const auto recordedCall = [&] {
    const size_t toldBefore = boxes->told.size();
    ASSERT_EQ(Phonesim({"ring", "01062345678", "-", "2"}), 0);
    ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingCall; }));
    ASSERT_EQ(Phonesim({"lift"}), 0);
    ASSERT_TRUE(
        PumpUntil([&] { return observer().LineState() == Observer::LineTalking && observer().LineRecording(); }));
    // Six seconds of the call on the window's clock: the notice's timer ticks meanwhile.
    for (int i = 0; i < 60; ++i) loop.Advance(100ms);
    loop.Pump();
    ASSERT_EQ(observer().LineState(), Observer::LineTalking);
    EXPECT_EQ(boxes->told.size(), toldBefore) << "no box over a call";
    // Both ends hang up: the line is free for the next call.
    ASSERT_EQ(Phonesim({"hangup"}), 0);
    ASSERT_EQ(Phonesim({"replace"}), 0);
    ASSERT_TRUE(StepUntil(
        step,
        [&] {
          return observer().GetCallRegister() == nullptr && observer().IncomingKind() == Observer::IncomingIdle &&
                 observer().LineState() == Observer::LineIdle;
        },
        120));
    for (int i = 0; i < 3; ++i) step();
    loop.Pump();
  };
  ASSERT_NO_FATAL_FAILURE(recordedCall());
  ASSERT_EQ(boxes->told.size(), 1u);
  const std::wstring used = recordings.GetDefaultRecordingFolder().ToWString();
  EXPECT_EQ(boxes->told[0].first.find(L"A recording went to " + used + L", not to the folder chosen in the settings."),
            0u)
      << boxes->told[0].first;
  EXPECT_NE(boxes->told[0].first.find(L"Other users can write in " + platform::codepage::ToWide(team.string(), 65001)),
            std::wstring::npos);
  EXPECT_FALSE(boxes->told[0].second) << "told while the line was free";
  ASSERT_EQ(callLog.Entries().size(), 1u);
  const Recording* recording = recordings.FindRecording(callLog.Entries()[0].recordingId);
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recordings.GetRecordingFilePath(*recording).Parent().ToWString(), used);
  EXPECT_TRUE(std::filesystem::is_empty(team));

  // The next recorded call goes the same way, and is not told again.
  ASSERT_NO_FATAL_FAILURE(recordedCall());
  EXPECT_EQ(callLog.Entries().size(), 2u);
  EXPECT_EQ(boxes->told.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(team));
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

// The user records a call from the main window's Record button while the recordings view is open:
// its row names the caller's number at once, while the call goes on, and after it.
TEST_F(CallRecordOverPhonesim, TheRecordingsViewNamesTheCallerOfACallBeingRecorded) {
  CurrentSettings().sp_autorecord = false;
  ASSERT_NO_FATAL_FAILURE(Start());
  FakeRecordingsView view;
  FakeRecordingsServices services;
  RecordingsPresenter presenter(view, services, recordings, recordingEvents, callLog, callLogEvents, nullptr);
  view.presenter = &presenter;
  presenter.Start();
  view.Settle();

  ASSERT_EQ(Phonesim({"ring", "01062345678", "-", "2"}), 0);
  ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingCall; }));
  ASSERT_EQ(Phonesim({"lift"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().LineState() == Observer::LineTalking; }));
  ASSERT_FALSE(observer().LineRecording());
  dialog->OnRecordButton();
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(1ms);
    return observer().LineRecording();
  })) << "recording error "
      << observer().RecordError();
  view.Settle();
  EXPECT_EQ(view.tree, RecordingsPresenter::kCall);
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].texts[RecordingsPresenter::kCallerColumn], L"01062345678");

  for (int i = 0; i < 60; ++i) loop.Advance(100ms);
  ASSERT_EQ(Phonesim({"replace"}), 0);
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(10ms);
    return observer().GetCallRegister() == nullptr && !recordStops.empty();
  }));
  view.Settle();
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].texts[RecordingsPresenter::kCallerColumn], L"01062345678");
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
