#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "app/signals.h"
#include "batch/batch_dial_run.h"
#include "media/records/call_register.h"
#include "media/records/recording.h"
#include "tests/batch/batch_dial_fakes.h"
#include "tests/mainwnd/settings_sandbox.h"

namespace {

using namespace lindro::test;
using namespace batchdial;

std::time_t FixedNow() { return 1'800'000'000; }

struct TargetSpec {
  int32_t card;
  const wchar_t* name;
  const char* number;
  BatchDialTargetStatus status = kTargetUndialed;
};

class BatchDialRunTest : public ::testing::Test {
 protected:
  void SetUp() override { oldClock_ = SetWallClock(&FixedNow); }
  void TearDown() override {
    run.reset();
    SetWallClock(oldClock_);
  }

  void Make(std::initializer_list<TargetSpec> targets, BatchDialSwitches switches = {}) {
    task = BatchDialTaskInfo(L"Task", L"/tmp/a.mp3");
    uint32_t id = 1;
    for (const TargetSpec& spec : targets) {
      BatchDialTargetInfo target(spec.card, spec.name, spec.number);
      target.numberid = id++;
      target.n_status = spec.status;
      task.AppendTarget(target);
    }
    task.nextTargetId = id;
    run = std::make_unique<BatchDialRunController>(
        task, BatchDialRunController::Services{window, device, recordings, callLog, recordingEvents, switches});
    run->Attach(view);
  }
  // The call-log entry of the current call announced as the main window does: added, then updated
  // when the call ends.
  void CallLogged(uint32_t id, uint32_t recordingId = 0) {
    CallRegister record;
    record.id = id;
    callLog.Added(&record);
    if (recordingId) {
      Recording recording;
      recording.id = recordingId;
      recordingEvents.Added(&recording);
    }
    callLog.Updated(&record);
  }
  // Window timer 0 as the dialog's window runs it.
  void RunEndTimer() {
    ASSERT_TRUE(view.Armed(kEndCallTimer));
    run->OnTimer(kEndCallTimer);
  }
  // The pause before the next call of the run, as the dialog's window ends it.
  void RunNextTimer() {
    ASSERT_EQ(view.timers[kNextCallTimer], kNextCallPauseMs);
    run->OnTimer(kNextCallTimer);
  }
  std::vector<int> Statuses() const {
    std::vector<int> statuses;
    for (const auto& target : task.targets) statuses.push_back(target.n_status);
    return statuses;
  }

  SettingsSandbox settings;
  FakeBatchWindow window;
  FakeBatchDevice device;
  FakeBatchRecordings recordings;
  FakeBatchView view;
  CallRegisterEvents callLog;
  RecordingEvents recordingEvents;
  BatchDialTaskInfo task;
  std::unique_ptr<BatchDialRunController> run;

 private:
  WallClockFunction oldClock_ = nullptr;
};

TEST_F(BatchDialRunTest, TheTransitionTableAloneMovesTheRunState) {
  struct Case {
    int state, event, next;
  } cases[] = {
      {0, kEventReset, 0},
      {0, kEventStart, 1},
      {1, kEventAbort, 0},
      {2, kEventAbort, 0},
      {1, kEventPlayAudio, 2},
      {2, kEventStopAudio, 1},
      // Pairs outside the table change nothing.
      {0, kEventAbort, 0},
      {0, kEventPlayAudio, 0},
      {0, kEventStopAudio, 0},
      {1, kEventStart, 1},
      {1, kEventReset, 1},
      {1, kEventStopAudio, 1},
      {2, kEventStart, 2},
      {2, kEventPlayAudio, 2},
      {2, kEventReset, 2},
  };
  for (const Case& c : cases) {
    Make({{0, L"A", "100"}});
    task.t_position = 0;
    task.t_status = static_cast<BatchDialTaskStatus>(c.state);
    const int hangUps = device.hangUps;
    const std::size_t dials = window.dials.size();
    run->Fire(c.event);
    EXPECT_EQ(task.t_status, c.next) << c.state << "/" << c.event;
    const bool inTable = c.next != c.state || (c.event == kEventReset && c.state == 0);
    if (!inTable) {
      EXPECT_EQ(device.hangUps, hangUps) << c.state << "/" << c.event;
      EXPECT_EQ(window.dials.size(), dials) << c.state << "/" << c.event;
    }
  }
}

TEST_F(BatchDialRunTest, ACallReleasedBeforeAnyCallLogEntryIsUnfinishedAndTheRunGoesOn) {
  for (int32_t code : {kHandsetReleased, kLineReleased}) {
    Make({{0, L"A", "100"}, {0, L"B", "200"}});
    run->OnDialOrAbort();
    ASSERT_EQ(window.dials.size(), 1u);
    EXPECT_EQ(task.t_begintime, FixedNow());
    EXPECT_FALSE(device.Send(99));
    EXPECT_FALSE(view.Armed(kEndCallTimer));
    EXPECT_TRUE(device.Send(code));
    RunEndTimer();
    RunNextTimer();
    EXPECT_TRUE(settings.boxes->shown.empty());
    EXPECT_EQ(Statuses(), (std::vector<int>{kTargetUndialed, kTargetDialing})) << code;
    EXPECT_EQ(window.dials.back().number, "200");
    window.dials.clear();
  }
  // Once the call has its entry, only the entry's update ends it.
  Make({{0, L"A", "100"}});
  run->OnDialOrAbort();
  CallRegister record;
  record.id = 5;
  callLog.Added(&record);
  device.Send(kLineReleased);
  EXPECT_FALSE(view.Armed(kEndCallTimer));
}

// The handset put down while the adapter's speaker holds the line too leaves the call on the
// speaker: the run neither hangs up nor moves on until that call ends, with its entry (the result
// asked for, the entry kept) or with the line let go before it had one.
TEST_F(BatchDialRunTest, TheHandsetDownBesideTheSpeakerIsNotTheEndOfTheCall) {
  Make({{0, L"A", "100"}, {0, L"B", "200"}, {0, L"C", "300"}});
  run->OnDialOrAbort();
  window.speakerHoldsLine = true;
  EXPECT_TRUE(device.Send(kHandsetReleased));
  EXPECT_FALSE(view.Armed(kEndCallTimer));
  EXPECT_FALSE(run->nextCallPending());
  EXPECT_EQ(device.hangUps, 0);
  EXPECT_EQ(Statuses(), (std::vector<int>{kTargetDialing, kTargetUndialed, kTargetUndialed}));
  CallLogged(7);
  settings.boxes->answers = {msgbox::kIdYes};
  RunEndTimer();
  EXPECT_EQ(settings.boxes->shown.size(), 1u);
  EXPECT_EQ(task.targets[0].n_status, kTargetDialSucceeded);
  EXPECT_EQ(task.targets[0].n_callregisterid, 7);
  EXPECT_EQ(device.hangUps, 1);
  RunNextTimer();
  ASSERT_EQ(window.dials.size(), 2u);
  EXPECT_EQ(window.dials.back().number, "200");

  // No entry yet: the line let go under the speaker ends it.
  EXPECT_TRUE(device.Send(kHandsetReleased));
  EXPECT_FALSE(view.Armed(kEndCallTimer));
  window.speakerHoldsLine = false;
  EXPECT_TRUE(device.Send(kLineReleased));
  RunEndTimer();
  EXPECT_EQ(task.targets[1].n_status, kTargetUndialed);
  RunNextTimer();
  EXPECT_EQ(window.dials.back().number, "300");
  // The handset alone: its release is the end.
  EXPECT_TRUE(device.Send(kHandsetReleased));
  EXPECT_TRUE(view.Armed(kEndCallTimer));
}

// The handset put down alone ends the call, but the speaker taken within the line's release
// carries it on: the run waits for that call (its entry, noticed before or after the pause)
// instead of dialling the next number over it.
TEST_F(BatchDialRunTest, TheSpeakerTakingTheLineBetweenTwoCallsCarriesTheLastOneOn) {
  for (const bool entryInPause : {true, false}) {
    Make({{0, L"A", "100"}, {0, L"B", "200"}});
    window.speakerHoldsLine = false;
    run->OnDialOrAbort();
    EXPECT_TRUE(device.Send(kHandsetReleased));
    RunEndTimer();
    ASSERT_TRUE(run->nextCallPending());
    window.speakerHoldsLine = true;
    if (entryInPause) {
      CallLogged(7);
    } else {
      RunNextTimer();
      EXPECT_EQ(task.targets[0].n_status, kTargetDialing);
      CallLogged(7);
    }
    EXPECT_FALSE(run->nextCallPending()) << entryInPause;
    EXPECT_EQ(window.dials.size(), 1u) << entryInPause;
    EXPECT_EQ(Statuses(), (std::vector<int>{kTargetDialing, kTargetUndialed})) << entryInPause;
    // Its entry's end is the call's end: the result is asked, then the next number dialled.
    CallRegister record;
    record.id = 7;
    callLog.Updated(&record);
    settings.boxes->answers = {msgbox::kIdYes};
    RunEndTimer();
    EXPECT_EQ(task.targets[0].n_status, kTargetDialSucceeded) << entryInPause;
    EXPECT_EQ(task.targets[0].n_callregisterid, 7) << entryInPause;
    window.speakerHoldsLine = false;
    RunNextTimer();
    ASSERT_EQ(window.dials.size(), 2u) << entryInPause;
    EXPECT_EQ(window.dials.back().number, "200");
    window.dials.clear();
  }
}

// Dialled on a line in use, the program flashes first: the end of the call before the flash and
// the release the flash makes are not the end of the target's call, which goes on to its own entry.
TEST_F(BatchDialRunTest, ADialOnALineInUseEndsWithItsOwnCallNotTheOneBeforeTheFlash) {
  Make({{0, L"A", "100"}, {0, L"B", "200"}});
  run->OnDialOrAbort();
  ASSERT_EQ(window.dials.size(), 1u);
  CallRegister before;
  before.id = 4;
  callLog.Updated(&before);
  window.flashing = true;
  EXPECT_TRUE(device.Send(kLineReleased));
  EXPECT_TRUE(device.Send(kHandsetReleased));
  window.flashing = false;
  EXPECT_FALSE(view.Armed(kEndCallTimer));
  EXPECT_EQ(device.hangUps, 0);
  EXPECT_EQ(task.t_status, kTaskDialing);
  // Its own entry, added after the dial, ends it.
  CallLogged(7);
  settings.boxes->answers = {msgbox::kIdYes};
  RunEndTimer();
  EXPECT_EQ(task.targets[0].n_status, kTargetDialSucceeded);
  EXPECT_EQ(task.targets[0].n_callregisterid, 7);
  EXPECT_EQ(device.hangUps, 1);

  // Another dial on the run's call flashes and ends it: the line is left to that dial, the user's
  // Abort during a flash still hangs up.
  RunNextTimer();
  CallRegister own;
  own.id = 8;
  callLog.Added(&own);
  window.flashing = true;
  callLog.Updated(&own);
  // (The flash is over by the time the end is confirmed.)
  window.flashing = false;
  settings.boxes->answers = {msgbox::kIdYes};
  RunEndTimer();
  EXPECT_EQ(task.targets[1].n_status, kTargetDialSucceeded);
  EXPECT_EQ(device.hangUps, 1);
  run->OnReset();
  run->OnDialOrAbort();
  window.flashing = true;
  run->OnDialOrAbort();
  EXPECT_EQ(task.t_status, kTaskStopped);
  EXPECT_EQ(device.hangUps, 2);
}

// The run's call ends (its entry ends) as another dial takes the line (a dial that waited for the
// line to be let go goes at that moment): that line is the other dial's, not hung up; with no
// other dial since the run's own, the run hangs up as ever.
TEST_F(BatchDialRunTest, ACallEndingAsAnotherDialTakesTheLineLeavesItToThatDial) {
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another ? "another dial" : "no other dial");
    Make({{0, L"A", "100"}});
    device.hangUps = 0;
    const size_t dials = window.dials.size();
    run->OnDialOrAbort();
    ASSERT_EQ(window.dials.size(), dials + 1);
    if (another) ++window.acceptedDials;
    CallLogged(7);
    settings.boxes->answers = {msgbox::kIdYes};
    RunEndTimer();
    EXPECT_EQ(task.targets[0].n_status, kTargetDialSucceeded);
    EXPECT_EQ(device.hangUps, another ? 0 : 1);
  }
}

// The user's Abort, or the dialog closed, while the run's number waits for the program's flash:
// the number is given up with the hang-up, so that it does not go out on a line somebody else
// still holds after the flash. A dial accepted after the run's own is not the run's to give up.
TEST_F(BatchDialRunTest, AbortingGivesUpTheRunsOwnDialOnly) {
  for (const bool close : {false, true}) {
    for (const bool another : {false, true}) {
      SCOPED_TRACE(std::string(close ? "closed" : "aborted") + (another ? ", another dial since" : ""));
      Make({{0, L"A", "100"}, {0, L"B", "200"}});
      device.hangUps = 0;
      window.givenUpFlashDials = 0;
      run->OnDialOrAbort();
      window.flashing = true;
      if (another) ++window.acceptedDials;
      if (close)
        run->Detach();
      else
        run->OnDialOrAbort();
      window.flashing = false;
      EXPECT_EQ(task.t_status, kTaskStopped);
      EXPECT_EQ(task.targets[0].n_status, kTargetUndialed);
      EXPECT_EQ(device.hangUps, 1);
      EXPECT_EQ(window.givenUpFlashDials, another ? 0 : 1);
    }
  }
}

// The run's dial waits for the line to be free (the handset just put down): the line's release
// then, and the entry of the handset's call made with it, are not the run's call. Once the dial
// went out, its own entry ends it; a dial accepted after the run's is not the run's to wait for.
TEST_F(BatchDialRunTest, TheReleaseBeforeItsWaitingDialGoesOutIsNotTheEndOfItsCall) {
  Make({{0, L"A", "100"}, {0, L"B", "200"}});
  run->OnDialOrAbort();
  window.dialWaits = true;
  EXPECT_TRUE(device.Send(kLineReleased));
  CallLogged(4);
  EXPECT_FALSE(view.Armed(kEndCallTimer));
  EXPECT_EQ(device.hangUps, 0);
  EXPECT_EQ(task.t_status, kTaskDialing);
  window.dialWaits = false;
  CallLogged(5);
  EXPECT_TRUE(view.Armed(kEndCallTimer));
  settings.boxes->answers = {msgbox::kIdYes};
  RunEndTimer();
  EXPECT_EQ(task.targets[0].n_status, kTargetDialSucceeded);
  EXPECT_EQ(task.targets[0].n_callregisterid, 5);
  EXPECT_EQ(device.hangUps, 1);

  // With no entry yet, a release once the dial is no longer waiting is its end.
  RunNextTimer();
  window.dialWaits = true;
  EXPECT_TRUE(device.Send(kLineReleased));
  EXPECT_FALSE(view.Armed(kEndCallTimer));
  window.dialWaits = false;
  EXPECT_TRUE(device.Send(kLineReleased));
  EXPECT_TRUE(view.Armed(kEndCallTimer));
}

TEST_F(BatchDialRunTest, AWaitingDialAcceptedAfterTheRunsOwnDoesNotHoldBackItsEnd) {
  Make({{0, L"A", "100"}, {0, L"B", "200"}});
  run->OnDialOrAbort();
  ++window.acceptedDials;
  window.dialWaits = true;
  CallLogged(4);
  EXPECT_TRUE(view.Armed(kEndCallTimer));
}

// The run's dial on the line in use waits for the dialler behind its flash: the call on the line
// begins its entry meanwhile and ends with the flash; that entry is not the run's call, whose own
// entry ends it. (Not so for a dial accepted after the run's own.)
TEST_F(BatchDialRunTest, TheEntryOfTheCallItsWaitingFlashEndsIsNotItsCall) {
  Make({{0, L"A", "100"}, {0, L"B", "200"}});
  run->OnDialOrAbort();
  window.dialWaitsBehindFlash = true;
  CallRegister before;
  before.id = 4;
  callLog.Added(&before);
  window.dialWaitsBehindFlash = false;
  window.flashing = true;
  callLog.Updated(&before);
  EXPECT_TRUE(device.Send(kLineReleased));
  window.flashing = false;
  EXPECT_FALSE(view.Armed(kEndCallTimer));
  EXPECT_EQ(device.hangUps, 0);
  EXPECT_EQ(task.t_status, kTaskDialing);
  CallLogged(7);
  settings.boxes->answers = {msgbox::kIdYes};
  RunEndTimer();
  EXPECT_EQ(task.targets[0].n_status, kTargetDialSucceeded);
  EXPECT_EQ(task.targets[0].n_callregisterid, 7);

  RunNextTimer();
  ++window.acceptedDials;
  window.dialWaitsBehindFlash = true;
  CallLogged(9);
  EXPECT_TRUE(view.Armed(kEndCallTimer));
}

TEST_F(BatchDialRunTest, TheResultQuestionDecidesTheTargetAndItsIds) {
  struct Case {
    int answer;
    int status;
    int32_t callId, recordingId;
  } cases[] = {{msgbox::kIdNo, kTargetDialFailed, 0, 0}, {msgbox::kIdYes, kTargetDialSucceeded, 11, 21}};
  recordings.files[21] = L"/r/21.mp3";
  for (const Case& c : cases) {
    Make({{0, L"Ann", "100"}});
    task.targets[0].n_callregisterid = 3;
    task.targets[0].n_recordingid = 4;
    run->OnDialOrAbort();
    CallLogged(11, 21);
    settings.boxes->answers = {c.answer};
    RunEndTimer();
    ASSERT_EQ(settings.boxes->shown.size(), 1u);
    EXPECT_EQ(settings.boxes->shown[0].text, L"Did you succeeded dialing to Ann(100)?");
    EXPECT_EQ(settings.boxes->shown[0].caption, L"Batch dial result confirmation");
    EXPECT_EQ(task.targets[0].n_status, c.status);
    EXPECT_EQ(task.targets[0].n_callregisterid, c.callId);
    EXPECT_EQ(task.targets[0].n_recordingid, c.recordingId);
    EXPECT_TRUE(run->modified());
    EXPECT_EQ(task.t_status, kTaskStopped);
    EXPECT_GE(device.hangUps, 1);
    settings.boxes->shown.clear();
  }
}

TEST_F(BatchDialRunTest, APlaybackThatEndedSucceedsWithoutQuestionButTheRunsOwnStopMarksNothing) {
  Make({{0, L"A", "100"}});
  run->OnDialOrAbort();
  run->ConfirmDialResult(kResultPlayEnded);
  EXPECT_EQ(task.targets[0].n_status, kTargetDialSucceeded);
  EXPECT_FALSE(run->modified());
  EXPECT_TRUE(settings.boxes->shown.empty());
  EXPECT_EQ(task.t_state, kTaskDialFinished);

  // Audio into the line: the file's length is shown; the user's stop is followed by a play end
  // that is no result, a later one is.
  Make({{0, L"A", "100"}});
  recordings.soundLength = 65;
  view.audioPath = L"/tmp/hello.mp3";
  run->OnDialOrAbort();
  run->OnAudioPlayStop();
  EXPECT_EQ(task.t_status, kTaskPlaying);
  EXPECT_EQ(window.linePlays.back(), L"/tmp/hello.mp3");
  EXPECT_EQ(view.timers[kAudioTimer], 1000);
  run->OnTimer(kAudioTimer);
  EXPECT_EQ(view.audioText, L"Sto&p[00:01/01:05]");
  run->OnAudioPlayStop();
  EXPECT_EQ(task.t_status, kTaskDialing);
  EXPECT_FALSE(view.Armed(kAudioTimer));
  run->ConfirmDialResult(kResultPlayEnded);
  EXPECT_EQ(task.targets[0].n_status, kTargetDialing);
  run->ConfirmDialResult(kResultPlayEnded);
  EXPECT_EQ(task.targets[0].n_status, kTargetDialSucceeded);

  // A file that cannot be played ends at once inside the start: the run stays in state 2, which
  // the first tick leaves.
  Make({{0, L"A", "100"}});
  recordings.soundLength = -1;
  window.onPlayIntoLine = [&] { run->ConfirmDialResult(kResultPlayEnded); };
  run->OnDialOrAbort();
  run->OnAudioPlayStop();
  EXPECT_EQ(task.t_status, kTaskPlaying);
  EXPECT_EQ(task.targets[0].n_status, kTargetDialing);
  run->OnTimer(kAudioTimer);
  EXPECT_EQ(task.t_status, kTaskDialing);
}

TEST_F(BatchDialRunTest, AutoNextSkipsTheRestOfACardThatSucceeded) {
  Make({{7, L"A", "101"}, {7, L"A", "102"}, {0, L"B", "200"}});
  run->OnDialOrAbort();
  // The first number fails: the card's second number is next, once the line has rested.
  CallLogged(1);
  settings.boxes->answers = {msgbox::kIdNo};
  RunEndTimer();
  EXPECT_EQ(window.dials.size(), 1u);
  EXPECT_TRUE(run->nextCallPending());
  EXPECT_EQ(view.controls.dialText, L"Abort");
  EXPECT_FALSE(view.controls.add);
  RunNextTimer();
  EXPECT_EQ(window.dials.back().number, "102");
  run->ConfirmDialResult(kResultPlayEnded);
  RunNextTimer();
  EXPECT_EQ(window.dials.back().number, "200");
  run->ConfirmDialResult(kResultPlayEnded);
  EXPECT_FALSE(view.Armed(kNextCallTimer));
  EXPECT_EQ(window.dials.size(), 3u);
  EXPECT_EQ(task.t_status, kTaskStopped);
  EXPECT_EQ(task.t_state, kTaskDialFinished);
  EXPECT_FALSE(view.controls.dial);

  // A card whose first number succeeded is skipped as a whole.
  Make({{7, L"A", "101"}, {7, L"A", "102"}, {0, L"B", "200"}});
  run->OnDialOrAbort();
  run->ConfirmDialResult(kResultPlayEnded);
  RunNextTimer();
  EXPECT_EQ(window.dials.back().number, "200");

  // Abort during the pause ends the run there.
  Make({{0, L"A", "100"}, {0, L"B", "200"}});
  run->OnDialOrAbort();
  run->ConfirmDialResult(kResultPlayEnded);
  run->OnDialOrAbort();
  EXPECT_FALSE(run->nextCallPending());
  EXPECT_FALSE(view.Armed(kNextCallTimer));
  run->OnTimer(kNextCallTimer);
  EXPECT_EQ(window.dials.back().number, "100");
  EXPECT_EQ(view.controls.dialText, L"&Dial");
}

TEST_F(BatchDialRunTest, CollapsedModeDialsTheGroupsRepresentativeAgainUntilItSucceeds) {
  BatchDialSwitches collapsed;
  collapsed.collapsedGroup = true;
  Make({{7, L"A", "101"}, {7, L"A", "102"}, {0, L"B", "200"}}, collapsed);
  task.targets[1].n_selected = false;  // the card's chosen number is its first
  run->RefreshRows(-1);
  EXPECT_EQ(view.Column(2), (std::vector<std::wstring>{L"101", L"200"}));
  run->OnDialOrAbort();
  EXPECT_EQ(window.dials.back().number, "101");
  device.Send(kLineReleased);
  RunEndTimer();
  RunNextTimer();
  // The next target belongs to the same group, which has not succeeded yet.
  EXPECT_EQ(window.dials.size(), 2u);
  EXPECT_EQ(window.dials.back().number, "101");
  run->ConfirmDialResult(kResultPlayEnded);
  RunNextTimer();
  EXPECT_EQ(window.dials.back().number, "200");
}

TEST_F(BatchDialRunTest, AResetKeepsSuccessesAndTheBeginTimeOnlyWhenPersistent) {
  for (bool persistent : {true, false}) {
    BatchDialSwitches switches;
    switches.persistent = persistent;
    Make({{0, L"A", "100", kTargetDialSucceeded}, {0, L"B", "200", kTargetDialFailed}}, switches);
    task.targets[1].n_callregisterid = 9;
    task.t_begintime = 77;
    run->OnReset();
    EXPECT_EQ(Statuses(), persistent ? (std::vector<int>{kTargetDialSucceeded, kTargetUndialed})
                                     : (std::vector<int>{kTargetUndialed, kTargetUndialed}));
    EXPECT_EQ(task.targets[1].n_callregisterid, 0);
    EXPECT_EQ(task.t_begintime, persistent ? 77 : 0);
    EXPECT_EQ(task.t_position, 0);
    EXPECT_EQ(view.selected, std::vector<int>{0});
  }
  // Nothing left to dial: the position stays none.
  BatchDialSwitches persistent;
  persistent.persistent = true;
  Make({{0, L"A", "100", kTargetDialSucceeded}}, persistent);
  run->OnReset();
  EXPECT_EQ(task.t_position, -1);
  EXPECT_FALSE(view.controls.dial);
}

TEST_F(BatchDialRunTest, RowsOfASucceededGroupCannotBeDeleted) {
  Make({{7, L"A", "101", kTargetDialSucceeded}, {7, L"A", "102"}, {0, L"B", "200"}});
  EXPECT_EQ(view.Column(0), (std::vector<std::wstring>{L"1", L"1", L"2"}));
  view.selected = {1};
  run->OnRowSelected();
  EXPECT_FALSE(view.controls.remove);
  EXPECT_EQ(run->DeleteSelectedTargets(true), 0);
  EXPECT_EQ(task.TargetCount(), 3u);
  EXPECT_FALSE(run->modified());
  view.selected = {1, 2};
  run->OnRowSelected();
  EXPECT_TRUE(view.controls.remove);
  EXPECT_EQ(run->DeleteSelectedTargets(true), 1);
  EXPECT_EQ(view.Column(2), (std::vector<std::wstring>{L"101", L"102"}));
  EXPECT_EQ(task.t_position, 1);
  EXPECT_TRUE(run->modified());
}

TEST_F(BatchDialRunTest, TheRecordCallsChoiceReachesTheLogicWhileTheSettingsKeepTheirOwn) {
  CurrentSettings().sp_autorecord = false;
  Make({{0, L"A", "100"}});
  EXPECT_FALSE(view.recordCalls);
  view.recordCalls = true;
  run->OnDialOrAbort();
  EXPECT_EQ(window.reloadedAutoRecord, std::vector<bool>{true});
  EXPECT_FALSE(CurrentSettings().sp_autorecord);
  EXPECT_FALSE(settings.Marked());
  run->OnDialOrAbort();  // abort gives the logic the settings' value back
  EXPECT_EQ(window.reloadedAutoRecord, (std::vector<bool>{true, false}));
  EXPECT_EQ(device.hangUps, 1);

  // A policy decides alone: the box shows it and is disabled, nothing is reloaded.
  CurrentSettings().sp_forcerecord = true;
  window.reloadedAutoRecord.clear();
  Make({{0, L"A", "100"}});
  EXPECT_TRUE(view.recordCalls);
  EXPECT_FALSE(view.controls.recordCalls);
  run->OnDialOrAbort();
  EXPECT_TRUE(window.reloadedAutoRecord.empty());
}

TEST_F(BatchDialRunTest, ClosingWhileDialingHangsUpAndARefusedDialStopsTheRun) {
  Make({{0, L"A", "100"}, {0, L"B", "200"}});
  run->OnDialOrAbort();
  run->OnAudioPlayStop();
  ASSERT_EQ(task.t_status, kTaskPlaying);
  run->Detach();
  EXPECT_EQ(device.hangUps, 1);
  EXPECT_EQ(task.t_status, kTaskStopped);
  EXPECT_EQ(task.targets[0].n_status, kTargetUndialed);

  window.dialAnswer = false;
  Make({{0, L"A", "100"}, {0, L"B", "200"}});
  run->OnDialOrAbort();
  EXPECT_EQ(window.dials.size(), 2u);
  EXPECT_EQ(task.t_status, kTaskStopped);
  EXPECT_EQ(Statuses(), (std::vector<int>{kTargetUndialed, kTargetUndialed}));
  EXPECT_EQ(view.controls.dialText, L"&Dial");
  EXPECT_EQ(device.hangUps, 1);  // nothing of a call coming in is hung up
}

TEST_F(BatchDialRunTest, CancelAsksOnlyAfterChangesAndItsYesKeepsTheTypedTexts) {
  struct Case {
    bool modified;
    int answer;
    std::optional<int> ended;
    const wchar_t* name;
  } cases[] = {
      {false, 0, msgbox::kIdCancel, L"Task"},
      {true, msgbox::kIdCancel, std::nullopt, L"Task"},
      {true, msgbox::kIdNo, msgbox::kIdCancel, L"Task"},
      {true, msgbox::kIdYes, msgbox::kIdOk, L"Typed"},
  };
  for (const Case& c : cases) {
    Make({});
    view.ended.reset();
    view.name = L"Typed";
    view.audioPath = L"/tmp/b.wav";
    if (c.modified) {
      view.picked = std::vector<BatchDialPickedNumber>{{0, L"N", L"1"}};
      run->AddTargets();
    }
    settings.boxes->answers = {c.answer};
    settings.boxes->shown.clear();
    run->OnCancel();
    EXPECT_EQ(settings.boxes->shown.size(), c.modified ? 1u : 0u);
    EXPECT_EQ(view.ended, c.ended);
    EXPECT_EQ(task.t_name, c.name);
  }
  EXPECT_EQ(task.t_recording, L"/tmp/b.wav");
}

TEST_F(BatchDialRunTest, RowsShowTheTargetsAndForgetUnknownRecordings) {
  recordings.files[5] = L"/r/5.mp3";
  Make({{0, L"A", "100", kTargetDialSucceeded}, {7, L"", "200", kTargetDialFailed}, {7, L"", "201"}});
  task.targets[0].n_recordingid = 5;
  task.targets[1].n_recordingid = 6;
  run->RefreshRows(-1);
  EXPECT_EQ(view.Column(0), (std::vector<std::wstring>{L"1", L"2", L"2"}));
  EXPECT_EQ(view.Column(3), (std::vector<std::wstring>{L"Dial Succeed", L"Dial Failed", L""}));
  EXPECT_EQ(view.Column(4), (std::vector<std::wstring>{L"Y", L"N", L"N"}));
  EXPECT_EQ(task.targets[1].n_recordingid, 0);
  EXPECT_EQ(run->rowIds(), (std::vector<uint32_t>{1, 2, 3}));

  // Added numbers: upper-cased, repeats skipped, a card's numbers kept together.
  view.picked = std::vector<BatchDialPickedNumber>{{7, L"", L"202p"}, {0, L"A", L"100"}, {0, L"C", L"300"}};
  run->AddTargets();
  EXPECT_EQ(view.Column(2), (std::vector<std::wstring>{L"100", L"200", L"201", L"202P", L"300"}));
}

TEST_F(BatchDialRunTest, SortingWorksOnlyWhileStopped) {
  Make({{0, L"b", "1"},
        {0, L"B", "2"},
        {0, L"a", "3", kTargetDialSucceeded},
        {0, L"\U0001F600", "4"},
        {0, L"\uFF21", "5"}});
  run->OnHeaderClick(1);
  EXPECT_EQ(view.Column(2), (std::vector<std::wstring>{L"2", L"3", L"1", L"4", L"5"}));
  run->OnHeaderClick(2);
  EXPECT_EQ(view.Column(2), (std::vector<std::wstring>{L"2", L"1", L"4", L"5", L"3"}));
  task.t_position = 0;
  run->OnDialOrAbort();
  run->OnHeaderClick(1);
  EXPECT_EQ(view.Column(2), (std::vector<std::wstring>{L"2", L"1", L"4", L"5", L"3"}));
  EXPECT_EQ(window.dials.back().number, "2");
}

TEST_F(BatchDialRunTest, ATargetsRecordingPlaysOnlyThroughTheHandsetArbitration) {
  recordings.files[5] = L"/r/5.mp3";
  Make({{0, L"A", "100", kTargetDialSucceeded}});
  task.targets[0].n_recordingid = 5;
  task.t_position = 0;
  run->UpdateControls();
  EXPECT_TRUE(view.controls.recording);
  // The logic answers inside the post.
  unsigned long answer = 0;
  window.onPlayStart = [&] { answer = run->OnSelfUsingStatus({1, true, 2}); };
  run->OnRecordingPlayStop();
  EXPECT_EQ(window.checkedOperations, std::vector<int32_t>{kPlayRecordOperation});
  ASSERT_EQ(settings.boxes->shown.size(), 1u);
  EXPECT_EQ(settings.boxes->shown[0].text, L"Unable to play recording: File not found");
  EXPECT_EQ(answer, 0u);
  EXPECT_FALSE(run->recordingPlaying());

  recordings.existing.insert(L"/r/5.mp3");
  run->OnRecordingPlayStop();
  EXPECT_EQ(answer, recordings.player);
  EXPECT_TRUE(run->recordingPlaying());
  EXPECT_EQ(recordings.plays.back(), std::make_pair(true, std::wstring(L"/r/5.mp3")));
  EXPECT_FALSE(view.controls.dial);
  EXPECT_EQ(view.controls.recordingText, L"Sto&p");
  // The end of the file reaches the dialog as the handset becoming available again.
  EXPECT_EQ(run->OnSelfUsingStatus({0, true, 1}), 0u);
  EXPECT_EQ(run->OnSelfUsingStatus({1, true, 1}), recordings.player);
  EXPECT_FALSE(run->recordingPlaying());
  EXPECT_EQ(recordings.stops, 1);

  window.accessGranted = false;
  const int starts = window.playStarts;
  run->OnRecordingPlayStop();
  EXPECT_EQ(window.playStarts, starts);
}

}  // namespace
