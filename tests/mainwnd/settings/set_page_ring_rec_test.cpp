// The "Voice and Rings" page in the settings dialog over a record of its own, with its ring
// preview on the fake sound system and the manual loop's virtual clock.
#include "mainwnd/settings/set_page_ring_rec.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/file_picker.h"
#include "app/password_gates.h"
#include "app/paths.h"
#include "app/signals.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/settings/settings_dialog_fixture.h"
#include "mainwnd/settings_context.h"
#include "mainwnd/sound_preview_fixture.h"
#include "platform/codepage/codepage.h"

using namespace lindro::test;
using namespace std::chrono_literals;

namespace {

using R = CSetPageRingRecPage;

// Answers every folder request with the folder given at construction; nullopt stands for a
// cancelled choice. File requests always come back empty.
class PickedFolder : public IFilePicker {
 public:
  explicit PickedFolder(std::optional<std::wstring> folder) : folder_(std::move(folder)) {}
  std::optional<std::wstring> PickFolder(const FolderPickRequest&) override { return folder_; }
  std::optional<FilePickResult> PickFiles(const FilePickRequest&) override { return std::nullopt; }

 private:
  std::optional<std::wstring> folder_;
};

// Opens the page with its callbacks routed to the sound sandbox and to members of this fixture.
// grantAccess and chosen are read at the moment of a call, so a test may change them while the
// page is open; encrypt is copied by OpenPage and must be set before it.
class RingRecPageTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    sound_ = std::make_unique<SoundPreviewSandbox>();
    sound_->MakeLibrary({{"Ring.wav", 3}, {"Dial.wav", 2}, {"Remind.wav", 1}, {"Greeting.wav", 4}});
    // The made-up name carries the category number, so a test can tell from the text shown which
    // category's default the page asked for.
    SetDefaultToneSource([](int category) { return L"default-" + std::to_wstring(category) + L".wav"; });
    // These flags live outside the fixture, so all three are set for each test; a test that needs
    // one missing clears it afterwards.
    deviceCapability.hasSelfPlayback = deviceCapability.hasLinePlayback = deviceCapability.hasLineCapture = true;
  }
  void TearDown() override {
    // The dialog goes first: its callbacks reach into sound_, and its destructor may still ask a
    // running preview to stop. The sandbox must therefore still exist at this point.
    dialog_.reset();
    SetDefaultToneSource(nullptr);
    SetFilePicker(nullptr);
    sound_.reset();
    SettingsDialogTest::TearDown();
  }
  // The dialog at the page, with the preview over the sandbox.
  R* OpenPage() {
    SettingsDialogContext context = Context();
    context.switches.encrypt = encrypt;
    context.audioCenter = sound_->center.get();
    context.ringTones = sound_->library.get();
    // These callbacks capture the fixture and look up sound_ when called, not when the page is
    // opened.
    context.wantPlayStart = [this] { return sound_->logic.WantPlayStart(); };
    context.wantPlayStop = [this] { sound_->logic.WantPlayStop(); };
    context.connectStatus = [this](const SelfUsingStatusSlot& slot) { return sound_->logic.Connect(slot); };
    // Records which operation asked for the password before answering, so tests can check both
    // that the question was put and that it was put only once.
    context.checkAccess = [this](int operation, QWidget*) {
      askedOperations.push_back(operation);
      return grantAccess;
    };
    // Stands in for the sound chooser. An empty chosen means the user cancelled.
    context.chooseSound = [this](int kind, int volume, QWidget*) {
      chooserCalls.emplace_back(kind, volume);
      return chosen;
    };
    // Index 3 is this page. The result is null if another type sits there, and assigning dialog_
    // destroys a dialog opened earlier.
    dialog_ = Open(3, context);
    return dynamic_cast<R*>(dialog_->Page(3));
  }
  QRadioButton* Radio(R* page, int id) { return Control<QRadioButton>(page, id); }
  QSlider* Slider(R* page) { return Control<QSlider>(page, R::kVolume); }
  uint32_t Volume() { return sound_->center->GetVolume(false); }
  // The volume the sound card shows once a value was put back: the one it had.
  static uint32_t PutBack(uint32_t value) { return value; }

  // Declared before dialog_, so it is also destroyed after it if TearDown has not already released
  // both.
  std::unique_ptr<SoundPreviewSandbox> sound_;
  std::unique_ptr<CSystemSettingDlg> dialog_;
  bool encrypt = false;
  bool grantAccess = true;
  std::vector<int> askedOperations;
  std::optional<std::wstring> chosen;
  std::vector<std::pair<int, int>> chooserCalls;
};

TEST_F(RingRecPageTest, EverySettingGoesThroughLoadAndApply) {
  // The switches and numbers stored here differ from the values in the rows below, so for those
  // each check needs a real write. The two sound names are the same in both and only show that
  // they survive.
  SettingsRecord& r = Record();
  r.sp_usefring = true;
  r.sp_deffringmusic = L"mine.mp3";
  r.sp_usememo = true;
  r.sp_memoringcount = 4;
  r.sp_dwmemoreclen = 90;
  r.sp_usefrmemomusic = true;
  r.sp_defmemomusic = L"hello.wav";
  r.sp_dwminrec = 7;
  r.sp_autorecord = true;
  r.sp_voicerecfolder = L"/srv/calls/";
  r.sp_customringvolumepercent = 32;
  R* page = OpenPage();
  ASSERT_TRUE(page);
  const std::vector<Row> rows{
      {R::kUseRing, "0", [](const SettingsRecord& s) { return Flag(s.sp_usefring); }},
      {R::kUseMemo, "0", [](const SettingsRecord& s) { return Flag(s.sp_usememo); }},
      {R::kRingCount, "9", [](const SettingsRecord& s) { return QString::number(s.sp_memoringcount); }},
      {R::kMemoLength, "300", [](const SettingsRecord& s) { return QString::number(s.sp_dwmemoreclen); }},
      {R::kUseGreeting, "0", [](const SettingsRecord& s) { return Flag(s.sp_usefrmemomusic); }},
      {R::kMinRecord, "12", [](const SettingsRecord& s) { return QString::number(s.sp_dwminrec); }},
      {R::kFolder, "/mnt/rec/Calls/",
       [](const SettingsRecord& s) { return QString::fromStdWString(s.sp_voicerecfolder); }},
      {R::kRingFile, "mine.mp3", [](const SettingsRecord& s) { return QString::fromStdWString(s.sp_deffringmusic); }},
      {R::kGreeting, "hello.wav", [](const SettingsRecord& s) { return QString::fromStdWString(s.sp_defmemomusic); }},
  };
  // Rows are applied one at a time and earlier ones stay in force. The ring count of 9 is thus
  // saved after the memo switch was already turned off, so Apply must store values of a
  // switched-off group too.
  for (const Row& row : rows) {
    SetControlValue(page, row.id, row.value);
    EXPECT_TRUE(page->Apply());
    EXPECT_EQ(row.setting(Record()), row.value) << row.id;
    page->Load();
    EXPECT_EQ(ControlValue(page, row.id), row.value) << row.id;
  }
  // No row touched the mode or the slider, so after all those rounds of Apply and Load both must
  // still be what the record held at the start; 32 is position 1.
  EXPECT_TRUE(Radio(page, R::kModeAuto)->isChecked());
  EXPECT_EQ(Slider(page)->value(), 1);
  EXPECT_EQ(Record().sp_customringvolumepercent, 32u);
}

TEST_F(RingRecPageTest, StoredVolumesShowTheNearestStepAndAreStoredAsIt) {
  const struct {
    uint32_t stored;
    int position;
    uint32_t kept;
  } cases[] = {{50, 2, 60}, {46, 2, 60}, {33, 1, 32}, {0, 0, 15}, {100, 3, 80}, {80, 3, 80}};
  // The four positions store 15, 32, 60 and 80. 50 is 10 away from 60 but 18 from 32, so it shows
  // position 2. 46 is 14 away from both, and the tie goes to the higher step. Values outside the
  // steps take the end ones: 0 becomes 15 and 100 becomes 80.
  R* page = OpenPage();
  for (const auto& c : cases) {
    Record().sp_customringvolumepercent = c.stored;
    page->Load();
    EXPECT_EQ(Slider(page)->value(), c.position) << c.stored;
    // The slider was not moved, yet Apply replaces the stored value by its step: simply confirming
    // the page turns 50 into 60.
    EXPECT_TRUE(page->Apply());
    EXPECT_EQ(Record().sp_customringvolumepercent, c.kept) << c.stored;
  }
}

TEST_F(RingRecPageTest, RecordingsFolderGetsASlashAndTheDefaultsStay) {
  // An absolute path gains one slash, and one that already ends in a slash gets no second.
  // "VoiceRec" and the empty name are accepted unchanged although neither is an absolute path.
  R* page = OpenPage();
  for (const auto& [typed, stored] : std::vector<std::pair<QString, std::wstring>>{
           {"/mnt/rec/Calls", L"/mnt/rec/Calls/"}, {"VoiceRec", L"VoiceRec"}, {"", L""}, {"/r/", L"/r/"}}) {
    SetControlValue(page, R::kFolder, typed);
    EXPECT_TRUE(page->Apply()) << typed.toStdString();
    EXPECT_EQ(Record().sp_voicerecfolder, stored);
  }
  // A folder that is no absolute path is refused: OK shows this page and the record keeps its folder.
  dialog_->SelectPage(0);
  // Page 0 is in front at this point, so finding page 3 current after accept proves that the
  // refusal brought it forward.
  SetControlValue(page, R::kFolder, "Calls");
  const size_t boxes = sandbox_->boxes->shown.size();
  dialog_->accept();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(dialog_->CurrentPage(), 3);
  ASSERT_EQ(sandbox_->boxes->shown.size(), boxes + 1);
  EXPECT_EQ(sandbox_->boxes->shown.back().caption, L"Error");
  // "/r/" is what the last round of the loop stored.
  EXPECT_EQ(Record().sp_voicerecfolder, L"/r/");
  // The folder picker's choice gets its slash too.
  SetFilePicker(std::make_shared<PickedFolder>(L"/home/me/rec"));
  Control<QAbstractButton>(page, R::kFolderMore)->click();
  EXPECT_EQ(ControlValue(page, R::kFolder), "/home/me/rec/");
}

// A recordings folder others may write is kept as chosen, but the page tells at once, and once, that
// recordings go to the data folder's own folder meanwhile; a folder of the user's own is told
// nothing.
TEST_F(RingRecPageTest, ARecordingsFolderOthersMayWriteIsToldOfOnceAsItIsChosen) {
  TempDir temp;
  // create_directories leaves the modes subject to the umask, so chmod sets them explicitly
  // afterwards: writable by the group, by everyone, and by the owner alone.
  for (const char* name : {"team", "shared", "mine"}) std::filesystem::create_directories(temp / name);
  ::chmod((temp / "team").c_str(), 0770);
  ::chmod((temp / "shared").c_str(), 0777);
  ::chmod((temp / "mine").c_str(), 0700);
  // 65001 is the UTF-8 code page. The path comes back without a trailing slash, which the checks
  // add where the page is expected to have added one.
  const auto wide = [&temp](const char* name) { return platform::codepage::ToWide((temp / name).string(), 65001); };
  const std::wstring used =
      platform::codepage::ToWide((std::filesystem::path(DataDirectory().Native()) / "Recording").string(), 65001);
  R* page = OpenPage();
  // A reference, not a copy, so its size follows each box shown later; the checks count from
  // before.
  std::vector<ScriptedBoxes::Box>& shown = sandbox_->boxes->shown;
  const size_t before = shown.size();

  // Chosen with the folder picker: told at once, and not again when it is applied.
  SetFilePicker(std::make_shared<PickedFolder>(wide("team")));
  Control<QAbstractButton>(page, R::kFolderMore)->click();
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_EQ(shown.back().caption, L"Recordings folder");
  // A find result of 0 means the text begins with this sentence. The slash after the folder shows
  // that it was added before the warning was built.
  EXPECT_EQ(shown.back().text.find(L"Other users can write in " + wide("team") + L"/"), 0u) << shown.back().text;
  EXPECT_NE(shown.back().text.find(L"recordings go to " + used), std::wstring::npos) << shown.back().text;
  EXPECT_TRUE(page->Apply());
  // The picker's warning must be remembered: this Apply sees the same folder and may not show a
  // second box.
  EXPECT_EQ(shown.size(), before + 1);
  EXPECT_EQ(Record().sp_voicerecfolder, wide("team") + L"/") << "the choice is kept";

  // Typed in: told as it is applied.
  SetControlValue(page, R::kFolder, QString::fromStdWString(wide("shared")));
  EXPECT_TRUE(page->Apply());
  ASSERT_EQ(shown.size(), before + 2);
  EXPECT_NE(shown.back().text.find(wide("shared")), std::wstring::npos);
  // The user's own folder, or one not there yet: nothing to tell.
  for (const char* name : {"mine", "new"}) {
    // "new" was never created, so this also covers a path whose permissions cannot be looked up
    // yet.
    SetControlValue(page, R::kFolder, QString::fromStdWString(wide(name)));
    EXPECT_TRUE(page->Apply()) << name;
  }
  EXPECT_EQ(shown.size(), before + 2);
}

TEST_F(RingRecPageTest, RecordingModeChangesAskForThePassword) {
  R* page = OpenPage();
  EXPECT_TRUE(Radio(page, R::kModeNormal)->isChecked());
  // The selected button asks nothing.
  Radio(page, R::kModeNormal)->click();
  EXPECT_TRUE(askedOperations.empty());
  // Refused: the old mode stays on screen and in the record.
  grantAccess = false;
  Radio(page, R::kModeAuto)->click();
  // Exactly one question for one click; the earlier click on the button already selected added
  // none.
  EXPECT_EQ(askedOperations, std::vector<int>{kOperationRecordingMode});
  EXPECT_TRUE(Radio(page, R::kModeNormal)->isChecked());
  EXPECT_FALSE(Radio(page, R::kModeAuto)->isChecked());
  // Applying after a refusal must write the old mode, so the refused click may not linger in the
  // page's state.
  EXPECT_TRUE(page->Apply());
  EXPECT_FALSE(Record().sp_autorecord);
  // Granted: the new mode.
  grantAccess = true;
  Radio(page, R::kModeAuto)->click();
  EXPECT_TRUE(page->Apply());
  EXPECT_TRUE(Record().sp_autorecord);
  // The mode is spread over three flags in the record, so choosing one has to leave the others
  // clear.
  EXPECT_FALSE(Record().sp_forcerecord || Record().sp_disablerecord);
}

// The forced mode has no visible button when encryption is off, but its hidden button is still
// checked. That is how Apply finds the mode again; with nothing checked, OK would lose it.
TEST_F(RingRecPageTest, ForcedRecordingHiddenWithoutEncryptionIsKeptByOk) {
  Record().sp_forcerecord = true;
  R* page = OpenPage();
  EXPECT_TRUE(Radio(page, R::kModeForced)->isHidden());
  EXPECT_TRUE(Radio(page, R::kModeDisabled)->isHidden());
  EXPECT_TRUE(Radio(page, R::kModeForced)->isChecked());
  dialog_->accept();
  EXPECT_TRUE(Record().sp_forcerecord);
  EXPECT_FALSE(Record().sp_autorecord || Record().sp_disablerecord);
}

TEST_F(RingRecPageTest, CapabilitiesAndSwitchesEnableTheGroups) {
  Record().sp_usememo = true;
  Record().sp_usefring = true;
  // Cleared before the page opens: without line playback the whole memo group is disabled, its own
  // switch included, while the ring group and the recording fields stay usable.
  deviceCapability.hasLinePlayback = false;
  R* page = OpenPage();
  for (int id : {R::kRingCount, R::kRingCountSpin, R::kMemoLength, R::kGreeting, R::kGreetingMore, R::kUseMemo})
    EXPECT_FALSE(Control(page, id)->isEnabled()) << id;
  for (int id : {R::kRingFile, R::kRingMore, R::kVolume, R::kMinRecord, R::kFolder})
    EXPECT_TRUE(Control(page, id)->isEnabled()) << id;
  // The ring switch was stored as on, so this click turns it off and the volume follows at once.
  Control<QAbstractButton>(page, R::kUseRing)->click();
  EXPECT_FALSE(Control(page, R::kVolume)->isEnabled());
  // The device changes: the groups follow.
  deviceCapability.hasLinePlayback = true;
  deviceCapability.hasSelfPlayback = false;
  // The capability flags are changed first because the page looks at them when the event arrives.
  // sendEvent delivers it before returning, so the checks below need no event loop.
  QEvent changed(static_cast<QEvent::Type>(QEvent::User + kDeviceListChangedEvent));
  QApplication::sendEvent(page, &changed);
  EXPECT_TRUE(Control(page, R::kGreeting)->isEnabled());
  EXPECT_FALSE(Control(page, R::kUseRing)->isEnabled());
  EXPECT_TRUE(Control(page, R::kSoundPanel)->isHidden());
}

TEST_F(RingRecPageTest, UpDownsStepWithinTheirRanges) {
  R* page = OpenPage();
  // A negative delta counts up and a positive one down: 5 with -1 gives 6, and 10 with 1 gives 9.
  // A step that would leave the range changes nothing, so the ring count stays at 15 and at 2, and
  // the minimum record length at 59.
  const struct {
    int edit, spin;
    QString start;
    int delta;
    QString after;
  } cases[] = {{R::kRingCount, R::kRingCountSpin, "15", -1, "15"},
               {R::kRingCount, R::kRingCountSpin, "2", 1, "2"},
               {R::kMemoLength, R::kMemoLengthSpin, "5", -1, "6"},
               {R::kMinRecord, R::kMinRecordSpin, "59", -1, "59"},
               {R::kMinRecord, R::kMinRecordSpin, "10", 1, "9"}};
  for (const auto& c : cases) {
    SetControlValue(page, c.edit, c.start);
    page->OnUpDown(c.spin, c.delta);
    EXPECT_EQ(ControlValue(page, c.edit), c.after) << c.edit;
  }
}

TEST_F(RingRecPageTest, MoreButtonsChooseTheRingAndTheGreeting) {
  Record().sp_customringvolumepercent = 60;
  // Empty names show their category's default.
  Record().sp_deffringmusic.clear();
  Record().sp_defmemomusic.clear();
  R* page = OpenPage();
  EXPECT_EQ(ControlValue(page, R::kRingFile), "default-0.wav");
  EXPECT_EQ(ControlValue(page, R::kGreeting), "default-3.wav");
  // click() does nothing on a disabled button, so both groups are switched first to make their
  // More buttons respond.
  Control<QAbstractButton>(page, R::kUseRing)->click();
  Control<QAbstractButton>(page, R::kUseMemo)->click();
  chosen = L"Song.mp3";
  Control<QAbstractButton>(page, R::kRingMore)->click();
  chosen = L"Hi.wav";
  Control<QAbstractButton>(page, R::kGreetingMore)->click();
  // The second greeting request is cancelled: the chooser is still called, but the name stays
  // "Hi.wav".
  chosen.reset();
  Control<QAbstractButton>(page, R::kGreetingMore)->click();
  // Each pair is kind and volume: the ring is asked for with the stored 60, the greeting with 0.
  EXPECT_EQ(chooserCalls, (std::vector<std::pair<int, int>>{{0, 60}, {1, 0}, {1, 0}}));
  EXPECT_EQ(ControlValue(page, R::kRingFile), "Song.mp3");
  EXPECT_EQ(ControlValue(page, R::kGreeting), "Hi.wav");
  // Removed while the page is open: the category's default.
  SoundFileRemovedSignal()(L"hi.WAV");
  // Both removed names differ in case from the chosen ones, so the comparison has to ignore case.
  SoundFileRemovedSignal()(L"song.mp3");
  EXPECT_EQ(ControlValue(page, R::kGreeting), "default-3.wav");
  EXPECT_EQ(ControlValue(page, R::kRingFile), "default-0.wav");
}

TEST_F(RingRecPageTest, CancelLeavesEverySettingAsItWas) {
  Record().sp_memoringcount = 3;
  // Comparing the archived bytes of the whole record also catches changes to fields this test
  // never edits.
  const std::string before = SettingsSandbox::ArchiveBytes(Record());
  R* page = OpenPage();
  Control<QAbstractButton>(page, R::kUseRing)->click();
  SetControlValue(page, R::kRingCount, "8");
  Radio(page, R::kModeAuto)->click();
  // Moving the slider only schedules a preview; the virtual clock is not advanced here, so none
  // starts before the dialog is rejected.
  Slider(page)->setValue(3);
  dialog_->reject();
  EXPECT_EQ(SettingsSandbox::ArchiveBytes(Record()), before);
}

TEST_F(RingRecPageTest, SliderReleasesStartOnePreviewAtTheStepsVolume) {
  Record().sp_usefring = true;
  Record().sp_deffringmusic = L"Ring.wav";
  R* page = OpenPage();
  sound_->center->SetVolume(false, 40000);
  // The value is read back, and later checks compare with this reading instead of 40000, so they
  // do not depend on how the sound system stores it.
  const uint32_t before = Volume();
  // Two moves that end within 100 ms: one preview, 100 ms after the last.
  Slider(page)->setValue(1);
  sound_->loop.Advance(60ms);
  Slider(page)->setValue(3);
  // The second move restarts the wait. By now 159 ms have passed since the first move but only 99
  // since the second, so nothing has started; one more millisecond completes the 100.
  sound_->loop.Advance(99ms);
  EXPECT_EQ(sound_->logic.starts, 0);
  sound_->loop.Advance(1ms);
  EXPECT_EQ(sound_->logic.starts, 1);
  EXPECT_EQ(sound_->logic.stops, 0);
  EXPECT_TRUE(page->PreviewAsked());
  EXPECT_TRUE(sound_->center->IsPlaying());
  // The page keeps the volume it found so that it can put it back; meanwhile the preview plays at
  // the step's own volume.
  EXPECT_EQ(page->SavedVolume(), before);
  EXPECT_NE(Volume(), before);
  // The release (or the focus leaving) stops it and the saved volume is put back.
  page->OnSliderReleased();
  EXPECT_EQ(sound_->logic.stops, 1);
  EXPECT_FALSE(page->PreviewAsked());
  EXPECT_FALSE(sound_->center->IsPlaying());
  EXPECT_EQ(Volume(), PutBack(before));
  // A second release does not ask again.
  page->OnSliderReleased();
  EXPECT_EQ(sound_->logic.stops, 1);
}

TEST_F(RingRecPageTest, ARunningPreviewIsStoppedBeforeTheNextStarts) {
  Record().sp_usefring = true;
  Record().sp_deffringmusic = L"Ring.wav";
  R* page = OpenPage();
  Slider(page)->setValue(3);
  sound_->loop.Advance(100ms);
  const uint32_t loud = Volume();
  // Moving to the lowest step while the first preview plays gives one stop and then a second
  // start, so the two never overlap. The new volume is below the one noted as loud.
  Slider(page)->setValue(0);
  sound_->loop.Advance(100ms);
  EXPECT_EQ(sound_->logic.stops, 1);
  EXPECT_EQ(sound_->logic.starts, 2);
  EXPECT_TRUE(sound_->center->IsPlaying());
  EXPECT_LT(Volume(), loud);
  // A preview still running when the dialog goes is asked to stop.
  dialog_.reset();
  // Destroying the dialog, without any slider release, accounts for the second stop.
  EXPECT_EQ(sound_->logic.stops, 2);
  EXPECT_FALSE(sound_->center->IsPlaying());
}

TEST_F(RingRecPageTest, ARingThatWillNotPlayShowsThePreviewErrorAndKeepsTheVolume) {
  Record().sp_usefring = true;
  Record().sp_deffringmusic = L"missing.mp3";
  R* page = OpenPage();
  sound_->center->SetVolume(false, 30000);
  const uint32_t before = Volume();
  // QSlider reports a change only when the value differs, so a position other than the current one
  // is picked; otherwise no preview would be attempted.
  Slider(page)->setValue(Slider(page)->value() == 0 ? 1 : 0);
  sound_->loop.Advance(100ms);
  ASSERT_FALSE(sandbox_->boxes->shown.empty());
  EXPECT_EQ(sandbox_->boxes->shown.back().text,
            L"Preview error: the ring file is missing or its format is not supported");
  EXPECT_EQ(Volume(), before);
  // The failed start has already restored the volume and dropped the saved value, so the later
  // status message has nothing left to put back.
  EXPECT_FALSE(page->SavedVolume().has_value());
  // The flag stays until the logic says the handset is free again.
  EXPECT_TRUE(page->PreviewAsked());
  sound_->logic.Say(1);
  EXPECT_FALSE(page->PreviewAsked());
  EXPECT_EQ(Volume(), before);
}

TEST_F(RingRecPageTest, TheProgramsPagesHaveTheChooserAndThePreview) {
  // This is the context built for the main window, not the fixture's. Only the presence of the
  // callbacks is checked; none is called.
  const SettingsDialogContext context = MainWindowSettingsContext();
  EXPECT_TRUE(context.chooseSound);
  EXPECT_TRUE(context.wantPlayStart && context.wantPlayStop && context.connectStatus && context.checkAccess);
}

TEST_F(RingRecPageTest, ScreenshotOfThePage) {
  Record().sp_usefring = true;
  Record().sp_usememo = true;
  // Set before OpenPage, which copies it into the dialog's context.
  encrypt = true;
  OpenPage();
  EXPECT_TRUE(SaveScreenshot(*dialog_, "settings-voice-and-rings.png"));
}

}  // namespace
