// The recordings list: its file as python3's struct lays it out, the folders, new recordings and
// their files, deleting, searching and the call log's numbering.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "media/records/recording_folder_notice.h"
#include "platform/paths/damaged_files.h"
#include "tests/media/recordings_fixture.h"
#include "tests/support/other_user.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;
namespace cp = platform::codepage;

struct LoadCase {
  const char* name;
  const char* fixture;
  std::vector<uint32_t> filesFor;  // ids whose standard file is in the default folder
  bool folderMissing;              // sp_voicerecfolder names a folder that is not there
  std::vector<uint32_t> ids;       // kept, in order
  uint32_t nextId;
  uint32_t storedCount;
};

class RecordingsLoadTest : public RecordingsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RecordingsLoadTest, KeepsWhatTheFileAndTheFoldersSay) {
  const LoadCase& c = GetParam();
  for (uint32_t id : c.filesFor) Touch(Folder() / StandardName(id));
  if (c.folderMissing) CurrentSettings().sp_voicerecfolder = cp::ToWide((appDir_ / "unmounted").string(), cp::kUtf8);
  LoadList(c.fixture);
  EXPECT_EQ(Ids(), c.ids);
  EXPECT_EQ(recordings_->NextId(), c.nextId);
  EXPECT_EQ(recordings_->StoredCount(), c.storedCount);
  for (const auto& recording : recordings_->Recordings()) EXPECT_NE(recording->callRegisterId, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecordingsLoadTest,
    ::testing::Values(LoadCase{"FileMissing", "three.dat", {1, 3}, false, {1, 3}, 10, 3},
                      LoadCase{"FolderMissing", "three.dat", {}, true, {1, 2, 3}, 10, 3},
                      LoadCase{"Durations", "durations.dat", {1, 2, 3}, false, {1, 3}, 10, 3},
                      LoadCase{"NextIdBelowHeld", "small_next.dat", {5}, false, {5}, 6, 1},
                      LoadCase{"Short", "short.dat", {1, 2, 3}, false, {1, 2}, 9, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingsTest, ALoadKeepsExactlyTheRecordingsWhoseFileALookUpFinds) {
  // The load lists the two folders once; what it keeps is what looking each file up would find.
  const fs::path other = appDir_ / "other";
  CurrentSettings().sp_voicerecfolder = cp::ToWide(other.string(), cp::kUtf8);
  Touch(other / StandardName(1));
  Touch(Folder() / StandardName(2));
  fs::create_symlink(other / "gone.mp3", other / StandardName(3));
  Touch(Folder() / "memo-b.mp3");
  Touch(appDir_ / "elsewhere.mp3");
  fs::create_symlink(appDir_ / "elsewhere.mp3", Folder() / StandardName(5));
  LoadList("five.dat");
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 4, 5}));
  for (const auto& recording : recordings_->Recordings())
    EXPECT_FALSE(recordings_->GetRecordingFilePath(*recording).IsEmpty()) << recording->id;
  Recording missing;
  missing.id = 3;
  missing.time = DateTimeInfo{2024, 1, 5, 9, 30, 0, 6};
  EXPECT_TRUE(recordings_->GetRecordingFilePath(missing).IsEmpty()) << "a link to nothing is no file";
  EXPECT_EQ(recordings_->NextId(), 10u);
  EXPECT_FALSE(store_.IsModified(RecordingManager::kSectionName));
}

// An MP3 that lame wrote and a crash cut off: 60 % of the bytes of a tone of the seconds given.
// Its length as lame decodes it goes to *seconds.
void MakeCutRecording(const fs::path& path, double toneSeconds, double* seconds) {
  TempDir temp;
  const std::string script = (SourceDir() / "tests" / "platform" / "sound_reference.py").string();
  const std::string wav = (temp / "tone.wav").string(), mp3 = (temp / "tone.mp3").string();
  ASSERT_EQ(RunProcess({Python3(), script, "tone", wav, "11025", "1", std::to_string(toneSeconds)}), 0);
  ASSERT_EQ(RunProcess({"lame", "--quiet", "-b", "32", "-m", "m", wav, mp3}), 0);
  const std::string whole = ReadFileBytes(mp3);
  fs::create_directories(path.parent_path());
  WriteFileBytes(path, whole.substr(0, whole.size() * 6 / 10));
  std::string frames;
  ASSERT_EQ(RunProcess({Python3(), script, "frames", path.string()}, &frames), 0);
  unsigned long count = 0, rate = 0;
  ASSERT_EQ(std::sscanf(frames.c_str(), "%lu %lu", &count, &rate), 2) << frames;
  *seconds = static_cast<double>(count) / static_cast<double>(rate);
}

TEST_F(RecordingsTest, ACutRecordingIsTakenBackAndTheNextIdMovesPastEveryStandardName) {
  const fs::path other = appDir_ / "other";
  CurrentSettings().sp_voicerecfolder = cp::ToWide(other.string(), cp::kUtf8);
  double seconds17 = 0, seconds18 = 0;
  MakeCutRecording(other / StandardName(17), 5, &seconds17);
  MakeCutRecording(Folder() / StandardName(18), 3, &seconds18);
  // Below the next id: a file the list let go of, not taken back.
  MakeCutRecording(other / StandardName(12), 3, &seconds18);
  // A name reserved before any sound came: nothing to take back, but its id is taken.
  WriteFileBytes(other / StandardName(21), "");
  Touch(other / "20240105-093000-0000019.mp3");  // not a name the program makes
  Touch(other / "notes.mp3");
  std::vector<const Recording*> changed;
  boost::signals2::scoped_connection watch =
      recordingEvents_.Changed.connect([&](const Recording* recording) { changed.push_back(recording); });

  LoadList("empty_next17.dat");
  ASSERT_EQ(Ids(), (std::vector<uint32_t>{17, 18}));
  for (const auto& recording : recordings_->Recordings()) {
    SCOPED_TRACE(recording->id);
    EXPECT_EQ(recording->type, kRecordingMemo);
    EXPECT_EQ(recording->callRegisterId, 0);
    EXPECT_EQ(recording->time, (DateTimeInfo{2024, 1, 5, 9, 30, 0, 6}));
    // No custom name cut from the file's: the standard name shows whole.
    EXPECT_FALSE(recording->HasCustomName());
    EXPECT_EQ(recording->GetDisplayName(), cp::ToWide(StandardName(recording->id), cp::kUtf8));
  }
  EXPECT_NEAR(recordings_->FindRecording(17)->duration, seconds17, 1.0);
  EXPECT_GE(recordings_->FindRecording(17)->duration, 2u);
  EXPECT_EQ(Native(recordings_->GetRecordingFilePath(*recordings_->FindRecording(17))),
            (other / StandardName(17)).string());
  EXPECT_EQ(Native(recordings_->GetRecordingFilePath(*recordings_->FindRecording(18))),
            (Folder() / StandardName(18)).string());
  EXPECT_EQ(RecordingManager::UnheardMemoCount, 2u) << "unheard";
  EXPECT_EQ(changed.size(), 2u);
  EXPECT_EQ(recordings_->NextId(), 22u);
  EXPECT_TRUE(store_.IsModified(RecordingManager::kSectionName));

  // The next recording takes an id no file has; saved and loaded again, nothing more comes back.
  EXPECT_EQ(recordings_->AddRecording(kRecordingCall)->id, 22u);
  ASSERT_TRUE(store_.SaveAllModified());
  ASSERT_TRUE(store_.Unload(RecordingManager::kSectionName));
  ASSERT_TRUE(recordings_->Load());
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{17, 18, 22}));
  EXPECT_EQ(recordings_->NextId(), 23u);
  EXPECT_EQ(RecordingManager::UnheardMemoCount, 2u);
}

TEST_F(RecordingsTest, IdZeroKeepsItsCustomFile) {
  Touch(Folder() / StandardName(2));
  Touch(Folder() / "memo-a.mp3");
  LoadList("id_zero.dat");
  // id 0 takes the next id; its link -1 becomes 0.
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(recordings_->NextId(), 5u);
  Recording* given = recordings_->FindRecording(4);
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(given->callRegisterId, 0);
  EXPECT_EQ(Native(recordings_->GetRecordingFilePath(*given)), (Folder() / "memo-a.mp3").string());
}

TEST_F(RecordingsTest, StoredCountStaysUntilTheNextSaveWritesTheList) {
  for (uint32_t id : {1, 2, 3}) Touch(Folder() / StandardName(id));
  LoadList("durations.dat");
  EXPECT_EQ(recordings_->StoredCount(), 3u);
  recordings_->MarkModified();
  ASSERT_TRUE(store_.SaveAllModified());
  const std::string saved = ReadFileBytes(ListFile());
  ASSERT_EQ(saved.size(), 8u + 2 * 48);
  EXPECT_EQ(saved.substr(0, 4), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(recordings_->StoredCount(), 2u);
}

TEST_F(RecordingsTest, SavesWhatItLoadedByteForByte) {
  cp::SetAnsiCodePage(936);
  Touch(Folder() / "录音文件测试一二三四.mp3");
  Touch(Folder() / "abc.mp3");
  LoadList("stored.dat");
  ASSERT_EQ(Ids(), (std::vector<uint32_t>{5, 7}));
  const Recording& named = *recordings_->Recordings()[0];
  EXPECT_EQ(named.CustomNameBytes().size(), 20u);
  EXPECT_EQ(named.GetDisplayName(), L"录音文件测试一二三四");
  EXPECT_EQ(named.duration, RecordingManager::kMaxDuration);
  recordings_->MarkModified();
  ASSERT_TRUE(store_.SaveAllModified());
  EXPECT_EQ(ReadFileBytes(ListFile()), ReadFileBytes(RecordingsFixture("stored.dat")));
}

// A list file larger than the largest the list writes (its head a whole list, the rest sparse) is
// not read at all: no recording of it is loaded, it is told as damaged, and the next save keeps it
// by its name, never copied.
TEST_F(RecordingsTest, AFileLargerThanAnyListIsDamagedUnreadAndKeptByItsName) {
  Touch(Folder() / "abc.mp3");
  fs::create_directories(folders_.data());
  WriteFileBytes(ListFile(), ReadFileBytes(RecordingsFixture("stored.dat")));
  lindro::test::GrowSparse(ListFile(), RecordingManager::kMaxFileBytes + 1);
  const uint64_t inode = lindro::test::InodeAt(ListFile());
  recordings_->Load();
  EXPECT_TRUE(Ids().empty()) << "nothing of it is read";
  const auto notices = platform::paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].file, ListFile());
  recordings_->AddRecording(kRecordingCall);
  ASSERT_TRUE(store_.SaveAllModified());
  EXPECT_EQ(ReadFileBytes(ListFile()), recordings_->FileBytes());
  EXPECT_EQ(lindro::test::InodeAt(ListFile().string() + ".damaged"), inode);
  EXPECT_EQ(fs::file_size(ListFile().string() + ".damaged"), RecordingManager::kMaxFileBytes + 1);
}

TEST_F(RecordingsTest, AFailedWriteKeepsTheOldFile) {
  Touch(Folder() / "abc.mp3");
  Touch(Folder() / "录音文件测试一二三四.mp3");
  cp::SetAnsiCodePage(936);
  LoadList("stored.dat");
  const std::string before = ReadFileBytes(ListFile());
  recordings_->AddRecording(kRecordingCall);
  // A full disk: the write fails part-way.
  std::ofstream full("/dev/full", std::ios::binary);
  EXPECT_FALSE(recordings_->WriteFile(full));
  struct FailingWrites : RecordingFileAccess {
    bool WriteWhole(std::ostream&, std::string_view) override { return false; }
  } failing;
  recordings_->SetFileAccess(&failing);
  const std::vector<std::string> names = FolderNames(ListFile().parent_path());
  EXPECT_FALSE(store_.SaveAllModified());
  recordings_->SetFileAccess(nullptr);
  EXPECT_EQ(ReadFileBytes(ListFile()), before);
  EXPECT_EQ(FolderNames(ListFile().parent_path()), names) << "no temporary file is left";
}

// The list is never written through a link another user could have put at its temporary name: the
// file the link names is neither made nor changed, and the list is saved. A link the user made at
// the list's own name stays, and the file it leads to is saved.
TEST_F(RecordingsTest, TheListIsNeverWrittenThroughALinkAnotherUserCouldHaveMade) {
  LoadList("stored.dat");
  TempDir other;
  const fs::path saving = ListFile().string() + ".saving";
  for (const ForeignLinkCase& c : kForeignLinkCases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && SkipWithoutRoot(c.name)) continue;
    fs::create_symlink(other.path() / "planted", saving);
    if (c.needsRoot) {
      ASSERT_EQ(::lchown(saving.c_str(), kOtherUser, kOtherUser), 0);
    }
    ASSERT_EQ(::chmod(ListFile().parent_path().c_str(), c.folderMode), 0);
    recordings_->AddRecording(kRecordingCall);
    EXPECT_TRUE(store_.SaveAllModified());
    ASSERT_EQ(::chmod(ListFile().parent_path().c_str(), 0700), 0);
    EXPECT_FALSE(fs::exists(other.path() / "planted"));
    // The save made a name of its own; the link stays where it was put, leading nowhere.
    EXPECT_TRUE(fs::is_symlink(saving));
    fs::remove(saving);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ListFile())));
    EXPECT_EQ(ReadFileBytes(ListFile()), recordings_->FileBytes());
  }
  // The user's own link at the list's name in the user's folder is followed, and stays.
  fs::rename(ListFile(), other.path() / "mine");
  fs::create_symlink(other.path() / "mine", ListFile());
  recordings_->AddRecording(kRecordingCall);
  EXPECT_TRUE(store_.SaveAllModified());
  EXPECT_TRUE(fs::is_symlink(ListFile()));
  EXPECT_EQ(ReadFileBytes(other.path() / "mine"), recordings_->FileBytes());
  EXPECT_EQ(FolderNames(other.path()), std::vector<std::string>{"mine"}) << "nothing left beside it";
}

TEST_F(RecordingsTest, NewCallsAreNumberedAboveTheRecordingsLinksAfterEitherLoad) {
  // The call log first, then the recordings.
  LoadCallLog("calllog_next5.dat");
  EXPECT_EQ(manager_->NextId(), 5u);
  Touch(Folder() / StandardName(1));
  LoadList("link9.dat");
  EXPECT_EQ(manager_->AddRecord(L"801", kCallMissed)->id, 10u);

  // A call log restored from a backup, loaded after the recordings.
  LoadCallLog("calllog_next5.dat");
  EXPECT_EQ(manager_->AddRecord(L"802", kCallMissed)->id, 10u);
}

TEST_F(RecordingsTest, AnUpgradeFromTheOldestVersionKeepsEveryRecording) {
  // The older release kept the list and the recordings in the folder VoiceRec of the program folder.
  const fs::path old = appDir_.path() / "VoiceRec";
  fs::create_directories(old);
  WriteFileBytes(old / "VoiceRec.DAT", ReadFileBytes(RecordingsFixture("three.dat")));
  for (uint32_t id : {1, 2, 3}) Touch(old / StandardName(id));
  CurrentSettings().sp_voicerecfolder = L"VoiceRec";
  store_.MigrateOldFiles();
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_TRUE(fs::exists(ListFile()));
  EXPECT_FALSE(fs::exists(old));
  for (uint32_t id : {1, 2, 3}) EXPECT_TRUE(fs::exists(Folder() / StandardName(id))) << id;
  for (const auto& recording : recordings_->Recordings())
    EXPECT_FALSE(recordings_->GetRecordingFilePath(*recording).IsEmpty());
}

// ---- folders and new recordings ----

TEST_F(RecordingsTest, RecordingFolderFromTheSetting) {
  const std::string data = folders_.data().string();
  struct Case {
    std::wstring setting;
    std::string folder;
  } cases[] = {{L"", data + "/Recording"},
               {L"VoiceRec", data + "/Recording"},
               {L"voicerec", "voicerec"},
               {L"/mnt/rec", "/mnt/rec"}};
  for (const Case& c : cases) {
    CurrentSettings().sp_voicerecfolder = c.setting;
    EXPECT_EQ(Native(recordings_->GetRecordingFolder()), c.folder);
    EXPECT_EQ(cp::ToNarrow(recordings_->RecordingFolder(), cp::kUtf8), c.folder);
  }
}

TEST_F(RecordingsTest, ANewRecordingSkipsStandardNamesTakenInEitherFolder) {
  const fs::path other = appDir_ / "other";
  CurrentSettings().sp_voicerecfolder = cp::ToWide(other.string(), cp::kUtf8);
  for (const fs::path& taken : {other, Folder()}) {
    fs::remove_all(other);
    fs::remove_all(Folder());
    if (store_.IsLoaded(RecordingManager::kSectionName)) {
      ASSERT_TRUE(store_.Unload(RecordingManager::kSectionName));
    }
    LoadList("empty_next17.dat");
    Touch(taken / StandardName(17));
    Recording* added = recordings_->AddRecording(kRecordingCall);
    EXPECT_EQ(added->id, 18u) << taken;
    EXPECT_EQ(added->type, kRecordingCall);
    // The first 20 characters of the standard name; the standard file is still found.
    EXPECT_EQ(std::string(added->CustomNameBytes()), "20240105-093000-0000");
    EXPECT_EQ(Native(recordings_->GetRecordingFilePath(*added)), (other / StandardName(18)).string());
    EXPECT_EQ(fs::file_size(other / StandardName(18)), 0u);
    EXPECT_EQ(recordings_->AddRecording(kRecordingMemo)->id, 19u);
    EXPECT_EQ(recordings_->StoredCount(), 2u);
    EXPECT_TRUE(store_.IsModified(RecordingManager::kSectionName));
  }
}

TEST_F(RecordingsTest, ANewRecordingFallsBackToTheDefaultFolder) {
  // A folder under a file: nobody, root included, can make it.
  Touch(appDir_ / "plain");
  const std::wstring chosen = cp::ToWide((appDir_ / "plain" / "rec").string(), cp::kUtf8);
  CurrentSettings().sp_voicerecfolder = chosen;
  std::vector<const Recording*> added;
  std::vector<std::pair<std::wstring, std::wstring>> passedOver;
  boost::signals2::scoped_connection watch =
      recordingEvents_.Changed.connect([&](const Recording* recording) { added.push_back(recording); });
  boost::signals2::scoped_connection told = recordingEvents_.PassedOver.connect(
      [&](const std::wstring& from, const std::wstring& to) { passedOver.emplace_back(from, to); });
  Recording* recording = recordings_->AddRecording(kRecordingSelf);
  EXPECT_EQ(Native(recordings_->GetRecordingFilePath(*recording)), (Folder() / StandardName(recording->id)).string());
  EXPECT_EQ(added, std::vector<const Recording*>{recording});
  EXPECT_EQ(passedOver,
            (std::vector<std::pair<std::wstring, std::wstring>>{{chosen, cp::ToWide(Folder().string(), cp::kUtf8)}}));
  // The default folder chosen takes it: nothing to tell.
  CurrentSettings().sp_voicerecfolder.clear();
  recordings_->AddRecording(kRecordingSelf);
  EXPECT_EQ(passedOver.size(), 1u);
}

// A recordings folder others may write could have its files swapped while they are recorded: the
// recording is reserved in the default folder instead.
TEST_F(RecordingsTest, ANewRecordingGoesOnlyIntoAFolderOfTheUsersOwn) {
  const fs::path loose = appDir_ / "shared";
  fs::create_directories(loose);
  ::chmod(loose.c_str(), 0777);
  CurrentSettings().sp_voicerecfolder = cp::ToWide(loose.string(), cp::kUtf8);
  int told = 0;
  boost::signals2::scoped_connection telling =
      recordingEvents_.PassedOver.connect([&](const std::wstring&, const std::wstring&) { ++told; });
  Recording* recording = recordings_->AddRecording(kRecordingCall);
  EXPECT_EQ(Native(recordings_->GetRecordingFilePath(*recording)), (Folder() / StandardName(recording->id)).string());
  EXPECT_EQ(told, 1);
  // A later part of its call goes where the recording went.
  EXPECT_EQ(fs::path(Native(recordings_->MakeTempFileName())).parent_path(), Folder());
  EXPECT_TRUE(fs::is_empty(loose));
  ::chmod(loose.c_str(), 0700);
  EXPECT_EQ(fs::path(Native(recordings_->MakeTempFileName())).parent_path(), loose);

  // A folder the program makes for it is the user's alone whatever the umask.
  const fs::path made = appDir_ / "calls" / "2024";
  CurrentSettings().sp_voicerecfolder = cp::ToWide(made.string(), cp::kUtf8);
  const mode_t mask = ::umask(002);
  Recording* second = recordings_->AddRecording(kRecordingCall);
  ::umask(mask);
  EXPECT_EQ(Native(recordings_->GetRecordingFilePath(*second)), (made / StandardName(second->id)).string());
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(told, 1) << "the folder chosen took it";
}

// The words for a chosen folder that takes no recordings say why and where they go; a folder that
// takes them gets none on the settings page, and a recording that went elsewhere all the same is
// told where it went.
TEST(RecordingFolderNotice, SaysWhyAndWhereRecordingsGo) {
  namespace pp = platform::paths;
  TempDir temp;
  fs::create_directories(temp / "mine");
  fs::create_directories(temp / "loose");
  ::chmod((temp / "mine").c_str(), 0700);
  ::chmod((temp / "loose").c_str(), 0777);
  WriteFileBytes(temp / "plain", "x");
  const std::wstring used = L"/home/me/.local/share/Corvel/Recording";
  const auto wide = [&temp](const char* name) { return cp::ToWide((temp / name).string(), cp::kUtf8); };
  const auto warning = [&](const char* name) {
    return RecordingFolderWarning(wide(name), used, pp::CheckPrivateFolder(temp / name));
  };
  EXPECT_EQ(warning("mine"), L"");
  EXPECT_EQ(warning("missing"), L"");
  const std::wstring loose = warning("loose");
  EXPECT_EQ(loose.find(L"Other users can write in " + wide("loose")), 0u) << loose;
  EXPECT_NE(loose.find(L"chmod go-w"), std::wstring::npos) << loose;
  EXPECT_NE(loose.find(L"Until then, recordings go to " + used + L"."), std::wstring::npos) << loose;
  const std::wstring plain = warning("plain");
  EXPECT_NE(plain.find(wide("plain") + L" cannot be reached safely"), std::wstring::npos) << plain;
  EXPECT_NE(plain.find(used), std::wstring::npos) << plain;

  const std::wstring went = L"A recording went to " + used + L", not to the folder chosen in the settings.";
  const std::wstring told = RecordingPassedOverNotice(wide("loose"), used, pp::CheckPrivateFolder(temp / "loose"));
  EXPECT_EQ(told.find(went), 0u) << told;
  EXPECT_NE(told.find(L"chmod go-w"), std::wstring::npos) << told;
  // Mended since, the folder is named as one that could not be written at the time.
  EXPECT_EQ(RecordingPassedOverNotice(wide("mine"), used, pp::CheckPrivateFolder(temp / "mine")),
            went + L"\n\nThe folder " + wide("mine") + L" could not be written.");
  EXPECT_EQ(RecordingFolderCaption(), L"Recordings folder");
}

TEST_F(RecordingsTest, TemporaryNamesSkipFilesThatExist) {
  const std::wstring first = recordings_->MakeTempFileName().FileName();
  ASSERT_EQ(first.substr(0, 3), L"tmp");
  const unsigned n = static_cast<unsigned>(std::stoul(first.substr(3)));
  auto name = [](unsigned k) {
    char text[16];
    std::snprintf(text, sizeof text, "tmp%02u.mp3", k);
    return std::string(text);
  };
  EXPECT_EQ(cp::ToNarrow(first, cp::kUtf8), name(n));
  EXPECT_FALSE(fs::exists(Folder() / name(n)));
  // Recordings the user renamed so, in either folder.
  const fs::path other = appDir_ / "other";
  CurrentSettings().sp_voicerecfolder = cp::ToWide(other.string(), cp::kUtf8);
  Touch(other / name(n + 1));
  Touch(Folder() / name(n + 2));
  EXPECT_EQ(Native(recordings_->MakeTempFileName()), (other / name(n + 3)).string());
}

TEST_F(RecordingsTest, CustomNamesAndStandardNames) {
  cp::SetAnsiCodePage(936);
  Recording recording;
  // 9 double-byte characters, a letter and one more: 21 bytes, cut before the last character.
  recording.SetCustomName(L"录音文件测试一二三a四");
  EXPECT_EQ(recording.CustomNameBytes().size(), 19u);
  EXPECT_EQ(recording.GetCustomName(), L"录音文件测试一二三a");
  EXPECT_EQ(recording.customName[19], '\0');
  recording.SetCustomName(L"");
  EXPECT_FALSE(recording.HasCustomName());
  recording.id = 1234567;
  recording.time = DateTimeInfo{2024, 1, 5, 9, 30, 0, 6};
  EXPECT_EQ(recording.GetDisplayName(), L"20240105-093000-1234567.mp3");
}

TEST_F(RecordingsTest, GetRecordingFilePathLooksInThisOrder) {
  const fs::path other = appDir_ / "other";
  CurrentSettings().sp_voicerecfolder = cp::ToWide(other.string(), cp::kUtf8);
  Recording recording;
  recording.id = 17;
  recording.time = DateTimeInfo{2024, 1, 5, 9, 30, 0, 6};
  recording.SetCustomName(L"abc");
  const std::string standard = StandardName(17);
  struct Case {
    std::vector<fs::path> files;
    fs::path found;  // empty: none
  } cases[] = {
      {{other / "abc.mp3", Folder() / "abc.mp3", other / standard}, other / "abc.mp3"},
      {{Folder() / "abc.mp3", other / standard}, Folder() / "abc.mp3"},
      {{other / standard, Folder() / standard}, other / standard},
      {{Folder() / standard}, Folder() / standard},
      {{}, {}},
  };
  for (const Case& c : cases) {
    fs::remove_all(other);
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    for (const fs::path& file : c.files) Touch(file);
    EXPECT_EQ(Native(recordings_->GetRecordingFilePath(recording)), c.found.string());
  }
  // A custom name never leaves the folders.
  Touch(appDir_ / "escape.mp3");
  recording.SetCustomName(L"../escape");
  EXPECT_TRUE(recordings_->FindInRecordingFolders(L"../escape").IsEmpty());
  EXPECT_TRUE(recordings_->GetRecordingFilePath(recording).IsEmpty());
}

// ---- deleting ----

TEST_F(RecordingsTest, DeleteAnnouncesUnlinksThenDeletesTheFile) {
  Recording* recording = recordings_->AddRecording(kRecordingMemo);
  recordings_->AddRecording(kRecordingMemo);
  recordingEvents_.Updated(recording);
  recordingEvents_.Updated(recordings_->Recordings()[1].get());
  EXPECT_EQ(RecordingManager::UnheardMemoCount, 2u);
  CallRegister* entry = manager_->AddRecord(L"801", kCallAnswered);
  manager_->LinkRecording(entry, recording);
  const fs::path file = Folder() / StandardName(recording->id);
  ASSERT_TRUE(fs::exists(file));

  std::vector<std::string> seen;
  boost::signals2::scoped_connection removed = recordingEvents_.Removed.connect([&](const Recording* r) {
    // Still whole when the views hear of it.
    seen.push_back("removed " + std::to_string(r->id) + (fs::exists(file) ? " file" : ""));
  });
  boost::signals2::scoped_connection sound = SoundFileRemovedSignal().connect(
      [&](const std::wstring& name) { seen.push_back("sound " + cp::ToNarrow(name, cp::kUtf8)); });
  boost::signals2::scoped_connection unlinked = events_.Changed.connect([&](const CallRegister* e) {
    seen.push_back("unlinked " + std::to_string(e ? e->recordingId : -1) + (fs::exists(file) ? " file" : ""));
  });
  const uint32_t id = recording->id;
  EXPECT_TRUE(recordings_->DeleteRecording(recording));
  EXPECT_EQ(seen, (std::vector<std::string>{"removed " + std::to_string(id) + " file", "sound " + StandardName(id),
                                            "unlinked 0 file"}));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(recordings_->FindRecording(static_cast<int32_t>(id)), nullptr);
  EXPECT_EQ(entry->recordingId, 0);
  EXPECT_EQ(RecordingManager::UnheardMemoCount, 0u);
}

TEST_F(RecordingsTest, DeleteByIdFreesOnlyTheListsOwnObject) {
  Recording* recording = recordings_->AddRecording(kRecordingCall);
  // A copy with the same id, owned by the caller: the list's object goes, the copy stays the caller's.
  Recording copy = *recording;
  const Recording* announced = nullptr;
  boost::signals2::scoped_connection removed =
      recordingEvents_.Removed.connect([&](const Recording* r) { announced = r; });
  EXPECT_TRUE(recordings_->DeleteRecording(&copy));
  EXPECT_EQ(announced, recording);
  EXPECT_TRUE(recordings_->Recordings().empty());
  EXPECT_EQ(copy.id, 1u);
  EXPECT_FALSE(recordings_->DeleteRecording(nullptr));
  EXPECT_FALSE(recordings_->DeleteLastRecording());
}

TEST_F(RecordingsTest, DeleteReportsOnlyAFileThatCouldNotGo) {
  struct RefusingRemoval : RecordingFileAccess {
    bool Remove(const PathBuffer&) override { return false; }
  } refusing;
  // No file: true, and the call log still loses the link.
  Recording* missing = recordings_->AddRecording(kRecordingCall);
  CallRegister* entry = manager_->AddRecord(L"801", kCallAnswered);
  manager_->LinkRecording(entry, missing);
  fs::remove(Folder() / StandardName(missing->id));
  EXPECT_TRUE(recordings_->DeleteLastRecording());
  EXPECT_EQ(entry->recordingId, 0);

  Recording* kept = recordings_->AddRecording(kRecordingCall);
  const fs::path file = Folder() / StandardName(kept->id);
  recordings_->SetFileAccess(&refusing);
  EXPECT_FALSE(recordings_->DeleteRecording(kept));
  recordings_->SetFileAccess(nullptr);
  EXPECT_TRUE(recordings_->Recordings().empty());
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(RecordingsTest, DropAnnouncesWhileTheRecordingsExist) {
  recordings_->AddRecording(kRecordingCall);
  size_t heldWhenCleared = 0;
  boost::signals2::scoped_connection cleared =
      recordingEvents_.Cleared.connect([&] { heldWhenCleared = recordings_->Recordings().size(); });
  recordings_->MarkModified();
  ASSERT_TRUE(store_.SaveAllModified());
  ASSERT_TRUE(store_.Unload(RecordingManager::kSectionName));
  EXPECT_EQ(heldWhenCleared, 1u);
  EXPECT_TRUE(recordings_->Recordings().empty());
  EXPECT_EQ(recordings_->StoredCount(), 1u);
  // Not in backups.
  store_.BackupRestore(cp::ToWide((appDir_ / "backup").string(), cp::kUtf8), DataStore::kBackup, true);
  EXPECT_FALSE(fs::exists(appDir_ / "backup" / "Recording-v150.dat"));
}

// ---- searching ----

TEST_F(RecordingsTest, SearchByFieldTypeAndDay) {
  CardInfo* card = AddCard(L"Wang Fang", L"Acme", {{kFieldMobile1, "13912345678"}});
  Recording* call = recordings_->AddRecording(kRecordingCall);
  CallRegister* entry = manager_->AddRecord(L"13912345678", kCallAnswered);
  manager_->LinkRecording(entry, call);
  entry->cardId = IdOf(card);
  Recording* self = recordings_->AddRecording(kRecordingSelf);
  Recording* memo = recordings_->AddRecording(kRecordingMemo);
  memo->time = DateTimeInfo{2000, 1, 1, 8, 0, 0, 7};
  Touch(Folder() / "20000101-080000-000003.mp3");
  memo->SetCustomName(L"");
  const int today = DayNumberSince2000(2024, 1, 5);
  using Found = std::vector<Recording*>;
  struct Case {
    int8_t type;
    int from, to;
    RecordingSearchField field;
    std::wstring keyword;
    Found found;
  } cases[] = {
      {-1, 0, today, kRecordingSearchAll, L"", {memo, self, call}},
      {-1, 0, 0, kRecordingSearchAll, L"", {memo}},
      {-1, today, today, kRecordingSearchFullName, L"wang", {call}},
      {-1, today, today, kRecordingSearchPhone, L"1391234", {call}},
      {-1, today, today, kRecordingSearchPhone, L"self rec", {self}},
      {-1, today, today, kRecordingSearchCompany, L"acme", {call}},
      {-1, 0, today, kRecordingSearchName, L"-000003", {memo}},
      // Self recordings: the name field is the file's name; "Self Recording" is not searched.
      {kRecordingSelf, today, today, kRecordingSearchFullName, L"20240105", {self}},
      {kRecordingSelf, today, today, kRecordingSearchFullName, L"self", {}},
      {kRecordingSelf, today, today, kRecordingSearchAll, L"self", {}},
      {kRecordingCall, 0, today, kRecordingSearchAll, L"", {call}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recordings_->SearchRecordings(c.type, c.from, c.to, c.field, c.keyword), c.found)
        << int(c.type) << " " << c.from << " " << c.field << " " << cp::ToNarrow(c.keyword, cp::kUtf8);
  EXPECT_EQ(recordings_->QueryRecordings(-1), (Found{memo, self, call}));
  EXPECT_EQ(recordings_->QueryRecordings(kRecordingSelf), (Found{self}));
}

TEST_F(RecordingsTest, MemosCountUntilHeard) {
  Recording* memo = recordings_->AddRecording(kRecordingMemo);
  Recording* call = recordings_->AddRecording(kRecordingCall);
  recordingEvents_.Updated(memo);
  recordingEvents_.Updated(call);
  EXPECT_EQ(RecordingManager::UnheardMemoCount, 1u);
  int changedWithNull = 0;
  boost::signals2::scoped_connection changed =
      recordingEvents_.Changed.connect([&](const Recording* r) { changedWithNull += r == nullptr; });
  recordings_->MarkMemosHeard();
  recordings_->MarkMemosHeard();
  EXPECT_EQ(RecordingManager::UnheardMemoCount, 0u);
  EXPECT_EQ(changedWithNull, 1);
}

}  // namespace
}  // namespace lindro::test
