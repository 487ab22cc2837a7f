// Seeded random sequences of device events, keys, commands, dial requests and time over the
// four call machines (Main, Incoming, Hook and the program's Dialer), with the adapter reporting
// only what a real one could. After every step the machines' flags must agree with their states,
// no machine may be re-entered (the harness fails every re-entry report) or left processing,
// armed timers must match the window timers, and each start the observer hears of (line
// recording, self capture, playback, the handset prompts, flashing) must be stopped before the
// next one. Leaving Active must return every timer id to the pool. A failure names the seed and
// the step and shows the last lines of the trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "call_harness.h"

namespace {

using namespace Logic;
using namespace Logic::Testing;
namespace Driver = Logic::Phone::Driver;
namespace Main = Logic::StateImpl::Main;
namespace Incoming = Logic::StateImpl::Incoming;
namespace Hook = Logic::StateImpl::Hook;

constexpr int kStepsPerSeed = 400;
constexpr uint32_t kSeeds[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597};

Driver::Event Dialled(int32_t keyCode) {
  Driver::Event event(Driver::EventNumberDialled, false);
  event.key = Driver::DeviceKey(keyCode);
  return event;
}

// The observer's paired reports: a start may not follow a start without a stop in between.
class PairedReports {
 public:
  // The slots whose "(true)" must be followed by "(false)" before the next "(true)".
  PairedReports()
      : open_({{"OnLineRecordingChanged", false},
               {"OnSelfCaptureActive", false},
               {"OnSelfPlaybackActive", false},
               {"OnWaitHandsetForSelfRecording", false},
               {"OnWaitHandsetForSoundCardMode", false},
               {"OnFlashingChanged", false}}) {}

  // Returns an error text, or an empty one.
  std::string Take(const std::string& line) {
    const size_t paren = line.find('(');
    if (paren == std::string::npos) return {};
    auto slot = open_.find(line.substr(0, paren));
    if (slot == open_.end()) return {};
    const bool on = line.compare(paren, std::string::npos, "(true)") == 0;
    if (on && slot->second) return "started twice: " + line;
    // A stop without a start is allowed: the machine's reset reports every stop.
    slot->second = on;
    return {};
  }

  bool IsOpen(const std::string& slot) const { return open_.at(slot); }
  std::vector<std::string> OpenSlots() const {
    std::vector<std::string> names;
    for (const auto& [name, on] : open_)
      if (on) names.push_back(name);
    return names;
  }

 private:
  std::map<std::string, bool> open_;
};

class RandomSequence {
 public:
  explicit RandomSequence(uint32_t seed) : random_(seed) {
    Driver::DeviceCapability& capability = h.device.capability();
    capability.hasSelfCapture = Chance(4, 5);
    capability.hasHandset = Chance(1, 2);
    capability.hasIdleCapture = Chance(1, 2);
    capability.hasLineCapture = true;
    CurrentPhoneLogicParameters().autoRecord = Chance(1, 3);
    CurrentPhoneLogicParameters().memoOn = Chance(1, 3);
    h.logic->Start();
    h.DeviceEvent(Driver::EventConnect);
    h.Advance(2000);
  }

  // One random step; its name for the failure report.
  std::string Step() {
    const std::string name = StepAction();
    Remember("-- " + name);
    return name;
  }

  // The last lines of the trace, with the steps that caused them.
  std::string Recent() const {
    std::string text;
    for (const std::string& line : recent_) text += "  " + line + "\n";
    return text;
  }

 private:
  std::string StepAction() {
    struct Action {
      int weight;
      const char* name;
      std::function<void()> run;
    };
    const std::vector<Action> actions = {
        {10, "handset", [this] { ToggleHandset(); }},
        {5, "line held by the adapter", [this] { ToggleAdapterLine(); }},
        {4, "line use", [this] { h.DeviceEvent(Driver::EventLineUse); }},
        {4, "line idle", [this] { h.DeviceEvent(Driver::EventLineIdle); }},
        {6, "ring", [this] { Ring(); }},
        {3, "caller id", [this] { CallerId(); }},
        {3, "peer hang-up", [this] { h.DeviceEvent(Driver::EventPeerHangUp); }},
        {3, "dialled digit", [this] { h.DeviceEvent(Dialled(2 + Pick(9))); }},
        {2, "key digit", [this] { h.Key(2 + Pick(9)); }},
        {2, "key hands-free", [this] { h.Key(Driver::KeyHandsFree); }},
        {3, "key sound card", [this] { h.Key(Driver::KeyToggleSoundCard); }},
        {3, "key sound card or stop", [this] { h.Key(Driver::KeyToggleSoundCardOrStop); }},
        {2, "key stop", [this] { h.Key(Driver::KeyStop); }},
        {3, "key recording", [this] { h.Key(Driver::KeyToggleRecording); }},
        {1, "key delete", [this] { h.Key(Driver::KeyDeleteLast); }},
        {1, "hands-free switched", [this] { h.DeviceEvent(Driver::EventHandsFreeSwitched, Chance(1, 2)); }},
        {3, "recording on", [this] { h.Command(CommandRecordingOn); }},
        {3, "recording off", [this] { h.Command(CommandRecordingOff); }},
        {2, "recording toggle", [this] { h.Command(CommandToggleRecording); }},
        {2, "recording prompt closed", [this] { h.Command(CommandWantRecordingStartEnded); }},
        {1, "recording stop", [this] { h.Command(CommandWantRecordingStop); }},
        {3, "play start", [this] { h.Command(CommandWantPlayStart); }},
        {2, "play stop", [this] { h.Command(CommandWantPlayStop); }},
        {3, "music end", [this] { h.Command(CommandMusicEnd, h.observer.lastMusicId()); }},
        {2, "sound-card mode on", [this] { h.Command(CommandSoundCardModeOn); }},
        {2, "sound-card mode off", [this] { h.Command(CommandSoundCardModeOff); }},
        {1, "music mode", [this] { h.Command(CommandToggleMusicMode); }},
        {1, "start listening", [this] { h.Command(CommandStartListening); }},
        {1, "dial finished", [this] { h.Command(CommandDialFinished); }},
        {1, "answer", [this] { h.logic->Answer(); }},
        {2, "dial", [this] { h.logic->Dial(NumberPartQueue::MakeSingle(Phone::NumberPart(Phone::NumberPart::Digits, "5550123"))); }},
        {8, "time", [this] { h.Advance(kTimes[Pick(std::size(kTimes))]); }},
        {1, "disconnect and connect",
         [this] {
           if (handsetUp_) ToggleHandset();
           if (adapterHolds_) ToggleAdapterLine();
           h.DeviceEvent(Driver::EventDisconnect);
           CheckNothingLeft("disconnected");
           h.DeviceEvent(Driver::EventConnect);
           h.Advance(2000);
         }},
    };
    int total = 0;
    for (const Action& action : actions) total += action.weight;
    int chosen = static_cast<int>(Pick(total));
    for (const Action& action : actions) {
      if (chosen < action.weight) {
        action.run();
        return action.name;
      }
      chosen -= action.weight;
    }
    return {};
  }

 public:
  void CheckInvariants() {
    for (const std::string& line : h.TakeTrace()) {
      Remember(line);
      const std::string error = reports_.Take(line);
      if (!error.empty()) ADD_FAILURE() << error;
    }
    const Main::State& main = *h.main;
    EXPECT_FALSE(main.IsProcessing());
    EXPECT_EQ(h.logic->IsActive(), main.IsStateActive<Main::Active>());
    EXPECT_EQ(h.logic->IsSelfUsing(), main.IsStateActive<Main::SelfUsing>());
    EXPECT_EQ(h.logic->IsSelfLineUsing(), main.IsStateActive<Main::SelfLineUsing>());
    EXPECT_EQ(h.logic->IsLineIncoming(),
              main.IsStateActive<Main::LineIncoming>() || main.IsStateActive<Main::SelfUsingWithLineIncoming>());
    EXPECT_EQ(h.logic->IsFlashing(), main.IsStateActive<Main::Flashing>());
    EXPECT_EQ(reports_.IsOpen("OnFlashingChanged"), main.IsStateActive<Main::Flashing>());
    EXPECT_EQ(reports_.IsOpen("OnWaitHandsetForSelfRecording"),
              main.IsStateActive<Main::WantHandsetUsingForSelfRecording>());
    EXPECT_EQ(reports_.IsOpen("OnWaitHandsetForSoundCardMode"),
              main.IsStateActive<Main::WantHandsetUsingForSoundCardMode>());
    EXPECT_EQ(reports_.IsOpen("OnLineRecordingChanged"),
              main.IsStateActive<Main::LineRecordOn>() || main.IsStateActive<Main::MemoRecording>());
    if (main.IsStateActive<Main::Active>()) {
      EXPECT_EQ(reports_.IsOpen("OnSelfCaptureActive"), main.IsStateActive<Main::HandsetSelfRecordingOn>());
      EXPECT_EQ(reports_.IsOpen("OnSelfPlaybackActive"), main.IsStateActive<Main::SelfPlayOn>());
    }
    if (h.machines) {
      const Incoming::State& incoming = h.incoming();
      const Hook::State& hook = h.hook();
      EXPECT_FALSE(incoming.IsProcessing());
      EXPECT_FALSE(hook.IsProcessing());
      EXPECT_EQ(incoming.IsHandling(), incoming.IsStateActive<Incoming::IncomingHandling>());
      EXPECT_EQ(incoming.IsCallConfirmed(), incoming.IsStateActive<Incoming::IncomingCall>());
      EXPECT_EQ(h.logic->IsHandsetOffHook(), hook.IsHandsetOffHook());
    }
    EXPECT_EQ(h.logic->ArmedTimerCount(), h.timers.ArmedCount());
  }

  // Once Active is left, no timer is armed and nothing reported as running is left running.
  void CheckNothingLeft(const char* when) {
    SCOPED_TRACE(when);
    CheckInvariants();
    EXPECT_EQ(h.logic->ArmedTimerCount(), 0u);
    EXPECT_EQ(h.timers.ArmedCount(), 0u);
    EXPECT_EQ(reports_.OpenSlots(), std::vector<std::string>());
  }

  void Finish() {
    h.DeviceEvent(Driver::EventDisconnect);
    CheckNothingLeft("at the end");
  }

  CallHarness h{true};

 private:
  static constexpr int64_t kTimes[] = {100, 800, 1000, 2000, 3000, 6000, 8000, 30000};

  // The adapter reports what a real one could: the handset and the adapter's hold of the line
  // change one way and then back, and the line rings only while nothing here holds it (a
  // handset serving the PC is cut off from the line).
  void ToggleHandset() {
    handsetUp_ = !handsetUp_;
    h.DeviceEvent(handsetUp_ ? Driver::EventHandsetGet : Driver::EventHandsetRelease);
  }
  void ToggleAdapterLine() {
    adapterHolds_ = !adapterHolds_;
    h.DeviceEvent(adapterHolds_ ? Driver::EventSelfLineGet : Driver::EventSelfLineRelease);
  }
  void Ring() {
    if (adapterHolds_ || (handsetUp_ && !h.logic->IsSelfUsing())) return;
    h.Ring();
  }
  void CallerId() {
    if (!h.machines || !h.incoming().IsHandling()) return;
    h.CallerId(Chance(1, 2) ? "5550100" : "5550199");
  }

  void Remember(std::string line) {
    recent_.push_back(std::move(line));
    if (recent_.size() > 80) recent_.pop_front();
  }

  uint32_t Pick(size_t count) { return static_cast<uint32_t>(random_() % count); }
  bool Chance(uint32_t in, uint32_t of) { return Pick(of) < in; }

  std::mt19937 random_;
  PairedReports reports_;
  std::deque<std::string> recent_;
  bool handsetUp_ = false;
  bool adapterHolds_ = false;
};

TEST(MachinesRandom, SequencesKeepTheMachinesConsistent) {
  for (const uint32_t seed : kSeeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomSequence sequence(seed);
    sequence.CheckInvariants();
    for (int step = 0; step < kStepsPerSeed; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const std::string action = sequence.Step();
      SCOPED_TRACE(action);
      sequence.CheckInvariants();
      if (testing::Test::HasFailure()) {
        ADD_FAILURE() << "the last steps:\n" << sequence.Recent();
        return;
      }
    }
    sequence.Finish();
    if (testing::Test::HasFailure()) {
      ADD_FAILURE() << "the last steps:\n" << sequence.Recent();
      return;
    }
  }
}

}  // namespace
