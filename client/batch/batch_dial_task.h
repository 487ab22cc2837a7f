#pragma once
// A batch-dial task: a named list of numbers called one after another. The numbers of one card
// stay adjacent and form a group; a group has succeeded once one of its numbers did.
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/language.h"

enum BatchDialTaskStatus : int32_t { kTaskStopped = 0, kTaskDialing = 1, kTaskPlaying = 2 };
enum BatchDialTaskState : int32_t { kTaskUndialed = 0, kTaskDialFinished = 1, kTaskDialUnfinished = 2 };
enum BatchDialTargetStatus : int32_t {
  kTargetUndialed = 0,
  kTargetDialing = 1,
  kTargetPlaying = 2,
  kTargetDialFailed = 3,
  kTargetDialSucceeded = 4,
};

// The names an enumeration is stored under and the texts it is shown with.
class BatchDialEnumNames {
 public:
  BatchDialEnumNames(std::initializer_list<std::pair<int32_t, const wchar_t*>> names,
                     std::initializer_list<std::pair<int32_t, TextId>> displayIds);
  // Null for a value that has no name.
  const std::wstring* NameOf(int32_t value) const;
  // A known name, or the whole text as a decimal number that is a known value.
  std::optional<int32_t> Parse(const std::wstring& text) const;
  // Empty for a value without a text.
  std::wstring DisplayText(int32_t value) const;

 private:
  std::map<int32_t, std::wstring> names_;
  std::map<std::wstring, int32_t> values_;
  // Translated when shown: the language may change after the names are made.
  std::map<int32_t, TextId> display_;
};

// Built on first use; the display texts are translated when shown.
const BatchDialEnumNames& BatchDialTaskStatusNames();
const BatchDialEnumNames& BatchDialTaskStateNames();
const BatchDialEnumNames& BatchDialTargetStatusNames();

struct BatchDialTargetInfo {
  BatchDialTargetInfo() = default;
  BatchDialTargetInfo(int32_t cardId, std::wstring name, std::string number);

  uint32_t numberid = 0;
  int32_t n_cardid = 0;
  int32_t n_callregisterid = 0;
  int32_t n_recordingid = 0;
  std::wstring n_name;
  std::string n_number;
  BatchDialTargetStatus n_status = kTargetUndialed;
  bool n_selected = true;
  // Items of the stored node that this version does not know, written back as they were.
  std::map<std::wstring, std::wstring> extraItems;

  bool operator==(const BatchDialTargetInfo&) const = default;
};

class BatchDialTaskInfo {
 public:
  using Targets = std::vector<BatchDialTargetInfo>;
  using Position = Targets::iterator;

  BatchDialTaskInfo() = default;
  BatchDialTaskInfo(std::wstring name, std::wstring recording);

  // A copy with a new id; the numbers of one card stay together in the order added, a number
  // without a card goes last. Returns the id.
  uint32_t AddTarget(const BatchDialTargetInfo& target);
  // Unchanged, id included (loading).
  void AppendTarget(const BatchDialTargetInfo& target);
  uint32_t TargetCount() const { return static_cast<uint32_t>(targets.size()); }
  int32_t GroupCount();

  Position Begin() { return targets.begin(); }
  Position End() { return targets.end(); }
  Position FindTarget(uint32_t numberId);
  Position FindTargetByNameAndNumber(const std::wstring& name, const std::string& number);
  // Returns the position of the target that followed.
  Position EraseTarget(Position position);
  void EraseTargets(Position first, Position last);
  void ClearTargets() { targets.clear(); }

  Position GroupBegin(Position position);
  Position GroupEnd(Position position);
  Position FindSucceededInGroup(Position position);
  Position GroupRepresentative(Position position);
  void SelectOnlyInGroup(Position position);

  void ResetAllResults();
  void ResetUnfinishedResults();
  void MoveFinishedGroupsLast();
  // The state from the targets' results; the end time is set once every group succeeded.
  void UpdateCompletion();

  uint32_t taskid = 0;
  int64_t t_begintime = 0;
  int64_t t_endtime = 0;
  BatchDialTaskStatus t_status = kTaskStopped;
  BatchDialTaskState t_state = kTaskUndialed;
  int32_t t_position = 0;
  std::wstring t_name;
  std::wstring t_recording;
  uint32_t nextTargetId = 1;
  Targets targets;
  std::map<std::wstring, std::wstring> extraItems;

 private:
  void ResetResults(bool keepSucceeded);
};
