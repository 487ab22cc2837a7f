#pragma once
// Audio devices that do what a test scripts and log what they were asked: the audio centre's
// mixer, recorder and player without any sound system.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "media/audio_device.h"
#include "media/lindro_center.h"

namespace lindro::test {

// What the scripted devices did and will do.
struct Script {
  int openLength = 1500;  // what Open answers in milliseconds; -1 refuses
  std::uint32_t maxVolume = 0xFFFF;
  std::uint32_t volume[2] = {0, 0};
  // With split paths the PC's path (flag false) has volumes of its own; else both share `volume`.
  bool splitPaths = false;
  std::uint32_t pcVolume[2] = {0, 0};
  std::uint32_t* Volumes(bool flag) { return splitPaths && !flag ? pcVolume : volume; }
  std::vector<std::pair<int, std::uint32_t>> writes;  // (line, value)
  bool recorderStarts = true;
  int recorderError = kRecordDeviceBusy;
  bool adapterFails = false;  // making an adapter device throws, as a library that does not load
  int position = 7;  // what a player reports as its position
  std::vector<std::string> log;
  int playersMade = 0, playersGone = 0;
};

class ScriptedPlayer final : public IPlayer {
 public:
  explicit ScriptedPlayer(Script& s) : s_(s) { ++s_.playersMade; }
  int Open(bool, const std::wstring& path, Completion completion, int unit) override {
    if (!path_.empty() || s_.openLength < 0) return -1;
    path_ = path;
    completion_ = std::move(completion);
    length_ = s_.openLength;
    return length_ / AudioUnit(unit);
  }
  int Play(int position, int) override {
    s_.log.push_back("play " + std::to_string(position));
    return 0;
  }
  void Seek(int position, int) override { s_.log.push_back("seek " + std::to_string(position)); }
  int GetPosition(int) override { return s_.position; }
  void Stop() override { s_.log.push_back("stop"); }
  void Close() override {
    if (path_.empty()) return;
    path_.clear();
    FireCompletion();
  }

 private:
  ~ScriptedPlayer() override {
    BeginDestruction();
    Close();
    ++s_.playersGone;
  }
  Script& s_;
};

class ScriptedMixer final : public IMixer {
 public:
  explicit ScriptedMixer(Script& s) : s_(s) {}
  void SetMute(bool, int line, bool on) override { s_.log.push_back("mute " + std::to_string(line) + " " + std::to_string(on)); }
  bool IsMuted(bool, int) override { return false; }
  bool SelectDefaultDevice(int kind, bool) override {
    s_.log.push_back("default " + std::to_string(kind));
    return true;
  }
  std::uint32_t GetMaxVolume() override { return s_.maxVolume; }
  void SetVolume(bool flag, int line, std::uint32_t value) override {
    s_.writes.emplace_back(line, value);
    if (line == 0 || line == 1) s_.Volumes(flag)[line] = value;
  }
  std::uint32_t GetVolume(bool flag, int line) override { return line == 0 || line == 1 ? s_.Volumes(flag)[line] : 0; }

 private:
  Script& s_;
};

class ScriptedRecorder final : public IRecorder {
 public:
  explicit ScriptedRecorder(Script& s) : s_(s) {}
  bool Start(bool, const std::wstring& path) override {
    s_.log.push_back("start");
    lastError_ = s_.recorderStarts ? kRecordOk : s_.recorderError;
    if (s_.recorderStarts) path_ = path;
    return s_.recorderStarts;
  }
  void Stop() override { s_.log.push_back("rec stop"); }
  void Finish() override {
    s_.log.push_back("finish");
    path_.clear();
  }

 private:
  Script& s_;
};

class ScriptedDevices final : public AudioDeviceMaker {
 public:
  explicit ScriptedDevices(Script& s) : s_(s) {}
  std::unique_ptr<IMixer> MakeMixer(bool soundCard) override {
    Made(soundCard, "mixer");
    return std::make_unique<ScriptedMixer>(s_);
  }
  std::unique_ptr<IRecorder> MakeRecorder(bool soundCard) override {
    Made(soundCard, "recorder");
    return std::make_unique<ScriptedRecorder>(s_);
  }
  IPlayer* MakePlayer(bool soundCard) override {
    Made(soundCard, "player");
    return new ScriptedPlayer(s_);
  }

 private:
  void Made(bool soundCard, const std::string& what) {
    s_.log.push_back(std::string(soundCard ? "card " : "adapter ") + what);
    if (!soundCard && s_.adapterFails) throw std::runtime_error("Failed to load libPhoneAudCtrl");
  }
  Script& s_;
};

}  // namespace lindro::test
