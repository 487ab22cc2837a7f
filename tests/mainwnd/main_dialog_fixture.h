#pragma once
// The main dialog over fake drivers and a fake phone logic, started by OnInitDialog without its
// modal loop; the program folder's default skin in English. The window's messages and timers run on
// the Qt loop, or on a loop pumped by hand with a virtual clock (MainDialogFixtureOn<ManualLoop>).
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/paths.h"
#include "app/settings.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/fake_logic.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/qt_app.h"
#include "platform/codepage/codepage.h"
#include "platform/msgwin/manual_loop.h"
#include "platform/msgwin/qt_loop.h"
#include "support/test_support.h"
#include "ui/default_skin_fixture.h"

namespace lindro::test {

class NamedDevice : public Logic::Phone::Driver::Dummy {
 public:
  void SetModel(const std::wstring& name) { modelName_ = name; }
};

// The drivers as far as the window uses them.
class FakeRegistry : public Logic::Phone::Driver::IDeviceRegistry {
 public:
  Logic::DeviceEventConnection ConnectDeviceEvent(EventSlot) override { return {}; }
  Logic::Phone::Driver::IDevice& GetCurrentDevice() override { return device; }
  bool PostDeviceEvent(const Logic::Phone::Driver::Event&) override { return false; }
  Logic::DeviceEventConnection ConnectCurrentDeviceChanged(std::function<void()> slot) override {
    changed = std::move(slot);
    return Logic::DeviceEventConnection([this] { changed = nullptr; });
  }
  void RescanDevices() override {
    log.push_back("rescan");
    if (missingFactory) throw std::logic_error("no driver factory");
  }
  void RemoveAllDevices() override {
    log.push_back("remove all");
    ++removals;
  }

  NamedDevice device;
  std::function<void()> changed;
  bool missingFactory = false;
  int removals = 0;
  std::vector<std::string> log;
};

template <class Loop = platform::msgwin::QtLoop>
class MainDialogFixtureOn : public DefaultSkinWidgetTest {
 protected:
  MainDialogFixtureOn() {
    lindro::test::QtApp();
    DataStore::Instance().Reset();
    ResetSettings();
    RegisterSettingsSection();
  }
  // The window's services: what the test registered in `given` (views, runners, the window's
  // own parts) and the fixture's fakes.
  MainDialogServices Services(std::vector<std::string>& log) {
    MainDialogServices services = given;
    services.logicFactory = [this, &log](Logic::IPhoneLogicObserver& observer) {
      auto made = std::make_unique<FakePhoneLogic>(observer);
      logic = made.get();
      log.push_back("logic");
      return made;
    };
    services.loadData = [&log] { log.push_back("load data"); };
    services.setAudioNotifyWindow = [&log](platform::msgwin::WindowId window) {
      log.push_back(window ? "audio window" : "no audio window");
    };
    services.clock = [] { return QDateTime(QDate(2024, 3, 3), QTime(9, 5, 7)); };
    services.listenForLocalCommands = false;
    services.hideSplash = true;
    services.programReady = [&log] { log.push_back("ready"); };
    services.freeDiskSpace = [] { return FreeDiskSpace{L"/", INT32_MAX}; };
    // The program folder's pages in English.
    services.findLocalizedFile = [](const std::wstring& name, const std::wstring& extension) {
      PathBuffer path;
      path.AssignString(platform::codepage::ToWide(lindro::test::DistDir().string(), platform::codepage::kUtf8) + L"/" +
                        name + L"." + extension);
      return path;
    };
    return services;
  }

  // What the test registers before it makes a window (each test its own registry).
  MainDialogServices given;
  lindro::test::IsolatedFolders folders;
  Loop loop;
  FakeRegistry registry;
  FakePhoneLogic* logic = nullptr;
};
using MainDialogFixture = MainDialogFixtureOn<>;

}  // namespace lindro::test
