#pragma once
// The command line that the simulators' tools (lindro-phonesim, lindro-smssim) share: usage and
// help, the tool's own commands, and every other command sent as one line to the running
// simulator's control socket, its answer printed.
//
// Exit status: 0 done, 1 the simulator refused the command, 2 no simulator or wrong use.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace phonesim {

constexpr int kToolDone = 0;
constexpr int kToolRefused = 1;
constexpr int kToolFailed = 2;

struct ControlTool {
  // Before every message of the tool: "lindro-phonesim".
  std::string name;
  // The usage lines, each ending in "\n".
  std::string usage;
  // The simulator's commands, shown by "help" and "--help" after the usage.
  std::string help;
  // The simulator's control socket (may throw when the runtime folder cannot be used), and what
  // the simulator is called in messages ("the simulated adapter").
  std::function<std::filesystem::path()> socket;
  std::string what;
  // The tool's own commands: their exit status, or nothing for a command to the simulator. May
  // throw; the message is printed and the tool fails.
  std::function<std::optional<int>(const std::vector<std::string>& words)> local;
  // Changes a command's words before they are sent (a file named relative to here, say).
  std::function<void(std::vector<std::string>& words)> prepare;
};

// The whole of a tool's main.
int RunControlTool(const ControlTool& tool, int argc, char** argv);

// Sends one line to the simulator and prints what it answered: kToolDone, or kToolRefused with
// the reason on standard error after `where`. Throws as SendControlLine does.
int SendToSimulator(const ControlTool& tool, const std::string& line, const std::string& where = {});

// Prints the usage to standard error: kToolFailed.
int WrongUse(const ControlTool& tool);

}  // namespace phonesim
