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
#include "logic/driver/device_registry.h"
#include "logic/driver/qv_driver.h"
#include "logic/phone_logic_host.h"
#include "logic/phone_logic_program.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/qt_app.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"
#include "ui/default_skin_fixture.h"
#include "ui/label.h"
#include "ui/skinned_button.h"

namespace {

using namespace std::chrono_literals;
using Observer = Logic::IPhoneLogicObserver;

int Phonesim(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{(lindro::test::DistDir() / "lindro-phonesim").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return lindro::test::RunProcess(argv);
}

// The logic's wall clock: a fixed day, moved by the test's loop.
class LoopClock : public Logic::IClock {
 public:
  explicit LoopClock(platform::msgwin::ManualLoop& loop) : loop_(loop) {}
  int64_t NowMs() const override { return 13'400'000'000'000 + loop_.Now().count(); }

 private:
  platform::msgwin::ManualLoop& loop_;
};

class ObserverOverPhonesim : public DefaultSkinWidgetTest {
 protected:
  ObserverOverPhonesim() {
    lindro::test::QtApp();
    RegisterSettingsSection();
    SettingsRecord& settings = CurrentSettings();
    settings.sp_ationcode = "0086";
    settings.sp_localcode = "010";
    settings.sp_showwinoncallin = true;
    settings.sp_showcardonincoming = false;
    settings.sp_hideonstart = false;
    settings.sp_usefring = true;

    using namespace Logic::Phone::Driver;
    DeviceRegistryEnvironment environment;
    const std::filesystem::path driverFolder = lindro::test::DistDir() / "Driver";
    environment.driverFolder = [driverFolder] { return driverFolder; };
    QVDriverEnvironment driverEnvironment;
    driverEnvironment.loop = &loop.loop();
    driverEnvironment.monotonicMs = [this] { return static_cast<int64_t>(loop.Now().count()); };
    environment.factory = std::make_shared<QVDriverFactory>(driverEnvironment);
    environment.startWatchers = [](platform::msgwin::WindowId) { return SystemWatchers{}; };
    environment.loop = &loop.loop();
    registry = std::make_unique<DeviceRegistry>(std::move(environment));
  }
  ~ObserverOverPhonesim() override {
    dialog.reset();
    registry.reset();
    ResetSettings();
    CurrentPhoneLogicParameters() = savedParameters;
  }

  // The dialog through its start-up steps and post-start checks, with the adapter synchronised.
  void Start() {
    MainDialogServices services;
    services.logicFactory = [this](Observer& observer) {
      return Logic::CreatePhoneLogic(observer,
                                     Logic::PhoneLogicEnvironment{registry.get(), &clock, Logic::ProgramMainMachine()});
    };
    services.clock = [] { return QDateTime(QDate(2024, 3, 3), QTime(9, 5, 7)); };
    services.listenForLocalCommands = false;
    services.hideSplash = true;
    dialog = std::make_unique<CLindroDlg>(std::move(services), *registry);
    dialog->OnInitDialog();
    loop.Advance(1ms);  // the post-start checks show the window
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_TRUE(PumpUntil([&] { return registry->CurrentDriver() != nullptr; }));
    ASSERT_EQ(Phonesim({"clock", "manual"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return observer().DeviceState() == Observer::DeviceSynchronising; }));
    loop.Advance(2000ms);
    ASSERT_TRUE(PumpUntil([&] { return observer().DeviceActive(); }));
  }

  LindroLogicObserver& observer() { return *dialog->logicObserver(); }
  SkinnedButton* Button(int id) { return dynamic_cast<SkinnedButton*>(dialog->control(id)); }
  std::wstring DeviceLabel() { return static_cast<CLabel*>(dialog->control(mainid::kDeviceLabel))->text(); }

  // Pumps until the condition holds; false after 5 s of real time (the simulator posts from its
  // own threads).
  bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      loop.Pump();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.WaitForWork(std::chrono::milliseconds(100));
    }
  }

  lindro::test::IsolatedFolders folders;
  PhoneLogicParameters savedParameters = CurrentPhoneLogicParameters();
  platform::msgwin::ManualLoop loop;
  LoopClock clock{loop};
  std::unique_ptr<Logic::Phone::Driver::DeviceRegistry> registry;
  std::unique_ptr<CLindroDlg> dialog;
};

TEST_F(ObserverOverPhonesim, RingLiftReplaceUnplugAndPlug) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The machines read the adapter's capabilities: it has a handset for the custom ring.
  EXPECT_TRUE(CurrentPhoneLogicParameters().customRing);
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Maindial");
  EXPECT_EQ(Button(facectl::kLineIndicator)->SkinKey(), L"Flag.Green");
  EXPECT_EQ(DeviceLabel(), L"");
  dialog->ShowMainWindow(false);

  // The caller ID comes after the first ring; the window rises for the call.
  ASSERT_EQ(Phonesim({"ring", "5551234", "Alice", "2"}), 0);
  ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingCall; }));
  EXPECT_EQ(observer().IncomingNumber(), "5551234");
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Anwser");
  EXPECT_EQ(Button(facectl::kLineIndicator)->SkinKey(), L"Flag.Red");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-ringing.png"));

  ASSERT_EQ(Phonesim({"lift"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().LineState() == Observer::LineTalking; }));
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Hangup");
  EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-talking.png"));

  ASSERT_EQ(Phonesim({"replace"}), 0);
  // The Hook machine waits a moment before it believes the handset is back.
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(50ms);
    return observer().HookState() == Observer::HookHungUp;
  }));
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Maindial");

  ASSERT_EQ(Phonesim({"unplug"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return DeviceLabel() == L"Device disconnected"; }));
  EXPECT_EQ(Button(facectl::kLineIndicator)->SkinKey(), L"Flag.Gray");
  ASSERT_EQ(Phonesim({"plug"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().DeviceState() == Observer::DeviceSynchronising; }));
  loop.Advance(2000ms);
  ASSERT_TRUE(PumpUntil([&] { return DeviceLabel().empty(); }));
}

}  // namespace
