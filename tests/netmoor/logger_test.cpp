/*
 * Runs the logger on temporary folders and compares the exact bytes it leaves in socket.log and
 * its .bak copy. Most tests pass in a fixed clock so that whole lines, timestamp included, can be
 * written out as expected text. Where a debug window matters, a FakeHost takes its place and keeps
 * the copies, which carry the message without the timestamp. The later tests turn to the limits:
 * rotation by size, a blocked backup name, several writers at once, and a window that causes more
 * logging while it receives a copy.
 */
#include "clientapi/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "support/test_support.h"
#include "tests/netmoor/fake_host.h"

using namespace netmoor;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

// tm counts years from 1900 and months from 0, so this is 2024-01-05 09:03:07.
std::tm FixedTime() {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 5;
  tm.tm_hour = 9;
  tm.tm_min = 3;
  tm.tm_sec = 7;
  return tm;
}

// A tail without \r\n is kept but marked, so a torn last line fails the comparison: "a\r\nb" gives
// "a" and "b<unterminated>".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<unterminated>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace

TEST(Logger, WritesTimestampedLinesOnlyOnceAPathIsSet) {
  TempDir dir;
  auto window = std::make_shared<FakeHost>();
  Logger logger(FixedTime);
  logger.setDebugWindow(window);
  logger.log("Connecting %s:%d", "10.0.0.1", 2345);  // no path yet: nothing at all
  EXPECT_TRUE(window->messages().empty());

  logger.setFilePath(dir / "socket.log");
  logger.log("Connecting %s:%d", "10.0.0.1", 2345);
  logger.log("%s", "");  // an empty message is still a line
  const char* empty = "";
  logger.log(empty, 0);  // an empty format is nothing
  EXPECT_EQ(ReadFileBytes(dir / "socket.log"),
            "2024-01-05 09:03:07 : Connecting 10.0.0.1:2345\r\n"
            "2024-01-05 09:03:07 : \r\n");
  auto sent = window->messages();
  // Four calls gave two copies: the one before a path was set and the one with an empty format
  // reached neither the file nor the window.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].sent);
  EXPECT_EQ(sent[0].message, WM_NET_EVENT);
  EXPECT_EQ(sent[0].wparam, event::kLogLine);
  EXPECT_EQ(sent[0].text, L"Connecting 10.0.0.1:2345");

  logger.setDebugWindow(nullptr);
  logger.log("quiet");
  EXPECT_EQ(window->messages().size(), 2u);
}

TEST(Logger, UsesTheSystemLocalTimeByDefault) {
  TempDir dir;
  Logger logger;
  logger.setFilePath(dir / "socket.log");
  logger.log("Initializing socket.");
  EXPECT_TRUE(std::regex_match(ReadFileBytes(dir / "socket.log"),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d : Initializing socket\.\r\n)")));
}

TEST(Logger, AnsiTextBecomesUtf8InTheFile) {
  TempDir dir;
  Logger logger(FixedTime);
  logger.setFilePath(dir / "socket.log");
  // E9 is U+00E9 in code page 1252, which UTF-8 writes as C3 A9. The test sets no code page
  // itself, so it relies on the process using 1252.
  logger.log("Latestversion is %s", "caf\xe9");  // 1252 bytes
  EXPECT_EQ(ReadFileBytes(dir / "socket.log"), "2024-01-05 09:03:07 : Latestversion is caf\xc3\xa9\r\n");
}

TEST(Logger, RotatesAtTwoMebibytesKeepingOneBackup) {
  struct Case {
    std::size_t size;
    // The size is judged before the new line is added: a file one byte short of the limit still
    // takes the whole line, and exactly the limit already rotates.
    bool rotates;
  } cases[] = {{Logger::kRotateSize - 1, false}, {Logger::kRotateSize, true}, {Logger::kRotateSize + 10, true}};
  for (const auto& c : cases) {
    TempDir dir;
    Logger logger(FixedTime);
    logger.setFilePath(dir / "socket.log");
    std::string old(c.size, 'o');
    // Written after setFilePath, so the logger has to look at the file's size when it logs, not
    // when it gets the path.
    WriteFileBytes(dir / "socket.log", old);
    WriteFileBytes(dir / "socket.log.bak", "older copy");
    logger.log("next");
    const std::string line = "2024-01-05 09:03:07 : next\r\n";
    if (c.rotates) {
      EXPECT_EQ(ReadFileBytes(dir / "socket.log"), line);
      EXPECT_EQ(ReadFileBytes(dir / "socket.log.bak"), old);
    } else {
      EXPECT_EQ(ReadFileBytes(dir / "socket.log"), old + line);
      EXPECT_EQ(ReadFileBytes(dir / "socket.log.bak"), "older copy");
    }
  }
}

// What stands at the backup's name and cannot take the full log (a folder, a FIFO) is left as it is,
// and the log begins again all the same: it never grows past its size.
TEST(Logger, WhatBlocksTheBackupsNameNeverLetsTheLogGrow) {
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "a folder" : "a FIFO");
    TempDir dir;
    Logger logger(FixedTime);
    logger.setFilePath(dir / "socket.log");
    WriteFileBytes(dir / "socket.log", std::string(Logger::kRotateSize, 'o'));
    if (folder) {
      std::filesystem::create_directory(dir / "socket.log.bak");
      WriteFileBytes(dir / "socket.log.bak" / "kept", "kept");
    } else {
      // Opening a FIFO for writing blocks until someone reads it, so a logger that tried to copy
      // into it would hang here.
      ASSERT_EQ(::mkfifo((dir / "socket.log.bak").c_str(), 0600), 0);
    }
    logger.log("next");
    logger.log("after");
    // Both lines are there, so the old content was dropped once and the second call appended as
    // usual.
    EXPECT_EQ(ReadFileBytes(dir / "socket.log"), "2024-01-05 09:03:07 : next\r\n2024-01-05 09:03:07 : after\r\n");
    if (folder) {
      EXPECT_EQ(ReadFileBytes(dir / "socket.log.bak" / "kept"), "kept");
    } else {
      EXPECT_TRUE(std::filesystem::is_fifo(dir / "socket.log.bak"));
    }
  }
}

TEST(Logger, FourThreadsWriteWholeLines) {
  TempDir dir;
  Logger logger(FixedTime);
  logger.setFilePath(dir / "socket.log");
  constexpr int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i)
        logger.log("thread %d line %d %s", t, i, std::string(50 + i % 30, 'a' + t).c_str());
    });
  for (auto& th : threads) th.join();

  auto lines = Lines(ReadFileBytes(dir / "socket.log"));
  ASSERT_EQ(lines.size(), 4u * kLines);
  std::regex shape(R"(2024-01-05 09:03:07 : thread (\d) line (\d+) ([a-d]+))");
  std::vector<int> next(4, 0);
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    int t = std::stoi(m[1]), i = std::stoi(m[2]);
    EXPECT_EQ(i, next[t]++);  // each thread's lines in its own order
    EXPECT_EQ(m[3].str(), std::string(50 + i % 30, 'a' + t));
  }
}

// The copy to the debug window is sent with the logger's lock released: the window's thread may
// log while it handles the copy.
TEST(Logger, DebugCopyIsSentWithoutHoldingTheLock) {
  TempDir dir;
  Logger logger(FixedTime);
  logger.setFilePath(dir / "socket.log");
  auto window = std::make_shared<FakeHost>();
  std::atomic<bool> inner{false};
  window->onSend = [&](const FakeHost::Message& m) {
    // The inner line is copied to this window too; without this return it would start another
    // inner line, and so on without end.
    if (m.text != L"outer") return;
    auto done = std::async(std::launch::async, [&] {
      logger.log("inner");
      inner = true;
    });
    // Aborts instead of failing, because the destructor of a future from std::async waits for its
    // task, and a deadlocked task would hang the whole run.
    if (done.wait_for(lindro::test::kEventDeadline) != std::future_status::ready) std::abort();  // deadlock
  };
  logger.setDebugWindow(window);
  logger.log("outer");
  EXPECT_TRUE(inner);
  EXPECT_EQ(Lines(ReadFileBytes(dir / "socket.log")).size(), 2u);
}
