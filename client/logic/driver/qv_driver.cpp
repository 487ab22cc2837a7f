/*
 * Drives the USB telephone adapter through a library bound at run time. Device messages and timer
 * ticks arrive at a hidden window; a message is filtered, translated by lookup tables into an
 * event and posted, with attach and detach work done in between. Requests go the other way as
 * numbered commands, which SendCommand alone passes to the library, subject to a deadline.
 * SetSwitches compares the wanted outputs with those last applied and sends commands for the
 * differences. Open must have bound the library before a command can reach the device.
 */
#include "logic/driver/qv_driver.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "app/phone_text.h"
#include "app/text.h"
#include "logic/driver/event.h"
#include "logic/driver/phone_logic_parameters.h"

namespace Logic::Phone::Driver {

using platform::msgwin::LParam;
using platform::msgwin::LResult;
using platform::msgwin::MessageId;
using platform::msgwin::WParam;

namespace {

struct Pair {
  int32_t from;
  int32_t to;
};

// Device message type -> event code.
constexpr Pair kMessageTable[] = {
    {1, 0},   {2, 1},   {29, 2},  {5, 4},   {6, 5},   {7, 6},   {8, 7},   {9, 8},
    {10, 9},  {11, 13}, {12, 12}, {34, 10}, {13, 16}, {14, 14}, {15, 11}, {22, 15},
    {24, 17}, {25, 17}, {26, 17}, {27, 18}, {30, 10}, {38, 24}, {31, 25},
};

// State-report parameter -> state value.
constexpr Pair kStateTable[] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}, {255, 0}};

// Device key number -> key code.
constexpr Pair kKeyTable[] = {
    {0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},   {7, 8},   {8, 9},   {9, 10},
    {10, 11}, {11, 12}, {20, 13}, {12, 14}, {13, 17}, {14, 18}, {15, 19}, {24, 20}, {16, 21}, {17, 16},
    {19, 15}, {21, 22}, {22, 25}, {18, 28}, {23, 29}, {25, 30}, {38, 31}, {39, 32}, {26, 0},  {27, 0},
    {28, 0},  {29, 0},  {30, 0},  {31, 0},  {32, 0},  {33, 0},  {34, 0},  {35, 0},  {36, 26}, {37, 0},
    {40, 11}, {41, 12}, {42, 33}, {43, 34}, {44, 35}, {45, 36}, {46, 37}, {128, 24}, {129, 23},
};

// The first matching row wins. No row gives nullopt, which callers turn into no event; a row whose
// result is 0 still counts as found.
template <size_t N>
std::optional<int32_t> Lookup(const Pair (&table)[N], int32_t key) {
  for (const Pair& pair : table)
    if (pair.from == key) return pair.to;
  return std::nullopt;
}

// A two-character field read as a decimal integer: leading blanks skipped, a sign accepted,
// reading stops at the first character that is not a digit; no digit gives 0.
int32_t ReadPair(const char* field) {
  size_t i = 0;
  while (i < 2 && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  // The sign uses up one of the two characters: "-5" gives -5, " 7" gives 7 and "1x" gives 1.
  if (i < 2 && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  int32_t value = 0;
  while (i < 2 && field[i] >= '0' && field[i] <= '9') value = value * 10 + (field[i++] - '0');
  return negative ? -value : value;
}

// The switch commands whose success is reported as an event: command -> (event code, flag).
std::optional<Event> SwitchEventFor(int32_t command) {
  // The pairs match rows of kOrder in SetSwitches: 7 and 8 switch output 0 on and off. A command
  // without a case, such as 40, succeeds without an event.
  switch (command) {
    case 7: return Event(EventLinePlaybackSwitched, true);
    case 8: return Event(EventLinePlaybackSwitched, false);
    case 11: return Event(EventHandsFreeSwitched, true);
    case 12: return Event(EventHandsFreeSwitched, false);
    case 5: return Event(EventLineCaptureSwitched, true);
    case 6: return Event(EventLineCaptureSwitched, false);
    case 2: return Event(EventSwitchPair23Switched, true);
    case 3: return Event(EventSwitchPair23Switched, false);
    default: return std::nullopt;
  }
}

template <typename T>
bool Bind(void* handle, const char* name, T& entry) {
  entry = reinterpret_cast<T>(::dlsym(handle, name));
  return entry != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The library

std::optional<DriverLibraryBinding> LoadDriverLibrary(const std::string& path, std::string* error) {
  std::string ignored;
  std::string& reason = error ? *error : ignored;
  reason.clear();
  ::dlerror();
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps
  // the library's names out of other libraries' symbol lookups.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = ::dlerror();
    reason = text ? text : "cannot load " + path;
    return std::nullopt;
  }
  DriverLibraryBinding binding;
  binding.handle = handle;
  bool complete = true;
  complete &= Bind(handle, "InitQVUsb", binding.InitQVUsb);
  complete &= Bind(handle, "SendCmd", binding.SendCmd);
  Bind(handle, "ReadStatus", binding.ReadStatus);
  Bind(handle, "SetDTMFDialTime", binding.SetDTMFDialTime);
  complete &= Bind(handle, "EndQVUsb", binding.EndQVUsb);
  complete &= Bind(handle, "ReadCallId", binding.ReadCallId);
  complete &= Bind(handle, "ReadCIDName", binding.ReadCIDName);
  Bind(handle, "TestInitQVUsb", binding.TestInitQVUsb);
  Bind(handle, "UsbPnpDector", binding.UsbPnpDector);
  if (!complete) {
    reason = path + " lacks an entry point of the adapter library";
    ::dlclose(handle);
    return std::nullopt;
  }
  return binding;
}

void ReleaseDriverLibrary(const DriverLibraryBinding& binding) {
  if (binding.handle) ::dlclose(binding.handle);
}

// ---------------------------------------------------------------------------------------------
// The hidden window

QVDriver::DriverEventObserver::DriverEventObserver(QVDriver& driver, platform::msgwin::MessageLoop& loop)
    : driver_(driver),
      window_(loop, [this](MessageId message, WParam wparam, LParam lparam) { return Handle(message, wparam, lparam); }) {}

LResult QVDriver::DriverEventObserver::Handle(MessageId message, WParam wparam, LParam lparam) {
  if (message == kDeviceMessage) {
    driver_.OnDeviceMessage(static_cast<int32_t>(wparam), static_cast<int32_t>(lparam));
    return 0;
  }
  if (message == platform::msgwin::kTimerMessage) driver_.OnTimer(wparam);
  return 0;
}

// ---------------------------------------------------------------------------------------------

QVDriver::QVDriver(std::string descriptionPath, QVDriverEnvironment environment)
    : Base(std::move(descriptionPath)), environment_(std::move(environment)) {
  // A loop given in the environment wins over the thread's own. CreateDriver turns the exception
  // below into a null driver.
  platform::msgwin::MessageLoop* loop = environment_.loop ? environment_.loop : platform::msgwin::MessageLoop::Current();
  if (!loop) throw std::logic_error("adapter driver: this thread has no message loop");
  window_ = std::make_unique<DriverEventObserver>(*this, *loop);
}

// The order matters: the detach commands need the library still bound, and the library posts from
// its own thread, so Close ends it before the window it posts to is destroyed.
QVDriver::~QVDriver() {
  try {
    if (connected_) DetachSequence();
  } catch (...) {
    // A receiver of the detach events failed; the hardware is released all the same.
  }
  Close();
  window_->Destroy();
  window_.reset();
}

int64_t QVDriver::NowMs() const {
  if (environment_.monotonicMs) return environment_.monotonicMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::tm QVDriver::LocalTime() const {
  if (environment_.localTime) return environment_.localTime();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

bool QVDriver::ParallelDetectionOff() const {
  const PhoneLogicParameters& parameters =
      environment_.parameters ? *environment_.parameters : CurrentPhoneLogicParameters();
  return parameters.parallelDetectDisabled;
}

void QVDriver::DebugOutput(std::string_view text) const {
  if (environment_.debugOutput) {
    environment_.debugOutput(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool QVDriver::SendCommand(int32_t command, const std::vector<uint8_t>& data) {
  const int64_t now = NowMs();
  // No deadline yet counts as expired. After a command at 1000 ms the deadline is 16000: a command
  // at 16000 still goes out, one at 16001 starts the re-synchronisation.
  if (!commandDeadlineMs_ || now > *commandDeadlineMs_) {
    // The device may have lost its state while nobody talked to it: ask it again and let the
    // logic start over. The requested command is dropped.
    commandDeadlineMs_ = now + kCommandDeadlineMs;
    ClearSwitchState();
    // This enters SendCommand again. The deadline renewed above sends the nested call down the
    // normal path; without that the two would recurse without end.
    QueryState();
    // Only the current device's logic starts over: an idle second adapter must not end a call.
    PostEventIfCurrent(Event::MakeReset());
    return false;
  }
  commandDeadlineMs_ = now + kCommandDeadlineMs;
  if (!binding_) return false;
  const int result = binding_->SendCmd(command, static_cast<int>(data.size()), data.empty() ? nullptr : data.data());
  // The library reports success as 1 or more. A failed switch command must not announce a switch
  // that did not happen.
  if (result < 1) return false;
  if (const std::optional<Event> switched = SwitchEventFor(command)) PostEvent(*switched);
  return true;
}

bool QVDriver::Probe() { return SendCommand(CommandQueryState); }
bool QVDriver::QueryState() { return SendCommand(CommandQueryState); }
bool QVDriver::Rescan() { return SendCommand(CommandQueryState); }

bool QVDriver::SyncClock() {
  const std::tm now = LocalTime();
  std::vector<uint8_t> data;
  // The year goes out as an offset from 2000: tm_year 125 gives 25. Without clockSyncYear the data
  // is five bytes and starts with the month.
  if (protocolProperty_.clockSyncYear) data.push_back(static_cast<uint8_t>(now.tm_year + 1900 - 2000));
  data.push_back(static_cast<uint8_t>(now.tm_mon + 1));
  data.push_back(static_cast<uint8_t>(now.tm_mday));
  data.push_back(static_cast<uint8_t>(now.tm_hour));
  data.push_back(static_cast<uint8_t>(now.tm_min));
  data.push_back(static_cast<uint8_t>(now.tm_sec));
  return SendCommand(CommandClock, data);
}

bool QVDriver::SelectMode(int32_t mode) {
  if (mode == 0) return SendCommand(CommandMode0);
  if (mode == 2) return SendCommand(CommandMode2);
  return false;
}

bool QVDriver::HookOff() { return SendCommand(CommandHookOff); }

bool QVDriver::HangUp() {
  // The device is set back to mode 0 unless it reports the handset or the line released first.
  window_->SetTimer(kHangUpFollowUpTimer, kHangUpFollowUpMs);
  return SendCommand(CommandHangUp);
}

bool QVDriver::DialString(const std::string& digits) {
  return SendCommand(CommandDial, std::vector<uint8_t>(digits.begin(), digits.end()));
}

// 100 ms gives 1000 / 78 = 12 units; 2000 ms would give 256 and is held at 255. The product is
// formed in 64 bits, so a large argument cannot overflow it.
bool QVDriver::Flash(int32_t milliseconds) {
  // One unit is 7.8 ms. A flash longer than the byte can say is sent as the longest one rather
  // than wrapped into a short one; a negative length as none.
  const int64_t units = std::clamp<int64_t>(static_cast<int64_t>(milliseconds) * 10 / 78, 0, 255);
  return SendCommand(CommandFlash, {static_cast<uint8_t>(units)});
}

void QVDriver::ClearSwitchState() {
  switchWord_ = 0;
  applied_.fill(false);
}

// Merges the request into the switch word, derives the nine wanted outputs from its bits, then
// sends a command for each output that differs from the applied state. From a cleared state, word
// 24 (bits 3 and 4) with the handset on the hook turns output 6 on: command 5 goes out, then 10
// for output 7.
bool QVDriver::SetSwitches(const DeviceSwitches& switches, bool handsetOffHook) {
  switchWord_ = switches.Apply(switchWord_);
  const auto w = [word = switchWord_](int bit) { return ((word >> bit) & 1) != 0; };

  Outputs f{};
  f[7] = w(6);
  f[0] = w(10);
  // When output 0 changes, output 2 is taken to have changed with it. If output 0 turns on while
  // output 2 is wanted off, 41 is therefore sent even though output 2 was recorded as off.
  if (f[0] != applied_[0]) applied_[2] = f[0];
  if (w(4)) {
    if (w(1)) {
      f[2] = true;
    } else if (w(3)) {
      if (handsetOffHook) {
        if (w(8)) f[4] = true;
      } else {
        f[6] = true;
      }
    }
  }
  if (w(5)) {
    if (w(0)) {
      f[1] = true;
    } else {
      if (w(8)) f[4] = true;
      f[3] = w(9);
      // Overrules the bit 4 branch, which may just have turned output 6 on, so the two branches
      // cannot trade places.
      if (!capability_.hasHandFreeToPc) f[6] = false;
    }
  }
  // Output 5 copies output 4, so this must follow both branches that can set output 4.
  f[5] = f[4];
  f[8] = w(7);
  // Playback to the handset needs the output of pair 19/10 switched off.
  if (f[6] && !f[7]) applied_[7] = true;

  struct Pair {
    int output;
    int32_t on;
    int32_t off;
  };
  // Commands go out in row order, not by output number. Outputs 5 and 2 share commands 40 and 41,
  // so when both change, the row for 2 has the last word.
  static constexpr Pair kOrder[] = {{0, 7, 8},   {6, 5, 6},   {4, 11, 12}, {5, 40, 41}, {2, 40, 41},
                                    {1, 21, 22}, {3, 2, 3},   {7, 19, 10}, {8, 37, 38}};
  for (const Pair& pair : kOrder) {
    // Compared with the applied value as it stands now: a re-synchronisation on the way clears it.
    if (f[pair.output] == applied_[pair.output]) continue;
    SendCommand(f[pair.output] ? pair.on : pair.off);
  }
  applied_ = f;

  Event event(EventSwitchWord, false);
  event.switchWord = switchWord_;
  PostEventIfCurrent(event);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The library's lifetime

bool QVDriver::Open() {
  if (!binding_) {
    std::optional<DriverLibraryBinding> binding =
        environment_.loadLibrary ? environment_.loadLibrary(GetLibraryPath()) : LoadDriverLibrary(GetLibraryPath());
    if (!binding) return false;
    binding_ = *binding;
  }
  MessagePort port = window_->port();
  // A non-zero result means success. The port can be a local variable because the library copies
  // it.
  if (binding_->InitQVUsb(0, &port) != 0) return true;
  DebugOutput("failed\n");
  binding_->EndQVUsb();
  // The copy lets binding_ be emptied first, so IsBound is already false and SendCommand sends
  // nothing while the release function runs.
  const DriverLibraryBinding binding = *binding_;
  binding_.reset();
  if (environment_.releaseLibrary) environment_.releaseLibrary(binding);
  else ReleaseDriverLibrary(binding);
  return false;
}

void QVDriver::Close() {
  if (!binding_) return;
  binding_->EndQVUsb();
  const DriverLibraryBinding binding = *binding_;
  binding_.reset();
  if (environment_.releaseLibrary) environment_.releaseLibrary(binding);
  else ReleaseDriverLibrary(binding);
}

// ---------------------------------------------------------------------------------------------
// Device messages

void QVDriver::OnTimer(std::uintptr_t id) {
  if (id == kHangUpFollowUpTimer) {
    window_->KillTimer(kHangUpFollowUpTimer);
    SendCommand(CommandMode0);
  } else if (id == kHardwareTypeTimer) {
    window_->SetTimer(kHardwareTypeTimer, kHardwareTypePollMs);
    // The query goes first: if the deadline has passed, it is the one dropped for the
    // re-synchronisation, and the hardware-type question after it still goes out.
    QueryState();
    SendCommand(CommandHardwareType);
  }
}

// FilterMessage takes the type by reference, so the code after it sees a hardware-type answer (37)
// as an attach (1). The event is posted last, after the driver's own attach or detach work.
bool QVDriver::OnDeviceMessage(int32_t type, int32_t parameter) {
  if (type == MessageHandsetReleased || type == MessageLineReleased) window_->KillTimer(kHangUpFollowUpTimer);
  if (!FilterMessage(type, parameter)) return false;
  Event event;
  if (!TranslateMessage(event, type, parameter)) return false;
  if (type == MessageAttached) {
    // Output 7 is recorded as on, so the next SetSwitches that wants it off sends command 10
    // instead of skipping it.
    applied_[7] = true;
    AttachDevice(parameter);
    SendCommand(Command38);
    connected_ = true;
  } else if (type == MessageDetached && connected_) {
    DetachSequence();
  }
  return PostEventIfCurrent(event);
}

void QVDriver::DetachSequence() {
  // Cleared first: if a receiver of an event throws further down, the destructor does not run the
  // sequence a second time.
  connected_ = false;
  // In terms of kOrder, 19 turns output 7 on, while 38 and 12 turn outputs 8 and 4 off. A
  // successful 12 also posts the hands-free event with false.
  SendCommand(Command19);
  SendCommand(Command38);
  SendCommand(Command12);
  DetachDevice();
  ClearSwitchState();
}

bool QVDriver::FilterMessage(int32_t& type, int32_t parameter) {
  switch (type) {
    case MessageAttached:
      if (protocolProperty_.hasHardwareType) {
        // The attach message does not tell the model: ask for it until the device answers.
        window_->SetTimer(kHardwareTypeTimer, 1);
        return false;
      }
      // hardwareType_ below 0 stands for no attached device: a repeated attach stops here, and a
      // detach passes only for an attached one.
      return hardwareType_ < 0;
    case MessageDetached:
      return hardwareType_ >= 0;
    case MessageSwitchesCleared:
      ClearSwitchState();
      return false;
    case MessageHardwareType:
      window_->KillTimer(kHardwareTypeTimer);
      // Polling can bring several answers; once a type is known, later ones are dropped and do not
      // attach the device again.
      if (hardwareType_ >= 0) return false;
      type = MessageAttached;
      return true;
    default:
      return true;
  }
}

bool QVDriver::TranslateMessage(Event& event, int32_t type, int32_t parameter) {
  if ((type == 9 || type == 10 || type == 34) && ParallelDetectionOff()) return false;
  const std::optional<int32_t> code = Lookup(kMessageTable, type);
  if (!code) return false;
  event.code = *code;
  switch (event.code) {
    case EventNumberDialled:
    case EventKey: {
      int32_t number = parameter;
      // The device's own map comes before the common table. Unmapped, number 20 gives key code 13;
      // mapped to 40 it gives 11, and mapped to 255 it gives no event.
      const auto mapped = capability_.keyCodeMap.find(number);
      if (mapped != capability_.keyCodeMap.end()) number = mapped->second;
      if (number == 255) return false;
      const std::optional<int32_t> key = Lookup(kKeyTable, number);
      if (!key) return false;
      event.key.SetCode(*key);
      return true;
    }
    case EventIncomingNumber:
      return ReadCallerId(event);
    case EventStateSync: {
      // A report outside the table says nothing the logic could act on.
      const std::optional<int32_t> state = Lookup(kStateTable, parameter);
      if (!state) return false;
      event.stateValue = *state;
      return true;
    }
    case EventCallRegisterUpload:
      // The upload types share one event code; the offset keeps them apart, so type 25 gives kind
      // 1.
      event.uploadKind = type - 24;
      return ReadCallerId(event);
    default:
      return true;
  }
}

bool QVDriver::ReadCallerId(Event& event) {
  if (!binding_) return false;
  char idBuffer[64] = {};
  char nameBuffer[32] = {};
  const bool haveId = binding_->ReadCallId(idBuffer) != 0;
  const bool haveName = binding_->ReadCIDName(nameBuffer) != 0;
  // The library may fill a buffer to its last byte: never read past it.
  constexpr size_t kDateLength = 8;
  if (haveId) {
    const char* number = idBuffer + kDateLength;
    event.number = UpperAnsiCopyOfAnsi(std::string(number, ::strnlen(number, sizeof idBuffer - kDateLength)));
  }
  if (haveName) event.name = AnsiToWide(std::string(nameBuffer, ::strnlen(nameBuffer, sizeof nameBuffer)));
  if (event.number.empty()) return false;

  // The date characters: month, day, hour and minute, two each.
  event.dateTime.month = ReadPair(idBuffer);
  // The field reads MMDDhhmm: "06151430" is 15 June, 14:30.
  event.dateTime.day = ReadPair(idBuffer + 2);
  event.dateTime.hour = ReadPair(idBuffer + 4);
  event.dateTime.minute = ReadPair(idBuffer + 6);
  event.dateTime.second = 0;
  // A date later in the year than today is from last year (December read in January).
  const std::tm now = LocalTime();
  event.dateTime.year = now.tm_year + 1900;
  // Only the months are compared: 12 read in January 2025 gives 2024, while a later day of the
  // current month keeps this year.
  if (event.dateTime.month > now.tm_mon + 1) --event.dateTime.year;
  return true;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<Base> QVDriverFactory::CreateDriver(const std::string& descriptionPath) {
  try {
    return std::make_unique<QVDriver>(descriptionPath, environment_);
  } catch (const std::logic_error&) {
    // Only std::logic_error becomes null; another failure, such as std::bad_alloc, reaches the
    // caller.
    return nullptr;
  }
}

}  // namespace Logic::Phone::Driver
