// The Main machine from start-up to active use: golden traces of what the user interface and
// the adapter see while the adapter attaches, synchronises, resets and detaches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "logic/state/main_regions.h"
#include "logic/state/phone_logic_program.h"
#include "main_harness.h"

namespace {

using namespace Logic;
using namespace Logic::Testing;
using Logic::Phone::NumberPart;
using Logic::Phone::Driver::Event;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
namespace Driver = Logic::Phone::Driver;
namespace Main = Logic::StateImpl::Main;

// Builds a queue of one Digits part. The tag shows up as the second argument of ShowCallNumber;
// left at 0 it brings no card of its own, so the call keeps the one it has.
NumberPartQueue Digits(const std::string& text, int32_t tag = 0) {
  NumberPartQueue parts = NumberPartQueue::MakeSingle(NumberPart(NumberPart::Digits, text));
  parts.set_tag(tag);
  return parts;
}

// A state report as the adapter sends it while synchronising. The replay cases below show how the
// values are read: 0 reports nothing, 1 the line in use, 2 the handset off hook, 3 another set on
// the line.
Event StateReport(int32_t value) {
  Event event(Driver::EventStateSync, false);
  event.stateValue = value;
  return event;
}

// The entry of Active after synchronisation, and of the idle call region inside it.
const std::vector<std::string> kActiveEntry = {"KillLogicTimer(98)", "Incoming.created", "Hook.created(false, false)",
                                               "Device.SetSwitches(0x000, 0x07f, false)", "Device.SyncClock()",
                                               "OnDeviceStateChanged(2)"};
// Kept apart from kActiveEntry because a number queued earlier is dialled between the two: Active
// is entered first, then the Hook machine gets the queue, then the idle call region is entered.
const std::vector<std::string> kSelfIdleEntry = {
    "OnSelfCaptureAvailable(true)",           "OnSelfPlaybackAvailable(true)",          "OnLineStateChanged(1)",
    "ShowCallNumber(\"\", 0, \"\")", "Device.SetSwitches(0x000, 0x027, false)", "Device.SetSwitches(0x000, 0x018, false)"};

// The full reset of the user interface. It is seen when the logic starts and again when it is
// stopped, so a Start on a running logic shows it twice.
const std::vector<std::string> kStop = {
    "OnLineStateChanged(0)",     "OnDeviceStateChanged(0)",     "OnSelfLineUsingChanged(false)",
    "OnRecordableChanged(false)", "OnLineRecordingChanged(false)", "OnSelfCaptureAvailable(true)",
    "OnSelfCaptureActive(false)", "OnSelfPlaybackAvailable(true)", "OnSelfPlaybackActive(false)",
    "PlayFeatureSound(0)",
};

// The entry of the synchronising state, the same after a connect and after a reset. Its last line
// arms timer 98, the 2000 ms of quiet that end synchronisation.
const std::vector<std::string> kSyncing = {
    "OnDeviceStateChanged(1)", "Device.QueryState()", "Device.SelectMode(0)", "Device.SelectMode(1)",
    "SetLogicTimer(98, 2000)",
};

// Flattens the lists in the order given. The matchers compare the whole trace element by element,
// so the order of the parts is part of what is tested.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each test gets its own harness, so no state, timer or trace carries over. TakeTrace also empties
// the trace, which is why tests call it without a check to discard the steps that lead up to what
// they examine.
class MainConnection : public testing::Test {
 protected:
  MainHarness h;
};

// OnDeviceStateChanged(0) is expected twice: once from the reset in kStop and once from entering
// Disconnected, which reports the state again whenever it is entered, as the detach test shows.
TEST_F(MainConnection, StartResetsTheUserInterfaceAndWaitsOffline) {
  h.logic->Start();
  EXPECT_THAT(h.TakeTrace(),
              ElementsAreArray(Join({kStop, {"OnDeviceStateChanged(0)", "OnSelfPlaybackAvailable(true)"}})));
  EXPECT_TRUE(h.main->IsStateActive<Main::Disconnected>());
  // Recording and playback without the adapter are separate regions inside Disconnected, so both
  // of their off states are active together with it.
  EXPECT_TRUE(h.main->IsStateActive<Main::OfflineRecordingOff>());
  EXPECT_TRUE(h.main->IsStateActive<Main::OfflinePlayOff>());
  EXPECT_FALSE(h.logic->IsActive());
  EXPECT_FALSE(h.logic->IsHandsetOffHook());
}

TEST_F(MainConnection, AttachSynchroniseUntilQuietThenActiveAndDetach) {
  h.logic->Start();
  h.TakeTrace();

  // The probe timer 99 is armed before the synchronising state and its timer 98 are entered. It
  // belongs to the connection and not to synchronising, so it runs on into Active.
  EXPECT_TRUE(h.DeviceEvent(Driver::EventConnect));
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({{"OnSelfPlaybackAvailable(false)", "SetLogicTimer(99, 5000)"},
                                                    kSyncing})));
  EXPECT_TRUE(h.main->IsStateActive<Main::DataSyncTimeoutDetect>());

  // 1999 ms of quiet must show nothing and the next one must end synchronisation, which pins the
  // limit at exactly 2000 ms.
  h.Advance(1999);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  h.Advance(1);
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({kActiveEntry, kSelfIdleEntry})));
  EXPECT_TRUE(h.logic->IsActive());
  EXPECT_TRUE(h.main->IsStateActive<Main::SelfLineNotUsing>());
  EXPECT_TRUE(h.main->IsStateActive<Main::FlashDialHandler_>());

  // The adapter is probed every 5000 ms from the connect on.
  h.Advance(2999);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  // Synchronising took 2000 ms and the wait in Active 2999, so this step reaches 5000 ms after the
  // connect. Entering Active has not restarted the probe timer.
  h.Advance(1);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.Probe()"));
  // The second probe comes without a new SetLogicTimer line in the trace, so the timer repeats by
  // itself and is not armed again at each probe.
  h.Advance(5000);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.Probe()"));

  EXPECT_TRUE(h.DeviceEvent(Driver::EventDisconnect));
  // States are left from the inside out: the idle region, the call region, then the machines in
  // reverse order of creation, then the probe timer. The last two lines are already the entry of
  // Disconnected.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)", "Device.SetSwitches(0x040, 0x07f, false)", "OnLineStateChanged(0)",
                                         "Hook.destroyed", "Incoming.destroyed", "KillLogicTimer(99)",
                                         "OnDeviceStateChanged(0)", "OnSelfPlaybackAvailable(true)"));
  EXPECT_FALSE(h.logic->IsActive());
  // The Hook and Incoming machines live as long as Active. After the detach Main is the one
  // machine still registered, and neither the logic nor the timer service holds an armed timer.
  EXPECT_EQ(h.machines, nullptr);
  EXPECT_EQ(h.logic->RegisteredMachines().size(), 1u);
  EXPECT_EQ(h.logic->ArmedTimerCount(), 0u);
  EXPECT_EQ(h.timers.ArmedCount(), 0u);
}

TEST_F(MainConnection, EachCallRegisterUploadPostponesTheEndOfSynchronisation) {
  h.logic->Start();
  h.DeviceEvent(Driver::EventConnect);
  h.TakeTrace();
  h.Advance(1500);
  EXPECT_TRUE(h.DeviceEvent(Driver::EventCallRegisterUpload));
  // An upload kills timer 98 and arms it again for the full 2000 ms, so the time already waited
  // does not count.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(98)", "SetLogicTimer(98, 2000)"));
  h.Advance(1999);
  EXPECT_TRUE(h.DeviceEvent(Driver::EventCallRegisterUpload));
  h.TakeTrace();
  h.Advance(1999);
  // This is 1500 + 1999 + 1999 = 5498 ms after the connect and still synchronising, since no gap
  // between uploads has reached 2000 ms.
  EXPECT_FALSE(h.logic->IsActive());
  h.Advance(1);
  EXPECT_TRUE(h.logic->IsActive());
}

TEST_F(MainConnection, UploadEndFromTheAdapterEndsSynchronisationAtOnce) {
  h.logic->Start();
  h.DeviceEvent(Driver::EventConnect);
  h.DeviceEvent(Driver::EventCallRegisterUpload);
  h.TakeTrace();
  // The same lines are expected as after the 2000 ms of quiet, including the kill of timer 98:
  // both ways out of synchronising enter Active alike.
  EXPECT_TRUE(h.DeviceEvent(Driver::EventCallRegisterUploadEnd));
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({kActiveEntry, kSelfIdleEntry})));
  // A late upload end changes nothing.
  EXPECT_TRUE(h.DeviceEvent(Driver::EventCallRegisterUploadEnd));
  // The event returns true although Main dropped it. The result alone therefore does not tell that
  // a state acted on it; the trace does.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Main.dropped(Event::CallRegisterUploadEnd)"));
}

// What the adapter reported during synchronisation reaches the Hook machine as it is built and
// comes back as a line-use event once Active exists.
TEST_F(MainConnection, LineStateLearntDuringSynchronisationIsReplayedInActive) {
  // One history of reports and the state Active must start from. The two flags of Hook.created are
  // the handset being off hook and the line being in use by this side.
  struct Case {
    const char* what;
    // Sent in this order between the connect and the end of synchronising. A later report can undo
    // an earlier one: a handset lifted and put down again leaves nothing to replay.
    std::vector<Event> reports;
    // Decides how a bare line use is read. Without a handset it counts as the own line in use,
    // giving Hook.created(false, true); with one it is taken for a parallel set and the Hook
    // machine gets false, false.
    bool hasHandset;
    // With idle capture a parallel set leads to Listening instead of ParallelLineUsing, while the
    // Hook machine is still told that neither the handset nor the line is in use.
    bool hasIdleCapture;
    std::vector<std::string> afterActive;  // from the Hook's creation on, without the device lines
  } cases[] = {
      {"nothing", {}, false, false, {"Hook.created(false, false)"}},
      {"line in use", {StateReport(1)}, false, false, {"Hook.created(false, true)", "Main in Listening"}},
      {"handset off hook", {StateReport(2)}, false, false, {"Hook.created(true, false)", "Main in Listening"}},
      {"handset lifted",
       {Event(Driver::EventHandsetGet, false)},
       false,
       false,
       {"Hook.created(true, false)", "Main in Listening"}},
      {"handset lifted and put down",
       {Event(Driver::EventHandsetGet, false), Event(Driver::EventHandsetRelease, false)},
       false,
       false,
       {"Hook.created(false, false)"}},
      {"line used, reported by the line",
       {Event(Driver::EventLineUse, false)},
       false,
       false,
       {"Hook.created(false, true)", "Main in Listening"}},
      {"parallel set, device with a handset",
       {StateReport(3)},
       true,
       false,
       {"Hook.created(false, false)", "Main in ParallelLineUsing"}},
      {"parallel set, reported by the line",
       {Event(Driver::EventLineUse, false)},
       true,
       false,
       {"Hook.created(false, false)", "Main in ParallelLineUsing"}},
      {"parallel set, device that captures an idle line",
       {StateReport(3)},
       true,
       true,
       {"Hook.created(false, false)", "Main in Listening"}},
      {"parallel set and handset",
       {StateReport(3), StateReport(2)},
       true,
       false,
       {"Hook.created(true, false)", "Main in Listening"}},
      {"state report of nothing", {StateReport(0)}, true, false, {"Hook.created(false, false)"}},
      // The adapter takes the line by itself (its hands-free key) after its state report.
      {"line taken by the adapter",
       {StateReport(0), Event(Driver::EventSelfLineGet, false)},
       true,
       false,
       {"Hook.created(false, true)", "Main in Listening"}},
      {"line taken and let go by the adapter",
       {StateReport(0), Event(Driver::EventSelfLineGet, false), Event(Driver::EventSelfLineRelease, false)},
       true,
       false,
       {"Hook.created(false, false)"}},
      {"line in use let go by the adapter",
       {StateReport(1), Event(Driver::EventSelfLineRelease, false)},
       true,
       false,
       {"Hook.created(false, false)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new harness for each case keeps the reports of one from reaching the next. The
    // capabilities are set before Start, so they hold for every report that follows.
    MainHarness harness;
    harness.device.capability().hasHandset = c.hasHandset;
    harness.device.capability().hasIdleCapture = c.hasIdleCapture;
    harness.logic->Start();
    harness.DeviceEvent(Driver::EventConnect);
    for (const Event& report : c.reports) EXPECT_TRUE(harness.DeviceEvent(report));
    harness.TakeTrace();
    // Ends synchronising at once, so the cases need no clock. The trace was emptied just before,
    // so what remains is the entry of Active and the replay.
    harness.DeviceEvent(Driver::EventCallRegisterUploadEnd);
    std::vector<std::string> seen;
    for (const std::string& line : harness.TakeTrace()) {
      // Matches at position 0, so only lines that begin with the prefix are kept. A replayed event
      // that Main dropped would be kept as well and fail the case.
      if (line.rfind("Hook.", 0) == 0 || line.rfind("Main.", 0) == 0) seen.push_back(line);
    }
    // The replayed event moves the call region: the line in use, or another set on it.
    if (harness.main->IsStateActive<Main::Listening>()) seen.push_back("Main in Listening");
    if (harness.main->IsStateActive<Main::ParallelLineUsing>()) seen.push_back("Main in ParallelLineUsing");
    // Where nothing was learnt no state line is expected, so a call region that moved without a
    // reason fails the case too.
    EXPECT_THAT(seen, ElementsAreArray(c.afterActive));
  }
}

TEST_F(MainConnection, ReplayedLineUseComesAfterTheEntryOfActive) {
  h.logic->Start();
  h.DeviceEvent(Driver::EventConnect);
  h.DeviceEvent(StateReport(2));
  h.TakeTrace();
  h.DeviceEvent(Driver::EventCallRegisterUploadEnd);
  std::vector<std::string> entry = kActiveEntry;
  // Index 2 is the Hook.created line. The handset reported off hook changes this one line of the
  // entry; the others stay as they are.
  entry[2] = "Hook.created(true, false)";
  // The idle region is entered in full before the replayed line use leaves it again, hence the
  // availability going to true and then to false. Timer 98 is armed here for 3000 ms, which works
  // because entering Active has killed the synchronising timer of that number.
  EXPECT_THAT(h.TakeTrace(),
              ElementsAreArray(Join({entry,
                                     kSelfIdleEntry,
                                     {"OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)",
                                      "SetLogicTimer(98, 3000)", "OnSelfLineUsingChanged(true)",
                                      "OnRecordableChanged(true)", "Device.SetSwitches(0x000, 0x040, false)",
                                      "Incoming.ProcessEvent(Main::ChainEvent::SelfLineUse)", "OnLineStateChanged(4)",
                                      "Device.SetSwitches(0x00f, 0x03f, false)"}})));
}

TEST_F(MainConnection, ResetWhileActiveSynchronisesAgainWithNewMachines) {
  h.StartActive();
  // A reset leaves Active just as a detach does but goes straight back to synchronising.
  // Disconnected is not entered, so no OnDeviceStateChanged(0) appears between the two, and the
  // probe timer starts over.
  EXPECT_TRUE(h.DeviceEvent(Driver::Event::MakeReset()));
  EXPECT_THAT(h.TakeTrace(),
              ElementsAreArray(Join({{"OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)", "Device.SetSwitches(0x040, 0x07f, false)", "OnLineStateChanged(0)",
                                      "Hook.destroyed", "Incoming.destroyed", "KillLogicTimer(99)",
                                      "SetLogicTimer(99, 5000)"},
                                     kSyncing})));
  EXPECT_FALSE(h.logic->IsActive());
  EXPECT_TRUE(h.main->IsStateActive<Main::DataSyncTimeoutDetect>());
  h.Advance(2000);
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({kActiveEntry, kSelfIdleEntry})));
}

TEST_F(MainConnection, ResetAndDetachDuringSynchronisation) {
  h.logic->Start();
  h.DeviceEvent(Driver::EventConnect);
  h.Advance(1000);
  h.TakeTrace();
  // A reset forgets what was learnt and starts the 2000 ms afresh.
  h.DeviceEvent(StateReport(2));
  h.DeviceEvent(Driver::Event::MakeReset());
  // The state report itself leaves no line in the trace; it is only remembered. The inner timer 98
  // is killed before the outer timer 99, and both are armed anew.
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({{"KillLogicTimer(98)", "KillLogicTimer(99)",
                                                     "SetLogicTimer(99, 5000)"},
                                                    kSyncing})));
  // 1000 ms had passed before the reset, so a timer that was not restarted would have ended
  // synchronising after 1000 more.
  h.Advance(1999);
  EXPECT_FALSE(h.logic->IsActive());
  // No Active exists yet, so there are no machines to destroy: the two timers are killed and
  // Disconnected is entered.
  h.DeviceEvent(Driver::EventDisconnect);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(98)", "KillLogicTimer(99)", "OnDeviceStateChanged(0)",
                                         "OnSelfPlaybackAvailable(true)"));
  // Long enough for the 2000 ms wait and two probes of 5000 ms, so a timer left behind by the
  // detach would show in the trace.
  h.Advance(10000);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_EQ(h.logic->ArmedTimerCount(), 0u);
}

TEST_F(MainConnection, ResetForgetsTheLineStateLearntBefore) {
  h.logic->Start();
  h.DeviceEvent(Driver::EventConnect);
  h.DeviceEvent(StateReport(2));
  h.DeviceEvent(Driver::Event::MakeReset());
  h.TakeTrace();
  // The remembered handset would have given Hook.created(true, false). Both flags false show that
  // the report did not outlive the reset.
  h.Advance(2000);
  EXPECT_THAT(h.TakeTrace(), testing::Contains("Hook.created(false, false)"));
}

TEST_F(MainConnection, ActiveMachinesGetEveryItemBeforeTheMainMachine) {
  h.traceMachineInput = true;
  h.StartActive();
  // Registration order is Main, Incoming, Hook, and the trace below runs the other way round: the
  // machine registered last sees each item first and Main comes last.
  EXPECT_THAT(h.logic->RegisteredMachines(),
              ElementsAre(h.main, &h.machines->incoming, &h.machines->hook));
  // Neither machine of Active claims the ring or the command here, so both items travel on to
  // Main, which drops them. The calls still return true.
  EXPECT_TRUE(h.Ring());
  EXPECT_TRUE(h.Command(CommandStartListening));
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("Hook.OnDeviceEvent(13)", "Incoming.OnDeviceEvent(13)", "Main.dropped(Event::IncomingRing)",
                          "Hook.OnCommand(0)", "Incoming.OnCommand(0)", "Main.dropped(Command::StartListening)"));
}

TEST_F(MainConnection, DialBeforeActiveWaitsForTheHookMachine) {
  // Nothing is there to keep the digits, and the 1 is missing from the number dialled later.
  EXPECT_FALSE(h.logic->Dial(Digits("1")));  // no machine yet: dropped
  h.logic->Start();
  // Also false, but for another reason: the parts are kept in the root state's dialQueue until a
  // Hook machine exists. A result of false thus does not mean that the number is lost.
  EXPECT_FALSE(h.logic->Dial(Digits("123")));
  EXPECT_FALSE(h.logic->Dial(Digits("45", 7)));
  h.DeviceEvent(Driver::EventConnect);
  EXPECT_FALSE(h.logic->Dial(Digits("6")));
  h.TakeTrace();
  h.Advance(2000);
  // The three waiting pieces 123, 45 and 6 go out as one number, in one call, after the Hook
  // machine is built and before the idle region is entered.
  EXPECT_THAT(h.TakeTrace(), ElementsAreArray(Join({kActiveEntry, {"Hook.Dial(\"123456\")"}, kSelfIdleEntry})));
  // The queue must be empty once handed over, or the next Active would dial the same number again.
  EXPECT_TRUE(h.main->GetRootState()->dialQueue.empty());

  // Once Active exists the Hook machine answers.
  EXPECT_TRUE(h.logic->Dial(Digits("789")));
  // From now on Dial returns what the Hook machine answers. The refused 0 still reaches it, as the
  // trace shows.
  h.hook().dialAnswer = false;
  EXPECT_FALSE(h.logic->Dial(Digits("0")));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Hook.Dial(\"789\")", "Hook.Dial(\"0\")"));

  // After a detach the parts wait again, for the next Active.
  h.DeviceEvent(Driver::EventDisconnect);
  EXPECT_FALSE(h.logic->Dial(Digits("55")));
  h.DeviceEvent(Driver::EventConnect);
  h.DeviceEvent(Driver::EventCallRegisterUploadEnd);
  EXPECT_THAT(h.TakeTrace(), testing::Contains("Hook.Dial(\"55\")"));
}

TEST_F(MainConnection, DialWithoutStatesIsDropped) {
  // Constructed but not started, so it has no root state. The dial queue and the flags behind the
  // queries live there, so Dial has nowhere to keep its parts and the queries must answer false.
  Main::State machine(*h.logic, h.ActiveMachines());
  EXPECT_FALSE(machine.Dial(Digits("123")));
  EXPECT_EQ(machine.GetRootState(), nullptr);
  EXPECT_FALSE(machine.IsActive());
  EXPECT_FALSE(machine.IsLineIncoming());
  EXPECT_FALSE(machine.IsHandsetOffHook());
}

TEST_F(MainConnection, QueriesFollowTheRootStateAndTheHookMachine) {
  h.StartActive();
  // The flags are set by hand, each cleared before the next, to show which query reads which one.
  // An incoming call and self use make the logic busy; a flash alone does not.
  Main::State_& root = *h.main->GetRootState();
  EXPECT_FALSE(h.logic->IsBusy());
  root.lineIncoming = true;
  EXPECT_TRUE(h.logic->IsLineIncoming());
  EXPECT_TRUE(h.logic->IsBusy());
  root.lineIncoming = false;
  root.selfLineUsing = true;
  EXPECT_TRUE(h.logic->IsSelfLineUsing());
  root.selfLineUsing = false;
  root.selfUsing = true;
  EXPECT_TRUE(h.logic->IsSelfUsing());
  EXPECT_TRUE(h.logic->IsBusy());
  root.selfUsing = false;
  root.flashing = true;
  EXPECT_TRUE(h.logic->IsFlashing());
  EXPECT_FALSE(h.logic->IsBusy());
  root.flashing = false;
  EXPECT_FALSE(h.logic->IsHandsetOffHook());
  // The handset is the one query here that is not answered from the root state: the value comes
  // from the Hook machine and so needs Active.
  h.hook().handsetOffHook = true;
  EXPECT_TRUE(h.logic->IsHandsetOffHook());
  // The switch requests carry the Hook machine's view of the handset.
  h.logic->SetDeviceSwitches(Driver::DeviceSwitches(2, true));
  // Turning on switch 2 sets bit 1 << 2 = 0x004 in both the value and the mask, so no other switch
  // is touched. The last argument is the handset flag set above.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Device.SetSwitches(0x004, 0x004, true)"));
}

TEST_F(MainConnection, StoppingTheLogicLeavesEveryStateAndResetsTheUserInterface) {
  h.StartActive();
  // Destroying the logic still reports to the observer, the device and the timers, so these must
  // outlive it. Active is left first and the reset of the user interface comes after.
  h.logic.reset();
  EXPECT_THAT(h.TakeTrace(),
              ElementsAreArray(Join({{"OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)", "Device.SetSwitches(0x040, 0x07f, false)", "OnLineStateChanged(0)",
                                      "Hook.destroyed", "Incoming.destroyed", "KillLogicTimer(99)"},
                                     kStop})));
  EXPECT_EQ(h.timers.ArmedCount(), 0u);
}

TEST_F(MainConnection, StartAgainBuildsAFreshMachine) {
  h.StartActive();
  // Start on a running logic first stops the old machine, which gives one kStop, and then starts a
  // new one, which gives the second.
  h.logic->Start();
  EXPECT_THAT(h.TakeTrace(),
              ElementsAreArray(Join({{"OnSelfPlaybackAvailable(false)", "OnSelfCaptureAvailable(false)", "Device.SetSwitches(0x040, 0x07f, false)", "OnLineStateChanged(0)",
                                      "Hook.destroyed", "Incoming.destroyed", "KillLogicTimer(99)"},
                                     kStop,
                                     kStop,
                                     {"OnDeviceStateChanged(0)", "OnSelfPlaybackAvailable(true)"}})));
  // The old Main machine must have left the registry, or later events would be offered to two of
  // them.
  EXPECT_EQ(h.logic->RegisteredMachines().size(), 1u);
}

// Commands while the adapter is away: the sound card records and plays on its own.
TEST_F(MainConnection, OfflineRecordingAndPlayback) {
  h.logic->Start();
  h.TakeTrace();

  EXPECT_TRUE(h.Command(CommandRecordingOn));
  EXPECT_TRUE(h.Command(CommandWantPlayStart));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnSelfCaptureActive(true)", "OnSelfPlaybackActive(true)"));
  // The observer's answer to OnSelfPlaybackActive(true) is the id of the sound, and the root state
  // keeps it to recognise the matching end.
  const int32_t musicId = h.observer.lastMusicId();
  EXPECT_EQ(h.main->GetRootState()->musicId, musicId);

  // The end of some other sound is recognised but changes nothing.
  EXPECT_TRUE(h.Command(CommandMusicEnd, musicId + 1));
  // An empty trace, without a dropped line, means that the playing state took the command,
  // compared the id and stayed.
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  EXPECT_TRUE(h.Command(CommandMusicEnd, musicId));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnSelfPlaybackActive(false)"));
  // Back to 0, which stands for no sound playing.
  EXPECT_EQ(h.main->GetRootState()->musicId, 0);

  // The record key stops the recording through the stop request.
  EXPECT_TRUE(h.Key(Driver::KeyToggleRecording));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnSelfCaptureActive(false)"));
  // With no recording running the same key is dropped. Offline it can stop a recording but does
  // not start one.
  EXPECT_TRUE(h.Key(Driver::KeyToggleRecording));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("Main.dropped(Command::ToggleRecording)"));

  EXPECT_TRUE(h.Command(CommandRecordingOn));
  EXPECT_TRUE(h.Command(CommandWantRecordingStop));
  EXPECT_TRUE(h.Command(CommandWantPlayStart));
  EXPECT_TRUE(h.Command(CommandWantPlayStop));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnSelfCaptureActive(true)", "OnSelfCaptureActive(false)",
                                         "OnSelfPlaybackActive(true)", "OnSelfPlaybackActive(false)"));
}

TEST_F(MainConnection, OfflinePlaybackThatCannotStartEndsAtOnce) {
  // An id of 0 says that the sound could not be started. The playing state then ends itself
  // without waiting for a music end, and still reports false on the way out.
  h.observer.selfPlaybackActive = [](bool) { return 0; };
  h.logic->Start();
  h.TakeTrace();
  h.Command(CommandWantPlayStart);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnSelfPlaybackActive(true)", "OnSelfPlaybackActive(false)"));
  EXPECT_TRUE(h.main->IsStateActive<Main::OfflinePlayOff>());
}

TEST_F(MainConnection, AttachEndsOfflineUseLastRegionFirst) {
  h.logic->Start();
  h.Command(CommandRecordingOn);
  h.Command(CommandWantPlayStart);
  h.TakeTrace();
  h.DeviceEvent(Driver::EventConnect);
  // The regions are left in reverse order, so playback ends before recording although recording
  // was started first. Both have ended before the connection arms its probe timer.
  EXPECT_THAT(h.TakeTrace(),
              ElementsAreArray(Join({{"OnSelfPlaybackActive(false)", "OnSelfCaptureActive(false)",
                                      "OnSelfPlaybackAvailable(false)", "SetLogicTimer(99, 5000)"},
                                     kSyncing})));
}

TEST_F(MainConnection, StopKeyAsksToStopRecordingThenPlaybackThenSoundCardMode) {
  // Offline, with both running: each request ends what it is for, in that order.
  h.logic->Start();
  h.Command(CommandRecordingOn);
  h.Command(CommandWantPlayStart);
  h.TakeTrace();
  // One key press sends three commands one after the other. A state taking the first does not hold
  // back the rest, so recording and playback both end and the last command finds no taker.
  EXPECT_TRUE(h.Key(Driver::KeyStop));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnSelfCaptureActive(false)", "OnSelfPlaybackActive(false)",
                                         "Main.dropped(Command::SoundCardModeOff)"));

  // Active and idle: nothing takes them.
  h.DeviceEvent(Driver::EventConnect);
  h.DeviceEvent(Driver::EventCallRegisterUploadEnd);
  h.TakeTrace();
  EXPECT_TRUE(h.Key(Driver::KeyStop));
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("Main.dropped(Command::WantRecordingStop)", "Main.dropped(Command::WantPlayStop)",
                          "Main.dropped(Command::SoundCardModeOff)"));
}

TEST_F(MainConnection, RecordingRequestThatNoStateTakesIsReported) {
  h.logic->Start();
  h.TakeTrace();
  EXPECT_TRUE(h.Command(CommandWantRecordingStart));
  h.DeviceEvent(Driver::EventConnect);
  // Discards what the requests offline and while synchronising reported; for these two the test
  // checks just that they are accepted.
  h.TakeTrace();
  EXPECT_TRUE(h.Command(CommandWantRecordingStart));
  h.DeviceEvent(Driver::EventCallRegisterUploadEnd);
  h.TakeTrace();
  EXPECT_TRUE(h.Command(CommandWantRecordingStart));
  // In an idle Active the request starts no capture and is not dropped either: it is passed on to
  // the observer as OnRecordingToggled(true).
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnRecordingToggled(true)"));
}

TEST_F(MainConnection, PlayRequestWhileActiveBecomesTheSelfPlayCommand) {
  h.StartActive();
  // The request leaves the idle region for self use: the line state changes, the shown number is
  // cleared and capture becomes unavailable while the sound plays.
  EXPECT_TRUE(h.Command(CommandWantPlayStart));
  // Self use for playback into the handset.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnLineStateChanged(7)", "ShowCallNumber(\"\", 0, \"\")",
                                         "Device.SetSwitches(0x018, 0x01a, false)", "OnSelfCaptureAvailable(false)",
                                         "OnSelfPlaybackActive(true)"));
  EXPECT_TRUE(h.logic->IsSelfUsing());
}

TEST_F(MainConnection, CallNumberShownByActive) {
  h.logic->Start();
  h.TakeTrace();
  h.main->SetCallNumberFromParts(Digits("123"));  // no Active: nothing to show
  EXPECT_THAT(h.TakeTrace(), IsEmpty());

  h.DeviceEvent(Driver::EventConnect);
  h.DeviceEvent(Driver::EventCallRegisterUploadEnd);
  h.TakeTrace();
  // The reference holds only as long as this Active does, so nothing below may detach or reset the
  // adapter.
  Main::Active& active = *h.main->GetActiveState();
  // A number keyed on the handset: what the PC sends into the call joins it.
  active.SetCallText("12");
  // The arguments of ShowCallNumber are the whole number, the card's tag and the keyed text. Here
  // 12 and 345 make 12345 with card 7, while the text stays 12.
  h.main->SetCallNumberFromParts(Digits("345", 7));
  h.main->SetCallNumberFromParts(Digits("6"));  // a tag of 0 keeps the card
  active.SetCallText("12");                     // what the number begins with: only the text changes
  // The card goes with the old number: the tag falls from 7 to 0, until the next digits bring card
  // 3.
  active.SetCallText("1234567");                // longer than the number: it becomes the number
  h.main->SetCallNumberFromParts(Digits("8", 3));
  // Begins with the flash, so no digit belongs to this call and the trace gets no line at all for
  // it.
  NumberPartQueue afterFlash = NumberPartQueue::MakeSingle(NumberPart(NumberPart::Flash, ""));
  afterFlash.PushBack(NumberPart(NumberPart::Digits, "99"));
  afterFlash.set_tag(9);
  // What follows a flash is the next call's: this one keeps its number and card.
  h.main->SetCallNumberFromParts(afterFlash);
  // Only the 0 ahead of the flash joins, giving 123456780 with card 3 kept; the 99 behind it is
  // left out.
  NumberPartQueue beforeFlash = NumberPartQueue::MakeSingle(NumberPart(NumberPart::Digits, "0"));
  beforeFlash.PushBack(NumberPart(NumberPart::Flash, ""));
  beforeFlash.PushBack(NumberPart(NumberPart::Digits, "99"));
  h.main->SetCallNumberFromParts(beforeFlash);
  active.ClearCallNumber();
  // A number the PC dialled: what the PC adds while the Dialer dials it goes behind it; keys and
  // digits sent into the call after it leave its number and card.
  h.main->SetCallNumberFromParts(Digits("555123", 5));
  // The PC's number is still being dialled, so the 4 joins it: 555123 becomes 5551234 and card 5
  // stays.
  h.main->SetCallNumberFromParts(Digits("4"));
  // Leaves no line itself but closes the number. The 89 that follows would have joined before this
  // call; now number and card are merely shown again.
  active.EndPcDial();
  h.main->SetCallNumberFromParts(Digits("89", 3));
  active.SetCallText("1");
  active.ClearCallNumber();
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("ShowCallNumber(\"12\", 0, \"12\")", "ShowCallNumber(\"12345\", 7, \"12\")",
                          "ShowCallNumber(\"123456\", 7, \"12\")", "ShowCallNumber(\"123456\", 7, \"12\")",
                          "ShowCallNumber(\"1234567\", 0, \"1234567\")", "ShowCallNumber(\"12345678\", 3, \"1234567\")",
                          "ShowCallNumber(\"123456780\", 3, \"1234567\")", "ShowCallNumber(\"\", 0, \"\")",
                          "ShowCallNumber(\"555123\", 5, \"\")", "ShowCallNumber(\"5551234\", 5, \"\")",
                          "ShowCallNumber(\"5551234\", 5, \"\")", "ShowCallNumber(\"5551234\", 5, \"1\")",
                          "ShowCallNumber(\"\", 0, \"\")"));
}

// A card's number (or an extension) clicked while the Dialer still dials the PC's number goes out
// as tones behind it: it is a number of its own, so the call keeps the PC's number and card. A
// call keyed on the handset takes it into its number as before.
TEST_F(MainConnection, ANumberOfItsOwnWhileThePcStillDialsLeavesItsNumber) {
  h.StartActive();
  Main::Active& active = *h.main->GetActiveState();
  // Builds a one-part queue like Digits but of any kind, since it is the kind of the part that
  // decides here whether a number may join the call's own.
  auto single = [](int32_t kind, const std::string& text, int32_t tag) {
    NumberPartQueue parts = NumberPartQueue::MakeSingle(NumberPart(kind, text));
    parts.set_tag(tag);
    return parts;
  };
  NumberPartQueue pcNumber = Digits("02087654321", 2);
  pcNumber.set_pcNumber(true);
  h.main->SetCallNumberFromParts(pcNumber);
  // The same digits as the PC's number, but as a FurtherPart with card 3. They are neither
  // appended nor allowed to replace card 2.
  h.main->SetCallNumberFromParts(single(NumberPart::FurtherPart, "02087654321", 3));
  h.main->SetCallNumberFromParts(single(NumberPart::TransferPart, "205", 0));
  active.ClearCallNumber();
  // After the clear the call starts from keyed text, so the same kind of part now joins: 555 and
  // 1234 give 5551234 with card 3.
  active.SetCallText("555");
  h.main->SetCallNumberFromParts(single(NumberPart::FurtherPart, "1234", 3));
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("ShowCallNumber(\"02087654321\", 2, \"\")", "ShowCallNumber(\"02087654321\", 2, \"\")",
                          "ShowCallNumber(\"02087654321\", 2, \"\")", "ShowCallNumber(\"\", 0, \"\")",
                          "ShowCallNumber(\"555\", 0, \"555\")", "ShowCallNumber(\"5551234\", 3, \"555\")"));
}

// Numbers queued behind the PC's own number before it went out (a flash ahead, a line still to
// take) reach the call in one queue with it: only keys typed join its number; a number from a list
// and another PC number go into the call as tones, and neither brings its card.
TEST_F(MainConnection, NumbersQueuedBehindThePcsNumberAreNoPartOfIt) {
  h.StartActive();
  Main::Active& active = *h.main->GetActiveState();
  // Marks the queue as a number the PC dialled. Append keeps such numbers apart, as the second
  // half of this test relies on.
  auto pcDial = [](const std::string& number, int32_t tag) {
    NumberPartQueue parts = Digits(number, tag);
    parts.set_pcNumber(true);
    return parts;
  };
  NumberPartQueue queued = pcDial("2899855", 0);
  // Plain digits with a tag of 0 are what typed keys look like, so 2899855 and 12 become
  // 289985512. The list number appended next adds neither its digits nor its card 3.
  queued.Append(Digits("12", 0));
  NumberPartQueue listNumber = NumberPartQueue::MakeSingle(NumberPart(NumberPart::FurtherPart, "62346166"));
  listNumber.set_tag(3);
  queued.Append(listNumber);
  h.main->SetCallNumberFromParts(queued);
  active.ClearCallNumber();
  // Two PC numbers in one queue: only the first, 82463586, becomes the call's number, and the tag
  // 2 of the second is not taken over.
  NumberPartQueue twoPcNumbers = pcDial("82463586", 0);
  twoPcNumbers.Append(pcDial("42124466", 2));
  h.main->SetCallNumberFromParts(twoPcNumbers);
  // Still being dialled: another PC number sent after it is no part of it either.
  h.main->SetCallNumberFromParts(pcDial("555", 4));
  // The typed 7 still joins after a foreign PC number was passed by, giving 824635867: skipping a
  // number does not close the call's own.
  h.main->SetCallNumberFromParts(Digits("7", 0));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("ShowCallNumber(\"289985512\", 0, \"\")", "ShowCallNumber(\"\", 0, \"\")",
                                         "ShowCallNumber(\"82463586\", 0, \"\")",
                                         "ShowCallNumber(\"82463586\", 0, \"\")",
                                         "ShowCallNumber(\"824635867\", 0, \"\")"));
}

TEST_F(MainConnection, CallTextComparesIgnoringCase) {
  h.StartActive();
  Main::Active& active = *h.main->GetActiveState();
  NumberPartQueue parts = NumberPartQueue::MakeSingle(NumberPart(NumberPart::Digits, "12p34"));
  parts.set_tag(5);
  h.main->SetCallNumberFromParts(parts);
  // The number is shown in upper case, 12P34, and the text as it was keyed, 12p. Number and card 5
  // stay, since the letter's case makes no difference.
  active.SetCallText("12p");
  EXPECT_THAT(h.TakeTrace(), ElementsAre("ShowCallNumber(\"12P34\", 5, \"\")", "ShowCallNumber(\"12P34\", 5, \"12p\")"));
}

TEST(MainMachine, NeedsAFactoryOfItsActiveMachines) {
  MainHarness h;
  EXPECT_THROW(Main::State(*h.logic, nullptr), std::invalid_argument);
  // A constructor that throws gets no destructor call, so a machine registered before the check
  // would stay in the registry as a dangling pointer.
  EXPECT_THAT(h.logic->RegisteredMachines(), IsEmpty());
}

TEST(MainMachine, FactoryThatBuildsNothingIsAFault) {
  MainHarness h;
  // The factory runs when Active is entered, not at construction, so Start and the connect below
  // still work and the empty result shows up at the end of synchronising.
  auto machine = std::make_unique<Main::State>(*h.logic, [](IPhoneLogic&, Main::State&, bool, bool, bool) {
    return std::unique_ptr<Logic::StateImpl::IActiveMachines>();
  });
  machine->Start();
  machine->ProcessEvent(Logic::StateImpl::Event::Connect());
  EXPECT_THROW(machine->ProcessEvent(Logic::StateImpl::Event::CallRegisterUploadEnd()), std::logic_error);
  // The machine is left without states and can be started again.
  EXPECT_EQ(machine->GetRootState(), nullptr);
  // The exception passes through ProcessEvent, so the mark that an event is being processed has to
  // be cleared on that way out too.
  EXPECT_FALSE(machine->IsProcessing());
}

TEST(ProgramPhoneLogic, NeedsTheDeviceRegistry) {
  MainHarness h;
  // The throw below depends on no device link being registered. ASSERT ends the test here if one
  // is, instead of building a real logic on it.
  ASSERT_EQ(ProgramDeviceLink(), nullptr);
  EXPECT_THROW(CreatePhoneLogic(h.observer), std::logic_error);
}

}  // namespace
