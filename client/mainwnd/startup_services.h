#pragma once
// The start-up's services on the Qt side: the start-up questions as message boxes, and the ends
// of the user's session and of the process (SIGTERM and its kin) carried into the event loop.
#include <QObject>

#include <memory>
#include <string>

#include "app/startup_prompt.h"

class CLindroApp;
class QSocketNotifier;

// Message boxes without an owner, as the start-up shows them.
class MessageBoxPrompt final : public IStartupPrompt {
 public:
  bool AskYesNo(const std::wstring& text, const std::wstring& caption) override;
  bool AskYesNoWarning(const std::wstring& text, const std::wstring& caption) override;
  void Tell(const std::wstring& text, const std::wstring& caption) override;
};

// Whether a window the program shows reaches anybody: not on the toolkit's offscreen and minimal
// platforms (scripts/run without a display), where a box would wait for an answer nobody can give.
bool WindowsAreSeen();

// The toolkit's own message boxes, for what is said before the skin may be read (the skin's
// choice is kept in the data folder). The text can be selected and copied; a termination request
// (termination.h) closes the box, as No.
class PlainMessageBoxPrompt final : public IStartupPrompt {
 public:
  bool AskYesNo(const std::wstring& text, const std::wstring& caption) override;
  void Tell(const std::wstring& text, const std::wstring& caption) override;
};

// While it lives: the session manager's request to save (commitDataRequest) saves every modified
// data section, and a termination request (termination.h) saves and ends the main dialog. Needs
// the application object of Qt; termination::Install should have run.
//
// The end of the X session as well: when the connection to the X server breaks, Qt's xcb platform
// says so and calls exit() at once, which would destroy the process-wide objects under the main
// dialog and the threads still running. The watcher hears Qt say it, on the GUI thread, and ends
// the program there as a termination request does (CLindroApp::EndWithoutEventLoop), then ends
// the process itself, destroying nothing. One watcher at a time.
class SessionEndWatcher final : public QObject {
 public:
  explicit SessionEndWatcher(CLindroApp& app);
  ~SessionEndWatcher() override;

  // How long the end after a lost display may take before the process ends regardless, with the
  // status of the save that came first.
  static constexpr int kLostDisplayEndLimitSeconds = 20;

 private:
  CLindroApp& app_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// Called by the main window once its start-up has run. With LINDRO_READY_MARK set, prints its
// value as one line on standard output once a window of the program is on screen and the events
// queued by the start-up have been handled (what the start-up benchmark waits for).
void NotifyProgramReady();
// Tells a service manager that the program is up (the readiness protocol of $NOTIFY_SOCKET): called
// by the main window once calls are taken. Does nothing without the variable.
void NotifyReadyForCalls();
