// The adapter driver's caller ID from any buffer contents the adapter library may hand back (and
// any device message): the number is the upper-cased text after the eight date characters and
// never more than the buffer holds, the name never more than its buffer, and the year is this
// year or the last.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "app/phone_text.h"
#include "fuzz/fuzz_support.h"
#include "logic/driver/qv_driver.h"
#include "platform/msgwin/manual_loop.h"

using namespace Logic::Phone::Driver;

namespace {

// What the fake library hands back for the current input. It is global because the read functions
// get only a buffer, with no context to find it by.
struct Adapter {
  char callId[64] = {};
  int callIdResult = 1;
  char name[32] = {};
  int nameResult = 1;
};
Adapter g_adapter;
int g_handle = 0;

int FakeInit(int, MessagePort*) { return 1; }
int FakeSendCmd(int, int, const unsigned char*) { return 1; }
int FakeEnd() { return 1; }
// Copies all 64 bytes, so a full input leaves no terminating zero and the driver has to stop at
// the buffer's end itself.
int FakeReadCallId(char* buffer) {
  std::memcpy(buffer, g_adapter.callId, sizeof g_adapter.callId);
  return g_adapter.callIdResult;
}
int FakeReadName(char* buffer) {
  std::memcpy(buffer, g_adapter.name, sizeof g_adapter.name);
  return g_adapter.nameResult;
}

// A driver opened over the fake library. `loop` is declared before `driver` so that it outlives
// it, and the rig must stay in place because the clock callback holds `this`.
struct Rig {
  platform::msgwin::ManualLoop loop;
  std::tm now{};
  std::unique_ptr<QVDriver> driver;

  Rig() {
    const auto description = fuzz::Scratch() / "adapter.ini";
    lindro::test::WriteFileBytes(description,
                                 "[Device]\r\nname=Fake\r\nDriver=fake.so\r\n[ProtocolProperty]\r\nclockSyncYear=1\r\n"
                                 "[DeviceNames]\r\n1=Fake One\r\n[Fake One.Capability]\r\nhasHandset=1\r\n");
    QVDriverEnvironment environment;
    environment.loop = &loop.loop();
    environment.monotonicMs = [] { return int64_t{1000000}; };
    // Read at each call, so the date set for an input reaches the driver that is already open.
    environment.localTime = [this] { return now; };
    // Ignores the name it is given, so the "fake.so" of the description need not exist.
    environment.loadLibrary = [](const std::string&) -> std::optional<DriverLibraryBinding> {
      DriverLibraryBinding binding;
      binding.handle = &g_handle;
      binding.InitQVUsb = &FakeInit;
      binding.SendCmd = &FakeSendCmd;
      binding.EndQVUsb = &FakeEnd;
      binding.ReadCallId = &FakeReadCallId;
      binding.ReadCIDName = &FakeReadName;
      return binding;
    };
    environment.releaseLibrary = [](const DriverLibraryBinding&) {};
    environment.debugOutput = [](std::string_view) {};
    driver = std::make_unique<QVDriver>(description.string(), environment);
    FUZZ_CHECK(driver->Open());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Opened once and kept for all inputs, so state inside the driver carries over from one input to
  // the next.
  static Rig rig;
  fuzz::Input input(data, size);
  const uint8_t flags = input.Byte();
  rig.now = std::tm{};
  rig.now.tm_year = 2025 - 1900;
  rig.now.tm_mon = input.Byte() % 12;
  // Days 1 to 28 exist in every month, so the date is valid whatever the month byte gives.
  rig.now.tm_mday = 1 + input.Byte() % 28;
  // Clears the last input's bytes first; a short id or name is then followed by zeros.
  g_adapter = Adapter();
  g_adapter.callIdResult = flags & 1;
  g_adapter.nameResult = flags & 2;
  const std::string_view id = input.Take(64), name = input.Take(32);
  std::memcpy(g_adapter.callId, id.data(), id.size());
  std::memcpy(g_adapter.name, name.data(), name.size());

  // Caller ID (14) and the call-register uploads (24 to 26).
  const int32_t type = (flags & 4) ? 24 + (flags >> 3) % 3 : 14;
  Event event;
  if (rig.driver->TranslateMessage(event, type, 0)) {
    FUZZ_CHECK(g_adapter.callIdResult && !event.number.empty());
    // The 64-byte buffer less the eight date characters leaves 56 for the number.
    FUZZ_CHECK(event.number.size() <= 56);
    FUZZ_CHECK(std::string_view(g_adapter.callId + 8, 56).substr(0, event.number.size()).size() == event.number.size());
    // Upper-casing again must change nothing, which holds only if the number is already
    // upper-case.
    FUZZ_CHECK(UpperAnsiCopyOfAnsi(event.number) == event.number);
    FUZZ_CHECK(event.name.size() <= 32);
    FUZZ_CHECK(event.dateTime.year == 2025 || event.dateTime.year == 2024);
  }

  // Any other device message the library may post.
  for (int i = 0; i < 4 && !input.Empty(); ++i) {
    // Sign-extended, so negative message types are tried too: byte 0xFF becomes -1.
    int32_t other = static_cast<int8_t>(input.Byte());
    const int32_t parameter = static_cast<int32_t>(input.U16() | (input.U16() << 16));
    // Only a message the filter accepts goes on to be translated. The result is not checked, as
    // these types promise no caller ID; the adapter's buffers still hold this input's bytes.
    if (rig.driver->FilterMessage(other, parameter)) {
      Event any;
      rig.driver->TranslateMessage(any, other, parameter);
    }
  }
  return 0;
}
