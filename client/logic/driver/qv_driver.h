#pragma once
// The driver of the USB telephone adapter. It binds the adapter's driver library at run time,
// hands the library a hidden message window, turns the library's device messages (message 0x70B:
// type, parameter) into device events and the logic's requests into numbered commands sent
// through the library.
//
// A command that comes more than 15 s after the previous one (and the first command of a driver)
// is not sent: the device is re-synchronised instead (state query, switch state cleared, reset
// event). The deadline runs on a monotonic clock, so that setting the system clock during a call
// does not end it.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/driver/device.h"
#include "logic/driver/device_registry.h"
#include "platform/msgwin/message_port.h"
#include "platform/msgwin/msgwin.h"

struct PhoneLogicParameters;

namespace Logic::Phone::Driver {

// The entry points of an adapter library, all with the C calling convention. The library copies
// the port it is given and posts device messages to it from a thread of its own.
using InitQVUsbFunction = int (*)(int reserved, MessagePort* port);
using SendCmdFunction = int (*)(int command, int length, const unsigned char* data);
using ReadStatusFunction = int (*)();
using SetDTMFDialTimeFunction = int (*)(int toneMs, int pauseMs);
using EndQVUsbFunction = int (*)();
using ReadCallIdFunction = int (*)(char* buffer64);
using ReadCIDNameFunction = int (*)(char* buffer32);
using TestInitQVUsbFunction = int (*)();
using UsbPnpDectorFunction = int (*)();

struct DriverLibraryBinding {
  void* handle = nullptr;
  InitQVUsbFunction InitQVUsb = nullptr;
  SendCmdFunction SendCmd = nullptr;
  ReadStatusFunction ReadStatus = nullptr;
  SetDTMFDialTimeFunction SetDTMFDialTime = nullptr;
  EndQVUsbFunction EndQVUsb = nullptr;
  ReadCallIdFunction ReadCallId = nullptr;
  ReadCIDNameFunction ReadCIDName = nullptr;
  TestInitQVUsbFunction TestInitQVUsb = nullptr;
  UsbPnpDectorFunction UsbPnpDector = nullptr;
};

// Loads the library (dlopen) and looks its nine entry points up by name. nullopt, with the reason
// in *error, when it does not load or lacks one of the five the driver calls (InitQVUsb, SendCmd,
// ReadCallId, ReadCIDName, EndQVUsb): the library is then released again. The other four may be
// missing; they are never called.
std::optional<DriverLibraryBinding> LoadDriverLibrary(const std::string& path, std::string* error = nullptr);
void ReleaseDriverLibrary(const DriverLibraryBinding& binding);

struct QVDriverEnvironment {
  // The loop of the hidden window; null: the loop of the thread that makes the driver.
  platform::msgwin::MessageLoop* loop = nullptr;
  // Milliseconds of a monotonic clock, for the command deadline; empty: the steady clock.
  std::function<int64_t()> monotonicMs;
  // The local date and time, for the device clock and the year of caller ID; empty: the system's.
  std::function<std::tm()> localTime;
  // Loading and releasing the library; empty: LoadDriverLibrary and ReleaseDriverLibrary.
  std::function<std::optional<DriverLibraryBinding>(const std::string& path)> loadLibrary;
  std::function<void(const DriverLibraryBinding&)> releaseLibrary;
  // The phone-logic parameters (the parallel-line detection switch); null: the process-wide ones.
  const PhoneLogicParameters* parameters = nullptr;
  // Where diagnostics go; empty: standard error.
  std::function<void(std::string_view)> debugOutput;
};

class QVDriver : public Base {
 public:
  static constexpr platform::msgwin::MessageId kDeviceMessage = 0x70B;
  // Window timers of the hidden window.
  static constexpr std::uintptr_t kHangUpFollowUpTimer = 0;  // 500 ms after HangUp: back to mode 0
  static constexpr std::uintptr_t kHardwareTypeTimer = 1;    // every 1000 ms: query state, hardware type
  static constexpr std::uint32_t kHangUpFollowUpMs = 500;
  static constexpr std::uint32_t kHardwareTypePollMs = 1000;
  static constexpr int64_t kCommandDeadlineMs = 15000;
  // The switch outputs F0 to F8 that SetSwitches derives from the switch word.
  static constexpr int kOutputCount = 9;
  using Outputs = std::array<bool, kOutputCount>;

  // The device's message types the driver handles itself.
  enum MessageType : int32_t {
    MessageAttached = 1,
    MessageDetached = 2,
    MessageHandsetReleased = 6,
    MessageLineReleased = 8,
    MessageSwitchesCleared = 29,
    MessageHardwareType = 37,
  };

  // Commands the driver sends.
  enum Command : int32_t {
    CommandHookOff = 0,
    CommandHangUp = 1,
    CommandFlash = 4,
    CommandQueryState = 9,
    CommandMode0 = 13,
    CommandDial = 14,
    CommandClock = 20,
    CommandMode2 = 23,
    CommandHardwareType = 30,
    // Sent when the device attaches, and with 19 and 12 when it detaches.
    Command38 = 38,
    Command19 = 19,
    Command12 = 12,
  };

  // A driver for the description file, detached, with its hidden window; throws std::logic_error
  // when there is no message loop for the window.
  explicit QVDriver(std::string descriptionPath, QVDriverEnvironment environment = {});
  // Detaches a connected device (the logic hears of it), releases the library, closes the window.
  ~QVDriver() override;

  bool Probe() override;
  bool QueryState() override;
  void Nop() override {}
  bool SyncClock() override;
  bool SelectMode(int32_t mode) override;
  bool HookOff() override;
  bool HangUp() override;
  bool DialString(const std::string& digits) override;
  bool Flash(int32_t milliseconds) override;
  bool SetSwitches(const DeviceSwitches& switches, bool handsetOffHook) override;
  bool Rescan() override;
  bool Open() override;
  void Close() override;

  // A device message from the library.
  bool OnDeviceMessage(int32_t type, int32_t parameter);
  // Whether the message goes on to translation; may change the type (a hardware-type answer
  // becomes an attach).
  bool FilterMessage(int32_t& type, int32_t parameter);
  // Fills the event for the message; false when the message has no event.
  bool TranslateMessage(Event& event, int32_t type, int32_t parameter);
  // Sends one command, or re-synchronises the device when the deadline has passed.
  bool SendCommand(int32_t command, const std::vector<uint8_t>& data = {});

  bool IsConnected() const { return connected_; }
  bool IsBound() const { return binding_.has_value(); }
  int32_t GetSwitchWord() const { return switchWord_; }
  const Outputs& GetAppliedOutputs() const { return applied_; }
  platform::msgwin::WindowId GetWindow() const { return window_ ? window_->id() : 0; }

  // The hidden window that receives the library's messages and runs the driver's timers.
  class DriverEventObserver {
   public:
    DriverEventObserver(QVDriver& driver, platform::msgwin::MessageLoop& loop);
    platform::msgwin::WindowId id() const { return window_.id(); }
    MessagePort port() const { return window_.port(); }
    bool SetTimer(std::uintptr_t id, std::uint32_t milliseconds) { return window_.SetTimer(id, milliseconds); }
    bool KillTimer(std::uintptr_t id) { return window_.KillTimer(id); }
    void Destroy() { window_.Destroy(); }

   private:
    platform::msgwin::LResult Handle(platform::msgwin::MessageId message, platform::msgwin::WParam wparam,
                                     platform::msgwin::LParam lparam);
    QVDriver& driver_;
    platform::msgwin::MessageWindow window_;
  };

 private:
  void OnTimer(std::uintptr_t id);
  void ClearSwitchState();
  void DetachSequence();
  bool ReadCallerId(Event& event);
  int64_t NowMs() const;
  std::tm LocalTime() const;
  bool ParallelDetectionOff() const;
  void DebugOutput(std::string_view text) const;

  QVDriverEnvironment environment_;
  Outputs applied_{};
  int32_t switchWord_ = 0;
  bool connected_ = false;
  // None until the first command, which therefore re-synchronises.
  std::optional<int64_t> commandDeadlineMs_;
  std::optional<DriverLibraryBinding> binding_;
  std::unique_ptr<DriverEventObserver> window_;
};

// Makes the adapter driver for every description file.
class QVDriverFactory final : public IDriverFactory {
 public:
  explicit QVDriverFactory(QVDriverEnvironment environment = {}) : environment_(std::move(environment)) {}
  // Null when the driver cannot be made (no message loop on this thread).
  std::unique_ptr<Base> CreateDriver(const std::string& descriptionPath) override;

 private:
  QVDriverEnvironment environment_;
};

}  // namespace Logic::Phone::Driver
