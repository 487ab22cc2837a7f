// The bounded read of another program's selection, on a private X server, with xclip owning it.
#include "platform/textcapture/x11_selection.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/test_support.h"
#include "support/wait.h"
#include "support/xvfb_server.h"

namespace fs = std::filesystem;
using platform::textcapture::Selection;
using platform::textcapture::X11SelectionReader;
using namespace std::chrono_literals;

namespace {

// The peak of this process's resident memory, in kB.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  // "VmHWM:" is six characters long, so the number is read from offset 6; atol skips the blanks
  // before it and stops at the unit. Without such a line the result is -1.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

class X11SelectionTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion here returns at once and gtest doesn't run the test body, so the
  // tests may use reader_ without a null check.
  void SetUp() override {
    if (!lindro::test::XvfbServer::FindOnPath("xclip")) GTEST_SKIP() << "xclip is not installed (scripts/install-deps)";
    if (!display_.available()) GTEST_SKIP() << display_.reason();
    reader_ = std::make_unique<X11SelectionReader>(display_.display());
    ASSERT_TRUE(reader_->connected());
  }

  // xclip owns PRIMARY with the file's bytes until it is ended.
  std::unique_ptr<lindro::test::ChildProcess> Own(const fs::path& file) {
    auto xclip = std::make_unique<lindro::test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/xclip", "-selection", "primary", "-quiet", "-i", file.string()},
        std::vector<std::string>{"DISPLAY=" + display_.display()});
    // xclip takes the selection some time after it starts, so a read made at once could find no
    // owner. The check is an EXPECT because an ASSERT can't be used in a function that returns a
    // value.
    EXPECT_TRUE(lindro::test::WaitUntil(
        "xclip to own PRIMARY", 60s, [&] { return reader_->HasOwner(Selection::kPrimary); },
        [](bool owned) { return owned; }));
    return xclip;
  }

  lindro::test::XvfbServer display_;
  lindro::test::TempDir scratch_;
  // Declared after display_, so it is destroyed first, while the server it is connected to still
  // exists.
  std::unique_ptr<X11SelectionReader> reader_;
};

TEST_F(X11SelectionTest, OnlyTheStartOfAHugeSelectionIsReadAndItsOwnerGoesOnServing) {
  const std::string head = "Tel: 010 1234 5678, ";
  const fs::path file = scratch_.path() / "huge.txt";
  {
    // The inner scope closes the stream, so all 100 MiB and the 20 bytes of head are in the file
    // before xclip opens it.
    std::ofstream out(file, std::ios::binary);
    out << head;
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << block;
  }
  auto xclip = Own(file);
  // The limit counts head too: 20 bytes of it and 16364 of filler make 16384.
  std::string expected = head + std::string(16384 - head.size(), 'x');

  const long before = PeakKilobytes();
  // The second read comes while the owner still hands over the rest of the first.
  for (int read = 0; read < 2; ++read) {
    const auto text = reader_->ReadText(Selection::kPrimary, 16384, 30s);
    ASSERT_TRUE(text) << "read " << read;
    EXPECT_TRUE(text->utf8);
    EXPECT_EQ(text->bytes, expected) << "read " << read;
    // Still 1 after the second read: unfinished transfers don't add up.
    EXPECT_EQ(reader_->finishing(), 1u) << "read " << read;
  }
  // The rest of the transfer goes as the loop dispatches, and the owner is free again.
  const auto guard = std::chrono::steady_clock::now() + 60s;
  while (reader_->finishing() > 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the owner never ended its transfer";
    // The wait ends after a second even if nothing arrives, so the deadline above is checked
    // again.
    pollfd in{reader_->fd(), POLLIN, 0};
    ::poll(&in, 1, 1000);
    reader_->Dispatch();
  }
  // The peak doesn't fall when memory is freed, so even a brief copy of the whole selection would
  // exceed these 8 MiB.
  EXPECT_LT(PeakKilobytes() - before, 8 * 1024) << "the reads held more than the part they read";
  EXPECT_EQ(xclip->Wait(0ms), std::nullopt) << "the owner ended";
  EXPECT_EQ(reader_->ReadText(Selection::kPrimary, 8, 30s)->bytes, "Tel: 010");
}

TEST_F(X11SelectionTest, ASmallSelectionIsReadWholeOrCutAndNothingWithoutAnOwner) {
  const fs::path file = scratch_.path() / "small.txt";
  lindro::test::WriteFileBytes(file, "call \xe5\xbc\xa0 555 1234");
  auto xclip = Own(file);
  EXPECT_EQ(reader_->ReadText(Selection::kPrimary, 4096, 30s)->bytes, "call \xe5\xbc\xa0 555 1234");
  // The limit is in bytes, not characters: "call " takes five, leaving two of the three bytes of
  // the next character.
  EXPECT_EQ(reader_->ReadText(Selection::kPrimary, 7, 30s)->bytes, "call \xe5\xbc");
  EXPECT_FALSE(reader_->HasOwner(Selection::kClipboard));
  EXPECT_EQ(reader_->ReadText(Selection::kClipboard, 4096, 30s), std::nullopt);
}

// An owner that never answers holds the read up to its time-out, and no longer.
TEST_F(X11SelectionTest, AnOwnerThatNeverAnswersCostsTheTimeOutAndNoMore) {
  xcb_connection_t* owner = xcb_connect(display_.display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(owner));
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(owner)).data;
  const xcb_window_t window = xcb_generate_id(owner);
  xcb_create_window(owner, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_set_selection_owner(owner, window, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
  // The server handles one connection's requests in order, so this reply means the ownership
  // request before it has been handled, and the reader's own connection will see it.
  std::free(xcb_get_input_focus_reply(owner, xcb_get_input_focus(owner), nullptr));  // a round trip
  ASSERT_TRUE(reader_->HasOwner(Selection::kPrimary));
  // No owner would also give nullopt; the check above rules that out, so this result comes from
  // the unanswered request.
  EXPECT_EQ(reader_->ReadText(Selection::kPrimary, 4096, 200ms), std::nullopt);
  xcb_disconnect(owner);
}

}  // namespace
