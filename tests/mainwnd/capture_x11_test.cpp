// Screen number capture end to end on a private X server: another program's selection, the hot
// key pressed through the X server, and our own selection refused.
#include <gtest/gtest.h>

#include <chrono>

#include "support/child_process.h"
#include "support/xvfb_server.h"

namespace {

TEST(ScreenCaptureX11, TheHotKeyOffersAnotherProgramsSelectionAndRefusesOurOwn) {
  for (const char* tool : {"xclip", "xdotool"})
    if (!lindro::test::XvfbServer::FindOnPath(tool))
      GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
  lindro::test::XvfbServer server;
  if (!server.available()) GTEST_SKIP() << server.reason();
  lindro::test::ChildProcess probe({LINDRO_CAPTURE_PROBE},
                                   {"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="});
  const std::optional<int> status = probe.Wait(std::chrono::seconds(60));
  EXPECT_TRUE(lindro::test::ExitedWith(status, 0)) << "see the probe's output above";
}

// Another program holds 100 MB in PRIMARY: the hot key offers its first numbers without reading
// the rest, and again once the owner has handed over the rest of its first answer.
TEST(ScreenCaptureX11, AHugeSelectionOffersItsFirstNumbersAndCostsLittleMemory) {
  for (const char* tool : {"xclip", "xdotool"})
    if (!lindro::test::XvfbServer::FindOnPath(tool))
      GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
  lindro::test::XvfbServer server;
  if (!server.available()) GTEST_SKIP() << server.reason();
  lindro::test::ChildProcess probe({LINDRO_CAPTURE_PROBE, "huge"},
                                   {"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="});
  const std::optional<int> status = probe.Wait(std::chrono::seconds(90));
  EXPECT_TRUE(lindro::test::ExitedWith(status, 0)) << "see the probe's output above";
}

}  // namespace
