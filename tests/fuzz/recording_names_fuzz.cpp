// File names of the recordings folders from any bytes: a name taken for a standard name has a real
// date and time and an id from 1, and is exactly the standard name of that time and id.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/datetime.h"
#include "media/records/recording.h"
#include "platform/codepage/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::optional<StandardFileName> standard = ParseStandardFileName(name);
  if (!standard) return 0;
  const DateTimeInfo& t = standard->time;
  if (standard->id == 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59 || t.weekday < 1 || t.weekday > 7)
    std::abort();
  Recording recording;
  recording.time = t;
  recording.id = standard->id;
  if (platform::codepage::ToNarrow(recording.GetStandardFileName(), platform::codepage::kUtf8) != name) std::abort();
  return 0;
}
