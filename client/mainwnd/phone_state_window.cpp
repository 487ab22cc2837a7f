#include "mainwnd/phone_state_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <boost/format.hpp>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "app/text.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/startup_services.h"
#include "platform/localsock/localsock.h"

namespace mw = platform::msgwin;
using Observer = Logic::IPhoneLogicObserver;

namespace {

constexpr mw::MessageId kLocalCommandMessage = 0x0400;

QString Text(const char* messageId) { return QString::fromStdWString(Translate(messageId)); }

QString DeviceStateName(int32_t state) {
  switch (state) {
    case Observer::DeviceDisconnected: return Text("Disconnected");
    case Observer::DeviceSynchronising: return Text("Connecting");
    case Observer::DeviceActive: return Text("Connected");
    default: return QString::number(state);
  }
}

QString LineStateName(int32_t state) {
  switch (state) {
    case Observer::LineInactive: return Text("Inactive");
    case Observer::LineIdle: return Text("Idle");
    case Observer::LineDialling: return Text("Dialing");
    case Observer::LineIncoming: return Text("Incoming call");
    case Observer::LineTalking: return Text("Talking");
    case Observer::LineAutoAnswering: return Text("Answering automatically");
    case Observer::LineSelfUse: return Text("In use by the handset");
    default: return QString::number(state);
  }
}

QString HookStateName(int32_t state) {
  switch (state) {
    case Observer::HookHungUp: return Text("On hook");
    case Observer::HookHandsFree: return Text("Hands-free");
    case Observer::HookHandset: return Text("Handset");
    case Observer::HookBoth: return Text("Handset and hands-free");
    default: return QString::number(state);
  }
}

QString IncomingStateName(int32_t state) {
  switch (state) {
    case Observer::IncomingIdle: return QString();
    case Observer::IncomingWaitingNumber: return Text("Ringing");
    case Observer::IncomingCall: return Text("Incoming call");
    case Observer::IncomingAutoAnswering: return Text("Answering automatically");
    case Observer::IncomingWorking: return Text("Answered");
    default: return QString::number(state);
  }
}

// Modal dialogs open over the main dialog: they are closed before it ends.
void CloseNestedDialogs(QWidget* mainDialog) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog != mainDialog && dialog->isVisible() && dialog->isModal()) dialog->done(QDialog::Rejected);
  }
}

}  // namespace

int32_t LocalCommandOf(std::string_view datagram) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && i < datagram.size(); ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(datagram[i])) << (8 * i);
  return static_cast<int32_t>(value);
}

PhoneStateWindow::PhoneStateWindow(PhoneStateObserver::LogicFactory logicFactory, Logic::Phone::Driver::IDeviceRegistry& registry)
    : logicFactory_(std::move(logicFactory)), registry_(registry) {
  setObjectName("PhoneStateWindow");
  setWindowTitle(QString::fromStdWString(GetFuncCfg().WinMainTitle()));
  setModal(false);

  auto* form = new QFormLayout;
  device_ = new QLabel(this);
  line_ = new QLabel(this);
  hook_ = new QLabel(this);
  call_ = new QLabel(this);
  number_ = new QLabel(this);
  number_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(Text("Device"), device_);
  form->addRow(Text("Line"), line_);
  form->addRow(Text("Hook"), hook_);
  form->addRow(Text("Call"), call_);
  form->addRow(Text("Number"), number_);
  notice_ = new QLabel(this);
  notice_->setWordWrap(true);
  status_ = new QLabel(this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(notice_);
  layout->addStretch();
  layout->addWidget(status_);
  resize(360, 200);

  deviceChanged_ = registry_.ConnectCurrentDeviceChanged([this] { Refresh(); });
  Refresh();
  SetMainDialogInstance(this);
}

PhoneStateWindow::~PhoneStateWindow() {
  SetMainDialogInstance(nullptr);
  listener_.reset();
  observer_.reset();
  commands_.reset();
  deviceChanged_.Disconnect();
  registry_.RemoveAllDevices();
}

int PhoneStateWindow::DoModal() {
  QTimer::singleShot(0, this, [this] { RunStartupSteps(); });
  return exec();
}

void PhoneStateWindow::RunStartupSteps() {
  if (shuttingDown_) return;
  // Configuration: data files of older versions, then the settings.
  DataStore::Instance().MigrateOldFiles();
  CurrentSettings();

  // The phone logic, with this window as its observer.
  try {
    observer_ = std::make_unique<PhoneStateObserver>(*mw::MessageLoop::Current(), logicFactory_, [this] { Refresh(); });
    observer_->logic().Start();
  } catch (const std::exception& e) {
    observer_.reset();
    logicMissing_ = true;
    std::fprintf(stderr, "Corvel: the phone logic cannot start: %s\n", e.what());
  }

  // The drivers of the description files.
  try {
    registry_.RescanDevices();
  } catch (const std::logic_error& e) {
    driverMissing_ = true;
    std::fprintf(stderr, "Corvel: no adapter driver: %s\n", e.what());
  }

  StartLocalCommands();
  Refresh();
  NotifyProgramReady();
}

void PhoneStateWindow::StartLocalCommands() {
  commands_ = std::make_unique<mw::MessageWindow>(*mw::MessageLoop::Current(), [this](mw::MessageId message, mw::WParam wparam, mw::LParam) {
    if (message == kLocalCommandMessage) OnLocalCommand(static_cast<int32_t>(wparam));
    return mw::LResult{0};
  });
  const mw::WindowId window = commands_->id();
  try {
    listener_ = std::make_unique<platform::localsock::ReceiverThread>(
        platform::localsock::kCommandPort,
        [window](std::string_view datagram) {
          const int32_t command = LocalCommandOf(datagram);
          if (command == kLocalCommandStopListener) return false;
          mw::Post(window, kLocalCommandMessage, static_cast<mw::WParam>(static_cast<uint32_t>(command)), 0);
          return command != kLocalCommandShutdown;
        },
        128);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Corvel: local commands are not received: %s\n", e.what());
  }
}

void PhoneStateWindow::OnLocalCommand(int32_t command) {
  if (command == kLocalCommandBringToFront) {
    BringToFront();
  } else if (command == kLocalCommandShutdown) {
    QTimer::singleShot(1, this, [this] { Shutdown(); });
  }
}

void PhoneStateWindow::BringToFront() {
  if (shuttingDown_) return;
  showNormal();
  raise();
  activateWindow();
}

void PhoneStateWindow::OnCommand(int32_t commandId) {
  lastCommand_ = commandId;
  Refresh();
}

void PhoneStateWindow::OnEndSession(bool ending) {
  if (ending) QTimer::singleShot(0, this, [this] { Shutdown(); });
}

void PhoneStateWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!shuttingDown_) ConfirmExit();
}

void PhoneStateWindow::ConfirmExit() {
  QPointer<PhoneStateWindow> self(this);
  int answer = ShowMessageBox(static_cast<QWidget*>(this), Translate("Are you sure to exit?"), Translate("Exit"),
                              msgbox::kOkCancel | msgbox::kIconWarning | msgbox::kDefButton2);
  if (answer == msgbox::kIdOk && self) QTimer::singleShot(1, this, [this] { Shutdown(); });
}

void PhoneStateWindow::Shutdown() {
  if (shuttingDown_) return;
  shuttingDown_ = true;
  CloseNestedDialogs(this);
  // The settings are always written at the end.
  MarkSettingsModified();
  listener_.reset();
  observer_.reset();
  done(QDialog::Accepted);
}

QString PhoneStateWindow::DeviceText() const { return device_->text(); }
QString PhoneStateWindow::LineText() const { return line_->text(); }
QString PhoneStateWindow::HookText() const { return hook_->text(); }
QString PhoneStateWindow::CallText() const { return call_->text(); }
QString PhoneStateWindow::NumberText() const { return number_->text(); }

void PhoneStateWindow::Refresh() {
  const PhoneState state = observer_ ? observer_->state() : PhoneState{};
  QString device = DeviceStateName(state.device);
  if (state.device != Observer::DeviceDisconnected) {
    const QString model = QString::fromStdWString(registry_.GetCurrentDevice().GetModelName());
    if (!model.isEmpty()) device = model + " - " + device;
  }
  device_->setText(device);
  QString line = LineStateName(state.line);
  if (state.recording) line += ", " + Text("Recording");
  line_->setText(line);
  hook_->setText(HookStateName(state.hook));
  call_->setText(IncomingStateName(state.incoming));
  number_->setText(QString::fromStdWString(AnsiToWide(state.number)));

  QStringList notices;
  if (logicMissing_) notices << Text("The phone logic could not be started.");
  if (driverMissing_) notices << Text("No adapter driver is available.");
  notice_->setText(notices.join('\n'));
  notice_->setVisible(!notices.isEmpty());
  status_->setText(lastCommand_ ? QString::fromStdWString(
                                      (boost::wformat(Translate("Command %1%")) % *lastCommand_).str())
                                : QString());
}
