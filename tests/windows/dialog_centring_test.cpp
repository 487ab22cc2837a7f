// A dialog opens centred on the window that opened it, wholly on the screen and off that window's
// title bar, and every popup of it (and of the main window) opens at its control: measured on a
// private X server with a window manager (openbox), since only a window manager frames and places
// windows, and the offscreen platform has none.
#include <gtest/gtest.h>

#include <chrono>

#include "support/child_process.h"
#include "support/xvfb_server.h"

namespace {

TEST(DialogCentring, DialogsOpenCentredOnTheirOwnerWhollyOnTheScreenAndOffItsTitleBarWithTheirPopupsAtTheirControls) {
  lindro::test::XvfbServer server;
  if (!server.available()) GTEST_SKIP() << server.reason();
  const auto openbox = lindro::test::XvfbServer::FindOnPath("openbox");
  if (!openbox) GTEST_SKIP() << "openbox is not installed (scripts/install-deps installs it)";
  lindro::test::ChildProcess manager({openbox->string(), "--sm-disable"}, {"DISPLAY=" + server.display()});
  lindro::test::ChildProcess probe({LINDRO_DIALOG_CENTRING_PROBE},
                                   {"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="});
  const std::optional<int> status = probe.Wait(std::chrono::seconds(120));
  EXPECT_TRUE(lindro::test::ExitedWith(status, 0)) << "see the probe's output above";
  manager.Signal(SIGTERM);
  manager.Wait(std::chrono::seconds(5));
}

}  // namespace
