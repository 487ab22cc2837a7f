#pragma once
// Message windows: the program's replacement for hidden windows, PostMessage, SendMessage and
// window timers.
//
// A MessageLoop belongs to one thread (the thread that creates it, at most one per thread) and
// delivers, on that thread only, the messages and timer expiries of its windows. How the loop is
// woken and what clock it reads is a LoopBackend: the Qt event loop in the program (qt_loop.h),
// a manual pump with a virtual clock in tests (manual_loop.h).
//
// Delivery order on one loop: messages sent from other threads first, then posted messages in the
// order they were posted (across all windows of the loop), then due timers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/msgwin/message_port.h"

namespace platform::msgwin {

using MessageId = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// A window's process-wide id. Ids are never reused, so a stale id is simply "no window"; 0 is
// never a window.
using WindowId = std::uintptr_t;

// Timer expiries arrive as this message with the timer id as wparam and 0 as lparam.
inline constexpr MessageId kTimerMessage = 0x0113;

// Registered messages: the same name (compared without regard to ASCII case) gives the same id in
// 0xC000-0xFFFF for the whole process. 0 for an empty name or when every id is taken.
inline constexpr MessageId kFirstRegisteredMessage = 0xC000;
inline constexpr MessageId kLastRegisteredMessage = 0xFFFF;
MessageId RegisterMessage(std::string_view name);

// Milliseconds of a monotonic clock; what zero means is the backend's business.
using Millis = std::chrono::milliseconds;

// What a loop needs from its thread's event machinery.
class LoopBackend {
 public:
  virtual ~LoopBackend() = default;
  // The loop's clock. Any thread.
  virtual Millis Now() const = 0;
  // Any thread: the owner thread should call MessageLoop::Dispatch soon. May be called while the
  // loop holds its lock, so it must only queue a wake-up, never call back.
  virtual void Wake() = 0;
  // Owner thread, at the end of every Dispatch: call Dispatch again at `due` (nothing when
  // nullopt). Replaces the previous request.
  virtual void ScheduleAt(std::optional<Millis> due) = 0;
};

using Handler = std::function<LResult(MessageId message, WParam wparam, LParam lparam)>;

namespace detail {
struct LoopState;
}

class MessageLoop {
 public:
  // The calling thread becomes the owner; throws std::logic_error when it already has a loop.
  explicit MessageLoop(LoopBackend& backend);
  // Owner thread. Every window still open is closed (senders waiting on them get 0).
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The loop owned by the calling thread, or null.
  static MessageLoop* Current();

  // Owner thread: delivers pending sent messages, the messages posted before the call and the due
  // timers, then asks the backend for the next timer. Re-entrant (a handler may run a nested
  // loop). Returns how many messages were delivered.
  std::size_t Dispatch();
  // Owner thread: delivers only the messages other threads are sending (for a thread that must
  // wait for something without running the whole loop).
  std::size_t DispatchSentMessages();

  // From now on a send from another thread to a window of this loop returns 0 at once, as if the
  // window were gone, and the sends already waiting are answered 0; posts, timers and the owner's
  // own sends go on. For an owner that is about to wait for other threads to end: none of them
  // may be left waiting for it. Any thread; for the rest of the loop's life.
  void RefuseSends();

  // Whether Dispatch would deliver something now.
  bool HasPendingWork() const;
  // The earliest due time among the loop's timers.
  std::optional<Millis> NextTimerDue() const;
  Millis Now() const;
  bool IsOwnerThread() const;

 private:
  friend class MessageWindow;
  std::shared_ptr<detail::LoopState> state_;
};

// A hidden window with a handler. Create it on any thread for a loop; destroy it on the loop's
// thread. Destroying it drops its queued messages and timers and makes waiting senders return 0.
class MessageWindow {
 public:
  MessageWindow(MessageLoop& loop, Handler handler);
  // For the calling thread's loop; throws std::logic_error when the thread has none.
  explicit MessageWindow(Handler handler);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  WindowId id() const { return id_; }
  MessagePort port() const;

  bool Post(MessageId message, WParam wparam = 0, LParam lparam = 0) const;
  LResult Send(MessageId message, WParam wparam = 0, LParam lparam = 0) const;

  // Starts the timer or re-arms it when it runs: it then first expires `milliseconds` from now
  // (at least 1) and repeats until killed. Any expiry of the id not yet delivered is discarded.
  // Any thread. False when the window is gone.
  bool SetTimer(std::uintptr_t timerId, std::uint32_t milliseconds) const;
  // Stops the timer and discards an expiry not yet delivered. False when it did not run.
  bool KillTimer(std::uintptr_t timerId) const;

  // Closes the window before the object goes (idempotent; owner thread).
  void Destroy();

 private:
  WindowId id_ = 0;
  std::shared_ptr<detail::LoopState> loop_;
};

// The same operations by id, for code that holds an id the window may have outlived.
bool Post(WindowId window, MessageId message, WParam wparam, LParam lparam);
LResult Send(WindowId window, MessageId message, WParam wparam, LParam lparam);
bool IsWindow(WindowId window);
bool SetTimer(WindowId window, std::uintptr_t timerId, std::uint32_t milliseconds);
bool KillTimer(WindowId window, std::uintptr_t timerId);

// The C form of a window id, for libraries loaded at run time. PortOf(0) is the null port.
MessagePort PortOf(WindowId window);
// The window a port of ours names; 0 for the null port or a port made elsewhere.
WindowId WindowOfPort(const MessagePort& port);

}  // namespace platform::msgwin
