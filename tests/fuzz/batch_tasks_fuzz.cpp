// Batch-dial task archives from any bytes, in both code pages: no task or target is made from
// nothing, and what is read, written and read again writes the same bytes once more.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_dial_manager.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<BatchDialTaskInfo> Read(const std::string& bytes, int codePage, uint32_t& nextId) {
  return ReadBatchDialBytes(bytes, codePage, nextId);
}

std::string Write(const std::vector<BatchDialTaskInfo>& tasks, int codePage, uint32_t nextId) {
  std::string written = FormatBatchDialArchive(tasks, codePage, nextId);
  Check(!written.empty());
  return written;
}

std::size_t TargetCount(const std::vector<BatchDialTaskInfo>& tasks) {
  std::size_t count = 0;
  for (const auto& task : tasks) count += task.targets.size();
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int codePage : {65001, 0}) {
    uint32_t nextId = 0;
    const auto tasks = Read(bytes, codePage, nextId);
    // Every node takes at least its one-digit name and two lengths.
    Check((tasks.size() + TargetCount(tasks)) * 9 <= size);
    const std::string written = Write(tasks, codePage, nextId);
    uint32_t nextAgain = 0;
    const auto again = Read(written, codePage, nextAgain);
    Check(nextAgain == nextId);
    Check(again.size() == tasks.size());
    Check(TargetCount(again) == TargetCount(tasks));
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      Check(again[i].taskid == tasks[i].taskid && again[i].t_position == tasks[i].t_position);
      Check(again[i].t_begintime == tasks[i].t_begintime && again[i].t_state == tasks[i].t_state);
      for (std::size_t t = 0; t < tasks[i].targets.size(); ++t) {
        const auto& a = again[i].targets[t];
        const auto& b = tasks[i].targets[t];
        Check(a.numberid == b.numberid && a.n_cardid == b.n_cardid && a.n_status == b.n_status &&
              a.n_selected == b.n_selected && a.n_number == b.n_number);
      }
    }
    Check(Write(again, codePage, nextAgain) == written);
  }
  return 0;
}
