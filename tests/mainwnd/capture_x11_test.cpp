// Screen number capture end to end on a private X server: another program's selection, the hot
// key pressed through the X server, our own selection refused, and a huge selection read in part.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/xvfb_server.h"

namespace {

// Runs the probe with its arguments on a private X server; skips where the tools are missing.
void RunProbe(const std::vector<std::string>& arguments, std::chrono::seconds guard) {
  for (const char* tool : {"xclip", "xdotool"})
    if (!lindro::test::XvfbServer::FindOnPath(tool))
      GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
  lindro::test::XvfbServer server;
  if (!server.available()) GTEST_SKIP() << server.reason();
  std::vector<std::string> argv{LINDRO_CAPTURE_PROBE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  lindro::test::ChildProcess probe(argv, {"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="});
  const std::optional<int> status = probe.Wait(guard);
  EXPECT_TRUE(lindro::test::ExitedWith(status, 0)) << "see the probe's output above";
}

TEST(ScreenCaptureX11, TheHotKeyOffersAnotherProgramsSelectionAndRefusesOurOwn) {
  RunProbe({}, std::chrono::seconds(60));
}

// Another program holds 100 MB in PRIMARY: the hot key offers its first numbers without reading
// the rest, and again once the owner has handed over the rest of its first answer.
TEST(ScreenCaptureX11, AHugeSelectionOffersItsFirstNumbersAndCostsLittleMemory) {
  RunProbe({"huge"}, std::chrono::seconds(90));
}

}  // namespace
