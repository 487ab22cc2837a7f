// lindro-phonesim: drives the simulated telephone adapter of a running program (or test) through
// its control socket in the runtime folder.
//
//   lindro-phonesim <command> [<argument>...]     one command, for example: ring 5551234 Alice 3
//   lindro-phonesim play <scenario>|-             the commands of a file (or standard input), one a
//                                                 line; "wait <ms>" lets time pass, lines starting
//                                                 with "#" are comments; "pause <ms>" is kept here:
//                                                 the tool sleeps that long in real time (the
//                                                 program's own clock is real while the adapter's
//                                                 may be manual); so is "pace <n>": from then on
//                                                 each wait is sent once the real time since has
//                                                 come to the waits' total / n (n 1 to 1000, 0
//                                                 stops; a pause starts the count over), so that a
//                                                 manual clock keeps pace with a program whose
//                                                 clock runs n times fast, never ahead of it (a
//                                                 wait sent late does not hurry the ones after
//                                                 it: each takes its own real time);
//                                                 "until <step> <most> <line>" moves the clock
//                                                 <step> ms at a time (paced as a wait) until the
//                                                 simulator's state holds <line>, at most <most>
//                                                 ms, else it is refused; with step 0 the clock
//                                                 stands and <most> is real time;
//                                                 "mark <word>" prints "mark <word> <n>", n the
//                                                 lines refused since the mark before, so that a
//                                                 driver feeding standard input step by step
//                                                 knows a step's answers have all come;
//                                                 "on-refusal skip": a refused line no longer ends
//                                                 the play, the lines up to the next mark are
//                                                 skipped instead (the status is then 1 when any
//                                                 line was refused)
//   lindro-phonesim help                          the simulator's commands (no simulator needed)
//
// Exit status: 0 done, 1 the simulator refused a command, 2 no simulator or wrong use.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control_client.h"
#include "control_protocol.h"
#include "control_tool.h"

namespace {

using phonesim::kToolDone;
using phonesim::kToolFailed;

const phonesim::ControlTool& Tool();

// "until <step> <most> <line>": kToolDone once the simulator's state holds the line, kToolRefused
// when it did not come, kToolFailed for a wrong line.
int Until(const std::string& arguments, const std::string& where, const std::function<void(long)>& paceWait) {
  std::istringstream in(arguments);
  long step = -1;
  long most = -1;
  in >> step >> most;
  std::string wanted;
  std::getline(in >> std::ws, wanted);
  if (in.fail()) wanted.clear();
  if (step < 0 || step > 600000 || most < 0 || most > 3600000 || wanted.empty()) {
    std::cerr << "lindro-phonesim: " << where << "until takes <step ms> <most ms> <state line>\n";
    return kToolFailed;
  }
  const auto holds = [&] {
    const phonesim::ControlAnswer answer = phonesim::SendControlLine(Tool().socket(), Tool().what, "state");
    std::istringstream lines(answer.text);
    std::string line;
    while (std::getline(lines, line))
      if (line == wanted) return true;
    return false;
  };
  const auto realEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(most);
  for (long passed = 0;;) {
    if (holds()) return kToolDone;
    if (step == 0 ? std::chrono::steady_clock::now() >= realEnd : passed >= most) break;
    if (step == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    paceWait(step);
    const int result = phonesim::SendToSimulator(Tool(), "wait " + std::to_string(step), where);
    if (result != kToolDone) return result;
    passed += step;
  }
  std::cerr << "lindro-phonesim: " << where << "\"" << wanted << "\" did not come\n";
  return phonesim::kToolRefused;
}

int Play(const std::string& file) {
  std::ifstream stream;
  std::istream* input = &std::cin;
  if (file != "-") {
    stream.open(file, std::ios::binary);
    if (!stream) {
      std::cerr << "lindro-phonesim: cannot read " << file << "\n";
      return kToolFailed;
    }
    input = &stream;
  }
  std::string line;
  int number = 0;
  // "pace": the waits since `paceStart` come to `paced` ms, to be spread over paced / pace of real time.
  long pace = 0;
  long paced = 0;
  auto paceStart = std::chrono::steady_clock::now();
  // Sleeps until a wait of `ms` is due. One that comes late moves the start on, so that the waits
  // after it keep their spacing: a burst of them would give the program rings closer together
  // than their cadence.
  const auto paceWait = [&](long ms) {
    if (pace <= 0) return;
    paced += ms;
    const auto due = paceStart + std::chrono::microseconds(paced * 1000 / pace);
    std::this_thread::sleep_until(due);
    const auto now = std::chrono::steady_clock::now();
    if (now > due) paceStart += now - due;
  };
  // "on-refusal skip": a refusal skips to the next mark; `refused` counts them since the last mark.
  bool skipRefused = false;
  bool skipping = false;
  bool anyRefused = false;
  int refused = 0;
  while (std::getline(*input, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line.compare(start, 5, "mark ") == 0) {
      std::cout << "mark " << line.substr(start + 5) << " " << refused << "\n" << std::flush;
      refused = 0;
      skipping = false;
      continue;
    }
    if (skipping) continue;
    if (line.compare(start, 11, "on-refusal ") == 0) {
      const std::string value = line.substr(start + 11);
      if (value != "skip" && value != "stop") {
        std::cerr << "lindro-phonesim: " << file << ":" << number << ": on-refusal takes skip or stop\n";
        return kToolFailed;
      }
      skipRefused = value == "skip";
      continue;
    }
    if (line.compare(start, 6, "pause ") == 0) {
      const std::string value = line.substr(start + 6);
      char* end = nullptr;
      const long ms = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || ms < 0 || ms > 600000) {
        std::cerr << "lindro-phonesim: " << file << ":" << number << ": pause takes 0 to 600000 ms\n";
        return kToolFailed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      paceStart = std::chrono::steady_clock::now();
      paced = 0;
      continue;
    }
    if (line.compare(start, 5, "pace ") == 0) {
      const std::string value = line.substr(start + 5);
      char* end = nullptr;
      pace = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || pace < 0 || pace > 1000) {
        std::cerr << "lindro-phonesim: " << file << ":" << number << ": pace takes 0 to 1000\n";
        return kToolFailed;
      }
      paceStart = std::chrono::steady_clock::now();
      paced = 0;
      continue;
    }
    const std::string where = file + ":" + std::to_string(number) + ": ";
    int result = kToolDone;
    if (line.compare(start, 6, "until ") == 0) {
      result = Until(line.substr(start + 6), where, paceWait);
    } else {
      // A paced wait moves the adapter's clock once the real time for it has passed: never ahead.
      const std::optional<std::vector<std::string>> words = phonesim::SplitCommandLine(line);
      if (words && words->size() == 2 && (*words)[0] == "wait") paceWait(std::strtol((*words)[1].c_str(), nullptr, 10));
      result = phonesim::SendToSimulator(Tool(), line, where);
    }
    if (result == phonesim::kToolRefused && skipRefused) {
      ++refused;
      anyRefused = true;
      skipping = true;
      continue;
    }
    if (result != kToolDone) return result;
  }
  return anyRefused ? phonesim::kToolRefused : kToolDone;
}

const phonesim::ControlTool& Tool() {
  static const phonesim::ControlTool tool{
      .name = "lindro-phonesim",
      .usage =
          "usage: lindro-phonesim <command> [<argument>...]\n"
          "       lindro-phonesim play <scenario file>|-\n"
          "       lindro-phonesim help\n",
      .help = phonesim::ControlHelp(),
      .socket = phonesim::ControlSocketPath,
      .what = "the simulated adapter",
      .local = [](const std::vector<std::string>& words) -> std::optional<int> {
        if (words[0] != "play") return std::nullopt;
        return words.size() == 2 ? Play(words[1]) : phonesim::WrongUse(Tool());
      },
      // The simulator runs elsewhere: a voice file is named to it from here.
      .prepare =
          [](std::vector<std::string>& words) {
            if (words[0] == "voice" && words.size() == 2 && words[1] != "tone")
              words[1] = std::filesystem::absolute(words[1]).string();
          },
  };
  return tool;
}

}  // namespace

int main(int argc, char** argv) { return phonesim::RunControlTool(Tool(), argc, argv); }
