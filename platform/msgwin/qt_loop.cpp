#include "platform/msgwin/qt_loop.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

#include "platform/msgwin/time_scale.h"

namespace platform::msgwin {

struct QtLoop::Impl final : LoopBackend {
  // Declared first, destroyed last: queued wake-ups addressed to it die with it, after the loop.
  QObject waker;
  QTimer timer;
  std::atomic<bool> wakeQueued{false};
  std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
  const int scale;
  std::optional<MessageLoop> messageLoop;

  explicit Impl(int timeScale) : scale(std::max(timeScale, 1)) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &waker, [this] { messageLoop->Dispatch(); });
    messageLoop.emplace(*this);
  }

  ~Impl() override {
    // Close the loop first: after that nobody calls Wake any more.
    messageLoop.reset();
    timer.stop();
  }

  Millis Now() const override {
    return std::chrono::duration_cast<Millis>((std::chrono::steady_clock::now() - epoch) * scale);
  }

  void Wake() override {
    if (wakeQueued.exchange(true)) return;
    QMetaObject::invokeMethod(
        &waker,
        [this] {
          wakeQueued.store(false);
          messageLoop->Dispatch();
        },
        Qt::QueuedConnection);
  }

  void ScheduleAt(std::optional<Millis> due) override {
    if (!due) {
      timer.stop();
      return;
    }
    // In real milliseconds, rounded up so that the timer is due when the loop looks.
    const Millis::rep ahead = std::max<Millis::rep>(0, (*due - Now()).count());
    const Millis::rep delay = (ahead + scale - 1) / scale;
    timer.start(static_cast<int>(std::min<Millis::rep>(delay, 0x7FFFFFFF)));
  }
};

QtLoop::QtLoop() : QtLoop(TimeScale()) {}

QtLoop::QtLoop(int timeScale) : impl_(std::make_unique<Impl>(timeScale)) {}

QtLoop::~QtLoop() = default;

MessageLoop& QtLoop::loop() { return *impl_->messageLoop; }

}  // namespace platform::msgwin
