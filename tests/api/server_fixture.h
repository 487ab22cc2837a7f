#pragma once
// A fixture that runs the program's stand-in (dde_test_server) as a separate process in private
// folders and reads what it reports.
#include <sys/types.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/runtime/unique_fd.h"
#include "support/test_support.h"

namespace lindro::test {

class ServerFixture : public ::testing::Test {
 protected:
  ServerFixture();
  ~ServerFixture() override;

  // Starts the stand-in and waits for it to serve. Its pid.
  pid_t StartServer();
  // Kills it without warning, as a crash would, and waits for its end.
  void KillServer(pid_t pid);

  // The next report of any stand-in; "" when none comes within 5 seconds.
  std::string NextReport();
  // Reads reports up to the first that starts with `prefix`; "" when none comes in time.
  std::string WaitForReport(std::string_view prefix);
  // The reports that have arrived so far, without waiting.
  std::vector<std::string> ArrivedReports();

  // The files in the private temporary folder.
  std::vector<std::string> TempFiles() const;

  static std::string ServerProgram();

  IsolatedFolders folders_;

 private:
  void ReadReports();

  // Reports are read as they come, so that the stand-in never waits for a full queue.
  platform::runtime::UniqueFd log_;
  platform::runtime::UniqueFd stopReading_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> reports_;
  ScopedEnv logVariable_;
  ScopedEnv programVariable_;
  std::vector<pid_t> servers_;
};

// Hex of bytes, as the stand-in reports file contents.
std::string Hex(std::string_view bytes);

}  // namespace lindro::test
