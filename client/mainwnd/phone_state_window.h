#pragma once
// The main dialog of this version: a plain window that shows what the phone logic reports (the
// device, the line, the hook, the incoming call and the number of the current call). It runs the start-up of the
// main window in its order (configuration, phone logic, drivers, local commands), answers the
// local commands that bring it to the front (1234) and end the program (2234), and ends the
// program when it is closed and the user confirms.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/main_dialog.h"
#include "logic/device_link.h"
#include "mainwnd/phone_state.h"

class QCloseEvent;
class QLabel;

namespace Logic::Phone::Driver {
class IDeviceRegistry;
}
namespace platform::localsock {
class ReceiverThread;
}

// Local commands that this window answers.
inline constexpr int32_t kLocalCommandBringToFront = 1234;
inline constexpr int32_t kLocalCommandShutdown = 2234;
inline constexpr int32_t kLocalCommandStopListener = 6234;

// The command of a local datagram: its first four bytes as a little-endian integer, missing bytes
// read as zero.
int32_t LocalCommandOf(std::string_view datagram);

class PhoneStateWindow final : public QDialog, public IMainDialog {
 public:
  // The phone logic comes from the factory, the drivers from the registry. Becomes the
  // MainDialogInstance.
  PhoneStateWindow(PhoneStateObserver::LogicFactory logicFactory, Logic::Phone::Driver::IDeviceRegistry& registry);
  ~PhoneStateWindow() override;

  int DoModal() override;
  void OnCommand(int32_t commandId) override;
  void OnEndSession(bool ending) override;

  // The texts shown, for tests.
  QString DeviceText() const;
  QString LineText() const;
  QString HookText() const;
  QString CallText() const;
  QString NumberText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape does not end the program.
  void reject() override {}

 private:
  void RunStartupSteps();
  void StartLocalCommands();
  void OnLocalCommand(int32_t command);
  void BringToFront();
  void ConfirmExit();
  void Shutdown();
  void Refresh();

  PhoneStateObserver::LogicFactory logicFactory_;
  Logic::Phone::Driver::IDeviceRegistry& registry_;
  QLabel* device_;
  QLabel* line_;
  QLabel* hook_;
  QLabel* call_;
  QLabel* number_;
  QLabel* notice_;
  QLabel* status_;
  std::unique_ptr<PhoneStateObserver> observer_;
  std::unique_ptr<platform::msgwin::MessageWindow> commands_;
  std::unique_ptr<platform::localsock::ReceiverThread> listener_;
  Logic::DeviceEventConnection deviceChanged_;
  bool logicMissing_ = false;
  bool driverMissing_ = false;
  bool shuttingDown_ = false;
  std::optional<int32_t> lastCommand_;
};
