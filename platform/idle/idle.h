#pragma once
// How long the user has left the computer alone: the time since the last key press or pointer
// movement. Where the window system tells it (X11 with the screen-saver extension), that is the
// whole session's input; elsewhere only the input this program itself received is seen.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct _XDisplay;

namespace platform::idle {

class IIdleSource {
 public:
  virtual ~IIdleSource() = default;
  // Milliseconds since the last input; nothing when it cannot be told now.
  virtual std::optional<uint64_t> IdleMilliseconds() = 0;
  // True when input to other programs counts too; false when only this program's input is seen.
  virtual bool SeesWholeSession() const = 0;
};

// The X server's own idle time (the screen-saver extension).
class X11IdleSource : public IIdleSource {
 public:
  // Over a connection that stays open as long as the source (not closed by it); null when the
  // server lacks the extension.
  static std::unique_ptr<X11IdleSource> ForDisplay(_XDisplay* display);
  // Over a connection of its own to the named display (empty: $DISPLAY); null when it cannot be
  // opened or the server lacks the extension.
  static std::unique_ptr<X11IdleSource> Open(const std::string& displayName);
  ~X11IdleSource() override;

  std::optional<uint64_t> IdleMilliseconds() override;
  bool SeesWholeSession() const override { return true; }

 private:
  X11IdleSource(_XDisplay* display, bool owned);
  _XDisplay* display_;
  bool owned_;
};

// The time since the last input this program received: whoever receives input calls OnInput.
class OwnInputIdleSource : public IIdleSource {
 public:
  // now: milliseconds of a steady clock; null: std::chrono::steady_clock.
  explicit OwnInputIdleSource(std::function<uint64_t()> now = nullptr);

  void OnInput();
  std::optional<uint64_t> IdleMilliseconds() override;
  bool SeesWholeSession() const override { return false; }

 private:
  uint64_t Now() const;
  std::function<uint64_t()> now_;
  uint64_t lastInput_;
};

// Whether the session is a Wayland one, told by XDG_SESSION_TYPE and WAYLAND_DISPLAY.
bool IsWaylandSession();

}  // namespace platform::idle
