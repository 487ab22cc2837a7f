#pragma once
// Runs tests/fakes/web_server.py (python's http.server over a folder) as a child process.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "fakes/script_server_process.h"
#include "support/test_support.h"

namespace lindro::test {

class WebServerProcess {
 public:
  // Serves the files of `root` on a loopback port.
  explicit WebServerProcess(const std::filesystem::path& root);
  WebServerProcess(const WebServerProcess&) = delete;
  WebServerProcess& operator=(const WebServerProcess&) = delete;

  uint16_t port() const { return process_.port(); }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  // The path (with query) of every request received, in order.
  std::vector<std::string> requests();
  // True once `count` requests have arrived.
  bool waitForRequests(int count, std::chrono::milliseconds timeout = kEventDeadline);

 private:
  ScriptServerProcess process_;
};

}  // namespace lindro::test
