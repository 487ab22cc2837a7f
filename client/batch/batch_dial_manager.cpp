#include "batch/batch_dial_manager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sstream>

#include "app/archive.h"
#include "app/data_store.h"
#include "app/decimal_text.h"
#include "app/language.h"
#include "platform/paths/file_io.h"

namespace {

std::atomic<BatchDialManager*> g_manager{nullptr};
std::atomic<bool> g_programManagerGone{false};

std::wstring WideDecimal(int64_t value) {
  const std::string text = decimal_text::Format(value);
  return std::wstring(text.begin(), text.end());
}

void ExchangeTime(KeyValueArchive& node, const wchar_t* name, int64_t& field) {
  std::wstring text;
  ArchiveItem item = MakeArchiveItemString(name, text);
  if (node.IsSaving()) {
    text = WideDecimal(field);
    node.SaveWideString(item);
    return;
  }
  if (!node.LoadWholeWideString(item)) return;
  if (!std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; })) return;
  if (auto value = decimal_text::Parse(std::string(text.begin(), text.end()), INT64_MIN, INT64_MAX)) field = *value;
}

// Saved by name (a value without one as the name of value 0); loaded by name or known number.
template <typename Enum>
void ExchangeEnum(KeyValueArchive& node, const wchar_t* name, Enum& field, const BatchDialEnumNames& names) {
  std::wstring text;
  ArchiveItem item = MakeArchiveItemString(name, text);
  if (node.IsSaving()) {
    const std::wstring* stored = names.NameOf(static_cast<int32_t>(field));
    text = stored ? *stored : *names.NameOf(0);
    node.SaveWideString(item);
    return;
  }
  if (!node.LoadWholeWideString(item)) return;
  if (auto value = names.Parse(text)) field = static_cast<Enum>(*value);
}

void ExchangeTarget(KeyValueArchive& node, BatchDialTargetInfo& target) {
  const bool saving = node.IsSaving();
  node.ExchangeUInt(MakeArchiveItemInt(L"numberid", target.numberid));
  node.ExchangeUInt(MakeArchiveItemInt(L"n_cardid", target.n_cardid));
  ArchiveItem name = MakeArchiveItemString(L"n_name", target.n_name);
  saving ? node.SaveWideString(name) : node.LoadWideString(name);
  node.ExchangeUInt(MakeArchiveItemInt(L"n_callregisterid", target.n_callregisterid));
  node.ExchangeUInt(MakeArchiveItemInt(L"n_recordingid", target.n_recordingid));
  node.ExchangeAnsiString(MakeArchiveItemString(L"n_number", target.n_number));
  ExchangeEnum(node, L"n_status", target.n_status, BatchDialTargetStatusNames());
  node.ExchangeBool(MakeArchiveItemBool(L"n_selected", target.n_selected));
}

void ExchangeTaskItems(KeyValueArchive& node, BatchDialTaskInfo& task) {
  const bool saving = node.IsSaving();
  node.ExchangeUInt(MakeArchiveItemInt(L"taskid", task.taskid));
  ExchangeTime(node, L"t_begintime", task.t_begintime);
  ExchangeTime(node, L"t_endtime", task.t_endtime);
  ExchangeEnum(node, L"t_status", task.t_status, BatchDialTaskStatusNames());
  ExchangeEnum(node, L"t_state", task.t_state, BatchDialTaskStateNames());
  node.ExchangeUInt(MakeArchiveItemInt(L"t_position", task.t_position));
  ArchiveItem name = MakeArchiveItemString(L"t_name", task.t_name);
  saving ? node.SaveWideString(name) : node.LoadWideString(name);
  ArchiveItem recording = MakeArchiveItemString(L"t_recording", task.t_recording);
  saving ? node.SaveWideString(recording) : node.LoadWideString(recording);
}

}  // namespace

void ReadBatchDialArchive(std::istream& in, int codePage, std::vector<BatchDialTaskInfo>& tasks, uint32_t& nextId,
                          bool* damaged) {
  KeyValueArchive root = KeyValueArchive::OpenRootForLoad(in, kBatchDialSectionName, 0);
  int32_t major = 0;
  int32_t minor = 0;
  root.ExchangeInt(MakeArchiveItemInt(L"MajorVersion", major));
  root.ExchangeInt(MakeArchiveItemInt(L"MinorVersion", minor));
  root.ExchangeUInt(MakeArchiveItemInt(L"NextId", nextId));
  KeyValueArchive list = KeyValueArchive::OpenChild(root, L"task", 0);
  const std::wstring untitled = Translate("Untitled task");
  for (uint32_t i = 0;; ++i) {
    KeyValueArchive node = KeyValueArchive::OpenChild(list, std::to_wstring(i), codePage);
    if (!node.IsOpen()) break;
    BatchDialTaskInfo task(untitled, L"");
    ExchangeTaskItems(node, task);
    for (uint32_t t = 0;; ++t) {
      KeyValueArchive targetNode = KeyValueArchive::OpenChild(node, std::to_wstring(t), codePage);
      if (!targetNode.IsOpen()) break;
      BatchDialTargetInfo target;
      ExchangeTarget(targetNode, target);
      targetNode.ReadExtraItems(target.extraItems);
      task.AppendTarget(target);
    }
    // Read after the targets, so that only items nobody took are kept.
    node.ReadExtraItems(task.extraItems);
    tasks.push_back(std::move(task));
  }
  if (damaged) *damaged = root.Damaged();
}

bool WriteBatchDialArchive(std::ostream& out, int codePage, const std::vector<BatchDialTaskInfo>& tasks,
                           uint32_t nextId) {
  KeyValueArchive root = KeyValueArchive::OpenRootForSave(out, kBatchDialSectionName, 0);
  int32_t major = 1;
  int32_t minor = 0;
  root.ExchangeInt(MakeArchiveItemInt(L"MajorVersion", major));
  root.ExchangeInt(MakeArchiveItemInt(L"MinorVersion", minor));
  root.ExchangeUInt(MakeArchiveItemInt(L"NextId", nextId));
  {
    KeyValueArchive list = KeyValueArchive::OpenChild(root, L"task", 0);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      KeyValueArchive node = KeyValueArchive::OpenChild(list, std::to_wstring(i), codePage);
      BatchDialTaskInfo& task = const_cast<BatchDialTaskInfo&>(tasks[i]);  // saving reads the fields only
      ExchangeTaskItems(node, task);
      for (std::size_t t = 0; t < task.targets.size(); ++t) {
        KeyValueArchive targetNode = KeyValueArchive::OpenChild(node, std::to_wstring(t), codePage);
        ExchangeTarget(targetNode, task.targets[t]);
        targetNode.WriteExtraItems(task.targets[t].extraItems);
      }
      node.WriteExtraItems(task.extraItems);
    }
    list.Close();
  }
  return root.Close();
}

std::vector<BatchDialTaskInfo> ReadBatchDialBytes(const std::string& bytes, int codePage, uint32_t& nextId) {
  std::istringstream in(bytes, std::ios::binary);
  std::vector<BatchDialTaskInfo> tasks;
  ReadBatchDialArchive(in, codePage, tasks, nextId);
  return tasks;
}

std::string FormatBatchDialArchive(const std::vector<BatchDialTaskInfo>& tasks, int codePage, uint32_t nextId) {
  std::ostringstream out(std::ios::binary);
  if (!WriteBatchDialArchive(out, codePage, tasks, nextId)) return {};
  return out.str();
}

// ---- the manager ----

BatchDialManager& BatchDialManager::Instance() {
  static BatchDialManager manager(DataStore::Instance(), true);
  return manager;
}

BatchDialManager::BatchDialManager(DataStore& store, bool program) : store_(store), program_(program) {
  g_manager = this;
  BatchDialTaskStatusNames();
  BatchDialTaskStateNames();
  BatchDialTargetStatusNames();
  // Loaded once: when the store's own load of the section builds the program's manager, that load
  // reads the file after this returns.
  if (!store_.IsLoaded(kBatchDialSectionName)) store_.Load(kBatchDialSectionName);
}

BatchDialManager::~BatchDialManager() {
  store_.Unload(kBatchDialSectionName);
  BatchDialManager* self = this;
  g_manager.compare_exchange_strong(self, nullptr);
  // The store may outlive the program's manager: later requests are refused.
  if (program_) g_programManagerGone = true;
}

bool BatchDialManager::AddTask(BatchDialTaskInfo& task) {
  do {
    ++nextId_;
  } while (FindTask(nextId_) != tasks_.end());
  task.taskid = nextId_;
  tasks_.push_back(task);
  MarkModified();
  return true;
}

static BatchDialManager::RunDialog& RunDialogSlot() {
  static BatchDialManager::RunDialog dialog;
  return dialog;
}

void BatchDialManager::SetRunDialog(RunDialog dialog) { RunDialogSlot() = std::move(dialog); }
const BatchDialManager::RunDialog& BatchDialManager::GetRunDialog() { return RunDialogSlot(); }

bool BatchDialManager::RunNewTask(BatchDialTaskInfo& task) {
  const RunDialog& dialog = RunDialogSlot();
  if (!dialog || !dialog(task, nullptr)) return false;
  return AddTask(task);
}

BatchDialManager::Position BatchDialManager::FindTask(uint32_t taskId) {
  return std::find_if(tasks_.begin(), tasks_.end(), [&](const BatchDialTaskInfo& t) { return t.taskid == taskId; });
}

bool BatchDialManager::RemoveTask(uint32_t taskId) {
  if (FindTask(taskId) == tasks_.end()) return false;
  std::erase_if(tasks_, [&](const BatchDialTaskInfo& t) { return t.taskid == taskId; });
  MarkModified();
  return true;
}

void BatchDialManager::MarkModified() { store_.MarkModified(kBatchDialSectionName); }

bool BatchDialManager::OnStoreRequest(DataStoreRequest& request) {
  const int32_t version = request.version;
  const bool archive = version == 200 || version == 201 || version == 210 || version == 211;
  switch (request.operation) {
    case OpBaseName:
      if (version == 200 || version == 210) request.baseName = L"AutoDialTask";
      return false;
    case OpLoad:
      return archive && LoadArchive(request);
    case OpSave:
      return archive && SaveArchive(request);
    case OpVerify:
      // A migrated file's source goes only once the new file holds exactly what was converted.
      return archive && FileHoldsTheTasks(request);
    case OpDrop:
      nextId_ = 0;
      tasks_.clear();
      return true;
    default:
      return false;
  }
}

bool BatchDialManager::LoadArchive(DataStoreRequest& request) {
  platform::paths::InputFile in(request.path.Native(),
                                {.maxBytes = std::min(request.maxBytes, kMaxBatchDialFileBytes)});
  if (!in.is_open()) {
    // Larger than any file of tasks the program writes: not read, as if there were none, and kept
    // as it is when replaced.
    if (in.Error() == EFBIG) request.damaged = true;
    request.recordsRead = 0;
    return false;
  }
  const size_t before = tasks_.size();
  ReadBatchDialArchive(in, request.codePage, tasks_, nextId_, &request.damaged);
  request.recordsRead = static_cast<int64_t>(tasks_.size() - std::min(before, tasks_.size()));
  return true;
}

bool BatchDialManager::SaveArchive(const DataStoreRequest& request) const {
  // Into the file the store made, never opened again by name.
  return request.output && WriteBatchDialArchive(*request.output, request.codePage, tasks_, nextId_) &&
         request.output->good();
}

bool BatchDialManager::FileHoldsTheTasks(const DataStoreRequest& request) const {
  const std::string expected = FormatBatchDialArchive(tasks_, request.codePage, nextId_);
  if (expected.empty()) return false;
  return FileHoldsBytes(request.path, expected);
}

// ---- the program's section ----

bool ServeBatchDialTaskSection(DataStoreRequest& request) {
  if (BatchDialManager* manager = g_manager.load()) return manager->OnStoreRequest(request);
  if (request.operation == OpBaseName) {
    // The old names do not need a manager.
    if (request.version == 200 || request.version == 210) request.baseName = L"AutoDialTask";
    return false;
  }
  if (g_programManagerGone) return false;
  // Nothing to drop in a manager never built.
  if (request.operation == OpDrop) return true;
  return BatchDialManager::Instance().OnStoreRequest(request);
}

void RegisterBatchDialTaskSection() {
  DataStore::Instance().RegisterSection(kBatchDialSectionName, kBatchDialSectionVersion, &ServeBatchDialTaskSection,
                                        true, kMaxBatchDialFileBytes);
}

BatchDialStarter MakeBatchDialStarter(std::function<void()> taskList) {
  return [taskList = std::move(taskList)](const std::vector<BatchDialPick>& numbers) {
    BatchDialTaskInfo task(Translate("Untitled task"), L"");
    for (const BatchDialPick& pick : numbers) task.AddTarget(BatchDialTargetInfo(pick.cardId, pick.name, pick.number));
    if (!BatchDialManager::Instance().RunNewTask(task)) return false;
    if (taskList) taskList();
    return true;
  };
}
