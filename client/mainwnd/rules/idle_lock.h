#pragma once
// Data protection on the main window: the dial-bar button that shows and switches it (switching
// it off needs the data-access password), and the two idle timers of the main window: after the
// configured minutes without input the window goes back to its home module (the return timer),
// and data protection comes back on (the lock timer). Both tick every minute, so the action comes up to one
// minute after the limit.
#include <cstdint>
#include <memory>
#include <string>

#include "app/language.h"
#include "app/password_gates.h"

namespace platform::idle {
class IIdleSource;
}

inline constexpr uintptr_t kTimerIdleReturn = 8;
inline constexpr uintptr_t kTimerIdleLock = 13;
inline constexpr uint32_t kIdleCheckPeriodMs = 60'000;
inline constexpr int32_t kCommandDataProtection = 1018;

// Minutes of the function configuration as milliseconds; a negative number counts as 0 (off).
uint64_t IdleLimitMs(int64_t minutes);

// What the idle timers need of the main window.
class IIdleLockHost {
 public:
  virtual ~IIdleLockHost() = default;
  virtual void ArmTimer(uintptr_t id, uint32_t milliseconds) = 0;
  virtual void KillTimer(uintptr_t id) = 0;
  // The settings dialog or an account dialog of the main window is open.
  virtual bool SettingsOrAccountDialogOpen() = 0;
  // The home module is shown and the main window is visible.
  virtual bool HomeShownAndVisible() = 0;
  // The home module with the dial bar's focus, the window raised without activation (also when
  // it was hidden).
  virtual void ShowHomeAndRaise() = 0;
};

class IdleLock {
 public:
  // The source is not owned; null: the timers are never armed.
  IdleLock(IIdleLockHost& host, platform::idle::IIdleSource* source) : host_(host), source_(source) {}

  // Reads nothing itself: the two limits in minutes. The return timer is armed only when the
  // source sees the whole session (raising the window over the program in use on the strength of
  // this program's own input alone would be wrong); the lock timer always, locking early being
  // the safe side.
  void StartIdleTimers(int64_t returnMinutes, int64_t lockMinutes);
  void OnReturnTimer();
  void OnLockTimer();

  bool returnArmed() const { return returnLimit_ != 0; }
  bool lockArmed() const { return lockLimit_ != 0; }

 private:
  IIdleLockHost& host_;
  platform::idle::IIdleSource* source_;
  uint64_t returnLimit_ = 0;
  uint64_t lockLimit_ = 0;
};

// The data-protection button (1018): protection on asks the data-access password and goes off only with it; off goes
// on at once.
void ToggleDataProtection(PromptParent parent);

// The data-protection button for the flag: its skin key and its tooltip's message id.
struct DataProtectionButtonLook {
  const wchar_t* skinKey;
  TextId tooltip;
};
DataProtectionButtonLook DataProtectionLook(bool on);
