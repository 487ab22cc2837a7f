#pragma once
// Links between features that stand side by side: the lower one calls, the higher one registers
// the program's side once it exists (until then the command does nothing). Tests reset each with
// an empty value.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SmsInfo;

// The SMS composer (mode 0 new, 1 reply, 2 forward, ...; the message, null for a new one; the
// receivers as "Name(number);" items). Returns the composer's result (1 sent, 2 cancelled, others
// saved as draft).
using SmsComposerOpener = std::function<int(int mode, SmsInfo* message, const std::wstring& receiver)>;
void SetSmsComposerOpener(SmsComposerOpener opener);
const SmsComposerOpener& ProgramSmsComposerOpener();

// A number a batch-dial task is to dial, with the card it came from (0: none).
struct BatchDialPick {
  int32_t cardId = 0;
  std::wstring name;
  std::string number;
};
// Runs a new batch-dial task over the numbers (the run dialog; the task is stored only with OK),
// then the task list when it was stored; false when it was not.
using BatchDialStarter = std::function<bool(const std::vector<BatchDialPick>& numbers)>;
void SetBatchDialStarter(BatchDialStarter starter);
const BatchDialStarter& ProgramBatchDialStarter();
