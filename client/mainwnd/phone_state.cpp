#include "mainwnd/phone_state.h"

namespace mw = platform::msgwin;

PhoneStateObserver::PhoneStateObserver(mw::MessageLoop& loop, const LogicFactory& factory, std::function<void()> changed)
    : changed_(std::move(changed)),
      timers_(loop, [this](mw::MessageId message, mw::WParam wparam, mw::LParam) { return OnTimerMessage(message, wparam); }) {
  logic_ = factory(*this);
}

PhoneStateObserver::~PhoneStateObserver() {
  logic_.reset();
  timers_.Destroy();
}

mw::LResult PhoneStateObserver::OnTimerMessage(mw::MessageId message, mw::WParam timerId) {
  if (message != mw::kTimerMessage || timerId < kFirstLogicTimer || timerId >= kFirstLogicTimer + kLogicTimerCount)
    return 0;
  if (!logic_ || !logic_->PostTimerExpiry(static_cast<int32_t>(timerId - kFirstLogicTimer))) timers_.KillTimer(timerId);
  return 0;
}

void PhoneStateObserver::SetLogicTimer(int32_t id, int32_t milliseconds) {
  if (id < 0 || static_cast<std::uintptr_t>(id) >= kLogicTimerCount) return;
  timers_.SetTimer(kFirstLogicTimer + static_cast<std::uintptr_t>(id), static_cast<uint32_t>(milliseconds > 0 ? milliseconds : 1));
}

void PhoneStateObserver::KillLogicTimer(int32_t id) {
  if (id < 0 || static_cast<std::uintptr_t>(id) >= kLogicTimerCount) return;
  timers_.KillTimer(kFirstLogicTimer + static_cast<std::uintptr_t>(id));
}

void PhoneStateObserver::Update(const std::function<void(PhoneState&)>& change) {
  PhoneState next = state_;
  change(next);
  if (next == state_) return;
  state_ = std::move(next);
  if (changed_) changed_();
}

void PhoneStateObserver::OnMusicModeChanged(bool on) {
  Update([&](PhoneState& s) { s.musicMode = on; });
}

void PhoneStateObserver::OnDeviceStateChanged(int32_t state) {
  Update([&](PhoneState& s) { s.device = state; });
}

void PhoneStateObserver::ShowCallNumber(const std::string& number, int32_t, const std::string&) {
  Update([&](PhoneState& s) { s.number = number; });
}

void PhoneStateObserver::OnLineStateChanged(int32_t state) {
  Update([&](PhoneState& s) {
    s.line = state;
    // A call's number belongs to the call.
    if (state == LineIdle || state == LineInactive) s.number.clear();
  });
}

void PhoneStateObserver::OnHookStateChanged(int32_t state) {
  Update([&](PhoneState& s) { s.hook = state; });
}

void PhoneStateObserver::OnIncomingCall(int32_t state, const std::string& number) {
  Update([&](PhoneState& s) {
    s.incoming = state;
    if (!number.empty()) s.number = number;
  });
}

void PhoneStateObserver::OnLineRecordingChanged(bool on) {
  Update([&](PhoneState& s) { s.recording = on; });
}
