#include "area_location.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "area_data.h"
#include "platform/paths/file_io.h"

#define AREA_EXPORT __attribute__((visibility("default")))

namespace {

// The data of the last path asked for; a failed read is remembered too, so that a missing file
// is not searched for on every call.
struct LoadedData {
  std::string path;
  std::shared_ptr<const arealocation::AreaData> data;
};

std::mutex loadMutex;
LoadedData* loaded = nullptr;

std::shared_ptr<const arealocation::AreaData> DataFor(const char* path) {
  std::lock_guard<std::mutex> lock(loadMutex);
  if (!loaded) loaded = new LoadedData();  // kept until the process ends
  if (loaded->data && loaded->path == path) return loaded->data;
  if (!loaded->data && !loaded->path.empty() && loaded->path == path) return nullptr;
  loaded->path = path;
  loaded->data.reset();
  if (std::string bytes; platform::paths::ReadRegularFile(path, SIZE_MAX, bytes)) {
    if (auto parsed = arealocation::AreaData::Parse(std::move(bytes)))
      loaded->data = std::make_shared<const arealocation::AreaData>(std::move(*parsed));
  }
  return loaded->data;
}

bool AllDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int32_t Answer(const arealocation::Match& match, char* answer) {
  const size_t n = std::min(match.text.size(), arealocation::kMaxTextBytes);
  std::memcpy(answer, match.text.data(), n);
  answer[n] = '\0';
  return match.rangeOnly ? AREA_RANGE_ONLY : AREA_FOUND;
}

}  // namespace

extern "C" AREA_EXPORT int32_t QueryVersion(void) { return static_cast<int32_t>(arealocation::kFormatVersion); }

extern "C" AREA_EXPORT int32_t QueryNumArea(const char* number, char* answer, const char* dataFile) {
  if (!number || !answer || !dataFile) return AREA_BAD_ARGUMENT;
  // No number has this many digits; a longer text is not cut to a prefix that might be found.
  constexpr size_t kLongestNumber = 32;
  const size_t length = strnlen(number, kLongestNumber + 1);
  if (length > kLongestNumber) return AREA_NOT_NUMBER;
  std::string digits(number, length);
  bool international = false;
  if (digits.compare(0, 1, "+") == 0) {
    digits.erase(0, 1);
    international = true;
  } else if (digits.compare(0, 2, "00") == 0) {
    digits.erase(0, 2);
    international = true;
  }
  if (digits.empty() || !AllDigits(digits)) return AREA_NOT_NUMBER;
  if (international) {
    if (digits.compare(0, 2, "86") != 0) return AREA_UNKNOWN;
    digits.erase(0, 2);
    // After the country code a fixed-line number has no trunk "0"; some write it all the same.
    if (!(digits.size() == 11 && digits[0] == '1') && digits.compare(0, 1, "0") != 0) digits.insert(0, "0");
  }

  auto data = DataFor(dataFile);
  if (!data) return AREA_NO_DATA;
  std::optional<arealocation::Match> match;
  if (digits.size() >= 3 && digits[0] == '0' && digits[1] != '0')
    match = data->FindArea(std::string_view(digits).substr(1));
  else if (digits.size() == 11 && digits[0] == '1')
    match = data->FindMobile(digits);
  if (!match) return AREA_UNKNOWN;
  return Answer(*match, answer);
}
