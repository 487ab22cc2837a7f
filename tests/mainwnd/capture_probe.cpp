// Run by the capture test on a private X server: the main dialog starts with the capture hot key
// on. A selection the probe owns itself is refused; a selection that xclip owns is offered when
// xdotool presses Ctrl+Alt+U; with the selection route switched on, a new selection alone opens
// the picker; a key another program holds is not taken. With the argument "huge": xclip holds
// 100 MB in PRIMARY; the hot key offers its first numbers, twice, and the probe's memory grows by
// no more than a few megabytes. Exits 0 when every step held, 1 when one failed (saying which), 2
// when it never got that far.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/password_gates.h"
#include "app/settings.h"
#include "app/signals.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/capture_picker_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "platform/msgwin/qt_loop.h"
#include "support/test_support.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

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

const QString kGroups = QStringLiteral("Tel: 010 1234 5678");
const QString kShort = QStringLiteral("call 555 1234 now");

// Another program that owns PRIMARY with the text until someone else takes it.
void OwnSelectionElsewhere(QProcess& xclip, const QString& text) {
  xclip.start(QStringLiteral("xclip"),
              {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-quiet")});
  xclip.waitForStarted();
  xclip.write(text.toUtf8());
  xclip.closeWriteChannel();
}

void PressHotKey() {
  QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+u")});
}

// The peak of the probe's resident memory, in kB.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Whether a program other than the probe owns PRIMARY.
bool OwnedElsewhere(QClipboard* clipboard) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const bool owned = XGetSelectionOwner(display, XA_PRIMARY) != None;
  XCloseDisplay(display);
  return owned && !clipboard->ownsSelection();
}

// 100 MB in a file, the numbers at its start; written a block at a time, so that the probe's own
// memory stays small.
std::string WriteHugeText(const std::filesystem::path& file) {
  const std::string head = "Tel: 010 1234 5678, ";
  std::ofstream out(file, std::ios::binary);
  out << head;
  const std::string block(1 << 20, 'x');
  for (int i = 0; i < 100; ++i) out << block;
  return out ? file.string() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  lindro::test::IsolatedFolders folders;
  lindro::test::ScopedEnv appDir("LINDRO_APP_DIR", lindro::test::DistDir().string());
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  platform::msgwin::QtLoop loop;
  RegisterSettingsSection();
  SettingsRecord& settings = CurrentSettings();
  settings.sp_textcapturemouse = false;
  settings.sp_textcapturehotkey = true;

  ProbeRegistry registry;
  MainDialogServices services;
  services.hideSplash = true;
  services.listenForLocalCommands = false;
  CLindroDlg dialog(services, registry);
  QClipboard* clipboard = QGuiApplication::clipboard();
  QProcess first;
  QProcess second;

  int stage = 0;
  QElapsedTimer since;
  auto fail = [&](const char* what) {
    std::printf("failed at stage %d: %s\n", stage, what);
    dialog.done(11);
  };
  auto pickerHolds = [&](const std::vector<std::string>& numbers) {
    PhoneNumberCapturePicker* picker = dialog.capturePicker();
    return picker && picker->numbers() == numbers && picker->isVisible();
  };
  QTimer step;
  const bool huge = argc > 1 && std::string(argv[1]) == "huge";
  lindro::test::TempDir scratch;
  long peak = 0;
  QByteArray xclipSaid;
  // The steps after the start, which both runs share.
  const std::function<void()> hugeStep = [&] {
    switch (stage) {
      case 1: {
        if (QGuiApplication::focusWindow()) return;
        const std::string file = WriteHugeText(scratch.path() / "huge.txt");
        if (file.empty()) return fail("the huge text could not be written");
        first.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-quiet"),
                     QStringLiteral("-i"), QString::fromStdString(file)});
        stage = 2;
        return;
      }
      case 2:
        if (!OwnedElsewhere(clipboard)) return;
        peak = PeakKilobytes();
        PressHotKey();
        stage = 3;
        return;
      case 3: {
        if (!pickerHolds({"0101234", "01012345678"})) return;
        const long grown = PeakKilobytes() - peak;
        std::printf("the capture of 100 MB grew the probe's peak memory by %ld kB\n", grown);
        if (grown > 32 * 1024) return fail("the capture took more memory than the text it used");
        // The owner hands over the rest of its transfer, then takes requests again.
        dialog.capturePicker()->Destroy();
        stage = 4;
        return;
      }
      case 4:
        xclipSaid += first.readAllStandardError();
        if (dialog.capturePicker() || !xclipSaid.contains("selection request number 2")) return;
        PressHotKey();
        stage = 5;
        return;
      default:
        if (!pickerHolds({"0101234", "01012345678"})) return;
        dialog.done(10);
    }
  };
  QObject::connect(&step, &QTimer::timeout, [&] {
    if (huge && stage > 0) return hugeStep();
    switch (stage) {
      case 0:
        if (!dialog.startupRan() || !StartupCheckPassed()) return;
        dialog.hide();
        if (!dialog.screenCaptureOn()) return fail("capture did not start");
        stage = 1;
        return;
      case 1:
        // Nothing of ours may be active: the capture would refuse for that reason alone.
        if (QGuiApplication::focusWindow()) return;
        clipboard->setText(kGroups, QClipboard::Selection);
        stage = 2;
        return;
      case 2:
        if (!clipboard->ownsSelection()) return;
        if (dialog.CaptureAtPoint(QCursor::pos())) return fail("our own selection was taken");
        PressHotKey();
        since.start();
        stage = 3;
        return;
      case 3:
        if (since.elapsed() < 1000) return;
        if (dialog.capturePicker()) return fail("the hot key offered our own selection");
        OwnSelectionElsewhere(first, kGroups);
        stage = 4;
        return;
      case 4:
        if (clipboard->ownsSelection() || clipboard->text(QClipboard::Selection) != kGroups) return;
        PressHotKey();
        stage = 5;
        return;
      case 5:
        if (!pickerHolds({"0101234", "01012345678"})) return;
        if (QGuiApplication::focusWindow()) return fail("the picker took the focus");
        // The selection route: a new selection alone is a capture.
        CurrentSettings().sp_textcapturemouse = true;
        SettingsChangedSignal()();
        OwnSelectionElsewhere(second, kShort);
        stage = 6;
        return;
      case 6:
        if (!pickerHolds({"555", "5551234", "5551234P"})) return;
        // Our key is given back; then another program holds it.
        dialog.SetScreenCapture(false);
        stage = 7;
        return;
      default: {
        Display* other = XOpenDisplay(nullptr);
        if (!other) return fail("no second connection to the X server");
        XGrabKey(other, XKeysymToKeycode(other, XK_u), ControlMask | Mod1Mask, DefaultRootWindow(other), True,
                 GrabModeAsync, GrabModeAsync);
        XSync(other, False);
        auto capture = platform::textcapture::MakeQtTextCapture();
        const bool taken = capture->Create() && capture->EnableHotKey(true, kCaptureHotKeyModifiers, kCaptureHotKey);
        XCloseDisplay(other);
        if (taken) return fail("a key another program holds was taken");
        dialog.done(10);
      }
    }
  });
  step.start(50);
  QTimer::singleShot(huge ? 50000 : 30000, &dialog, [&] {
    std::printf("stopped waiting at stage %d\n", stage);
    dialog.done(12);
  });
  const int result = dialog.DoModal();
  for (QProcess* xclip : {&first, &second}) {
    xclip->kill();
    xclip->waitForFinished(2000);
  }
  std::fflush(stdout);
  return result == 10 ? 0 : result == 11 ? 1 : 2;
}
