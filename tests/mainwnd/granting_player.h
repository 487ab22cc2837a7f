#pragma once
// The mini player's neighbours in tests: a phone logic that grants the handset at once through
// the arbitration signal, and the audio centre on scripted devices, so that a view can embed the
// real player.
#include <cstdint>
#include <memory>

#include "app/settings.h"
#include "mainwnd/mini_player_dlg.h"
#include "media/lindro_center.h"
#include "tests/media/scripted_audio.h"

namespace lindro::test {

// The phone logic's side: grants what is asked and tells every taker, as the observer does.
struct FakeArbitration {
  SelfUsingStatusSignal signal;
  bool grant = true;
  // The audio path the grants give: the adapter's.
  bool capable = true;
  int playStops = 0, recordingStops = 0;
  uint32_t Say(int kind, int state) { return signal(SelfUsingStatus{kind, capable, state}).value_or(0); }
};

// The player's services over the arbitration; the clock is read through the pointer.
inline MiniPlayerServices GrantingPlayerServices(FakeArbitration& logic, const int64_t* clockMs) {
  MiniPlayerServices services;
  services.wantPlayStart = [&logic] {
    if (logic.grant) logic.Say(1, 2);
    return true;
  };
  services.wantRecordingStart = [&logic] {
    if (logic.grant) logic.Say(0, 2);
    return true;
  };
  services.wantRecordingStop = [&logic] {
    ++logic.recordingStops;
    logic.Say(0, 1);
    return true;
  };
  services.stopPlayback = [&logic] {
    ++logic.playStops;
    logic.Say(1, 1);
  };
  services.connectStatus = [&logic](const SelfUsingStatusSlot& slot) {
    auto connection = logic.signal.connect(slot);
    // The current statuses first: both uses available.
    slot(SelfUsingStatus{0, true, 1});
    slot(SelfUsingStatus{1, true, 1});
    return connection;
  };
  services.hasHandset = [] { return true; };
  services.selfPlayback = [] { return true; };
  services.minRecordSeconds = [] { return CurrentSettings().sp_dwminrec; };
  services.monotonicMs = [clockMs] { return *clockMs; };
  return services;
}

// The real player for a view, over the audio centre on scripted devices.
class GrantingPlayerKit {
 public:
  GrantingPlayerKit() {
    AudioCenterServices audio;
    audio.devices = std::make_shared<ScriptedDevices>(script);
    center = std::make_unique<LindroCenter>(audio);
    center->CreateDevices();
  }
  std::unique_ptr<IMiniPlayerFace> Make(RecordingManager& recordings, RecordingEvents& events, QWidget* parent,
                                        bool allowRecording, int style, PlayerNoticeHandler notices) {
    auto player = std::make_unique<CMiniPlayerDlg>(*center, recordings, events, GrantingPlayerServices(logic, &clockMs),
                                                   allowRecording, style, std::move(notices));
    player->CreateModeless(parent);
    return player;
  }

  Script script;
  FakeArbitration logic;
  int64_t clockMs = 1000;
  std::unique_ptr<LindroCenter> center;
};

}  // namespace lindro::test
