#pragma once
// A call's record end to end: the main dialog on the real phone logic over the simulated adapter,
// the audio centre on the adapter family through the audio-control library's core over the fake
// sound system, the call log and recordings in private folders, and one virtual clock for the
// logic, the keeper, the status texts and the sound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "contacts/call_log_card_store.h"
#include "logic/driver/device_registry.h"
#include "logic/driver/qv_driver.h"
#include "logic/phone_logic_host.h"
#include "logic/state/phone_logic_program.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/logic_observer.h"
#include "mainwnd/main_dialog_phonesim.h"
#include "mainwnd/mini_player_dlg.h"
#include "mainwnd/qt_app.h"
#include "media/lindro_center.h"
#include "media/records/recording_manager.h"
#include "media/records/ring_tone_library.h"
#include "tests/mainwnd/call_record_fakes.h"
#include "tests/media/audio_families.h"
#include "tests/media/call_log_fixture.h"
#include "ui/default_skin_fixture.h"
#include "ui/label.h"

namespace lindro::test {

using namespace std::chrono_literals;

class CallRecordOverPhonesim : public MainDialogOverPhonesim {
 protected:
  CallRecordOverPhonesim() {
    // The window's notices count what earlier tests of the process left.
    CallRegisterManager::UnseenMissedCount = 0;
    RecordingManager::UnheardMemoCount = 0;
    callLog.RegisterWithStore();
    recordings.RegisterWithStore();
    SettingsRecord& settings = CurrentSettings();
    settings.sp_localcode.clear();
    settings.sp_showwinoncallin = false;
    settings.sp_autorecord = true;
    settings.sp_dwminrec = 5;

    // The adapter's sound device on the fake sound system, capturing a tone.
    center = audio::AdapterCenterRecordingATone(fake);
    callAudio = std::make_unique<LindroCenterCallAudio>(*center);

    keeperServices.callLog = &callLog;
    keeperServices.callLogEvents = &callLogEvents;
    keeperServices.recordings = &recordings;
    keeperServices.recordingEvents = &recordingEvents;
    keeperServices.audio = callAudio.get();
    keeperServices.clock = &clock;
    keeperServices.loop = &loop.loop();
    keeperServices.audioCat = &ProgramAudioCat;
    keeperServices.findCardById = [this](uint32_t id) -> const CardInfo* { return cards->FindById(id); };
    keeperServices.findCardByNumber = [this](const std::string& n) -> const CardInfo* {
      return cards->FindByNumber(n);
    };
    events =
        GetPhoneEventSignal().connect([this](const std::wstring& name, const std::vector<std::wstring>& arguments) {
          if (name == L"onPhoneRecordStop") recordStops.push_back(arguments);
        });
  }
  ~CallRecordOverPhonesim() override {
    dialog.reset();
    CallRegisterManager::UnseenMissedCount = 0;
    RecordingManager::UnheardMemoCount = 0;
    callAudio.reset();
    center.reset();
    platform::audio::SetBackend(nullptr);
    call_log_cards::SetCardStore(previousCards);
  }

  void Start(const std::function<void(MainDialogServices&)>& more = {}) {
    MainDialogOverPhonesim::Start([this, more](MainDialogServices& services) {
      services.callRecordKeeper = CallRecordKeeper::Factory([this] { return keeperServices; });
      services.callClock = &clock;
      if (more) more(services);
    });
  }

  std::wstring StatusLabel() { return static_cast<CLabel*>(dialog->control(mainid::kStatusLabel))->text(); }

  // The decoded length of an MP3 as mpg123 and python3's wave measure it.
  double MeasuredSeconds(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(
        RunProcess({Python3(), (SourceDir() / "tests/mainwnd/call_record_peer.py").string(), "length", file.string()},
                   &out),
        0);
    std::istringstream in(out);
    double frames = 0, rate = 0;
    in >> frames >> rate;
    return rate > 0 ? frames / rate : -1;
  }

  // A card in the test's store, for the caller.
  CardInfo* AddCard(const std::wstring& name, const std::string& number) {
    auto card = std::make_unique<CardInfo>();
    card->name = name;
    card->SetField(kFieldOffice1, number);
    CardInfo* added = card.get();
    EXPECT_TRUE(cards->AddCard(std::move(card)));
    return added;
  }

  NumberSettingsScope numberSettings;
  DataStore store;
  CallRegisterEvents callLogEvents;
  std::unique_ptr<CardManager> cards =
      CardManagerTestAccess::Create(GetPhoneNumberAX(), SettingsChangedSignal(), store);
  CardManager* previousCards = call_log_cards::SetCardStore(cards.get());
  CallRegisterManager callLog{callLogEvents, store};
  RecordingEvents recordingEvents;
  RecordingManager recordings{recordingEvents, store, callLog, callLogEvents};
  std::shared_ptr<platform::audio::FakeBackend> fake = std::make_shared<platform::audio::FakeBackend>(loop.loop());
  audio::LinkedAudioControl control{folders.data()};
  std::unique_ptr<LindroCenter> center;
  std::unique_ptr<LindroCenterCallAudio> callAudio;
  CallRecordServices keeperServices;
  std::vector<std::vector<std::wstring>> recordStops;
  boost::signals2::scoped_connection events;
};

}  // namespace lindro::test
