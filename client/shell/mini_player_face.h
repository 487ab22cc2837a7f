#pragma once
// The small player the module views embed, as a view sees it: it is given the selected recording,
// asked to play or to stop a recording, and tells its view what happened through notices.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace player_notice {
// lParam with wParam 0.
inline constexpr uint32_t kPlayingStarted = 0x200;
inline constexpr uint32_t kPlayingStopped = 0x100;
inline constexpr uint32_t kRecordingStarted = 0x300;
// wParam with lParam 0.
inline constexpr uint32_t kPrevious = 0x1000;
inline constexpr uint32_t kNext = 0x2000;
}  // namespace player_notice

// The player's styles.
namespace player_style {
inline constexpr int kFull = 0;
inline constexpr int kCompact = 1;
}  // namespace player_style

// The notice the player posts to its view (wParam, lParam).
using PlayerNoticeHandler = std::function<void(uint32_t wParam, uint32_t lParam)>;

class IMiniPlayerFace {
 public:
  virtual ~IMiniPlayerFace() = default;
  // Empty values clear it.
  virtual void SetRecording(const std::wstring& path, const std::wstring& title, uint32_t seconds) = 0;
  virtual bool RequestPlayStart() = 0;
  virtual void RequestRecordingStop() = 0;
  // A recording is selected to play.
  virtual bool HasPlayable() const = 0;
  // The player's window, a child of the view.
  virtual QWidget* Widget() = 0;
};

// Makes the player of a view (full style 0 or compact 1) as a modeless child of parent; its
// notices go to the handler, after the player's own handling, as a posted message would.
using MiniPlayerMaker = std::function<std::unique_ptr<IMiniPlayerFace>(QWidget* parent, bool allowRecording, int style,
                                                                       PlayerNoticeHandler notices)>;
