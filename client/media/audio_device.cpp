/*
 * Hands out non-zero player ids and defers a Release made inside a completion callback until the
 * outermost callback has returned, when FireCompletion deletes the player.
 */
#include "media/audio_device.h"

#include <atomic>

namespace {
std::atomic<std::uint32_t> g_nextPlayerId{1};

std::uint32_t NewPlayerId() {
  // After 4294967295 the counter wraps to 0, which is skipped.
  std::uint32_t id = g_nextPlayerId.fetch_add(1);
  while (id == 0) id = g_nextPlayerId.fetch_add(1);
  return id;
}
}  // namespace

IPlayer::IPlayer() : id_(NewPlayerId()) {}

IPlayer::~IPlayer() = default;

void IPlayer::Release() {
  if (destroying_) return;
  if (callbackDepth_ > 0) {
    releaseRequested_ = true;
    return;
  }
  // Set before delete, so a Release reached from the destructor returns at once.
  destroying_ = true;
  delete this;
}

bool IPlayer::FireCompletion() {
  if (!completion_) return true;
  Completion completion = completion_;  // the callback may replace it
  ++callbackDepth_;
  completion(*this);
  --callbackDepth_;
  if (releaseRequested_ && callbackDepth_ == 0 && !destroying_) {
    destroying_ = true;
    delete this;
    return false;
  }
  return !(releaseRequested_ && callbackDepth_ == 0);
}
