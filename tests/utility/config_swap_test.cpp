// A configuration file in a folder other users may write: one who watches the folder swaps each new
// entry the library makes there for a link to a file elsewhere, as soon as it appears. No write
// reaches that file, the configuration never becomes a link, and it always holds a whole rewrite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "duvoz/config.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

// Watches the folder and puts a link to `victim` in place of every new file whose name starts with
// `prefix`, until stopped.
class TemporaryNameSwapper {
 public:
  TemporaryNameSwapper(const fs::path& folder, std::string prefix, const fs::path& victim)
      : folder_(folder),
        prefix_(std::move(prefix)),
        victim_(victim),
        watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
        stop_(::eventfd(0, EFD_CLOEXEC)) {
    ::inotify_add_watch(watch_, folder_.c_str(), IN_CREATE);
    thread_ = std::thread([this] { Run(); });
  }
  ~TemporaryNameSwapper() {
    const uint64_t one = 1;
    EXPECT_EQ(::write(stop_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    thread_.join();
    ::close(watch_);
    ::close(stop_);
  }
  int swaps() const { return swaps_; }

 private:
  void Run() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{watch_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      const ssize_t n = ::read(watch_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const std::string name = event->len ? event->name : "";
        std::error_code ec;
        // Its own links come back as events too.
        if (name.rfind(prefix_, 0) != 0 || fs::is_symlink(folder_ / name, ec)) continue;
        fs::rename(folder_ / name, folder_ / ("away-" + std::to_string(swaps_)), ec);
        if (ec) continue;
        fs::create_symlink(victim_, folder_ / name, ec);
        ++swaps_;
      }
    }
  }

  fs::path folder_;
  std::string prefix_;
  fs::path victim_;
  int watch_;
  int stop_;
  int swaps_ = 0;
  std::thread thread_;
};

TEST(ConfigInASharedFolder, SwappedTemporaryNamesLeadNoWriteElsewhere) {
  TempDir dir;
  const fs::path shared = dir / "shared";
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 0777);
  fs::create_directories(dir / "elsewhere");
  const fs::path victim = dir / "elsewhere" / "system.conf";
  WriteFileBytes(victim, "the administrator's own\n");
  const fs::path file = shared / "quick.ini";
  WriteFileBytes(file, "[a]\r\nk=start\r\n");

  duvoz::Config config(file.string());
  ASSERT_EQ(config.Init(), 0);
  std::string last = "start";
  int written = 0;
  {
    TemporaryNameSwapper swapper(shared, ".quick.ini.", victim);
    for (int i = 0; i < 50; ++i) {
      if (config.WriteItem("a", "k", std::to_string(i)) == 0) {
        last = std::to_string(i);
        ++written;
      }
      ASSERT_FALSE(fs::is_symlink(file)) << "after write " << i;
    }
  }
  EXPECT_EQ(ReadFileBytes(victim), "the administrator's own\n");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(ReadFileBytes(file), "[a]\r\nk=" + last + "\r\n") << written << " writes reported done";
  // What the swaps took away is each the user's own folder the library made for one new file,
  // left with nothing in it, or a whole rewrite; never a part of the victim.
  for (const auto& entry : fs::directory_iterator(shared)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("away-", 0) != 0) continue;
    if (entry.is_directory()) {
      EXPECT_TRUE(fs::is_empty(entry.path())) << name;
      EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all, fs::perms::owner_all) << name;
    } else {
      EXPECT_EQ(ReadFileBytes(entry.path()).rfind("[a]\r\nk=", 0), 0u) << name;
    }
  }
}

}  // namespace
