// Screen number capture without windows: the switch over a fake capture, captures and refusals,
// and the picker's leave states over a fake clock and cursor, its menu and commands.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/language.h"
#include "mainwnd/rules/screen_capture.h"
#include "media/number_fakes.h"
#include "media/phone_number.h"

namespace tc = platform::textcapture;
namespace cp = capturepicker;

namespace {

// Records every call in order; the text and its answers are scripted.
class FakeTextCapture : public tc::ITextCapture {
 public:
  // The log belongs to the host and is held by reference, so calls on the control and on the host
  // land in one sequence. The host must outlive the control.
  explicit FakeTextCapture(std::vector<std::string>& log) : log_(log) {}
  bool Create() override {
    log_.push_back("create");
    created_ = canCreate;
    return created_;
  }
  bool Created() const override { return created_; }
  void StartCapture() override { log_.push_back("start"); }
  void StopCapture() override { log_.push_back("stop"); }
  bool EnableMouseCapture(bool on) override {
    log_.push_back(on ? "mouse on" : "mouse off");
    return true;
  }
  bool EnableHotKey(bool on, uint32_t modifiers, uint32_t key) override {
    log_.push_back(on ? "hot key " + std::to_string(modifiers) + " " + std::to_string(key) : "hot key off");
    return true;
  }
  // The position comes from the real FirstNumberPosition, so it fits the scripted text. The answer
  // is true for any text that is not empty, even one without a digit, which leaves that case to
  // the code under test.
  bool GetWordAtPoint(int x, int y, std::wstring& out, int32_t& position, bool& cutText) override {
    log_.push_back("word at " + std::to_string(x) + "," + std::to_string(y));
    out = text;
    position = tc::FirstNumberPosition(text);
    cutText = cut;
    return !text.empty();
  }
  bool FreeText(std::wstring& out) override {
    log_.push_back("free");
    out.clear();
    return true;
  }
  bool ResetOption(bool on) override {
    log_.push_back(on ? "reset on" : "reset");
    return true;
  }
  bool OverOwnWindows() override { return ownText; }

  bool canCreate = true;
  bool ownText = false;
  std::wstring text;
  bool cut = false;

 private:
  std::vector<std::string>& log_;
  bool created_ = false;
};

class FakeCaptureHost : public IScreenCaptureHost {
 public:
  ScreenCaptureSwitches Switches() override { return switches; }
  // The script is copied into the control when it is made. Setting host.text later therefore
  // changes nothing in a control already made; tests write through last instead. Ownership goes to
  // the caller, and last is only an observer that is valid while the caller keeps the control.
  std::unique_ptr<tc::ITextCapture> MakeTextCapture() override {
    log.push_back("make");
    auto made = std::make_unique<FakeTextCapture>(log);
    made->canCreate = canCreate;
    made->text = text;
    made->cut = cut;
    made->ownText = ownText;
    last = made.get();
    return made;
  }
  void ShowCaptureLook(const FlagLook& shown) override { look = shown; }
  bool CtrlDown() override { return ctrl; }
  LayoutPoint CursorPos() override { return cursor; }
  int PickerLeaveState() override { return pickerState; }
  // Showing puts the picker in the leaving state, in which a further capture is still accepted. It
  // is not logged, so tests compare picker and pickerAt instead.
  void ShowPicker(const std::vector<std::string>& numbers, LayoutPoint point) override {
    picker = numbers;
    pickerAt = point;
    pickerState = cp::kLeaving;
  }
  void ClosePicker() override {
    log.push_back("close picker");
    picker.clear();
    pickerState = -1;
  }
  std::vector<std::string> FindNumbers(const std::wstring& found, int64_t position, bool cut) override {
    return service->FindNumbersInText(found, position, cut);
  }

  ScreenCaptureSwitches switches;
  bool canCreate = true;
  bool ownText = false;
  bool ctrl = false;
  std::wstring text;
  bool cut = false;
  LayoutPoint cursor{300, 200};
  // -1 means that no picker is open; the other values are the picker's own leave states.
  int pickerState = -1;
  std::vector<std::string> picker;
  LayoutPoint pickerAt;
  FlagLook look;
  std::vector<std::string> log;
  FakeTextCapture* last = nullptr;
  lindro::test::FakeNumberSettings settings;
  std::unique_ptr<CPhoneNumberAX> service = lindro::test::MakeNumberService(settings, nullptr);
};

using Log = std::vector<std::string>;

// The steps share one host and one ScreenNumberCapture, so each expected list depends on what the
// step before left on. The third step starts with mouse off because the second had turned the
// mouse route on. Reordering or dropping a step can change the lists after it.
TEST(ScreenCaptureSwitch, FollowsTheSwitchesWithTheCallsInOrder) {
  struct Step {
    const char* name;
    // In the rows below the four flags are the function itself, the mouse route, the Ctrl option
    // and the hot key route.
    ScreenCaptureSwitches switches;
    // What the caller asks for, which is not always the outcome: in the both off row true is
    // asked, but with neither route on the capture ends up off.
    bool asked;
    Log calls;
    bool on;
  } steps[] = {
      {"mouse only", {true, true, false, false}, true, {"make", "create", "mouse on", "reset", "start"}, true},
      {"hot key added", {true, true, false, true}, true, {"reset", "mouse on", "hot key 3 85", "reset", "start"}, true},
      {"hot key only",
       {true, false, false, true},
       true,
       {"mouse off", "reset", "hot key 3 85", "reset", "start"},
       true},
      {"both off", {true, false, false, false}, true, {"hot key off", "mouse off", "reset", "stop"}, false},
      {"asked off", {true, true, false, true}, false, {"hot key off", "mouse off", "reset", "stop"}, false},
      // The control made once is kept.
      {"on again", {true, true, true, false}, true, {"hot key off", "reset", "mouse on", "reset", "start"}, true},
      {"function off", {false, true, false, true}, true, {"hot key off", "mouse off", "reset", "stop"}, false},
  };
  FakeCaptureHost host;
  ScreenNumberCapture capture(host);
  for (const Step& step : steps) {
    host.switches = step.switches;
    host.log.clear();
    capture.SetScreenCapture(step.asked);
    EXPECT_EQ(host.log, step.calls) << step.name;
    EXPECT_EQ(capture.on(), step.on) << step.name;
    EXPECT_EQ(host.look.image, step.on ? L"Flag.Green" : L"Flag.Gray") << step.name;
    EXPECT_EQ(host.look.tooltip,
              (step.on ? Translate("Disable screen number capture") : Translate("Enable screen number capture")))
        << step.name;
  }
}

TEST(ScreenCaptureSwitch, WithoutARouteNothingIsMadeAndTheToggleStaysOff) {
  FakeCaptureHost host;
  host.switches = {true, false, false, false};
  ScreenNumberCapture capture(host);
  capture.SetScreenCapture(true);
  capture.OnToggleScreenCapture();
  capture.OnToggleScreenCapture();
  EXPECT_TRUE(host.log.empty());
  EXPECT_FALSE(capture.on());
  EXPECT_EQ(host.look.tooltip, Translate("Enable screen number capture"));
}

TEST(ScreenCaptureSwitch, AControlThatCannotStartLeavesCaptureOffAndTheFlagAsItWas) {
  FakeCaptureHost host;
  host.canCreate = false;
  ScreenNumberCapture capture(host);
  capture.SetScreenCapture(true);
  EXPECT_EQ(host.log, (Log{"make", "create"}));
  EXPECT_FALSE(capture.on());
  EXPECT_EQ(capture.control(), nullptr);
  EXPECT_TRUE(host.look.image.empty());
  // A later switch tries again.
  host.canCreate = true;
  // The refused fake keeps its own copy of canCreate as false, so this can only succeed by having
  // the host make a new control.
  capture.OnToggleScreenCapture();
  EXPECT_TRUE(capture.on());
  EXPECT_EQ(host.look.image, L"Flag.Green");
}

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text has to be set before the capture is switched on, because MakeTextCapture copies it
    // at that moment.
    host.text = L"Tel: 010 1234 5678";
    capture.SetScreenCapture(true);
    host.log.clear();
  }
  FakeCaptureHost host;
  ScreenNumberCapture capture{host};
};

TEST_F(ScreenCaptureTest, ACaptureShowsTheNumbersBesideTheCursorAndReleasesTheText) {
  // Runs the callback as the control would. The digit groups are joined from the first one on: 010
  // and 1234 give 0101234, and adding 5678 gives 01012345678.
  host.last->captured();
  EXPECT_EQ(host.picker, (Log{"0101234", "01012345678"}));
  EXPECT_EQ(host.pickerAt, (LayoutPoint{300, 200}));
  EXPECT_EQ(host.log, (Log{"word at 300,200", "free"}));
  host.log.clear();
  host.last->hotKey(tc::kHotKeyId);
  EXPECT_EQ(host.log, (Log{"word at 300,200", "free"}));
  // Another id is not the capture's.
  host.log.clear();
  host.last->hotKey(7);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(ScreenCaptureTest, WithTheCtrlOptionOnlyACaptureWithCtrlHeldOpensThePicker) {
  host.switches.mouseCtrl = true;
  host.last->captured();
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(host.picker.empty());
  host.ctrl = true;
  host.last->captured();
  EXPECT_EQ(host.picker, (Log{"0101234", "01012345678"}));
  // The hot key needs no Ctrl option.
  host.ctrl = false;
  host.log.clear();
  host.last->hotKey(tc::kHotKeyId);
  EXPECT_EQ(host.log, (Log{"word at 300,200", "free"}));
}

TEST_F(ScreenCaptureTest, ATextWithoutNumbersClosesAnOpenPicker) {
  host.last->captured();
  ASSERT_FALSE(host.picker.empty());
  // It has a digit, so the text is read and searched, but 12 is not offered as a number. The open
  // picker would otherwise keep showing numbers of the earlier text.
  host.last->text = L"call 12 now";
  host.last->captured();
  EXPECT_TRUE(host.picker.empty());
  // The log still holds the first capture. In the second the picker is closed before the text is
  // freed.
  EXPECT_EQ(host.log, (Log{"word at 300,200", "free", "word at 300,200", "close picker", "free"}));
  // No digit at all: nothing happens.
  host.log.clear();
  host.last->text = L"no number";
  host.last->captured();
  EXPECT_EQ(host.log, (Log{"word at 300,200"}));
}

TEST_F(ScreenCaptureTest, ACaptureIsRefusedWhileThePickerIsInUseOrTheTextIsOurOwn) {
  // A picker in the working state refuses the capture. In the leaving state it is refused here
  // because the text is our own, and both refusals come before the text is read.
  host.pickerState = cp::kWorking;
  EXPECT_FALSE(capture.CaptureAtPoint({10, 20}));
  host.pickerState = cp::kLeaving;
  host.last->ownText = true;
  EXPECT_FALSE(capture.CaptureAtPoint({10, 20}));
  EXPECT_TRUE(host.log.empty());
  host.last->ownText = false;
  EXPECT_TRUE(capture.CaptureAtPoint({10, 20}));
  EXPECT_EQ(host.pickerAt, (LayoutPoint{10, 20}));
}

// A selection longer than the capture reads is cut: a number that runs into the cut may go on past
// it and is not offered; what ends before the cut is, as it would be in the whole text.
TEST_F(ScreenCaptureTest, ANumberTheCutRunsIntoIsNotOffered) {
  const std::wstring filler(4090, L'a');
  struct Case {
    std::wstring text;
    bool cut;
    // With the text ending in 010 1234 56, the cut drops 010123456, which touches the end, but
    // keeps 0101234, which ended before it. A single space after 13600136000 is enough to show
    // that the number was complete.
    Log offered;
  } cases[] = {
      {filler + L" 13600", true, {}},
      {filler + L" 13600", false, {"13600"}},
      {L"Tel: 010 1234 56", true, {"0101234"}},
      {L"Tel: 010 1234 56", false, {"0101234", "010123456"}},
      {L"Tel: 13600136000 ", true, {"13600136000"}},
      {L"Call 13600136000 now", true, {"13600136000", "13600136000P"}},
      {L"Call 136-0013-6000", true, {}},
      {L"+86 136", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << &c - cases << (c.cut ? " (cut)" : ""));
    // Without this a case that offers nothing could be compared with the list of the case before
    // it.
    host.picker.clear();
    host.last->text = c.text;
    host.last->cut = c.cut;
    host.last->captured();
    EXPECT_EQ(host.picker, c.offered);
  }
}

TEST_F(ScreenCaptureTest, NoCaptureIsTakenOnceCaptureIsOff) {
  capture.SetScreenCapture(false);
  host.log.clear();
  // The control made in SetUp is kept when capture goes off, so its callbacks can still be run and
  // have to be ignored.
  host.last->captured();
  host.last->hotKey(tc::kHotKeyId);
  EXPECT_TRUE(host.log.empty());
}

// Timers over a clock of their own; each firing reads the fake cursor.
class FakePickerClock : public cp::IPickerTimers {
 public:
  void ArmTimer(uintptr_t id, uint32_t milliseconds) override { due[id] = {now + milliseconds, milliseconds}; }
  void KillTimer(uintptr_t id) override { due.erase(id); }
  void Close() override { closedAt = now; }

  // Runs the clock on to `until`, firing timers in order.
  void RunUntil(int64_t until, cp::LeaveRules& rules) {
    while (closedAt < 0) {
      auto next = due.end();
      for (auto it = due.begin(); it != due.end(); ++it)
        if (next == due.end() || it->second.at < next->second.at) next = it;
      if (next == due.end() || next->second.at > until) break;
      now = next->second.at;
      // The id is copied and the entry moved on or erased before OnTimer, because the rules may
      // kill or arm timers there and next could no longer be used.
      const uintptr_t id = next->first;
      // The cursor poll repeats; the close timer goes off once.
      if (id == cp::kTimerCursor)
        next->second.at += next->second.period;
      else
        due.erase(next);
      rules.OnTimer(id, cursor, client);
    }
    if (closedAt < 0) now = until;
  }

  struct Due {
    int64_t at;
    uint32_t period;
  };
  std::map<uintptr_t, Due> due;
  int64_t now = 0;
  int64_t closedAt = -1;
  LayoutPoint cursor{150, 130};
  LayoutRect client{100, 100, 200, 160};
};

TEST(CapturePickerLeave, GoesFourSecondsAfterItAppearedWhenTheMouseStaysNearWithoutTouchingIt) {
  FakePickerClock clock;
  cp::LeaveRules rules(clock);
  clock.cursor = {230, 130};  // 30 px to the right
  rules.OnCreate();
  clock.RunUntil(3999, rules);
  EXPECT_EQ(clock.closedAt, -1);
  clock.RunUntil(10000, rules);
  EXPECT_EQ(clock.closedAt, 4000);
}

TEST(CapturePickerLeave, GoesTwoSecondsAfterTheMouseTouchedItAndLeftForSomewhereNear) {
  FakePickerClock clock;
  cp::LeaveRules rules(clock);
  rules.OnCreate();
  clock.RunUntil(1000, rules);
  rules.OnMouseMove();
  EXPECT_EQ(rules.leaveState(), cp::kWorking);
  // Resting on it long past the show time keeps it.
  clock.RunUntil(6000, rules);
  EXPECT_EQ(clock.closedAt, -1);
  clock.cursor = {150, 90};  // 10 px above
  // The cursor is polled every 100 ms, so the move made at 6000 is first seen at 6100. The two
  // seconds count from that poll, which gives 8100.
  clock.RunUntil(6050, rules);
  clock.RunUntil(20000, rules);
  EXPECT_EQ(clock.closedAt, 6100 + 2000);
}

TEST(CapturePickerLeave, GoesAtOnceWhenTheMouseIsFartherThanTheMargin) {
  FakePickerClock clock;
  cp::LeaveRules rules(clock);
  rules.OnCreate();
  // The bottom edge is 160, so 40 px below it already counts as too far, while 30 px in the first
  // test did not. The first poll, at 100 ms, closes it.
  clock.cursor = {150, 160 + 40};  // just past the margin below
  clock.RunUntil(10000, rules);
  EXPECT_EQ(clock.closedAt, 100);
  EXPECT_EQ(rules.leaveState(), cp::kGone);
  EXPECT_TRUE(clock.due.empty());
}

TEST(CapturePickerLeave, TheOpenMenuHoldsItAndTheCursorIsFollowedAgainAfterIt) {
  FakePickerClock clock;
  cp::LeaveRules rules(clock);
  rules.OnCreate();
  // Both the cursor poll and the close timer are stopped, so neither the far cursor nor the 4
  // seconds can close the picker under its menu.
  rules.BeforeMenu();
  EXPECT_TRUE(clock.due.empty());
  clock.cursor = {900, 900};
  clock.RunUntil(30000, rules);
  EXPECT_EQ(clock.closedAt, -1);
  rules.AfterMenu();
  clock.RunUntil(40000, rules);
  EXPECT_EQ(clock.closedAt, 30100);
}

TEST(CapturePickerMenu, OffersTheNumberWithItsCommandsAndTheirEnableRules) {
  struct Case {
    bool canDial, lineFree;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const Case& c : cases) {
    // Ids run in blocks of five from 8192: the label, dial, pre-dial, copy and card. Number 1
    // starts at 8197, so its menu commands are 8198 to 8201. The first two of them depend on
    // canDial and lineFree separately.
    const std::vector<cp::MenuItem> menu = cp::NumberMenu(1, "5551234", c.canDial, c.lineFree);
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_NE(menu[0].text.find(L"5551234"), std::wstring::npos);
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_TRUE(menu[1].separator);
    EXPECT_EQ(menu[2].id, 8198);
    EXPECT_TRUE(menu[2].isDefault);
    EXPECT_EQ(menu[2].enabled, c.canDial);
    EXPECT_EQ(menu[3].id, 8199);
    EXPECT_EQ(menu[3].enabled, c.lineFree);
    EXPECT_EQ(menu[4].id, 8200);
    EXPECT_EQ(menu[5].id, 8201);
    EXPECT_EQ(menu[5].text, Translate("Ca&rd"));
  }
}

class RecordingActions : public cp::IPickerActions {
 public:
  void ShowMenuBelowLabel(size_t index) override { log.push_back("menu " + std::to_string(index)); }
  bool DialNumber(const std::string& number) override {
    log.push_back("dial " + number);
    return answer;
  }
  bool PreDialNumber(const std::string& number) override {
    log.push_back("pre-dial " + number);
    return answer;
  }
  void CopyNumber(const std::string& number) override { log.push_back("copy " + number); }
  void OpenCard(const std::string& number) override { log.push_back("card " + number); }
  void Close() override { log.push_back("close"); }
  bool answer = true;
  Log log;
};

// Dialling and pre-dialling close the picker only after a true answer, so a refused number stays
// on offer. Copy and card close it first and then act.
TEST(CapturePickerCommands, RouteByNumberAndCommandAndCloseAsTheyShould) {
  // Two numbers make 8192 to 8201 the valid ids. 8202 would be the label of a third one and 8191
  // is below the range, so neither causes any call.
  const std::vector<std::string> numbers{"111", "222"};
  struct Case {
    int id;
    bool answer;
    Log log;
  } cases[] = {
      {8192, true, {"menu 0"}},
      {8198, true, {"dial 222", "close"}},
      {8198, false, {"dial 222"}},
      {8194, true, {"pre-dial 111", "close"}},
      {8194, false, {"pre-dial 111"}},
      {8195, true, {"close", "copy 111"}},
      {8201, true, {"close", "card 222"}},
      // Numbers that do not exist, and ids below the first.
      {8202, true, {}},
      {8191, true, {}},
  };
  for (const Case& c : cases) {
    RecordingActions actions;
    actions.answer = c.answer;
    cp::RunCommand(c.id, numbers, actions);
    EXPECT_EQ(actions.log, c.log) << c.id;
  }
}

}  // namespace
