#pragma once
// A state machine must never be entered again while it processes an event. Whoever notices an
// attempt reports it here: the program logs it, tests turn it into a failure.
#include <functional>
#include <string>

namespace Logic {

using ReentryHandler = std::function<void(const std::string& what)>;

// Replaces the handler and returns the previous one. The default handler writes to stderr;
// an empty handler restores it.
ReentryHandler SetReentryHandler(ReentryHandler handler);
void ReportReentry(const std::string& what);

// Marks an object busy for one scope. When it already was busy the scope does nothing and
// entered() is false; the caller must then not go on.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
  ~BusyScope() {
    if (entered_) busy_ = false;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

  bool entered() const { return entered_; }

 private:
  bool& busy_;
  bool entered_;
};

}  // namespace Logic
