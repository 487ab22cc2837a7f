#pragma once
// The passwords that stand between the user and the program: the startup password, the exit
// password, and the data-access password that guards chosen operations while data protection is
// on. The gates decide whether a password is needed, which one, under which caption, keep one
// password dialog open at a time, and hold the process-wide data-protection flag.
//
// Everything here runs on the GUI thread. The reentry flags guard against re-entry through nested
// message loops (a timer or a command arriving while a password dialog runs), not against threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/language.h"

class SettingsRecord;

// The window a password dialog belongs to; nullptr for a dialog of its own.
using PromptParent = void*;

// The operations that data protection can guard: each is the index of its byte in the settings'
// protection bytes (non-zero = protected).
enum ProtectedOperation : int32_t {
  kOperationNewCard = 0,
  kOperationEditCard = 1,
  kOperationImportExportCards = 2,
  kOperationDeleteCallRegisters = 3,
  kOperationExportCallRegisters = 4,
  kOperationDeleteRecording = 5,
  kOperationRenameRecording = 6,
  kOperationSaveRecording = 7,
  kOperationPlayRecord = 8,
  kOperationRecordingMode = 9,
  kOperationExit = 10,
};

// The English message id naming the operation; empty for an id that names none.
TextId ProtectedOperationName(int32_t operation);

// The rule of every password dialog: the typed text equals the expected password, or equals the
// master password when there is one. Exact, case-sensitive comparisons.
bool IsPasswordAccepted(const std::wstring& typed, const std::wstring& expected, const std::wstring& master);
// The user's master password setting; empty: there is none.
std::wstring MasterPassword();

// One password dialog: asks until the expected password (or the master password) is typed, or
// until it is cancelled. A wrong password shows its error and leaves the dialog open.
class IPasswordDialog {
 public:
  virtual ~IPasswordDialog() = default;
  // Empty: the dialog keeps its own caption.
  virtual void SetTitle(const std::wstring& title) = 0;
  virtual void SetExpectedPassword(const std::wstring& password) = 0;
  // Modal; true when a password was accepted, false when cancelled.
  virtual bool RunModal() = 0;
  // Ends the running dialog as cancelled: its RunModal returns false.
  virtual void EndCancelled() = 0;
};

// Makes the dialog for one request; nullptr when none can be shown (the request is refused).
using PasswordDialogFactory = std::function<std::unique_ptr<IPasswordDialog>(PromptParent parent)>;

// What the gates need of the main window.
class IPasswordGatesHost {
 public:
  virtual ~IPasswordGatesHost() = default;
  // The main window's title ("WinMainTitle" of the function configuration).
  virtual std::wstring MainWindowTitle() const = 0;
  // "EnablePasswordExit" as the main window holds it: leaving the program is the exit password's.
  virtual bool PasswordExitEnabled() const = 0;
  // Asks whether to leave the program (the exit password instead, when leaving is protected);
  // true when the user confirmed and the main window is shutting down.
  virtual bool ConfirmExit(const std::wstring& reason) = 0;
};

// Sets a flag for the time of a scope, however the scope ends.
class ReentryGuard {
 public:
  explicit ReentryGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~ReentryGuard() { flag_ = false; }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;

 private:
  bool& flag_;
};

class PasswordGates {
 public:
  // settings: the record whose passwords and switches are read at each request. Without a dialog
  // factory every password request is refused. Without a host the title and "EnablePasswordExit"
  // come from the function configuration, and leaving the program counts as confirmed.
  PasswordGates(std::function<SettingsRecord&()> settings, PasswordDialogFactory dialogs = {},
                IPasswordGatesHost* host = nullptr);
  PasswordGates(const PasswordGates&) = delete;
  PasswordGates& operator=(const PasswordGates&) = delete;

  void SetDialogFactory(PasswordDialogFactory dialogs) { dialogs_ = std::move(dialogs); }
  void SetHost(IPasswordGatesHost* host) { host_ = host; }

  // Shows the password dialog for the expected password; true when it was accepted. While another
  // password dialog is open, that one is cancelled and this request refused.
  bool PasswordGate(PromptParent parent, const std::wstring& captionName, const std::wstring& expected);
  bool AskStartupPassword(const std::wstring& captionName);
  bool AskExitPassword(PromptParent parent, const std::wstring& captionName);
  bool AskDataAccessPassword(PromptParent parent);

  // After start-up: asks the startup password until it is given or the user leaves the program
  // (false: the main window is shutting down).
  bool StartupPasswordCheck();
  bool StartupCheckPassed() const { return startupPassed_; }
  // The check not passed yet, as at start (tests share one process).
  void ResetStartupCheck() { startupPassed_ = false; }
  // When the user leaves: the exit password, asked once.
  bool ExitPasswordCheck(PromptParent parent);

  bool IsModuleProtected(int32_t operation) const;
  // True when the operation may go ahead. The prompt is the caller's reason; the data-access
  // password dialog shows its own caption.
  bool CheckModuleAccess(PromptParent parent, int32_t operation, const std::wstring& prompt);

  // A change of the flag is announced by DataProtectionChangedSignal.
  void SetDataProtectionFlag(bool on);
  bool GetDataProtectionFlag() const { return dataProtection_; }

 private:
  std::wstring MainWindowTitle() const;
  bool PasswordExitEnabled() const;

  std::function<SettingsRecord&()> settings_;
  PasswordDialogFactory dialogs_;
  IPasswordGatesHost* host_;
  bool dataProtection_ = false;
  bool startupPassed_ = false;
  bool startupRunning_ = false;
  bool exitRunning_ = false;
  IPasswordDialog* currentDialog_ = nullptr;
};

// The program's gates, over the user's settings record (CurrentSettings). The password dialog and
// the main window plug themselves in when they exist.
PasswordGates& GetPasswordGates();
void SetPasswordDialogFactory(PasswordDialogFactory dialogs);
void SetPasswordGatesHost(IPasswordGatesHost* host);

// The program's gates, as the features call them.
bool PasswordGate(PromptParent parent, const std::wstring& captionName, const std::wstring& expected);
bool AskStartupPassword(const std::wstring& captionName);
bool AskExitPassword(PromptParent parent, const std::wstring& captionName);
bool AskDataAccessPassword(PromptParent parent);
bool StartupPasswordCheck();
bool StartupCheckPassed();
bool ExitPasswordCheck(PromptParent parent);
bool IsModuleProtected(int32_t operation);
bool CheckModuleAccess(PromptParent parent, int32_t operation, const std::wstring& prompt);
void SetDataProtectionFlag(bool on);
bool GetDataProtectionFlag();
