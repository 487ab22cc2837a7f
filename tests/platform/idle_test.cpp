// The X server's idle time through the screen-saver extension, on a private Xvfb moved by xdotool.
#include "platform/idle/idle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/child_process.h"
#include "support/test_support.h"
#include "support/xvfb_server.h"

namespace {

TEST(X11Idle, ReadsTheServersIdleTimeWhichInputResets) {
  lindro::test::XvfbServer server;
  if (!server.available()) GTEST_SKIP() << server.reason();
  const auto xdotool = lindro::test::XvfbServer::FindOnPath("xdotool");
  if (!xdotool) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps installs it)";
  auto source = platform::idle::X11IdleSource::Open(server.display());
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->SeesWholeSession());
  // Wait until the server has been idle for a while (nothing moves its pointer).
  std::optional<uint64_t> before;
  for (int i = 0; i < 500; ++i) {
    before = source->IdleMilliseconds();
    ASSERT_TRUE(before);
    if (*before >= 300) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(*before, 300u);
  const auto beforeRead = std::chrono::steady_clock::now();
  lindro::test::ChildProcess move({xdotool->string(), "mousemove", "17", "23"}, {"DISPLAY=" + server.display()});
  ASSERT_EQ(move.Wait(lindro::test::kEventDeadline), std::optional<int>(0));
  const std::optional<uint64_t> after = source->IdleMilliseconds();
  ASSERT_TRUE(after);
  // Without the move the server would have been idle all the while since `before`; however long a
  // busy machine took for the move, it counts from the move.
  const auto since =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - beforeRead);
  EXPECT_LT(*after, *before + static_cast<uint64_t>(since.count()));
  EXPECT_FALSE(platform::idle::X11IdleSource::Open(":9999")) << "no such display";
}

TEST(OwnInputIdle, CountsFromTheLastInputOnItsClock) {
  uint64_t now = 1000;
  platform::idle::OwnInputIdleSource source([&now] { return now; });
  EXPECT_FALSE(source.SeesWholeSession());
  now = 4000;
  EXPECT_EQ(source.IdleMilliseconds(), std::optional<uint64_t>(3000));
  source.OnInput();
  now = 4500;
  EXPECT_EQ(source.IdleMilliseconds(), std::optional<uint64_t>(500));
}

TEST(IdleSession, WaylandIsToldByEitherVariable) {
  lindro::test::ScopedEnv type("XDG_SESSION_TYPE", "x11");
  lindro::test::ScopedEnv display("WAYLAND_DISPLAY", std::nullopt);
  EXPECT_FALSE(platform::idle::IsWaylandSession());
  {
    lindro::test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(platform::idle::IsWaylandSession());
  }
  lindro::test::ScopedEnv session("XDG_SESSION_TYPE", "wayland");
  EXPECT_TRUE(platform::idle::IsWaylandSession());
}

}  // namespace
