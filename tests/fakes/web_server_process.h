#pragma once
// Runs tests/fakes/web_server.py (python's http.server over a folder) as a child process.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lindro::test {

class WebServerProcess {
 public:
  // Serves the files of `root` on a loopback port.
  explicit WebServerProcess(const std::filesystem::path& root);
  ~WebServerProcess();
  WebServerProcess(const WebServerProcess&) = delete;
  WebServerProcess& operator=(const WebServerProcess&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  // The path (with query) of every request received, in order.
  std::vector<std::string> requests();
  // True once `count` requests have arrived.
  bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::string control(const std::string& line);
  std::string readLine();

  pid_t pid_ = -1;
  int toServer_ = -1;
  int fromServer_ = -1;
  std::string buffered_;
  uint16_t port_ = 0;
};

}  // namespace lindro::test
