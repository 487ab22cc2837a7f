#include "mainwnd/call_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/message_box.h"
#include "app/number_part.h"
#include "mainwnd/fake_logic.h"
#include "mainwnd/fake_main_dialog_face.h"
#include "mainwnd/logic_observer.h"
#include "media/call_log_fixture.h"
#include "platform/msgwin/manual_loop.h"
#include "ui/layout/message_box_rules.h"

namespace mw = platform::msgwin;
using lindro::test::FakeMainDialogFace;
using PhoneObserver = Logic::IPhoneLogicObserver;
using Logic::Phone::NumberPart;

namespace {

// A logic that also keeps, in order, the calls that take or leave the line.
class CallLogic : public lindro::test::FakePhoneLogic {
 public:
  CallLogic(PhoneObserver& observer, std::vector<std::string>& trace) : FakePhoneLogic(observer), trace_(trace) {}
  bool Answer() override { return Note("answer"); }
  bool HookOff() override { return Note("hook off"); }
  bool HangUp() override { return Note("hang up"); }
  bool Dial(const NumberPartQueue& parts) override {
    FakePhoneLogic::Dial(parts);
    return Note("dial " + parts.ToString() + " tag " + std::to_string(parts.tag()));
  }
  bool IsLineReleasing() override { return releasing; }

  // The line was just let go and the exchange may not have let it go yet.
  bool releasing = false;

 private:
  bool Note(const std::string& what) {
    trace_.push_back(what);
    return true;
  }
  std::vector<std::string>& trace_;
};

class TestDevice : public Logic::Phone::Driver::Dummy {
 public:
  Logic::Phone::Driver::DeviceCapability& capability() { return capability_; }
};

// The main dialog as the call controls reach it: the recording face, the call log of the fixture.
class CallControlsTest : public lindro::test::CallLogTest, public ICallControlsHost {
 public:
  CallControlsTest() {
    device.capability().hasHandset = true;
    Make();
    SetCallControls(&controls);
  }
  ~CallControlsTest() override {
    SetCallControls(nullptr);
    observer.reset();
    CurrentPhoneLogicParameters() = savedParameters_;
  }

  // A new observer over a new logic, as after start-up.
  void Make() {
    observer.reset();
    observer = std::make_unique<LindroLogicObserver>(
        face,
        [this](PhoneObserver& o) {
          auto made = std::make_unique<CallLogic>(o, trace);
          logic = made.get();
          return made;
        },
        CallRecordKeeperFactory{}, [this]() -> Logic::Phone::Driver::IDevice& { return device; });
  }

  LindroLogicObserver* Observer() override { return observer.get(); }
  IMainDialogFace& Face() override { return face; }
  Logic::Phone::Driver::DeviceCapability Capability() override { return device.GetCapability(); }
  void ShowHomeModule() override { trace.push_back("home"); }
  void FocusDialBar() override { trace.push_back("focus"); }
  std::wstring LastDialedNumber() override {
    std::wstring number;
    manager_->GetLastDialedNumber(number);
    return number;
  }
  std::wstring MeetingNumber() override { return meetingNumber; }
  bool& MeetingActive() override { return meetingActive; }
  bool RunBatchDialManager() override { return false; }
  bool RunInternalDial() override { return false; }

  // The line idle and on hook, the device active, as after start-up.
  void Idle() {
    observer->OnDeviceStateChanged(PhoneObserver::DeviceActive);
    observer->OnLineStateChanged(PhoneObserver::LineIdle);
    observer->OnOffHookChanged(true);
  }
  // The program uses the line: off hook, hands free, dialled.
  void InCall() {
    Idle();
    observer->OnOffHookChanged(false);
    observer->OnHandFreeChanged(true);
    observer->OnHookStateChanged(PhoneObserver::HookHandsFree);
    observer->OnSelfLineUsingChanged(true);
    observer->OnLineStateChanged(PhoneObserver::LineTalking);
  }
  std::vector<std::string> Taken() { return std::exchange(trace, {}); }

  PhoneLogicParameters savedParameters_ = CurrentPhoneLogicParameters();
  mw::ManualLoop loop;
  FakeMainDialogFace face{loop};
  TestDevice device;
  std::vector<std::string> trace;
  CallLogic* logic = nullptr;
  std::unique_ptr<LindroLogicObserver> observer;
  std::wstring meetingNumber;
  bool meetingActive = false;
  CallControls controls{*this};
};

using Trace = std::vector<std::string>;

TEST_F(CallControlsTest, DialNumberRefusesWhileTheLineCannotBeTaken) {
  struct Row {
    const char* name;
    std::function<void(CallControlsTest&)> state;
    bool dials;
    bool flash;
    Trace trace;
  };
  const std::vector<Row> rows = {
      {"on hook", [](CallControlsTest& t) { t.Idle(); }, true, false, {"hook off", "dial 801 tag 7", "home"}},
      {"program uses the line: a flash first",
       [](CallControlsTest& t) { t.InCall(); },
       true,
       true,
       {"dial 801 tag 7", "home"}},
      {"incoming call",
       [](CallControlsTest& t) {
         t.Idle();
         t.observer->OnIncomingCall(PhoneObserver::IncomingCall, "5551234");
       },
       false,
       false,
       {}},
      {"off hook by hand, line not the program's",
       [](CallControlsTest& t) {
         t.Idle();
         t.observer->OnOffHookChanged(false);
       },
       false,
       false,
       {}},
      {"flashing",
       [](CallControlsTest& t) {
         t.InCall();
         t.logic->flashing = true;
       },
       false,
       false,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Make();
    row.state(*this);
    Taken();
    EXPECT_EQ(controls.DialNumber("801", 7), row.dials);
    EXPECT_EQ(Taken(), row.trace);
    if (row.dials) {
      ASSERT_EQ(logic->dialled.size(), 1u);
      EXPECT_EQ(logic->dialled[0].tag(), 7);
      EXPECT_EQ(logic->dialled[0].parts().front().kind(), row.flash ? NumberPart::Flash : NumberPart::Digits);
    }
  }
  // Every dialing entry refuses while there is no phone logic.
  observer.reset();
  EXPECT_FALSE(controls.DialNumber("801", 0));
  EXPECT_FALSE(controls.DialListNumber("801", 0));
  EXPECT_FALSE(controls.DialExtensionNumber("801"));
  EXPECT_FALSE(controls.PreDialNumber("801"));
  EXPECT_FALSE(PostWantPlayStart());
}

// A dial while the line is being let go waits, shown in the status texts on Home, for the logic's word
// that the line is free (dialled a moment later, outside the logic's turn), or for the limit when
// no word comes or the line was let go again; a call ringing meanwhile refuses it. A list number
// waits too: there is no call to send it into. Each dial accepted counts once.
TEST_F(CallControlsTest, ADialWhileTheLineIsLetGoWaitsUntilTheLineIsFree) {
  struct Row {
    const char* name;
    bool fromList;
    bool word;            // the logic says the line is free
    bool releasingAgain;  // ...but it was let go again by then
    bool ring;            // a call rings meanwhile
    int64_t dialledAfterMs;
  };
  const uint32_t limit = CallControls::kPendingDialLimitMs;
  const std::vector<Row> rows = {
      {"the word that the line is free", false, true, false, false, 1},
      {"a list number", true, true, false, false, 1},
      {"no word: the limit", false, false, false, false, limit},
      {"let go again at the word: the limit after it", false, true, true, false, 301 + limit},
      {"a call rings meanwhile", false, true, false, true, -1},
  };
  face.window.RegisterTimer(facetimer::kPendingDial, [this] { controls.OnPendingDialTimer(); });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Make();
    Idle();
    logic->releasing = true;
    Taken();
    face.trace.clear();
    const uint32_t accepted = controls.AcceptedDials();
    EXPECT_TRUE(row.fromList ? controls.DialListNumber("801", 7) : controls.DialNumber("801", 7));
    EXPECT_EQ(controls.AcceptedDials(), accepted + 1);
    EXPECT_EQ(Taken(), Trace{"home"});
    EXPECT_EQ(controls.PendingDialNumber(), "801");
    EXPECT_EQ(face.trace, Trace{"tick 0"});  // the status texts show it
    int64_t waited = 0;
    if (row.word) {
      loop.Advance(std::chrono::milliseconds(300));
      waited = 300;
      if (row.ring) observer->OnIncomingCall(PhoneObserver::IncomingWaitingNumber, "");
      logic->releasing = row.releasingAgain;
      observer->OnLineReleased();
    }
    if (row.dialledAfterMs > 0) {
      loop.Advance(std::chrono::milliseconds(row.dialledAfterMs - 1 - waited));
      EXPECT_EQ(Taken(), Trace{});
      loop.Advance(std::chrono::milliseconds(1));
      EXPECT_EQ(Taken(), (Trace{"hook off", "dial 801 tag 7", "home"}));
    } else {
      loop.Advance(std::chrono::milliseconds(limit));
      EXPECT_EQ(Taken(), Trace{});
    }
    EXPECT_EQ(controls.PendingDialNumber(), "");
    ASSERT_FALSE(face.trace.empty());
    EXPECT_EQ(face.trace.back(), "tick 0");  // and no longer
    EXPECT_EQ(controls.AcceptedDials(), accepted + 1);
  }
}

// The line back before the dial that waited for it went (the word given, its moment not yet
// come): a dial made now goes at once and the one that waited goes no more.
TEST_F(CallControlsTest, ADialPutThroughAtOnceReplacesTheOneThatWaited) {
  face.window.RegisterTimer(facetimer::kPendingDial, [this] { controls.OnPendingDialTimer(); });
  Idle();
  logic->releasing = true;
  EXPECT_TRUE(controls.DialNumber("801", 7));
  logic->releasing = false;
  observer->OnLineReleased();
  Taken();
  EXPECT_TRUE(controls.DialNumber("802", 0));
  EXPECT_EQ(Taken(), (Trace{"hook off", "dial 802 tag 0", "home"}));
  EXPECT_EQ(controls.PendingDialNumber(), "");
  loop.Advance(std::chrono::milliseconds(CallControls::kPendingDialLimitMs));
  EXPECT_EQ(Taken(), Trace{});
}

TEST_F(CallControlsTest, AnEmptyNumberIsTrueAndDialsNothing) {
  Idle();
  Taken();
  EXPECT_TRUE(controls.DialNumber("", 0));
  EXPECT_TRUE(controls.DialListNumber("", 0));
  EXPECT_TRUE(::DialExtensionNumber(""));
  EXPECT_EQ(Taken(), Trace{});
}

TEST_F(CallControlsTest, ListAndExtensionNumbersDuringACallGoOutAsOnePart) {
  InCall();
  Taken();
  EXPECT_TRUE(::DialListNumber("13912345678", 42));
  EXPECT_TRUE(::DialExtensionNumber("8021"));
  EXPECT_EQ(Taken(), (Trace{"home", "dial 13912345678 tag 42", "home", "dial 8021 tag 0"}));
  EXPECT_EQ(logic->dialled[0].parts().front(), NumberPart(NumberPart::FurtherPart, "13912345678"));
  EXPECT_EQ(logic->dialled[1].parts().front(), NumberPart(NumberPart::TransferPart, "8021"));

  // While the dialer waits for its first digit a list number is dialled whole.
  observer->OnWaitingFirstInput(true);
  EXPECT_TRUE(::DialListNumber("801", 3));
  EXPECT_EQ(Taken(), (Trace{"dial 801 tag 3", "home"}));
}

TEST_F(CallControlsTest, LineWaitBoxWithoutAHandset) {
  device.capability().hasHandset = false;
  Idle();
  Taken();
  // Its button or its time-out: nothing dialled.
  face.boxResult = CallControls::kLineWaitGivenUp;
  EXPECT_FALSE(controls.DialNumber("801", 0));
  EXPECT_EQ(Taken(), Trace{});
  ASSERT_EQ(face.boxes.size(), 1u);
  EXPECT_EQ(face.boxes[0].text, L"Please pick up the handset before dialing.");
  EXPECT_EQ(face.boxes[0].caption, L"Waiting for the Line");
  EXPECT_EQ(face.boxes[0].timeoutSeconds, 8);
  EXPECT_EQ(face.boxes[0].timeoutResult, 3);
  EXPECT_EQ(msgbox_rules::ButtonIds(face.boxes[0].style), std::vector<int>{CallControls::kLineWaitGivenUp});
  EXPECT_EQ(observer->LineWaitBox(), nullptr);

  // The line taken by hand while the box is open: the observer ends it with 1, then we dial.
  face.whileBoxOpen = [this] {
    EXPECT_NE(observer->LineWaitBox(), nullptr);
    observer->OnLineStateChanged(PhoneObserver::LineTalking);
  };
  EXPECT_TRUE(controls.DialNumber("801", 0));
  EXPECT_EQ(face.endedBoxes.back(), std::vector<int>{1});
  EXPECT_EQ(Taken(), (Trace{"hook off", "dial 801 tag 0", "home"}));
  EXPECT_EQ(observer->LineWaitBox(), nullptr);

  // Already talking: no box.
  face.whileBoxOpen = nullptr;
  EXPECT_TRUE(controls.DialNumber("802", 0));
  EXPECT_EQ(face.boxes.size(), 2u);
}

TEST_F(CallControlsTest, DialBarChangeDuringACall) {
  InCall();
  Taken();
  // One character typed: one digits part, the text stays as it was.
  EXPECT_EQ(controls.OnDialBarChange(L"801", L"8015"), L"801");
  EXPECT_EQ(Taken(), (Trace{"dial 5 tag 0", "focus"}));
  EXPECT_EQ(logic->dialled.back().parts().front(), NumberPart(NumberPart::Digits, "5"));
  EXPECT_EQ(face.dialText, L"801");
  // Two pasted at once: nothing sent, the new text stays.
  EXPECT_EQ(controls.OnDialBarChange(L"801", L"80145"), L"80145");
  // Off the line: whatever is typed stays.
  observer->OnSelfLineUsingChanged(false);
  EXPECT_EQ(controls.OnDialBarChange(L"", L"5"), L"5");
  EXPECT_EQ(Taken(), Trace{});
}

TEST_F(CallControlsTest, CallButtonAnswersDialsTakesTheLineOrHangsUp) {
  Idle();
  face.dialText = L" 801 ";
  Taken();
  controls.OnMainCallButton();
  EXPECT_EQ(Taken(), (Trace{"focus", "hook off", "dial 801 tag 0", "home"}));
  EXPECT_EQ(face.dialText, L"");

  controls.OnMainCallButton();
  EXPECT_EQ(Taken(), (Trace{"focus", "hook off"}));

  InCall();
  Taken();
  controls.OnMainCallButton();
  EXPECT_EQ(Taken(), (Trace{"focus", "hang up"}));

  observer->OnIncomingHandlingChanged(true);
  controls.OnMainCallButton();
  EXPECT_EQ(Taken(), (Trace{"focus", "answer"}));
}

TEST_F(CallControlsTest, RedialTheLastDialledNumberOrSayThereIsNone) {
  Idle();
  Taken();
  controls.Redial();
  EXPECT_EQ(Taken(), Trace{});
  ASSERT_EQ(face.boxes.size(), 1u);
  EXPECT_EQ(face.boxes[0].text, L"No dialled number in the history: cannot redial");
  EXPECT_EQ(face.boxes[0].caption, L"Notice");

  Add(L"801", kCallDialed);
  Add(L"802", kCallMissed);
  controls.OnRowCommand(dialbar::kRedialButton);
  EXPECT_EQ(Taken(), (Trace{"hook off", "dial 801 tag 0", "home"}));
  EXPECT_EQ(face.boxes.size(), 1u);
}

TEST_F(CallControlsTest, RecordButtonStopsRedialsOrStarts) {
  InCall();
  logic->commands.clear();
  // Recordable: the recording starts.
  observer->OnRecordableChanged(true);
  controls.OnRecordButton();
  EXPECT_EQ(logic->commands.back(), (PhoneLogicCommand{CommandWantRecordingStart, 0}));
  // Not recordable and no redial button of its own: the record button redials.
  observer->OnRecordableChanged(false);
  observer->OnSelfLineUsingChanged(false);
  observer->OnOffHookChanged(true);
  Add(L"801", kCallDialed);
  Taken();
  controls.OnRecordButton();
  EXPECT_EQ(Taken(), (Trace{"hook off", "dial 801 tag 0", "home"}));
  face.separateRedial = true;
  controls.OnRecordButton();
  EXPECT_EQ(logic->commands.back(), (PhoneLogicCommand{CommandWantRecordingStart, 0}));
  EXPECT_EQ(logic->commands.size(), 2u);

  EXPECT_TRUE(PostWantPlayStart() && PostWantPlayStop() && PostRecordingOn() && PostRecordingOff());
  EXPECT_EQ(logic->commands.size(), 6u);
  EXPECT_EQ(logic->commands.back(), (PhoneLogicCommand{CommandRecordingOff, 0}));
}

TEST_F(CallControlsTest, MeetingButtonDialsTheMeetingAndQuitsOnlyThatCall) {
  meetingNumber = L"801";
  Idle();
  Taken();
  controls.OnRowCommand(dialbar::kMeetingButton);
  EXPECT_TRUE(meetingActive);
  EXPECT_EQ(Taken(), (Trace{"hook off", "dial 801 tag 0", "home"}));
  InCall();
  controls.OnRowCommand(dialbar::kMeetingButton);
  EXPECT_EQ(Taken(), Trace{"hang up"});

  // Once the line was idle (the dialog clears the flag) a later call is not the meeting's.
  meetingActive = false;
  InCall();
  Taken();
  controls.OnRowCommand(dialbar::kMeetingButton);
  EXPECT_EQ(Taken(), Trace{});

  // No meeting number: nothing counts as a meeting.
  meetingNumber.clear();
  Idle();
  controls.OnRowCommand(dialbar::kMeetingButton);
  EXPECT_FALSE(meetingActive);
}

// Redial and the meeting button refused on a line that still shows idle (a ring's caller ID or a
// lifted handset told before the line's state follows): nothing is dialled and a box says why.
TEST_F(CallControlsTest, ARefusedRedialOrMeetingDialSaysWhy) {
  const std::wstring ringing =
      L"Nothing was dialled: a call is coming in, or its last ring was less than 8 seconds ago. Dial again once "
      L"it has not rung for 8 seconds.";
  const std::wstring inUse = L"Nothing was dialled: the line is in use. Hang up, then dial again.";
  const struct {
    const char* name;
    int button;
    bool ring;  // a call rings, else the handset is lifted by hand
    const std::wstring& said;
  } cases[] = {
      {"Redial, a call rings", dialbar::kRedialButton, true, ringing},
      {"Redial, the handset lifted", dialbar::kRedialButton, false, inUse},
      {"the meeting button, a call rings", dialbar::kMeetingButton, true, ringing},
      {"the meeting button, the handset lifted", dialbar::kMeetingButton, false, inUse},
  };
  meetingNumber = L"801";
  Add(L"802", kCallDialed);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    Idle();
    if (c.ring)
      observer->OnIncomingCall(PhoneObserver::IncomingCall, "5551234");
    else
      observer->OnOffHookChanged(false);
    Taken();
    face.boxes.clear();
    controls.OnRowCommand(c.button);
    EXPECT_EQ(Taken(), Trace{}) << "nothing dialled";
    EXPECT_FALSE(meetingActive);
    ASSERT_EQ(face.boxes.size(), 1u) << "one box says why";
    EXPECT_EQ(face.boxes[0].text, c.said);
    EXPECT_EQ(face.boxes[0].caption, L"Notice");
  }
}

TEST_F(CallControlsTest, EnsureCanDialAndEnsurePhoneIdleTexts) {
  struct Row {
    const char* name;
    std::function<void(CallControlsTest&)> state;
    std::wstring canDial;    // the box's text, empty when none
    std::wstring phoneIdle;  // the same
  };
  const std::wstring noDevice = L"No device is connected. Please check the hardware installation.";
  const std::wstring busy = L"The device is busy and cannot dial now";
  const std::wstring system = L"System busy";
  const std::vector<Row> rows = {
      {"no device", [](CallControlsTest&) {}, noDevice, L""},
      {"idle", [](CallControlsTest& t) { t.Idle(); }, L"", L""},
      {"in a call of the program", [](CallControlsTest& t) { t.InCall(); }, L"", system},
      {"handset off hook by hand",
       [](CallControlsTest& t) {
         t.Idle();
         t.observer->OnOffHookChanged(false);
         t.observer->OnLineStateChanged(PhoneObserver::LineTalking);
       },
       busy, system},
      {"ringing",
       [](CallControlsTest& t) {
         t.Idle();
         t.observer->OnIncomingCall(PhoneObserver::IncomingCall, "5551234");
         t.observer->OnLineStateChanged(PhoneObserver::LineIncoming);
       },
       busy, system},
      {"device gone while talking",
       [](CallControlsTest& t) {
         t.InCall();
         t.observer->OnDeviceStateChanged(PhoneObserver::DeviceDisconnected);
       },
       noDevice, system},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Make();
    row.state(*this);
    face.boxes.clear();
    EXPECT_EQ(::EnsureCanDial(), row.canDial.empty());
    EXPECT_EQ(::EnsurePhoneIdle(), row.phoneIdle.empty());
    std::vector<std::wstring> texts;
    for (const FaceBoxRequest& box : face.boxes) texts.push_back(box.text + L"|" + box.caption);
    std::vector<std::wstring> expected;
    if (!row.canDial.empty()) expected.push_back(row.canDial + L"|Error");
    if (!row.phoneIdle.empty()) expected.push_back(row.phoneIdle + L"|Notice");
    EXPECT_EQ(texts, expected);
  }
}

}  // namespace
