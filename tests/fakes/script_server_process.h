#pragma once
// A python3 script server run as a child process: it prints "PORT <n>" first, then answers one
// control line per request on its standard input, and leaves on "quit" or at the end of input.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lindro::test {

class ScriptServerProcess {
 public:
  // argv[0] is the interpreter; `what` names the server in error messages.
  ScriptServerProcess(std::vector<std::string> argv, std::string what);
  ~ScriptServerProcess();
  ScriptServerProcess(const ScriptServerProcess&) = delete;
  ScriptServerProcess& operator=(const ScriptServerProcess&) = delete;

  uint16_t port() const { return port_; }
  // Sends one control line and returns the first line of the answer.
  std::string control(const std::string& line);
  // The next line of the answer.
  std::string readLine();

 private:
  std::string what_;
  pid_t pid_ = -1;
  int toServer_ = -1;
  int fromServer_ = -1;
  std::string buffered_;
  uint16_t port_ = 0;
};

}  // namespace lindro::test
