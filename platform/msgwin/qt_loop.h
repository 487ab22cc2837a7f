#pragma once
// The message loop of a thread that runs a Qt event loop (the GUI thread of the program). Qt stays
// in the .cpp: code that only creates windows needs msgwin.h alone.
#include <memory>

#include "platform/msgwin/msgwin.h"

namespace platform::msgwin {

class QtLoop {
 public:
  // On a thread with a Qt event dispatcher (for the main thread: after QCoreApplication exists).
  // Messages and timers are delivered from that thread's Qt event loop. The loop's clock runs
  // TimeScale() times as fast as real time (time_scale.h).
  QtLoop();
  // The same with the loop's clock running `timeScale` (at least 1) times as fast as real time.
  explicit QtLoop(int timeScale);
  ~QtLoop();
  QtLoop(const QtLoop&) = delete;
  QtLoop& operator=(const QtLoop&) = delete;

  MessageLoop& loop();
  operator MessageLoop&() { return loop(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::msgwin
