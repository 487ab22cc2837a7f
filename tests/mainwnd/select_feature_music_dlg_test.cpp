// The music chooser over ring tones in folders of its own, the real recordings list, the fake
// sound system and a phone logic that answers play requests at once.
#include "media/dialogs/select_feature_music_dlg.h"

#include <QApplication>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/file_picker.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "app/signals.h"
#include "mainwnd/qt_app.h"
#include "mainwnd/sound_preview_fixture.h"
#include "media/records/recording_manager.h"
#include "support/wait.h"
#include "tests/mainwnd/call_history_fakes.h"
#include "tests/ui/default_skin_fixture.h"
#include "ui/enhanced_list.h"
#include "ui/skinned_button.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;
using D = CSelectFeatureMusicDlg;

// Answers with the files a test has set; an empty list stands for a cancelled picker. The requests
// are kept so that a test can check the filter and flags the dialog asked for.
class PickedFiles : public IFilePicker {
 public:
  std::optional<std::wstring> PickFolder(const FolderPickRequest&) override { return std::nullopt; }
  std::optional<FilePickResult> PickFiles(const FilePickRequest& request) override {
    requests.push_back(request);
    if (files.empty()) return std::nullopt;
    return FilePickResult{files, 1};
  }
  std::vector<std::wstring> files;
  std::vector<FilePickRequest> requests;
};

// Joins the recordings of the base fixture to a sound sandbox, scripted message boxes and a
// scripted file picker. A test prepares files and switches, calls Make, then drives the dialog by
// OnCommand or its Chooser and reads the outcome from the rows, the boxes shown and the counters
// of the fake logic.
class MusicChooserTest : public RecordingsTest {
 protected:
  MusicChooserTest() {
    // Qt needs its application object before the first widget is built.
    QtApp();
    SetMessageBoxPresenter(boxes_);
    SetFilePicker(picker_);
    // The numbers are lengths in seconds: Ring.wav with 3 is listed as "00:03". Bells.wav is not
    // among the default tones and comes up as an alternative one.
    sound_.MakeLibrary({{"Ring.wav", 3},
                        {"Dial.wav", 2},
                        {"Remind.wav", 1},
                        {"GreetingCn.wav", 4},
                        {"GreetingEn.wav", 4},
                        {"Sms.wav", 1},
                        {"Busy.wav", 2},
                        {"Bells.wav", 5}});
  }
  ~MusicChooserTest() override {
    // The dialogs go first, while the presenter, the picker and the sandbox they call into are
    // still in place; closing a dialog may still post a play stop.
    dialogs_.clear();
    SetFilePicker(nullptr);
    SetMessageBoxPresenter(nullptr);
  }

  // The pointers are borrowed and the lambdas capture this, so the result must not be used after
  // the fixture is gone. The three switches are read at this moment, so a test sets them before
  // Make.
  FeatureMusicServices Services() {
    FeatureMusicServices services;
    services.center = sound_.center.get();
    services.library = sound_.library.get();
    services.recordings = recordings_.get();
    services.smsStore = smsStore;
    services.vipFakeBusy = vip;
    services.service = service;
    services.wantPlayStart = [this] { return sound_.logic.WantPlayStart(); };
    services.wantPlayStop = [this] { sound_.logic.WantPlayStop(); };
    services.connectStatus = [this](const SelfUsingStatusSlot& slot) { return sound_.logic.Connect(slot); };
    return services;
  }
  // The vector owns the dialogs through unique_ptr, so a returned reference stays valid when later
  // calls make the vector grow. Events are processed once so that the pending show and layout work
  // is done before the test looks.
  D& Make(int kind = 0, int volume = 0) {
    dialogs_.push_back(std::make_unique<D>(kind, volume, Services()));
    D& dialog = *dialogs_.back();
    dialog.show();
    QApplication::processEvents();
    return dialog;
  }
  std::vector<std::wstring> Items(D& dialog) const {
    std::vector<std::wstring> items;
    for (const FeatureMusicRow& row : dialog.Chooser().Rows()) items.push_back(row.item);
    return items;
  }
  // Imports and deletions change the rows, so look an index up again after them. -1 means the name
  // is not listed, which the delete test uses as its proof.
  int RowOf(D& dialog, const std::wstring& item) const {
    const auto& rows = dialog.Chooser().Rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].item == item) return static_cast<int>(i);
    return -1;
  }
  // Selects through the list widget, so the chooser learns of it the way it does from a user.
  // Calling Chooser().SetSelection skips the widget.
  void Select(D& dialog, const std::wstring& item) {
    dialog.List()->SelectItem(RowOf(dialog, item), true);
    QApplication::processEvents();
  }
  std::wstring Native(const fs::path& path) const {
    return platform::codepage::ToWide(path.string(), platform::codepage::kUtf8);
  }
  // Writes a real wave file outside the library folders, to serve as the source of an import or a
  // drop.
  fs::path Outside(const std::string& name, int ms = 1000) {
    const fs::path path = outside_.path() / name;
    SoundPreviewSandbox::MakeWav(path, ms);
    return path;
  }
  // Holds the texts since the test began, not just those of the last command, so whole-list
  // comparisons also catch a box too many.
  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> texts;
    for (const auto& box : boxes_->shown) texts.push_back(box.text);
    return texts;
  }

  SoundPreviewSandbox sound_;
  TempDir outside_;
  std::shared_ptr<ScriptedMessageBoxes> boxes_ = std::make_shared<ScriptedMessageBoxes>();
  std::shared_ptr<PickedFiles> picker_ = std::make_shared<PickedFiles>();
  bool smsStore = true, vip = false, service = true;
  std::vector<std::unique_ptr<D>> dialogs_;
};

TEST_F(MusicChooserTest, RowsFollowTheSwitchesAndComeInOrder) {
  // Only the name is registered and no file is written, which is why the row shows "Unknown" as
  // its duration.
  sound_.library->AddImportedMusic(L"Mine.mp3");
  sound_.library->AddImportedMusic(L"x");  // too short to be offered
  Recording* self = recordings_->AddRecording(kRecordingSelf);
  // 65 seconds must come out as "01:05".
  self->duration = 65;
  // A recorded call must not be offered; only the user's own recording appears in the expected
  // rows.
  recordings_->AddRecording(kRecordingCall);
  D& all = Make(3);
  EXPECT_EQ(all.windowTitle(), "Select Incoming SMS Tone");
  const std::wstring selfName = recordings_->GetRecordingFilePath(*self).FileName();
  // The order is default tones, alternatives, imported music, then recordings. Busy.wav exists on
  // disk but is missing here, because vip is false.
  EXPECT_EQ(Items(all),
            (std::vector<std::wstring>{L"Ring.wav", L"Dial.wav", L"Remind.wav", L"GreetingCn.wav", L"GreetingEn.wav",
                                       L"Sms.wav", L"Bells.wav", L"Mine.mp3", selfName}));
  const auto& rows = all.Chooser().Rows();
  EXPECT_EQ(rows[0].timeOrType, L"Default Incoming Ringing Tone");
  EXPECT_EQ(rows[0].duration, L"00:03");
  EXPECT_EQ(rows[6].timeOrType, L"Alternative Ring/Music");
  EXPECT_EQ(rows[7].timeOrType, L"Imported Ring/Music");
  EXPECT_EQ(rows[7].duration, L"Unknown");
  // Imported rows carry negative item data.
  EXPECT_LT(rows[7].itemData, 0);
  EXPECT_EQ(rows[8].timeOrType, L"24-01-05 09:30");
  EXPECT_EQ(rows[8].duration, L"01:05");
  EXPECT_EQ(rows[8].image, 14);
  EXPECT_EQ(all.List()->GetItemCount(), 9);
  EXPECT_EQ(all.List()->GetItemText(8, 1), L"24-01-05 09:30");
  // The kinds of the sounds are read whole, between the cell's margins: the list elides a text
  // that passes its room by a fraction of a pixel.
  all.show();
  QApplication::processEvents();
  const QFontMetricsF metrics(all.List()->font());
  for (int row = 0; row < all.List()->GetItemCount(); ++row)
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdWString(all.List()->GetItemText(row, 1))) + 8,
              all.List()->GetColumnWidth(1))
        << row;

  // With the switches turned round, Remind.wav and Sms.wav leave the list and Busy.wav comes in
  // before Bells.wav, so nine rows become eight.
  smsStore = service = false;
  vip = true;
  EXPECT_EQ(Items(Make(0)), (std::vector<std::wstring>{L"Ring.wav", L"Dial.wav", L"GreetingCn.wav", L"GreetingEn.wav",
                                                       L"Busy.wav", L"Bells.wav", L"Mine.mp3", selfName}));
}

TEST_F(MusicChooserTest, PreviewPlaysTheSelectedRowAtItsVolumeAndPutsTheVolumeBack) {
  sound_.center->SetVolume(false, 40000);
  // Read back instead of taken as 40000, so the comparison after the preview holds even if the
  // centre stores a slightly different value.
  const uint32_t before = sound_.center->GetVolume(false);
  D& dialog = Make(0, 80);
  // Nothing is selected yet, so there is nothing to try.
  EXPECT_FALSE(dialog.GetSkinnedButton(D::kPlay)->isEnabled());
  Select(dialog, L"Bells.wav");
  EXPECT_TRUE(dialog.GetSkinnedButton(D::kPlay)->isEnabled());
  dialog.OnCommand(D::kPlay);
  // The fake logic grants the request at once, so the sound is already running when OnCommand
  // returns.
  EXPECT_EQ(sound_.logic.starts, 1);
  EXPECT_TRUE(dialog.Chooser().Previewing());
  EXPECT_TRUE(sound_.center->IsPlaying());
  EXPECT_EQ(dialog.List()->HighlightItem(), RowOf(dialog, L"Bells.wav"));
  EXPECT_NE(sound_.center->GetVolume(false), before);
  // The progress caption follows the player on the virtual clock.
  sound_.loop.Advance(std::chrono::milliseconds(2100));
  // The timer handler is called by hand because only the virtual clock has moved. 2100 ms are
  // shown as whole seconds, "00:02", and the 5-second tone is still playing. Sync then brings the
  // button in line with the chooser.
  dialog.Chooser().OnProgressTimer();
  dialog.Sync();
  EXPECT_EQ(dialog.GetSkinnedButton(D::kPlay)->text(), "[00:02]/&Stop");
  EXPECT_EQ(dialog.MenuItems(false).front().first, D::kMenuStop);
  // The logic reports the play ended: everything goes back.
  sound_.logic.Say(1);
  dialog.Sync();
  EXPECT_FALSE(dialog.Chooser().Previewing());
  // -1 means that no row is highlighted.
  EXPECT_EQ(dialog.List()->HighlightItem(), -1);
  EXPECT_EQ(dialog.GetSkinnedButton(D::kPlay)->text(), "&Try");
  // Put back as it was.
  EXPECT_EQ(sound_.center->GetVolume(false), before);
  // A second press while it plays stops it.
  dialog.OnCommand(D::kPlay);
  dialog.OnCommand(D::kPlay);
  // The count is 1 over the whole test, so the preview that ended by the logic's own report posted
  // no stop; only the second press did.
  EXPECT_EQ(sound_.logic.stops, 1);
  EXPECT_FALSE(sound_.center->IsPlaying());
}

TEST_F(MusicChooserTest, ClosingWhileAPlayWasAskedPostsAPlayStop) {
  D& dialog = Make();
  Select(dialog, L"Ring.wav");
  // The request is left unanswered: the dialog has asked to play but has not started, the state in
  // which closing must still withdraw the request.
  sound_.logic.grant = false;
  dialog.OnCommand(D::kPlay);
  EXPECT_TRUE(dialog.Chooser().PlayRequested());
  dialog.reject();
  EXPECT_EQ(sound_.logic.stops, 1);
  // Destroying the dialog after reject must not post a second stop.
  dialogs_.clear();
  EXPECT_EQ(sound_.logic.stops, 1);
}

TEST_F(MusicChooserTest, OkChecksTheGreetingsLength) {
  // These lengths sit on both sides of the limit. 15999 ms is still 15 whole seconds and passes
  // unasked, while 16000 ms counts as 16 and brings up the question.
  SoundPreviewSandbox::MakeWav(sound_.recordings() / "long.wav", 16000);
  SoundPreviewSandbox::MakeWav(sound_.recordings() / "short.wav", 15999);
  sound_.library->AddImportedMusic(L"long.wav");
  sound_.library->AddImportedMusic(L"short.wav");
  D& dialog = Make(1);
  // Nothing selected.
  dialog.accept();
  ASSERT_EQ(Texts(), std::vector<std::wstring>{L"Please select a music or voice file"})
      << dialog.Chooser().SelectedRow();
  Select(dialog, L"short.wav");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetSelection(), L"short.wav");
  // Still the one box from the empty selection, so the short greeting was accepted without a
  // question.
  EXPECT_EQ(boxes_->shown.size(), 1u);

  D& second = Make(1);
  Select(second, L"long.wav");
  // Answering No keeps the dialog open with its selection, so the same dialog can be accepted
  // again below with Yes.
  boxes_->answers = {msgbox::kIdNo};
  second.accept();
  EXPECT_TRUE(second.isVisible());
  ASSERT_EQ(boxes_->shown.size(), 2u);
  EXPECT_EQ(boxes_->shown.back().text,
            L"A greeting longer than 15 seconds is not recommended.\nThe greeting you selected is 16 seconds "
            L"long.\nDo you want to use it?");
  EXPECT_EQ(boxes_->shown.back().style, msgbox::kYesNo | msgbox::kIconWarning);
  boxes_->answers = {msgbox::kIdYes};
  second.accept();
  EXPECT_EQ(second.GetSelection(), L"long.wav");
  EXPECT_FALSE(second.isVisible());

  // A listed name whose file is gone, and no playback while the handset is busy.
  D& third = Make(0);
  // The selection goes straight to the chooser: first the current row, then the list of selected
  // rows.
  third.Chooser().SetSelection(RowOf(third, L"Ring.wav"), {RowOf(third, L"Ring.wav")});
  // After this status, accept shows the busy message and leaves the dialog open, although a row is
  // selected.
  sound_.logic.Say(0);
  third.accept();
  EXPECT_EQ(Texts().back(), L"The system is busy. Please try again later.");
  EXPECT_TRUE(third.isVisible());
}

TEST_F(MusicChooserTest, ImportCopiesNewNamesAndRefusesKnownOnesInAnyCase) {
  // The known song has both its entry in the list and its file in the folder.
  sound_.library->AddImportedMusic(L"song.mp3");
  SoundPreviewSandbox::MakeWav(sound_.data() / "ImportedMusic" / "song.mp3", 500);
  const fs::path fresh = Outside("Fresh.wav");
  const fs::path known = Outside("Song.MP3");
  // Collides with the default tone Ring.wav and not with an imported file, so both groups are
  // searched for the name, ignoring case.
  const fs::path tone = Outside("RING.WAV");
  D& dialog = Make();
  const size_t before = dialog.Chooser().Rows().size();
  // One new file, two known names and one path that does not exist. The last gets a box of its own
  // and is not counted in the closing summary.
  picker_->files = {Native(fresh), Native(known), Native(tone), Native(outside_.path() / "absent.wav")};
  dialog.OnCommand(D::kImport);
  // Must stop the test on failure, as the next lines read the first request.
  ASSERT_EQ(picker_->requests.size(), 1u);
  EXPECT_EQ(picker_->requests[0].defaultExtension, L"mp3");
  EXPECT_TRUE(picker_->requests[0].flags & ofn::kAllowMultiSelect);
  EXPECT_EQ(picker_->requests[0].nameFilters, std::vector<std::wstring>{L"Media files (*.mp3,*.wav) (*.mp3 *.wav)"});

  EXPECT_EQ(ReadFileBytes(sound_.data() / "ImportedMusic" / "Fresh.wav"), ReadFileBytes(fresh));
  // The folder already holds song.mp3, so this check relies on a file system where names differing
  // only in case are different files.
  EXPECT_FALSE(fs::exists(sound_.data() / "ImportedMusic" / "Song.MP3"));
  EXPECT_FALSE(fs::exists(sound_.data() / "ImportedMusic" / "RING.WAV"));
  // rfind with position 0 can only match at the start, so a result of 0 means the name begins with
  // the prefix. No such file may remain after the import.
  for (const auto& entry : fs::directory_iterator(sound_.data() / "ImportedMusic"))
    EXPECT_NE(entry.path().filename().string().rfind(".import-", 0), 0u) << "temporary file left";
  EXPECT_EQ(dialog.Chooser().Rows().size(), before + 1);
  // The imported row becomes the selected one, wherever it lands in the list.
  EXPECT_EQ(dialog.Chooser().SelectedRow(), RowOf(dialog, L"Fresh.wav"));
  EXPECT_EQ(sound_.library->ImportedMusic(), (std::vector<std::wstring>{L"song.mp3", L"Fresh.wav"}));
  // The list on disk holds one name per line, ended by CR LF, with the new name after the old.
  EXPECT_EQ(ReadFileBytes(sound_.data() / "ImportedMusic.ini"), "song.mp3\r\nFresh.wav\r\n");
  // Two boxes in a fixed order: the missing file is reported first, then a single summary covers
  // the rest.
  ASSERT_EQ(boxes_->shown.size(), 2u);
  EXPECT_EQ(boxes_->shown[0].text, L"File [" + Native(outside_.path() / "absent.wav") + L"] not found");
  EXPECT_EQ(boxes_->shown[1].text,
            L"The following 1 music file(s) were added to the list:\nFresh.wav\r\n\n\n"
            L"The following 2 music file(s) already exist (or could not be copied) and were not added to the "
            L"list:\nSong.MP3\r\nRING.WAV\r\n");
  EXPECT_EQ(boxes_->shown[1].caption, L"Imported Ring/Music");
}

// A FIFO or a device chosen to import never holds the window: it is not copied, and the closing
// box names it with the files that could not be copied.
TEST_F(MusicChooserTest, ImportOfAFifoOrADeviceAddsNothingAndHoldsNothing) {
  // Both names have a music extension, so they are not turned away by name. Opening a FIFO for
  // reading can block until a writer comes, and an endless device would never finish copying.
  const fs::path fifo = outside_.path() / "pipe.wav", device = outside_.path() / "device.mp3";
  // If the special files cannot be made the test must end here, since the import would then prove
  // nothing.
  ASSERT_TRUE(MakeUnending(fifo, Unending::kFifo));
  ASSERT_TRUE(MakeUnending(device, Unending::kDevice));
  D& dialog = Make();
  const size_t before = dialog.Chooser().Rows().size();
  picker_->files = {Native(fifo), Native(device)};
  {
    // The guard's scope covers just the import, the one step that could block.
    HangGuard guard("importing a FIFO and a device");
    dialog.OnCommand(D::kImport);
  }
  EXPECT_EQ(dialog.Chooser().Rows().size(), before);
  EXPECT_TRUE(sound_.library->ImportedMusic().empty());
  EXPECT_FALSE(fs::exists(sound_.data() / "ImportedMusic" / "pipe.wav"));
  EXPECT_FALSE(fs::exists(sound_.data() / "ImportedMusic" / "device.mp3"));
  // With nothing added, the summary leaves out its first part and gives only the refused names.
  EXPECT_EQ(Texts(), std::vector<std::wstring>{L"The following 2 music file(s) already exist (or could not be copied) "
                                               L"and were not added to the list:\npipe.wav\r\ndevice.mp3\r\n"});
}

TEST_F(MusicChooserTest, DropsTakeOnlyMusicFiles) {
  // A folder whose name ends in .mp3: the extension alone must not be enough. The .ogg is the
  // opposite case, a real file of another type.
  const fs::path folder = outside_.path() / "album.mp3";
  fs::create_directories(folder);
  const fs::path ogg = outside_.path() / "tune.ogg";
  WriteFileBytes(ogg, "OggS");
  const fs::path upper = Outside("Loud.WAV");
  D& dialog = Make();
  const size_t before = dialog.Chooser().Rows().size();
  dialog.Chooser().OnDropFiles({SoundPreviewSandbox::Path(folder), SoundPreviewSandbox::Path(ogg)});
  EXPECT_EQ(dialog.Chooser().Rows().size(), before);
  // Unsuitable drops are ignored without a box, unlike a failed import from the picker.
  EXPECT_TRUE(boxes_->shown.empty());
  // The extension is matched in any case, and the copy keeps the name as it was written.
  dialog.Chooser().OnDropFiles({SoundPreviewSandbox::Path(upper)});
  EXPECT_EQ(dialog.Chooser().Rows().size(), before + 1);
  EXPECT_TRUE(fs::exists(sound_.data() / "ImportedMusic" / "Loud.WAV"));
}

TEST_F(MusicChooserTest, DeleteRemovesOnlyImportedRowsNotBeingPreviewed) {
  for (const char* name : {"one.wav", "two.wav"}) {
    SoundPreviewSandbox::MakeWav(sound_.data() / "ImportedMusic" / name, 3000);
    sound_.library->AddImportedMusic(platform::codepage::ToWide(name, platform::codepage::kUtf8));
  }
  std::vector<std::wstring> removed;
  // The scoped connection ends with the test, so the signal cannot later call a lambda whose
  // vector is gone.
  boost::signals2::scoped_connection watch =
      SoundFileRemovedSignal().connect([&](const std::wstring& name) { removed.push_back(name); });
  D& dialog = Make();
  // A default tone is not deleted; nothing selected says so.
  dialog.Chooser().SetSelection(-1, {});
  dialog.OnCommand(D::kMenuDelete);
  Select(dialog, L"Ring.wav");
  dialog.OnCommand(D::kMenuDelete);
  // The previewed imported row is refused with the first message.
  Select(dialog, L"one.wav");
  dialog.Chooser().StartPreview();
  ASSERT_TRUE(dialog.Chooser().Previewing());
  EXPECT_EQ(dialog.Chooser().Rows()[RowOf(dialog, L"one.wav")].duration, L"00:03");
  dialog.OnCommand(D::kMenuDelete);
  // Three delete commands gave one message each, and neither refusal asked for confirmation first.
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"No ring/music selected",
                                                L"Only imported rings or music that are not playing can be deleted",
                                                L"Only imported rings or music that are not playing can be deleted"}));
  // The other one goes, after the question; the preview's row stays highlighted.
  Select(dialog, L"two.wav");
  boxes_->answers = {msgbox::kIdOk};
  dialog.OnCommand(D::kMenuDelete);
  EXPECT_EQ(Texts().back(), L"Are you sure you want to delete 1 imported ring(s) or music?\ntwo.wav\r\n");
  // The second button is Cancel, so pressing Enter by habit does not delete.
  EXPECT_EQ(boxes_->shown.back().style, msgbox::kOkCancel | msgbox::kDefButton2 | msgbox::kIconWarning);
  EXPECT_EQ(RowOf(dialog, L"two.wav"), -1);
  EXPECT_FALSE(fs::exists(sound_.data() / "ImportedMusic" / "two.wav"));
  // The signal names the deleted file once and stays silent for the refused attempts.
  EXPECT_EQ(removed, std::vector<std::wstring>{L"two.wav"});
  EXPECT_EQ(ReadFileBytes(sound_.data() / "ImportedMusic.ini"), "one.wav\r\n");
  // The preview of one.wav is still running, so its highlight has to survive the change of rows.
  EXPECT_EQ(dialog.List()->HighlightItem(), RowOf(dialog, L"one.wav"));
}

TEST_F(MusicChooserTest, FileThatWillNotPlayIsReported) {
  fs::create_directories(sound_.data() / "ImportedMusic");
  // The file exists and starts like a wave file, so it fails when opened for playing and not for
  // being absent.
  WriteFileBytes(sound_.data() / "ImportedMusic" / "broken.wav", "RIFF....not a wave");
  sound_.library->AddImportedMusic(L"broken.wav");
  D& dialog = Make();
  Select(dialog, L"broken.wav");
  dialog.Chooser().StartPreview();
  EXPECT_FALSE(dialog.Chooser().Previewing());
  EXPECT_EQ(Texts().back(), L"File format not supported");
  // Reports the end of the play the logic had granted, so the next preview starts from rest.
  sound_.logic.Say(1);
  Select(dialog, L"Ring.wav");
  // Removed after the selection, so the row is still listed and the loss is only found when the
  // preview starts. No play request may remain open afterwards.
  fs::remove(sound_.app() / "SysdefMusic" / "Ring.wav");
  dialog.Chooser().StartPreview();
  EXPECT_EQ(Texts().back(), L"Selected file is missing");
  EXPECT_FALSE(dialog.Chooser().PlayRequested());
}

TEST_F(MusicChooserTest, Screenshot) {
  // Points at the shipped application folder for the rest of this test. The skin manager is reset
  // below so that it does not go on using what was loaded earlier.
  ScopedEnv shipped{"LINDRO_APP_DIR", DistDir().string()};
  SetSkinLanguageId(1033);
  GetSkinManager().Reset();
  sound_.library->AddImportedMusic(L"My song.mp3");
  recordings_->AddRecording(kRecordingSelf)->duration = 12;
  D& dialog = Make(0);
  Select(dialog, L"Bells.wav");
  dialog.OnCommand(D::kPlay);
  // Moves 1200 ms into the 5-second tone, so the picture shows a running preview with its
  // highlight and stop caption.
  sound_.loop.Advance(std::chrono::milliseconds(1200));
  dialog.Chooser().OnProgressTimer();
  dialog.Sync();
  EXPECT_TRUE(SaveScreenshot(dialog, "music-chooser.png"));
  // The dialogs go before the skin is reset so that no live widget is left over it; the language
  // override is then cleared for the tests that follow.
  dialogs_.clear();
  GetSkinManager().Reset();
  SetSkinLanguageId(std::nullopt);
}

}  // namespace
}  // namespace lindro::test
