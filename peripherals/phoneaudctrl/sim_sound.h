#pragma once
// The simulated adapter's sound device, reached through the simulator's sound socket: a backend
// that serves the device kSimulatedDevice itself and hands every other one to the backend it
// wraps.
#include <memory>
#include <string>

#include "platform/audio/backend.h"

namespace phoneaudctrl {

inline constexpr char kSimulatedDevice[] = "lindro-phonesim";

// Whether a simulator in the runtime folder answers on its sound socket (waits up to half a
// second).
bool SimulatorAnswers();

class SimulatorAwareBackend : public platform::audio::Backend {
 public:
  explicit SimulatorAwareBackend(std::shared_ptr<platform::audio::Backend> inner) : inner_(std::move(inner)) {}
  const std::shared_ptr<platform::audio::Backend>& inner() const { return inner_; }

  std::vector<platform::audio::CardInfo> Cards() override { return inner_->Cards(); }
  std::unique_ptr<platform::audio::OutputStream> OpenOutput(const std::string& device, platform::audio::StreamFormat format,
                                                            std::unique_ptr<platform::audio::PcmSource> source,
                                                            const platform::audio::Notify& notify,
                                                            platform::audio::AudioError* error) override;
  std::unique_ptr<platform::audio::InputStream> OpenInput(const std::string& device, platform::audio::StreamFormat format,
                                                          platform::audio::PcmSink* sink,
                                                          const platform::audio::Notify& notify,
                                                          platform::audio::AudioError* error) override;
  std::unique_ptr<platform::audio::Mixer> OpenMixer(const std::string& card, const platform::audio::Notify& notify,
                                                    platform::audio::AudioError* error) override {
    return inner_->OpenMixer(card, notify, error);
  }
  std::unique_ptr<platform::audio::ByteSink> CreateRecordingFile(const std::filesystem::path& path,
                                                                 platform::audio::AudioError* error) override {
    return inner_->CreateRecordingFile(path, error);
  }

 private:
  std::shared_ptr<platform::audio::Backend> inner_;
};

}  // namespace phoneaudctrl
