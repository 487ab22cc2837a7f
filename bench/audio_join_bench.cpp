// Joining recording parts: 60 minutes of our own parts (twelve of 5 minutes) by their frames,
// and 10 minutes by decoding and encoding once (an MP3 part and a WAV part), the flush to disk
// included. Targets on this machine class: 0.3 s and 1.5 s.
//
//   cmake -S . -B build -G Ninja -DLINDRO_BUILD_BENCH=ON && cmake --build build --target audio_join_bench
//   build/bench/audio_join_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/join.h"
#include "platform/audio/sound_file.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::audio;

constexpr int kPartSeconds = 5 * 60;

// A private folder for the parts, removed at exit.
const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "lindro-join-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] { fs::remove_all(Folder()); });
    return fs::path(pattern);
  }();
  return folder;
}

// Speech-like sound: a tone whose pitch and loudness wander, so the encoder has work to do.
std::vector<std::int16_t> Sound(int seconds, int seed) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds) * kMp3Rate);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / kMp3Rate;
    const double pitch = 180 + 60 * std::sin(t * 0.7 + seed) + 25 * std::sin(t * 5.3);
    const double loud = 0.5 + 0.5 * std::sin(t * 2.1 + seed);
    samples[i] = static_cast<std::int16_t>(9000 * loud * (std::sin(2 * M_PI * pitch * t) + 0.3 * std::sin(6 * M_PI * pitch * t)));
  }
  return samples;
}

fs::path Mp3Part(int index) {
  const fs::path path = Folder() / ("part" + std::to_string(index) + ".mp3");
  if (!fs::exists(path)) {
    auto writer = SoundWriter::Create(path, {kMp3Rate, 1}, nullptr);
    const auto sound = Sound(kPartSeconds, index);
    if (!writer || writer->Write(sound.data(), sound.size()) != AudioError::kNone || writer->Finish() != AudioError::kNone)
      std::abort();
  }
  return path;
}

fs::path WavPart() {
  const fs::path path = Folder() / "part.wav";
  if (!fs::exists(path)) {
    auto writer = SoundWriter::Create(path, {kMp3Rate, 1}, nullptr);
    const auto sound = Sound(kPartSeconds, 99);
    if (!writer || writer->Write(sound.data(), sound.size()) != AudioError::kNone || writer->Finish() != AudioError::kNone)
      std::abort();
  }
  return path;
}

void Join(benchmark::State& state, const std::vector<fs::path>& parts, double minutes) {
  const fs::path out = Folder() / "joined.mp3";
  for (auto _ : state) {
    const int joined = JoinSoundFiles(out, parts);
    if (joined != static_cast<int>(parts.size())) {
      state.SkipWithError("the join failed");
      break;
    }
    state.PauseTiming();
    fs::remove(out);
    state.ResumeTiming();
  }
  state.counters["minutes"] = minutes;
}

void BM_JoinByFrames60Minutes(benchmark::State& state) {
  std::vector<fs::path> parts;
  for (int i = 0; i < 12; ++i) parts.push_back(Mp3Part(i));
  Join(state, parts, 60);
}

void BM_JoinByDecoding10Minutes(benchmark::State& state) {
  Join(state, {Mp3Part(0), WavPart()}, 10);
}

}  // namespace

BENCHMARK(BM_JoinByFrames60Minutes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JoinByDecoding10Minutes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
