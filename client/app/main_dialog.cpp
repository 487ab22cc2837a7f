#include "app/main_dialog.h"

#include <atomic>

namespace {

std::atomic<IMainDialog*> g_mainDialog{nullptr};

}  // namespace

IMainDialog* MainDialogInstance() { return g_mainDialog.load(); }

void SetMainDialogInstance(IMainDialog* dialog) { g_mainDialog.store(dialog); }

std::optional<int32_t> FindAcceleratorCommand(char key, uint8_t modifiers) {
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
  for (const Accelerator& entry : kAccelerators)
    if (entry.key == key && entry.modifiers == modifiers) return entry.commandId;
  return std::nullopt;
}
