// The incoming-call popup never takes the keyboard focus: checked on a private X server, since the
// offscreen platform focuses every window it shows.
#include <gtest/gtest.h>

#include <chrono>

#include "support/child_process.h"
#include "support/xvfb_server.h"

namespace {

TEST(CallerPopupFocus, TheDialBarKeepsTheFocusWhenACallShowsThePopup) {
  lindro::test::XvfbServer server;
  if (!server.available()) GTEST_SKIP() << server.reason();
  lindro::test::ChildProcess probe({LINDRO_CALLER_FOCUS_PROBE},
                                   {"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="});
  const std::optional<int> status = probe.Wait(std::chrono::seconds(60));
  EXPECT_TRUE(lindro::test::ExitedWith(status, 0)) << "see the probe's output above";
}

}  // namespace
