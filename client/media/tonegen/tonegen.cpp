// Makes the default tones the program ships: "SysDefMusic.ini" and the folder "SysdefMusic" in
// the program folder given as the only argument. The rings, the dial and busy tones and the
// chimes are synthesised; the two greetings are spoken by espeak-ng. Nothing depends on the clock
// or on chance, so every run writes the same bytes.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/sound_file.h"

extern char** environ;

namespace fs = std::filesystem;
namespace audio = platform::audio;

namespace {

constexpr unsigned kRate = 11025;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;  // mono, -1..1

size_t Frames(double seconds) { return static_cast<size_t>(std::lround(seconds * kRate)); }

// A sum of sine waves with short fades at both ends, so no burst clicks.
Samples Tone(std::initializer_list<double> hertz, double seconds, double level) {
  Samples out(Frames(seconds));
  const size_t fade = std::min(out.size() / 2, Frames(0.005));
  for (size_t i = 0; i < out.size(); ++i) {
    double t = double(i) / kRate, v = 0;
    for (double f : hertz) v += std::sin(2 * kPi * f * t);
    v *= level / double(hertz.size());
    if (i < fade) v *= double(i) / double(fade);
    if (out.size() - i <= fade) v *= double(out.size() - i - 1) / double(fade);
    out[i] = v;
  }
  return out;
}

// A struck note: a sine with its octave, dying away.
Samples Chime(double hertz, double seconds, double level, double decay) {
  Samples out(Frames(seconds));
  const size_t attack = Frames(0.004);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = double(i) / kRate;
    double v = std::sin(2 * kPi * hertz * t) + 0.3 * std::sin(4 * kPi * hertz * t);
    v *= level / 1.3 * std::exp(-t * decay);
    if (i < attack) v *= double(i) / double(attack);
    out[i] = v;
  }
  return out;
}

Samples Silence(double seconds) { return Samples(Frames(seconds), 0.0); }

void Append(Samples& to, const Samples& from) { to.insert(to.end(), from.begin(), from.end()); }

// Adds `from` into `to` starting at a time (extending `to` as needed).
void MixAt(Samples& to, const Samples& from, double at) {
  size_t start = Frames(at);
  if (to.size() < start + from.size()) to.resize(start + from.size(), 0.0);
  for (size_t i = 0; i < from.size(); ++i) to[start + i] += from[i];
}

Samples Repeat(const Samples& cycle, int times) {
  Samples out;
  for (int i = 0; i < times; ++i) Append(out, cycle);
  return out;
}

// A bell-like ring: two tones together, their level warbling at 20 Hz.
Samples Warble(double low, double high, double seconds, double level) {
  Samples out(Frames(seconds));
  const size_t fade = Frames(0.005);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = double(i) / kRate;
    double v = (std::sin(2 * kPi * low * t) + std::sin(2 * kPi * high * t)) / 2;
    v *= 0.6 + 0.4 * std::sin(2 * kPi * 20.0 * t);
    v *= level;
    if (i < fade) v *= double(i) / double(fade);
    if (out.size() - i <= fade) v *= double(out.size() - i - 1) / double(fade);
    out[i] = v;
  }
  return out;
}

// A trill: two pitches alternating 16 times a second.
Samples Trill(double a, double b, double seconds, double level) {
  Samples out;
  const double step = 1.0 / 16;
  for (int i = 0; i * step < seconds - 1e-9; ++i) Append(out, Tone({i % 2 ? b : a}, step, level));
  return out;
}

std::vector<int16_t> ToPcm(const Samples& samples) {
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    double v = std::clamp(samples[i], -1.0, 1.0);
    pcm[i] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  return pcm;
}

// Writes the sound (WAV or MP3 by the name); the length in milliseconds, -1 on failure.
long long WriteSound(const fs::path& path, const std::vector<int16_t>& pcm, audio::StreamFormat format) {
  audio::AudioError error = audio::AudioError::kNone;
  auto writer = audio::SoundWriter::Create(path, format, &error);
  if (!writer) return -1;
  const size_t chunk = 4096 * format.channels;
  for (size_t i = 0; i < pcm.size(); i += chunk) {
    size_t n = std::min(chunk, pcm.size() - i);
    if (writer->Write(pcm.data() + i, n / format.channels) != audio::AudioError::kNone) return -1;
  }
  if (writer->Finish() != audio::AudioError::kNone) return -1;
  return audio::SoundLengthMs(path);
}

// espeak-ng's speech of the text, as 16-bit samples in the speech's own format.
bool Speak(const std::string& voice, const std::string& text, const fs::path& scratch, std::vector<int16_t>& pcm,
           audio::StreamFormat& format) {
  std::string scratchName = scratch.string();
  std::vector<std::string> args{"espeak-ng", "-v", voice, "-w", scratchName, text};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "tonegen: espeak-ng cannot be started\n");
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tonegen: espeak-ng failed\n");
    return false;
  }
  audio::AudioError error = audio::AudioError::kNone;
  auto reader = audio::SoundReader::Open(scratch, &error);
  if (!reader) return false;
  format = reader->format();
  std::vector<int16_t> buffer(4096 * format.channels);
  pcm.clear();
  while (size_t n = reader->Read(buffer.data(), 4096)) pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + n * format.channels);
  reader.reset();
  std::error_code ec;
  fs::remove(scratch, ec);
  return !pcm.empty();
}

// The speech, a pause and the tone after which the caller speaks, at the speech's rate.
std::vector<int16_t> GreetingWithBeep(const std::vector<int16_t>& speech, unsigned rate) {
  std::vector<int16_t> out = speech;
  out.resize(out.size() + rate / 2, 0);
  const size_t beep = rate / 2, fade = rate / 200;
  for (size_t i = 0; i < beep; ++i) {
    double v = 0.5 * std::sin(2 * kPi * 1000.0 * double(i) / rate);
    if (i < fade) v *= double(i) / double(fade);
    if (beep - i <= fade) v *= double(beep - i - 1) / double(fade);
    out.push_back(static_cast<int16_t>(std::lround(v * 32767.0)));
  }
  return out;
}

struct Shipped {
  std::string name;
  long long ms;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  const fs::path app = argv[1];
  const fs::path folder = app / "SysdefMusic";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "tonegen: cannot create %s\n", folder.c_str());
    return 1;
  }

  std::vector<Shipped> shipped;
  bool ok = true;
  auto synth = [&](const std::string& name, const Samples& samples) {
    long long ms = WriteSound(folder / name, ToPcm(samples), {kRate, 1});
    if (ms < 0) std::fprintf(stderr, "tonegen: cannot write %s\n", name.c_str());
    ok = ok && ms >= 0;
    shipped.push_back({name, ms});
  };
  auto greeting = [&](const std::string& name, const std::string& voice, const std::string& text) {
    std::vector<int16_t> speech;
    audio::StreamFormat format;
    long long ms = -1;
    if (Speak(voice, text, folder / (".speech-" + voice + ".wav"), speech, format) && format.channels == 1)
      ms = WriteSound(folder / name, GreetingWithBeep(speech, format.rate), format);
    if (ms < 0) std::fprintf(stderr, "tonegen: cannot make %s\n", name.c_str());
    ok = ok && ms >= 0;
    shipped.push_back({name, ms});
  };

  // 0: the ring, two short bursts and a pause, three times.
  {
    Samples cycle = Warble(440, 480, 0.4, 0.8);
    Append(cycle, Silence(0.2));
    Append(cycle, Warble(440, 480, 0.4, 0.8));
    Append(cycle, Silence(2.0));
    synth("Ringin.WAV", Repeat(cycle, 3));
  }
  // 1: the dial tone, 450 Hz without a break.
  synth("Dial.wav", Tone({450}, 3.0, 0.45));
  // 2: the schedule reminder, a rising three-note chime, twice.
  {
    Samples s;
    for (int round = 0; round < 2; ++round) {
      double at = round * 1.2;
      MixAt(s, Chime(1046.5, 0.9, 0.5, 4.0), at);
      MixAt(s, Chime(1318.5, 0.9, 0.5, 4.0), at + 0.15);
      MixAt(s, Chime(1568.0, 0.9, 0.5, 4.0), at + 0.3);
    }
    Append(s, Silence(0.3));
    synth("Reminder.wav", s);
  }
  // 3, 4: the answering machine's greetings. The Chinese one and the SMS note carry the names the
  // settings give as their defaults, so that a default names a tone of the list.
  greeting("中文提示.mp3", "cmn", "您好，我现在不方便接听电话，请在提示音后留言。");
  greeting("GreetingEN.mp3", "en", "Hello. I cannot take your call right now. Please leave a message after the tone.");
  // 5: the SMS note, two falling notes.
  {
    Samples s;
    MixAt(s, Chime(1760.0, 0.6, 0.5, 6.0), 0.0);
    MixAt(s, Chime(1318.5, 0.9, 0.5, 5.0), 0.18);
    Append(s, Silence(0.2));
    synth("短信提示音.WAV", s);
  }
  // 6: the busy tone, 450 Hz, 0.35 s on and off.
  {
    Samples cycle = Tone({450}, 0.35, 0.45);
    Append(cycle, Silence(0.35));
    synth("Busy.wav", Repeat(cycle, 10));
  }
  // Alternative rings.
  {
    Samples cycle = Trill(1000, 1250, 1.0, 0.4);
    Append(cycle, Silence(2.0));
    synth("Trill.wav", Repeat(cycle, 2));
  }
  {
    Samples cycle;
    const double notes[] = {784.0, 988.0, 1175.0, 1568.0, 1175.0, 988.0};
    for (size_t i = 0; i < std::size(notes); ++i) MixAt(cycle, Chime(notes[i], 0.5, 0.45, 5.0), 0.18 * double(i));
    Append(cycle, Silence(0.9));
    synth("Melody.wav", Repeat(cycle, 2));
  }

  if (!ok) return 1;
  // Pairs of a length in whole seconds and a file name, in the categories' order. The names are
  // UTF-8 with the mark before them: no ANSI code page of the program holds them all.
  std::string list = "\xEF\xBB\xBF";
  for (const Shipped& tone : shipped) {
    long long seconds = std::max<long long>(1, (tone.ms + 500) / 1000);
    list += std::to_string(seconds) + " " + tone.name + "\r\n";
  }
  std::ofstream out(app / "SysDefMusic.ini", std::ios::binary | std::ios::trunc);
  out << list;
  out.close();
  if (!out) {
    std::fprintf(stderr, "tonegen: cannot write SysDefMusic.ini\n");
    return 1;
  }
  return 0;
}
