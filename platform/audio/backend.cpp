/*
 * Holds the process-wide backend behind a mutex and supplies the small shared parts of the backend
 * interface.
 */
#include "platform/audio/backend.h"

#include <mutex>

namespace platform::audio {
namespace {

std::mutex g_mutex;
std::shared_ptr<Backend> g_backend;

}  // namespace

std::string PlugDeviceForCard(const std::string& cardId) { return "plughw:CARD=" + cardId; }

bool Notify::Post(StreamNotice notice) const {
  return MessagePortPost(&port, message, static_cast<std::uintptr_t>(notice), tag) != 0;
}

std::unique_ptr<ByteSink> Backend::CreateRecordingFile(const std::filesystem::path& path, AudioError* error) {
  return CreateFileSink(path, error);
}

void SetBackend(std::shared_ptr<Backend> backend) {
  std::lock_guard lock(g_mutex);
  g_backend = std::move(backend);
}

// Returns a shared copy, so a backend in use stays alive even if SetBackend replaces it meanwhile.
std::shared_ptr<Backend> CurrentBackend() {
  std::lock_guard lock(g_mutex);
  return g_backend;
}

}  // namespace platform::audio
