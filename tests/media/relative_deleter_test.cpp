// Deleting call-log entries and recordings with their partners: the questions asked, the passwords
// asked and what is deleted, with a scripted message box and password dialog.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/message_box.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "media/records/relative_deleter.h"
#include "support/scripted_passwords.h"
#include "tests/media/recordings_fixture.h"

namespace lindro::test {
namespace {

namespace cp = platform::codepage;

// One box as the deleter asked for it, kept so that a test can check the wording, caption and
// style flags once the run is over.
struct Shown {
  std::wstring text;
  std::wstring caption;
  uint32_t style;
};

// Answers each box with the next scripted button id. Too few answers fail the test in Show, and
// leftover ones are caught by the tests that check that answers is empty at the end.
struct ScriptedBoxes : IMessageBoxPresenter {
  int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t style) override {
    // Recorded before an answer is looked up, so an unexpected box also appears in shown.
    shown.push_back({text, caption, style});
    // The exchange empties the member before the call, so a box opened from inside the hook does
    // not start it again.
    if (during) std::exchange(during, nullptr)();
    // ADD_FAILURE marks the test failed but does not stop it. Cancel is the reply that confirms no
    // deletion, so the run ends there.
    if (answers.empty()) {
      ADD_FAILURE() << "an unexpected question: " << cp::ToNarrow(text, cp::kUtf8);
      return msgbox::kIdCancel;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<Shown> shown;
  // Runs once inside the next box, as its nested loop may run timers and signals.
  std::function<void()> during;
};

// Fixture with password protection on for deleting both calls and recordings, so a confirmed batch
// needs one password and the first partner to be deleted needs a second one.
class DeleterTest : public RecordingsTest {
 protected:
  DeleterTest() {
    SetMessageBoxPresenter(boxes_);
    SetPasswordDialogFactory(passwords_.Factory());
    CurrentSettings().sp_sysdataaccesspw = L"secret";
    CurrentSettings().sp_dprotectpt[kOperationDeleteCallRegisters] = 1;
    CurrentSettings().sp_dprotectpt[kOperationDeleteRecording] = 1;
    // The two per-operation settings above belong together with this flag, and the destructor
    // turns the flag off again for the tests that follow.
    SetDataProtectionFlag(true);
  }
  ~DeleterTest() override {
    SetDataProtectionFlag(false);
    // The destructor body runs before the members are destroyed, so the hooks are cleared while
    // passwords_ and boxes_ still exist.
    SetPasswordDialogFactory({});
    SetMessageBoxPresenter(nullptr);
  }

  // A call-log entry with a recording made during it; without one when asked.
  CallRegister* Call(const std::wstring& number, bool withRecording = true) {
    // The 75 seconds set on the entry appear as "01:15" in the partner question.
    CallRegister* entry = manager_->AddRecord(number, kCallAnswered);
    entry->duration = 75;
    // Tests reach this recording through Recordings().back(), so they must do so before another
    // one is added.
    if (withRecording) manager_->LinkRecording(entry, recordings_->AddRecording(kRecordingCall));
    return entry;
  }
  // Counts what a query returns, so entries marked as deleted drop out although their objects may
  // still be there.
  size_t EntriesLeft() { return manager_->QueryRecords(-1, 0, 0).size(); }
  size_t RecordingsLeft() const { return recordings_->Recordings().size(); }

  std::shared_ptr<ScriptedBoxes> boxes_ = std::make_shared<ScriptedBoxes>();
  ScriptedPasswords passwords_;
  int idleChecks_ = 0;
  bool idle_ = true;
  // Handed to every deleter. The counter shows how often the phone was checked, and setting idle_
  // to false plays a busy phone.
  PhoneIdleCheck ensurePhoneIdle_ = [this] {
    ++idleChecks_;
    return idle_;
  };
};

using msgbox::kIdCancel, msgbox::kIdNo, msgbox::kIdNoToAll, msgbox::kIdOk, msgbox::kIdYes, msgbox::kIdYesToAll;

// One batch of three calls. In NoThenYes, Ok and the first password open the batch, No keeps the
// recording of 801, Yes with the second password deletes that of 802, and No keeps that of 803.
// That leaves 0 entries and 2 recordings, with 3 deleted and 1 related.
struct Scenario {
  const char* name;
  bool withRecordings;
  std::vector<int> answers;
  // True means the password is accepted. An empty list means that the dialog must not come up.
  std::vector<bool> passwords;
  std::vector<bool> results;  // of Delete, for the three entries in turn (stopping at false)
  size_t entriesLeft;
  size_t recordingsLeft;
  uint32_t deleted;
  uint32_t relatedDeleted;
};

class CallRegisterDeleterTest : public DeleterTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(CallRegisterDeleterTest, AsksOnceForTheBatchAndPerPartner) {
  const Scenario& s = GetParam();
  std::vector<CallRegister*> entries{Call(L"801", s.withRecordings), Call(L"802", s.withRecordings),
                                     Call(L"803", s.withRecordings)};
  boxes_->answers.assign(s.answers.begin(), s.answers.end());
  passwords_.answers.assign(s.passwords.begin(), s.passwords.end());
  std::vector<bool> results;
  {
    // The 3 is the batch size announced up front; the deleter does not see the entries until they
    // come one by one.
    CallRegisterDeleter deleter(3, ensurePhoneIdle_, *manager_);
    for (CallRegister* entry : entries) {
      results.push_back(deleter.Delete(entry));
      // False ends the run, as in a caller's loop, so results may be shorter than the batch:
      // CancelAtTheSecond gives {true, false}.
      if (!results.back()) break;
    }
    EXPECT_EQ(deleter.DeletedCount(), s.deleted);
    EXPECT_EQ(deleter.RelatedDeletedCount(), s.relatedDeleted);
  }
  EXPECT_EQ(results, s.results);
  // Together with the failure in Show for a missing answer, this pins the exact number of boxes.
  EXPECT_TRUE(boxes_->answers.empty()) << "questions not asked";
  EXPECT_TRUE(passwords_.answers.empty()) << "passwords not asked";
  EXPECT_EQ(EntriesLeft(), s.entriesLeft);
  EXPECT_EQ(RecordingsLeft(), s.recordingsLeft);
}

// RelatedPasswordRefused shows the order inside Delete: for 802 the answer is Yes but the password
// is refused, and the call itself stays too, leaving 2 entries and 3 recordings. The partner is
// therefore settled before the call is deleted. YesToAll needs just two passwords, as the second
// covers all three recordings.
INSTANTIATE_TEST_SUITE_P(
    Batches, CallRegisterDeleterTest,
    ::testing::Values(
        Scenario{"YesToAll", true, {kIdOk, kIdYesToAll}, {true, true}, {true, true, true}, 0, 0, 3, 3},
        Scenario{"NoToAll", true, {kIdOk, kIdNoToAll}, {true}, {true, true, true}, 0, 3, 3, 0},
        Scenario{"NoThenYes", true, {kIdOk, kIdNo, kIdYes, kIdNo}, {true, true}, {true, true, true}, 0, 2, 3, 1},
        Scenario{"CancelAtTheSecond", true, {kIdOk, kIdYes, kIdCancel}, {true, true}, {true, false}, 2, 2, 1, 1},
        Scenario{"NoRecordings", false, {kIdOk}, {true}, {true, true, true}, 0, 0, 3, 0},
        Scenario{"NotConfirmed", true, {kIdCancel}, {}, {false}, 3, 3, 0, 0},
        Scenario{"PrimaryPasswordRefused", true, {kIdOk}, {false}, {false}, 3, 3, 0, 0},
        Scenario{"RelatedPasswordRefused", true, {kIdOk, kIdNo, kIdYes}, {true, false}, {true, false}, 2, 3, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeleterTest, TheQuestionsShowTheBatchAndThePartner) {
  CallRegister* entry = Call(L"801");
  // Appears in the question as "24-01-05 09:30", with a two-digit year and no seconds.
  entry->time = DateTimeInfo{2024, 1, 5, 9, 30, 0, 6};
  // No keeps the recording, so a single password is enough.
  boxes_->answers = {kIdOk, kIdNo};
  passwords_.answers = {true};
  CallRegisterDeleter deleter(1, ensurePhoneIdle_, *manager_);
  EXPECT_TRUE(deleter.Delete(entry));
  ASSERT_EQ(boxes_->shown.size(), 2u);
  EXPECT_EQ(
      boxes_->shown[0].text,
      L"Are you sure you want to delete these calls from the history?\nThis cannot be undone.\n(1 call(s) in all)");
  EXPECT_EQ(boxes_->shown[0].caption, L"Delete");
  // The second button of an OK/Cancel box is Cancel, so pressing Enter at once deletes nothing.
  EXPECT_EQ(boxes_->shown[0].style, msgbox::kOkCancel | msgbox::kIconWarning | msgbox::kDefButton2);
  EXPECT_EQ(boxes_->shown[1].text,
            L"This call has a recording. Do you want to delete the recording too?\n\n Name/Phone: 801\n  "
            L"Date/Time: 24-01-05 09:30\n   Duration: 01:15\n");
  EXPECT_EQ(boxes_->shown[1].caption, L"Notice");
  EXPECT_EQ(boxes_->shown[1].style, msgbox::kYesAllNoAllCancel | msgbox::kIconQuestion | msgbox::kDefButton3);
}

TEST_F(DeleterTest, ARecordingAndTheCallItWasMadeIn) {
  // The card's mobile number matches the call, which makes the partner question show "Wang
  // Fang(802)" instead of the bare number.
  CardInfo* card = AddCard(L"Wang Fang", L"", {{kFieldMobile1, "802"}});
  CallRegister* entry = Call(L"802");
  // Must come before the next AddRecording, after which back() is the recording without a call.
  Recording* recording = recordings_->Recordings().back().get();
  Recording* alone = recordings_->AddRecording(kRecordingSelf);
  boxes_->answers = {kIdOk, kIdYes};
  passwords_.answers = {true, true};
  RecordingDeleter deleter(2, ensurePhoneIdle_, *recordings_, *manager_);
  // This recording belongs to no call, so only the batch question comes up here; the partner
  // question waits for the next Delete.
  EXPECT_TRUE(deleter.Delete(alone));
  EXPECT_TRUE(deleter.Delete(recording));
  EXPECT_EQ(deleter.DeletedCount(), 2u);
  EXPECT_EQ(deleter.RelatedDeletedCount(), 1u);
  EXPECT_EQ(RecordingsLeft(), 0u);
  // The entry is marked rather than freed, so the pointer can still be read here.
  EXPECT_EQ(entry->deleted, 1);
  ASSERT_EQ(boxes_->shown.size(), 2u);
  // The count is 2 although the box came up during the first Delete: it is the batch size given to
  // the constructor.
  EXPECT_EQ(boxes_->shown[0].text,
            L"Are you sure you want to delete these recordings?\n(2 items)\nWarning: this cannot be undone");
  EXPECT_NE(boxes_->shown[1].text.find(L"\n Name/Phone: Wang Fang(802)\n"), std::wstring::npos)
      << cp::ToNarrow(boxes_->shown[1].text, cp::kUtf8);
  EXPECT_EQ(boxes_->shown[1].style, msgbox::kYesAllNoAllCancel | msgbox::kIconWarning | msgbox::kDefButton3);
  (void)card;
}

TEST_F(DeleterTest, NoQuestionWithoutALiveCallThatLinksBack) {
  // The entry already deleted.
  CallRegister* gone = Call(L"801");
  Recording* orphan = recordings_->Recordings().back().get();
  // Only the call goes. Its recording stays behind and still names it.
  manager_->DeleteRecord(gone, false);
  // A stale link: the recording names a call whose entry holds another recording.
  CallRegister* other = Call(L"802");
  Recording* partner = recordings_->Recordings().back().get();
  Recording* stale = recordings_->AddRecording(kRecordingCall);
  // The link now runs one way: stale names other, while other's recordingId names partner. A
  // deleter that followed only this side would offer to delete the wrong call.
  stale->callRegisterId = static_cast<int32_t>(other->id);

  boxes_->answers = {kIdOk};
  passwords_.answers = {true};
  RecordingDeleter deleter(2, ensurePhoneIdle_, *recordings_, *manager_);
  EXPECT_TRUE(deleter.Delete(orphan));
  EXPECT_TRUE(deleter.Delete(stale));
  // The single box is the batch question; neither recording raised a partner question.
  EXPECT_EQ(boxes_->shown.size(), 1u);
  EXPECT_EQ(RecordingsLeft(), 1u);
  EXPECT_EQ(recordings_->Recordings().front().get(), partner);
  EXPECT_EQ(other->deleted, 0);
  // Deleting the stale recording must not clear the link between the call and its real recording.
  EXPECT_EQ(other->recordingId, static_cast<int32_t>(partner->id));
}

TEST_F(DeleterTest, ABusyPhoneOrAnEmptyBatchAsksNothing) {
  CallRegister* entry = Call(L"801");
  Recording* recording = recordings_->Recordings().back().get();
  idle_ = false;
  {
    CallRegisterDeleter deleter(1, ensurePhoneIdle_, *manager_);
    EXPECT_FALSE(deleter.Delete(entry));
  }
  {
    RecordingDeleter deleter(1, ensurePhoneIdle_, *recordings_, *manager_);
    EXPECT_FALSE(deleter.Delete(recording));
  }
  // One check for each deleter, and a busy phone ends Delete before any box or password.
  EXPECT_EQ(idleChecks_, 2);
  idle_ = true;
  {
    // The phone is idle again here, so the size of 0 alone makes Delete return false.
    CallRegisterDeleter deleter(0, ensurePhoneIdle_, *manager_);
    EXPECT_FALSE(deleter.Delete(entry));
  }
  EXPECT_TRUE(boxes_->shown.empty());
  EXPECT_EQ(passwords_.asked, 0);
  EXPECT_EQ(EntriesLeft(), 1u);
  EXPECT_EQ(RecordingsLeft(), 1u);
}

// The call log dropped and loaded again while the deleter asks: the entry is found again by its
// id and deleted, or skipped when it is gone by then.
TEST_F(DeleterTest, ACallLogReloadedWhileAskingIsFollowedById) {
  // Without recordings there is no partner question, so the hook runs inside the batch question.
  CallRegister* first = Call(L"801", false);
  CallRegister* second = Call(L"802", false);
  // Ids are copied because the pointers belong to the log that the hook drops.
  const uint32_t firstId = first->id, secondId = second->id;
  store_.SaveAllModified();
  // An ASSERT in a lambda leaves only the lambda, so a failed reload marks the test failed without
  // stopping it.
  auto reload = [this] {
    // Saved before unloading; otherwise a deletion made just before would be lost and the entry
    // would come back with Load.
    store_.SaveAllModified();
    ASSERT_TRUE(manager_->Unload());
    ASSERT_TRUE(manager_->Load());
  };
  boxes_->during = reload;
  boxes_->answers = {kIdOk};
  passwords_.answers = {true};
  {
    CallRegisterDeleter deleter(1, ensurePhoneIdle_, *manager_);
    EXPECT_TRUE(deleter.Delete(first));
    EXPECT_EQ(deleter.DeletedCount(), 1u);
  }
  EXPECT_EQ(manager_->FindRecord(firstId), nullptr);
  ASSERT_NE(manager_->FindRecord(secondId), nullptr);

  // The earlier pointer dates from before the reload, so the entry is fetched again.
  second = manager_->FindRecord(secondId);
  boxes_->during = [&] {
    manager_->DeleteRecord(manager_->FindRecord(secondId), false);
    reload();
  };
  boxes_->answers = {kIdOk};
  passwords_.answers = {true};
  {
    CallRegisterDeleter deleter(1, ensurePhoneIdle_, *manager_);
    EXPECT_TRUE(deleter.Delete(second)) << "gone meanwhile: skipped, the run goes on";
    EXPECT_EQ(deleter.DeletedCount(), 0u);
  }
  EXPECT_EQ(EntriesLeft(), 0u);
}

}  // namespace
}  // namespace lindro::test
