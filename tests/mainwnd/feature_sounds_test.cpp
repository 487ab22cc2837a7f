// The feature sounds over the real audio centre with scripted devices, the real ring-tone library
// and category store over temporary folders, and the phone logic's switches and commands kept.
#include "mainwnd/feature_sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/settings.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_info.h"
#include "media/lindro_center.h"
#include "media/records/ring_tone_library.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"
#include "tests/media/scripted_audio.h"

// A category store of its own (no card store is needed to look up a card's category).
class CardClassManagerTestAccess {
 public:
  static std::unique_ptr<CardClassManager> Create(DataStore& store) {
    return std::unique_ptr<CardClassManager>(new CardClassManager(nullptr, store));
  }
};

namespace lindro::test {
namespace {

namespace fs = std::filesystem;
namespace cp = platform::codepage;
using Logic::Phone::Driver::DeviceSwitches;

constexpr int32_t kNoCard = -1;

PathBuffer Path(const fs::path& path) {
  PathBuffer buffer;
  buffer.AssignString(cp::ToWide(path.string(), cp::kUtf8));
  return buffer;
}

class BatchRun : public IBatchDialPlayEnd {
 public:
  int32_t RunState() const override { return state; }
  void ConfirmDialResult(int32_t result) override { results.push_back(result); }
  int32_t state = 0;
  std::vector<int32_t> results;
};

class FeatureSoundsTest : public ::testing::Test {
 protected:
  FeatureSoundsTest() {
    ResetSettings();
    fs::create_directories(root / "app" / "SysdefMusic");
    fs::create_directories(root / "data" / "ImportedMusic");
    // Category defaults 0 to 6; the SMS tone's file is missing until a test makes it.
    WriteFileBytes(root / "app" / "SysDefMusic.ini",
                   "12 Ringin.WAV\r\n3 Dial.wav\r\n5 Remind.wav\r\n4 Greet.mp3\r\n4 GreetEn.mp3\r\n2 Sms.wav\r\n6 Busy.wav\r\n");
    for (const char* name : {"Ringin.WAV", "Dial.wav", "Greet.mp3", "Busy.wav", "dummy.wav", "Family.wav"})
      WriteFileBytes(root / "app" / "SysdefMusic" / name, "RIFF");
    tones = std::make_unique<RingToneLibrary>(Path(root / "app"), Path(root / "data"), RecordingFolders{});
    classes = CardClassManagerTestAccess::Create(store);

    AudioCenterServices audio;
    audio.devices = std::make_shared<ScriptedDevices>(s);
    audio.selfPlayback = [this] { return selfPlayback; };
    audio.volumeRecord = [] {
      Logic::Phone::Driver::DeviceVolumeRange record;
      record.memoLinePlayback = 40;
      return record;
    };
    center = std::make_unique<LindroCenter>(audio);
    center->SetPlayEndHandler([this](IPlayer& player) {
      if (sounds) sounds->OnPlayEnd(LindroCenter::PlayerIdOf(&player));
    });
    center->CreateDevices();

    FeatureSoundServices services;
    services.setDeviceSwitches = [this](const DeviceSwitches& switches) {
      this->switches.push_back(switches);
      return acceptSwitches;
    };
    services.postCommand = [this](const PhoneLogicCommand& command) {
      commands.push_back(command);
      return true;
    };
    services.callerCard = [this] { return cardType == kNoCard ? nullptr : &card; };
    services.incomingCall = [this] { return incoming; };
    services.selfPlayback = [this] { return selfPlayback; };
    services.classSounds = [this](const CardInfo* c, std::wstring& ring, std::wstring& memo, std::wstring& sms) {
      classes->GetClassSounds(c, ring, memo, sms);
    };
    services.observerFeatureSound = [this] { return observerKind; };
    services.stopObserverSound = [this] {
      if (observerKind != 0) sounds->StopFeatureSound(std::exchange(observerKind, 0));
    };
    services.batchDial = [this]() -> IBatchDialPlayEnd* { return batchRunning ? &batch : nullptr; };
    sounds = std::make_unique<FeatureSounds>(*center, *tones, services);

    CurrentSettings().sp_usefring = true;
    CurrentSettings().sp_customringvolumepercent = 50;
    s.log.clear();
  }
  ~FeatureSoundsTest() override {
    sounds.reset();
    center.reset();
    ResetSettings();
  }

  // What the observer does for the logic: keeps the kind and asks the dialog.
  int32_t Play(int32_t kind) {
    observerKind = kind;
    return sounds->PlayFeatureSound(kind);
  }
  int Plays() const { return static_cast<int>(std::count(s.log.begin(), s.log.end(), "play 0")); }
  std::wstring Playing() const { return center->IsPlaying() ? center->GetPlayer()->path() : L""; }
  std::wstring App(const std::string& name) const {
    return cp::ToWide((root / "app" / "SysdefMusic" / name).string(), cp::kUtf8);
  }

  TempDir root;
  IsolatedFolders folders;
  DataStore store;
  Script s;
  std::unique_ptr<RingToneLibrary> tones;
  std::unique_ptr<CardClassManager> classes;
  std::unique_ptr<LindroCenter> center;
  std::unique_ptr<FeatureSounds> sounds;
  std::vector<DeviceSwitches> switches;
  std::vector<PhoneLogicCommand> commands;
  bool acceptSwitches = true;
  bool selfPlayback = true;
  bool incoming = true;
  int32_t cardType = kNoCard;
  CardInfo card;
  int32_t observerKind = 0;
  BatchRun batch;
  bool batchRunning = false;
};

TEST_F(FeatureSoundsTest, WhetherACallRingsByAntiDisturbAndTheCallersCard) {
  struct Case {
    bool pcRing;
    bool antiDisturb;
    int32_t card;
    bool sounds;
  };
  const Case cases[] = {
      {true, false, kNoCard, true},     {true, false, kCardBlacklisted, false}, {true, false, kCardNormal, true},
      {true, false, kCardVip, true},    {true, true, kNoCard, false},           {true, true, kCardBlacklisted, false},
      {true, true, kCardNormal, false}, {true, true, kCardVip, true},           {false, false, kNoCard, true},
      {false, false, kCardBlacklisted, false}, {false, true, kCardNormal, false}, {false, true, kCardVip, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pc ring " << c.pcRing << " anti-disturb " << c.antiDisturb << " card " << c.card);
    sounds->StopFeatureSound(std::exchange(observerKind, 0));
    CurrentSettings().sp_usefring = c.pcRing;
    sounds->SetAntiDisturb(c.antiDisturb);
    cardType = c.card;
    card.cardType = static_cast<CardType>(c.card);
    s.log.clear();
    switches.clear();

    const int32_t result = Play(feature::kRing);
    ASSERT_EQ(switches.size(), 1u);
    if (c.pcRing) {
      // The PC plays the ring through the handset; the adapter does not ring.
      EXPECT_EQ(Plays(), c.sounds ? 1 : 0);
      EXPECT_EQ(switches[0], DeviceSwitches::FromBits(c.sounds ? 0x18 : 0, 0x58));
      if (c.sounds) EXPECT_EQ(result, static_cast<int32_t>(center->GetPlayerId()));
      else EXPECT_EQ(result, 0);
    } else {
      // The adapter rings by itself (bit 6) or stays silent; the PC plays nothing.
      EXPECT_EQ(Plays(), 0);
      EXPECT_EQ(switches[0], DeviceSwitches::FromBits(c.sounds ? 0x40 : 0, 0x5A));
      EXPECT_EQ(result, feature::kAdapterRings);
    }
    EXPECT_EQ(sounds->Kind(), c.sounds ? feature::kRing : 0);
  }
}

TEST_F(FeatureSoundsTest, RingFileIsTheCategorysOwnOrTheDiallingToneWithoutAnIncomingCall) {
  auto family = std::make_unique<CardClassInfo>();
  family->id = 7;
  family->name = L"Family";
  family->useDefaultRing = false;
  family->ringMusic = L"Family.wav";
  classes->AppendClass(std::move(family));
  card.classId = 7;
  card.cardType = kCardNormal;

  EXPECT_EQ(sounds->GetFeatureSoundFile(feature::kRing).ToWString(), App("Ringin.WAV"));
  cardType = kCardNormal;
  EXPECT_EQ(sounds->GetFeatureSoundFile(feature::kRing).ToWString(), App("Family.wav"));
  EXPECT_GE(Play(feature::kRing), 2);
  EXPECT_EQ(Playing(), App("Family.wav"));
  // The other kinds: the greeting falls back to its category's default, prompts are fixed.
  EXPECT_EQ(sounds->GetFeatureSoundFile(feature::kGreeting).ToWString(), App("Greet.mp3"));
  EXPECT_EQ(sounds->GetFeatureSoundFile(feature::kPrompt).ToWString(), App("dummy.wav"));
  EXPECT_EQ(sounds->GetFeatureSoundFile(feature::kVipBusy).ToWString(), App("Busy.wav"));
  EXPECT_TRUE(sounds->GetFeatureSoundFile(7).IsEmpty());
  incoming = false;
  EXPECT_EQ(sounds->GetFeatureSoundFile(feature::kRing).ToWString(), App("Dial.wav"));
}

TEST_F(FeatureSoundsTest, MissingSmsToneSetsTheSwitchesAndPlaysNothing) {
  EXPECT_EQ(Play(feature::kSmsTone), 0);
  EXPECT_EQ(Plays(), 0);
  EXPECT_EQ(switches, std::vector<DeviceSwitches>{DeviceSwitches::FromBits(0x18, 0x58)});
  EXPECT_EQ(sounds->Kind(), 0);
  EXPECT_FALSE(sounds->HasSavedVolume());
  // A missing greeting is the same: nothing, and no kind.
  CurrentSettings().sp_defmemomusic = L"gone.mp3";
  fs::remove(root / "app" / "SysdefMusic" / "Greet.mp3");
  EXPECT_EQ(Play(feature::kGreeting), 0);
  EXPECT_EQ(Plays(), 0);
}

TEST_F(FeatureSoundsTest, RingStartedTwicePlaysOnceAndOnlyTheSoundingKindStops) {
  const int32_t id = Play(feature::kRing);
  EXPECT_GE(id, 2);
  EXPECT_EQ(Play(feature::kRing), id);
  EXPECT_EQ(Plays(), 1);
  switches.clear();
  EXPECT_FALSE(sounds->StopSoundCardFeatureSound(feature::kSmsTone));
  EXPECT_FALSE(sounds->StopFeatureSound(feature::kSmsTone));
  EXPECT_TRUE(switches.empty());
  EXPECT_EQ(Playing(), App("Ringin.WAV"));
  EXPECT_TRUE(sounds->StopFeatureSound(feature::kRing));
  EXPECT_EQ(Playing(), L"");
  EXPECT_EQ(sounds->Kind(), 0);
}

TEST_F(FeatureSoundsTest, GreetingStopsOnlyForItsKindOrZeroAndGivesTheVolumeBack) {
  s.volume[1] = 30000;
  const int32_t id = Play(feature::kGreeting);
  EXPECT_EQ(id, static_cast<int32_t>(center->GetPlayerId()));
  EXPECT_EQ(Playing(), App("Greet.mp3"));
  EXPECT_NE(s.volume[1], 30000u);  // the memo volume of the device's record
  EXPECT_FALSE(sounds->StopFeatureSound(feature::kPrompt));
  EXPECT_EQ(Playing(), App("Greet.mp3"));
  EXPECT_EQ(sounds->Kind(), feature::kGreeting);
  EXPECT_TRUE(sounds->StopFeatureSound(0));
  EXPECT_EQ(Playing(), L"");
  EXPECT_EQ(s.volume[1], 30000u);
  EXPECT_FALSE(sounds->StopFeatureSound(0));
}

TEST_F(FeatureSoundsTest, VolumeAfterTheSoundEqualsTheVolumeBeforeOnEveryPath) {
  s.splitPaths = true;
  WriteFileBytes(root / "app" / "SysdefMusic" / "Sms.wav", "RIFF");
  for (const bool handset : {true, false}) {
    SCOPED_TRACE(handset ? "with handset playback" : "without handset playback");
    selfPlayback = handset;
    s.volume[1] = 1111;
    s.pcVolume[1] = 2222;
    // With handset playback the PC rings; without it the SMS tone is what the PC plays.
    const int32_t kind = handset ? feature::kRing : feature::kSmsTone;
    EXPECT_GE(Play(kind), 2);
    EXPECT_EQ(handset ? s.volume[1] : s.pcVolume[1], 0xFFFFu / 2 + 1);  // 50 percent
    EXPECT_TRUE(sounds->StopFeatureSound(kind));
    EXPECT_EQ(s.volume[1], 1111u);
    EXPECT_EQ(s.pcVolume[1], 2222u);
    EXPECT_FALSE(sounds->HasSavedVolume());
  }
}

TEST_F(FeatureSoundsTest, AntiDisturbStopsASoundingRingForAnyoneButAVip) {
  cardType = kCardVip;
  card.cardType = kCardVip;
  EXPECT_GE(Play(feature::kRing), 2);
  sounds->SetAntiDisturb(true);
  EXPECT_EQ(Playing(), App("Ringin.WAV"));
  EXPECT_EQ(Plays(), 1);
  card.cardType = kCardNormal;
  sounds->SetAntiDisturb(false);
  EXPECT_EQ(Plays(), 1);
  sounds->SetAntiDisturb(true);
  EXPECT_EQ(Playing(), L"");
  EXPECT_EQ(sounds->Kind(), 0);
}

TEST_F(FeatureSoundsTest, FilesGoIntoTheLineOrHandsetOnlyWhenTheSwitchesAreTaken) {
  const std::wstring tone = App("Busy.wav");
  acceptSwitches = false;
  EXPECT_FALSE(sounds->PlayFileIntoLine(tone));
  EXPECT_EQ(Plays(), 0);
  EXPECT_EQ(switches, std::vector<DeviceSwitches>{Logic::Phone::Driver::SwitchMaskLinePlayback});

  // A path longer than a path may be is refused whole, before any switch.
  acceptSwitches = true;
  switches.clear();
  EXPECT_FALSE(sounds->PlayFileToHandset(std::wstring(PathBuffer::kMaxLength + 1, L'a')));
  EXPECT_TRUE(switches.empty());

  EXPECT_TRUE(sounds->PlayFileToHandset(tone));
  EXPECT_EQ(switches, std::vector<DeviceSwitches>{Logic::Phone::Driver::SwitchMaskSelfPlayback});
  EXPECT_EQ(Playing(), tone);
  // One file at a time: a second one does not start.
  EXPECT_FALSE(sounds->PlayFileIntoLine(App("Dial.wav")));
}

TEST_F(FeatureSoundsTest, PlayEndTellsTheLogicTheIdItWasGivenAndConfirmsABatchTarget) {
  for (const int32_t state : {0, 1, 2, 3}) {
    SCOPED_TRACE(state);
    commands.clear();
    batch.results.clear();
    batchRunning = true;
    batch.state = state;
    const int32_t id = Play(feature::kVipBusy);
    ASSERT_GE(id, 2);
    // The file ends by itself.
    center->GetPlayer()->Close();
    EXPECT_EQ(commands, (std::vector<PhoneLogicCommand>{{CommandMusicEnd, id}}));
    EXPECT_EQ(observerKind, 0);
    EXPECT_EQ(sounds->Kind(), 0);
    EXPECT_FALSE(center->IsPlaying());
    EXPECT_EQ(batch.results, (state == 1 || state == 2 ? std::vector<int32_t>{4} : std::vector<int32_t>{}));
  }
  // The adapter's own ring is never taken for a player.
  CurrentSettings().sp_usefring = false;
  EXPECT_EQ(Play(feature::kRing), feature::kAdapterRings);
  EXPECT_NE(center->GetPlayerId(), static_cast<uint32_t>(feature::kAdapterRings));
}

TEST(UnheardMemoSwitch, OnWhileMemosWait) {
  EXPECT_EQ(UnheardMemoSwitch(0), DeviceSwitches::FromBits(0, 0x80));
  EXPECT_EQ(UnheardMemoSwitch(3), DeviceSwitches::FromBits(0x80, 0x80));
}

}  // namespace
}  // namespace lindro::test
