#pragma once
// The client side of the simulator's control socket (see control_protocol.h).
#include <chrono>
#include <filesystem>
#include <string>

namespace phonesim {

struct ControlAnswer {
  bool ok = false;
  // After "ok": the lines that follow it; after "error: ": the reason.
  std::string text;
};

// Sends one command line to the running simulator and waits for its answer. Throws
// std::system_error when no simulator listens (or the runtime folder cannot be used) and
// std::runtime_error when the answer does not come in time or makes no sense.
ControlAnswer SendControlLine(const std::string& line, std::chrono::milliseconds timeout = std::chrono::minutes(11));

// The same for another simulator's control socket; `what` names it in error messages.
ControlAnswer SendControlLine(const std::filesystem::path& socketPath, const std::string& what, const std::string& line,
                              std::chrono::milliseconds timeout = std::chrono::minutes(11));

}  // namespace phonesim
