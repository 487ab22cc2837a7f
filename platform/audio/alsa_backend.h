#pragma once
// The machine's sound system through ALSA: cards and PCM devices from the control interface,
// streams on worker threads (PCM names such as "default", "plughw:CARD=<id>" or any name the
// configuration knows; the plug layer converts rate and channels), and the simple mixer watched
// by a thread of its own. ALSA's own error printing goes to the audio log.
#include "platform/audio/backend.h"

namespace platform::audio {

class AlsaBackend : public Backend {
 public:
  AlsaBackend();
  std::vector<CardInfo> Cards() override;
  std::unique_ptr<OutputStream> OpenOutput(const std::string& device, StreamFormat format,
                                           std::unique_ptr<PcmSource> source, const Notify& notify,
                                           AudioError* error) override;
  std::unique_ptr<InputStream> OpenInput(const std::string& device, StreamFormat format, PcmSink* sink,
                                         const Notify& notify, AudioError* error) override;
  std::unique_ptr<Mixer> OpenMixer(const std::string& card, const Notify& notify, AudioError* error) override;
};

}  // namespace platform::audio
