/*
 * Finds where a number may begin in captured text.
 */
#include "platform/textcapture/text_capture.h"

namespace platform::textcapture {

int32_t FirstNumberPosition(const std::wstring& text) {
  const size_t at = text.find_first_of(L"0123456789+");
  // An index too large for int32_t also gives -1; "ab+1" gives 2.
  return at == std::wstring::npos || at > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int32_t>(at);
}

}  // namespace platform::textcapture
