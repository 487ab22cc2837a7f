// The Dialer machine inside the whole phone logic: numbers dialled part by part on the device,
// with the outside-line pause, the redirect flash of a transfer and the full flash that leaves
// the rest of the number to the Main machine until the line is taken again.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "call_harness.h"
#include "logic/state/dialer_machine.h"
#include "logic/state/dialer_tree.h"

namespace {

using namespace Logic;
using namespace Logic::Testing;
using Logic::Phone::NumberPart;
using testing::ElementsAre;
using testing::IsEmpty;
namespace Driver = Logic::Phone::Driver;
namespace Dialer = Logic::StateImpl::Dialer;
namespace Main = Logic::StateImpl::Main;

// Writes each command the machines receive into the trace as "Command(7, 0)".
class CommandSpy : public IEventObserver {
 public:
  CommandSpy(IPhoneLogic& logic, CallTrace& trace) : logic_(logic), trace_(trace) { logic_.AddEventObserver(this); }
  ~CommandSpy() override { logic_.RemoveEventObserver(this); }
  void Start() override {}
  void Stop() override {}
  bool OnDeviceEvent(const Driver::Event&) override { return false; }
  bool OnCommand(const PhoneLogicCommand& command) override {
    trace_.Add(TraceLine("Command", command.code, command.argument));
    return false;
  }
  void Flush() override {}

 private:
  IPhoneLogic& logic_;
  CallTrace& trace_;
};

NumberPartQueue Parts(std::initializer_list<NumberPart> parts) {
  NumberPartQueue queue;
  for (const NumberPart& part : parts) queue.PushBack(part);
  return queue;
}

NumberPartQueue Digits(const std::string& text) { return Parts({NumberPart(NumberPart::Digits, text)}); }

Driver::Event DialledKey(int32_t keyCode) {
  Driver::Event event(Driver::EventNumberDialled, false);
  event.key = Driver::DeviceKey(keyCode);
  return event;
}

// The Main machine's line use waits 2000 ms for a further key once the Dialer has finished.
const std::string kNextKeyWait = "SetLogicTimer(98, 2000)";

class DialerMachine : public testing::Test {
 protected:
  DialerMachine() {
    CurrentPhoneLogicParameters().outDialWait = 500;
    CurrentPhoneLogicParameters().redirectFlashTime = 600;
    h.StartActive();
  }

  // The user lifts the handset; the Dialer exists once the dialer init delay has passed.
  void TakeLineAndWaitForDialer() {
    h.DeviceEvent(Driver::EventHandsetGet);
    h.Advance(1000);
    ASSERT_NE(dialer(), nullptr);
    h.TakeTrace();
  }

  Dialer::State* dialer() const {
    for (IEventObserver* machine : h.logic->RegisteredMachines()) {
      if (auto* found = dynamic_cast<Dialer::State*>(machine)) return found;
    }
    return nullptr;
  }

  std::vector<std::string> DialerTrace() {
    return h.TakeTrace({"Device.DialString", "Device.Flash", "Main<-Dialer", "OnDialerActiveChanged", "Command",
                        "OnFlashingChanged", "SetLogicTimer", "KillLogicTimer"});
  }

  CallHarness h{true};
  CommandSpy commands{*h.logic, h.trace};
};

TEST_F(DialerMachine, SevenDigitsInOnePart) {
  TakeLineAndWaitForDialer();
  EXPECT_TRUE(h.logic->Dial(Digits("5550100")));
  // The Main machine's line use leaves the wait for the first key and waits for the Dialer.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("ShowCallNumber(\"5550100\", 0, \"\")", "Main<-Dialer::ChainEvent::DialStart",
                                         "OnWaitingFirstInput(false)", "OnRecordableChanged(true)",
                                         "OnDialerActiveChanged(true)", "Device.DialString(\"5550100\")"));
  EXPECT_TRUE(dialer()->IsStateActive<Dialer::WaitingDialedNumber>());
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingDialerFinish>());

  // Digits the device reports while it dials change nothing in the Dialer; the call number
  // shows them as its display text.
  EXPECT_TRUE(h.DeviceEvent(DialledKey(6)));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("ShowCallNumber(\"5550100\", 0, \"5\")"));
  EXPECT_TRUE(dialer()->IsStateActive<Dialer::WaitingDialedNumber>());

  // The dial-finished command ends the Main machine's wait for the Dialer: its next-key wait runs.
  EXPECT_TRUE(h.DeviceEvent(Driver::EventDialEnd));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnDialerActiveChanged(false)", "SetLogicTimer(98, 2000)", "Command(7, 0)"));
  EXPECT_TRUE(dialer()->IsStateActive<Dialer::Idle>());
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
}

TEST_F(DialerMachine, OutsideLinePrefixThenTheNumberAfterThePause) {
  TakeLineAndWaitForDialer();
  h.logic->Dial(Parts({NumberPart(NumberPart::OutsideLine, "9"), NumberPart(NumberPart::Digits, "5550100")}));
  EXPECT_THAT(DialerTrace(), ElementsAre("Main<-Dialer::ChainEvent::DialStart", "OnDialerActiveChanged(true)",
                                         "Device.DialString(\"9\")"));

  h.DeviceEvent(Driver::EventDialEnd);
  EXPECT_THAT(DialerTrace(), ElementsAre("SetLogicTimer(98, 500)"));
  EXPECT_TRUE(dialer()->IsStateActive<Dialer::ExternalDialPausing>());
  h.Advance(499);
  EXPECT_THAT(DialerTrace(), IsEmpty());
  h.Advance(1);
  EXPECT_THAT(DialerTrace(), ElementsAre("KillLogicTimer(98)", "Device.DialString(\"5550100\")"));
  EXPECT_TRUE(dialer()->IsStateActive<Dialer::WaitingDialedNumber>());

  h.DeviceEvent(Driver::EventDialEnd);
  EXPECT_THAT(DialerTrace(), ElementsAre("OnDialerActiveChanged(false)", kNextKeyWait, "Command(7, 0)"));
}

TEST_F(DialerMachine, DialWhileDiallingQueuesBehindTheCurrentParts) {
  TakeLineAndWaitForDialer();
  h.logic->Dial(Digits("123"));
  EXPECT_THAT(DialerTrace(), ElementsAre("Main<-Dialer::ChainEvent::DialStart", "OnDialerActiveChanged(true)",
                                         "Device.DialString(\"123\")"));
  EXPECT_TRUE(h.logic->Dial(Digits("456")));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("ShowCallNumber(\"123456\", 0, \"\")"));

  h.DeviceEvent(Driver::EventDialEnd);
  EXPECT_THAT(DialerTrace(), ElementsAre("Device.DialString(\"456\")"));
  h.DeviceEvent(Driver::EventDialEnd);
  EXPECT_THAT(DialerTrace(), ElementsAre("OnDialerActiveChanged(false)", kNextKeyWait, "Command(7, 0)"));

  // Idle again: the next number starts afresh, and the Main machine waits for the Dialer again.
  h.logic->Dial(Digits("7"));
  EXPECT_THAT(DialerTrace(), ElementsAre("Main<-Dialer::ChainEvent::DialStart", "KillLogicTimer(98)",
                                         "OnDialerActiveChanged(true)", "Device.DialString(\"7\")"));
}

TEST_F(DialerMachine, NothingLeftToDialIsRefused) {
  TakeLineAndWaitForDialer();
  Dialer::State& machine = *dialer();
  EXPECT_FALSE(machine.Dial(Parts({NumberPart(NumberPart::Clear, "")})));
  EXPECT_FALSE(machine.Dial(NumberPartQueue()));
  EXPECT_THAT(DialerTrace(), IsEmpty());
  EXPECT_TRUE(machine.IsStateActive<Dialer::Idle>());
}

TEST_F(DialerMachine, TransferPartGoesOutAfterTheRedirectFlash) {
  TakeLineAndWaitForDialer();
  h.logic->Dial(Parts({NumberPart(NumberPart::TransferPart, "200")}));
  EXPECT_THAT(DialerTrace(), ElementsAre("Main<-Dialer::ChainEvent::DialStart", "OnDialerActiveChanged(true)",
                                         "SetLogicTimer(98, 500)"));
  h.Advance(500);
  EXPECT_THAT(DialerTrace(), ElementsAre("Device.Flash(600)", "KillLogicTimer(98)", "SetLogicTimer(98, 500)"));
  EXPECT_TRUE(dialer()->IsStateActive<Dialer::WaitingRedirect>());

  // The "R" this machine dials for everyone after the wait lets the part go out.
  h.Advance(500);
  EXPECT_THAT(DialerTrace(), ElementsAre("KillLogicTimer(98)", "Device.DialString(\"200\")"));
  ASSERT_FALSE(h.devices.Posted().empty());
  EXPECT_EQ(h.devices.Posted().back(), DialledKey(15));
  EXPECT_TRUE(dialer()->IsStateActive<Dialer::WaitingDialedNumber>());

  h.DeviceEvent(Driver::EventDialEnd);
  EXPECT_THAT(DialerTrace(), ElementsAre("OnDialerActiveChanged(false)", kNextKeyWait, "Command(7, 0)"));
}

TEST_F(DialerMachine, TransferPartGoesOutEarlierOnADialledKeyOrNotAtAllWithoutText) {
  TakeLineAndWaitForDialer();
  h.logic->Dial(Parts({NumberPart(NumberPart::TransferPart, "200"), NumberPart(NumberPart::TransferPart, "")}));
  h.Advance(500);
  DialerTrace();
  // A key the device reports before the wait is over.
  EXPECT_TRUE(h.DeviceEvent(DialledKey(1)));
  EXPECT_THAT(DialerTrace(), ElementsAre("KillLogicTimer(98)", "Device.DialString(\"200\")"));

  // The empty transfer part: the flash, the wait, and then the end without a dial string.
  h.DeviceEvent(Driver::EventDialEnd);
  EXPECT_THAT(DialerTrace(), ElementsAre("SetLogicTimer(98, 500)"));
  h.Advance(500);
  h.Advance(500);
  EXPECT_THAT(DialerTrace(), ElementsAre("Device.Flash(600)", "KillLogicTimer(98)", "SetLogicTimer(98, 500)",
                                         "KillLogicTimer(98)", "OnDialerActiveChanged(false)", kNextKeyWait,
                                         "Command(7, 0)"));
  EXPECT_TRUE(dialer()->IsStateActive<Dialer::Idle>());
}

TEST_F(DialerMachine, LineReleasedDuringThePauseEndsTheDialling) {
  TakeLineAndWaitForDialer();
  h.logic->Dial(Parts({NumberPart(NumberPart::OutsideLine, "0"), NumberPart(NumberPart::Digits, "5550100")}));
  h.DeviceEvent(Driver::EventDialEnd);
  DialerTrace();
  h.DeviceEvent(Driver::EventSelfLineRelease);
  EXPECT_THAT(DialerTrace(),
              ElementsAre("KillLogicTimer(98)", "OnDialerActiveChanged(false)", "OnDialerActiveChanged(false)",
                          "SetLogicTimer(98, 1200)", "SetLogicTimer(96, 2000)", "Command(7, 0)"));
  EXPECT_EQ(dialer(), nullptr);
  // Nothing more is dialled; only the Main machine's next-key wait ends (line use lasts until
  // the adapter reports the line idle).
  h.Advance(5000);
  EXPECT_THAT(DialerTrace(), ElementsAre("KillLogicTimer(98)", "KillLogicTimer(96)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
  EXPECT_FALSE(h.logic->IsFlashing());
}

TEST_F(DialerMachine, LineReleasedWhileWaitingForTheRedirect) {
  TakeLineAndWaitForDialer();
  h.logic->Dial(Parts({NumberPart(NumberPart::TransferPart, "200")}));
  h.Advance(500);
  DialerTrace();
  h.DeviceEvent(Driver::EventSelfLineRelease);
  EXPECT_THAT(DialerTrace(),
              ElementsAre("KillLogicTimer(98)", "OnDialerActiveChanged(false)", "OnDialerActiveChanged(false)",
                          "SetLogicTimer(98, 1200)", "SetLogicTimer(96, 2000)", "Command(7, 0)"));
  h.Advance(5000);
  EXPECT_THAT(DialerTrace(), ElementsAre("KillLogicTimer(98)", "KillLogicTimer(96)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
}

// A flash hands the rest of the number to the Main machine. Once the adapter reports the line
// idle and taken again, the Main machine's line use starts afresh and its check lets the flash
// region dial the rest.
class FlashHandling : public DialerMachine {
 protected:
  // Dials the parts (behind a number being dialled, when one is given) and lets the device
  // flash; the line is then released by the flash.
  void FlashAndLoseTheLine(const NumberPartQueue& parts, const std::string& dialledBefore = "") {
    TakeLineAndWaitForDialer();
    if (dialledBefore.empty()) {
      h.logic->Dial(parts);
    } else {
      h.logic->Dial(Digits(dialledBefore));
      EXPECT_THAT(DialerTrace(), ElementsAre("Main<-Dialer::ChainEvent::DialStart", "OnDialerActiveChanged(true)",
                                             "Device.DialString(\"" + dialledBefore + "\")"));
      h.logic->Dial(parts);
      EXPECT_THAT(DialerTrace(), IsEmpty());
      h.DeviceEvent(Driver::EventDialEnd);
      EXPECT_THAT(DialerTrace(), ElementsAre("SetLogicTimer(98, 1)"));
    }
    if (dialledBefore.empty()) {
      EXPECT_THAT(DialerTrace(), ElementsAre("Main<-Dialer::ChainEvent::DialStart", "OnDialerActiveChanged(true)",
                                             "SetLogicTimer(98, 1)"));
    }
    h.Advance(1);
    EXPECT_THAT(DialerTrace(), ElementsAre("Main<-Dialer::ChainEvent::WaitFlash", "OnFlashingChanged(true)",
                                           "SetLogicTimer(96, 2500)", "Device.Flash(1000)", "KillLogicTimer(98)"));
    EXPECT_TRUE(h.logic->IsFlashing());
    EXPECT_TRUE(h.main->IsStateActive<Main::WaitingFlashLineIdle>());

    // A line-use check before the line was released does not end the flash.
    h.main->ProcessEvent(Main::InternalCommand::FlashCheckLineUse());
    EXPECT_TRUE(h.main->IsStateActive<Main::WaitingFlashLineIdle>());

    h.DeviceEvent(Driver::EventDialEnd);
    EXPECT_THAT(DialerTrace(), ElementsAre("OnDialerActiveChanged(false)", "KillLogicTimer(96)",
                                           "SetLogicTimer(96, 2000)", "Command(7, 0)"));
    EXPECT_TRUE(h.logic->IsFlashing());

    h.DeviceEvent(Driver::EventSelfLineRelease);
    EXPECT_EQ(dialer(), nullptr);
    EXPECT_THAT(DialerTrace(), ElementsAre("OnDialerActiveChanged(false)", "SetLogicTimer(98, 1200)",
                                           "OnFlashingChanged(false)", "OnFlashingChanged(true)"));
    EXPECT_TRUE(h.main->IsStateActive<Main::WaitingFlashLineUse>());
    EXPECT_TRUE(h.logic->IsFlashing());
  }

  // The adapter reports the released line idle, which ends the Main machine's line use, and
  // then the line taken again, which the Hook machine hands to the Main machine as line use.
  void LineIdleThenTakenAgain() {
    h.DeviceEvent(Driver::EventLineIdle);
    // The next-key wait and the line-use tick end; the flash goes on.
    EXPECT_THAT(DialerTrace(), ElementsAre("KillLogicTimer(98)", "KillLogicTimer(96)", "KillLogicTimer(97)"));
    EXPECT_TRUE(h.main->IsStateActive<Main::SelfLineNotUsing>());
    EXPECT_TRUE(h.main->IsStateActive<Main::WaitingFlashLineUse>());
    h.DeviceEvent(Driver::EventSelfLineGet);
    EXPECT_TRUE(h.main->IsStateActive<Main::SelfLineUsing>());
  }

  std::string FlashQueue() { return h.main->GetFlashQueue().ToString(); }
};

TEST_F(FlashHandling, TransferWithAFlashInTheMiddleDialsTheRestOnceTheLineIsTakenAgain) {
  FlashAndLoseTheLine(Parts({NumberPart(NumberPart::Flash, ""), NumberPart(NumberPart::AreaPart, "010"),
                             NumberPart(NumberPart::Digits, "123")}),
                      "100");
  ASSERT_EQ(h.main->GetFlashQueue().size(), 2u);
  EXPECT_EQ(h.main->GetFlashQueue().parts().front(), NumberPart(NumberPart::AreaPart, "010"));

  LineIdleThenTakenAgain();
  // The Hook machine's dialer init delay, the new line-use tick, then the flash ends.
  EXPECT_THAT(DialerTrace(),
              ElementsAre("SetLogicTimer(97, 1000)", "SetLogicTimer(96, 3000)", "OnFlashingChanged(false)"));
  EXPECT_FALSE(h.logic->IsFlashing());
  EXPECT_TRUE(h.main->IsStateActive<Main::NoFlash>());
  EXPECT_TRUE(h.main->GetFlashQueue().empty());

  // The new Dialer dials the rest after the dialer init delay.
  h.Advance(999);
  EXPECT_THAT(DialerTrace(), IsEmpty());
  h.Advance(1);
  EXPECT_THAT(DialerTrace(), ElementsAre("KillLogicTimer(97)", "OnDialerActiveChanged(false)",
                                         "Main<-Dialer::ChainEvent::DialStart", "OnDialerActiveChanged(true)",
                                         "Device.DialString(\"010\")"));
  h.DeviceEvent(Driver::EventDialEnd);
  EXPECT_THAT(DialerTrace(), ElementsAre("Device.DialString(\"123\")"));
  h.DeviceEvent(Driver::EventDialEnd);
  EXPECT_THAT(DialerTrace(), ElementsAre("OnDialerActiveChanged(false)", "SetLogicTimer(97, 2000)", "Command(7, 0)"));
}

TEST_F(FlashHandling, HandsetPutDownBeforeTheLineIsBackDropsTheRest) {
  FlashAndLoseTheLine(Parts({NumberPart(NumberPart::Flash, ""), NumberPart(NumberPart::Digits, "123")}));
  h.DeviceEvent(Driver::EventHandsetRelease);
  EXPECT_THAT(DialerTrace(), ElementsAre("OnFlashingChanged(false)"));
  EXPECT_FALSE(h.logic->IsFlashing());
  EXPECT_EQ(FlashQueue(), "");

  // A new line use afterwards dials nothing.
  h.Advance(0);
  h.DeviceEvent(Driver::EventLineIdle);
  h.DeviceEvent(Driver::EventHandsetGet);
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfLineUsing>());
  h.Advance(5000);
  for (const std::string& line : h.TakeTrace()) EXPECT_EQ(line.find("DialString"), std::string::npos) << line;
}

TEST_F(FlashHandling, SecondLineReleaseDropsTheRest) {
  FlashAndLoseTheLine(Parts({NumberPart(NumberPart::Flash, ""), NumberPart(NumberPart::Digits, "123")}));
  h.DeviceEvent(Driver::EventSelfLineRelease);
  EXPECT_THAT(DialerTrace(), ElementsAre("OnFlashingChanged(false)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::NoFlash>());
  EXPECT_EQ(FlashQueue(), "");
}

TEST_F(FlashHandling, FlashAsTheLastPartDialsNothingAfterwards) {
  FlashAndLoseTheLine(Parts({NumberPart(NumberPart::Flash, "")}), "100");
  EXPECT_TRUE(h.main->GetFlashQueue().empty());
  LineIdleThenTakenAgain();
  // The Hook machine's dialer init delay, the new line-use tick, then the flash ends.
  EXPECT_THAT(DialerTrace(),
              ElementsAre("SetLogicTimer(97, 1000)", "SetLogicTimer(96, 3000)", "OnFlashingChanged(false)"));
  h.Advance(1000);
  for (const std::string& line : DialerTrace()) EXPECT_EQ(line.find("DialString"), std::string::npos) << line;
}

TEST_F(FlashHandling, AdapterLostDuringAFlashEndsIt) {
  FlashAndLoseTheLine(Parts({NumberPart(NumberPart::Flash, ""), NumberPart(NumberPart::Digits, "123")}));
  h.DeviceEvent(Driver::EventDisconnect);
  EXPECT_THAT(DialerTrace(), testing::Contains("OnFlashingChanged(false)"));
  EXPECT_FALSE(h.logic->IsFlashing());
  EXPECT_EQ(FlashQueue(), "");
}

// On a device whose handset hangs up without an idle report (line use ends with the hook), the
// program's own flash before a number it dials during a call releases the line only for the
// flash: nothing is hung up, the call on the line keeps its number, and the number goes out once
// the line is taken again, whether the adapter or the handset held it.
TEST(ProgramFlash, DialsTheNumberOnceTheLineIsTakenAgainAndHangsNothingUp) {
  for (const bool handset : {false, true}) {
    SCOPED_TRACE(handset ? "the handset holds the line" : "the adapter holds the line");
    CallHarness h{true};
    h.device.capability().hasHandset = true;
    h.device.capability().hasIdleCapture = false;
    h.StartActive();
    h.DeviceEvent(handset ? Driver::EventHandsetGet : Driver::EventSelfLineGet);
    h.Advance(1000);
    h.logic->Dial(NumberPartQueue::MakeSingle(NumberPart(NumberPart::Digits, "5551234")));
    h.DeviceEvent(Driver::EventDialEnd);
    h.Advance(2000);
    ASSERT_TRUE(h.main->IsStateActive<Main::Listening>());
    h.TakeTrace();

    NumberPartQueue parts = NumberPartQueue::MakeSingle(NumberPart(NumberPart::Flash, ""));
    parts.PushBack(NumberPart(NumberPart::Digits, "5559999"));
    ASSERT_TRUE(h.logic->Dial(parts));
    h.Advance(1);
    // The device flashes; it reports the line let go and, a second later, taken again.
    h.DeviceEvent(handset ? Driver::EventHandsetRelease : Driver::EventSelfLineRelease);
    h.Advance(1);
    EXPECT_TRUE(h.main->IsStateActive<Main::SelfIdle>());
    EXPECT_TRUE(h.logic->IsFlashing());
    h.Advance(998);
    h.DeviceEvent(handset ? Driver::EventHandsetGet : Driver::EventSelfLineGet);
    h.Advance(1000);
    const std::vector<std::string> trace =
        h.TakeTrace({"Device.HangUp", "Device.Flash", "Device.DialString", "ShowCallNumber", "OnLineStateChanged"});
    EXPECT_THAT(trace, ElementsAre("Device.Flash(1000)", "OnLineStateChanged(1)", "ShowCallNumber(\"\", 0, \"\")",
                                   "OnLineStateChanged(2)", "ShowCallNumber(\"5559999\", 0, \"\")",
                                   "Device.DialString(\"5559999\")"));
    EXPECT_FALSE(h.logic->IsFlashing());
  }
}

TEST(DialerMachineAlone, TakesDialledKeysAndDialEndsOnly) {
  CallHarness h(true);
  h.StartActive();
  Dialer::State machine(*h.logic, *h.main);
  struct Case {
    Driver::Event event;
    bool taken;
  };
  const Case cases[] = {
      {DialledKey(1), true},   {DialledKey(11), true},  {DialledKey(12), true},
      {DialledKey(13), true},  {DialledKey(15), true},  {DialledKey(33), false},  // "A"
      {DialledKey(99), false}, {Driver::Event(Driver::EventDialEnd, false), true},
      {Driver::Event(Driver::EventKey, false), false}, {Driver::Event(Driver::EventSelfLineRelease, false), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine.OnDeviceEvent(c.event), c.taken) << c.event.code << " key " << c.event.key.code();
  }
  EXPECT_FALSE(machine.OnCommand(PhoneLogicCommand{CommandDialFinished, 0}));
  EXPECT_TRUE(machine.IsStateActive<Dialer::Idle>());
}

// A person moving during the program's own flash (the line let go and taken again, as long as
// the exchange's release): the rest of the number goes out once the flash is over, on whatever
// holds the line then; the idle line the flash leaves behind ends no line use taken during it.
// A dial given up during the flash (another program's hang-up, a batch run aborted) leaves the
// line to whoever holds it, undialled.
TEST_F(DialerMachine, WhoHoldsTheLineAfterTheProgramsFlashDialsTheRest) {
  struct Case {
    const char* name;
    bool handsetBefore;                     // handset and speaker on the call before the flash
    std::vector<Driver::EventCode> during;  // after the flash's release
    bool hangUp;                            // another program hangs up during the flash
    bool takenAgainBySpeaker;               // the adapter holds the line at the flash's end
    bool dialled;
    bool handsetAfter;  // the handset holds the line after the flash
    bool givenUp = false;  // the hang-up gives the PC's dial up
  } cases[] = {
      {"the handset lifted onto the speaker's line", false, {Driver::EventHandsetGet}, false, true, true, true},
      {"the handset put down beside the speaker", true, {Driver::EventHandsetRelease}, false, true, true, false},
      {"nobody left holding it", false, {}, false, false, false, false},
      {"a hang-up let the speaker go beside the handset", true, {}, true, false, true, true},
      {"a hang-up let go of the speaker's line", false, {}, true, false, false, false},
      // (The batch run closed: the adapter lets go, the handset still holds the line, and nothing
      // is reported.)
      {"the adapter hung up beside the handset", true, {}, false, false, true, true},
      {"another program's hang-up beside the handset", true, {}, true, false, false, true, true},
      {"another program's hang-up of the speaker's line", false, {}, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallHarness h{true};
    h.StartActive();
    h.DeviceEvent(Driver::EventSelfLineGet);
    if (c.handsetBefore) h.DeviceEvent(Driver::EventHandsetGet);
    h.Advance(1000);
    h.logic->Dial(Parts({NumberPart(NumberPart::Flash, ""), NumberPart(NumberPart::Digits, "555")}));
    h.Advance(1);
    h.DeviceEvent(Driver::EventSelfLineRelease);
    for (Driver::EventCode code : c.during) h.DeviceEvent(code);
    if (c.givenUp) h.logic->GiveUpFlashDial();
    if (c.hangUp) h.logic->HangUp();
    h.Advance(300);
    // The flash's end: the exchange ended the call, the line is held again.
    h.DeviceEvent(Driver::EventLineIdle);
    if (c.takenAgainBySpeaker) h.DeviceEvent(Driver::EventSelfLineGet);
    h.DeviceEvent(Driver::EventDialEnd);
    h.TakeTrace();
    h.Advance(1000);
    const std::vector<std::string> trace = h.TakeTrace({"Device.DialString"});
    if (c.dialled) {
      EXPECT_THAT(trace, ElementsAre("Device.DialString(\"555\")"));
      EXPECT_TRUE(h.main->IsStateActive<Main::SelfLineUsing>());
      EXPECT_EQ(h.logic->IsHandsetOffHook(), c.handsetAfter);
    } else {
      EXPECT_THAT(trace, IsEmpty());
      EXPECT_FALSE(h.logic->IsFlashing());
      EXPECT_TRUE(h.main->GetFlashQueue().empty());
      // (Never let go of a line a person holds.)
      EXPECT_EQ(h.main->IsStateActive<Main::SelfLineUsing>(), c.handsetAfter);
      EXPECT_EQ(h.logic->IsHandsetOffHook(), c.handsetAfter);
    }
  }
}

// A PC dial on the call that the program's flash began flashes again: that flash's idle line ends
// the line use as any flash's does, and the second number goes out after it (a device that hears
// the line, whose line use lasts until the idle line).
TEST(ProgramsFlash, ASecondFlashOnTheCallTheFirstBeganDialsItsNumber) {
  CallHarness h{true};
  h.device.capability().hasIdleCapture = true;
  h.StartActive();
  h.DeviceEvent(Driver::EventSelfLineGet);
  h.Advance(1000);
  for (const char* number : {"555", "777"}) {
    SCOPED_TRACE(number);
    h.logic->Dial(Parts({NumberPart(NumberPart::Flash, ""), NumberPart(NumberPart::Digits, number)}));
    h.Advance(1);
    // The flash: the line let go, the exchange ends the call, the adapter holds it again.
    h.DeviceEvent(Driver::EventSelfLineRelease);
    h.Advance(900);
    h.DeviceEvent(Driver::EventLineIdle);
    h.DeviceEvent(Driver::EventSelfLineGet);
    h.DeviceEvent(Driver::EventDialEnd);
    h.TakeTrace();
    h.Advance(1000);
    EXPECT_THAT(h.TakeTrace({"Device.DialString"}), ElementsAre("Device.DialString(\"" + std::string(number) + "\")"));
    h.DeviceEvent(Driver::EventDialEnd);
    h.Advance(3000);
    EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
  }
}

// On a device that hears the line, the speaker taken in the middle of the program's flash of the
// handset's call holds the line after it while the line use before the flash ends with the
// flash's idle line: a line use begins for the speaker when the flash is over, and the rest of
// the number goes out on it.
TEST(ProgramsFlash, TheSpeakerTakenDuringTheFlashOfADeviceThatHearsTheLineTakesTheRest) {
  CallHarness h{true};
  h.device.capability().hasIdleCapture = true;
  h.StartActive();
  h.DeviceEvent(Driver::EventHandsetGet);
  h.Advance(1000);
  h.logic->Dial(Parts({NumberPart(NumberPart::Flash, ""), NumberPart(NumberPart::Digits, "555")}));
  h.Advance(1);
  h.DeviceEvent(Driver::EventHandsetRelease);  // the flash, on the handset's line
  h.Advance(300);
  h.Key(Driver::KeyHandsFree);
  h.DeviceEvent(Driver::EventSelfLineGet);
  h.Advance(600);
  // The flash's end: the exchange ended the call, the handset holds the line again beside the
  // speaker.
  h.DeviceEvent(Driver::EventLineIdle);
  h.DeviceEvent(Driver::EventHandsetGet);
  h.DeviceEvent(Driver::EventDialEnd);
  h.TakeTrace();
  h.Advance(1000);
  EXPECT_THAT(h.TakeTrace({"Device.DialString"}), ElementsAre("Device.DialString(\"555\")"));
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfLineUsing>());
  EXPECT_FALSE(h.logic->IsFlashing());
}

// The handset flashed while the adapter still dials digits sent into the call (the flash window
// 0: the Dialer goes with the hang-up, the adapter's dial goes on), then a PC dial on the line
// taken again: the end of those digits, reported during the program's flash, is not the flash's
// end, and the number goes out after the flash. (A card's number sent into a call whose far end
// had left, the handset flashed, then another program's dial.) Digits still to go when the
// exchange ends the call are never reported dialled.
TEST(ProgramsFlash, TheEndOfDigitsTheAdapterStillDialledIsNotTheFlashsEnd) {
  constexpr int32_t kNever = -1;
  for (const int32_t staleEndAt : {100, 500, 900, kNever}) {
    SCOPED_TRACE(staleEndAt);
    CallHarness h{true};
    h.device.capability().hasHandset = true;
    h.device.capability().hasIdleCapture = false;
    h.StartActive();
    h.DeviceEvent(Driver::EventHandsetGet);
    h.Advance(1000);
    h.logic->Dial(Digits("02087654321"));
    h.DeviceEvent(Driver::EventHandsetRelease);
    h.Advance(700);
    h.DeviceEvent(Driver::EventHandsetGet);
    h.Advance(500);
    // (It waits for the dialer init delay.)
    h.logic->Dial(Parts({NumberPart(NumberPart::Flash, ""), NumberPart(NumberPart::Digits, "33714003")}));
    h.Advance(500);
    h.TakeTrace();
    h.Advance(1);
    ASSERT_TRUE(h.logic->IsFlashing());
    // The flash lets the handset's line go; the adapter reports the digits dialled meanwhile.
    h.DeviceEvent(Driver::EventHandsetRelease);
    if (staleEndAt != kNever) {
      h.Advance(staleEndAt);
      h.DeviceEvent(Driver::EventDialEnd);
    }
    EXPECT_TRUE(h.main->IsOwnFlashOnLine());
    h.Advance(998 - std::max(staleEndAt, 0));
    // The flash's end: the exchange ended the call, the handset holds the line again.
    h.DeviceEvent(Driver::EventLineIdle);
    h.DeviceEvent(Driver::EventHandsetGet);
    h.DeviceEvent(Driver::EventDialEnd);
    EXPECT_FALSE(h.main->IsOwnFlashOnLine());
    h.Advance(1000);
    EXPECT_THAT(h.TakeTrace({"Device.Flash", "Device.DialString"}),
                ElementsAre("Device.Flash(1000)", "Device.DialString(\"33714003\")"));
    EXPECT_TRUE(h.main->IsStateActive<Main::SelfLineUsing>());
    EXPECT_FALSE(h.logic->IsFlashing());
  }
}

// A card's number the PC dials, with the outside-line prefix before it.
NumberPartQueue CardAfterPrefix() {
  NumberPartQueue card =
      Parts({NumberPart(NumberPart::OutsideLine, "9"), NumberPart(NumberPart::Digits, "02087654321")});
  card.set_tag(7);
  card.set_pcNumber(true);
  return card;
}

// A card's number the PC dials, a key on the adapter before its digits, and the adapter's line let
// go once the outside-line prefix went out, then taken again before the exchange let it go: the
// line dialled the key and the prefix, and the exchange connects that. Either kind of device goes
// on with what went out, which no longer names the card.
TEST(CutOffDial, TheLineTakenAgainGoesOnWithWhatWentOutOnly) {
  for (const bool hearsTheLine : {false, true}) {
    SCOPED_TRACE(hearsTheLine ? "a device that hears the line" : "the handset's device");
    CallHarness h{true};
    CurrentPhoneLogicParameters().outDialWait = 500;
    h.device.capability().hasHandset = true;
    h.device.capability().hasIdleCapture = hearsTheLine;
    h.StartActive();
    h.DeviceEvent(Driver::EventSelfLineGet);
    h.logic->Dial(CardAfterPrefix());
    h.Advance(900);
    h.DeviceEvent(DialledKey(3));  // "2"
    h.Advance(100);
    EXPECT_THAT(h.TakeTrace({"Device.DialString"}), ElementsAre("Device.DialString(\"9\")"));
    h.DeviceEvent(Driver::EventDialEnd);
    h.Advance(200);
    h.logic->HangUp();
    h.DeviceEvent(Driver::EventSelfLineRelease);
    h.Advance(300);
    h.DeviceEvent(Driver::EventSelfLineGet);
    h.Advance(3000);
    EXPECT_THAT(h.TakeTrace({"Device.DialString"}), IsEmpty());
    EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
    EXPECT_EQ(h.main->GetActiveState()->number(), "29");
    EXPECT_EQ(h.main->GetActiveState()->cardTag(), 0);
  }
}

// The rest of a card's number due after the outside-line prefix went out, refused by the adapter
// (nobody holds the line: the handset down within the flash window): the number is cut off as the
// prefix, no number of the card's, and the wait for more keys ends dialling as after any number.
// The card's dial after its prefix on the handset's adapter, the rest refused by the adapter.
void DialCardTheAdapterCutsAfterItsPrefix(CallHarness& h) {
  CurrentPhoneLogicParameters().outDialWait = 500;
  h.device.capability().hasHandset = true;
  h.StartActive();
  h.DeviceEvent(Driver::EventSelfLineGet);
  h.logic->Dial(CardAfterPrefix());
  h.Advance(1000);
  EXPECT_THAT(h.TakeTrace({"Device.DialString"}), ElementsAre("Device.DialString(\"9\")"));
  h.DeviceEvent(Driver::EventDialEnd);
  h.device.commandResult = false;
  h.Advance(600);
  EXPECT_THAT(h.TakeTrace({"Device.DialString"}), ElementsAre("Device.DialString(\"02087654321\")"));
  h.device.commandResult = true;
}

TEST(CutOffDial, TheRestTheAdapterRefusesEndsTheDialAsWhatWentOut) {
  CallHarness h{true};
  DialCardTheAdapterCutsAfterItsPrefix(h);
  EXPECT_TRUE(h.main->IsStateActive<Main::WaitingNextInput>());
  EXPECT_EQ(h.main->GetActiveState()->number(), "9");
  EXPECT_EQ(h.main->GetActiveState()->cardTag(), 0);
  h.Advance(2500);
  EXPECT_THAT(h.TakeTrace({"Device.DialString"}), IsEmpty());
  EXPECT_TRUE(h.main->IsStateActive<Main::Listening>());
  EXPECT_EQ(h.main->GetActiveState()->number(), "9");
}

// Numbers from lists picked into the wait that follows a dial cut off as its prefix: the first
// continues what went out, as the exchange dials it; one more, queued behind it or picked while it
// goes out, is a number of its own and goes into the call as digits, its card naming nothing.
TEST(CutOffDial, OnlyTheFirstListNumberPickedIntoTheWaitContinuesIt) {
  const auto listNumber = [](const std::string& number, int32_t tag) {
    NumberPartQueue parts = Parts({NumberPart(NumberPart::FurtherPart, number)});
    parts.set_tag(tag);
    return parts;
  };
  for (const bool queuedTogether : {true, false}) {
    SCOPED_TRACE(queuedTogether ? "queued together" : "0.3 s apart");
    CallHarness h{true};
    DialCardTheAdapterCutsAfterItsPrefix(h);
    ASSERT_EQ(h.main->GetActiveState()->number(), "9");
    h.TakeTrace();
    if (queuedTogether) {
      NumberPartQueue both = listNumber("02087654321", 5);
      both.Append(listNumber("01029055993", 6));
      h.logic->Dial(both);
    } else {
      h.logic->Dial(listNumber("02087654321", 5));
      h.Advance(300);
      h.logic->Dial(listNumber("01029055993", 6));
    }
    h.Advance(300);
    EXPECT_EQ(h.main->GetActiveState()->number(), "902087654321");
    EXPECT_EQ(h.main->GetActiveState()->cardTag(), 5);
  }
}

// A number from a list continues the prefix dialled on the line, and the handset that holds the
// line goes down while the adapter still dials it: whether it went out the line tells later. The
// exchange letting the line go first cut it (the call's entry becomes "9"); its digits ending
// first, or the line taken back, let it go out whole. A call never shown talking has no entry to
// correct (the last one is another call's).
TEST(CutOffDial, AListNumberStillGoingOutWhenTheHookEndsTheCallCountsOnlyIfItEnds) {
  enum class Then { kLineLetGo, kDigitsEndFirst, kTakenBack, kNeverShownTalking };
  for (const Then then : {Then::kLineLetGo, Then::kDigitsEndFirst, Then::kTakenBack, Then::kNeverShownTalking}) {
    SCOPED_TRACE(static_cast<int>(then));
    CallHarness h{true};
    h.device.capability().hasHandset = true;
    h.StartActive();
    h.DeviceEvent(Driver::EventSelfLineGet);
    h.DeviceEvent(Driver::EventHandsetGet);
    h.DeviceEvent(DialledKey(10));  // "9"
    if (then == Then::kNeverShownTalking) {
      h.Advance(500);
    } else {
      h.Advance(2500);
      // The far end answers busy: the adapter lets go, the handset keeps the line, and the call
      // shown talking keeps its entry.
      h.DeviceEvent(Driver::EventPeerHangUp);
      h.Advance(100);
    }
    ASSERT_EQ(h.main->GetActiveState()->number(), "9");
    NumberPartQueue card = Parts({NumberPart(NumberPart::FurtherPart, "02087654321")});
    card.set_tag(5);
    h.logic->Dial(card);
    h.Advance(1000);
    EXPECT_EQ(h.main->GetActiveState()->number(), "902087654321");
    h.DeviceEvent(Driver::EventHandsetRelease);
    h.Advance(1500);
    if (then == Then::kTakenBack) {
      h.DeviceEvent(Driver::EventHandsetGet);
      h.Advance(100);
      h.DeviceEvent(Driver::EventDialEnd);
      h.Advance(3000);
    } else {
      if (then == Then::kDigitsEndFirst) h.DeviceEvent(Driver::EventDialEnd);
      h.DeviceEvent(Driver::EventLineIdle);
    }
    const std::vector<std::string> corrected = then == Then::kLineLetGo
                                                   ? std::vector<std::string>{"CorrectEndedCallNumber(\"9\", 0)"}
                                                   : std::vector<std::string>{};
    EXPECT_EQ(h.TakeTrace({"CorrectEndedCallNumber"}), corrected);
  }
}

}  // namespace
