/*
 * Measures idle time in two ways behind one interface: by asking the X server, or by subtracting
 * the time of the last reported input from a clock. The X11 source comes only from its two
 * factories, which return one only after finding the screen-saver extension. The other source
 * depends on OnInput being called for each input.
 */
#include "platform/idle/idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform::idle {

std::unique_ptr<X11IdleSource> X11IdleSource::ForDisplay(_XDisplay* display) {
  int event = 0, error = 0;
  if (!display || !XScreenSaverQueryExtension(display, &event, &error)) return nullptr;
  return std::unique_ptr<X11IdleSource>(new X11IdleSource(display, false));
}

std::unique_ptr<X11IdleSource> X11IdleSource::Open(const std::string& displayName) {
  Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!display) return nullptr;
  int event = 0, error = 0;
  // The connection was opened here and no source owns it yet, so it must be closed before giving
  // up.
  if (!XScreenSaverQueryExtension(display, &event, &error)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::unique_ptr<X11IdleSource>(new X11IdleSource(display, true));
}

X11IdleSource::X11IdleSource(_XDisplay* display, bool owned) : display_(display), owned_(owned) {}

X11IdleSource::~X11IdleSource() {
  if (owned_) XCloseDisplay(display_);
}

std::optional<uint64_t> X11IdleSource::IdleMilliseconds() {
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return std::nullopt;
  std::optional<uint64_t> idle;
  if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info)) idle = info->idle;
  XFree(info);
  return idle;
}

// Counts from construction until the first input. Now() uses now_, so now_ must stay declared
// before lastInput_.
OwnInputIdleSource::OwnInputIdleSource(std::function<uint64_t()> now) : now_(std::move(now)), lastInput_(Now()) {}

uint64_t OwnInputIdleSource::Now() const {
  if (now_) return now_();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void OwnInputIdleSource::OnInput() { lastInput_ = Now(); }

std::optional<uint64_t> OwnInputIdleSource::IdleMilliseconds() {
  const uint64_t now = Now();
  // A supplied clock that steps back from 500 to 480 gives 0, not a huge unsigned difference.
  return now >= lastInput_ ? now - lastInput_ : 0;
}

bool IsWaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (type && std::strcmp(type, "wayland") == 0) return true;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A set but empty variable does not count.
  return wayland && *wayland;
}

}  // namespace platform::idle
