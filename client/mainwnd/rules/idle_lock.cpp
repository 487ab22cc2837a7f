/*
 * Polls an idle source on two timers and acts once the idle time passes a limit. StartIdleTimers
 * sets the limits and must run before the handlers do anything, since a limit of 0 means off.
 */
#include "mainwnd/rules/idle_lock.h"

#include "platform/idle/idle.h"

uint64_t IdleLimitMs(int64_t minutes) { return minutes > 0 ? static_cast<uint64_t>(minutes) * 60'000u : 0; }

void IdleLock::StartIdleTimers(int64_t returnMinutes, int64_t lockMinutes) {
  // Both timers and limits are reset first, so calling this again with new settings leaves nothing
  // of the old ones running.
  host_.KillTimer(kTimerIdleReturn);
  host_.KillTimer(kTimerIdleLock);
  returnLimit_ = lockLimit_ = 0;
  if (!source_) return;
  if (source_->SeesWholeSession()) returnLimit_ = IdleLimitMs(returnMinutes);
  if (returnLimit_) host_.ArmTimer(kTimerIdleReturn, kIdleCheckPeriodMs);
  lockLimit_ = IdleLimitMs(lockMinutes);
  if (lockLimit_) host_.ArmTimer(kTimerIdleLock, kIdleCheckPeriodMs);
}

void IdleLock::OnReturnTimer() {
  if (!source_ || !returnLimit_) return;
  const std::optional<uint64_t> idle = source_->IdleMilliseconds();
  // An unknown idle time does nothing. The limit must be exceeded: with 5 minutes, a tick at
  // exactly 300000 ms still waits for the next.
  if (!idle || *idle <= returnLimit_ || host_.SettingsOrAccountDialogOpen()) return;
  if (host_.HomeShownAndVisible()) return;
  host_.ShowHomeAndRaise();
}

void IdleLock::OnLockTimer() {
  if (!source_ || !lockLimit_) return;
  const std::optional<uint64_t> idle = source_->IdleMilliseconds();
  if (idle && *idle > lockLimit_) SetDataProtectionFlag(true);
}

void ToggleDataProtection(PromptParent parent) {
  // A refused password leaves protection on.
  if (GetDataProtectionFlag() && !AskDataAccessPassword(parent)) return;
  SetDataProtectionFlag(!GetDataProtectionFlag());
}

DataProtectionButtonLook DataProtectionLook(bool on) {
  if (on) return {L"Flag.Locking", MessageId("Data encrypt function is enable")};
  return {L"Flag.Unlock", MessageId("Data encrypt function is disable")};
}
