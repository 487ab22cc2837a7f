// The call record over the program's call log and recordings list (in private folders), a
// recorder that writes its running time, and the manual loop's virtual clock: entries, call
// time, parts and their join on a worker thread, the minimum length, the missed-VIP SMS, and
// what happens when a start or a join fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "app/settings.h"
#include "media/records/recording_join.h"
#include "tests/mainwnd/call_record_fakes.h"
#include "tests/media/recordings_fixture.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The number most of these calls use. An entry may keep a number in a form of its own, so tests
// compare with what `Number()` gives back, not with this text.
constexpr char kNumber[] = "01062345678";

// A timer counts as running while its id is in the fake's map. `count` is used because
// `operator[]` would add the id just by asking.
bool Armed(const FakeMainDialogFace& face, uintptr_t id) { return face.timers.count(id) != 0; }

// Wires a real keeper to the real call log, recordings list and cards of the base fixture, with
// sound, time, SMS and the dialog faked. Tests play the observer: they report line and call
// changes, advance the clock by hand, then look at the lists, the files in the folder and the
// host's events.
class KeeperTest : public RecordingsTest {
 protected:
  KeeperTest() {
    // Seconds a call recording must reach to be kept: one of 4 s goes, one of exactly 5 s stays.
    CurrentSettings().sp_dwminrec = 5;
    // With no bound mobile a missed VIP call sends no SMS, so tests about other things stay clear
    // of it.
    CurrentSettings().sp_boundmobile.clear();
    services.callLog = manager_.get();
    services.callLogEvents = &events_;
    services.recordings = recordings_.get();
    services.recordingEvents = &recordingEvents_;
    services.audio = &audio;
    services.clock = &clock;
    services.loop = &loop.loop();
    // Reads the member when the keeper asks, so a test can assign `cat` after the keeper is built.
    // The two SMS switches below work the same way.
    services.audioCat = [this] { return cat; };
    services.findCardById = [this](uint32_t id) -> const CardInfo* { return cards_->FindById(id); };
    services.findCardByNumber = [this](const std::string& n) -> const CardInfo* { return cards_->FindByNumber(n); };
    services.smsModuleOn = [this] { return smsModule; };
    services.smsGatewayOpen = [this] { return gatewayOpen; };
    services.submitSms = [this](const std::wstring& to, const std::wstring& text) { sms.emplace_back(to, text); };
    // Built once the services above are filled in. A test that needs one more, such as
    // `saveCallData`, sets it and builds the keeper again.
    keeper = std::make_unique<CallRecordKeeper>(host, services);
  }

  // Lets joins running on their worker come back to the loop.
  void FinishJoins() {
    // The worker runs in real time, so this waits up to 20 real seconds for its post and then
    // pumps the loop to run the completion. A failed ASSERT leaves just this helper; a test whose
    // next lines need the join wraps the call in ASSERT_NO_FATAL_FAILURE.
    while (keeper->PendingJoins() != 0) {
      ASSERT_TRUE(loop.WaitForWork(20s)) << "a join never came back";
      loop.Pump();
    }
  }
  // A part of `seconds` recorded, as the logic reports the line recording on and off.
  void RecordPart(int seconds) {
    // The extra 400 ms show that part lengths are cut to whole seconds: for 2 the clock moves 2400
    // ms and the recorder writes "2". This way in needs an entry, so call UpdateCallRegister
    // first.
    keeper->OnLineRecordingChanged(true);
    loop.Advance(std::chrono::milliseconds(seconds * 1000 + 400));
    keeper->OnLineRecordingChanged(false);
  }
  // An answered call of `seconds`, recorded throughout, as the observer drives it.
  void AnsweredCall(int seconds, int type = kCallAnswered) {
    // The entry comes first so that the recording has a call to be linked to. The recording is not
    // stopped here on purpose: EndCall has to close the running part itself. For 6 the clock moves
    // 6300 ms, which gives 6 s of call time and 6 s of sound.
    keeper->UpdateCallRegister(kNumber, type);
    keeper->StartCallTimer(0);
    keeper->StartCallRecording(type == kCallMissed ? kRecordingMemo : kRecordingCall);
    loop.Advance(std::chrono::milliseconds(seconds * 1000 + 300));
    keeper->StopCallTimer();
    keeper->EndCall();
  }
  // Sorted because a directory iterator gives names in no fixed order. The listing also reveals
  // temporary parts left behind, which the recordings list would not show.
  std::vector<std::wstring> FolderFiles() const {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(Folder())) names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::wstring FileOf(const Recording& recording) const {
    return recordings_->GetRecordingFilePath(recording).ToWString();
  }

  // Declared ahead of the clock, the recorder and the host, which are built from it or from each
  // other in this order; moving it below them would hand them an object not yet constructed.
  platform::msgwin::ManualLoop loop;
  LoopClock clock{loop};
  FakeCallAudio audio{clock};
  FakeHost host{loop.loop()};
  // The joining function. The default appends bytes, so the order of the parts can be read from
  // the result; tests of a failed join put in one that returns a negative code.
  AudioCatFunction cat = &ConcatenateFiles;
  bool smsModule = true, gatewayOpen = true;
  std::vector<std::pair<std::wstring, std::wstring>> sms;
  CallRecordServices services;
  // Last member, so destroyed first: its destructor still waits for joins and reports to the host,
  // which must be alive then, like the loop and the services.
  std::unique_ptr<CallRecordKeeper> keeper;
};

// A recording of a single part needs no worker: it is measured inside EndCall, so everything
// checked here holds without pumping the loop.
TEST_F(KeeperTest, OnePartIsMeasuredWithoutAJoin) {
  AnsweredCall(6);
  EXPECT_EQ(keeper->PendingJoins(), 0u);
  ASSERT_EQ(recordings_->Recordings().size(), 1u);
  const Recording& recording = *recordings_->Recordings()[0];
  const CallRegister& entry = manager_->Entries().back();
  EXPECT_EQ(entry.type, kCallAnswered);
  EXPECT_EQ(entry.duration, 6);
  // The link is kept on both sides, the entry naming the recording and the recording naming the
  // entry; a change to one side must keep the other in step.
  EXPECT_EQ(entry.recordingId, static_cast<int32_t>(recording.id));
  EXPECT_EQ(recording.callRegisterId, static_cast<int32_t>(entry.id));
  EXPECT_EQ(recording.duration, 6u);
  EXPECT_EQ(FolderFiles(), std::vector<std::wstring>{DiskPath(FileOf(recording)).filename().wstring()});
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].name, L"onPhoneRecordStop");
  EXPECT_EQ(host.events[0].arguments, (std::vector<std::wstring>{FileOf(recording), L"6"}));
  EXPECT_EQ(keeper->GetCallRegister(), nullptr);
  EXPECT_EQ(keeper->GetCallRecording(), nullptr);
  // With neither a timed call nor a running part left, the status timer must be gone.
  EXPECT_FALSE(Armed(host.face, facetimer::kStatusTexts));
  EXPECT_EQ(std::count(host.face.trace.begin(), host.face.trace.end(), "module 0"), 1);
}

TEST_F(KeeperTest, PartsAreJoinedInOrderOnAWorkerAndTheCallCompletesWhenTheResultIsPosted) {
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  keeper->StartCallTimer(0);
  RecordPart(2);
  loop.Advance(1s);
  RecordPart(3);
  RecordPart(4);
  const std::vector<std::wstring> parts = keeper->RecordingParts();
  ASSERT_EQ(parts.size(), 3u);
  // Taken before EndCall, after which the keeper no longer gives it out. The recording itself
  // stays in the list, so the pointer can be used once the join is done.
  const Recording* recording = keeper->GetCallRecording();
  keeper->StopCallTimer();
  keeper->EndCall();

  // Nothing is final before the join is back.
  EXPECT_EQ(keeper->PendingJoins(), 1u);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(keeper->GetCallRecording(), nullptr);
  FinishJoins();

  // One line for each part, in the order recorded. The joined sound takes the place of the first
  // part's file, at the recording's own path.
  EXPECT_EQ(ReadFileBytes(DiskPath(FileOf(*recording))), "2\n3\n4\n");
  // Starts at 1 because the first part's file is the recording's own and stays; the later parts
  // are deleted once joined.
  for (std::size_t i = 1; i < parts.size(); ++i) EXPECT_FALSE(fs::exists(DiskPath(parts[i])));
  EXPECT_FALSE(fs::exists(DiskPath(FileOf(*recording) + L".mp3")));
  EXPECT_EQ(FolderFiles().size(), 1u);
  EXPECT_EQ(recording->duration, 9u);
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].arguments[1], L"9");
  // Call time runs on through the pause between parts: 2400 + 1000 + 3400 + 4400 = 11200 ms, so 11
  // s, while the recording holds just 2 + 3 + 4 = 9 s.
  EXPECT_EQ(manager_->Entries().back().duration, 11);
}

// Checks the saved form through a separate process that reads the data file, so a mistake shared
// by the program's own save and load could not hide.
TEST_F(KeeperTest, TheSavedCallLogHoldsTheCallAsItEnded) {
  CardInfo* card = AddCard(L"Li Lei", L"", {{kFieldOffice1, kNumber}});
  AnsweredCall(7);
  // Neither timed nor recorded, so its row below has 0 for the recording and for the call time.
  keeper->UpdateCallRegister(kNumber, kCallMissed);
  keeper->EndCall();
  ASSERT_TRUE(store_.SaveAllModified());

  std::string out;
  ASSERT_EQ(RunProcess({Python3(), (SourceDir() / "tests/mainwnd/call_record_peer.py").string(), "calllog",
                        DataFile().string()},
                       &out),
            0);
  // The number is taken as the entry stores it, and must not be empty, or the comparison would
  // prove nothing about it.
  const CallRegister& answered = manager_->Entries()[0];
  const std::string number(answered.Number());
  ASSERT_FALSE(number.empty());
  std::ostringstream expected;
  expected << "2 3\n"
           << "1 " << IdOf(card) << " " << recordings_->Recordings()[0]->id << " 1 0 7 " << number << "\n"
           << "2 " << IdOf(card) << " 0 0 0 0 " << number << "\n";
  EXPECT_EQ(out, expected.str());
}

// A call that ended is on disk at once, whatever follows (another call, a crash): the keeper saves
// the call's data at the end of each call, and again when a join completes its recording.
TEST_F(KeeperTest, AnEndedCallIsSavedAtOnceAndItsJoinedRecordingWhenTheJoinComesBack) {
  int saves = 0;
  // Does what the program needs at a call's end, writing both sections, since the entry and its
  // recording refer to each other.
  services.saveCallData = [&] {
    ++saves;
    store_.Save(CallRegisterManager::kSectionName);
    store_.Save(RecordingManager::kSectionName);
  };
  // The fixture built its keeper before `saveCallData` was set, so this test builds one that has
  // it.
  keeper = std::make_unique<CallRecordKeeper>(host, services);
  const auto savedCalls = [&] {
    std::string out;
    EXPECT_EQ(RunProcess({Python3(), (SourceDir() / "tests/mainwnd/call_record_peer.py").string(), "calllog",
                          DataFile().string()},
                         &out),
              0);
    // The peer's output starts with the number of saved calls: "2 3..." gives "2".
    return out.substr(0, out.find(' '));
  };

  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  keeper->StartCallTimer(0);
  RecordPart(2);
  RecordPart(3);
  keeper->StopCallTimer();
  EXPECT_EQ(saves, 0) << "nothing is written during the call";
  keeper->EndCall();
  // The first save does not wait for the join: the entry is on disk while the parts are still
  // being put together.
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(store_.IsModified(CallRegisterManager::kSectionName));
  EXPECT_FALSE(store_.IsModified(RecordingManager::kSectionName));
  EXPECT_EQ(savedCalls(), "1");
  ASSERT_EQ(keeper->PendingJoins(), 1u);

  FinishJoins();
  // The second save comes from the join's completion, which sets the recording's final length
  // after the first save was made.
  EXPECT_EQ(saves, 2) << "the recording as joined";
  EXPECT_FALSE(store_.IsModified(RecordingManager::kSectionName));

  // A missed call without a recording.
  keeper->UpdateCallRegister(kNumber, kCallMissed);
  keeper->EndCall();
  EXPECT_EQ(saves, 3);
  EXPECT_EQ(savedCalls(), "2");
}

// The line told only after the call ended that part of its number never went out: the entry the
// call ended with takes the number it was dialled as and is saved again, also in its card; not
// once another call began, nor when the user deleted it meanwhile.
TEST_F(KeeperTest, AnEndedCallTakesTheNumberItWasDialledAsUntilTheNextCall) {
  CardInfo* card = AddCard(L"Li Lei", L"", {{kFieldOffice1, kNumber}});
  int saves = 0;
  services.saveCallData = [&] { ++saves; };
  keeper = std::make_unique<CallRecordKeeper>(host, services);
  // Makes a whole call without talk or recording and gives its entry, the newest in the log. Each
  // such call adds one save.
  const auto dialled = [&](const std::string& number) {
    keeper->UpdateCallRegister(number, kCallDialed);
    keeper->EndCall();
    return &manager_->Entries().back();
  };
  // Runs the text through SetNumber on a scratch entry, so the expected value has the stored form
  // whatever that form is.
  const auto stored = [](const std::string& number) {
    CallRegister entry;
    entry.type = kCallDialed;
    entry.SetNumber(number, nullptr);
    return std::string(entry.Number());
  };

  const CallRegister* entry = dialled("0106");
  ASSERT_EQ(saves, 1);
  keeper->CorrectEndedCall(kNumber, card);
  EXPECT_EQ(std::string(entry->Number()), stored(kNumber));
  EXPECT_EQ(entry->cardId, static_cast<int32_t>(IdOf(card)));
  EXPECT_EQ(saves, 2);
  // The same ended call can be corrected more than once. Without a card the entry's link goes back
  // to 0, so no stale name stays on the changed number.
  keeper->CorrectEndedCall("0106", nullptr);
  EXPECT_EQ(std::string(entry->Number()), stored("0106"));
  EXPECT_EQ(entry->cardId, 0);
  EXPECT_EQ(saves, 3);

  // Another call began: the correction is not for it, nor for the one before.
  keeper->UpdateCallRegister("0107", kCallDialed);
  // Refused because a call is in progress. It must not save either: the count goes from 3 to 4 by
  // the EndCall below alone.
  keeper->CorrectEndedCall(kNumber, card);
  EXPECT_EQ(std::string(manager_->Entries().back().Number()), stored("0107"));
  keeper->EndCall();
  entry = &manager_->Entries().back();
  EXPECT_EQ(saves, 4);
  ASSERT_TRUE(manager_->DeleteRecord(const_cast<CallRegister*>(entry), false));
  // No call is running now, but the entry was deleted, so the correction must find nothing to
  // change and save nothing.
  keeper->CorrectEndedCall(kNumber, card);
  EXPECT_EQ(std::string(entry->Number()), stored("0107"));
  EXPECT_EQ(saves, 4);
  EXPECT_EQ(std::string(manager_->Entries().front().Number()), stored("0106"));
}

// Covers a user picking up while the caller is leaving a message: the entry and the recording go
// on, with their types changed, and no second pair is made.
TEST_F(KeeperTest, AMemoTakenOverBecomesACallRecordingAndTheCallTimeStartsAtItsLength) {
  keeper->UpdateCallRegister(kNumber, kCallMissed);
  RecordPart(4);  // the memo
  ASSERT_NE(keeper->GetCallRecording(), nullptr);
  EXPECT_EQ(keeper->GetCallRecording()->type, kRecordingMemo);

  // The user answers: talking.
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  keeper->StartCallTimer(0);
  // Start = now less the memo's length in whole seconds: the memo ran 4400 ms, is measured as 4 s,
  // and so the start lies 4000 ms back. The manual clock stands still between calls, so the
  // equality is exact.
  EXPECT_EQ(keeper->CallStartMs(), clock.NowMs() - 4000);
  // Finds the memo already there, so it turns it into a call recording and opens a second part
  // instead of a new recording.
  keeper->StartCallRecording(kRecordingCall);
  EXPECT_EQ(keeper->GetCallRecording()->type, kRecordingCall);
  EXPECT_TRUE(keeper->IsLineRecording());
  EXPECT_EQ(keeper->RecordingParts().size(), 2u);
  EXPECT_EQ(manager_->Entries().size(), 1u);
  EXPECT_EQ(manager_->Entries().back().type, kCallAnswered);
}

// A call taken back within the line's release talked from before its talk was reported: its time
// counts from then, and a memo longer than that still gives the start.
TEST_F(KeeperTest, TheCallTimeStartsWhenTheTalkBeganAsReported) {
  keeper->UpdateCallRegister(kNumber, kCallDialed);
  keeper->StartCallTimer(700);
  EXPECT_EQ(keeper->CallStartMs(), clock.NowMs() - 700);
  loop.Advance(std::chrono::milliseconds(9400));
  keeper->StopCallTimer();
  // 700 ms already talked plus 9400 ms timed make 10100 ms, cut to 10 s. Without the reported 700
  // ms it would be 9.
  EXPECT_EQ(keeper->GetCallRegister()->duration, 10u);
  keeper->EndCall();

  keeper->UpdateCallRegister(kNumber, kCallMissed);
  RecordPart(4);
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  keeper->StartCallTimer(700);
  // The earlier of the two starts wins: the memo's 4000 ms reach further back than the reported
  // 700 ms.
  EXPECT_EQ(keeper->CallStartMs(), clock.NowMs() - 4000);
}

// A caller's message is kept however short, also once the user took the call over (it is a call
// recording then); the next call's short recording goes as before.
TEST_F(KeeperTest, AMessageTakenOverIsKeptHoweverShort) {
  keeper->UpdateCallRegister(kNumber, kCallMissed);
  RecordPart(1);  // the message
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  keeper->StartCallTimer(0);
  keeper->StartCallRecording(kRecordingCall);
  // The second part is 1 s as well, so the joined recording has 1 + 1 = 2 s, under the minimum of
  // 5. By its type alone it would be removed.
  loop.Advance(std::chrono::milliseconds(1300));
  keeper->StopCallTimer();
  // Read before EndCall, which makes the keeper let go of the recording.
  const int32_t id = static_cast<int32_t>(keeper->GetCallRecording()->id);
  keeper->EndCall();
  ASSERT_NO_FATAL_FAILURE(FinishJoins());
  const Recording* kept = recordings_->FindRecording(id);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->type, kRecordingCall);
  EXPECT_LT(kept->duration, static_cast<uint32_t>(CurrentSettings().sp_dwminrec));
  EXPECT_TRUE(fs::exists(DiskPath(FileOf(*kept))));
  EXPECT_EQ(manager_->Entries().back().recordingId, id);

  // The exemption belongs to one call: this 2 s recording had no message before it, so it is
  // removed and its entry's link goes back to 0.
  AnsweredCall(2);
  EXPECT_EQ(manager_->Entries().back().recordingId, 0);
  EXPECT_EQ(recordings_->Recordings().size(), 1u);
}

// StartCallRecording can run without an entry, but EndCall acts on the entry alone: with none, it
// must neither stop the sound nor drop the recording.
TEST_F(KeeperTest, EndCallWithoutAnEntryDoesNothingEvenWhileRecording) {
  keeper->StartCallRecording(kRecordingCall);
  ASSERT_TRUE(keeper->IsLineRecording());
  keeper->EndCall();
  EXPECT_TRUE(keeper->IsLineRecording());
  EXPECT_TRUE(audio.recording());
  EXPECT_NE(keeper->GetCallRecording(), nullptr);
  EXPECT_TRUE(host.events.empty());
  // The slot of the logic starts nothing without an entry.
  keeper->OnLineRecordingChanged(false);
  keeper->OnLineRecordingChanged(true);
  // Still the one start made directly at the top; the line's report added none.
  EXPECT_EQ(audio.starts, 1);
}

// The minimum applies to call recordings, answered or dialled, and a recording of exactly the
// minimum stays. The extra 500 ms are cut off, so 4500 ms count as 4 s and go, while 5500 ms count
// as 5 s and stay. A memo of 4 s stays because of its type.
TEST_F(KeeperTest, ShortCallRecordingsGoMemosStay) {
  struct Case {
    int callType;
    int seconds;
    bool kept;
  };
  for (const Case c : {Case{kCallAnswered, 4, false}, Case{kCallMissed, 4, true}, Case{kCallAnswered, 5, true},
                       Case{kCallDialed, 3, false}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.callType << ", " << c.seconds << " s");
    host.events.clear();
    // Another recording made meanwhile is never the one removed.
    Recording* other = recordings_->AddRecording(kRecordingSelf);
    const int32_t otherId = static_cast<int32_t>(other->id);
    keeper->UpdateCallRegister(kNumber, c.callType);
    keeper->OnLineRecordingChanged(true);
    // Id and path are noted while the call runs; afterwards the recording may be gone and the
    // keeper no longer gives it out.
    const int32_t id = static_cast<int32_t>(keeper->GetCallRecording()->id);
    const std::wstring file = FileOf(*keeper->GetCallRecording());
    loop.Advance(std::chrono::milliseconds(c.seconds * 1000 + 500));
    keeper->EndCall();

    EXPECT_NE(recordings_->FindRecording(otherId), nullptr);
    EXPECT_EQ(recordings_->FindRecording(id) != nullptr, c.kept);
    EXPECT_EQ(fs::exists(DiskPath(file)), c.kept);
    if (c.kept) {
      ASSERT_EQ(host.events.size(), 1u);
      EXPECT_EQ(host.events[0].arguments, (std::vector<std::wstring>{file, std::to_wstring(c.seconds)}));
    } else {
      // A removed recording is not announced to subscribers, and its entry must not go on pointing
      // at it.
      EXPECT_TRUE(host.events.empty());
      EXPECT_EQ(manager_->Entries().back().recordingId, 0);
    }
  }
}

TEST_F(KeeperTest, MissedVipCallerIsReportedOnceBySms) {
  CardInfo* vip = AddCard(L"Li Lei", L"", {{kFieldOffice1, kNumber}});
  vip->cardType = kCardVip;
  CardInfo* normal = AddCard(L"Han Mei", L"", {{kFieldOffice1, "01087654321"}});
  normal->cardType = kCardNormal;
  CurrentSettings().sp_boundmobile = "13800138000";
  // card, call type, bound mobile, SMS module, gateway open -> SMS sent
  using Row = std::tuple<const CardInfo*, int, const char*, bool, bool, bool>;
  // The first row meets every condition and sends; each of the others breaks exactly one of them,
  // so a check that got lost shows up as an SMS in its own row.
  for (const auto& [card, type, mobile, module, open, sent] :
       {Row{vip, kCallMissed, "13800138000", true, true, true}, Row{normal, kCallMissed, "13800138000", true, true, false},
        Row{vip, kCallAnswered, "13800138000", true, true, false}, Row{vip, kCallMissed, "", true, true, false},
        Row{vip, kCallMissed, "13800138000", false, true, false}, Row{vip, kCallMissed, "13800138000", true, false, false}}) {
    SCOPED_TRACE(testing::Message() << "card type " << int(card->cardType) << ", call " << type << ", mobile '"
                                    << mobile << "', module " << module << ", open " << open);
    sms.clear();
    CurrentSettings().sp_boundmobile = mobile;
    smsModule = module;
    gatewayOpen = open;
    // Cleared for each row, so the card checked below must have been set by this call's lookup of
    // the number.
    host.callerCard = nullptr;
    keeper->UpdateCallRegister(platform::codepage::ToNarrow(card->GetField(kFieldOffice1), platform::codepage::kUtf8),
                               type);
    EXPECT_EQ(host.callerCard, card);
    keeper->EndCall();
    ASSERT_EQ(sms.size(), sent ? 1u : 0u);
    if (sent) {
      EXPECT_EQ(sms[0].first, L"13800138000");
      const std::wstring number = WidenStoredNumber(manager_->Entries().back().Number());
      EXPECT_EQ(sms[0].second, L"Li Lei (" + number + L") called your landline");
    }
  }
}

// A refused start costs just the new part: the recording, its first part and the entry stay as
// they were, and the call can still end normally.
TEST_F(KeeperTest, ALaterPartThatCannotStartKeepsWhatWasRecorded) {
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  RecordPart(6);
  // Starts are counted from 1 and RecordPart used the first, so the next one is refused.
  audio.refuseStart = 2;
  keeper->OnLineRecordingChanged(true);
  EXPECT_FALSE(keeper->IsLineRecording());
  // The code the fake recorder reports. The error timer is armed with it, so the user hears of the
  // failure later, from the timer.
  EXPECT_EQ(keeper->RecordError(), 3);
  EXPECT_TRUE(Armed(host.face, facetimer::kRecordingError));
  ASSERT_NE(keeper->GetCallRecording(), nullptr);
  EXPECT_EQ(keeper->RecordingParts().size(), 1u);
  EXPECT_EQ(FolderFiles().size(), 1u);  // no file of the refused part
  keeper->EndCall();
  // The refused part was never added to the list, so one part is left and it is measured without a
  // join.
  EXPECT_EQ(keeper->PendingJoins(), 0u);
  ASSERT_EQ(recordings_->Recordings().size(), 1u);
  EXPECT_EQ(recordings_->Recordings()[0]->duration, 6u);
  EXPECT_EQ(host.events.size(), 1u);
}

// Here no sound exists yet, so the recording made for this call is taken out again instead of
// staying in the list empty. The status timer must not be left running for it.
TEST_F(KeeperTest, AFirstPartThatCannotStartRemovesOnlyItsOwnRecording) {
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  audio.refuseStart = 1;
  keeper->OnLineRecordingChanged(true);
  EXPECT_EQ(keeper->GetCallRecording(), nullptr);
  EXPECT_TRUE(recordings_->Recordings().empty());
  EXPECT_TRUE(Armed(host.face, facetimer::kRecordingError));
  EXPECT_FALSE(Armed(host.face, facetimer::kStatusTexts));
}

// A file that cannot be measured gives -1, and the keeper falls back on the time it counted
// itself. The minimum applies to that time too: 6200 ms count as 6 s and stay, 3200 ms as 3 s and
// go.
TEST_F(KeeperTest, AnUnreadableFileKeepsTheCountedTimeUnderTheMinimum) {
  for (const auto& [seconds, kept] : {std::pair{6, true}, std::pair{3, false}}) {
    SCOPED_TRACE(seconds);
    keeper->UpdateCallRegister(kNumber, kCallAnswered);
    keeper->OnLineRecordingChanged(true);
    const int32_t id = static_cast<int32_t>(keeper->GetCallRecording()->id);
    const std::wstring file = FileOf(*keeper->GetCallRecording());
    loop.Advance(std::chrono::milliseconds(seconds * 1000 + 200));
    keeper->OnLineRecordingChanged(false);
    // Written after the part was stopped; the recorder adds its line on stopping, which would
    // otherwise land behind this text.
    WriteFileBytes(DiskPath(file), "not sound");
    keeper->EndCall();
    const Recording* recording = recordings_->FindRecording(id);
    ASSERT_EQ(recording != nullptr, kept);
    if (kept) {
      EXPECT_EQ(recording->duration, static_cast<uint32_t>(seconds));
    }
  }
}

// No sound may be lost when joining fails: the first part stays the call's recording and each
// later part becomes a recording of its own, linked to the same call.
TEST_F(KeeperTest, AFailedJoinKeepsEveryPartAsARecordingOfTheCall) {
  cat = [](const wchar_t*, const wchar_t* const*, int) { return -3; };
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  RecordPart(5);
  RecordPart(6);
  RecordPart(7);
  const Recording* first = keeper->GetCallRecording();
  keeper->EndCall();
  FinishJoins();

  const CallRegister& entry = manager_->Entries().back();
  ASSERT_EQ(recordings_->Recordings().size(), 3u);
  std::vector<uint32_t> durations;
  for (const auto& recording : recordings_->Recordings()) {
    EXPECT_EQ(recording->callRegisterId, static_cast<int32_t>(entry.id));
    EXPECT_TRUE(fs::exists(DiskPath(FileOf(*recording))));
    durations.push_back(recording->duration);
  }
  EXPECT_EQ(durations, (std::vector<uint32_t>{5, 6, 7}));
  // An entry can name one recording, and that stays the first; the others are reached by their own
  // link to the call.
  EXPECT_EQ(entry.recordingId, static_cast<int32_t>(first->id));
  EXPECT_EQ(ReadFileBytes(DiskPath(FileOf(*first))), "5\n");
  EXPECT_EQ(FolderFiles().size(), 3u);  // no temporary part left behind
}

// Every recording of a call is announced already linked to its call, so that a view listing it
// at once names the caller: the call's recording and a later part kept as a recording of its own.
TEST_F(KeeperTest, ARecordingIsAnnouncedLinkedToItsCall) {
  cat = [](const wchar_t*, const wchar_t* const*, int) { return -3; };
  std::vector<int32_t> linked;
  // Notes the link at the moment of the signal, so one set just afterwards would fail the test.
  // Declared after `linked`, the connection is cut before the vector it writes to is destroyed.
  boost::signals2::scoped_connection added = recordingEvents_.Added.connect(
      [&linked](const Recording* recording) { linked.push_back(recording->callRegisterId); });
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  const int32_t call = static_cast<int32_t>(keeper->GetCallRegister()->id);
  RecordPart(5);
  RecordPart(6);
  keeper->EndCall();
  FinishJoins();
  // The first comes from the recording made when the line went on, the second from the later part
  // kept after the failed join.
  EXPECT_EQ(linked, (std::vector<int32_t>{call, call}));
}

// With the first file gone there is nothing to join onto, so no worker is started and the 6 s part
// becomes a recording of its own during EndCall. The first recording stays listed without its
// file: two recordings, one file.
TEST_F(KeeperTest, WithoutTheFirstPartsFileTheLaterPartsStayRecordings) {
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  RecordPart(5);
  RecordPart(6);
  fs::remove(DiskPath(keeper->RecordingParts()[0]));
  keeper->EndCall();
  EXPECT_EQ(keeper->PendingJoins(), 0u);
  ASSERT_EQ(recordings_->Recordings().size(), 2u);
  EXPECT_EQ(recordings_->Recordings()[1]->duration, 6u);
  EXPECT_EQ(FolderFiles().size(), 1u);
}

// Neither StopCallTimer nor EndCall is called here: OnDeviceLost must stop the part, close the
// call time and end the call itself, as no further report from the line can be expected.
TEST_F(KeeperTest, LosingTheDeviceEndsTheCallAndKeepsItsRecording) {
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  keeper->StartCallTimer(0);
  keeper->StartCallRecording(kRecordingCall);
  loop.Advance(8s);
  keeper->OnDeviceLost();
  EXPECT_FALSE(keeper->IsLineRecording());
  EXPECT_FALSE(audio.recording());
  EXPECT_EQ(keeper->GetCallRegister(), nullptr);
  ASSERT_EQ(recordings_->Recordings().size(), 1u);
  EXPECT_EQ(recordings_->Recordings()[0]->duration, 8u);
  EXPECT_EQ(manager_->Entries().back().duration, 8);
}

// One timer serves two needs, the call time and the running part, so stopping either must leave it
// on while the other still needs it.
TEST_F(KeeperTest, TheStatusTimerRunsWhileACallIsTimedOrAPartRecorded) {
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  keeper->StartCallTimer(0);
  // A timer that was never set would read as 0 here, since `operator[]` adds it, and the
  // comparison would fail.
  EXPECT_EQ(host.face.timers[facetimer::kStatusTexts], 100u);
  EXPECT_EQ(std::count(host.face.trace.begin(), host.face.trace.end(), "tick 0"), 1);
  keeper->StartCallRecording(kRecordingCall);
  keeper->StopCallTimer();
  EXPECT_TRUE(Armed(host.face, facetimer::kStatusTexts));  // the part still runs
  keeper->StopCallRecording();
  EXPECT_FALSE(Armed(host.face, facetimer::kStatusTexts));
}

// FinishJoins is left out on purpose: the destructor has to wait for the worker and complete the
// recording itself, with nobody pumping the loop. Without that the length would stay unset and the
// host would miss its event.
TEST_F(KeeperTest, AJoinStillRunningAtTheEndIsWaitedForAndCompleted) {
  keeper->UpdateCallRegister(kNumber, kCallAnswered);
  RecordPart(5);
  RecordPart(5);
  const Recording* recording = keeper->GetCallRecording();
  keeper->EndCall();
  keeper.reset();
  EXPECT_EQ(ReadFileBytes(DiskPath(FileOf(*recording))), "5\n5\n");
  EXPECT_EQ(recording->duration, 10u);
  EXPECT_EQ(host.events.size(), 1u);
}

}  // namespace
}  // namespace lindro::test

namespace lindro::test {
namespace {

// The message box is modelled by a callback that is entered again before it returns, as happens
// when a box runs its own message loop and timers go on firing.
TEST(RecordingErrorNoticeTest, AFailureWhileTheBoxIsOpenIsNotStackedOnIt) {
  platform::msgwin::ManualLoop loop;
  FakeMainDialogFace face(loop.loop());
  std::vector<int> shown;
  // The callback needs the notice it is passed to, which does not exist yet, so it goes through
  // this pointer, set before the first OnTimer.
  RecordingErrorNotice* self = nullptr;
  RecordingErrorNotice notice([&](int code) {
    shown.push_back(code);
    face.SetTimer(facetimer::kRecordingError, 1);  // another start fails while the box is open
    // This nested call must turn the timer off and show nothing. If it showed code 4, the callback
    // would call itself again without end.
    self->OnTimer(face, 4);
  });
  self = &notice;
  face.SetTimer(facetimer::kRecordingError, 1);
  notice.OnTimer(face, 3);
  EXPECT_EQ(shown, std::vector<int>{3});
  // The timer armed inside the callback is gone too, so the failure met while the box was open
  // does not come up once it closes.
  EXPECT_EQ(face.timers.count(facetimer::kRecordingError), 0u);
  notice.OnTimer(face, 4);  // closed again: the next failure shows
  EXPECT_EQ(shown, (std::vector<int>{3, 4}));
}

}  // namespace
}  // namespace lindro::test
