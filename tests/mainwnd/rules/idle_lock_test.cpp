// The idle timers over a virtual clock and a fake window, and the data-protection switch.
#include "mainwnd/rules/idle_lock.h"

#include <gtest/gtest.h>

#include <map>

#include "app/password_gates.h"
#include "app/settings.h"
#include "mainwnd/settings_sandbox.h"
#include "platform/idle/idle.h"
#include "support/scripted_passwords.h"

namespace {

// Idle time on a virtual clock: the time since the last input.
struct VirtualIdle : platform::idle::IIdleSource {
  std::optional<uint64_t> IdleMilliseconds() override {
    if (unknown) return std::nullopt;
    // Both are unsigned, so lastInput must not be later than now, or the difference wraps to a
    // huge idle time.
    return now - lastInput;
  }
  bool SeesWholeSession() const override { return wholeSession; }
  uint64_t now = 0, lastInput = 0;
  bool wholeSession = true, unknown = false;
};

// Keeps just the timers now running, by id with their period, so a test can compare the whole map.
// Raising sets home and visible as a real window would, which keeps the next check from raising
// again.
struct FakeWindow : IIdleLockHost {
  void ArmTimer(uintptr_t id, uint32_t ms) override { armed[id] = ms; }
  void KillTimer(uintptr_t id) override { armed.erase(id); }
  bool SettingsOrAccountDialogOpen() override { return settingsOpen; }
  bool HomeShownAndVisible() override { return home && visible; }
  void ShowHomeAndRaise() override {
    ++raised;
    home = visible = true;
  }
  std::map<uintptr_t, uint32_t> armed;
  bool settingsOpen = false, home = false, visible = false;
  int raised = 0;
};

class IdleLockTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDataProtectionFlag(false); }
  void TearDown() override {
    SetDataProtectionFlag(false);
    // The scripted passwords are a local of the test body and are gone by now, so the factory must
    // not stay set for a later test.
    SetPasswordDialogFactory({});
  }
  // Runs both timers every minute of virtual time until the time given.
  void RunUntil(uint64_t until) {
    // Each timer is looked up just before its call, so one that was killed no longer fires.
    while (idle.now + kIdleCheckPeriodMs <= until) {
      idle.now += kIdleCheckPeriodMs;
      if (window.armed.count(kTimerIdleReturn)) lock.OnReturnTimer();
      if (window.armed.count(kTimerIdleLock)) lock.OnLockTimer();
    }
    // A rest shorter than one period passes without a check. A time before now would set the clock
    // back.
    idle.now = until;
  }
  VirtualIdle idle;
  FakeWindow window;
  // Declared after the window and the idle source it is given, so it is built last and destroyed
  // first.
  IdleLock lock{window, &idle};
};

TEST_F(IdleLockTest, LimitsOfZeroOrLessArmNothing) {
  EXPECT_EQ(IdleLimitMs(5), 300'000u);
  EXPECT_EQ(IdleLimitMs(-3), 0u);
  // 3,000,000 minutes times 60,000 ms is far beyond the 32-bit range of about 4.29 billion.
  EXPECT_EQ(IdleLimitMs(3'000'000), 180'000'000'000u) << "64-bit, not wrapped";
  lock.StartIdleTimers(0, -1);
  EXPECT_TRUE(window.armed.empty());
  lock.StartIdleTimers(5, 0);
  EXPECT_EQ(window.armed, (std::map<uintptr_t, uint32_t>{{kTimerIdleReturn, 60'000}}));
  // The return timer of the call before must be gone, as starting again replaces both timers.
  lock.StartIdleTimers(0, 5);
  EXPECT_EQ(window.armed, (std::map<uintptr_t, uint32_t>{{kTimerIdleLock, 60'000}}));
  RunUntil(3'600'000);
  EXPECT_EQ(window.raised, 0);
  // Only this program's input is seen: the window is never raised over another program.
  idle.wholeSession = false;
  lock.StartIdleTimers(5, 5);
  EXPECT_EQ(window.armed.count(kTimerIdleReturn), 0u);
  EXPECT_EQ(window.armed.count(kTimerIdleLock), 1u);
}

TEST_F(IdleLockTest, TheActionComesBetweenTheLimitAndOneMinuteAfter) {
  lock.StartIdleTimers(5, 7);
  // The check at 300,000 ms finds exactly the five-minute limit, which is not enough. The next
  // one, at 360,000, is the first beyond it. The lock's seven minutes go the same way at 420,000
  // and 480,000.
  RunUntil(300'000);
  EXPECT_EQ(window.raised, 0);
  RunUntil(360'000);
  EXPECT_EQ(window.raised, 1) << "the hidden window comes back home";
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(GetDataProtectionFlag());
  RunUntil(420'000);
  EXPECT_FALSE(GetDataProtectionFlag()) << "exactly the limit is not beyond it";
  RunUntil(480'000);
  EXPECT_TRUE(GetDataProtectionFlag());
  RunUntil(900'000);
  EXPECT_EQ(window.raised, 1) << "already home and visible";

  // Input resets the idle time; an unknown idle time does nothing.
  SetDataProtectionFlag(false);
  // Hidden again, so a return would have something to raise and the unchanged count below means
  // something.
  window.visible = false;
  idle.lastInput = idle.now;
  idle.unknown = true;
  // An hour passes both limits, so only the unknown idle time holds the two actions back.
  RunUntil(idle.now + 3'600'000);
  EXPECT_EQ(window.raised, 1);
  EXPECT_FALSE(GetDataProtectionFlag());
}

TEST_F(IdleLockTest, NoReturnHomeWhileTheSettingsDialogIsOpen) {
  lock.StartIdleTimers(5, 0);
  window.settingsOpen = true;
  RunUntil(3'600'000);
  EXPECT_EQ(window.raised, 0);
  window.settingsOpen = false;
  // The timer kept running while the dialog was open and the idle time kept growing, so the first
  // check after closing raises the window. The dialog delays the return and does not cancel it.
  RunUntil(3'660'000);
  EXPECT_EQ(window.raised, 1);
}

TEST_F(IdleLockTest, SwitchingOffNeedsThePasswordSwitchingOnNone) {
  lindro::test::SettingsSandbox sandbox;
  CurrentSettings().sp_sysdataaccesspw = L"secret";
  lindro::test::ScriptedPasswords passwords;
  SetPasswordDialogFactory(passwords.Factory());
  // SetUp left the flag off, so this first toggle switches protection on without a question.
  ToggleDataProtection(nullptr);
  EXPECT_TRUE(GetDataProtectionFlag());
  EXPECT_EQ(passwords.asked, 0);
  passwords.answers = {false};
  ToggleDataProtection(nullptr);
  EXPECT_TRUE(GetDataProtectionFlag()) << "a wrong password changes nothing";
  passwords.answers = {true};
  ToggleDataProtection(nullptr);
  EXPECT_FALSE(GetDataProtectionFlag());
  // The refused and the accepted attempt each asked once, and switching on added nothing.
  EXPECT_EQ(passwords.asked, 2);
  EXPECT_EQ(passwords.expected, (std::vector<std::wstring>{L"secret", L"secret"})) << "the data-access password";
  EXPECT_EQ(std::wstring(DataProtectionLook(true).skinKey), L"Flag.Locking");
  EXPECT_EQ(std::string(DataProtectionLook(false).tooltip.c_str()), "Data encrypt function is disable");
}

}  // namespace
