/*
 * Turns single argument values into trace text; strings and characters are wrapped in quotes as
 * they are, without escaping.
 */
#include "logic/harness/call_trace.h"

namespace Logic::Testing {

std::string TraceArg(int32_t value) { return std::to_string(value); }
std::string TraceArg(bool value) { return value ? "true" : "false"; }
std::string TraceArg(const std::string& value) { return "\"" + value + "\""; }
std::string TraceArg(char value) { return std::string("'") + value + "'"; }

}  // namespace Logic::Testing
