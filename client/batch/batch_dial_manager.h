#pragma once
// The process-wide list of batch-dial tasks, kept in the data section "BatchDialTask". GUI thread
// only; the data-file store writes the section at its next save of modified sections.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/feature_links.h"
#include "batch/batch_dial_task.h"

class DataStore;
struct DataStoreRequest;

inline constexpr wchar_t kBatchDialSectionName[] = L"BatchDialTask";
inline constexpr int32_t kBatchDialSectionVersion = 211;
// The largest file of tasks the program writes and reads: every number of the 200,000 cards the
// contacts keep in tasks, and room to spare. A save of more fails as on a full disk, and a larger
// file is taken as damaged without being read.
inline constexpr std::uint64_t kMaxBatchDialFileBytes = std::uint64_t{512} << 20;

// The section's archive, root "BatchDialTask" (code page 0 ANSI, 65001 UTF-8). Reading appends
// the tasks found and takes the file's "NextId"; writing returns false when the stream failed.
// damaged, when given: whether the stream read with damage (KeyValueArchive::Damaged).
void ReadBatchDialArchive(std::istream& in, int codePage, std::vector<BatchDialTaskInfo>& tasks, uint32_t& nextId,
                          bool* damaged = nullptr);
bool WriteBatchDialArchive(std::ostream& out, int codePage, const std::vector<BatchDialTaskInfo>& tasks,
                           uint32_t nextId);
// The same over bytes in memory; the text is empty when writing failed.
std::vector<BatchDialTaskInfo> ReadBatchDialBytes(const std::string& bytes, int codePage, uint32_t& nextId);
std::string FormatBatchDialArchive(const std::vector<BatchDialTaskInfo>& tasks, int codePage, uint32_t nextId);

class BatchDialManager {
 public:
  using Tasks = std::vector<BatchDialTaskInfo>;
  using Position = Tasks::iterator;

  // The program's manager, built on first use over the program's data-file store.
  static BatchDialManager& Instance();

  BatchDialManager(const BatchDialManager&) = delete;
  BatchDialManager& operator=(const BatchDialManager&) = delete;
  ~BatchDialManager();

  // Gives the task a new id (written into the caller's task too) and stores a copy.
  bool AddTask(BatchDialTaskInfo& task);
  // The run dialog on a new task (modal, no parent); the task is stored only when it ended with
  // OK. Without a run dialog nothing is stored.
  bool RunNewTask(BatchDialTaskInfo& task);
  // The run dialog, modal on the task with the parent window (null: none); true with OK.
  using RunDialog = std::function<bool(BatchDialTaskInfo& task, void* parent)>;
  static void SetRunDialog(RunDialog dialog);
  static const RunDialog& GetRunDialog();
  Position FindTask(uint32_t taskId);
  Position End() { return tasks_.end(); }
  // Removes every task with the id; false, and nothing marked, when there is none.
  bool RemoveTask(uint32_t taskId);
  void MarkModified();

  // The section callback.
  bool OnStoreRequest(DataStoreRequest& request);

  Tasks& TaskList() { return tasks_; }
  uint32_t NextId() const { return nextId_; }

 private:
  friend class BatchDialManagerTestAccess;

  // Announces itself as the process-wide manager, then asks the store to load the section.
  BatchDialManager(DataStore& store, bool program);

  bool LoadArchive(DataStoreRequest& request);
  bool SaveArchive(const DataStoreRequest& request) const;
  bool FileHoldsTheTasks(const DataStoreRequest& request) const;

  DataStore& store_;
  bool program_;
  uint32_t nextId_ = 0;
  Tasks tasks_;
};

// Registers the section (version 211, in backups) with the program's data-file store. Requests go
// to the manager that lives at the time.
void RegisterBatchDialTaskSection();
bool ServeBatchDialTaskSection(DataStoreRequest& request);

// The contacts' batch-dial command: a new task "Untitled task" over the numbers through the
// program's manager (RunNewTask), then the task list when it was stored.
BatchDialStarter MakeBatchDialStarter(std::function<void()> taskList);
