/*
 * Keeps a task's numbers in one flat vector and finds the groups by comparing neighbouring card
 * ids, so a group exists only as long as its numbers stay adjacent. AddTarget keeps them so, and
 * counting, selection, reordering and completion walk the vector from one GroupEnd to the next.
 * Positions are vector iterators: adding, erasing or reordering numbers can invalidate those a
 * caller holds. The enumeration tables at the top link numeric values, stored names and display
 * texts.
 */
#include "batch/batch_dial_task.h"

#include <algorithm>
#include <climits>

#include "app/datetime.h"
#include "app/decimal_text.h"
#include "app/language.h"

// The reverse map is filled from names_, not from the argument, so both directions agree: of two
// names for one value the first is kept, and a name shared by two values parses to the lower one.
BatchDialEnumNames::BatchDialEnumNames(std::initializer_list<std::pair<int32_t, const wchar_t*>> names,
                                       std::initializer_list<std::pair<int32_t, TextId>> displayIds) {
  for (const auto& [value, name] : names) names_.emplace(value, name);
  for (const auto& [value, name] : names_) values_.emplace(name, value);
  for (const auto& [value, id] : displayIds) display_.emplace(value, id);
}

// The pointer refers into the table's own map, which does not change after construction, so it is
// good for as long as the table lives.
const std::wstring* BatchDialEnumNames::NameOf(int32_t value) const {
  auto found = names_.find(value);
  return found == names_.end() ? nullptr : &found->second;
}

// Names are compared first and case-sensitively. With the task status names "playing" and "2" both
// give 2, while "7" is refused because no name belongs to it.
std::optional<int32_t> BatchDialEnumNames::Parse(const std::wstring& text) const {
  if (auto found = values_.find(text); found != values_.end()) return found->second;
  // Signs and blanks are refused here. What passes is plain digits, so narrowing the text
  // character by character below loses nothing.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return std::nullopt;
  const auto value = decimal_text::Parse(std::string(text.begin(), text.end()), INT32_MIN, INT32_MAX);
  if (!value || !names_.count(static_cast<int32_t>(*value))) return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::wstring BatchDialEnumNames::DisplayText(int32_t value) const {
  auto found = display_.find(value);
  return found == display_.end() ? std::wstring() : Translate(found->second);
}

// kTaskStopped has a stored name but no display text, so a stopped task shows an empty string.
const BatchDialEnumNames& BatchDialTaskStatusNames() {
  static const BatchDialEnumNames names(
      {{kTaskStopped, L"stopped"}, {kTaskDialing, L"dialing"}, {kTaskPlaying, L"playing"}},
      {{kTaskDialing, MessageId("Dialing")}, {kTaskPlaying, MessageId("Playing")}});
  return names;
}

const BatchDialEnumNames& BatchDialTaskStateNames() {
  static const BatchDialEnumNames names(
      {{kTaskUndialed, L"undialed"}, {kTaskDialFinished, L"dialfinished"}, {kTaskDialUnfinished, L"dialunfinished"}},
      {{kTaskDialFinished, MessageId("Finished")}, {kTaskDialUnfinished, MessageId("Partial")}});
  return names;
}

const BatchDialEnumNames& BatchDialTargetStatusNames() {
  static const BatchDialEnumNames names({{kTargetUndialed, L"undialed"},
                                         {kTargetDialing, L"dialing"},
                                         {kTargetPlaying, L"playing"},
                                         {kTargetDialFailed, L"dialfailed"},
                                         {kTargetDialSucceeded, L"dialsucceeded"}},
                                        {{kTargetDialing, MessageId("Dialing")},
                                         {kTargetPlaying, MessageId("Playing")},
                                         {kTargetDialFailed, MessageId("Dial Failed")},
                                         {kTargetDialSucceeded, MessageId("Dial Succeed")}});
  return names;
}

BatchDialTargetInfo::BatchDialTargetInfo(int32_t cardId, std::wstring name, std::string number)
    : n_cardid(cardId), n_name(std::move(name)), n_number(std::move(number)) {}

BatchDialTaskInfo::BatchDialTaskInfo(std::wstring name, std::wstring recording)
    : t_name(std::move(name)), t_recording(std::move(recording)) {}

uint32_t BatchDialTaskInfo::AddTarget(const BatchDialTargetInfo& target) {
  BatchDialTargetInfo copy = target;
  uint32_t candidate;
  // AppendTarget brings its own ids and leaves nextTargetId alone, so the counter may point at an
  // id already in use. With ids 1 and 2 loaded and the counter at 1, the loop hands out 3 and
  // leaves the counter at 4.
  do {
    candidate = nextTargetId++;
  } while (FindTarget(candidate) != targets.end());
  copy.numberid = candidate;
  // A number without a card is a group of its own and goes last, so typed numbers keep their order.
  Position first = targets.end();
  if (copy.n_cardid != 0)
    first = std::find_if(targets.begin(), targets.end(),
                         [&](const BatchDialTargetInfo& t) { return t.n_cardid == copy.n_cardid; });
  // Cards 5, 5, 7 with another 5 added become 5, 5, 5, 7. A card not yet in the list starts its
  // group at the end.
  if (first == targets.end())
    targets.push_back(std::move(copy));
  else
    targets.insert(GroupEnd(first), std::move(copy));
  return candidate;
}

// Does no regrouping, so the caller must append the numbers of one card in succession; otherwise
// that card is walked as several groups.
void BatchDialTaskInfo::AppendTarget(const BatchDialTargetInfo& target) { targets.push_back(target); }

// Cards 5, 5, 0, 0, 7 count as four groups, since every number without a card stands alone.
int32_t BatchDialTaskInfo::GroupCount() {
  int32_t count = 0;
  for (Position p = targets.begin(); p != targets.end(); p = GroupEnd(p)) ++count;
  return count;
}

BatchDialTaskInfo::Position BatchDialTaskInfo::FindTarget(uint32_t numberId) {
  return std::find_if(targets.begin(), targets.end(), [&](const BatchDialTargetInfo& t) { return t.numberid == numberId; });
}

BatchDialTaskInfo::Position BatchDialTaskInfo::FindTargetByNameAndNumber(const std::wstring& name,
                                                                         const std::string& number) {
  return std::find_if(targets.begin(), targets.end(),
                      [&](const BatchDialTargetInfo& t) { return t.n_name == name && t.n_number == number; });
}

BatchDialTaskInfo::Position BatchDialTaskInfo::EraseTarget(Position position) { return targets.erase(position); }

void BatchDialTaskInfo::EraseTargets(Position first, Position last) { targets.erase(first, last); }

// Accepts a position anywhere in the group and walks back from it. The end position is returned as
// it is, because it must not be dereferenced.
BatchDialTaskInfo::Position BatchDialTaskInfo::GroupBegin(Position position) {
  if (position == targets.end() || position->n_cardid == 0) return position;
  const int32_t card = position->n_cardid;
  while (position != targets.begin() && std::prev(position)->n_cardid == card) --position;
  return position;
}

BatchDialTaskInfo::Position BatchDialTaskInfo::GroupEnd(Position position) {
  if (position == targets.end()) return position;
  const int32_t card = position->n_cardid;
  // Stepping before the test for card 0 makes every call advance unless it is already at the end.
  // Loops of the form p = GroupEnd(p) need this to terminate.
  ++position;
  if (card == 0) return position;
  while (position != targets.end() && position->n_cardid == card) ++position;
  return position;
}

// Prefers the given number when it succeeded itself, then the first success in its group; the end
// position means there is none.
BatchDialTaskInfo::Position BatchDialTaskInfo::FindSucceededInGroup(Position position) {
  if (position == targets.end()) return position;
  if (position->n_status == kTargetDialSucceeded) return position;
  const Position last = GroupEnd(position);
  for (Position p = GroupBegin(position); p != last; ++p)
    if (p->n_status == kTargetDialSucceeded) return p;
  return targets.end();
}

// The order of preference is a succeeded number, then the first selected one, then the given
// position.
BatchDialTaskInfo::Position BatchDialTaskInfo::GroupRepresentative(Position position) {
  if (position == targets.end()) return position;
  if (Position succeeded = FindSucceededInGroup(position); succeeded != targets.end()) return succeeded;
  const Position last = GroupEnd(position);
  for (Position p = GroupBegin(position); p != last; ++p)
    if (p->n_selected) return p;
  return position;
}

void BatchDialTaskInfo::SelectOnlyInGroup(Position position) {
  if (position == targets.end()) return;
  const Position last = GroupEnd(position);
  for (Position p = GroupBegin(position); p != last; ++p) p->n_selected = p == position;
}

// The state and the times are left alone; UpdateCompletion derives the state and end time from the
// results. t_position returns to -1 even when succeeded numbers are kept.
void BatchDialTaskInfo::ResetResults(bool keepSucceeded) {
  for (BatchDialTargetInfo& target : targets) {
    if (keepSucceeded && target.n_status == kTargetDialSucceeded) continue;
    target.n_status = kTargetUndialed;
    target.n_callregisterid = 0;
    target.n_recordingid = 0;
  }
  t_position = -1;
}

void BatchDialTaskInfo::ResetAllResults() { ResetResults(false); }

void BatchDialTaskInfo::ResetUnfinishedResults() { ResetResults(true); }

// Both parts keep their order: groups A, B, C, D with A and C succeeded become B, D, A, C.
void BatchDialTaskInfo::MoveFinishedGroupsLast() {
  Targets open;
  Targets finished;
  for (Position p = targets.begin(); p != targets.end();) {
    const Position last = GroupEnd(p);
    // The lookup may read the element before p, which has already been moved from. Its card id is
    // still right, because moving an integer copies it.
    Targets& into = FindSucceededInGroup(p) == targets.end() ? open : finished;
    into.insert(into.end(), std::make_move_iterator(p), std::make_move_iterator(last));
    p = last;
  }
  open.insert(open.end(), std::make_move_iterator(finished.begin()), std::make_move_iterator(finished.end()));
  targets = std::move(open);
}

void BatchDialTaskInfo::UpdateCompletion() {
  const bool allUndialed = std::all_of(targets.begin(), targets.end(),
                                       [](const BatchDialTargetInfo& t) { return t.n_status == kTargetUndialed; });
  // One group without a success decides the result. An empty list has no such group and counts as
  // finished.
  for (Position p = targets.begin(); p != targets.end(); p = GroupEnd(p)) {
    if (FindSucceededInGroup(p) == targets.end()) {
      // Clearing the time lets the next completion set a new one.
      t_endtime = 0;
      t_state = allUndialed ? kTaskUndialed : kTaskDialUnfinished;
      return;
    }
  }
  t_state = kTaskDialFinished;
  // Repeated calls on a finished task keep the first end time.
  if (t_endtime == 0) t_endtime = static_cast<int64_t>(WallClockNow());
}
