#pragma once
#include <string>

namespace duvoz::detail {

// The system's description of an error number (thread-safe strerror).
std::string ErrorText(int code);

}  // namespace duvoz::detail
