/*
 * Drives MainMessageWindow on a ManualLoop, where Advance moves the clock and Pump delivers what
 * was posted, to check when timer handlers run and that a posted payload is destroyed whether or
 * not a handler takes it.
 */
#include "shell/main_message_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/msgwin/manual_loop.h"

namespace mw = platform::msgwin;

namespace {

class CountedPayload : public MessagePayload {
 public:
  // The counter is held by reference, so the test's int must outlive the payloads.
  explicit CountedPayload(int& alive) : alive_(alive) { ++alive_; }
  ~CountedPayload() override { --alive_; }

 private:
  int& alive_;
};

TEST(MainMessageWindow, TimersRunOnceAtArmingReplaceAndOneShot) {
  mw::ManualLoop loop;
  MainMessageWindow window(loop);
  std::vector<int64_t> ticks1, ticks2;
  window.RegisterTimer(1, [&] { ticks1.push_back(loop.Now().count()); });
  window.RegisterTimer(2, [&] { ticks2.push_back(loop.Now().count()); });
  ASSERT_TRUE(window.ArmTimer(1, 500, true));
  EXPECT_EQ(ticks1, (std::vector<int64_t>{0}));
  loop.Advance(mw::Millis(1000));
  EXPECT_EQ(ticks1, (std::vector<int64_t>{0, 500, 1000}));
  window.ArmTimer(1, 300);  // replaces the period
  loop.Advance(mw::Millis(600));
  // Arming again at 1000 counts from there: ticks come at 1300 and 1600, and the old 500 ms period
  // gives none at 1500.
  EXPECT_EQ(ticks1, (std::vector<int64_t>{0, 500, 1000, 1300, 1600}));

  window.ArmTimer(2, 1, false, true);
  loop.Advance(mw::Millis(10));
  // One-shot: ten periods of 1 ms pass, yet the handler ran once.
  EXPECT_EQ(ticks2.size(), 1u);
  window.ArmTimer(99, 5);  // no handler: ignored
  loop.Advance(mw::Millis(10));
}

TEST(MainMessageWindow, PayloadGoesToTheHandlerOrIsFreed) {
  mw::ManualLoop loop;
  MainMessageWindow window(loop);
  int alive = 0;
  int seen = 0;
  window.RegisterMessage(0x0500, [&](mw::WParam wparam, std::unique_ptr<MessagePayload> payload) {
    EXPECT_EQ(wparam, 7u);
    EXPECT_NE(payload, nullptr);
    ++seen;
  });
  window.Post(0x0500, 7, std::make_unique<CountedPayload>(alive));
  window.Post(0x0501, 0, std::make_unique<CountedPayload>(alive));  // nobody takes it
  // Post queues without running a handler, so both payloads are still alive.
  EXPECT_EQ(alive, 2);
  loop.Pump();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(alive, 0);
}

}  // namespace
