#pragma once
// For tests of the program's DDE service and local commands: the GUI loop kept running while a
// peer works, and a phone logic that counts the commands of other programs.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>

#include "mainwnd/fake_logic.h"

namespace lindro::test {

// Runs the GUI loop until `done` holds; false when it did not within a generous guard (a hung
// peer fails the test instead of stalling it).
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds guard = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Runs `work` on a thread of its own while the GUI loop serves; its result.
template <typename Work>
auto WhileServing(Work work) {
  auto future = std::async(std::launch::async, std::move(work));
  PumpUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            std::chrono::seconds(60));
  return future.get();
}

// An observer that ignores every report.
class SilentObserver final : public Logic::IPhoneLogicObserver {
 public:
  void OnMusicModeChanged(bool) override {}
  void OnDeviceStateChanged(int32_t) override {}
  void OnSelfLineUsingChanged(bool) override {}
  void OnOffHookChanged(bool) override {}
  void OnHandFreeChanged(bool) override {}
  void OnIncomingHandlingChanged(bool) override {}
  void OnRecordableChanged(bool) override {}
  void OnSelfCaptureAvailable(bool) override {}
  void OnSelfPlaybackAvailable(bool) override {}
  void Reserved9(char) override {}
  void Reserved10() override {}
  void OnDialingStarted() override {}
  void OnDialerActiveChanged(bool) override {}
  void ShowCallNumber(const std::string&, int32_t, const std::string&) override {}
  void OnLineStateChanged(int32_t) override {}
  void OnFlashingChanged(bool) override {}
  void OnHookStateChanged(int32_t) override {}
  void OnIncomingCall(int32_t, const std::string&) override {}
  int32_t PlayFeatureSound(int32_t) override { return 0; }
  void OnLineRecordingChanged(bool) override {}
  void OnSelfCaptureActive(bool) override {}
  int32_t OnSelfPlaybackActive(bool) override { return 0; }
  void Reserved22(int32_t) override {}
  void OnWaitingFirstInput(bool) override {}
  void OnWaitHandsetForSelfRecording(bool) override {}
  void OnWaitHandsetForSoundCardMode(bool) override {}
  void OnRecordingToggled(bool) override {}
  void SetLogicTimer(int32_t, int32_t) override {}
  void KillLogicTimer(int32_t) override {}
  int32_t GetCardTypeOfNumber(const std::string&, bool) override { return CardNormal; }
};

// A phone logic whose hook commands succeed and are counted; `onHookOff` runs inside HookOff.
class HookCountingLogic final : public FakePhoneLogic {
 public:
  HookCountingLogic() : FakePhoneLogic(observer_) {}
  bool HookOff() override {
    ++hookOffs;
    if (onHookOff) onHookOff();
    return true;
  }
  bool HangUp() override {
    ++hangUps;
    return true;
  }
  bool Answer() override {
    ++answers;
    return true;
  }
  int hookOffs = 0, hangUps = 0, answers = 0;
  std::function<void()> onHookOff;

 private:
  SilentObserver observer_;
};

}  // namespace lindro::test
