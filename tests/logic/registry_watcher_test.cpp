// The registry's system watchers: udev's USB events and logind's sleep signal, the latter against
// a private dbus-daemon with a stand-in logind on it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "logic/driver/system_watch.h"
#include "platform/devnotice/devnotice.h"
#include "platform/msgwin/manual_loop.h"
#include "platform/runtime/unique_fd.h"
#include "support/test_support.h"

// POSIX leaves this declaration to the program. PrivateBus passes it on, so that the daemon starts
// with the environment of the test.
extern char** environ;

using namespace Logic::Phone::Driver;
using platform::runtime::UniqueFd;
namespace fs = std::filesystem;

namespace {

TEST(UsbWatcher, RescansForWholeUsbDevicesComingAndGoing) {
  // Plugging in one adapter yields several udev events: an add for the device, an add for each
  // interface and a bind. Accepting just add and remove of a whole usb_device keeps that to one
  // rescan. All three fields must match, as the hidraw row with its "usb_device" type shows.
  struct Case {
    const char* action;
    const char* subsystem;
    const char* devtype;
    bool rescan;
  } cases[] = {
      {"add", "usb", "usb_device", true},       {"remove", "usb", "usb_device", true},
      {"add", "usb", "usb_interface", false},   {"change", "usb", "usb_device", false},
      {"bind", "usb", "usb_device", false},     {"add", "sound", "", false},
      {"add", "hidraw", "usb_device", false},   {"", "", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsUsbDeviceChange(c.action, c.subsystem, c.devtype), c.rescan) << c.action << " " << c.subsystem << " " << c.devtype;
}

TEST(UsbWatcher, StartsWhereUdevCanBeWatchedAndStopsAtOnce) {
  platform::msgwin::ManualLoop loop;
  platform::msgwin::MessageWindow window(loop, [](auto, auto, auto) { return 0; });
  // Either outcome is fine here; a watcher must stop when it goes and leave no descriptor open
  // (its udev socket and its stop signal), nor may a start that failed.
  const auto openFiles = [] {
    // Should the folder be unreadable, the error code overload gives an end iterator and a count
    // of 0 instead of an exception. The count includes the descriptor the iterator itself opens,
    // which is the same in both counts and cancels out.
    std::error_code ec;
    return std::distance(fs::directory_iterator("/proc/self/fd", ec), fs::directory_iterator());
  };
  // Counted after the loop and the window exist, so that their own descriptors do not look like a
  // leak of the watcher.
  const auto before = openFiles();
  auto watcher = StartUsbWatcher(window.id());
  // Resetting also covers a start that failed, where the pointer is already null.
  watcher.reset();
  EXPECT_EQ(openFiles(), before);
}

// The simulated adapter's cable is heard as udev's USB events are: a rescan for each change.
TEST(AnnouncedDeviceWatcher, PostsADeviceChangeForEveryAnnouncement) {
  // A runtime folder of the test's own keeps a watcher of a running program from taking its place
  // or hearing its announcements.
  lindro::test::IsolatedFolders folders;
  platform::msgwin::ManualLoop loop;
  std::vector<std::pair<platform::msgwin::MessageId, platform::msgwin::WParam>> posted;
  platform::msgwin::MessageWindow window(loop, [&](auto message, auto wparam, auto) {
    posted.emplace_back(message, wparam);
    return 0;
  });
  auto watcher = StartAnnouncedDeviceWatcher(window.id());
  ASSERT_NE(watcher, nullptr);
  EXPECT_EQ(StartAnnouncedDeviceWatcher(window.id()), nullptr) << "one watcher hears a runtime folder";
  ASSERT_TRUE(platform::devnotice::Announce(platform::devnotice::Change::kRemoved));
  ASSERT_TRUE(platform::devnotice::Announce(platform::devnotice::Change::kAdded));
  const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
  // Messages reach the window when this thread pumps the loop. Each wait is cut at 100 ms, so that
  // the deadline is looked at even if nothing arrives.
  while (posted.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    loop.WaitForWork(std::chrono::milliseconds(100));
    loop.Pump();
  }
  const std::pair<platform::msgwin::MessageId, platform::msgwin::WParam> rescan{kDeviceChangeMessage,
                                                                                kDeviceNodesChanged};
  EXPECT_EQ(posted, (std::vector{rescan, rescan}));
  watcher.reset();
  // With the watcher gone nobody listens in the folder, and Announce reports that by returning
  // false.
  EXPECT_FALSE(platform::devnotice::Announce(platform::devnotice::Change::kAdded));
}

// A dbus-daemon of its own on a socket in a temporary folder.
class PrivateBus {
 public:
  // Starts the daemon and reads its address. On a failure to make the pipe or to spawn, the
  // address stays empty, which SleepWatcherTest takes as the sign to skip.
  explicit PrivateBus(const fs::path& folder) {
    const fs::path config = folder / "bus.conf";
    // The policy lets any client own any name, so that an ordinary user's test can take logind's
    // name. EXTERNAL authentication goes by the user id of the socket's peer, so no password or
    // cookie is needed.
    lindro::test::WriteFileBytes(config,
                                 "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <listen>unix:path=" + (folder / "bus").string() + "</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n");
    int out[2];
    // Both ends close by themselves when the daemon is executed. The copy that dup2 puts on
    // descriptor 1 does not inherit that flag, so it is the one the daemon keeps.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = "dbus-daemon";
    std::string configArg = "--config-file=" + config.string();
    std::string noFork = "--nofork";
    std::string print = "--print-address=1";
    char* argv[] = {program.data(), configArg.data(), noFork.data(), print.data(), nullptr};
    const int spawned = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // This process's write end had to be closed first: if the daemon dies, the pipe then ends and
    // the read loop stops at once instead of waiting out the deadline.
    UniqueFd reader(out[0]);
    // posix_spawnp returns an error number and leaves the process id undefined on failure, so the
    // id is set back to -1 for the destructor.
    if (spawned != 0) {
      pid_ = -1;
      return;
    }
    // The daemon prints its address once it listens.
    std::string line;
    pollfd fd{reader.get(), POLLIN, 0};
    char c;
    // Read byte by byte to stop exactly at the newline. The daemon keeps running and its output
    // does not end, so reading to the end would block.
    while (::poll(&fd, 1, lindro::test::kEventDeadlineMs) > 0 && ::read(reader.get(), &c, 1) == 1 && c != '\n')
      line += c;
    address_ = line;
  }
  ~PrivateBus() {
    // The check matters: kill with -1 would signal every process this user may signal. Waiting
    // afterwards reaps the daemon before its folder is removed.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Returns a connection the caller owns, or null if any step fails. Being a bus client makes sd-bus
// say Hello to the daemon, which is how the connection gets its unique name.
sd_bus* Connect(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

// Stands in for logind: owns its bus name, hands out delay locks (the read end of a pipe stays
// here, so a lock is released when the write end is closed everywhere) and emits PrepareForSleep.
class FakeLogind {
 public:
  explicit FakeLogind(const std::string& address) : bus_(Connect(address)) {
    if (!bus_) return;
    // sd-bus keeps a pointer to this table and makes no copy, so the table has to outlive the
    // connection, hence static.
    static const sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", &FakeLogind::OnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
        SD_BUS_VTABLE_END,
    };
    // The object is added before the name is requested, so a client that finds the name on the bus
    // also finds the Inhibit method behind it.
    ready_ = sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", kVtable, this) >= 0 &&
             sd_bus_request_name(bus_, "org.freedesktop.login1", 0) >= 0;
  }
  ~FakeLogind() { sd_bus_flush_close_unref(bus_); }

  bool ready() const { return ready_; }
  void Process() {
    // One call handles at most one message, so it is repeated until nothing is left or an error
    // comes.
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
  }
  // At most 10000 microseconds, that is 10 ms. This wait does not notice work for the window's
  // loop, so it must stay short for RunUntil to get back to that loop.
  void Wait() { sd_bus_wait(bus_, 10000); }
  void EmitPrepareForSleep(bool sleeping) {
    sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", sleeping ? 1 : 0);
    // Flushing sends the signal now; otherwise it could sit in the queue until the next Process.
    sd_bus_flush(bus_);
  }
  // Whether the last delay lock handed out is still held by someone.
  bool LockHeld() const {
    if (locks.empty()) return false;
    // Nothing is ever written to the pipe. While a write end is open, poll finds nothing and
    // returns 0; once the last one closes, it reports a hang-up and returns 1.
    pollfd fd{locks.back().get(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 0;
  }

  // Set this before the watcher starts. A refused call is still added to requests but adds no
  // lock.
  bool refuseLocks = false;
  std::vector<std::string> requests;  // "what who why mode" of each Inhibit call
  // Entries are never taken out, so the size tells how many locks were granted, and the last one
  // is what LockHeld looks at.
  std::vector<UniqueFd> locks;

 private:
  // Static because sd-bus calls a plain function; the object comes back through the userdata
  // pointer given with the table.
  static int OnInhibit(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    auto* self = static_cast<FakeLogind*>(userdata);
    const char *what, *who, *why, *mode;
    if (sd_bus_message_read(call, "ssss", &what, &who, &why, &mode) < 0) return -EINVAL;
    // The four strings belong to the message, so they are copied here before the call returns.
    self->requests.push_back(std::string(what) + " " + who + " " + why + " " + mode);
    if (self->refuseLocks) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "not for you");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
    self->locks.emplace_back(ends[0]);
    // sd-bus puts a duplicate of the descriptor in the reply, so the end held here is closed
    // afterwards. Left open, it would make LockHeld answer true for good.
    const int r = sd_bus_reply_method_return(call, "h", ends[1]);
    ::close(ends[1]);
    return r;
  }

  sd_bus* bus_;
  bool ready_ = false;
};

class SleepWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This comes before the check of logind, which cannot be ready without a daemon; a machine
    // lacking dbus-daemon skips the tests instead of failing them.
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(logind.ready());
  }

  // Runs the stand-in logind and the window's loop until the condition holds, within a deadline.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      // Both sides run on this thread in turn: first the bus calls are answered, then the window
      // gets its messages, and then the condition is checked.
      logind.Process();
      loop.Pump();
      if (done()) return true;
      logind.Wait();
    }
    return false;
  }

  // The order of these members matters. The bus needs the folder and logind needs the address, and
  // on the way out the window goes first and the folder last.
  lindro::test::TempDir temp;
  PrivateBus bus{temp.path()};
  FakeLogind logind{bus.address()};
  platform::msgwin::ManualLoop loop;
  std::vector<platform::msgwin::WParam> power;
  bool lockHeldAtSuspend = false;
  platform::msgwin::MessageWindow window{loop, [this](platform::msgwin::MessageId message, platform::msgwin::WParam wparam, auto) {
                                           if (message != kPowerMessage) return 0;
                                           power.push_back(wparam);
                                           // Sampled while the message is being handled; by the
                                           // time RunUntil returns, the watcher may have let the
                                           // lock go.
                                           if (wparam == kPowerSuspend) lockHeldAtSuspend = logind.LockHeld();
                                           return 1;
                                         }};
};

TEST_F(SleepWatcherTest, ClosesBeforeSleepUnderADelayLockAndRescansAfterWakeUp) {
  auto watcher = StartSleepWatcher(window.id(), bus.address());
  ASSERT_TRUE(watcher);
  // The watcher must hold its lock before sleep is announced, or lockHeldAtSuspend would have
  // nothing to show.
  ASSERT_TRUE(RunUntil([&] { return logind.locks.size() == 1; }));
  EXPECT_EQ(logind.requests.front(), "sleep LindroU Closing the telephone adapter delay");
  EXPECT_TRUE(logind.LockHeld());

  logind.EmitPrepareForSleep(true);
  ASSERT_TRUE(RunUntil([&] { return power.size() == 1; }));
  EXPECT_EQ(power[0], kPowerSuspend);
  // The window handled the suspend while the system still waited, and only then was the lock let go.
  EXPECT_TRUE(lockHeldAtSuspend);
  EXPECT_TRUE(RunUntil([&] { return !logind.LockHeld(); }));

  logind.EmitPrepareForSleep(false);
  // The resume message and the new lock may arrive in either order, so both are awaited. LockHeld
  // then speaks of the second lock.
  ASSERT_TRUE(RunUntil([&] { return power.size() == 2 && logind.locks.size() == 2; }));
  EXPECT_EQ(power[1], kPowerResume);
  EXPECT_TRUE(logind.LockHeld());  // taken again for the next sleep

  // The watcher lets its lock go when it stops.
  watcher.reset();
  EXPECT_TRUE(RunUntil([&] { return !logind.LockHeld(); }));
}

TEST_F(SleepWatcherTest, IgnoresTheSignalFromAnyoneButLogind) {
  auto watcher = StartSleepWatcher(window.id(), bus.address());
  ASSERT_TRUE(watcher);
  ASSERT_TRUE(RunUntil([&] { return logind.locks.size() == 1; }));

  sd_bus* other = Connect(bus.address());
  ASSERT_NE(other, nullptr);
  sd_bus_emit_signal(other, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1);
  // A round trip makes sure the daemon has dealt with the forged signal before logind speaks.
  sd_bus_message* reply = nullptr;
  sd_bus_call_method(other, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, &reply, "");
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(other);

  // The true signal says false where the forged one said true. Had the forged one been accepted,
  // kPowerSuspend would stand first in the list.
  logind.EmitPrepareForSleep(false);
  ASSERT_TRUE(RunUntil([&] { return !power.empty(); }));
  EXPECT_EQ(power, std::vector<platform::msgwin::WParam>{kPowerResume});
}

TEST_F(SleepWatcherTest, NoBusMeansNoWatcher) {
  EXPECT_EQ(StartSleepWatcher(window.id(), "unix:path=" + (temp.path() / "none").string()), nullptr);
}

TEST_F(SleepWatcherTest, WorksWithoutADelayLock) {
  logind.refuseLocks = true;
  auto watcher = StartSleepWatcher(window.id(), bus.address());
  ASSERT_TRUE(watcher);
  // Waits for the request and not for a lock, since a refused call grants none.
  ASSERT_TRUE(RunUntil([&] { return logind.requests.size() == 1; }));
  logind.EmitPrepareForSleep(true);
  ASSERT_TRUE(RunUntil([&] { return !power.empty(); }));
  // The refusal costs the delay but not the message: the window still hears of the sleep.
  EXPECT_EQ(power, std::vector<platform::msgwin::WParam>{kPowerSuspend});
}

}  // namespace
