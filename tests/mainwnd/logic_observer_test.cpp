/*
 * Calls the observer the way the phone logic would and compares what reaches its surroundings. The
 * fixture builds the observer from factories for a fake logic and a fake call-record keeper, and
 * gives it a fake dialog face and a test device; the fakes write down commands, operations and
 * control states, which the tests then compare, often in exact order. Timers run on a manual loop,
 * so nothing timed happens until a test advances it. Settings, logic parameters and the card store
 * are shared by the whole program, which is why the fixture keeps the old parameters and store and
 * puts them back at the end.
 */
#include "mainwnd/logic_observer.h"
#include "contacts/call_log_card_store.h"

#include <gtest/gtest.h>

#include "app/message_box.h"
#include "app/settings.h"
#include "contacts/card_info.h"
#include "mainwnd/fake_logic.h"
#include "mainwnd/fake_main_dialog_face.h"
#include "media/call_log_fixture.h"
#include "platform/msgwin/manual_loop.h"

namespace mw = platform::msgwin;
using namespace std::chrono_literals;
using lindro::test::FakeMainDialogFace;
using lindro::test::FakePhoneLogic;
using Observer = Logic::IPhoneLogicObserver;
using Logic::Phone::Driver::DeviceCapability;

namespace {

// A device whose capability the test sets.
class TestDevice : public Logic::Phone::Driver::Dummy {
 public:
  // Opens the base class's capability for writing, so a test can add or remove a handset in the
  // middle of a call.
  DeviceCapability& capability() { return capability_; }
  bool HangUp() override {
    ++hangUps;
    return true;
  }
  int hangUps = 0;
};

// The call record as a trace of the operations, in their order.
class FakeKeeper : public ICallRecordKeeper {
 public:
  explicit FakeKeeper(std::vector<std::string>& trace) : trace_(trace) {}
  void UpdateCallRegister(const std::string& number, int32_t type) override {
    Trace("register " + number + " " + std::to_string(type));
  }
  // Leaves no line in the trace; it only passes the number on when a test has supplied a call-log
  // entry.
  void SetCallNumber(const std::string& number, const CardInfo* card) override {
    if (entry) entry->SetNumber(number, card);
  }
  void StartCallTimer(int64_t) override { Trace("start timer"); }
  void StopCallTimer() override { Trace("stop timer"); }
  void StartCallRecording(int32_t type) override { Trace("start recording " + std::to_string(type)); }
  void StopCallRecording() override { Trace("stop recording"); }
  void OnLineRecordingChanged(bool on) override { Trace(on ? "line recording on" : "line recording off"); }
  void EndCall() override { Trace("end call"); }
  void CorrectEndedCall(const std::string& number, const CardInfo*) override { Trace("ended call " + number); }
  void OnDeviceLost() override { Trace("device lost"); }
  CallRegister* GetCallRegister() const override { return entry; }
  Recording* GetCallRecording() const override { return recording; }
  const std::vector<std::wstring>& RecordingParts() const override { return parts_; }
  bool IsLineRecording() const override { return lineRecording; }
  int64_t PartStartMs() const override { return 0; }
  int64_t CallStartMs() const override { return 0; }
  int32_t RecordError() const override { return 0; }

  CallRegister* entry = nullptr;
  Recording* recording = nullptr;
  bool lineRecording = false;
  // A second trace that gets the same lines (the face's, for the order of both).
  std::vector<std::string>* alsoTo = nullptr;

 private:
  // Writes to both traces at the same moment, which is what makes the order between keeper and
  // face comparable when they share one.
  void Trace(const std::string& line) {
    trace_.push_back(line);
    if (alsoTo) alsoTo->push_back(line);
  }
  std::vector<std::string>& trace_;
  std::vector<std::wstring> parts_;
};

struct PhoneEvent {
  std::wstring name;
  std::vector<std::wstring> arguments;
  // Lets whole lists of events be compared at once, including their order and number.
  bool operator==(const PhoneEvent&) const = default;
};

class LogicObserverTest : public ::testing::Test {
 protected:
  LogicObserverTest() {
    events_ =
        GetPhoneEventSignal().connect([this](const std::wstring& name, const std::vector<std::wstring>& arguments) {
          events.push_back({name, arguments});
        });
    // The lambda looks up `observer` at each tick instead of holding a pointer, so it stays right
    // when Make replaces the observer.
    face.RouteTimers([this](uintptr_t id) { observer->OnTimer(id); });
    Make();
  }
  ~LogicObserverTest() override {
    // The observer goes first, while the card store, the face and the device it works with are
    // still in place; only then do the old store and parameters return.
    observer.reset();
    call_log_cards::SetCardStore(previousCards_);
    CurrentPhoneLogicParameters() = savedParameters_;
  }

  void Make() {
    // Without this reset the assignment below would build the new observer while the old one still
    // exists, and two of them would share one face for a moment.
    observer.reset();
    observer = std::make_unique<LindroLogicObserver>(
        face,
        [this](Observer& o) {
          auto made = std::make_unique<FakePhoneLogic>(o);
          // The observer owns the logic; this plain pointer is good only until the observer is
          // reset or made again. The same holds for `keeper`.
          logic = made.get();
          return made;
        },
        [this](ICallRecordHost&) {
          auto made = std::make_unique<FakeKeeper>(keeperTrace);
          keeper = made.get();
          return made;
        },
        [this]() -> Logic::Phone::Driver::IDevice& { return device; });
  }

  CardInfo* AddCard(const std::wstring& name, const std::string& mobile, CardType type = kCardNormal) {
    auto card = std::make_unique<CardInfo>();
    card->name = name;
    card->cardType = type;
    card->SetField(kFieldMobile1, mobile);
    // Taken before the move, since `card` is empty afterwards. The store owns the card, so the
    // pointer lasts as long as the card stays there.
    CardInfo* added = card.get();
    EXPECT_TRUE(cards_->AddCard(std::move(card)));
    return added;
  }
  const std::wstring& Skin(int id) { return face.skinKey[id]; }
  // A tooltip that was not set is created empty here, which is why a table row can expect L"" for
  // a button left alone.
  const std::wstring& Tip(int id) { return face.tooltip[id]; }

  lindro::test::IsolatedFolders folders_;
  lindro::test::NumberSettingsScope settings_;
  // Copied while the members are built, before the constructor's Make can load parameters from the
  // test's settings and device.
  PhoneLogicParameters savedParameters_ = CurrentPhoneLogicParameters();
  DataStore store_;
  std::unique_ptr<CardManager> cards_ =
      CardManagerTestAccess::Create(GetPhoneNumberAX(), SettingsChangedSignal(), store_);
  // Initialising this member also installs the test's cards as the store of the call log, so it
  // has to follow `cards_`. It keeps the old store for the destructor.
  CardManager* previousCards_ = call_log_cards::SetCardStore(cards_.get());
  mw::ManualLoop loop;
  FakeMainDialogFace face{loop};
  TestDevice device;
  std::vector<std::string> keeperTrace;
  std::vector<PhoneEvent> events;
  FakePhoneLogic* logic = nullptr;
  FakeKeeper* keeper = nullptr;
  std::unique_ptr<LindroLogicObserver> observer;

 private:
  // The last member, so it is destroyed first: the signal is disconnected before the `events` list
  // it writes to goes away.
  boost::signals2::scoped_connection events_;
};

// ---- parameters ----

TEST(PhoneLogicParameters, FromSettingsSwitchAndCapability) {
  struct Row {
    const char* name;
    std::function<void(SettingsRecord&, DeviceCapability&)> set;
    bool vipSwitch;
    std::function<bool(const PhoneLogicParameters&)> expect;
  };
  // Most conditions come in pairs: a row that lacks one requirement and expects the flag off, then
  // a row that meets them all and expects it on. With only the second kind, a dropped requirement
  // would go unnoticed.
  const std::vector<Row> rows = {
      {"auto record needs line capture", [](SettingsRecord& s, DeviceCapability&) { s.sp_autorecord = true; }, false,
       [](const PhoneLogicParameters& p) { return !p.autoRecord; }},
      {"auto record",
       [](SettingsRecord& s, DeviceCapability& c) {
         s.sp_autorecord = true;
         c.hasLineCapture = true;
       },
       false, [](const PhoneLogicParameters& p) { return p.autoRecord; }},
      {"forced record",
       [](SettingsRecord& s, DeviceCapability& c) {
         // The forced setting alone, without sp_autorecord, must switch on the same autoRecord
         // parameter.
         s.sp_forcerecord = true;
         c.hasLineCapture = true;
       },
       false, [](const PhoneLogicParameters& p) { return p.autoRecord; }},
      {"memo needs line playback",
       [](SettingsRecord& s, DeviceCapability& c) {
         // Line capture is there and only line playback is missing, so this row pins down the
         // second of the memo's two requirements.
         s.sp_usememo = true;
         c.hasLineCapture = true;
       },
       false, [](const PhoneLogicParameters& p) { return !p.memoOn; }},
      {"memo",
       [](SettingsRecord& s, DeviceCapability& c) {
         s.sp_usememo = true;
         c.hasLineCapture = c.hasLinePlayback = true;
       },
       false, [](const PhoneLogicParameters& p) { return p.memoOn; }},
      {"vip busy needs the switch",
       [](SettingsRecord& s, DeviceCapability& c) {
         s.sp_vipmode = true;
         c.hasLinePlayback = true;
       },
       false, [](const PhoneLogicParameters& p) { return !p.vipFakeBusy; }},
      {"vip busy needs line playback", [](SettingsRecord& s, DeviceCapability&) { s.sp_vipmode = true; }, true,
       [](const PhoneLogicParameters& p) { return !p.vipFakeBusy; }},
      {"vip busy",
       [](SettingsRecord& s, DeviceCapability& c) {
         s.sp_vipmode = true;
         c.hasLinePlayback = true;
       },
       true, [](const PhoneLogicParameters& p) { return p.vipFakeBusy; }},
      {"custom ring and parallel detect need a handset",
       [](SettingsRecord& s, DeviceCapability&) { s.sp_usefring = s.sp_disableParallelDetect = true; }, false,
       [](const PhoneLogicParameters& p) { return !p.customRing && !p.parallelDetectDisabled; }},
      {"custom ring and parallel detect",
       [](SettingsRecord& s, DeviceCapability& c) {
         s.sp_usefring = s.sp_disableParallelDetect = true;
         c.hasHandset = true;
       },
       false, [](const PhoneLogicParameters& p) { return p.customRing && p.parallelDetectDisabled; }},
      {"plain values",
       [](SettingsRecord& s, DeviceCapability&) {
         s.sp_autospeakeron = true;
         s.sp_redirectflashtime = 321;
         s.sp_dwoutdialwait = 700;
         s.sp_memoringcount = 5;
         s.sp_dwmemoreclen = 90;
       },
       false,
       [](const PhoneLogicParameters& p) {
         // 8000 and 1000 are expected although this row sets nothing for them. 44 is the
         // flash-detect timeout handed in as the second argument below, and the other numbers are
         // the settings from this row.
         return p.incomingNumberWait == 8000 && p.dialerInitDelay == 1000 && p.autoSpeakerOn &&
                p.redirectFlashTime == 321 && p.redirectFlashDetectTimeout == 44 && p.outDialWait == 700 &&
                p.memoRingCount == 5 && p.memoRecordLength == 90;
       }},
  };
  for (const Row& row : rows) {
    // Fresh for each row, so a switch set by one row cannot help the next one pass.
    SettingsRecord settings;
    DeviceCapability capability;
    row.set(settings, capability);
    EXPECT_TRUE(row.expect(MakePhoneLogicParameters(settings, 44, row.vipSwitch, capability))) << row.name;
  }
}

TEST_F(LogicObserverTest, ParametersFollowTheCurrentDeviceAtEachLoad) {
  CurrentSettings().sp_usefring = true;
  // The setting is on, but the device has no handset yet.
  EXPECT_FALSE(CurrentPhoneLogicParameters().customRing);
  device.capability().hasHandset = true;
  // The handset was added after the observer was built, so the reload has to ask the device again
  // instead of using what it saw then.
  observer->ReloadPhoneLogicParameters();
  EXPECT_TRUE(CurrentPhoneLogicParameters().customRing);
}

// ---- buttons ----

TEST_F(LogicObserverTest, CallButtonTable) {
  struct Row {
    bool handling;
    int32_t hook;
    bool handFree, onHook, meeting;
    const wchar_t *skin, *tip;
    bool enabled, meetingEnabled, batchEnabled;
    const wchar_t* meetingTip;
  };
  // An incoming call that is being handled outranks the hook: the first row shows Answer although
  // the hook state is 2. Otherwise 2 gives a disabled Hang up, 1 an enabled one when hands-free is
  // on, and 0 gives Pick up/Dial, enabled only on hook. In state 1 the meeting button works only
  // while a meeting runs.
  const Row rows[] = {
      {true, 2, true, true, true, L"Anwser", L"Answer", true, false, false, L""},
      {false, 2, false, false, true, L"Hangup", L"Hang up", false, false, false, L"Quit Meeting"},
      {false, 1, true, false, true, L"Hangup", L"Hang up", true, true, false, L"Quit Meeting"},
      {false, 1, true, false, false, L"Hangup", L"Hang up", true, false, false, L"Quit Meeting"},
      {false, 0, false, true, false, L"Maindial", L"Pick up/Dial", true, true, true, L"Enter Meeting"},
      {false, 0, false, false, false, L"Maindial", L"Pick up/Dial", false, false, false, L"Enter Meeting"},
  };
  for (const Row& row : rows) {
    face.meetingRunning = row.meeting;
    // These three reports only set the scene; the hook report further down is the one whose result
    // is checked.
    observer->OnOffHookChanged(row.onHook);
    observer->OnHandFreeChanged(row.handFree);
    observer->OnIncomingHandlingChanged(row.handling);
    face.tooltip.erase(facectl::kMeetingButton);
    // Cleared just before the last report, so that the count of 1 below means that one report
    // redraws the call button exactly once.
    face.redraws.clear();
    observer->OnHookStateChanged(row.hook);
    const std::wstring where = row.skin + std::to_wstring(row.hook);
    EXPECT_EQ(Skin(facectl::kCallButton), row.skin) << where;
    EXPECT_EQ(Tip(facectl::kCallButton), row.tip) << where;
    EXPECT_EQ(face.enabled[facectl::kCallButton], row.enabled) << where;
    EXPECT_EQ(face.enabled[facectl::kMeetingButton], row.meetingEnabled) << where;
    EXPECT_EQ(Tip(facectl::kMeetingButton), row.meetingTip) << where;
    EXPECT_EQ(face.enabled[facectl::kBatchDialButton], row.batchEnabled) << where;
    EXPECT_EQ(face.redraws[facectl::kCallButton], 1) << where;
  }
  // A dialog without meeting and batch-dial buttons: they are skipped.
  face.controls = {facectl::kCallButton};
  // Emptied so that a count of 0 proves the missing buttons were not touched at all, rather than
  // set to disabled.
  face.enabled.clear();
  observer->OnHookStateChanged(0);
  EXPECT_EQ(face.enabled.count(facectl::kMeetingButton), 0u);
  EXPECT_EQ(face.enabled.count(facectl::kBatchDialButton), 0u);
}

TEST_F(LogicObserverTest, RecordAndRedialButtonTable) {
  struct Row {
    bool lineRecording, separateRedial, recordable;
    int32_t incoming;
    bool onHook, selfLineUsing, flashing;
    const wchar_t *skin, *tip;
    bool pressed, enabled, redialEnabled;
  };
  // A running line recording comes first, then a recordable line, then a dialog with its own
  // redial button; in these cases the button is for recording. In the remaining rows it turns into
  // Redial, which needs the line on hook or in use by the program itself, and is blocked by an
  // incoming call or a flash.
  const Row rows[] = {
      {true, false, false, 0, false, false, false, L"Phrecord", L"Stop recording", true, true, false},
      {false, false, true, 0, false, false, false, L"Phrecord", L"Record", false, true, false},
      {false, true, false, 0, true, false, false, L"Phrecord", L"Record", false, false, true},
      {false, false, false, 0, true, false, false, L"Redial", L"Redial", false, true, true},
      {false, false, false, 0, false, true, false, L"Redial", L"Redial", false, true, true},
      {false, false, false, 0, false, false, false, L"Redial", L"Redial", false, false, false},
      {false, false, false, 2, true, false, false, L"Redial", L"Redial", false, false, false},
      {false, false, false, 0, true, false, true, L"Redial", L"Redial", false, false, false},
  };
  face.controls.insert(facectl::kRedialButton);
  for (const Row& row : rows) {
    keeper->lineRecording = row.lineRecording;
    face.separateRedial = row.separateRedial;
    logic->flashing = row.flashing;
    observer->OnIncomingCall(row.incoming, "");
    observer->OnSelfLineUsingChanged(row.selfLineUsing);
    observer->OnOffHookChanged(row.onHook);
    // Removes what the reports above left, so the value checked below must come from the last two
    // reports.
    face.enabled.erase(facectl::kRedialButton);
    observer->OnRecordableChanged(row.recordable);
    observer->OnFlashingChanged(row.flashing);
    // The row's index is part of the label, because several rows share the same skin and tip.
    const std::wstring where = std::wstring(row.skin) + row.tip + std::to_wstring(&row - rows);
    EXPECT_EQ(Skin(facectl::kRecordButton), row.skin) << where;
    EXPECT_EQ(Tip(facectl::kRecordButton), row.tip) << where;
    EXPECT_EQ(face.pressed[facectl::kRecordButton], row.pressed) << where;
    EXPECT_EQ(face.enabled[facectl::kRecordButton], row.enabled) << where;
    if (row.separateRedial) {
      EXPECT_EQ(face.enabled[facectl::kRedialButton], row.redialEnabled) << where;
    }
  }
}

// ---- line, hook and incoming call ----

TEST_F(LogicObserverTest, LeavingTalkingEndsTheCallBeforeAnythingElse) {
  CurrentSettings().sp_showwinondialout = true;
  // The number has to be known before talking begins, since the call is registered under it. Type
  // 2 is the dialled call; the incoming-call test expects 0 for a ringing call and 1 for an
  // answered one.
  observer->ShowCallNumber("5550100", 0, "5550100");
  observer->OnLineStateChanged(Observer::LineDialling);
  EXPECT_EQ(Skin(facectl::kLineIndicator), L"Flag.Red");
  EXPECT_TRUE(face.enabled[facectl::kInternalDialButton]);
  EXPECT_EQ(face.trace.back(), "front");
  observer->OnLineStateChanged(Observer::LineTalking);
  EXPECT_EQ(keeperTrace, (std::vector<std::string>{"register 5550100 2", "start timer"}));

  // Talking again: the call ends first, then starts afresh.
  keeperTrace.clear();
  // A repeated report is not ignored: the observer closes the running call and opens another, so
  // the keeper never sees two starts without an end between them.
  observer->OnLineStateChanged(Observer::LineTalking);
  EXPECT_EQ(keeperTrace, (std::vector<std::string>{"stop timer", "end call", "register 5550100 2", "start timer"}));

  keeperTrace.clear();
  face.trace.clear();
  // From here the keeper's lines also land in the face's trace, which makes it possible to check
  // that the call is ended before the line indicator and the module switch are touched.
  keeper->alsoTo = &face.trace;
  observer->OnLineStateChanged(Observer::LineIdle);
  keeper->alsoTo = nullptr;
  EXPECT_EQ(keeperTrace, (std::vector<std::string>{"stop timer", "end call"}));
  EXPECT_EQ(Skin(facectl::kLineIndicator), L"Flag.Green");
  EXPECT_FALSE(face.enabled[facectl::kInternalDialButton]);
  // Going idle arms the save timer with 30 seconds; by the time a call comes in, it must be gone
  // again.
  EXPECT_EQ(face.timers[facetimer::kSaveData], 30000u);
  EXPECT_EQ(face.trace, (std::vector<std::string>{"stop timer", "end call", "line 1", "module switch"}));
  observer->OnLineStateChanged(Observer::LineInactive);
  EXPECT_EQ(Skin(facectl::kLineIndicator), L"Flag.Gray");
  observer->OnLineStateChanged(Observer::LineIncoming);
  EXPECT_EQ(face.timers.count(facetimer::kSaveData), 0u);

  // With a recording under way, talking records the call; dialing without the setting flashes.
  keeperTrace.clear();
  // The address of the face merely serves as a pointer that is not null. It is no Recording, so
  // neither the observer nor the fake keeper may read through it.
  keeper->recording = reinterpret_cast<Recording*>(&face);
  observer->OnLineStateChanged(Observer::LineTalking);
  EXPECT_EQ(keeperTrace.back(), "start recording 1");
  CurrentSettings().sp_showwinondialout = false;
  observer->OnLineStateChanged(Observer::LineDialling);
  EXPECT_EQ(face.trace.back(), "flash");
}

TEST_F(LogicObserverTest, TalkingWithoutHandsetEndsTheLineWaitBox) {
  FakeMainDialogFace::Box box;
  observer->SetLineWaitBox(&box);
  device.capability().hasHandset = true;
  // With a handset the box stays open even though the line is talking.
  observer->OnLineStateChanged(Observer::LineTalking);
  EXPECT_TRUE(box.ended.empty());
  device.capability().hasHandset = false;
  // The line was already talking, so the observer must look at the device at every report, not
  // just when the state changes. The box then ends with result 1.
  observer->OnLineStateChanged(Observer::LineTalking);
  EXPECT_EQ(box.ended, std::vector<int>{1});
}

TEST_F(LogicObserverTest, HookEventsGoOutOnEveryReport) {
  // The values 2 and 3 both go out as onHookOff, 1 as onHandFree and 0 as onHangUp. The repeated 2
  // must give a second event.
  for (int32_t state : {2, 2, 1, 3, 0}) observer->OnHookStateChanged(state);
  const std::vector<PhoneEvent> expected = {
      {L"onHookOff", {}}, {L"onHookOff", {}}, {L"onHandFree", {}}, {L"onHookOff", {}}, {L"onHangUp", {}}};
  EXPECT_EQ(events, expected);
}

TEST_F(LogicObserverTest, IncomingCallRegistersRaisesAndTellsEveryKind) {
  CurrentSettings().sp_showwinoncallin = true;
  CurrentSettings().sp_showcardonincoming = true;
  AddCard(L"Alice", "13800138000");
  device.capability().hasHandset = true;
  observer->OnIncomingCall(Observer::IncomingWaitingNumber, "");
  EXPECT_TRUE(face.trace.empty());  // a handset rings by itself: no raise yet
  observer->OnIncomingCall(Observer::IncomingCall, "13800138000");
  EXPECT_EQ(face.trace, std::vector<std::string>{"front"});
  // The caller's card is not opened within the report itself; a timer of 1ms is armed for it.
  EXPECT_EQ(face.timers[facetimer::kShowCallerCard], 1u);
  observer->OnIncomingCall(Observer::IncomingWorking, "13800138000");
  observer->OnIncomingCall(Observer::IncomingIdle, "");
  // The first line has two spaces because the number is still empty. Waiting and ringing both
  // register with type 0, the answered call with type 1, and going idle only ends the call.
  EXPECT_EQ(keeperTrace,
            (std::vector<std::string>{"register  0", "register 13800138000 0", "register 13800138000 1", "end call"}));
  // Four reports but three events: the return to idle sends none. The name is filled in as soon as
  // the number finds a card.
  const std::vector<PhoneEvent> expected = {{L"onIncomingPhoneCall", {L"", L""}},
                                            {L"onIncomingPhoneCall", {L"13800138000", L"Alice"}},
                                            {L"onIncomingPhoneCall", {L"13800138000", L"Alice"}}};
  EXPECT_EQ(events, expected);

  // Without a handset the window rises already while the number is awaited; without the setting
  // the taskbar flashes instead.
  face.trace.clear();
  device.capability().hasHandset = false;
  observer->OnIncomingCall(Observer::IncomingWaitingNumber, "");
  EXPECT_EQ(face.trace, std::vector<std::string>{"front"});
  CurrentSettings().sp_showwinoncallin = false;
  observer->OnIncomingCall(Observer::IncomingCall, "5551234");
  EXPECT_EQ(face.trace.back(), "flash");
}

TEST_F(LogicObserverTest, CardTypeOfANumber) {
  AddCard(L"Vip", "13800138000", kCardVip);
  AddCard(L"Blocked", "13900139000", kCardBlacklisted);
  // A number without a card counts as normal, not as an error.
  EXPECT_EQ(observer->GetCardTypeOfNumber("5550199", true), Observer::CardNormal);
  EXPECT_EQ(observer->GetCardTypeOfNumber("13800138000", true), Observer::CardVip);
  EXPECT_EQ(observer->GetCardTypeOfNumber("13900139000", false), Observer::CardBlackList);
  // An incoming number loses the virtual-number prefix, a dialled one its dial prefixes.
  EXPECT_EQ(observer->GetCardTypeOfNumber("888813800138000", true), Observer::CardVip);
  // Of these 18 digits the leading 9179510 is dropped, which leaves 13800138000, the number on the
  // Vip card. The incoming number above loses its leading 8888 to arrive at the same card.
  EXPECT_EQ(observer->GetCardTypeOfNumber("917951013800138000", false), Observer::CardVip);
}

TEST_F(LogicObserverTest, CallNumberTagAndText) {
  CardInfo* bob = AddCard(L"Bob", "5550123");
  CardInfo* alice = AddCard(L"Alice", "13800138000");
  observer->OnLineStateChanged(Observer::LineDialling);
  // The number belongs to Alice but the tag is Bob's card id: the tag must win. The text is one
  // character longer than the 1024 that the dial bar is expected to hold.
  observer->ShowCallNumber("13800138000", static_cast<int32_t>(bob->cardId), std::string(1025, '7'));
  EXPECT_EQ(observer->CallCard(), bob);
  EXPECT_EQ(face.dialText, std::wstring(1024, L'7'));
  EXPECT_EQ(face.trace.back(), "caret end");
  EXPECT_EQ(observer->CallerCard(), bob);
  EXPECT_EQ(face.panel.card, nullptr);  // not busy: the panel shows nobody

  // No tag: the caller card of the call so far; a new call finds the card of its number.
  observer->ShowCallNumber("13800138000", 0, "13800138000");
  EXPECT_EQ(observer->CallCard(), bob);
  // Going idle forgets the caller; otherwise Bob would stay attached to the next call as well.
  observer->OnLineStateChanged(Observer::LineIdle);
  EXPECT_EQ(observer->CallerCard(), nullptr);
  observer->ShowCallNumber("", 0, "");
  // Marks the program as using the line, so the observer counts as busy and the panel below may
  // show the caller, unlike in the first half of the test.
  logic->selfLineUsing = true;
  observer->OnLineStateChanged(Observer::LineDialling);
  observer->ShowCallNumber("13800138000", 0, "13800138000");
  // Without a tag there is no call card, yet the caller card is found by looking up the number.
  // The two must be kept apart.
  EXPECT_EQ(observer->CallCard(), nullptr);
  EXPECT_EQ(observer->CallerCard(), alice);
  EXPECT_EQ(face.panel.card, alice);
  EXPECT_EQ(face.panel.lineState, Observer::LineDialling);
}

TEST_F(LogicObserverTest, PanelsFollowTheBusyStateAndTheCardStore) {
  CardInfo* alice = AddCard(L"Alice", "13800138000");
  observer->OnIncomingCall(Observer::IncomingCall, "13800138000");
  EXPECT_EQ(observer->CallerCard(), alice);
  EXPECT_EQ(face.panel.card, alice);
  EXPECT_EQ(face.panel.incomingKind, Observer::IncomingCall);
  EXPECT_TRUE(face.panelShown[1]);
  EXPECT_EQ(face.popup.incomingKind, Observer::IncomingCall);
  EXPECT_EQ(face.popup.card, nullptr);  // no call-log entry: no card in the popup

  // A restore drops every card: nothing points at one afterwards.
  GetCardEvents().Cleared();
  // The observer and the face both held Alice's card, so both have to let go of it at the event; a
  // pointer kept in either would outlive the card.
  EXPECT_EQ(observer->CallerCard(), nullptr);
  EXPECT_EQ(face.panel.card, nullptr);

  observer->OnIncomingCall(Observer::IncomingIdle, "");
  // The panel disappears with the end of the call, and its contents are set back to idle too, so
  // it does not reopen with the old call.
  EXPECT_FALSE(face.panelShown[1]);
  EXPECT_EQ(face.panel.lineState, Observer::LineIdle);
  EXPECT_EQ(face.panel.incomingKind, Observer::IncomingIdle);
}

// ---- device, music mode, dialer and sounds ----

TEST_F(LogicObserverTest, DeviceStatesAndUnplugDuringACall) {
  device.capability().hasSelfPlayback = device.capability().hasSelfPlaybackSwitch = true;
  observer->OnDeviceStateChanged(Observer::DeviceSynchronising);
  EXPECT_EQ(face.deviceLabel, L"Syncing data");
  EXPECT_EQ(Tip(facectl::kLineIndicator), L"Syncing data");
  // The device can do self playback from the start, but the speaker indicator stays hidden until
  // the device is active.
  EXPECT_FALSE(face.shown[facectl::kSpeakerIndicator]);
  EXPECT_EQ(face.trace, std::vector<std::string>{"recording changed"});

  face.trace.clear();
  observer->OnDeviceStateChanged(Observer::DeviceActive);
  EXPECT_TRUE(observer->DeviceActive());
  EXPECT_EQ(face.deviceLabel, L"");
  EXPECT_EQ(Tip(facectl::kLineIndicator), L"Device active");
  EXPECT_TRUE(face.shown[facectl::kSpeakerIndicator]);
  EXPECT_EQ(face.trace, (std::vector<std::string>{"create devices", "status texts", "volumes"}));

  // Unplugged with a recording: no record-button command; the keeper ends the call.
  keeper->recording = reinterpret_cast<Recording*>(&face);
  observer->OnDeviceStateChanged(Observer::DeviceDisconnected);
  EXPECT_EQ(face.deviceLabel, L"Device disconnected");
  // The keeper gets this single line: no separate "stop recording" comes before it, although a
  // recording was under way.
  EXPECT_EQ(keeperTrace, std::vector<std::string>{"device lost"});
  // Three device states lead to two events, so synchronising and becoming active together announce
  // the connection only once.
  EXPECT_EQ(events, (std::vector<PhoneEvent>{{L"onUsbConnected", {}}, {L"onUsbDisconnected", {}}}));
}

TEST_F(LogicObserverTest, MusicModeDialerEndAndFeatureSounds) {
  // The loaded parameter is on while the stored setting is off, so the check below shows that
  // music mode really writes the setting.
  CurrentPhoneLogicParameters().autoSpeakerOn = true;
  CurrentSettings().sp_autospeakeron = false;
  observer->OnMusicModeChanged(true);
  EXPECT_TRUE(CurrentSettings().sp_autospeakeron);
  EXPECT_EQ(face.trace, (std::vector<std::string>{"speaker on", "default devices on"}));

  // The dialer ends hands-free on a device without handset: the device hangs up.
  observer->OnHandFreeChanged(true);
  observer->OnDialerActiveChanged(true);
  observer->OnDialerActiveChanged(false);
  // Counts calls on the device itself. After the handset is added, the same sequence must leave
  // the count at 1.
  EXPECT_EQ(device.hangUps, 1);
  device.capability().hasHandset = true;
  observer->OnDialerActiveChanged(true);
  observer->OnDialerActiveChanged(false);
  EXPECT_EQ(device.hangUps, 1);

  face.trace.clear();
  // The face returns this id for a sound it starts, and the observer has to pass it on unchanged.
  // Stopping gives 0 and clears the sound that FeatureSound reports.
  face.musicId = 77;
  EXPECT_EQ(observer->PlayFeatureSound(Observer::FeatureSoundRing), 77);
  EXPECT_EQ(observer->PlayFeatureSound(Observer::FeatureSoundStop), 0);
  EXPECT_EQ(observer->FeatureSound(), 0);
  EXPECT_EQ(face.trace, (std::vector<std::string>{"play 1", "stop 1"}));

  // Dialing start clears the bar; the program's own line use makes it append-only.
  face.dialText = L"123";
  observer->OnDialingStarted();
  EXPECT_EQ(face.dialText, L"");
  observer->OnSelfLineUsingChanged(true);
  EXPECT_TRUE(face.appendOnly);
  // Text left in the bar while the program used the line is removed when that use ends, together
  // with the append-only mode.
  face.dialText = L"55";
  observer->OnSelfLineUsingChanged(false);
  EXPECT_FALSE(face.appendOnly);
  EXPECT_EQ(face.dialText, L"");
}

TEST_F(LogicObserverTest, DialGivesTheNumbersPartsWithTheTag) {
  EXPECT_TRUE(observer->Dial("5550100", 42));
  ASSERT_EQ(logic->dialled.size(), 1u);
  EXPECT_EQ(logic->dialled[0].tag(), 42);
  // Searches for the digits instead of comparing the whole text, because the number's printed form
  // may hold more than the digits.
  EXPECT_NE(logic->dialled[0].ToString().find("5550100"), std::string::npos) << logic->dialled[0].ToString();
}

// ---- arbitration ----

TEST_F(LogicObserverTest, ArbitrationCombinesTheTakersAnswers) {
  EXPECT_EQ(observer->OnSelfPlaybackActive(true), 0);  // nobody

  std::vector<std::string> calls;
  auto taker = [&calls](const char* name, uint32_t answer) {
    // Name and answer are copied into the taker, because the parameters of the outer lambda are
    // gone by the time the signal calls it. Only the shared list is held by reference.
    return [&calls, name, answer](const SelfUsingStatus&) {
      calls.push_back(name);
      return answer;
    };
  };
  {
    // The connections last until the end of this block, so the second half starts without these
    // takers.
    boost::signals2::scoped_connection a = observer->ConnectSelfUsingStatus(taker("a", 0));
    boost::signals2::scoped_connection b = observer->ConnectSelfUsingStatus(taker("b", 9));
    // The answers 0 and 9 give 9, and further down 5 and 6 give 5, which fits the first answer
    // that is not zero. The call list shows that every taker is still asked, even after one has
    // answered.
    EXPECT_EQ(observer->OnSelfPlaybackActive(true), 9);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
  }
  calls.clear();
  boost::signals2::scoped_connection x = observer->ConnectSelfUsingStatus(taker("x", 5));
  boost::signals2::scoped_connection y = observer->ConnectSelfUsingStatus(taker("y", 6));
  EXPECT_EQ(observer->OnSelfPlaybackActive(false), 5);
  EXPECT_EQ(calls, (std::vector<std::string>{"x", "y"}));
}

TEST_F(LogicObserverTest, ALateTakerHearsTheCurrentStatusesAlone) {
  std::vector<SelfUsingStatus> first, late;
  boost::signals2::scoped_connection a = observer->ConnectSelfUsingStatus([&](const SelfUsingStatus& s) {
    first.push_back(s);
    return 0u;
  });
  EXPECT_TRUE(first.empty());  // neither kind available: nothing

  // Capture without playback: the notice says not capable, the announcement capable.
  device.capability().hasSelfCapture = true;
  observer->OnSelfCaptureAvailable(true);
  observer->OnSelfPlaybackAvailable(true);
  observer->OnSelfPlaybackActive(true);
  // The first field tells capture (0) from playback (1), the last one available (1) from active
  // (2).
  EXPECT_EQ(first, (std::vector<SelfUsingStatus>{{0, false, 1}, {1, false, 1}, {1, false, 2}}));
  first.clear();
  boost::signals2::scoped_connection b = observer->ConnectSelfUsingStatus([&](const SelfUsingStatus& s) {
    late.push_back(s);
    return 0u;
  });
  // The late taker gets one status for each kind, as it stands now: playback arrives as active,
  // and its earlier step of being available is not repeated.
  EXPECT_EQ(late, (std::vector<SelfUsingStatus>{{0, true, 1}, {1, false, 2}}));
  // The first taker hears nothing of this, since it already knows the statuses and would otherwise
  // act on them twice.
  EXPECT_TRUE(first.empty());
}

TEST_F(LogicObserverTest, ActiveCaptureWithoutTakerShowsTheRecordingsModuleAndAsksOnceMore) {
  int emissions = 0;
  // Connected to the face's signal itself, so each round of asking is counted. The answer 0 means
  // that nobody takes the capture.
  boost::signals2::scoped_connection a = face.selfUsing.connect([&](const SelfUsingStatus&) {
    ++emissions;
    return 0u;
  });
  observer->OnSelfCaptureActive(true);
  // The first round finds no taker, the recordings module is shown, and a second round follows. It
  // stops there even though the answer is still 0; a loop until somebody answers would hang.
  EXPECT_EQ(emissions, 2);
  EXPECT_EQ(face.trace, std::vector<std::string>{"module 3"});
  observer->OnSelfCaptureActive(false);
  EXPECT_EQ(emissions, 3);
}

// ---- timers and the wait box ----

TEST_F(LogicObserverTest, LogicTimersRunAsWindowTimersUntilTheLogicLetsThemGo) {
  observer->SetLogicTimer(0, 50);
  observer->SetLogicTimer(99, 70);
  observer->SetLogicTimer(100, 10);
  observer->SetLogicTimer(-1, 10);
  // Logic timers 0 to 99 are shifted by 24 to become window timers: 0 is 24 and 99 is 123. The
  // calls with 100 and -1 are outside that range and set nothing, so they cannot hit a window
  // timer with another purpose.
  EXPECT_EQ(face.timers, (std::map<uintptr_t, uint32_t>{{24, 50}, {123, 70}}));
  loop.Advance(70ms);
  EXPECT_EQ(logic->expiries, (std::vector<int32_t>{0, 99}));
  observer->KillLogicTimer(99);
  loop.Advance(30ms);
  // Timer 0 fires at 50ms and again at 100ms, so logic timers repeat until they are killed. Timer
  // 99 fired once at 70ms.
  EXPECT_EQ(logic->expiries, (std::vector<int32_t>{0, 99, 0}));

  // The host no longer knows the timer: the window timer ends at its first tick.
  logic->keepTimers = false;
  loop.Advance(50ms);
  loop.Advance(500ms);
  EXPECT_EQ(logic->expiries, (std::vector<int32_t>{0, 99, 0, 0}));
  EXPECT_TRUE(face.timers.empty());
}

TEST_F(LogicObserverTest, TheLogicEndsBeforeTheObserver) {
  observer->SetLogicTimer(5, 100);
  bool killed = false;
  // Runs while the logic is being destroyed and calls back into the observer, which must still be
  // able to serve the call at that point.
  logic->onDestroy = [&](Observer& o) {
    o.KillLogicTimer(5);
    killed = true;
  };
  observer.reset();
  EXPECT_TRUE(killed);
  EXPECT_TRUE(face.timers.empty());
}

TEST_F(LogicObserverTest, HandsetWaitBoxPostsItsEndOncePerClose) {
  observer->OnWaitHandsetForSelfRecording(true);
  // The box is opened from the loop and not within the report, so the report returns to the phone
  // logic without waiting for the user.
  loop.Advance(1ms);
  ASSERT_EQ(face.boxes.size(), 1u);
  EXPECT_EQ(face.boxes[0].text, L"Please pick up the handset to record yourself");
  EXPECT_EQ(face.boxes[0].caption, L"Waiting for the Handset");
  EXPECT_EQ(face.boxes[0].timeoutSeconds, 8);
  EXPECT_EQ(face.boxes[0].style & msgbox::kButtonMask, 0x8u);  // one Abort button, result 3
  EXPECT_EQ(face.boxes[0].timeoutResult, 3);
  // Sent when the box closes, so the logic stops waiting for a handset even if nobody picked it
  // up.
  EXPECT_EQ(logic->commands, (std::vector<PhoneLogicCommand>{{CommandWantRecordingStartEnded, 0}}));
  EXPECT_EQ(observer->HandsetWaitBox(), nullptr);

  // While the box is open, a second arming ends it, and so does the handset lifted.
  logic->commands.clear();
  face.whileBoxOpen = [&] {
    face.whileBoxOpen = nullptr;
    observer->OnWaitHandsetForSoundCardMode(true);
    loop.Advance(1ms);
    observer->OnWaitHandsetForSoundCardMode(false);
  };
  observer->OnWaitHandsetForSoundCardMode(true);
  loop.Advance(1ms);
  ASSERT_EQ(face.boxes.size(), 2u);
  EXPECT_EQ(face.boxes[1].text, L"Please pick up the handset for sound card mode");
  // One 3 comes from the second arming and one from the report with false. The box closes only
  // once all the same, and one command goes out for it, not two.
  EXPECT_EQ(face.endedBoxes[1], (std::vector<int>{3, 3}));
  EXPECT_EQ(logic->commands, (std::vector<PhoneLogicCommand>{{CommandWantRecordingStartEnded, 0}}));
  // Time for a further box to appear; none may come from the arming that happened while the box
  // was open.
  loop.Advance(100ms);
  EXPECT_EQ(face.boxes.size(), 2u);
  // Without an open box, false does nothing.
  observer->OnWaitHandsetForSelfRecording(false);
  EXPECT_EQ(logic->commands.size(), 1u);

  // The program ends while the box is open: the box's end reaches nothing that is gone.
  face.whileBoxOpen = [&] { observer.reset(); };
  // Replaces the fixture's routing, which assumes an observer: in this part the observer
  // disappears while its own timer call is still running, and a later tick must find nothing to
  // call.
  face.RouteTimers([this](uintptr_t id) {
    if (observer) observer->OnTimer(id);
  });
  // Good only until the next Advance, during which the box's callback destroys the observer; after
  // that it must not be used.
  LindroLogicObserver* running = observer.get();
  running->OnWaitHandsetForSelfRecording(true);
  loop.Advance(1ms);
  EXPECT_EQ(observer, nullptr);
  EXPECT_EQ(face.boxes.size(), 3u);
}

TEST_F(LogicObserverTest, RecordingSwitchAsksThePasswordWhenTheSettingsSaySo) {
  observer->OnRecordingToggled(true);
  loop.Advance(1ms);
  CurrentSettings().sp_forcerecord = true;
  // With forced recording on, switching off needs the password. It is refused the first time and
  // given the second time.
  face.passwordGiven = false;
  observer->OnRecordingToggled(false);
  loop.Advance(1ms);
  face.passwordGiven = true;
  observer->OnRecordingToggled(false);
  loop.Advance(10ms);
  // The refused attempt leaves no command, while both attempts show up in the password titles.
  // Switching on asked for nothing.
  EXPECT_EQ(logic->commands, (std::vector<PhoneLogicCommand>{{CommandRecordingOn, 0}, {CommandRecordingOff, 0}}));
  EXPECT_EQ(face.passwordTitles, (std::vector<std::wstring>{L"Stop recording", L"Stop recording"}));
}

TEST_F(LogicObserverTest, SaveTimerRunsEveryThirtySecondsWhileTheLineIsIdle) {
  bool saved = false;
  boost::signals2::scoped_connection c = DataStore::Instance().SavingAll.connect([&] { saved = true; });
  observer->OnLineStateChanged(Observer::LineIdle);
  // One millisecond short of the interval nothing may be saved; the next one completes the 30000.
  loop.Advance(29999ms);
  EXPECT_FALSE(saved);
  loop.Advance(1ms);
  EXPECT_TRUE(saved);
}

}  // namespace
