#pragma once
// Shared pieces of the server-account tests: a stand-in for the main window that hands the server
// client's events to the network manager as the program does, an environment in temporary
// folders, and the python writer of the manager's files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/msgwin/manual_loop.h"
#include "sms/network_manager.h"
#include "sms/sms_send_center.h"
#include "support/test_support.h"

namespace account_test {

namespace mw = platform::msgwin;

// What the main window does with the server client's events, and what it was told.
class MainWindowStandIn {
 public:
  struct Shown {
    uint32_t id;
    uint32_t seconds;
  };

  MainWindowStandIn(mw::MessageLoop& loop, std::function<NetworkManager*()> manager)
      : manager_(std::move(manager)),
        window_(loop, [this](mw::MessageId m, mw::WParam w, mw::LParam l) { return Handle(m, w, l); }) {}

  mw::WindowId id() const { return window_.id(); }
  std::vector<std::pair<uintptr_t, intptr_t>> events;  // (code, value)
  std::vector<Shown> shown;

  size_t Count(uintptr_t code) const {
    size_t n = 0;
    for (const auto& e : events) n += e.first == code;
    return n;
  }
  intptr_t Last(uintptr_t code) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->first == code) return it->second;
    return -100;
  }

 private:
  mw::LResult Handle(mw::MessageId message, mw::WParam code, mw::LParam value) {
    if (message == WM_SERVER_MESSAGE) {
      std::unique_ptr<AdShowCtrl> record(reinterpret_cast<AdShowCtrl*>(code));
      shown.push_back({record->id, static_cast<uint32_t>(value)});
      return 0;
    }
    if (message != WM_NET_EVENT) return 0;
    events.emplace_back(code, value);
    NetworkManager* manager = manager_();
    if (!manager) return 0;
    switch (code) {
      case NETMOOR_EVENT_LOGIN: manager->SetLoginResult(static_cast<int32_t>(value)); break;
      case NETMOOR_EVENT_CONNECTION: manager->SetConnected(value == 0); break;
      case NETMOOR_EVENT_USER_INFO: manager->SetUserInfo(NetworkManager::EventRecord<UserInfoRecord>(value)); break;
      case NETMOOR_EVENT_SCHEDULE_LIST: manager->LoadScheduleSms(); break;
      case NETMOOR_EVENT_SCHEDULE_SENT:
        if (const auto* record = NetworkManager::EventRecord<schedule_sms_t>(value))
          manager->SetScheduleSmsServerId(record->localId, record->receiver, record->serverId);
        break;
      default: break;
    }
    return 1;
  }

  std::function<NetworkManager*()> manager_;
  mw::MessageWindow window_;
};

// Waits by moving a clock of seconds since midnight; asks the manager to stop past `limit`.
class ClockWaiter : public ISmsWaiter {
 public:
  ClockWaiter(uint32_t start, uint32_t limit) : clock(start), limit_(limit) {}
  void Wait(std::chrono::milliseconds time) override {
    if (woken_) return;
    clock += static_cast<uint32_t>(time.count() / 1000);
    if (clock > limit_ && stop) {
      stopped = true;
      stop();
    }
  }
  void Wake() override { woken_ = true; }

  std::atomic<uint32_t> clock;
  std::atomic<bool> stopped{false};
  std::function<void()> stop;

 private:
  uint32_t limit_;
  std::atomic<bool> woken_{false};
};

// Writes a file with tests/sms/account/make_network_files.py.
inline void MakeFile(const std::string& kind, const std::filesystem::path& out, const std::string& json) {
  const auto script = lindro::test::SourceDir() / "tests/sms/account/make_network_files.py";
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), script.string(), kind, out.string(), json}), 0) << json;
}

}  // namespace account_test
