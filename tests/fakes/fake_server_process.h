#pragma once
// Runs tests/fakes/fake_server.py as a child process and talks to it over its control lines.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "fakes/script_server_process.h"
#include "support/test_support.h"

namespace lindro::test {

class FakeServerProcess {
 public:
  // Starts the server; `log` (optional) receives every datagram it gets, one hex line each.
  explicit FakeServerProcess(const std::filesystem::path& log = {});
  FakeServerProcess(const FakeServerProcess&) = delete;
  FakeServerProcess& operator=(const FakeServerProcess&) = delete;

  uint16_t port() const { return process_.port(); }

  // Sends one control line and returns the server's answer (the first line).
  std::string control(const std::string& line);
  // True once `count` datagrams of `command` have arrived (-1: any command).
  bool waitFor(int command, int count, std::chrono::milliseconds timeout = kEventDeadline);
  int count(int command);
  // Every datagram the server received, and every one it sent, in order.
  std::vector<std::vector<uint8_t>> received();
  std::vector<std::vector<uint8_t>> sentByServer();
  // The source port of the last datagram listed by received().
  uint16_t lastSourcePort() const { return lastSourcePort_; }
  // Received datagrams with the given command.
  std::vector<std::vector<uint8_t>> receivedWith(uint16_t command);
  // The message ids the client last reported as held (its last 0x2007 request).
  std::vector<uint32_t> heldMessageIds();
  // The account's password as the server now knows it (bytes).
  std::string password(uint64_t account);

 private:
  std::vector<std::vector<uint8_t>> dump(const std::string& what);

  ScriptServerProcess process_;
  uint16_t lastSourcePort_ = 0;
};

}  // namespace lindro::test
