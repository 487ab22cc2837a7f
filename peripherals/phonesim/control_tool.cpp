/*
 * Takes a simulator tool from its arguments to its exit status. Help comes first, then the tool's
 * own commands, and what those leave is joined into one line for the simulator. Exceptions from
 * these later steps are printed and become kToolFailed.
 */
#include "control_tool.h"

#include <exception>
#include <iostream>

#include "control_client.h"
#include "control_protocol.h"

namespace phonesim {

int SendToSimulator(const ControlTool& tool, const std::string& line, const std::string& where) {
  const ControlAnswer answer = SendControlLine(tool.socket(), tool.what, line);
  if (!answer.ok) {
    std::cerr << tool.name << ": " << where << answer.text << "\n";
    return kToolRefused;
  }
  std::cout << answer.text << std::flush;
  return kToolDone;
}

int WrongUse(const ControlTool& tool) {
  std::cerr << tool.usage;
  return kToolFailed;
}

int RunControlTool(const ControlTool& tool, int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) return WrongUse(tool);
  // "help" counts only when it stands alone; with more words it goes on as a command.
  if (words[0] == "--help" || words[0] == "-h" || (words[0] == "help" && words.size() == 1)) {
    std::cout << tool.usage << "\n" << tool.help;
    return kToolDone;
  }
  try {
    if (tool.local) {
      if (const std::optional<int> status = tool.local(words)) return *status;
    }
    // A command is one line.
    for (const std::string& word : words) {
      if (word.find_first_of("\r\n") != std::string::npos) {
        std::cerr << tool.name << ": an argument may not hold a line break\n";
        return kToolFailed;
      }
    }
    // Runs before the joining, since it may change the words and they are quoted only afterwards.
    if (tool.prepare) tool.prepare(words);
    return SendToSimulator(tool, JoinCommandLine(words));
  } catch (const std::exception& e) {
    std::cerr << tool.name << ": " << e.what() << "\n";
    return kToolFailed;
  }
}

}  // namespace phonesim
