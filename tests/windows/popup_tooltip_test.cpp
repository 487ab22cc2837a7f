// The incoming-call popup shows its tooltips while another program's window is active (the popup
// is shown without activation): hovered on a private X server with a window manager (openbox), the
// tooltip of the caller's cut line and of each button is seen in a picture of the screen.
#include <gtest/gtest.h>

#include <chrono>

#include "support/child_process.h"
#include "support/xvfb_server.h"

namespace {

TEST(PopupToolTips, ThePopupShowsItsTooltipsOnHoverWhileAnotherProgramIsActive) {
  lindro::test::XvfbServer server;
  if (!server.available()) GTEST_SKIP() << server.reason();
  const auto openbox = lindro::test::XvfbServer::FindOnPath("openbox");
  if (!openbox) GTEST_SKIP() << "openbox is not installed (scripts/install-deps installs it)";
  if (!lindro::test::XvfbServer::FindOnPath("xdotool"))
    GTEST_SKIP() << "xdotool is not installed (scripts/install-deps installs it)";
  lindro::test::ChildProcess manager({openbox->string(), "--sm-disable"}, {"DISPLAY=" + server.display()});
  lindro::test::ChildProcess probe({LINDRO_POPUP_TOOLTIP_PROBE},
                                   {"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="});
  const std::optional<int> status = probe.Wait(std::chrono::seconds(300));
  EXPECT_TRUE(lindro::test::ExitedWith(status, 0)) << "see the probe's output above";
  manager.Signal(SIGTERM);
  manager.Wait(std::chrono::seconds(5));
}

}  // namespace
