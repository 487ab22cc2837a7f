#pragma once
// Reads the text of an X selection from the program that owns it, over an X connection of its own,
// and no more of it than is asked for: the owner's answer is read in bounded parts and no wait
// outlasts its deadline. A large answer comes as an incremental transfer, which the owner ends
// only when it has handed over every part (some owners serve nobody else meanwhile): once enough
// has come, the read returns, and the remaining parts are taken and dropped unread, part by part,
// as the caller's event loop calls Dispatch(). A selection of any size costs only the part used.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace platform::textcapture {

enum class Selection { kPrimary, kClipboard };

struct SelectionText {
  std::string bytes;  // at most what was asked for; the last character may be cut
  bool utf8 = true;   // false: Latin-1 (an owner that only gives the STRING target)
};

class X11SelectionReader {
 public:
  // Connects to the X server of `display` (as Xlib names it, ":1"); connected() is false when it
  // cannot.
  explicit X11SelectionReader(const std::string& display);
  ~X11SelectionReader();
  X11SelectionReader(const X11SelectionReader&) = delete;
  X11SelectionReader& operator=(const X11SelectionReader&) = delete;

  bool connected() const;
  // Whether some window owns the selection.
  bool HasOwner(Selection which);
  // The first `maxBytes` of the selection's text, waiting for its owner no longer than `timeout`
  // in all. Nullopt when nobody owns it, the owner gives it as no kind of text, or nothing came in
  // time.
  std::optional<SelectionText> ReadText(Selection which, std::size_t maxBytes, std::chrono::milliseconds timeout);

  // Readable when Dispatch() has something to do. -1 when not connected.
  int fd() const;
  // Takes the waiting parts of transfers a read left, without waiting. A transfer whose owner has
  // sent nothing for kLeftTransferTimeout is given up at the next call.
  void Dispatch();
  // Transfers left to finish.
  std::size_t finishing() const;
  static constexpr std::chrono::seconds kLeftTransferTimeout{30};

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::textcapture
