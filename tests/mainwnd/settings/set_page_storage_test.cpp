// The "Storage and Backup" page over a settings record of its own, and its backup and restore over
// the program's data-file store in temporary folders, with the restore's real file checks.
#include "mainwnd/settings/set_page_storage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "app/archive.h"
#include "app/file_picker.h"
#include "mainwnd/settings/settings_dialog_fixture.h"
#include "media/records/call_register.h"
#include "ui/enhanced_list.h"

using namespace lindro::test;
namespace fs = std::filesystem;

namespace {

using S = CSetPageStoragePage;

// Scripted folder picker. `answer` is returned to any folder request, and an unset `answer` is a
// cancelled dialog. The titles are recorded before the answer goes out, so an empty `titles`
// proves that a refused command never reached the picker.
struct FolderPicker : IFilePicker {
  std::optional<std::wstring> PickFolder(const FolderPickRequest& request) override {
    titles.push_back(request.title);
    return answer;
  }
  std::optional<FilePickResult> PickFiles(const FilePickRequest&) override { return std::nullopt; }
  std::optional<std::wstring> answer;
  std::vector<std::wstring> titles;
};

std::string ReadBytes(const fs::path& path) {
  // Binary, so that line ends are not translated. A missing file reads as an empty string, which
  // makes a comparison fail instead of throwing.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before the caller's next step. An existing file is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}
// A snapshot for comparing whole folders. Keys are relative to root, and a folder counts as an
// entry with the value "<dir>", so an added or lost empty folder shows up too. The iterator throws
// when root does not exist.
std::map<std::string, std::string> TreeBytes(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    files[fs::relative(entry.path(), root).string()] = entry.is_regular_file() ? ReadBytes(entry.path()) : "<dir>";
  return files;
}

// A call log of count entries as the file holds it: count, next id, 60-byte entries.
std::string CallLog(uint32_t count, char fill) {
  // Two entries give 8 + 2 * 60 = 128 bytes. The next id and the entries are all `fill`, so logs
  // with another count or fill differ byte for byte.
  std::string bytes(8 + 60 * count, fill);
  // The count is stored low byte first: 2 becomes 02 00 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(count >> (8 * i));
  return bytes;
}
// An archive with the root and one text item.
std::string Archive(const std::wstring& root, const std::wstring& text) {
  // The root name is what varies between sections: the tests write "Card" for good cards and
  // "CardClass" for a well-formed file that the cards must refuse.
  std::ostringstream out;
  KeyValueArchive archive = KeyValueArchive::OpenRootForSave(out, root, 65001);
  archive.WriteExtraItems({{L"Name", text}});
  return out.str();
}

// A section that holds its file's bytes in memory.
struct BytesSection {
  // What the section has in memory. Tests also assign it directly to play a user's edit; the store
  // learns of that only through MarkModified.
  std::string held;
  int loads = 0;
  DataSectionCallback Callback() {
    // The callback keeps a pointer to this section, so the section has to stay in place for as
    // long as the store may call it.
    return [this](DataStoreRequest& request) {
      const fs::path path(request.path.Native());
      switch (request.operation) {
        case OpLoad:
          // A missing file fails the load and leaves `held` as it was.
          if (!fs::exists(path)) return false;
          held = ReadBytes(path);
          ++loads;
          return true;
        case OpSave:
          // The state of the stream is the result, so a failed write is reported to the store.
          return request.output->write(held.data(), static_cast<std::streamsize>(held.size())).good();
        case OpDrop:
          held.clear();
          return true;
        default:
          return false;
      }
    };
  }
};

// Opens the dialog at the storage page with a scripted picker and a phone that can be made busy.
// The picker is installed program-wide, so TearDown takes it out again before the sandbox goes.
class StoragePageTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    picker_ = std::make_shared<FolderPicker>();
    SetFilePicker(picker_);
  }
  void TearDown() override {
    SetFilePicker(nullptr);
    SettingsDialogTest::TearDown();
  }
  std::unique_ptr<CSystemSettingDlg> OpenStorage(SettingsDialogContext context) {
    // `busy` is read at the moment the page asks, so a test can change it while the dialog is
    // open.
    context.phoneBusy = [this] { return busy; };
    auto dialog = Open(0, context);
    // The page is found by its type, not by a number, so another order of pages does not break the
    // tests.
    for (int i = 0; i < dialog->PageCount(); ++i)
      if (auto* storage = dynamic_cast<S*>(dialog->Page(i))) {
        dialog->SelectPage(i);
        // Owned by the dialog: the pointer is good only while that dialog lives, and opening
        // another dialog moves it to the new page.
        page = storage;
      }
    return dialog;
  }
  std::unique_ptr<CSystemSettingDlg> OpenStorage() { return OpenStorage(Context()); }
  void Ok(CSystemSettingDlg& dialog) { Control<QAbstractButton>(&dialog, CSystemSettingDlg::kOk)->click(); }
  QComboBox* Combo(int id) { return Control<QComboBox>(page, id); }
  // Gives an empty text when no box was shown, since back() on an empty list is undefined.
  std::wstring LastBox() { return sandbox_->boxes->shown.empty() ? L"" : sandbox_->boxes->shown.back().text; }
  fs::path DataDir() { return sandbox_->folders.data(); }
  fs::path Documents() { return sandbox_->folders.documents(); }

  std::shared_ptr<FolderPicker> picker_;
  bool busy = false;
  S* page = nullptr;
};

// Sends values from the controls through OK into the record, then opens new dialogs over the same
// record to see them come back.
TEST_F(StoragePageTest, ControlsGoThroughApplyAndBackThroughLoad) {
  auto dialog = OpenStorage();
  ASSERT_TRUE(page);
  EXPECT_EQ(Combo(S::kCallClear)->count(), 5);
  EXPECT_EQ(Combo(S::kCallClear)->itemText(4), "Forever");
  // The default folder is shown for the empty setting.
  const QString byDefault = QString::fromStdWString(DefaultBackupFolder().ToWString());
  EXPECT_EQ(ControlValue(page, S::kBackupFolder), byDefault);
  // One control, the text it is given and the setting where that text must arrive. The same rows
  // serve both directions. 4294967295 is the largest value a uint32_t holds, so the row also
  // covers the upper end.
  struct Case {
    int id;
    QString value;
    std::function<QString(const SettingsRecord&)> setting;
  } cases[] = {
      {S::kCallDelete, "1", [](const SettingsRecord& r) { return Flag(r.sp_phdelete); }},
      {S::kSmsDelete, "1", [](const SettingsRecord& r) { return Flag(r.sp_smsdelete); }},
      {S::kAutoBackup, "0", [](const SettingsRecord& r) { return Flag(r.sp_autodatabackup); }},
      {S::kWarnDisk, "4294967295", [](const SettingsRecord& r) { return QString::number(r.sp_dwwarndisk); }},
      {S::kStopDisk, "77", [](const SettingsRecord& r) { return QString::number(r.sp_dwstoprecdisk); }},
      {S::kBackupFolder, "/mnt/backup",
       [](const SettingsRecord& r) { return QString::fromStdWString(r.sp_databackuppath); }},
  };
  for (const Case& c : cases) SetControlValue(page, c.id, c.value);
  // The index in the list is itself the stored clear type, so the three lists get different
  // indexes to show up a mix-up between them.
  Combo(S::kCallClear)->setCurrentIndex(0);
  Combo(S::kSmsClear)->setCurrentIndex(1);
  Combo(S::kRecycleClear)->setCurrentIndex(4);
  page->BackupItems()->SetCheck(2, false);
  // Item 0 cannot be unticked: the call has no effect, while item 2 above accepts it. That is why
  // the stored flags below are 1, 1, 0, 1.
  page->BackupItems()->SetCheck(0, false);
  EXPECT_TRUE(page->BackupItems()->GetCheck(0)) << "the cards are always backed up";
  Ok(*dialog);
  for (const Case& c : cases) EXPECT_EQ(c.setting(Record()), c.value) << c.id;
  EXPECT_EQ(Record().sp_phreccleartype, 0);
  EXPECT_EQ(Record().sp_smsreccleartype, 1);
  EXPECT_EQ(Record().sp_recyclecleartype, 4);
  // The recycle bin's choice also has to reach its clearing schedule, the third one.
  EXPECT_EQ(Record().clearSchedules[2].st_cleartype, 4);
  EXPECT_EQ((std::vector<int>{Record().sp_dbackuppt[0], Record().sp_dbackuppt[1], Record().sp_dbackuppt[2],
                              Record().sp_dbackuppt[3]}),
            (std::vector<int>{1, 1, 0, 1}));

  // Back through Load; the default folder typed by hand is stored empty and shown again.
  Record().sp_dbackuppt[0] = 0;
  auto again = OpenStorage();
  for (const Case& c : cases) EXPECT_EQ(ControlValue(page, c.id), c.value) << c.id;
  EXPECT_EQ(Combo(S::kRecycleClear)->currentIndex(), 4);
  // The record was set to 0 for this item just before opening, yet the page shows it ticked: Load
  // forces the cards as well.
  EXPECT_TRUE(page->BackupItems()->GetCheck(0));
  EXPECT_FALSE(page->BackupItems()->GetCheck(2));
  SetControlValue(page, S::kBackupFolder, byDefault);
  Ok(*again);
  EXPECT_EQ(Record().sp_databackuppath, L"");
  auto third = OpenStorage();
  EXPECT_EQ(ControlValue(page, S::kBackupFolder), byDefault);
  EXPECT_TRUE(SaveScreenshot(*third, "settings-storage.png"));
}

// Checks the limits twice: the arrows stop silently at a bound, while typed text is judged only
// when OK applies the page.
TEST_F(StoragePageTest, ArrowsStopAtTheBoundsAndApplyRefusesWhatDoesNotFit) {
  auto dialog = OpenStorage();
  // Returns the pair (up, down) whatever order the two buttons were created in; they are told
  // apart by their arrow type.
  auto arrows = [&](int spin) {
    auto buttons = Control(page, spin)->findChildren<QToolButton*>();
    return buttons[0]->arrowType() == Qt::UpArrow ? std::pair(buttons[0], buttons[1])
                                                  : std::pair(buttons[1], buttons[0]);
  };
  SetControlValue(page, S::kWarnDisk, "100");
  // 100 is the lower bound of the warning: down leaves it there, up gives 101. The stop value
  // below has a bound of its own, 50.
  arrows(S::kWarnDiskSpin).second->click();
  EXPECT_EQ(ControlValue(page, S::kWarnDisk), "100");
  arrows(S::kWarnDiskSpin).first->click();
  EXPECT_EQ(ControlValue(page, S::kWarnDisk), "101");
  SetControlValue(page, S::kStopDisk, "50");
  arrows(S::kStopDiskSpin).second->click();
  EXPECT_EQ(ControlValue(page, S::kStopDisk), "50");
  SetControlValue(page, S::kStopDisk, "4294967295");
  // One step above 4294967295 would wrap to 0 in 32 bits, so the arrow has to stop here.
  arrows(S::kStopDiskSpin).first->click();
  EXPECT_EQ(ControlValue(page, S::kStopDisk), "4294967295");

  // Refused, never wrapped; the dialog stays on this page.
  const uint32_t before = Record().sp_dwwarndisk;
  // 4294967296 is 2^32, one more than fits; cut to 32 bits it would be stored as 0. The record
  // must keep its earlier value instead.
  SetControlValue(page, S::kWarnDisk, "4294967296");
  Ok(*dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->Page(dialog->CurrentPage()), page);
  EXPECT_EQ(Record().sp_dwwarndisk, before);
  // The warning is made valid again first, so that the relative folder is the one reason left for
  // a refusal.
  SetControlValue(page, S::kWarnDisk, "500");
  SetControlValue(page, S::kBackupFolder, "backup");
  Ok(*dialog);
  EXPECT_TRUE(dialog->isVisible()) << "a relative folder is refused";
  EXPECT_EQ(Record().sp_databackuppath, L"");
  // An absolute folder passes, and the closed dialog shows that the earlier refusals leave nothing
  // behind that blocks OK.
  SetControlValue(page, S::kBackupFolder, "/srv/backup");
  Ok(*dialog);
  EXPECT_FALSE(dialog->isVisible());
}

// Each OK moves the due date on by one period and keeps the former due date as the last clearing.
TEST_F(StoragePageTest, OkTwiceMovesTheNextClearingTwoPeriodsOn) {
  Record().sp_phreccleartype = 1;
  Record().clearSchedules[0].st_cleartype = 1;
  Record().clearSchedules[0].st_nextclear = DateTimeInfo{2025, 1, 31, 0, 0, 0, 6};
  // Each round opens a new dialog over the record the round before has written. The first goes
  // from 31 January to 31 February, which in 2025 with its 28 days is 3 March; the second goes
  // from there to 3 April, and 3 March becomes the last clearing.
  for (int i = 0; i < 2; ++i) Ok(*OpenStorage());
  const DateTimeInfo next = Record().clearSchedules[0].st_nextclear, last = Record().clearSchedules[0].st_lastclear;
  EXPECT_EQ(std::tuple(next.year, next.month, next.day), std::tuple(2025, 4, 3))
      << "31 January, one month on, is 3 March";
  EXPECT_EQ(std::tuple(last.year, last.month, last.day), std::tuple(2025, 3, 3));
}

// A hidden control must not write its state over the setting: the value is true before and must
// still be true after OK.
TEST_F(StoragePageTest, WithoutAutomaticBackupItsGroupIsHiddenAndKeepsItsValue) {
  SettingsDialogContext context = Context();
  context.switches.autoBackup = false;
  Record().sp_autodatabackup = true;
  auto dialog = OpenStorage(context);
  // The storage page is the selected one in a dialog that is shown, so a control invisible here
  // was hidden itself and not merely on a page at the back.
  for (int id : {S::kAutoBackupGroup, S::kAutoBackup, S::kBackupFolder, S::kMore})
    EXPECT_FALSE(Control(page, id)->isVisible()) << id;
  Ok(*dialog);
  EXPECT_TRUE(Record().sp_autodatabackup);
}

// Backup and restore over the program's store: the call log and the cards with the restore's
// checks, and the notes folder carried along.
class StorageBackupTest : public StoragePageTest {
 protected:
  // The order matters: sections are registered and their files written before Load, so that the
  // store has both a callback to call and bytes to read. The dialog comes last, over data already
  // loaded.
  void SetUp() override {
    StoragePageTest::SetUp();
    DataStore& store = DataStore::Instance();
    InstallBackupFileChecks(store);
    store.RegisterSection(L"CallRegister", 150, calls_.Callback(), true);
    store.RegisterSection(L"CardsInfo", 210, cards_.Callback(), true);
    // The notes are plain files in a folder, not a section with a callback. As a carried item the
    // folder is copied along with the data files.
    store.RegisterCarriedItem(CarriedItem(L"CallRegister"));
    WriteBytes(CallsFile(), CallLog(2, 'c'));
    WriteBytes(CardsFile(), Archive(L"Card", L"Jane"));
    WriteBytes(DataDir() / "CallRegister" / "1.txt", "note");
    store.Load(L"CallRegister");
    store.Load(L"CardsInfo");
    dialog_ = OpenStorage();
  }
  fs::path CallsFile() { return DataDir() / "CallRegister-v150.dat"; }
  fs::path CardsFile() { return DataDir() / "CardsInfoU.DAT"; }
  // Scripts the folder and the answers to the questions, then runs the command directly. With no
  // answers given, the test expects that no question comes.
  void Backup(const fs::path& folder, std::deque<int> answers = {}) {
    picker_->answer = folder.wstring();
    sandbox_->boxes->answers = std::move(answers);
    page->OnBackup();
  }
  // Says Yes in advance to the question whether the current data may be overwritten, which comes
  // before the choice of the folder.
  void Restore(const fs::path& folder) {
    picker_->answer = folder.wstring();
    sandbox_->boxes->answers = {msgbox::kIdYes};
    page->OnRestore();
  }

  BytesSection calls_, cards_;
  // Keeps the dialog alive for the whole test, since `page` points into it.
  std::unique_ptr<CSystemSettingDlg> dialog_;
};

// An earlier backup is recognised by its "CallRegister" item, and it must survive both a No and a
// copy that breaks off halfway.
TEST_F(StorageBackupTest, TheReplaceQuestionComesOnlyOverAnEarlierBackupAndAFailedCopyKeepsIt) {
  const fs::path folder = Documents() / "backup";
  WriteBytes(folder / "CardsInfoU.DAT", "an earlier card backup alone");
  Backup(folder);
  // The one box is the success message; a question would have made it two.
  EXPECT_EQ(sandbox_->boxes->shown.size(), 1u) << "no question without an earlier \"CallRegister\"";
  EXPECT_EQ(LastBox(), L"Backup succeeded\nDestination folder: " + folder.wstring());
  EXPECT_EQ(picker_->titles.back(), L"Please select a destination directory");
  EXPECT_EQ(ReadBytes(folder / "CallRegister" / "1.txt"), "note");
  const auto earlier = TreeBytes(folder);

  // No: nothing happens.
  calls_.held = CallLog(3, 'd');
  // Gives the store an unsaved change, so a backup that went on in spite of the No would alter the
  // folder. The same change must reach the backup at the end of the test.
  DataStore::Instance().MarkModified(L"CallRegister");
  Backup(folder, {msgbox::kIdNo});
  EXPECT_EQ(sandbox_->boxes->shown.back().caption, L"Backup");
  EXPECT_EQ(LastBox(),
            L"An earlier backup was found in this folder. Do you want to replace it?\n"
            L"Destination folder: " +
                folder.wstring());
  EXPECT_EQ(TreeBytes(folder), earlier);

  // The third copy fails: the earlier backup stays byte for byte.
  int copies = 0;
  // Copies 1 and 2 are really made and the third returns false without copying, so the failure
  // comes when part of the new backup already exists.
  DataStore::Instance().SetItemCopier([&copies](const fs::path& source, const fs::path& copy) {
    return ++copies < 3 && MoveOrCopyItem(source, copy, ItemTransfer::Copy, true);
  });
  Backup(folder, {msgbox::kIdYes});
  EXPECT_EQ(LastBox(), L"Backup failed");
  EXPECT_EQ(TreeBytes(folder), earlier);

  // Without a copier set, the store copies by itself again.
  DataStore::Instance().SetItemCopier(nullptr);
  Backup(folder, {msgbox::kIdYes});
  EXPECT_EQ(LastBox(), L"Backup succeeded\nDestination folder: " + folder.wstring());
  // The three entries existed only in memory, so finding them here shows that modified data is
  // saved before it is copied.
  EXPECT_EQ(ReadBytes(folder / "CallRegister-v150.dat"), CallLog(3, 'd'));
}

// A restore is all or nothing: one bad file must keep the good ones from being restored too.
TEST_F(StorageBackupTest, ADamagedBackupRestoresNothingAndAGoodOneRestoresAndReloads) {
  const fs::path folder = Documents() / "backup";
  Backup(folder);
  const std::string goodCards = ReadBytes(folder / "CardsInfoU.DAT");
  const std::string goodCalls = ReadBytes(folder / "CallRegister-v150.dat");
  // The user's data moves on after the backup.
  WriteBytes(CallsFile(), CallLog(1, 'n'));
  WriteBytes(CardsFile(), Archive(L"Card", L"John"));
  // Brings memory in line with the changed files. Backup and current data now differ in both
  // places, so a partial restore or an unwanted reload would be seen.
  DataStore::Instance().Load(L"CallRegister");
  DataStore::Instance().Load(L"CardsInfo");
  const auto data = TreeBytes(DataDir());

  // A fixed seed gives the same noise in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(300, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const struct {
    const char* what;
    fs::path file;
    std::string bytes;
  } damaged[] = {
      {"a truncated archive", "CardsInfoU.DAT", goodCards.substr(0, goodCards.size() - 3)},
      {"another section's file", "CardsInfoU.DAT", Archive(L"CardClass", L"Friends")},
      {"random bytes", "CardsInfoU.DAT", noise},
      {"a call log of the wrong size", "CallRegister-v150.dat", CallLog(2, 'c') + "x"},
  };
  for (const auto& d : damaged) {
    // Both files are made good again before one is damaged, so that no case inherits the damage of
    // the case before it.
    WriteBytes(folder / "CardsInfoU.DAT", goodCards);
    WriteBytes(folder / "CallRegister-v150.dat", goodCalls);
    WriteBytes(folder / d.file, d.bytes);
    Restore(folder);
    EXPECT_EQ(sandbox_->boxes->shown.back().caption, L"Data restore") << d.what;
    EXPECT_EQ(LastBox(),
              L"The backup in this folder is damaged or was not made by this program; nothing was "
              L"restored.\nSource folder: " +
                  folder.wstring())
        << d.what;
    // Files and memory are checked separately: the data folder must be untouched, and the sections
    // must not have been loaded again from the backup.
    EXPECT_EQ(TreeBytes(DataDir()), data) << d.what;
    EXPECT_EQ(calls_.held, CallLog(1, 'n')) << d.what;
    EXPECT_EQ(cards_.held, Archive(L"Card", L"John")) << d.what;
  }

  WriteBytes(folder / "CardsInfoU.DAT", goodCards);
  WriteBytes(folder / "CallRegister-v150.dat", goodCalls);
  Restore(folder);
  EXPECT_EQ(LastBox(), L"The data was restored\nSource folder: " + folder.wstring() +
                           L"\nPlease restart the program so that it works with the restored data");
  EXPECT_EQ(picker_->titles.back(), L"Please select a source directory");
  EXPECT_EQ(ReadBytes(CardsFile()), goodCards);
  EXPECT_EQ(calls_.held, goodCalls) << "reloaded";
  EXPECT_EQ(cards_.held, goodCards);

  // This folder was never created. It gets a message of its own, different from that for a damaged
  // backup.
  Restore(Documents() / "empty");
  EXPECT_EQ(LastBox(), L"No backup was found in this folder");
}

// Both commands check the phone before anything else, so neither a question nor the picker appears
// while it is busy.
TEST_F(StorageBackupTest, ABusyPhoneRefusesBothAndNoAnswerRestoresNothing) {
  busy = true;
  Backup(Documents() / "backup");
  EXPECT_EQ(LastBox(), L"Sorry, the data cannot be backed up while the device is in use");
  Restore(Documents() / "backup");
  EXPECT_EQ(LastBox(), L"Sorry, the data cannot be restored while the device is in use");
  EXPECT_EQ(sandbox_->boxes->shown.back().caption, L"Error");
  EXPECT_TRUE(picker_->titles.empty());
  busy = false;
  // Calls the command directly because the Restore helper would answer Yes.
  sandbox_->boxes->answers = {msgbox::kIdNo};
  page->OnRestore();
  EXPECT_EQ(LastBox(), L"Restoring will overwrite your current data. Do you want to continue?");
  // The question comes before the picker, so a No ends the restore with no folder asked for.
  EXPECT_TRUE(picker_->titles.empty());
  EXPECT_FALSE(fs::exists(Documents() / "backup"));
}

}  // namespace
