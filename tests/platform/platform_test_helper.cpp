// A second process for the platform tests.
//   hold-lock NAME   takes the named lock; prints "acquired", "busy" or "error"; when acquired,
//                    holds it until its standard input closes
//   send PORT HEX    sends the bytes as one local datagram; exit status 0 when sent
//   convert-at-exit  converts text in main and again in the destructor of a process-wide object;
//                    prints "converted" when the late conversion worked
//   record-and-stop PATH MS
//                    records MS milliseconds of a tone on the fake sound system into PATH, then
//                    stops itself (SIGSTOP) without finishing the file, for the test to kill it
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/audio/fake_backend.h"
#include "platform/audio/recorder.h"
#include "platform/codepage/codepage.h"
#include "platform/msgwin/manual_loop.h"
#include "platform/localsock/localsock.h"
#include "platform/runtime/named_lock.h"

namespace {

int HoldLock(const char* name) {
  std::error_code error;
  auto lock = platform::runtime::NamedLock::TryAcquire(name, error);
  std::puts(lock ? "acquired" : error ? "error" : "busy");
  std::fflush(stdout);
  if (!lock) return 1;
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  return 0;
}

int Send(const char* port, std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  std::error_code error;
  if (platform::localsock::SendDatagram(static_cast<std::uint16_t>(std::atoi(port)), bytes, &error)) return 0;
  std::fprintf(stderr, "send failed: %s\n", error.message().c_str());
  return 1;
}

// Made before the first conversion, so destroyed after what the conversions keep.
struct ConvertsAtExit {
  ~ConvertsAtExit() {
    namespace cp = platform::codepage;
    if (cp::ToWide("\xE4\xB8\xAD", cp::kUtf8) == L"\u4E2D" && cp::ToNarrow(L"\u4E2D", cp::kGbk) == "\xD6\xD0")
      std::puts("converted");
    std::fflush(stdout);
  }
};

int ConvertAtExit() {
  static ConvertsAtExit late;
  return platform::codepage::ToWide("a", platform::codepage::kUtf8) == L"a" ? 0 : 1;
}

int RecordAndStop(const char* path, const char* ms) {
  namespace audio = platform::audio;
  platform::msgwin::ManualLoop loop;
  auto fake = std::make_shared<audio::FakeBackend>(loop.loop());
  fake->AddCard("Phone");
  fake->SetInput({audio::FakeBackend::Input::Kind::kTone, 440, 0.5, {}});
  audio::SetBackend(fake);
  platform::msgwin::MessageWindow sink(loop.loop(), [](auto, auto, auto) { return platform::msgwin::LResult{0}; });
  audio::SoundRecorder recorder(sink.port(), 1);
  if (recorder.Start(audio::kDefaultDevice, path) != audio::AudioError::kNone) return 1;
  loop.Advance(platform::msgwin::Millis(std::atoi(ms)));
  ::raise(SIGSTOP);
  return 3;  // the test kills us before we get here
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "hold-lock" && argc == 3) return HoldLock(argv[2]);
  if (command == "send" && argc == 4) return Send(argv[2], argv[3]);
  if (command == "convert-at-exit") return ConvertAtExit();
  if (command == "record-and-stop" && argc == 4) return RecordAndStop(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s hold-lock NAME | send PORT HEX\n", argv[0]);
  return 2;
}
