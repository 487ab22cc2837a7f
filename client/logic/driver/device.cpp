/*
 * Implements the masked changes to the switch word and the state that device drivers have in
 * common. A driver reads its identity from the description file when constructed, then
 * AttachDevice and DetachDevice swap the model's records and tell the registry. Events go out
 * through that same registry, so without one they are not delivered.
 */
#include "logic/driver/device.h"

#include <ctime>
#include <stdexcept>

#include "logic/driver/device_registry.h"
#include "logic/driver/driver_description.h"
#include "logic/driver/profile.h"
#include "platform/codepage/codepage.h"

namespace Logic::Phone::Driver {

// With on false the bit is set in the mask alone, which makes the request switch it off.
DeviceSwitches::DeviceSwitches(int bit, bool on) {
  if (bit < 0 || bit >= kBits) throw std::out_of_range("invalid bitset<N> position");
  mask_.set(static_cast<size_t>(bit));
  if (on) value_.set(static_cast<size_t>(bit));
}

DeviceSwitches DeviceSwitches::FromBits(uint32_t value, uint32_t mask) {
  DeviceSwitches s;
  s.value_ = std::bitset<kBits>(value & kWordMask);
  s.mask_ = std::bitset<kBits>(mask & kWordMask);
  return s;
}

DeviceSwitches DeviceSwitches::Off() const {
  DeviceSwitches s;
  s.mask_ = mask_;
  return s;
}

// Bits outside the mask keep their state: 0x12 with value and mask 0x21 gives 0x33, and applying
// Off() of that request returns 0x12.
int32_t DeviceSwitches::Apply(int32_t word) const {
  const auto mask = static_cast<int32_t>(mask_.to_ulong());
  const auto value = static_cast<int32_t>(value_.to_ulong());
  return (word & ~mask & kWordMask) | (value & mask);
}

// Both capture masks share bit 5 and both playback masks bit 4, so switching one path off also
// clears the shared bit for its partner.
const DeviceSwitches SwitchMaskLineCapture = DeviceSwitches::FromBits(0x21, 0x21);
const DeviceSwitches SwitchMaskLinePlayback = DeviceSwitches::FromBits(0x12, 0x12);
const DeviceSwitches SwitchMaskSelfCapture = DeviceSwitches::FromBits(0x24, 0x24);
const DeviceSwitches SwitchMaskSelfPlayback = DeviceSwitches::FromBits(0x18, 0x18);
const DeviceSwitches SwitchMaskBit6 = DeviceSwitches::FromBits(0x40, 0x40);

namespace {

// Descriptions with the same device name get the same lock name, whatever their paths.
std::string LockNameFor(const std::wstring& name) {
  return std::string(platform::runtime::kDriverLockPrefix) + platform::codepage::ToNarrow(name, platform::codepage::kUtf8);
}

}  // namespace

Base::Base(std::wstring name, std::string descriptionPath)
    : name_(std::move(name)),
      descriptionPath_(std::move(descriptionPath)),
      creationTime_(std::time(nullptr)),
      lockName_(LockNameFor(name_)) {}

Base::Base(std::string descriptionPath) : descriptionPath_(std::move(descriptionPath)), creationTime_(std::time(nullptr)) {
  const ProfileSection device(descriptionPath_, L"Device");
  name_ = device.Value(L"name").ReadString();
  libraryPath_ = ResolveLibraryPath(descriptionPath_, device.Value(L"Driver").ReadString());
  // Needs name_, so it must follow the read above.
  lockName_ = LockNameFor(name_);
  protocolProperty_ = ReadProtocolProperty(descriptionPath_);
}

// The registry drops the driver before the lock is given up.
Base::~Base() {
  if (registry_) registry_->ForgetDriver(*this);
  opened_ = false;
  lock_.reset();
}

// The model name selects the record sections, so it is settled before they are read. The registry
// is told last and thus finds the new model complete.
void Base::AttachDevice(int32_t hardwareType) {
  hardwareType_ = hardwareType;
  modelName_ = ReadModelName(descriptionPath_, hardwareType);
  if (modelName_.empty()) modelName_ = name_;
  ReadModelRecords();
  if (registry_) registry_->AddAttached(*this);
}

// The state is reset before the registry is told, so it already sees a detached device.
void Base::DetachDevice() {
  hardwareType_ = -1;
  modelName_.clear();
  ReadModelRecords();
  if (registry_) registry_->RemoveAttached(*this);
}

void Base::ReadModelRecords() {
  capability_ = ReadCapability(descriptionPath_, modelName_);
  volumeRange_ = ReadVolumeRange(descriptionPath_, modelName_);
}

bool Base::PostEvent(const Event& event) { return registry_ && registry_->PostDeviceEvent(event); }

bool Base::PostEventIfCurrent(const Event& event) { return registry_ && registry_->PostCurrentDeviceEvent(*this, event); }

// With no description path nothing is read, and every capability stays false.
Dummy::Dummy() : Base(std::wstring(), std::string()) {}

}  // namespace Logic::Phone::Driver
