/*
 * Carries timer ticks and posted messages from one message window to handlers looked up by id.
 * Whatever the window receives enters Dispatch, which tries the timer branch first, then the raw
 * table, then the payload table. A payload crosses the queue as a bare pointer in lparam: PostTo
 * gives up ownership and Dispatch takes it back.
 */
#include "shell/main_message_window.h"

namespace mw = platform::msgwin;

MainMessageWindow::MainMessageWindow(mw::MessageLoop& loop)
    : window_(loop, [this](mw::MessageId message, mw::WParam wparam, mw::LParam lparam) {
        return Dispatch(message, wparam, lparam);
      }) {}

MainMessageWindow::~MainMessageWindow() { window_.Destroy(); }

void MainMessageWindow::RegisterTimer(uintptr_t timerId, TimerHandler handler) {
  timers_[timerId] = std::move(handler);
}

bool MainMessageWindow::ArmTimer(uintptr_t timerId, uint32_t milliseconds, bool runOnce, bool oneShot) {
  // The flag is rewritten on each arming, so arming a one-shot id again with oneShot false makes
  // it repeat.
  oneShot_[timerId] = oneShot;
  if (!window_.SetTimer(timerId, milliseconds)) return false;
  if (runOnce) {
    auto found = timers_.find(timerId);
    if (found != timers_.end() && found->second) found->second();
  }
  return true;
}

bool MainMessageWindow::KillTimer(uintptr_t timerId) {
  oneShot_.erase(timerId);
  return window_.KillTimer(timerId);
}

void MainMessageWindow::RegisterMessage(mw::MessageId message, MessageHandler handler) {
  messages_[message] = std::move(handler);
}

void MainMessageWindow::RegisterRawMessage(mw::MessageId message, RawMessageHandler handler) {
  rawMessages_[message] = std::move(handler);
}

bool MainMessageWindow::PostTo(mw::WindowId window, mw::MessageId message, mw::WParam wparam,
                               std::unique_ptr<MessagePayload> payload) {
  MessagePayload* raw = payload.get();
  if (!mw::Post(window, message, wparam, reinterpret_cast<mw::LParam>(raw))) return false;
  // Ownership is given up only after the post succeeds; on failure the return above still frees
  // the payload.
  payload.release();
  return true;
}

bool MainMessageWindow::Post(mw::MessageId message, mw::WParam wparam, std::unique_ptr<MessagePayload> payload) const {
  return PostTo(window_.id(), message, wparam, std::move(payload));
}

mw::LResult MainMessageWindow::Dispatch(mw::MessageId message, mw::WParam wparam, mw::LParam lparam) {
  if (message == mw::kTimerMessage) {
    const uintptr_t timerId = wparam;
    auto shot = oneShot_.find(timerId);
    // Killing before the handler runs lets the handler arm the same id again without losing the
    // new timer.
    if (shot != oneShot_.end() && shot->second) KillTimer(timerId);
    auto found = timers_.find(timerId);
    if (found != timers_.end() && found->second) {
      TimerHandler handler = found->second;  // a handler may register again
      handler();
    }
    return 0;
  }
  // Raw ids must be tried before lparam is wrapped below, or a plain status value would be deleted
  // as an object.
  if (auto raw = rawMessages_.find(message); raw != rawMessages_.end()) {
    RawMessageHandler handler = raw->second;
    return handler ? handler(wparam, lparam) : 0;
  }
  std::unique_ptr<MessagePayload> payload(reinterpret_cast<MessagePayload*>(lparam));
  auto found = messages_.find(message);
  if (found != messages_.end() && found->second) {
    MessageHandler handler = found->second;
    handler(wparam, std::move(payload));
  }
  return 0;
}
