// Run by the focus test on a private X server: the main dialog starts, its dial bar takes the
// keyboard focus, then a call shows the incoming-call popup. Exits 0 when the popup is up and the
// focus window and the focused widget are still the dial bar's; otherwise prints what differs and
// exits 1 (2 when it never got that far).
#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <string>

#include "app/password_gates.h"
#include "app/settings.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/incoming_call_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "media/records/call_register.h"
#include "platform/msgwin/qt_loop.h"
#include "support/test_support.h"

namespace {

class ProbeRegistry : public Logic::Phone::Driver::IDeviceRegistry {
 public:
  Logic::DeviceEventConnection ConnectDeviceEvent(EventSlot) override { return {}; }
  Logic::Phone::Driver::IDevice& GetCurrentDevice() override { return device; }
  bool PostDeviceEvent(const Logic::Phone::Driver::Event&) override { return false; }
  Logic::DeviceEventConnection ConnectCurrentDeviceChanged(std::function<void()>) override { return {}; }
  void RescanDevices() override {}
  void RemoveAllDevices() override {}
  Logic::Phone::Driver::Dummy device;
};

QString Describe(const QObject* object) { return object ? object->objectName() : QStringLiteral("none"); }

}  // namespace

int main(int argc, char** argv) {
  lindro::test::IsolatedFolders folders;
  lindro::test::ScopedEnv appDir("LINDRO_APP_DIR", lindro::test::DistDir().string());
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  platform::msgwin::QtLoop loop;
  RegisterSettingsSection();
  SettingsRecord& settings = CurrentSettings();
  settings.sp_ationcode = "0086";
  settings.sp_localcode = "010";
  settings.sp_showsmallwinoncallin = true;

  ProbeRegistry registry;
  MainDialogServices services;
  services.hideSplash = true;
  services.listenForLocalCommands = false;
  CLindroDlg dialog(services, registry);
  CallRegister entry;
  entry.StoreNumber("008601062345678");

  int stage = 0;
  QWindow* focusWindow = nullptr;
  QWidget* focusWidget = nullptr;
  QTimer step;
  QObject::connect(&step, &QTimer::timeout, [&] {
    QWidget* bar = dialog.control(mainid::kDialBar);
    switch (stage) {
      case 0:
        if (!dialog.startupRan() || !StartupCheckPassed()) return;
        dialog.ShowMainWindow(true);
        bar->show();
        dialog.activateWindow();
        stage = 1;
        return;
      case 1:
        if (QGuiApplication::focusWindow() != dialog.windowHandle()) return;
        bar->setFocus();
        if (!bar->hasFocus()) return;
        focusWindow = QGuiApplication::focusWindow();
        focusWidget = QApplication::focusWidget();
        // The call: the observer gives the popup the entry, then the kind and number.
        dialog.incomingCallPopup()->SetCallRegister(&entry);
        dialog.incomingCallPopup()->SetCallState(3, 2, "01062345678");
        stage = 2;
        // Time for the window system to hand the focus over, if anything asked it to.
        step.setInterval(1000);
        return;
      default: {
        IncomingCallDlg* popup = dialog.incomingCallPopup();
        const bool shown = popup->isVisible() && popup->windowHandle() && popup->windowHandle()->isExposed();
        const bool same = QGuiApplication::focusWindow() == focusWindow && QApplication::focusWidget() == focusWidget &&
                          QApplication::activeWindow() == &dialog;
        if (!shown || !same) {
          std::printf("popup shown %d; focus window %s -> %s; focus widget %s -> %s; active %s\n", shown,
                      qPrintable(Describe(focusWindow)), qPrintable(Describe(QGuiApplication::focusWindow())),
                      qPrintable(Describe(focusWidget)), qPrintable(Describe(QApplication::focusWidget())),
                      qPrintable(Describe(QApplication::activeWindow())));
        }
        dialog.done(shown && same ? 10 : 11);
      }
    }
  });
  step.start(50);
  QTimer::singleShot(20000, &dialog, [&] {
    std::printf("stopped waiting at stage %d\n", stage);
    dialog.done(12);
  });
  const int result = dialog.DoModal();
  std::fflush(stdout);
  return result == 10 ? 0 : result == 11 ? 1 : 2;
}
