#pragma once
// The simulator's control socket: a Unix stream socket in the runtime folder, served one client
// at a time by a thread of its own. Only processes of the same user are served.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "unix_listener.h"

namespace phonesim {

class ControlServer {
 public:
  // The answer to one command (its words).
  using Handler = std::function<std::string(const std::vector<std::string>& words)>;

  // Binds the socket (a socket file nobody listens on any more is replaced; one that a live
  // simulator serves makes this throw std::system_error) and starts serving.
  ControlServer(std::filesystem::path path, Handler handler);
  // Stops serving, joins the thread and removes the socket file.
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  const std::filesystem::path& path() const { return listener_.path(); }

 private:
  void Run();
  void Serve(int client);

  UnixListener listener_;
  Handler handler_;
  std::thread thread_;
};

}  // namespace phonesim
