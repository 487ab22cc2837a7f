#pragma once
// The main dialog on the real phone logic over the simulated adapter of the program folder: the
// lines that lindro-phonesim sends reach the window through the driver, the machines and the
// phone-logic observer. The logic's timers run on the test's loop, the simulator's on its manual
// clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/signals.h"
#include "control_client.h"
#include "control_protocol.h"
#include "logic/driver/device_registry.h"
#include "logic/driver/phone_logic_parameters.h"
#include "logic/driver/qv_driver.h"
#include "logic/phone_logic_host.h"
#include "logic/state/phone_logic_program.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/qt_app.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"
#include "tests/mainwnd/loop_clock.h"
#include "ui/default_skin_fixture.h"
#include "ui/label.h"
#include "ui/skinned_button.h"

namespace lindro::test {

using namespace std::chrono_literals;

// Sends the words to the simulator's control socket as lindro-phonesim would, from this process:
// the tests step the clocks in many small steps, and a process per step made them slow enough
// under load to run out of time. Answers like the tool: 0 and the answer in *output when done, 1
// when refused, 2 when no simulator answers.
inline int Phonesim(const std::vector<std::string>& arguments, std::string* output = nullptr) {
  try {
    const phonesim::ControlAnswer answer = phonesim::SendControlLine(phonesim::JoinCommandLine(arguments));
    if (output) *output = answer.ok ? answer.text : std::string();
    return answer.ok ? 0 : 1;
  } catch (const std::exception&) {
    return 2;
  }
}

class MainDialogOverPhonesim : public DefaultSkinWidgetTest {
 protected:
  MainDialogOverPhonesim() {
    QtApp();
    RegisterSettingsSection();
    SettingsRecord& settings = CurrentSettings();
    settings.sp_ationcode = "0086";
    settings.sp_localcode = "010";
    settings.sp_showwinoncallin = true;
    settings.sp_showcardonincoming = false;
    settings.sp_hideonstart = false;
    // Those that keep codes of their own (the number rules) take these, not another test's.
    SettingsChangedSignal()();

    using namespace Logic::Phone::Driver;
    DeviceRegistryEnvironment environment;
    const std::filesystem::path driverFolder = DistDir() / "Driver";
    environment.driverFolder = [driverFolder] { return driverFolder; };
    QVDriverEnvironment driverEnvironment;
    driverEnvironment.loop = &loop.loop();
    driverEnvironment.monotonicMs = [this] { return static_cast<int64_t>(loop.Now().count()); };
    environment.factory = std::make_shared<QVDriverFactory>(driverEnvironment);
    environment.startWatchers = [](platform::msgwin::WindowId) { return SystemWatchers{}; };
    environment.loop = &loop.loop();
    registry = std::make_unique<DeviceRegistry>(std::move(environment));
  }
  // A fixture whose members the dialog uses resets `dialog` in its own destructor first.
  ~MainDialogOverPhonesim() override {
    dialog.reset();
    registry.reset();
    ResetSettings();
    CurrentPhoneLogicParameters() = savedParameters;
  }

  // The dialog through its start-up steps and post-start checks, with the adapter synchronised;
  // `more` adds to the program's services and to what the test put in `given`.
  void Start(const std::function<void(MainDialogServices&)>& more = {}) {
    MainDialogServices services = given;
    services.logicFactory = [this](Logic::IPhoneLogicObserver& observer) {
      return Logic::CreatePhoneLogic(observer,
                                     Logic::PhoneLogicEnvironment{registry.get(), &clock, Logic::ProgramMainMachine()});
    };
    services.clock = [] { return QDateTime(QDate(2024, 3, 3), QTime(9, 5, 7)); };
    services.listenForLocalCommands = false;
    services.hideSplash = true;
    if (more) more(services);
    dialog = std::make_unique<CLindroDlg>(std::move(services), *registry);
    dialog->OnInitDialog();
    loop.Advance(1ms);  // the post-start checks show the window
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_TRUE(PumpUntil([&] { return registry->CurrentDriver() != nullptr; }));
    ASSERT_EQ(Phonesim({"clock", "manual"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return observer().DeviceState() == Logic::IPhoneLogicObserver::DeviceSynchronising; }));
    loop.Advance(2000ms);
    ASSERT_TRUE(PumpUntil([&] { return observer().DeviceActive(); }));
  }

  LindroLogicObserver& observer() { return *dialog->logicObserver(); }
  SkinnedButton* Button(int id) { return dynamic_cast<SkinnedButton*>(dialog->control(id)); }
  std::wstring DeviceLabel() { return static_cast<CLabel*>(dialog->control(mainid::kDeviceLabel))->text(); }

  // Pumps until the condition holds; false once the deadline of a wait is past (the simulator
  // posts from its own threads).
  bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
    for (;;) {
      loop.Pump();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.WaitForWork(std::chrono::milliseconds(100));
    }
  }

  // Takes steps (each moving the clocks on) until the condition holds; false after `steps` of
  // them. The simulator queues what it reports before it answers a command, so a step waits for
  // nothing and the outcome does not depend on the machine's speed.
  bool StepUntil(const std::function<void()>& step, const std::function<bool()>& condition, int steps = 600) {
    for (int i = 0; i < steps; ++i) {
      step();
      loop.Pump();
      if (condition()) return true;
    }
    return false;
  }

  IsolatedFolders folders;
  PhoneLogicParameters savedParameters = CurrentPhoneLogicParameters();
  platform::msgwin::ManualLoop loop;
  LoopClock clock{loop};
  std::unique_ptr<Logic::Phone::Driver::DeviceRegistry> registry;
  // The views and runners the test registers before Start (each test its own registry).
  MainDialogServices given;
  std::unique_ptr<CLindroDlg> dialog;
};

}  // namespace lindro::test
