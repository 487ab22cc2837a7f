/*
 * Keeps one process-wide clipboard behind a mutex. Copying takes its own shared reference first,
 * so SetText runs without the lock and the object outlives a replacement made meanwhile.
 */
#include "app/clipboard.h"

#include <mutex>
#include <utility>

namespace {
std::mutex g_clipboardMutex;
// Built on first use; callers hold the mutex while they use the reference.
std::shared_ptr<IClipboard>& Clipboard() {
  static std::shared_ptr<IClipboard> clipboard;
  return clipboard;
}
}  // namespace

void SetClipboard(std::shared_ptr<IClipboard> clipboard) {
  std::lock_guard lock(g_clipboardMutex);
  Clipboard() = std::move(clipboard);
}

std::shared_ptr<IClipboard> GetClipboard() {
  std::lock_guard lock(g_clipboardMutex);
  return Clipboard();
}

bool CopyTextToClipboard(const std::wstring* text, PromptParent owner) {
  if (!text) return false;
  return CopyTextToClipboard(*text, owner);
}

bool CopyTextToClipboard(const std::wstring& text, PromptParent owner) {
  std::shared_ptr<IClipboard> clipboard = GetClipboard();
  return clipboard && clipboard->SetText(text, owner);
}
