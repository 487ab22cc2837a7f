#include "errtext.h"

#include <string.h>

namespace duvoz::detail {

std::string ErrorText(int code) {
  char buffer[256];
  // The GNU strerror_r returns either buffer or a static text.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text ? text : "";
}

}  // namespace duvoz::detail
