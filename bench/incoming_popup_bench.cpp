// From the caller-ID event to the incoming-call popup painted, with 100,000 cards in the store:
// the main dialog with the real phone logic, its observer and the call record, over a scripted
// adapter whose events go through the device-event queue as the driver posts them. Each
// iteration posts a ring and then the caller ID of a card's number, and stops the clock when the
// popup's paint event has finished; the call then ends by the ring time-out (virtual time) and
// the popup hides. p50 and p99 are reported in milliseconds; the goal is p99 <= 50 ms.
//
//   cmake -S . -B build -G Ninja -DLINDRO_BUILD_BENCH=ON && cmake --build build --target incoming_popup_bench
//   build/bench/incoming_popup_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/signals.h"
#include "contacts/card_manager.h"
#include "logic/driver/device_registry.h"
#include "logic/phone_logic_host.h"
#include "logic/state/phone_logic_program.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/incoming_call_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/logic_observer.h"
#include "media/phone_number.h"
#include "platform/msgwin/manual_loop.h"

namespace {

using namespace std::chrono_literals;
namespace Driver = Logic::Phone::Driver;

constexpr size_t kCards = 100000;
constexpr int kCalls = 300;

// An adapter that takes every command, with a handset.
class ScriptedDevice : public Driver::Base {
 public:
  ScriptedDevice() : Base(L"Scripted", "scripted.ini") {
    modelName_ = L"Scripted adapter";
    capability_.hasHandset = true;
  }
  bool Probe() override { return true; }
  bool QueryState() override { return true; }
  void Nop() override {}
  bool SyncClock() override { return true; }
  bool SelectMode(int32_t) override { return true; }
  bool HookOff() override { return true; }
  bool HangUp() override { return true; }
  bool DialString(const std::string&) override { return true; }
  bool Flash(int32_t) override { return true; }
  bool SetSwitches(const Driver::DeviceSwitches&, bool) override { return true; }
  bool Rescan() override { return true; }
  bool Open() override { return true; }
  void Close() override {}
};

// The device registry with one scripted device: posted events queue and go to every slot in
// connection order, without re-entry, as the registry delivers them.
class ScriptedRegistry : public Driver::IDeviceRegistry {
 public:
  Logic::DeviceEventConnection ConnectDeviceEvent(EventSlot slot) override {
    const uint64_t id = ++lastId_;
    slots_[id] = std::move(slot);
    return Logic::DeviceEventConnection([this, id] { slots_.erase(id); });
  }
  Driver::IDevice& GetCurrentDevice() override { return device_; }
  bool PostDeviceEvent(const Driver::Event& event) override {
    queue_.push_back(event);
    if (queue_.size() > 1) return true;
    bool handled = false;
    while (!queue_.empty()) {
      const Driver::Event front = queue_.front();
      const std::map<uint64_t, EventSlot> receivers = slots_;
      for (const auto& [id, receiver] : receivers) handled |= receiver(front);
      queue_.pop_front();
    }
    return handled;
  }
  Logic::DeviceEventConnection ConnectCurrentDeviceChanged(std::function<void()>) override { return {}; }
  void RescanDevices() override {}
  void RemoveAllDevices() override {}

 private:
  ScriptedDevice device_;
  std::map<uint64_t, EventSlot> slots_;
  uint64_t lastId_ = 0;
  std::deque<Driver::Event> queue_;
};

// The logic's wall clock follows the manual loop.
class LoopClock : public Logic::IClock {
 public:
  explicit LoopClock(platform::msgwin::ManualLoop& loop) : loop_(loop) {}
  int64_t NowMs() const override { return 13'400'000'000'000 + loop_.Now().count(); }

 private:
  platform::msgwin::ManualLoop& loop_;
};

// Stops the clock at the end of the popup's paint event.
class PaintWatch : public QObject {
 public:
  using Clock = std::chrono::steady_clock;
  bool painted = false;
  Clock::time_point paintedAt;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    // The popup paints now (QObject::event is public; the call reaches the popup's own).
    static_cast<QObject*>(watched)->event(event);
    paintedAt = Clock::now();
    painted = true;
    return true;
  }
};

std::mt19937& Random() {
  static std::mt19937 random(17);
  return random;
}

std::string Digits(int count) {
  std::string text(1, static_cast<char>('2' + Random()() % 8));
  while (static_cast<int>(text.size()) < count) text.push_back(static_cast<char>('0' + Random()() % 10));
  return text;
}

// Cards of one to three numbers (mobiles and fixed lines of every area); every tenth a VIP and
// every twentieth black-listed. Returns the first number of each card.
std::vector<std::string> FillCards() {
  std::vector<uint32_t> areas;
  for (const auto& [area, place] : GetPhoneNumberAX().Areas().at(86)) areas.push_back(area);
  CardManager& store = GetCardManager();
  std::vector<std::string> numbers;
  static const int fields[] = {kFieldMobile1, kFieldOffice1, kFieldHome};
  for (size_t i = 0; i < kCards; ++i) {
    auto card = std::make_unique<CardInfo>();
    card->name = L"Caller " + std::to_wstring(i);
    card->cardType = i % 10 == 0 ? kCardVip : i % 20 == 5 ? kCardBlacklisted : kCardNormal;
    const int count = 1 + static_cast<int>(Random()() % 3);
    for (int n = 0; n < count; ++n) {
      const std::string number = Random()() % 2 ? std::to_string(130 + Random()() % 70) + Digits(8)
                                                : "0" + std::to_string(areas[Random()() % areas.size()]) + Digits(8);
      card->SetField(fields[n], number);
      if (n == 0) numbers.push_back(number);
    }
    store.AddCard(std::move(card));
  }
  return numbers;
}

struct World {
  platform::msgwin::ManualLoop loop;
  LoopClock clock{loop};
  ScriptedRegistry registry;
  std::unique_ptr<CLindroDlg> dialog;
  std::vector<std::string> numbers;
  PaintWatch watch;

  bool Start() {
    numbers = FillCards();
    MainDialogServices services;
    services.logicFactory = [this](Logic::IPhoneLogicObserver& observer) {
      return Logic::CreatePhoneLogic(observer,
                                     Logic::PhoneLogicEnvironment{&registry, &clock, Logic::ProgramMainMachine()});
    };
    services.callRecordKeeper = CallRecordKeeper::Factory(ProgramCallRecordServices);
    services.listenForLocalCommands = false;
    services.hideSplash = true;
    dialog = std::make_unique<CLindroDlg>(std::move(services), registry);
    dialog->OnInitDialog();
    loop.Advance(1ms);
    registry.PostDeviceEvent(Driver::Event(Driver::EventConnect, false));
    loop.Advance(2000ms);
    QCoreApplication::processEvents();
    if (!dialog->logicObserver() || !dialog->logicObserver()->DeviceActive() || !dialog->incomingCallPopup())
      return false;
    dialog->incomingCallPopup()->installEventFilter(&watch);
    return true;
  }
};

World* g_world = nullptr;

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const size_t index = std::min(samples.size() - 1, static_cast<size_t>(p * static_cast<double>(samples.size())));
  return samples[index];
}

void BM_CallerIdToPopupPainted(benchmark::State& state) {
  World& world = *g_world;
  IncomingCallDlg& popup = *world.dialog->incomingCallPopup();
  std::vector<double> samples;
  size_t call = 0;
  int missed = 0;
  for (auto _ : state) {
    const std::string& number = world.numbers[Random()() % world.numbers.size()];
    world.registry.PostDeviceEvent(Driver::Event(Driver::EventIncomingRing, true));
    world.loop.Pump();
    QCoreApplication::processEvents();

    Driver::Event callerId(Driver::EventIncomingNumber, false);
    callerId.number = number;
    world.watch.painted = false;
    const auto start = PaintWatch::Clock::now();
    world.registry.PostDeviceEvent(callerId);
    world.loop.Pump();
    const auto deadline = start + 2s;
    while (!world.watch.painted && PaintWatch::Clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!world.watch.painted) {
      ++missed;
      state.SetIterationTime(2.0);
    } else {
      const double seconds = std::chrono::duration<double>(world.watch.paintedAt - start).count();
      samples.push_back(seconds * 1000.0);
      state.SetIterationTime(seconds);
    }

    // The caller gives up: the ring time-out ends the call, and the popup hides 500 ms later.
    world.loop.Advance(9000ms);
    QCoreApplication::processEvents();
    if (popup.isVisible()) ++missed;
    ++call;
  }
  state.counters["p50_ms"] = Percentile(samples, 0.50);
  state.counters["p99_ms"] = Percentile(samples, 0.99);
  state.counters["max_ms"] = Percentile(samples, 1.0);
  state.counters["cards"] = static_cast<double>(GetCardManager().Cards().size());
  state.counters["failed_calls"] = missed;
  state.counters["goal_met"] = missed == 0 && Percentile(samples, 0.99) <= 50.0 ? 1 : 0;
}
BENCHMARK(BM_CallerIdToPopupPainted)->UseManualTime()->Iterations(kCalls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The program folder of the build, offscreen, and private per-user folders.
  if (!std::getenv("LINDRO_APP_DIR")) setenv("LINDRO_APP_DIR", LINDRO_DIST_DIR_DEFAULT, 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char folder[] = "/tmp/lindro-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::filesystem::path root(folder);
  for (const char* name : {"data", "runtime", "documents"}) std::filesystem::create_directories(root / name);
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
  setenv("LINDRO_DATA_DIR", (root / "data").c_str(), 1);
  setenv("LINDRO_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  setenv("LINDRO_DOCUMENTS_DIR", (root / "documents").c_str(), 1);

  int exitCode = 0;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterSettingsSection();
    SettingsRecord& settings = CurrentSettings();
    settings.sp_ationcode = "0086";
    settings.sp_localcode = "010";
    settings.sp_showsmallwinoncallin = true;
    settings.sp_showwinoncallin = false;
    settings.sp_autorecord = false;
    SettingsChangedSignal()();

    auto world = std::make_unique<World>();
    g_world = world.get();
    if (!world->Start()) {
      std::fprintf(stderr, "incoming_popup_bench: the phone logic did not become active\n");
      exitCode = 1;
    } else {
      benchmark::Initialize(&argc, argv);
      if (benchmark::ReportUnrecognizedArguments(argc, argv)) exitCode = 1;
      else benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
    world->dialog.reset();
    world.reset();
    g_world = nullptr;
  }
  std::filesystem::remove_all(root);
  return exitCode;
}
