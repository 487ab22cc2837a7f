#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Logic::Testing {

// One readable line per call, in the order the calls happened, shared by the fakes of a test so
// that the observer's slots and the device's commands form one timeline.
class CallTrace {
 public:
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  const std::vector<std::string>& Lines() const { return lines_; }
  // The lines so far, forgotten afterwards.
  std::vector<std::string> Take() { return std::exchange(lines_, {}); }
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

// Argument formatting for trace lines: numbers as they are, bools as true/false, text quoted.
std::string TraceArg(int32_t value);
std::string TraceArg(bool value);
std::string TraceArg(const std::string& value);
std::string TraceArg(char value);

template <class... Args>
std::string TraceLine(const std::string& name, const Args&... args) {
  std::string line = name + "(";
  bool first = true;
  ((line += (first ? "" : ", ") + TraceArg(args), first = false), ...);
  return line + ")";
}

}  // namespace Logic::Testing
