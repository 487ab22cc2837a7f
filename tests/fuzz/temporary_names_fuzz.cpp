// Names in the data folder from any bytes: a name taken for a writer's temporary file names a real
// process id and has the writers' form, ".<name>.new-<pid>-<n>" or "-b<n>"; a name taken for a
// save's temporary file is "<name>.saving", and no name is both.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/paths/data_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool saving = platform::paths::IsInterruptedSaveName(name);
  if (saving && (name.size() <= 7 || name.substr(name.size() - 7) != ".saving")) std::abort();
  const std::optional<pid_t> pid = platform::paths::TemporaryFileProcess(name);
  if (!pid) return 0;
  if (saving) std::abort();
  const std::string mark = ".new-" + std::to_string(*pid) + "-";
  const size_t at = name.rfind(".new-");
  if (*pid <= 0 || name.size() < 2 || name[0] != '.' || at == std::string_view::npos || at < 2) std::abort();
  const std::string_view tail = name.substr(name.find('-', at + 5) + 1);
  if (tail.empty() || (tail[0] == 'b' && tail.size() == 1) || name.back() < '0' || name.back() > '9') std::abort();
  return 0;
}
