// The recording export over a recordings list, call log and card store of their own in temporary
// folders: the rows, the names of the copies, copying without replacing or leaving parts behind,
// deleting the sources, and a picture of the dialog over the default skin.
#include <QApplication>
#include <QCheckBox>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mainwnd/qt_app.h"
#include "mainwnd/recording_export.h"
#include "mainwnd/recording_export_dlg.h"
#include "tests/mainwnd/call_history_fakes.h"
#include "tests/ui/default_skin_fixture.h"
#include "ui/enhanced_list.h"
#include "ui/skinned_edit.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;

// The tests make recordings with real files on disk, let RecordingExport turn them into rows, and
// run ExportChecked into a temporary target folder. Make builds the input, and View hands the
// model callbacks that read the fixture's searchResults and selected. The outcome is read back
// from three places: the target folder through Exported, the scripted message boxes through
// LastBox, and the rows the model still holds. FillList has to come before rows are checked or
// exported, as it builds the rows. A second fixture puts the same recordings behind the real
// dialog, so that ticks and texts set in its widgets have to reach the export.
class RecordingExportTest : public RecordingsTest {
 protected:
  // The member boxes_ is already built when this body runs, so the presenter gets a live object.
  // The destructor takes it out again, so that later tests do not report to this fixture's boxes.
  RecordingExportTest() { SetMessageBoxPresenter(boxes_); }
  ~RecordingExportTest() override { SetMessageBoxPresenter(nullptr); }

  // A recording of the type whose file holds size bytes, linked to a new call of the number when
  // one is given.
  Recording* Make(RecordingType type, size_t size, const wchar_t* number = nullptr) {
    // The list chooses the file's path, so the recording has to exist before its bytes can be
    // written. The size matters to the callers: rows show it in KB, and copies are compared by it.
    Recording* recording = recordings_->AddRecording(type);
    recording->duration = 35;
    WriteFileBytes(Native(recordings_->GetRecordingFilePath(*recording)), std::string(size, 'x'));
    if (number) {
      // Stored as given, as a call of the number in another area would be.
      CallRegister* entry = Add(number, kCallAnswered);
      entry->StoreNumber(platform::codepage::ToNarrow(number, platform::codepage::kUtf8));
      // The link is what gives the recording a caller: it sets the callRegisterId by which the
      // tests find the entry again. Without a number the recording stays unlinked.
      manager_->LinkRecording(entry, recording);
    }
    return recording;
  }
  // The callbacks capture the fixture and read its vectors at the time of the call, so a test may
  // change searchResults or selected after the model is built and see it at the next FillList.
  RecordingExportView View() {
    RecordingExportView view;
    view.searchResults = [this] { return searchResults; };
    view.selected = [this] { return selected; };
    // This empties the fixture's own vector, so a test can see whether the model dropped the
    // selection.
    view.clearSelected = [this] { selected.clear(); };
    view.ensurePhoneIdle = [] { return true; };
    return view;
  }
  // Folders are listed as well as files, so a leftover part or an unexpected folder changes the
  // result. A target that does not exist gives an empty list.
  std::vector<std::string> Exported() const {
    std::vector<std::string> names;
    if (fs::exists(target_.path()))
      for (const auto& entry : fs::recursive_directory_iterator(target_.path()))
        names.push_back(fs::relative(entry.path(), target_.path()).string());
    // Directory iteration has no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::wstring Destination() const { return target_.path().wstring(); }
  // An empty text stands for no box at all, so a test that expects a message fails plainly instead
  // of reading past an empty list.
  std::wstring LastBox() const { return boxes_->shown.empty() ? L"" : boxes_->shown.back().text; }

  std::shared_ptr<ScriptedMessageBoxes> boxes_ = std::make_shared<ScriptedMessageBoxes>();
  std::vector<Recording*> searchResults, selected;
  TempDir target_;
};

TEST_F(RecordingExportTest, RowsOfTheRecordingsWithFiles) {
  CardInfo* card = AddCard(L"Wang", L"", {{kFieldMobile1, "13800138000"}});
  Recording* known = Make(kRecordingCall, 1262592, L"13800138000");
  Recording* stranger = Make(kRecordingCall, 1023, L"13912345678");
  Recording* self = Make(kRecordingSelf, 2048);
  Recording* memo = Make(kRecordingMemo, 10);
  Recording* gone = Make(kRecordingMemo, 10);
  // The recording stays in the list without its file, which must keep it out of the rows: five
  // recordings, four rows.
  fs::remove(Native(recordings_->GetRecordingFilePath(*gone)));
  // A recording selected in the view starts out checked in the export, the others unchecked.
  selected = {self};
  RecordingExport model(View(), *recordings_, *manager_);
  // -1 takes all categories. The rows come newest first, so memo, made last of those with a file,
  // is row 0 and known is row 3.
  model.FillList(-1);
  ASSERT_EQ(model.rows().size(), 4u);
  EXPECT_EQ(model.rows()[0].recording, memo);
  EXPECT_EQ(model.rows()[0].caller, L"Unknown Number");
  EXPECT_EQ(model.rows()[1].caller, L"Self Recording");
  EXPECT_TRUE(model.rows()[1].checked && model.rows()[1].selected);
  EXPECT_FALSE(model.rows()[0].checked);
  EXPECT_EQ(model.rows()[2].caller, L"13912345678");
  // Sizes are cut down to whole KB: 1023 / 1024 gives 0, and 1262592 / 1024 gives exactly 1233,
  // shown with a thousands separator.
  EXPECT_EQ(model.rows()[2].duration, L"00:35 (0KB)");
  EXPECT_EQ(model.rows()[3].caller, L"Wang(13800138000)");
  EXPECT_EQ(model.rows()[3].duration, L"00:35 (1,233KB)");
  EXPECT_EQ(model.rows()[3].created, L"24-01-05 09:30");
  EXPECT_EQ(model.rows()[3].image, RecordingExport::kFirstTypeImage + 1);
  EXPECT_EQ(model.rows()[3].name, recordings_->GetRecordingFilePath(*known).BaseName());
  EXPECT_EQ(manager_->FindRecord(static_cast<uint32_t>(known->callRegisterId))->cardId, IdOf(card));
  (void)stranger;

  // A category number narrows the rows to one type; two recordings with files fall outside the
  // calls, and one of them is of this category.
  model.FillList(2);
  EXPECT_EQ(model.rows().size(), 1u);
  // Search results go through the same file check: two are handed in, and the one without a file
  // is dropped.
  searchResults = {memo, gone};
  model.FillList(RecordingExport::kSearchResults);
  EXPECT_EQ(model.rows().size(), 1u);
  // The entry is the category plus one, as entry 0 stands for all: category 3 gives entry 4. A
  // number that is no category falls back to entry 0 and sets the category to -1.
  EXPECT_EQ(model.InitialEntry(7), 0);
  EXPECT_EQ(model.category(), -1);
  EXPECT_EQ(model.InitialEntry(3), 4);
}

TEST_F(RecordingExportTest, NamesOfTheCopies) {
  CardInfo* card = AddCard(L"Wang", L"", {{kFieldMobile1, "12345"}});
  Recording* withCard = Make(kRecordingCall, 10, L"12345");
  // The card is put on the entry directly, so the expected name does not depend on how the number
  // was matched.
  manager_->FindRecord(static_cast<uint32_t>(withCard->callRegisterId))->cardId = IdOf(card);
  Recording* noCard = Make(kRecordingCall, 10, L"13912345678");
  Recording* self = Make(kRecordingSelf, 10);
  // The slash would split the file name into a folder and a file, so it has to be left out of the
  // prefix: Li/Lei becomes LiLei.
  AddCard(L"Li/Lei", L"", {{kFieldMobile1, "13700000000"}});
  Recording* slashed = Make(kRecordingCall, 10, L"13700000000");
  RecordingExport model(View(), *recordings_, *manager_);
  struct Case {
    Recording* recording;
    bool prefix;
    std::wstring name;  // before the base name, or the whole name
  };
  const auto base = [&](Recording* r) { return recordings_->GetRecordingFilePath(*r).BaseName(); };
  const std::vector<Case> cases = {
      {withCard, false, base(withCard) + L".mp3"},
      {withCard, true, L"Wang(12345)-" + base(withCard) + L".mp3"},
      {noCard, true, L"13912345678-" + base(noCard) + L".mp3"},
      {self, true, L"Unknown Number-" + base(self) + L".mp3"},
      {slashed, true, L"LiLei(13700000000)-" + base(slashed) + L".mp3"},
  };
  // The prefix is the caller and a hyphen. A self recording has no caller, so its prefix is
  // "Unknown Number", unlike its row, which reads "Self Recording".
  for (const Case& c : cases) EXPECT_EQ(model.ExportFileName(*c.recording, c.prefix), c.name);
}

TEST_F(RecordingExportTest, CopiesIntoANewFolderAndNeverReplaces) {
  Recording* first = Make(kRecordingSelf, 3000);
  Make(kRecordingSelf, 10);
  RecordingExport model(View(), *recordings_, *manager_);
  model.FillList(-1);
  // Row 1 is the older recording, first, because the newest is on top. Its 3000 bytes tell its
  // copy from the 10-byte one.
  model.SetCheck(1, true);
  // The blanks around the path and the two missing folders are both on purpose. ExportChecked
  // takes the string by reference and leaves the trimmed path in it, which the next line checks.
  std::wstring destination = L"  " + Destination() + L"/new/deeper ";
  model.ExportChecked(destination, false, false, nullptr);
  EXPECT_EQ(destination, Destination() + L"/new/deeper");
  const std::string name =
      platform::codepage::ToNarrow(recordings_->GetRecordingFilePath(*first).FileName(), platform::codepage::kUtf8);
  EXPECT_EQ(Exported(), (std::vector<std::string>{"new", "new/deeper", "new/deeper/" + name}));
  EXPECT_EQ(fs::file_size(target_.path() / "new" / "deeper" / name), 3000u);
  EXPECT_EQ(LastBox(), L"1 recording(s) selected\n1 copied successfully\n");
  // A copied recording leaves the rows although its source is kept; the unchecked one remains.
  EXPECT_EQ(model.rows().size(), 1u);

  // The same recording again: the copy there stays, nothing else is left behind.
  WriteFileBytes(target_.path() / "new" / "deeper" / name, "mine");
  // Filling again brings the exported recording back to row 1, since its source file is still
  // there.
  model.FillList(-1);
  model.SetCheck(1, true);
  model.ExportChecked(destination, false, false, nullptr);
  EXPECT_EQ(LastBox(),
            L"1 recording(s) selected\n0 copied successfully\n\n1 recording(s) failed\n(cancelled, the target "
            L"file exists, or the target folder cannot be written)");
  EXPECT_EQ(ReadFileBytes(target_.path() / "new" / "deeper" / name), "mine");
  // The three entries are the two folders and the one file, so the failed copy left no part file.
  EXPECT_EQ(Exported().size(), 3u);
  // A recording that failed stays in the rows, so the user can try again.
  EXPECT_EQ(model.rows().size(), 2u);
}

TEST_F(RecordingExportTest, RefusalsBeforeAnythingIsCopied) {
  Make(kRecordingSelf, 10);
  RecordingExport model(View(), *recordings_, *manager_);
  model.FillList(-1);
  std::wstring destination = Destination();
  // The destination is good here, so the refusal can come from nothing but the missing check
  // marks.
  model.ExportChecked(destination, false, false, nullptr);
  EXPECT_EQ(LastBox(), L"No recording is checked");
  model.CheckAll();
  // Only an absolute folder below the root will do. The drive path has no leading slash and so
  // counts as relative here; "/" is absolute but refused all the same.
  for (const wchar_t* bad : {L"", L"   ", L"relative/folder", L"C:\\Music", L"/"}) {
    destination = bad;
    model.ExportChecked(destination, false, false, nullptr);
    EXPECT_EQ(LastBox(), L"Please enter a destination folder") << bad;
  }
  EXPECT_EQ(boxes_->shown.back().style, msgbox::kOk | msgbox::kIconError);
  EXPECT_TRUE(Exported().empty());
}

TEST_F(RecordingExportTest, DeletingTheSourcesAfterTheirCopies) {
  Recording* a = Make(kRecordingSelf, 10);
  Recording* b = Make(kRecordingSelf, 20);
  // The paths are taken now, because the recordings are gone from the list once the export has
  // run.
  const PathBuffer fileA = recordings_->GetRecordingFilePath(*a), fileB = recordings_->GetRecordingFilePath(*b);
  selected = {a, b};
  RecordingExport model(View(), *recordings_, *manager_);
  model.FillList(-1);
  std::wstring destination = Destination();
  model.ExportChecked(destination, true, false, nullptr);
  EXPECT_EQ(boxes_->shown.size(), 2u);  // the question once, then the summary
  EXPECT_EQ(LastBox(), L"2 recording(s) selected\n2 copied successfully\n(2 recording files were deleted)\n");
  EXPECT_TRUE(recordings_->Recordings().empty());
  EXPECT_FALSE(fileA.Exists() || fileB.Exists());
  EXPECT_EQ(Exported().size(), 2u);
  EXPECT_TRUE(model.rows().empty());
  // The selection pointed at recordings that no longer exist in the list, so the export has to
  // clear it through clearSelected.
  EXPECT_TRUE(selected.empty());
}

TEST_F(RecordingExportTest, ACancelledDeletionTakesItsCopyBack) {
  Make(kRecordingSelf, 10);
  Make(kRecordingSelf, 20);
  RecordingExport model(View(), *recordings_, *manager_);
  model.FillList(-1);
  model.CheckAll();
  // One Cancel is scripted for two recordings, and both count as failed. An unanswered question
  // lets the deletion go ahead, as the test before shows, so a second question would have let one
  // through.
  boxes_->answers = {msgbox::kIdCancel};
  std::wstring destination = Destination();
  model.ExportChecked(destination, true, false, nullptr);
  EXPECT_TRUE(Exported().empty());
  EXPECT_EQ(recordings_->Recordings().size(), 2u);
  EXPECT_EQ(model.rows().size(), 2u);
  EXPECT_NE(LastBox().find(L"0 copied successfully\n\n2 recording(s) failed"), std::wstring::npos);
}

// The dialog over the program folder's default skin.
class RecordingExportDlgTest : public RecordingExportTest {
 protected:
  // The application comes first, as Qt needs one before any widget. The members shipped and
  // fallbacks are initialised before this body, so the skin manager is reset with the program
  // folder already in the environment and gets an observer that exists.
  RecordingExportDlgTest() {
    QtApp();
    SetSkinLanguageId(1033);
    GetSkinManager().Reset();
    GetSkinManager().SetLookupObserver(&fallbacks);
  }
  // This body runs before the members are destroyed, so the skin manager is reset while the
  // observer and the environment setting still stand.
  ~RecordingExportDlgTest() override {
    GetSkinManager().Reset();
    SetSkinLanguageId(std::nullopt);
  }
  ScopedEnv shipped{"LINDRO_APP_DIR", DistDir().string()};
  FallbackRecorder fallbacks;
};

TEST_F(RecordingExportDlgTest, TicksInvertAndTheDialogShowsThem) {
  AddCard(L"Wang", L"", {{kFieldMobile1, "13800138000"}});
  Recording* call = Make(kRecordingCall, 1262592, L"13800138000");
  Make(kRecordingSelf, 4096);
  Make(kRecordingMemo, 52000);
  selected = {call};
  {
    // Category 1 opens the box at entry 2, one further because of the entry for all. The block
    // ends the dialog's life before the exported files are looked at.
    RecordingExportDlg dialog(View(), 1, nullptr, recordings_.get(), manager_.get());
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.objectName(), QStringLiteral("3072"));
    EXPECT_EQ(dialog.categoryBox()->currentIndex(), 2);
    ASSERT_EQ(dialog.list()->GetItemCount(), 1);
    EXPECT_TRUE(dialog.list()->GetCheck(0));
    EXPECT_EQ(dialog.list()->GetColumnHeading(0), L"Filename");
    EXPECT_EQ(dialog.list()->GetColumnHeading(3), L"Duration (size)");
    dialog.categoryBox()->setCurrentIndex(0);
    dialog.FillList();
    ASSERT_EQ(dialog.list()->GetItemCount(), 3);
    const std::vector<bool> before = {dialog.list()->GetCheck(0), dialog.list()->GetCheck(1),
                                      dialog.list()->GetCheck(2)};
    // Newest first the rows are memo, self and call, and the call alone was selected in the view.
    EXPECT_EQ(before, (std::vector<bool>{false, false, true}));
    dialog.InvertChecks();
    EXPECT_EQ(dialog.list()->GetCheck(0), true);
    // Inverting {false, false, true} ticks rows 0 and 1, and the list's selection follows the
    // ticks.
    EXPECT_EQ(dialog.list()->GetSelectedItems(), (std::vector<int>{0, 1}));
    dialog.InvertChecks();
    EXPECT_EQ((std::vector<bool>{dialog.list()->GetCheck(0), dialog.list()->GetCheck(1), dialog.list()->GetCheck(2)}),
              before);
    dialog.CheckAll();
    EXPECT_EQ(dialog.list()->GetSelectedCount(), 3);
    // The ticks are taken off in the list widget itself, not through the dialog, and the export
    // must honour them: the call is the one recording left to copy.
    dialog.list()->SetCheck(0, false);
    dialog.list()->SetCheck(1, false);
    // A relative folder, to show that the refusal leaves the dialog open with its rows and ticks
    // for the second attempt.
    dialog.destinationEdit()->setText(QStringLiteral("music"));
    dialog.namePrefixBox()->setChecked(true);
    EXPECT_TRUE(SaveScreenshot(dialog, "recording-export.png"));
    dialog.ExportChecked();
    EXPECT_EQ(LastBox(), L"Please enter a destination folder");
    dialog.destinationEdit()->setText(QString::fromStdWString(Destination()));
    dialog.ExportChecked();
    EXPECT_EQ(dialog.list()->GetItemCount(), 2);
    EXPECT_TRUE(dialog.isVisible());
  }
  EXPECT_EQ(Exported().size(), 1u);
  // rfind from position 0 can match at the start alone, so this tests for the prefix that the
  // ticked box asks for.
  EXPECT_EQ(Exported()[0].rfind("Wang(13800138000)-", 0), 0u);
  // A recorded fallback would mean a skin lookup that the default skin did not answer itself.
  EXPECT_EQ(fallbacks.fallbacks, std::vector<std::wstring>{});
}

}  // namespace
}  // namespace lindro::test
