#pragma once
// The device interface through which the phone logic asks anything of the adapter, the per-model
// description records, the switch word that routes audio, and the fallback device.
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/runtime/named_lock.h"

namespace Logic::Phone::Driver {

class DeviceRegistry;
struct Event;

struct DeviceCapability {
  bool hasSelfCapture = false;
  bool hasSelfCaptureSwitch = false;
  bool hasSelfPlayback = false;
  bool hasSelfPlaybackSwitch = false;
  bool hasHandFreeSelfCapture = false;
  bool hasLineCapture = false;
  bool hasLineCaptureSwitch = false;
  bool hasLinePlayback = false;
  bool hasLinePlaybackSwitch = false;
  bool hasIdleCapture = false;
  bool hasIdleCaptureSwitch = false;
  bool hasHandset = false;
  bool hasAudioCapture = false;
  bool hasAudioPlayback = false;
  bool hasHandFreeToPc = false;
  bool autoDialPresetOnLineUse = false;
  // Applied to raw key numbers before they are translated.
  std::map<int32_t, int32_t> keyCodeMap;

  bool operator==(const DeviceCapability&) const = default;
};

struct DeviceVolumeRange {
  int32_t captureMin = 0;
  int32_t captureRecommended = 0;
  int32_t captureMax = 0;
  int32_t playbackMin = 0;
  int32_t playbackRecommended = 0;
  int32_t playbackMax = 0;
  int32_t memoLinePlayback = 0;

  bool operator==(const DeviceVolumeRange&) const = default;
};

struct DeviceProtocolProperty {
  bool hasHardwareType = false;       // ask for the hardware type after attaching
  bool hasPhoneKeyDialEvent = false;  // the device reports dialled digits itself
  bool clockSyncYear = false;         // the clock command carries the year

  bool operator==(const DeviceProtocolProperty&) const = default;
};

// A change of the 11-bit switch word: bits in the mask take the value's bit.
// Bits: 0 line capture source, 1 line playback target, 2 handset capture source,
// 3 handset playback target, 4 playback on, 5 capture on, 6 to 10 further routing.
class DeviceSwitches {
 public:
  static constexpr int kBits = 11;
  static constexpr int32_t kWordMask = 0x7FF;

  DeviceSwitches() = default;
  // A single-bit request; throws std::out_of_range for a bit above 10.
  DeviceSwitches(int bit, bool on);
  // A request with the given value and mask bits (bits above 10 are dropped).
  static DeviceSwitches FromBits(uint32_t value, uint32_t mask);

  // The same bits switched off: value 0, mask kept.
  DeviceSwitches Off() const;
  int32_t Apply(int32_t word) const;

  uint32_t value() const { return static_cast<uint32_t>(value_.to_ulong()); }
  uint32_t mask() const { return static_cast<uint32_t>(mask_.to_ulong()); }

  bool operator==(const DeviceSwitches&) const = default;

 private:
  std::bitset<kBits> value_;
  std::bitset<kBits> mask_;
};

extern const DeviceSwitches SwitchMaskLineCapture;   // bits 0, 5
extern const DeviceSwitches SwitchMaskLinePlayback;  // bits 1, 4
extern const DeviceSwitches SwitchMaskSelfCapture;   // bits 2, 5
extern const DeviceSwitches SwitchMaskSelfPlayback;  // bits 3, 4
extern const DeviceSwitches SwitchMaskBit6;          // bit 6

class IDevice {
 public:
  virtual std::wstring GetModelName() const = 0;
  virtual DeviceCapability GetCapability() const = 0;
  virtual DeviceVolumeRange GetVolumeRange() const = 0;
  virtual DeviceProtocolProperty GetProtocolProperty() const = 0;
  virtual int32_t GetOptionWord() const = 0;
  virtual bool Probe() = 0;
  virtual bool QueryState() = 0;
  virtual void Nop() = 0;
  virtual bool SyncClock() = 0;
  virtual bool SelectMode(int32_t mode) = 0;
  virtual bool HookOff() = 0;
  virtual bool HangUp() = 0;
  virtual bool DialString(const std::string& digits) = 0;
  virtual bool Flash(int32_t milliseconds) = 0;
  virtual bool SetSwitches(const DeviceSwitches& switches, bool handsetOffHook) = 0;
  virtual ~IDevice() = default;
  virtual int64_t GetCreationTime() const = 0;
  virtual bool Rescan() = 0;
  virtual bool Open() = 0;
  virtual void Close() = 0;
};

// What every device has: its name, description file, model name, records and creation time; and,
// for a driver of the registry, its library, its lock between program instances and the state of
// its device (detached, hardware type -1, or attached with a model).
//
// A driver description file is an ini file:
//   [Device]            name (the driver's name and the model of an unknown device), Driver (the
//                       library, relative to the description file's folder)
//   [ProtocolProperty]  hasHardwareType, hasPhoneKeyDialEvent, clockSyncYear
//   [DeviceNames]       the hardware type in decimal = the model name
//   [<model>.Capability], [<model>.Volume]  the model's records
// Integers default to 0, booleans are true when their integer is not 0, texts default to empty.
//
// A driver releases its hardware in its own destructor (it cannot call Close from here); when it
// is still attached then, it should detach first so that the logic hears of it.
class Base : public IDevice {
 public:
  // A device without a description file: the fallback device, or a device made in code.
  Base(std::wstring name, std::string descriptionPath);
  // A driver for a description file: reads its name, its library and its protocol flags. The
  // device starts detached, with the empty model's records.
  explicit Base(std::string descriptionPath);
  ~Base() override;
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  std::wstring GetModelName() const override { return modelName_; }
  DeviceCapability GetCapability() const override { return capability_; }
  DeviceVolumeRange GetVolumeRange() const override { return volumeRange_; }
  DeviceProtocolProperty GetProtocolProperty() const override { return protocolProperty_; }
  int32_t GetOptionWord() const override { return 0; }
  int64_t GetCreationTime() const override { return creationTime_; }

  const std::wstring& GetName() const { return name_; }
  const std::string& GetDescriptionPath() const { return descriptionPath_; }
  // The library's full path; empty when the description names none.
  const std::string& GetLibraryPath() const { return libraryPath_; }
  // "LindroDriverExists:" and the name: one program instance at a time drives the library.
  const std::string& GetLockName() const { return lockName_; }
  bool IsOpened() const { return opened_; }
  int32_t GetHardwareType() const { return hardwareType_; }
  // The registry that opened the driver (it stays set until the driver is destroyed), or null.
  DeviceRegistry* GetRegistry() const { return registry_; }

  // The device reported its hardware type: the model is the [DeviceNames] entry of the type, or
  // the driver's name when there is none; its records are read and the device joins the attached
  // devices of the registry.
  void AttachDevice(int32_t hardwareType);
  // The device went away: hardware type -1, empty model with its (default) records, and it leaves
  // the attached devices.
  void DetachDevice();

 protected:
  // Delivery through the registry that opened the driver; false without one.
  bool PostEvent(const Event& event);
  // The same, only while this driver is the current device; otherwise the event is dropped.
  bool PostEventIfCurrent(const Event& event);
  // Reads the capability and volume records of the current model name.
  void ReadModelRecords();

  std::wstring name_;
  std::string descriptionPath_;
  std::wstring modelName_;
  DeviceCapability capability_;
  DeviceVolumeRange volumeRange_;
  DeviceProtocolProperty protocolProperty_;
  int64_t creationTime_;
  int32_t hardwareType_ = -1;

 private:
  friend class DeviceRegistry;

  std::string libraryPath_;
  std::string lockName_;
  std::optional<platform::runtime::NamedLock> lock_;
  bool opened_ = false;
  DeviceRegistry* registry_ = nullptr;
};

// The device the logic talks to while no adapter is current: it sends nothing anywhere.
class Dummy : public Base {
 public:
  Dummy();

  bool Probe() override { return false; }
  bool QueryState() override { return true; }
  void Nop() override {}
  bool SyncClock() override { return false; }
  bool SelectMode(int32_t) override { return false; }
  bool HookOff() override { return false; }
  bool HangUp() override { return false; }
  bool DialString(const std::string&) override { return false; }
  bool Flash(int32_t) override { return false; }
  bool SetSwitches(const DeviceSwitches&, bool) override { return false; }
  bool Rescan() override { return true; }
  bool Open() override { return false; }
  void Close() override {}
};

}  // namespace Logic::Phone::Driver
