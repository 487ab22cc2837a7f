#pragma once
// The library's process-wide objects, wired together: the log, the socket, the session, the
// server's commands, the listener that turns their results into host messages, and the web jobs. One
// instance lives from the first use to the unloading of the library; destroying it stops and
// joins every thread first.
#include <filesystem>
#include <memory>

#include "clientapi/clock.h"
#include "clientapi/host_notifier.h"
#include "clientapi/logger.h"
#include "clientapi/server_commands.h"
#include "clientapi/settings.h"
#include "clientapi/shared_files.h"
#include "clientapi/udp_session.h"
#include "clientapi/usb_listener.h"
#include "clientapi/usb_socket.h"
#include "clientapi/web_jobs.h"

namespace netmoor {

class Runtime {
 public:
  // A steady clock and a random seed unless given (tests give their own).
  explicit Runtime(std::unique_ptr<Clock> clock = nullptr, std::optional<uint64_t> seed = std::nullopt);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // What the host's initialisation sets for the rest of the load: its window, the log in the
  // per-user folder, the server from its function-configuration file, and where the shared files
  // go (the program folder of `folders`, and that configuration file). Loaded into one of our
  // programs the library converts with the program's ANSI code page; in any other host the
  // configuration's AnsiCodePage, when set, becomes the library's.
  ServerSettings configure(std::shared_ptr<HostNotifier> host, const std::filesystem::path& configuration,
                           const Folders& folders);

  // Stops for good: releases any send waiting on a host window, ends the web jobs' transfers,
  // disconnects, joins every thread. Safe more than once.
  void stop();
  bool stopped() const { return session_.stopping(); }

  Logger& logger() { return logger_; }
  UDPSession& session() { return session_; }
  Socket& socket() { return socket_; }
  ServerCommands& commands() { return commands_; }
  SharedFiles& files() { return files_; }
  WebJobs& jobs() { return jobs_; }
  const ServerSettings& server() const { return server_; }
  const Folders& folders() const { return folders_; }
  const std::filesystem::path& configuration() const { return configuration_; }

 private:
  std::unique_ptr<Clock> clock_;
  Logger logger_;
  USBSocket socket_;
  UDPSession session_;
  SharedFiles files_;
  USBListener listener_;
  ServerCommands commands_;
  WebJobs jobs_;
  Folders folders_;
  ServerSettings server_;
  std::filesystem::path configuration_;
};

}  // namespace netmoor
