/*
 * Runs the library as a host would, from a configuration file to a live connection. Each test
 * writes a FuncCfg.ini with the fake server's port into an isolated data folder, configures a
 * Runtime from it and only then connects. The results are read from outside: host events, listener
 * calls, the files written and the number of threads in the process.
 */
#include "clientapi/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/fake_server_process.h"
#include "support/test_support.h"
#include "tests/netmoor/fake_host.h"
#include "tests/netmoor/session_fakes.h"

using namespace netmoor;
using lindro::test::FakeServerProcess;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::WriteFileBytes;

// The whole library against the fake server: configured from the host's files, connected, and
// every thread gone once it is destroyed.
TEST(Library, ConnectsFromItsSettingsAndJoinsEveryThreadWhenDestroyed) {
  IsolatedFolders isolated;
  std::filesystem::create_directories(isolated.data());
  FakeServerProcess server;
  auto config = isolated.data() / "FuncCfg.ini";
  WriteFileBytes(config,
                 "[Functions]\r\nServerIPAddress=127.0.0.1\r\nServerPort=" + std::to_string(server.port()) + "\r\n");
  auto host = std::make_shared<FakeHost>();
  RecordingListener listener;
  // Counted once the server process, host and listener exist, so threads that came with them are
  // already in the figure.
  const std::size_t before = lindro::test::ProcessThreadCount();
  {
    // The inner block destroys the Runtime before the last checks, while the listener and the host
    // outside it still exist.
    Runtime runtime(std::make_unique<FakeClock>(), 5);
    Folders folders = FindFolders();
    ServerSettings settings = runtime.configure(host, config, folders);
    EXPECT_EQ(settings.port, server.port());
    // Set before startConnect, or the result could arrive with nobody there to record it.
    runtime.session().setListener(&listener);
    runtime.logger().log("Initializing socket.");
    ASSERT_TRUE(runtime.session().startConnect(21));
    ASSERT_TRUE(listener.waitFor("connect 0"));
    EXPECT_GT(lindro::test::ProcessThreadCount(), before);
    EXPECT_NE(ReadFileBytes(isolated.data() / "socket.log").find("Initializing socket."), std::string::npos);
  }
  EXPECT_EQ(lindro::test::ProcessThreadCount(), before);
  EXPECT_NE(ReadFileBytes(isolated.data() / "socket.log").find("Disconnected from server"), std::string::npos);
}

// The commands wired to the session: results reach the host window, and the shared files go into
// the per-user data folder and the configuration file the host named.
TEST(Library, CommandsReachTheHostAndTheSharedFiles) {
  IsolatedFolders isolated;
  std::filesystem::create_directories(isolated.data());
  FakeServerProcess server;
  ASSERT_EQ(server.control("smcinfo 1 2 3 4 " + std::string("740a317c41")), "OK");  // "t\n1|A"
  auto config = isolated.data() / "FuncCfg.ini";
  WriteFileBytes(config,
                 "[Functions]\r\nServerIPAddress=127.0.0.1\r\nServerPort=" + std::to_string(server.port()) + "\r\n");
  auto host = std::make_shared<FakeHost>();
  Runtime runtime(std::make_unique<FakeClock>(), 5);
  runtime.configure(host, config, FindFolders());
  ASSERT_TRUE(runtime.session().startConnect(21));
  // The calls return before the server has answered, so each step waits for its event before the
  // next builds on it.
  ASSERT_TRUE(host->waitForEvents(event::kConnection, 1));
  ASSERT_TRUE(runtime.commands().login(10001, L"secret", 0));
  ASSERT_TRUE(host->waitForEvents(event::kSmcSession, 1));
  // The file is read as soon as the event is seen, so the key has to be written before the host is
  // told.
  EXPECT_NE(ReadFileBytes(isolated.data() / "smgpc.ini").find("CpShareKey=KEY-1234"), std::string::npos);
  ASSERT_TRUE(runtime.commands().getSmcInfo());
  ASSERT_TRUE(host->waitForEvents(event::kSmcInfo, 1));
  EXPECT_NE(ReadFileBytes(config).find("SmsSerType1=A"), std::string::npos);
}
