// The mini player over the real audio centre with scripted devices, the real recordings list and a
// phone logic that answers its requests at once through the arbitration signal.
#include "mainwnd/mini_player_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/settings.h"
#include "mainwnd/qt_app.h"
#include "media/lindro_center.h"
#include "tests/mainwnd/call_history_fakes.h"
#include "tests/mainwnd/granting_player.h"
#include "tests/media/scripted_audio.h"
#include "tests/ui/default_skin_fixture.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/slider.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;
using namespace miniplayerid;

// Players under test share one real LindroCenter. A test steers them from outside: s_ sets what
// the scripted devices report and logs what they are told, logic_ grants or refuses the handset,
// and clockMs_ is the time the players see.
class MiniPlayerTest : public RecordingsTest {
 protected:
  // Players are Qt widgets, which need the application object first, so QtApp is called ahead of
  // everything else.
  MiniPlayerTest() {
    QtApp();
    ResetSettings();
    SetMessageBoxPresenter(boxes_);
    AudioCenterServices audio;
    audio.devices = std::make_shared<ScriptedDevices>(s_);
    center_ = std::make_unique<LindroCenter>(audio);
    center_->CreateDevices();
  }
  // Players were given the centre by reference, so they are destroyed before it. The message box
  // presenter and the settings live outside the fixture and would carry over into the next test if
  // not put back.
  ~MiniPlayerTest() override {
    players_.clear();
    center_.reset();
    SetMessageBoxPresenter(nullptr);
    ResetSettings();
  }

  // The services hold the address of clockMs_, so adding to it moves the time for players that
  // already exist.
  MiniPlayerServices Services() { return GrantingPlayerServices(logic_, &clockMs_); }
  // The handler captures the player's index before push_back, so the first player made is 0 in
  // notices_; numbering starts again after players_.clear(). The reference returned stays good
  // while more players are added, since the vector moves the pointers and not the players, and
  // ends when players_ is cleared.
  CMiniPlayerDlg& Make(bool allowRecording = true, int style = 0) {
    auto player = std::make_unique<CMiniPlayerDlg>(
        *center_, *recordings_, recordingEvents_, Services(), allowRecording, style,
        [this, index = players_.size()](uint32_t w, uint32_t l) { notices_.push_back({index, w, l}); });
    player->CreateModeless(nullptr);
    players_.push_back(std::move(player));
    return *players_.back();
  }
  // The content is the same for files that play and files that do not: s_.openLength decides that,
  // not these bytes.
  std::wstring Sound(const std::string& name) {
    const fs::path path = dir_.path() / name;
    WriteFileBytes(path, "ID3");
    return platform::codepage::ToWide(path.string(), platform::codepage::kUtf8);
  }
  std::vector<std::wstring> Boxes() const {
    std::vector<std::wstring> texts;
    for (const auto& box : boxes_->shown) texts.push_back(box.text);
    return texts;
  }
  // Runs the events queued so far. Tests call it before they compare notices_, so that a notice
  // posted to the event loop has arrived.
  void Deliver() { QApplication::processEvents(); }

  // A start or stop comes with w at 0 and its code in l; a navigation button puts its code in w
  // and leaves l at 0.
  struct Notice {
    size_t player;
    uint32_t w, l;
    bool operator==(const Notice&) const = default;
  };
  // Declared ahead of center_, so the script outlives the devices that work from it.
  Script s_;
  TempDir dir_;
  std::unique_ptr<LindroCenter> center_;
  std::shared_ptr<ScriptedMessageBoxes> boxes_ = std::make_shared<ScriptedMessageBoxes>();
  FakeArbitration logic_;
  int64_t clockMs_ = 1000;
  std::vector<Notice> notices_;
  std::vector<std::unique_ptr<CMiniPlayerDlg>> players_;
};

TEST_F(MiniPlayerTest, OnlyThePlayerWhosePlayWasPressedPlays) {
  CMiniPlayerDlg& a = Make(false);
  CMiniPlayerDlg& b = Make(true);
  a.SetRecording(Sound("a.mp3"), L"a", 2);
  b.SetRecording(Sound("b.mp3"), L"b", 2);
  b.OnCommand(kPlay);
  EXPECT_TRUE(b.IsPlaying());
  EXPECT_FALSE(a.IsPlaying());
  EXPECT_EQ(b.PlayRequest(), 2);
  EXPECT_EQ(a.PlayRequest(), 0);
  // SetRecording was given 2 seconds, but once the file is open the length reported by the device,
  // 1500 ms, is shown instead.
  EXPECT_EQ(b.ShownDuration(), 1500);
  // The status timer ticks every 100 ms during playback; an interval of 0 means that it is not
  // running.
  EXPECT_EQ(b.TimerInterval(0), 100);
  EXPECT_FALSE(b.button(kPlay)->isEnabled());
  EXPECT_TRUE(b.button(kStop)->isEnabled());
  Deliver();
  // Index 1 is b, the second player made. Nothing is reported for a, although both share the
  // centre.
  EXPECT_EQ(notices_, (std::vector<Notice>{{1, 0, player_notice::kPlayingStarted}}));

  // Selecting another item while playing changes only the selected one; Stop catches up.
  const std::wstring next = Sound("c.mp3");
  b.SetRecording(next, L"c", 9);
  EXPECT_EQ(b.ShownTitle(), L"b");
  b.OnCommand(kStop);
  EXPECT_FALSE(b.IsPlaying());
  EXPECT_EQ(b.ShownPath(), next);
  // The 9 seconds given to SetRecording, in milliseconds: this file has not been opened, so no
  // device length has replaced them.
  EXPECT_EQ(b.ShownDuration(), 9000);
  EXPECT_EQ(b.TimerInterval(0), 0);
  Deliver();
  EXPECT_EQ(notices_.back(), (Notice{1, 0, player_notice::kPlayingStopped}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MiniPlayerTest, PathsThatCannotPlay) {
  struct Case {
    const char* name;
    std::string file;     // made in the folder; empty: none
    std::string play;     // what the view passes, relative to the folder
    // Length in milliseconds that the scripted device reports on opening; -1 makes the opening
    // fail.
    int openLength;
    bool plays;
    const char* box;
  };
  const Case cases[] = {
      {"no dot takes .mp3", "memo.mp3", "memo", 1500, true, nullptr},
      {"missing file", "", "gone.mp3", 1500, false, "Unable to play recording: File not found"},
      {"unplayable file", "bad.mp3", "bad.mp3", -1, false, "Unable to play recording: Corrupted file or missing codec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_->shown.clear();
    // The counter belongs to logic_, which outlives the player of each case, so it starts from 0
    // again here.
    logic_.playStops = 0;
    s_.openLength = c.openLength;
    if (!c.file.empty()) Sound(c.file);
    CMiniPlayerDlg& player = Make(false);
    const std::wstring path = platform::codepage::ToWide((dir_.path() / c.play).string(), platform::codepage::kUtf8);
    player.SetRecording(path, L"x", 1);
    EXPECT_EQ(player.RequestPlayStart(), c.plays);
    EXPECT_EQ(player.IsPlaying(), c.plays);
    if (c.plays) {
      // The name had no dot, so the extension was added: memo becomes memo.mp3, the file made
      // above.
      EXPECT_EQ(player.ShownPath(), path + L".mp3");
      player.OnCommand(kStop);
    } else {
      EXPECT_EQ(Boxes(), std::vector<std::wstring>{Translate(std::string(c.box))});
      EXPECT_EQ(boxes_->shown[0].style, 16u);
      // Once before asking, once after the failure to give the handset back.
      EXPECT_EQ(logic_.playStops, 2);
      EXPECT_EQ(player.PlayRequest(), 0);
    }
    players_.clear();
  }
}

TEST_F(MiniPlayerTest, PositionWatchdogAndSeek) {
  CMiniPlayerDlg& player = Make(false);
  player.SetRecording(Sound("a.mp3"), L"a", 1);
  ASSERT_TRUE(player.RequestPlayStart());
  s_.position = 2500;  // shown duration 1500 + 1000: still playing
  player.OnTimer(0);
  EXPECT_TRUE(player.IsPlaying());
  // Both times are cut to whole seconds, so 2500 ms reads 00:02 and the length of 1500 ms reads
  // 00:01; the position may therefore read past the end.
  EXPECT_EQ(player.StatusText(), L"Playing\t[00:02/00:01]");
  // One millisecond over the limit. The tick itself ends playback, without any word from the
  // device that the sound is over.
  s_.position = 2501;
  player.OnTimer(0);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.StatusText(), L"");

  // A seek is only for the player that plays; the status waits 400 ms for it.
  player.OnHScroll(kProgress);
  EXPECT_EQ(player.TimerInterval(0), 0);
  // Back under the limit, since the script still holds 2501 and a tick would stop the new
  // playback.
  s_.position = 300;
  ASSERT_TRUE(player.RequestPlayStart());
  // Drops the entries made by starting, so that the comparison below sees the seek alone.
  s_.log.clear();
  player.OnHScroll(kProgress);
  // Where the status put the thumb, to the pixel.
  EXPECT_EQ(s_.log, std::vector<std::string>{"seek " + std::to_string(player.progress()->GetPos())});
  EXPECT_EQ(player.TimerInterval(0), 400);
}

// The player's own recording lasts 3 seconds against a minimum of 5, so it is thrown away and
// Updated is not emitted for it. The memo added meanwhile is there to be confused with it: a
// removal that went by position in the list could take the memo instead.
TEST_F(MiniPlayerTest, ShortSelfRecordingIsRemovedByIdentity) {
  CurrentSettings().sp_dwminrec = 5;
  CMiniPlayerDlg& player = Make(true);
  int updated = 0;
  recordingEvents_.Updated.connect([&](const Recording*) { ++updated; });
  player.OnCommand(kRecord);
  ASSERT_TRUE(player.IsRecording());
  EXPECT_EQ(player.TimerInterval(0), 100);
  Recording* memo = recordings_->AddRecording(kRecordingMemo);
  const uint32_t memoId = memo->id;
  clockMs_ += 3000;
  player.OnTimer(0);
  EXPECT_NE(player.StatusText().find(L"Recording\t[00:03]"), std::wstring::npos);
  player.OnCommand(kRecord);
  EXPECT_FALSE(player.IsRecording());
  EXPECT_EQ(updated, 0);
  EXPECT_EQ(Ids(), std::vector<uint32_t>{memoId});
  Deliver();
  // Only the start was announced; the recording thrown away brings no further notice.
  EXPECT_EQ(notices_, (std::vector<Notice>{{0, 0, player_notice::kRecordingStarted}}));
}

// Deleting the recording being made ends it instead of leaving the player with a freed one.
TEST_F(MiniPlayerTest, TheRecordingBeingMadeDeletedElsewhere) {
  CMiniPlayerDlg& player = Make(true);
  player.OnCommand(kRecord);
  ASSERT_TRUE(player.IsRecording());
  ASSERT_FALSE(recordings_->Recordings().empty());
  s_.log.clear();
  // The list is the fixture's own and this player has just added to it, so the last entry is the
  // recording in progress.
  recordings_->DeleteRecording(recordings_->Recordings().back().get());
  EXPECT_FALSE(player.IsRecording());
  EXPECT_FALSE(center_->IsRecording());
  // The phone logic is told once that recording has ended, although no button was pressed.
  EXPECT_EQ(logic_.recordingStops, 1);
  EXPECT_EQ(player.TimerInterval(0), 0);
}

TEST_F(MiniPlayerTest, RecordingDurationsFollowTheSteadyClock) {
  struct Case {
    uint32_t minimum;
    int64_t ms;
    uint32_t stored;
  };
  // 0 s counts as 1 s; a wall clock set back changes nothing.
  for (const Case& c : {Case{0, 0, 1}, Case{5, 12000, 12}}) {
    CurrentSettings().sp_dwminrec = c.minimum;
    CMiniPlayerDlg& player = Make(true);
    std::vector<const Recording*> updated;
    // Declared after the vector, so it disconnects first at the end of each pass; the signal lives
    // on and would otherwise call a lambda whose vector is gone.
    boost::signals2::scoped_connection connection =
        recordingEvents_.Updated.connect([&](const Recording* r) { updated.push_back(r); });
    player.OnCommand(kRecord);
    // The wall clock goes back between start and stop while clockMs_ runs forward. With 12000 ms
    // added the stored duration must still be 12.
    SetWallClock([] { return RecordingClock() - 10; });
    clockMs_ += c.ms;
    player.OnCommand(kStop);
    // Put back before the first ASSERT, which may leave the test early, because the wall clock is
    // shared with other tests.
    SetWallClock(&RecordingClock);
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0]->duration, c.stored);
    EXPECT_EQ(updated[0]->type, kRecordingSelf);
    players_.clear();
  }
}

TEST_F(MiniPlayerTest, ButtonsInTheWay) {
  CMiniPlayerDlg& player = Make(true);
  player.SetRecording(Sound("a.mp3"), L"a", 1);
  player.OnCommand(kRecord);
  ASSERT_TRUE(player.IsRecording());
  // Each of the two buttons is refused with its own message, and the recording goes on: the
  // notices below hold its start and nothing else.
  player.OnCommand(kPrevious);
  player.OnCommand(kPlay);
  ASSERT_EQ(boxes_->shown.size(), 2u);
  EXPECT_EQ(boxes_->shown[0].text, Translate("Device is busy recording"));
  EXPECT_EQ(boxes_->shown[0].style, 48u);
  EXPECT_EQ(boxes_->shown[1].text, Translate("Playing or recording already..."));
  Deliver();
  EXPECT_EQ(notices_, (std::vector<Notice>{{0, 0, player_notice::kRecordingStarted}}));
  // Record pressed a second time ends the recording, so that Next is tried on an idle player.
  player.OnCommand(kRecord);
  notices_.clear();

  // Next stops playback and tells the view; Enter and Escape do nothing.
  player.OnCommand(kNext);
  player.OnCommand(1);
  player.OnCommand(2);
  Deliver();
  EXPECT_EQ(notices_, (std::vector<Notice>{{0, player_notice::kNext, 0}}));
  EXPECT_TRUE(player.isVisible() || !player.isWindow());

  // The handset taken elsewhere: nothing may start.
  logic_.Say(1, 0);
  logic_.Say(0, 0);
  boxes_->shown.clear();
  // OnCommand goes past the disabled state of the buttons checked below, so the handler has to
  // refuse by itself.
  player.OnCommand(kPlay);
  player.OnCommand(kRecord);
  EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Translate("Device is in use"), Translate("Device is in use")}));
  EXPECT_FALSE(player.button(kPlay)->isEnabled());
  EXPECT_FALSE(player.button(kNext)->isEnabled());
}

TEST_F(MiniPlayerTest, VolumeSliderFollowsTheCentre) {
  CMiniPlayerDlg& player = Make(false);
  EXPECT_EQ(player.volume()->maximum(), static_cast<int64_t>(center_->GetMaxVolume()));
  // The thumb sits on whole pixels, so the position may not read back as 1234; the check is that
  // slider and centre agree after the drag.
  player.volume()->SetPos(1234);
  player.OnHScroll(kVolume);
  EXPECT_EQ(player.volume()->GetPos(), static_cast<int64_t>(center_->GetVolume(true)));
  IMixer* mixer = center_->GetMixer();
  ASSERT_NE(mixer, nullptr);
  // The thumb shows a position to the pixel.
  const int64_t pixel = player.volume()->maximum() / std::max(player.volume()->travel(), 1) + 1;
  // A change announced by the mixer, not made with this slider; the thumb has to follow it.
  MixerChangedRelay()(*mixer, 20000);
  EXPECT_NEAR(player.volume()->GetPos(), 20000, pixel);
}

// While a message plays the knob shows the volume it is played at: its path's device's volume in
// that device's range, read as the play starts, though the player was made before the devices and
// the volume was set elsewhere meanwhile. A drag then sets that device's volume.
TEST_F(MiniPlayerTest, TheVolumeKnobShowsTheVolumeASoundIsPlayedAt) {
  AudioCenterServices audio;
  audio.devices = std::make_shared<ScriptedDevices>(s_);
  // Replaces the fixture's centre before a player exists, because a player keeps using the centre
  // it was made with.
  center_ = std::make_unique<LindroCenter>(audio);  // no devices yet
  s_.splitPaths = true;
  // Index 1 in volume is the adapter's volume for this path, and in pcVolume the PC device's. The
  // starting values differ, so a knob reading the wrong device shows.
  s_.volume[1] = 30000;
  s_.pcVolume[1] = 50000;
  CMiniPlayerDlg& player = Make(false);
  EXPECT_EQ(player.volume()->GetPos(), 0);
  center_->CreateDevices();
  player.SetRecording(Sound("a.mp3"), L"a", 2);
  const auto pixel = [&player] { return player.volume()->maximum() / std::max(player.volume()->travel(), 1) + 1; };

  logic_.capable = false;  // on the PC's sound device
  player.OnCommand(kPlay);
  ASSERT_TRUE(player.IsPlaying());
  EXPECT_EQ(player.volume()->maximum(), 0xFFFF);
  EXPECT_NEAR(player.volume()->GetPos(), 50000, pixel());
  player.volume()->SetPos(20000);
  player.OnHScroll(kVolume);
  EXPECT_NEAR(s_.pcVolume[1], 20000, pixel());
  // The drag went to the device in use alone; the adapter keeps its 30000.
  EXPECT_EQ(s_.volume[1], 30000u);
  player.OnCommand(kStop);

  logic_.capable = true;  // on the adapter, whose volume was set elsewhere without a notice
  // No relay call follows, so the knob can learn of 45000 only by reading the volume as the play
  // starts.
  s_.volume[1] = 45000;
  player.OnCommand(kPlay);
  ASSERT_TRUE(player.IsPlaying());
  EXPECT_NEAR(player.volume()->GetPos(), 45000, pixel());
  player.OnCommand(kStop);
}

TEST_F(MiniPlayerTest, PicturesOfBothLayouts) {
  // The folder is set before the skin manager is reset, so that pictures looked up afterwards come
  // from the shipped ones.
  ScopedEnv shipped{"LINDRO_APP_DIR", DistDir().string()};
  SetSkinLanguageId(1033);
  GetSkinManager().Reset();
  FallbackRecorder fallbacks;
  GetSkinManager().SetLookupObserver(&fallbacks);
  for (int style : {0, 1}) {
    // The player is placed in this frame but owned by the unique_ptr. Being declared later it is
    // destroyed first, and Qt then takes it off its parent's list, so the frame does not delete it
    // a second time.
    QWidget frame;
    frame.resize(300, 130);
    auto player = std::make_unique<CMiniPlayerDlg>(*center_, *recordings_, recordingEvents_, Services(), true, style,
                                                   PlayerNoticeHandler(), nullptr);
    player->CreateModeless(&frame);
    player->move(0, 0);
    frame.show();
    player->SetRecording(Sound("a.mp3"), L"a", 1);
    ASSERT_TRUE(player->RequestPlayStart());
    s_.position = 700;
    player->OnTimer(0);
    QApplication::processEvents();
    EXPECT_TRUE(SaveScreenshot(*player, style == 1 ? "mini-player-compact.png" : "mini-player-full.png"));
    player->OnCommand(kStop);
  }
  // Drawing both layouts must not have made the skin manager fall back for any picture.
  EXPECT_EQ(fallbacks.fallbacks, std::vector<std::wstring>{});
  GetSkinManager().Reset();
  SetSkinLanguageId(std::nullopt);
}

}  // namespace
}  // namespace lindro::test
