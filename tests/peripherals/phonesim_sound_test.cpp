// The program folder's audio-control library and the simulator in one process, on the
// simulator's manual clock: recording from the simulated adapter gives its voice in a connected
// call with the capture output on and silence otherwise, and a play there ends after its length.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "control_client.h"
#include "control_protocol.h"
#include "peripherals/phoneaudctrl/PhoneAudCtrl.h"
#include "platform/msgwin/manual_loop.h"
#include "simulator.h"
#include "sound_server.h"
#include "sound_protocol.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace lindro::test;

struct Measured {
  long ms = -1, rms = -1, hertz = -1;
};

Measured Measure(const std::filesystem::path& file) {
  std::string out;
  EXPECT_EQ(RunProcess({Python3(), (SourceDir() / "tests/peripherals/sound_measure.py").string(), file.string()}, &out), 0);
  std::istringstream in(out);
  Measured m;
  in >> m.ms >> m.rms >> m.hertz;
  return m;
}

void Tone(const std::filesystem::path& file, double seconds) {
  EXPECT_EQ(RunProcess({Python3(), (SourceDir() / "tests/platform/sound_reference.py").string(), "tone", file.string(),
                        "11025", "1", std::to_string(seconds)}),
            0);
}

class SimulatedSoundTest : public ::testing::Test {
 protected:
  SimulatedSoundTest()
      : window(loop, [this](platform::msgwin::MessageId message, platform::msgwin::WParam, platform::msgwin::LParam) {
          if (message == PHONEAUD_PLAY_END_MESSAGE) ++playEnds;
          return 0;
        }) {
    module = dlopen(LINDRO_DIST_DIR "/libPhoneAudCtrl-win6.so", RTLD_NOW | RTLD_LOCAL);
  }
  ~SimulatedSoundTest() override {
    if (module) dlclose(module);
  }
  template <typename F>
  F Entry(const char* name) {
    return reinterpret_cast<F>(dlsym(module, name));
  }
  std::string Control(const std::vector<std::string>& words) {
    const phonesim::ControlAnswer answer = phonesim::SendControlLine(phonesim::JoinCommandLine(words));
    return answer.ok ? answer.text : "error: " + answer.text;
  }
  // Records 5 s of the simulated adapter into `file`.
  void Record(const std::filesystem::path& file) {
    auto record = Entry<PFN_PhoneRecordFile>("PhoneRecordFile");
    int error = -9;
    const int recording = record(file.wstring().c_str(), 11025, 1, 0, &error);
    ASSERT_EQ(error, 0);
    // A driver of the simulator sees the recording begun before it moves the clock, and ended.
    EXPECT_NE(Control({"state"}).find("capture streams: 1\n"), std::string::npos);
    EXPECT_EQ(Control({"advance", "5000"}), "");
    Entry<PFN_PhoneStopRecord>("PhoneStopRecord")(recording);
    EXPECT_TRUE(StateShows("capture streams: 0\n")) << "the ended stream is counted";
  }
  // Whether the simulator's state shows the line, waiting for its sound threads within a deadline.
  bool StateShows(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
    while (Control({"state"}).find(line) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.WaitForWork(10ms);
    }
    return true;
  }

  IsolatedFolders folders;
  TempDir dir;
  platform::msgwin::ManualLoop loop;
  int playEnds = 0;
  platform::msgwin::MessageWindow window;
  void* module = nullptr;
};

TEST_F(SimulatedSoundTest, RecordsTheVoiceInAConnectedCallWithTheCaptureOutputOn) {
  ASSERT_NE(module, nullptr) << dlerror();
  phonesim::Simulator sim(window.port());
  ASSERT_EQ(Control({"clock", "manual"}).rfind("manual", 0), 0u);
  Tone(dir / "voice.wav", 8.0);
  EXPECT_EQ(Control({"voice", (dir / "voice.wav").string()}), "");
  EXPECT_NE(Control({"voice", (dir / "none.wav").string()}).find("error: "), std::string::npos);
  EXPECT_EQ(Control({"ring", "5551234", "Jane", "3"}), "");
  EXPECT_EQ(Control({"lift"}), "");
  EXPECT_EQ(sim.SendCommand(5, 0, nullptr), 1);  // the line's capture output
  const std::string state = Control({"state"});
  EXPECT_NE(state.find("call: connected"), std::string::npos) << state;
  EXPECT_NE(state.find("capture: voice\n"), std::string::npos) << state;
  EXPECT_NE(state.find("voice: " + (dir / "voice.wav").string() + "\n"), std::string::npos) << state;

  ASSERT_EQ(Entry<PFN_InitPhoneAudModule>("InitPhoneAudModule")(0), 0);
  Entry<PFN_PhoneSetDeviceProp>("PhoneSetDeviceProp")(L"HOLTEK USB PHONE");
  Record(dir / "voice.mp3");
  Measured voice = Measure(dir / "voice.mp3");
  EXPECT_NEAR(voice.ms, 5000, 100);
  EXPECT_GT(voice.rms, 1000);
  EXPECT_NEAR(voice.hertz, 440, 10);

  EXPECT_EQ(sim.SendCommand(6, 0, nullptr), 1);  // capture output off
  EXPECT_NE(Control({"state"}).find("capture: silence\n"), std::string::npos);
  Record(dir / "silence.mp3");
  Measured silence = Measure(dir / "silence.mp3");
  EXPECT_NEAR(silence.ms, 5000, 100);
  EXPECT_LT(silence.rms, 10);

  // The simulated adapter has no mixer: the library's volume stands for its own, full at first.
  int master = 0, volume = 0;
  EXPECT_EQ(Entry<PFN_GetPhoneVolume>("GetPhoneVolume")(&master, &volume), 0);
  EXPECT_EQ(volume, 0xFFFF);
  EXPECT_EQ(Entry<PFN_SetPhoneVolume>("SetPhoneVolume")(45875, 0x8000), 0);
  EXPECT_EQ(Entry<PFN_GetPhoneVolume>("GetPhoneVolume")(&master, &volume), 0);
  EXPECT_EQ(volume, 0x8000);

  // A play on the adapter is taken at the simulator's pace.
  Tone(dir / "one.wav", 1.0);
  int error = -9;
  const int sound = Entry<PFN_PhoneOpenSoundFile>("PhoneOpenSoundFile")((dir / "one.wav").wstring().c_str(), 0, &error,
                                                                        window.port());
  ASSERT_EQ(error, 0);
  Entry<PFN_PhonePlaySoundFile>("PhonePlaySoundFile")(sound);
  // A driver of the simulator sees the sound played into the line, and its end.
  EXPECT_TRUE(StateShows("play streams: 1\n"));
  EXPECT_EQ(Control({"advance", "500"}), "");
  for (int i = 0; i < 3; ++i) {
    loop.WaitForWork(50ms);
    loop.Pump();
  }
  EXPECT_EQ(playEnds, 0);
  EXPECT_EQ(Control({"advance", "600"}), "");
  const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
  while (playEnds == 0 && std::chrono::steady_clock::now() < deadline) {
    loop.WaitForWork(100ms);
    loop.Pump();
  }
  EXPECT_EQ(playEnds, 1);
  EXPECT_TRUE(StateShows("play streams: 0\n"));
  Entry<PFN_PhoneStopPlay>("PhoneStopPlay")(sound);
  Entry<PFN_UninitPhoneAudModule>("UninitPhoneAudModule")();
}

TEST_F(SimulatedSoundTest, WithoutCardOrSimulatorTheAdapterFails) {
  ASSERT_NE(module, nullptr) << dlerror();
  ASSERT_EQ(Entry<PFN_InitPhoneAudModule>("InitPhoneAudModule")(0), 0);
  Entry<PFN_PhoneSetDeviceProp>("PhoneSetDeviceProp")(L"HOLTEK USB PHONE");
  int error = 0;
  EXPECT_EQ(Entry<PFN_PhoneRecordFile>("PhoneRecordFile")((dir / "a.mp3").wstring().c_str(), 11025, 1, 0, &error), 0);
  EXPECT_EQ(error, PHONEAUD_NO_DEVICE);
  Entry<PFN_UninitPhoneAudModule>("UninitPhoneAudModule")();
}

TEST(SoundProtocol, RequestsRoundTripAndOddLinesAreRefused) {
  using phonesim::SoundRequest;
  for (const char* line : {"hello", "play 11025 1", "capture 44100 2", "play 1000 2", "capture 192000 1"}) {
    auto request = phonesim::ParseSoundRequest(line);
    ASSERT_TRUE(request) << line;
    EXPECT_EQ(phonesim::FormatSoundRequest(*request), line);
  }
  for (const char* line : {"", "hello ", " hello", "play", "play 11025", "play 11025 3", "play 999 1", "play 192001 1",
                           "play +11025 1", "play 11025 1 x", "capture  11025 1", "record 11025 1", "play 0x10 1"}) {
    EXPECT_FALSE(phonesim::ParseSoundRequest(line)) << line;
  }
  EXPECT_EQ(phonesim::ParsePlayedLine("played 42"), 42u);
  EXPECT_FALSE(phonesim::ParsePlayedLine("played "));
  EXPECT_FALSE(phonesim::ParsePlayedLine("played -1"));
  EXPECT_FALSE(phonesim::ParsePlayedLine("end"));
}

// Every stream has a thread of its own. One that has ended is joined when the next stream comes,
// so that a long run of calls leaves no thread stacks behind.
TEST(SoundServerConnections, AnEndedStreamIsJoinedWhenTheNextComes) {
  TempDir dir;
  phonesim::SoundServer::Hooks hooks;
  hooks.now = [] { return std::int64_t{0}; };
  hooks.voiceOn = [] { return false; };
  hooks.voiceFile = [] { return std::filesystem::path(); };
  phonesim::SoundServer server(dir / "sound", hooks);
  phonesim::SoundRequest capture;
  capture.kind = phonesim::SoundRequest::Kind::kCapture;
  capture.rate = 11025;
  capture.channels = 1;
  for (int i = 0; i < 20; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir / "sound").string();
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = phonesim::FormatSoundRequest(capture) + "\nstop\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // "ok", then the end of the stream.
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    EXPECT_EQ(answer, "ok\n");
  }
  // Only the last stream: each earlier one was marked ended before its client saw its end.
  EXPECT_EQ(server.KeptConnections(), 1u);
}

}  // namespace
