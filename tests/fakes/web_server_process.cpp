/*
 * Runs a Python web server over a folder and asks it, through ScriptServerProcess control lines,
 * which requests it has had.
 */
#include "fakes/web_server_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace lindro::test {

WebServerProcess::WebServerProcess(const std::filesystem::path& root)
    : process_({Python3(), "-S", "-u", (SourceDir() / "tests/fakes/web_server.py").string(), "--root", root.string()},
               "web server") {}

std::string WebServerProcess::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<std::string> WebServerProcess::requests() {
  std::vector<std::string> out;
  // Reads on through "END", or the next command would get a leftover line as its answer.
  for (std::string line = process_.control("requests"); line != "END"; line = process_.readLine())
    if (line.rfind("R ", 0) == 0) out.push_back(line.substr(2));
  return out;
}

bool WebServerProcess::waitForRequests(int count, std::chrono::milliseconds timeout) {
  // Blocks until the server answers; readLine() throws after 180 seconds of silence, so `timeout`
  // must stay below that.
  return process_.control("wait " + std::to_string(count) + " " + std::to_string(timeout.count())) == "OK";
}

}  // namespace lindro::test
