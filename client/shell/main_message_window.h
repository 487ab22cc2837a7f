#pragma once
// The main dialog's message window: timers and private messages dispatched through tables by id.
// The part of the program that owns an id registers its handler; an id without one is ignored.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/msgwin/msgwin.h"

// A posted message's payload: handed over to the handler, freed also when no handler takes it.
class MessagePayload {
 public:
  virtual ~MessagePayload() = default;
};

class MainMessageWindow {
 public:
  using TimerHandler = std::function<void()>;
  using MessageHandler = std::function<void(platform::msgwin::WParam, std::unique_ptr<MessagePayload>)>;

  explicit MainMessageWindow(platform::msgwin::MessageLoop& loop);
  ~MainMessageWindow();
  MainMessageWindow(const MainMessageWindow&) = delete;
  MainMessageWindow& operator=(const MainMessageWindow&) = delete;

  platform::msgwin::WindowId id() const { return window_.id(); }

  void RegisterTimer(uintptr_t timerId, TimerHandler handler);
  // Arms the timer; arming again replaces the period. With runOnce the handler runs once at once.
  // A one-shot timer is killed before its first tick runs.
  bool ArmTimer(uintptr_t timerId, uint32_t milliseconds, bool runOnce = false, bool oneShot = false);
  bool KillTimer(uintptr_t timerId);

  void RegisterMessage(platform::msgwin::MessageId message, MessageHandler handler);
  // A message whose second parameter is not a payload (a status, or a pointer the sender keeps,
  // valid during the call): it is handed over as it came and never freed.
  using RawMessageHandler =
      std::function<platform::msgwin::LResult(platform::msgwin::WParam, platform::msgwin::LParam)>;
  void RegisterRawMessage(platform::msgwin::MessageId message, RawMessageHandler handler);
  // Posts the message; the payload goes with it and is freed after handling (or when it is not
  // delivered). Safe from any thread.
  static bool PostTo(platform::msgwin::WindowId window, platform::msgwin::MessageId message,
                     platform::msgwin::WParam wparam, std::unique_ptr<MessagePayload> payload = nullptr);
  bool Post(platform::msgwin::MessageId message, platform::msgwin::WParam wparam = 0,
            std::unique_ptr<MessagePayload> payload = nullptr) const;

 private:
  platform::msgwin::LResult Dispatch(platform::msgwin::MessageId message, platform::msgwin::WParam wparam,
                                     platform::msgwin::LParam lparam);

  std::map<uintptr_t, TimerHandler> timers_;
  std::map<uintptr_t, bool> oneShot_;
  std::map<platform::msgwin::MessageId, MessageHandler> messages_;
  std::map<platform::msgwin::MessageId, RawMessageHandler> rawMessages_;
  platform::msgwin::MessageWindow window_;
};
