#pragma once
// Capture of a number another program shows. No screen is read: the text is what the user
// highlighted (the X11 PRIMARY selection) or, where the desktop has no selection, what was copied.
// A capture "by the mouse" is a new selection made in another program; a capture by the hot key
// is a passive key grab on the X11 root window. The owner of a capture switches the routes on and
// off and is told of each capture on the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::textcapture {

// Modifiers of the hot key, as the settings give them.
inline constexpr uint32_t kModAlt = 1;
inline constexpr uint32_t kModControl = 2;
inline constexpr uint32_t kModShift = 4;
inline constexpr uint32_t kModSuper = 8;
// The hot key's notice id.
inline constexpr int kHotKeyId = 1000;
// The longest text a capture reads, in characters.
inline constexpr size_t kMaxCapturedText = 4096;

class ITextCapture {
 public:
  virtual ~ITextCapture() = default;
  // Makes what the capture needs; false when no capture can work here.
  virtual bool Create() = 0;
  virtual bool Created() const = 0;
  // Start and stop reporting captures to the owner.
  virtual void StartCapture() = 0;
  virtual void StopCapture() = 0;
  // The selection route on or off.
  virtual bool EnableMouseCapture(bool on) = 0;
  // The hot key with its modifiers (kMod*) and key (an upper-case letter or a digit, as its
  // character code); off with (false, 0, 0). False when the key cannot be taken (no X11, or
  // another program holds it).
  virtual bool EnableHotKey(bool on, uint32_t modifiers, uint32_t key) = 0;
  // The captured text and the position in it that the user chose (-1 none). The point is where
  // the capture happened; the text does not depend on it here. cut: the text is the start of a
  // longer one, cut at kMaxCapturedText: what it ends with may go on past it.
  virtual bool GetWordAtPoint(int x, int y, std::wstring& text, int32_t& position, bool& cut) = 0;
  virtual bool FreeText(std::wstring& text) = 0;
  virtual bool ResetOption(bool on) = 0;
  // The text the capture would read belongs to this program, or one of its windows is active.
  virtual bool OverOwnWindows() = 0;

  // Set by the owner: a capture by the selection route, and the hot key (its id).
  std::function<void()> captured;
  std::function<void(int id)> hotKey;
};

// The character position of the first digit or "+" in the text; -1 when it has none.
int32_t FirstNumberPosition(const std::wstring& text);

// The capture of the running Qt application (the selection through QClipboard, the hot key on X11).
std::unique_ptr<ITextCapture> MakeQtTextCapture();

}  // namespace platform::textcapture
