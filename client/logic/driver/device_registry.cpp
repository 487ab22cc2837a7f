/*
 * Makes drivers from description files, opens them, follows which have an attached device and
 * delivers device events to the connected slots. The driver map owns every registered driver; the
 * attached list and the current pointer only borrow from it, so a driver must leave both when it
 * goes. Attaching and detaching move the current device on, and the events this causes pass
 * through one queue. Messages to the observer window lead back into the same scan, sweep and
 * remove operations that callers use directly.
 */
#include "logic/driver/device_registry.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/paths/paths.h"

namespace Logic::Phone::Driver {

namespace fs = std::filesystem;
using platform::msgwin::LParam;
using platform::msgwin::LResult;
using platform::msgwin::MessageId;
using platform::msgwin::WParam;

DeviceRegistry::DeviceRegistry(DeviceRegistryEnvironment environment)
    : driverFolder_(std::move(environment.driverFolder)),
      factory_(std::move(environment.factory)),
      startWatchers_(std::move(environment.startWatchers)),
      wallClockSeconds_(std::move(environment.wallClockSeconds)),
      loop_(environment.loop) {}

DeviceRegistry::~DeviceRegistry() {
  // The window first: a watcher may be waiting for it to handle a suspend.
  if (window_) window_->Destroy();
  // The watchers were started with this window's id, so the window object is freed only after they
  // are gone.
  watchers_.clear();
  window_.reset();
  // Nobody listens any more while the drivers go.
  OnDeviceEvent.disconnect_all_slots();
  // From here on, a disconnect posted by a driver that goes while still attached reaches no slot.
  CurrentDeviceChangedSignal.disconnect_all_slots();
  while (!drivers_.empty()) DestroyDriver(drivers_.begin());
}

DeviceEventConnection DeviceRegistry::ConnectDeviceEvent(EventSlot slot) {
  // A boost connection does not disconnect when it is destroyed, so the handle is wrapped in an
  // object that does.
  return DeviceEventConnection([connection = OnDeviceEvent.connect(std::move(slot))]() mutable { connection.disconnect(); });
}

DeviceEventConnection DeviceRegistry::ConnectCurrentDeviceChanged(std::function<void()> slot) {
  return DeviceEventConnection(
      [connection = CurrentDeviceChangedSignal.connect(std::move(slot))]() mutable { connection.disconnect(); });
}

IDevice& DeviceRegistry::GetCurrentDevice() {
  if (current_) return *current_;
  return fallback_;
}

bool DeviceRegistry::PostDeviceEvent(const Event& event) {
  // An event stays at the front until its slots have returned, so a non-empty queue means that a
  // delivery is running further up the stack. If a slot handling A posts B, B is appended, that
  // post returns true at once, and the outer loop delivers B after all slots have seen A.
  const bool draining = !queue_.empty();
  queue_.push_back(event);
  if (draining) return true;
  // A slot that throws must not leave events behind that would make every later post return
  // at once without delivering anything.
  struct ClearOnExit {
    std::deque<Event>& queue;
    ~ClearOnExit() { queue.clear(); }
  } clearOnExit{queue_};
  // Covers the whole run: it turns true when the last slot answers true for any event delivered
  // here, including events that slots post meanwhile.
  bool result = false;
  while (!queue_.empty()) {
    const Event front = queue_.front();
    const boost::optional<bool> answer = OnDeviceEvent(front);
    if (answer && *answer) result = true;
    queue_.pop_front();
  }
  return result;
}

bool DeviceRegistry::PostCurrentDeviceEvent(const Base& driver, const Event& event) {
  if (&driver != current_) return false;
  return PostDeviceEvent(event);
}

fs::path DeviceRegistry::DriverFolder() const {
  if (driverFolder_) return driverFolder_();
  return platform::paths::AppDirectory() / "Driver";
}

int64_t DeviceRegistry::NowSeconds() const {
  if (wallClockSeconds_) return wallClockSeconds_();
  return static_cast<int64_t>(std::time(nullptr));
}

int DeviceRegistry::ScanDriverFolder() {
  if (!factory_) throw std::logic_error("device registry: no driver factory");
  std::vector<std::string> files;
  std::error_code error;
  // A folder that cannot be read sets the error and ends the loop, so the scan goes on with the
  // files found so far, or none.
  for (fs::directory_iterator it(DriverFolder(), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The match is exact: "a.ini" passes, "a.INI" does not.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ini") != 0) continue;
    std::error_code statusError;
    if (!it->is_regular_file(statusError)) continue;
    files.push_back(it->path().string());
  }
  // Directory order is unspecified. Sorting settles which file wins when two name the same
  // library, because the first to register keeps the path.
  std::sort(files.begin(), files.end());

  int opened = 0;
  for (const std::string& file : files) {
    std::unique_ptr<Base> driver = factory_->CreateDriver(file);
    // On a repeated scan, files whose library is already registered are refused here, so only
    // newly opened drivers count and restart the timer.
    if (driver && RegisterAndOpen(std::move(driver))) ++opened;
  }
  if (opened > 0) RestartSweepTimer();
  return opened;
}

bool DeviceRegistry::RegisterAndOpen(std::unique_ptr<Base> driver) {
  if (!driver) return false;
  Base& d = *driver;
  if (d.libraryPath_.empty()) return false;
  // The slot is claimed before the driver is moved in. When the path is taken, the new driver is
  // still in the parameter and dies on return, while the registered one stays untouched.
  const auto [it, inserted] = drivers_.try_emplace(d.libraryPath_);
  if (!inserted) return false;  // one driver per library
  it->second = std::move(driver);
  d.registry_ = this;

  if (!d.lock_) {
    std::error_code error;
    d.lock_ = platform::runtime::NamedLock::TryAcquire(d.lockName_, error);
  }
  if (d.lock_) {
    // The library may look for its own files next to itself.
    std::error_code error;
    // The current directory belongs to the whole process, so it is put back as soon as Open
    // returns, whether or not it succeeded. When it could not be read, previous is empty and
    // nothing is put back.
    const fs::path previous = fs::current_path(error);
    fs::current_path(fs::path(d.libraryPath_).parent_path(), error);
    const bool opened = d.Open();
    if (!previous.empty()) fs::current_path(previous, error);
    if (opened) {
      d.opened_ = true;
      return true;
    }
    d.lock_.reset();
  }
  // Looked up again in case Open changed the map; the entry is destroyed only if it still holds
  // this very driver.
  const auto failed = drivers_.find(d.libraryPath_);
  if (failed != drivers_.end() && failed->second.get() == &d) DestroyDriver(failed);
  return false;
}

// The iterator is used up by this call; callers must not touch it afterwards.
void DeviceRegistry::DestroyDriver(std::map<std::string, std::unique_ptr<Base>>::iterator it) {
  // Out of the map before it goes, so that whatever its destructor causes never finds it there.
  auto node = drivers_.extract(it);
  node.mapped().reset();
}

void DeviceRegistry::ForgetDriver(Base& driver) {
  // Drivers leave the map before they are destroyed (DestroyDriver); only the attached list is left.
  const auto attached = std::find(attached_.begin(), attached_.end(), &driver);
  if (attached == attached_.end()) return;
  // A driver that goes without detaching: the logic must not keep talking to it.
  attached_.erase(attached);
  if (current_ != &driver) return;
  // Cleared before the event, so that a slot asking for the current device gets the fallback and
  // not the driver being destroyed. PostCurrentDeviceEvent would now drop the event, hence the
  // plain post.
  current_ = nullptr;
  PostDeviceEvent(Event(EventDisconnect, false));
  CurrentDeviceChangedSignal();
  if (!attached_.empty()) MakeCurrent(attached_.front(), true);
}

// Keeps the list in attach order without duplicates. If A, B and C attach in turn, A becomes
// current, without a connect event from here; when A goes, B takes over and a connect is posted
// for it.
void DeviceRegistry::AddAttached(Base& driver) {
  if (std::find(attached_.begin(), attached_.end(), &driver) == attached_.end()) attached_.push_back(&driver);
  if (!current_) MakeCurrent(&driver, false);
}

void DeviceRegistry::RemoveAttached(Base& driver) {
  const auto it = std::find(attached_.begin(), attached_.end(), &driver);
  if (it == attached_.end()) return;
  attached_.erase(it);
  if (current_ != &driver) return;
  // Must come before current_ is cleared, since PostCurrentDeviceEvent drops the events of a
  // driver that is not current.
  PostCurrentDeviceEvent(driver, Event(EventDisconnect, false));
  current_ = nullptr;
  CurrentDeviceChangedSignal();
  if (!attached_.empty()) MakeCurrent(attached_.front(), true);
}

void DeviceRegistry::MakeCurrent(Base* driver, bool postConnect) {
  current_ = driver;
  if (postConnect) PostCurrentDeviceEvent(*driver, Event(EventConnect, false));
  // The events above may have changed the devices; only a device still current is asked.
  if (current_ == driver) driver->QueryState();
  // Sent even if a slot has already moved the current device on; the signal carries no device, so
  // its slots have to ask for the current one.
  CurrentDeviceChangedSignal();
}

// The list of drivers is taken after the scan, so those just opened are asked to rescan as well.
void DeviceRegistry::RescanDevices() {
  ScanDriverFolder();
  for (Base* driver : RegisteredDrivers()) {
    const auto it = drivers_.find(driver->libraryPath_);
    if (it != drivers_.end() && it->second.get() == driver) driver->Rescan();
  }
}

// Takes the first entry afresh each time, because a driver's going can run slots that change the
// map.
void DeviceRegistry::RemoveAllDevices() {
  while (!drivers_.empty()) DestroyDriver(drivers_.begin());
}

std::vector<Base*> DeviceRegistry::RegisteredDrivers() const {
  std::vector<Base*> drivers;
  drivers.reserve(drivers_.size());
  for (const auto& [path, driver] : drivers_)
    if (driver) drivers.push_back(driver.get());
  return drivers;
}

Base* DeviceRegistry::FindDriver(const std::string& libraryPath) const {
  const auto it = drivers_.find(libraryPath);
  return it == drivers_.end() ? nullptr : it->second.get();
}

void DeviceRegistry::EnsureObserverWindow() {
  if (window_) return;
  platform::msgwin::MessageLoop* loop = loop_ ? loop_ : platform::msgwin::MessageLoop::Current();
  if (!loop) throw std::logic_error("device registry: this thread has no message loop");
  window_ = std::make_unique<platform::msgwin::MessageWindow>(
      *loop, [this](MessageId message, WParam wparam, LParam lparam) { return HandleObserverMessage(message, wparam, lparam); });
  // The watchers need the window's id, so the window has to exist first.
  watchers_ = startWatchers_ ? startWatchers_(window_->id()) : StartSystemWatchers(window_->id());
}

// Each restart counts the full delay anew: started at 0 s and again at 200 s, the timer leads to a
// single sweep at 500 s.
void DeviceRegistry::RestartSweepTimer() {
  EnsureObserverWindow();
  window_->KillTimer(kSweepTimerId);
  window_->SetTimer(kSweepTimerId, kSweepDelayMs);
}

void DeviceRegistry::Sweep() {
  const int64_t now = NowSeconds();
  for (Base* driver : RegisteredDrivers()) {
    const auto it = drivers_.find(driver->libraryPath_);
    if (it == drivers_.end() || it->second.get() != driver) continue;  // gone meanwhile
    // With now at 1000, a driver made at 980 is 20 s old and stays, one made at 979 may go. A
    // creation time ahead of the clock gives a negative age and counts as young.
    const bool young = now - driver->GetCreationTime() <= kYoungDriverSeconds;
    const bool attached = std::find(attached_.begin(), attached_.end(), driver) != attached_.end();
    if (!young && !attached) DestroyDriver(it);
  }
}

LResult DeviceRegistry::HandleObserverMessage(MessageId message, WParam wparam, LParam) {
  switch (message) {
    case kDeviceChangeMessage:
      if (wparam == kDeviceNodesChanged) {
        RescanDevices();
        // The scan starts the timer only when it opens a driver; a change that opens none still
        // has to lead to a sweep.
        RestartSweepTimer();
      } else if (wparam == kDeviceArrival) {
        RescanDevices();
      } else if (wparam == kDeviceQueryRemove) {
        RestartSweepTimer();
      }
      return 1;
    case kPowerMessage:
      // Suspend empties the map, so the scan on resume can register and open each library again.
      if (wparam == kPowerSuspend) RemoveAllDevices();
      else if (wparam == kPowerResume) RescanDevices();
      return 1;
    case platform::msgwin::kTimerMessage:
      if (wparam == kSweepTimerId) {
        // Once per start.
        window_->KillTimer(kSweepTimerId);
        Sweep();
      }
      return 0;
    default:
      return 0;
  }
}

DeviceRegistry& GetDeviceRegistry() {
  // Starts without a driver factory, so SetDriverFactory has to run before the first scan, which
  // throws otherwise.
  static DeviceRegistry registry;
  return registry;
}

IDevice& GetCurrentDevice() { return GetDeviceRegistry().GetCurrentDevice(); }
bool PostDeviceEvent(const Event& event) { return GetDeviceRegistry().PostDeviceEvent(event); }
bool PostCurrentDeviceEvent(const Base& driver, const Event& event) {
  return GetDeviceRegistry().PostCurrentDeviceEvent(driver, event);
}
int ScanDriverFolder() { return GetDeviceRegistry().ScanDriverFolder(); }
void RescanDevices() { GetDeviceRegistry().RescanDevices(); }
void RemoveAllDevices() { GetDeviceRegistry().RemoveAllDevices(); }

}  // namespace Logic::Phone::Driver
