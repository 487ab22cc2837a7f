// The call log's file, its store section and migration, its queries and the soft-delete
// lifecycle. Files come from make_call_log.py (python3 struct), written from the layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/records/call_log_cards.h"
#include "platform/paths/damaged_files.h"
#include "support/failing_buffer.h"
#include "tests/media/call_log_fixture.h"

namespace fs = std::filesystem;
using lindro::test::CallLogFixture;
using lindro::test::CallLogTest;
using lindro::test::FailingBuffer;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

// Runs the call log manager on files in the test's data folder. A test loads a prepared file or
// adds entries, then checks the lookups, the signals heard and the bytes written when the store
// saves its modified sections. A file is 8 bytes of header and 60 bytes for each entry, which the
// size checks rely on. Deleting only flags an entry: lookups pass over it at once, the next save
// still writes it and the load after that drops it, so these stages are checked in that order.
struct ExpectedEntry {
  uint32_t id;
  std::string number;
  int32_t cardId = 0;
  int32_t recordingId = 0;
};

struct FileCase {
  const char* file;
  uint32_t nextId;  // after the load
  std::vector<ExpectedEntry> entries;
};

class CallLogFileTable : public CallLogTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CallLogFileTable, LoadsAsTheLayoutSays) {
  const FileCase& c = GetParam();
  LoadFixture(c.file);
  const auto& entries = manager_->Entries();
  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(entries.size(), c.entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].id, c.entries[i].id);
    EXPECT_EQ(entries[i].Number(), c.entries[i].number);
    EXPECT_EQ(entries[i].cardId, c.entries[i].cardId);
    EXPECT_EQ(entries[i].recordingId, c.entries[i].recordingId);
    EXPECT_EQ(entries[i].deleted, 0);
  }
  // In small_next.dat the largest stored id is 9, so the entry without an id gets 10 and the next
  // id is 11. A deleted entry's id stays used: deleted.dat loads 1 and 3 and goes on with 4.
  EXPECT_EQ(manager_->NextId(), c.nextId);
  // The next new entry takes the next id.
  EXPECT_EQ(manager_->AddRecord(L"801", kCallAnswered)->id, c.nextId);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CallLogFileTable,
    ::testing::Values(
        FileCase{"empty_next7.dat", 7, {}},
        // Ids of 0 get the next ids in file order.
        FileCase{"id_zero.dat", 7, {{3, "801"}, {5, "802"}, {6, "803"}}},
        FileCase{"minus_one.dat", 2, {{1, "801", 0, 0}}},
        FileCase{"unknown.dat", 4, {{1, ""}, {2, ""}, {3, "801"}}},
        FileCase{"deleted.dat", 4, {{1, "801"}, {3, "803"}}},
        // The file ends inside the third entry: the two whole ones are kept.
        FileCase{"short.dat", 9, {{1, "801"}, {2, "802"}}},
        FileCase{"number30.dat", 2, {{1, "004412345678901234567890123456"}}},
        // The stored next id 2 is below the ids loaded: it moves above the largest, so the
        // entry without an id cannot take an id that another entry has.
        FileCase{"small_next.dat", 11, {{5, "801"}, {10, "802"}, {9, "803"}}},
        FileCase{"stored.dat", 40,
                 {{1, "008613912345678", 12, 3}, {2, "008601012345678"}, {7, "801", 4}, {39, ""}}}),
    [](const ::testing::TestParamInfo<FileCase>& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so the extension is
      // cut off: "id_zero.dat" becomes "id_zero".
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

TEST_F(CallLogTest, StoredEntriesSaveBackByteForByte) {
  LoadFixture("stored.dat");
  const CallRegister& first = manager_->Entries().front();
  EXPECT_EQ(first.type, kCallMissed);
  // The largest value of 16 unsigned bits; read as signed it would come out as -1.
  EXPECT_EQ(first.duration, 65535);
  EXPECT_EQ(first.time, (DateTimeInfo{2000, 4, 10, 23, 59, 58, 2}));
  // The reserved bytes hold values other than zero, so a save that cleared them would fail the
  // comparison below.
  EXPECT_EQ(first.reserved13, 0xA1);
  EXPECT_EQ(first.reserved22, 0xB2);

  // Loading changes nothing that needs saving. Without this mark the comparison could pass with no
  // file written at all.
  manager_->MarkModified();
  ASSERT_TRUE(store_.SaveAllModified());
  EXPECT_EQ(ReadFileBytes(DataFile()), ReadFileBytes(CallLogFixture("stored.dat")));
}

TEST_F(CallLogTest, AbsentFileIsAnEmptyLog) {
  // Nothing loaded, so that a migration takes the older file; the log is empty and usable.
  EXPECT_FALSE(manager_->Load());
  EXPECT_TRUE(store_.IsLoaded(CallRegisterManager::kSectionName));
  EXPECT_TRUE(manager_->Entries().empty());
  EXPECT_EQ(manager_->NextId(), 1u);
  manager_->ReadFile(manager_->GetNoteFilePath(1));  // reading a missing file changes nothing
  EXPECT_TRUE(manager_->Entries().empty());
  // The note folder is made with the load.
  EXPECT_TRUE(fs::is_directory(folders_.data() / "CallRegister"));
}

// A writer whose file takes so many bytes and then fails like a full disk.
class FullDiskWriter : public CallLogFileWriter {
 public:
  explicit FullDiskWriter(size_t budget) : budget_(budget) {}

  std::unique_ptr<std::ostream> Wrap(std::ostream& file) override {
    struct Stream : std::ostream {
      // The buffer member does not exist yet while the base class is built, so the stream starts
      // on a null buffer, which sets its bad bit. Setting the buffer in the body also clears that
      // state; otherwise no byte would ever reach the budget.
      Stream(std::ostream& file, size_t budget) : std::ostream(nullptr), buffer(file, budget) { rdbuf(&buffer); }
      FailingBuffer buffer;
    };
    return std::make_unique<Stream>(file, budget_);
  }
  // Reports failure and touches neither the path nor the data, so this writer never puts a file in
  // place.
  bool Replace(const fs::path&, std::string_view) override { return false; }

 private:
  size_t budget_;
};

class WriterScope {
 public:
  // Setting a writer returns the one before it, which the destructor puts back. The scope must be
  // declared after its writer, so that the writer is still alive when it is taken out of use.
  explicit WriterScope(CallLogFileWriter* writer) : previous_(SetCallLogFileWriter(writer)) {}
  ~WriterScope() { SetCallLogFileWriter(previous_); }

 private:
  CallLogFileWriter* previous_;
};

// A file larger than the largest the log writes is not read at all (its head a whole log, the rest
// sparse, so that the test takes no room): nothing of it is loaded, it is told as damaged, and the
// next save keeps it by its name, never copied, and writes the log anew. One of the largest size is
// read.
TEST_F(CallLogTest, AFileLargerThanAnyLogIsDamagedUnreadAndKeptByItsName) {
  // The two sizes lie on either side of the limit: the largest allowed is read and gives the 4
  // entries at its head, one byte more gives none.
  struct Case {
    uint64_t size;
    size_t entries;  // loaded
    bool refused;
  } cases[] = {{CallRegisterManager::kMaxFileBytes, 4, false}, {CallRegisterManager::kMaxFileBytes + 1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // On the second pass the section is still loaded from the first, and it has to be unloaded
    // before the file under it is replaced.
    if (store_.IsLoaded(CallRegisterManager::kSectionName)) {
      ASSERT_TRUE(manager_->Unload());
    }
    // Notices are kept for the whole process, so those of the pass before are dropped or the count
    // of one below would be wrong.
    platform::paths::ForgetDamagedFiles();
    fs::remove_all(folders_.data());
    fs::create_directories(folders_.data());
    WriteFileBytes(DataFile(), ReadFileBytes(CallLogFixture("stored.dat")));
    lindro::test::GrowSparse(DataFile(), c.size);
    // A renamed file keeps its inode and a copied one gets a new number, which is how the test
    // tells that the large file was moved.
    const uint64_t inode = lindro::test::InodeAt(DataFile());
    manager_->Load();
    EXPECT_EQ(manager_->Entries().size(), c.entries);
    // Taken before the save, yet the notice already names the place where the damaged file will be
    // kept; the checks after the save hold it to that name.
    const auto notices = platform::paths::TakeDamagedFileNotices();
    ASSERT_EQ(notices.size(), 1u) << "either way it is damaged: bytes after its last entry";
    EXPECT_EQ(notices[0].read.data, "CallRegister");
    EXPECT_EQ(notices[0].read.records, static_cast<int64_t>(c.entries)) << "told with what was read of it";
    if (!c.refused) continue;
    manager_->AddRecord(L"801", kCallAnswered);
    ASSERT_TRUE(store_.SaveAllModified());
    // The refused file left the log empty, so the new file holds the one added entry: 8 + 60 = 68
    // bytes.
    EXPECT_EQ(fs::file_size(DataFile()), 8u + 60);
    EXPECT_EQ(lindro::test::InodeAt(notices[0].copy), inode);
    EXPECT_EQ(notices[0].copy, folders_.data() / "CallRegister-v150.dat.damaged");
    EXPECT_EQ(fs::file_size(notices[0].copy), c.size);
  }
}

// A folder put at the name earlier releases gave a save's new file keeps no call from being saved.
TEST_F(CallLogTest, AFolderAtTheNameASaveOnceTookKeepsNoCallFromBeingSaved) {
  LoadFixture("stored.dat");
  fs::create_directory(folders_.data() / "CallRegister-v150.dat.saving");
  manager_->AddRecord(L"13912345678", kCallDialed);
  ASSERT_TRUE(store_.SaveAllModified());
  // The four stored entries and the new one: 8 + 60 * 5 = 308 bytes.
  EXPECT_EQ(fs::file_size(DataFile()), 8u + 60 * 5);
  EXPECT_TRUE(fs::is_directory(folders_.data() / "CallRegister-v150.dat.saving"));
  // The folder made above is the only name listed, so the save left no temporary file of its own
  // behind.
  EXPECT_EQ(lindro::test::TemporarySavesIn(folders_.data()), std::vector<std::string>{"CallRegister-v150.dat.saving"});
}

TEST_F(CallLogTest, SaveThatFailsKeepsTheOldFile) {
  LoadFixture("stored.dat");
  manager_->AddRecord(L"13912345678", kCallDialed);
  // The whole log needs 308 bytes, so each budget runs out at another place: before the header,
  // right after it, inside the second entry (bytes 68 to 127), and after four whole entries at
  // 248.
  for (size_t budget : {size_t{0}, size_t{8}, size_t{100}, size_t{8 + 60 * 4}}) {
    SCOPED_TRACE(budget);
    FullDiskWriter writer(budget);
    WriterScope scope(&writer);
    EXPECT_FALSE(store_.SaveAllModified());
    EXPECT_EQ(ReadFileBytes(DataFile()), ReadFileBytes(CallLogFixture("stored.dat")));
    EXPECT_EQ(lindro::test::TemporarySavesIn(folders_.data()), std::vector<std::string>{});
    // The section stays marked after a failed save. The save after the loop relies on this to
    // write the added entry without another change.
    EXPECT_TRUE(store_.IsModified(CallRegisterManager::kSectionName));
  }
  // Once the disk takes it, the save goes through.
  ASSERT_TRUE(store_.SaveAllModified());
  EXPECT_EQ(fs::file_size(DataFile()), 8u + 60 * 5);
}

TEST_F(CallLogTest, OldCallLogIsMigratedUnderItsOldName) {
  TempDir program;
  ScopedEnv app("LINDRO_APP_DIR", program.path().string());
  fs::create_directories(program / "PhoneRec");
  // The old file must be in place before the manager registers, because the migration runs during
  // that call.
  WriteFileBytes(program / "PhoneRec" / "PhoneRec.DAT", ReadFileBytes(CallLogFixture("stored.dat")));

  CallRegisterEvents events;
  DataStore store;
  CallRegisterManager manager(events, store);
  manager.RegisterWithStore();  // the store migrates the first section registered at once
  EXPECT_EQ(manager.Entries().size(), 4u);
  EXPECT_EQ(ReadFileBytes(folders_.data() / "CallRegister-v150.dat"), ReadFileBytes(CallLogFixture("stored.dat")));
  // The migration takes the older folder away once its log stands under the new name.
  EXPECT_FALSE(fs::exists(program / "PhoneRec"));
}

TEST_F(CallLogTest, BackupTakesTheLogAndItsNotes) {
  LoadFixture("stored.dat");
  ASSERT_TRUE(manager_->WriteNote(7, L"a", L"b", L"c"));
  TempDir backup;
  const BackupResult result = store_.BackupRestore(backup.path().wstring(), DataStore::kBackup, false);
  EXPECT_TRUE(result.copied);
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(ReadFileBytes(backup / "CallRegister-v150.dat"), ReadFileBytes(CallLogFixture("stored.dat")));
  // The note's file name is the entry's id padded to six digits, and its three parts are joined by
  // CR LF with none after the last.
  EXPECT_EQ(ReadFileBytes(backup / "CallRegister" / "000007.txt"), "a\r\nb\r\nc");
}

TEST_F(CallLogTest, TheProgramsCallLogIsLoadedOnce) {
  // The program's own: registered with the program's store, loaded by the first accessor call.
  CallRegisterManager::RegisterSection();
  CallRegisterManager& program = GetCallRegisterManager();
  EXPECT_EQ(&program, &CallRegisterManager::Instance());
  EXPECT_EQ(&GetCallRegisterManager(), &program);
  EXPECT_TRUE(DataStore::Instance().IsLoaded(CallRegisterManager::kSectionName));
  // Its events are relayed by it: an addition is also a change.
  int changes = 0;
  // These events belong to the process and outlive the test, while the callback refers to a local
  // counter. The scoped connection ends with the test, so no later signal reaches that counter.
  boost::signals2::scoped_connection changed = GetCallRegisterEvents().Changed.connect([&](const CallRegister*) { ++changes; });
  GetCallRegisterEvents().Added(nullptr);
  EXPECT_EQ(changes, 1);
}

TEST_F(CallLogTest, DropAndLoadAnnounceAndReplaceTheEntries) {
  LoadFixture("id_zero.dat");
  std::vector<std::string> heard;
  boost::signals2::scoped_connection a = events_.Cleared.connect([&] { heard.push_back("cleared"); });
  boost::signals2::scoped_connection b = events_.Loaded.connect([&] { heard.push_back("loaded"); });
  Reload();
  EXPECT_EQ(heard, (std::vector<std::string>{"cleared", "loaded"}));
  // Three entries and not six: a load replaces what was there instead of adding to it.
  EXPECT_EQ(manager_->Entries().size(), 3u);

  DataStoreRequest other;
  other.operation = 7;
  EXPECT_FALSE(manager_->OnStoreRequest(other));
  DataStoreRequest unknownVersion;
  unknownVersion.operation = OpLoad;
  // The operation is a known one here, so the version alone makes the manager turn the request
  // down.
  unknownVersion.version = 210;
  EXPECT_FALSE(manager_->OnStoreRequest(unknownVersion));
  DataStoreRequest baseName;
  baseName.baseName = CallRegisterManager::kSectionName;
  baseName.version = 150;
  // A base-name request is answered through the request itself and returns false either way.
  // Version 150 leaves the name as it was, version 100 changes it to the older file's name.
  EXPECT_FALSE(manager_->OnStoreRequest(baseName));
  EXPECT_EQ(baseName.baseName, CallRegisterManager::kSectionName);
  baseName.version = 100;
  EXPECT_FALSE(manager_->OnStoreRequest(baseName));
  EXPECT_EQ(baseName.baseName, L"PhoneRec");
}

TEST_F(CallLogTest, AddRecordNumbersDatesAnnouncesAndMarks) {
  std::vector<const CallRegister*> added, changed;
  boost::signals2::scoped_connection a = events_.Added.connect([&](const CallRegister* e) { added.push_back(e); });
  boost::signals2::scoped_connection c = events_.Changed.connect([&](const CallRegister* e) { changed.push_back(e); });

  // Dialling prefixes are dropped and 0086 is put in front: 917951 02112345678 is stored as
  // 008602112345678, and 8888 13912345678 as 008613912345678.
  CallRegister* first = manager_->AddRecord(L"91795102112345678", kCallDialed);
  CallRegister* second = manager_->AddRecord(L"888813912345678", kCallMissed);
  EXPECT_EQ(first->id, 1u);
  EXPECT_EQ(second->id, 2u);
  EXPECT_EQ(first->Number(), "008602112345678");
  EXPECT_EQ(second->Number(), "008613912345678");
  EXPECT_EQ(second->type, kCallMissed);
  DateTimeInfo now;
  // The manager's time can be compared exactly because the test's clock stands still.
  now.SetFromTime(lindro::test::FixedClock());
  EXPECT_EQ(first->time, now);
  EXPECT_EQ(added, (std::vector<const CallRegister*>{first, second}));
  EXPECT_EQ(changed, added);  // relayed by the manager
  EXPECT_TRUE(store_.IsModified(CallRegisterManager::kSectionName));
  // Later entries never move the earlier ones.
  for (int i = 0; i < 1000; ++i) manager_->AddRecord(L"801", kCallAnswered);
  // Callers and signal handlers hold plain pointers to entries. A container that moves its
  // elements as it grows, such as a vector, would leave them dangling.
  EXPECT_EQ(manager_->FindRecord(1), first);
}

TEST_F(CallLogTest, MissedCallsCountUntilSeenOrDeleted) {
  CallRegister* missed = Add(L"801", kCallMissed);
  CallRegister* answered = Add(L"802", kCallAnswered);
  std::vector<const CallRegister*> changed;
  boost::signals2::scoped_connection c = events_.Changed.connect([&](const CallRegister* e) { changed.push_back(e); });

  events_.Updated(missed);
  events_.Updated(answered);
  events_.Updated(missed);
  // The count goes up with each update announced for a missed call, not once for each entry: the
  // same missed call twice gives 2, and the answered one adds nothing.
  EXPECT_EQ(CallRegisterManager::UnseenMissedCount, 2u);
  EXPECT_EQ(changed, (std::vector<const CallRegister*>{missed, answered, missed}));

  changed.clear();
  manager_->MarkMissedSeen();
  // With the count already at 0 this second call does nothing, which is why only one change is
  // heard.
  manager_->MarkMissedSeen();
  EXPECT_EQ(CallRegisterManager::UnseenMissedCount, 0u);
  EXPECT_EQ(changed, (std::vector<const CallRegister*>{nullptr}));  // once, for the first only

  events_.Updated(missed);
  manager_->DeleteRecord(answered, false);  // any deletion clears the count
  EXPECT_EQ(CallRegisterManager::UnseenMissedCount, 0u);
}

TEST_F(CallLogTest, QueryRecordsNewestFirst) {
  std::vector<CallRegister*> added;
  // Entry i has the number 80i; odd ones are dialed, even ones missed. The expected lists below
  // name entries by this index.
  for (int i = 0; i < 10; ++i) added.push_back(Add(L"80" + std::to_wstring(i), i % 2 ? kCallDialed : kCallMissed));
  added[7]->cardId = 5;
  added[2]->cardId = 5;
  added[9]->cardId = 5;
  // The newest entry also carries card 5, so it would come first in several of the lists if its
  // deleted flag were overlooked.
  manager_->DeleteRecord(added[9], false);

  struct Case {
    int8_t type;
    int32_t card;
    uint32_t max;
    std::vector<int> expected;  // indexes into added
  };
  // A type of -1, a card of 0 and a maximum of 0 each mean no limit. Entries 7 and 2 have card 5
  // and only 2 was missed, so both conditions together leave {2}.
  const std::vector<Case> cases = {
      {-1, 0, 3, {8, 7, 6}},
      {-1, 0, 0, {8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {kCallDialed, 0, 0, {7, 5, 3, 1}},
      {kCallMissed, 0, 2, {8, 6}},
      {-1, 5, 0, {7, 2}},
      {kCallMissed, 5, 0, {2}},
      {kCallAnswered, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.type} << " " << c.card << " " << c.max);
    std::vector<CallRegister*> expected;
    for (int i : c.expected) expected.push_back(added[static_cast<size_t>(i)]);
    EXPECT_EQ(manager_->QueryRecords(c.type, c.card, c.max), expected);
  }
}

TEST_F(CallLogTest, SearchRecordsByDayTypeAndNumber) {
  // Days are counted from 0 at 1 January 2000: 31 + 29 + 31 days up to 1 April and 9 more make 10
  // April day 100.
  CallRegister* day100 = Add(L"13912345678", kCallMissed, 2000, 4, 10);
  CallRegister* day101 = Add(L"13987654321", kCallDialed, 2000, 4, 11);
  CallRegister* day99 = Add(L"02112345678", kCallAnswered, 2000, 4, 9);
  CallRegister* today = Add(L"801", kCallAnswered);
  // Same number, type and day as day100, so a search that overlooked the deleted flag would return
  // both.
  CallRegister* gone = Add(L"13912345678", kCallMissed, 2000, 4, 10);
  manager_->DeleteRecord(gone, false);

  using List = std::vector<CallRegister*>;
  // The order is that of adding, newest first, not that of the dates: day99 was added after day101
  // and comes before it. A range of 0 to 0 sets no limit on the day.
  EXPECT_EQ(manager_->SearchRecords(-1, 0, 0, kSearchAll, L""), (List{today, day99, day101, day100}));
  EXPECT_EQ(manager_->SearchRecords(-1, 100, 100, kSearchAll, L""), (List{day100}));
  // Both ends belong to the range, as the search from 100 to 100 also shows.
  EXPECT_EQ(manager_->SearchRecords(-1, 99, 101, kSearchAll, L""), (List{day99, day101, day100}));
  EXPECT_EQ(manager_->SearchRecords(kCallDialed, 0, 0, kSearchAll, L""), (List{day101}));
  EXPECT_EQ(manager_->SearchRecords(-1, 0, 0, kSearchPhone, L"1391"), (List{day100}));
  // The search sees the stored form of a number, so digits that run from the country code into the
  // area code are found.
  EXPECT_EQ(manager_->SearchRecords(-1, 0, 0, kSearchAll, L"0086021"), (List{day99}));
  // Without cards the name and company fields take nothing.
  EXPECT_EQ(manager_->SearchRecords(-1, 0, 0, kSearchFullName, L""), List{});
  EXPECT_EQ(manager_->SearchRecords(-1, 0, 0, kSearchCompany, L""), List{});
}

TEST_F(CallLogTest, DeletedEntryLosesItsNoteAtOnceAndLeavesAtTheNextLoad) {
  manager_->Load();  // makes the note folder
  CallRegister* kept = Add(L"91795113912345678", kCallDialed);
  CallRegister* gone = Add(L"91795102112345678", kCallDialed, 2000, 4, 10);
  ASSERT_TRUE(manager_->WriteNote(gone->id, L"l1", L"l2", L"summary"));
  // The path is kept now because the test still needs it after the deletion, to see that the file
  // has gone.
  const fs::path note = manager_->GetNoteFilePath(gone->id).Native();
  ASSERT_TRUE(fs::exists(note));

  std::vector<const CallRegister*> removed;
  boost::signals2::scoped_connection r = events_.Removed.connect([&](const CallRegister* e) { removed.push_back(e); });
  EXPECT_FALSE(manager_->DeleteRecord(nullptr, true));
  EXPECT_TRUE(manager_->DeleteRecord(gone, true));
  EXPECT_EQ(removed, (std::vector<const CallRegister*>{gone}));
  EXPECT_FALSE(fs::exists(note));

  // Invisible at once to every lookup.
  std::wstring number;
  EXPECT_EQ(manager_->FindRecord(gone->id), nullptr);
  EXPECT_EQ(manager_->QueryRecords(-1, 0, 0), (std::vector<CallRegister*>{kept}));
  EXPECT_EQ(manager_->SearchRecords(-1, 100, 100, kSearchAll, L""), std::vector<CallRegister*>{});
  // The deleted entry is the newer dialed one, so the search has to go past it to the entry that
  // was kept.
  manager_->GetLastDialedNumber(number);
  EXPECT_EQ(number, L"008613912345678");

  // Written once more, with its flag.
  ASSERT_TRUE(store_.SaveAllModified());
  const std::string file = ReadFileBytes(DataFile());
  ASSERT_EQ(file.size(), 8u + 2 * 60);
  // Byte 23 of the second entry, at offset 8 + 60 + 23 = 91, is its deleted flag.
  EXPECT_EQ(file[8 + 60 + 23], 1);

  // Gone after the next load.
  const uint32_t goneId = gone->id;
  Reload();
  ASSERT_EQ(manager_->Entries().size(), 1u);
  EXPECT_NE(manager_->Entries().front().id, goneId);
  // The id of the dropped entry is not given out again: the next is 3 although only entry 1 is
  // left.
  EXPECT_EQ(manager_->NextId(), 3u);
}

TEST_F(CallLogTest, LastDialedNumberSkipsEntriesWithoutANumber) {
  // The old text shows that the number is emptied when no dialed call exists.
  std::wstring number = L"stale";
  EXPECT_EQ(manager_->GetLastDialedNumber(number), nullptr);
  EXPECT_EQ(number, L"");

  Add(L"13912345678", kCallDialed);
  Add(L"13700000000", kCallMissed);
  // The newest dialed entry has no number and the one before it was missed, so the search goes
  // back to the first. The return value is the card, and null here does not mean that no number
  // was found.
  Add(L"", kCallDialed);
  EXPECT_EQ(manager_->GetLastDialedNumber(number), nullptr);  // no card holds it
  EXPECT_EQ(number, L"008613912345678");
}

TEST_F(CallLogTest, AssignCardToNumberTakesDeletedEntriesAndAnyCase) {
  CallRegister* a = Add(L"801", kCallMissed);
  CallRegister* b = Add(L"P", kCallMissed);
  CallRegister* c = Add(L"801", kCallAnswered);
  CallRegister* other = Add(L"802", kCallAnswered);
  manager_->DeleteRecord(c, false);
  // The save clears the modified mark, so the last check can only hold if assigning a card set it
  // again.
  store_.SaveAllModified();

  std::vector<const CallRegister*> changed;
  boost::signals2::scoped_connection w = events_.Changed.connect([&](const CallRegister* e) { changed.push_back(e); });
  EXPECT_EQ(manager_->AssignCardToNumber("801", 9), 2u);
  EXPECT_EQ(manager_->AssignCardToNumber("p", 4), 1u);
  // The whole number must agree: "8" begins three of the numbers here and still matches none.
  EXPECT_EQ(manager_->AssignCardToNumber("8", 3), 0u);
  EXPECT_EQ(a->cardId, 9);
  EXPECT_EQ(c->cardId, 9);
  EXPECT_EQ(b->cardId, 4);
  EXPECT_EQ(other->cardId, 0);
  // One change without an entry is announced for each call that assigned something, however many
  // entries it touched. The call that matched nothing stays silent.
  EXPECT_EQ(changed, (std::vector<const CallRegister*>{nullptr, nullptr}));
  EXPECT_TRUE(store_.IsModified(CallRegisterManager::kSectionName));
}

// The recordings list as a table of ids.
class FakeRecordings : public ICallRegisterRecordings {
 public:
  explicit FakeRecordings(CallRegisterManager& log) : log_(log) {}
  Recording* FindRecording(int32_t id) override {
    for (auto& link : links)
      if (link.first == id) return reinterpret_cast<Recording*>(&link);
    return nullptr;
  }
  void DeleteRecording(Recording* recording) override {
    // The Recording pointers handed out here really point at pairs in links, whose first member is
    // the id. Adding to links could move the pairs and break pointers already given out.
    const int32_t id = *reinterpret_cast<int32_t*>(recording);
    deleted.push_back(id);
    // Calls back into the log while it is deleting, and this call is what clears the entry's
    // recording id.
    log_.UnlinkRecording(id);
  }
  int32_t LinkToEntry(Recording& recording, uint32_t entryId) override {
    auto& link = *reinterpret_cast<std::pair<int32_t, uint32_t>*>(&recording);
    link.second = entryId;
    // The returned id is what the log stores in its entry, so one call links both sides: the
    // recording learns the entry's id and the entry the recording's.
    return link.first;
  }
  Recording* Get(size_t i) { return reinterpret_cast<Recording*>(&links[i]); }

  std::vector<std::pair<int32_t, uint32_t>> links{{31, 0}, {32, 0}};
  std::vector<int32_t> deleted;

 private:
  CallRegisterManager& log_;
};

TEST_F(CallLogTest, RecordingsAreReachedThroughTheRecordingsList) {
  CallRegister* entry = Add(L"801", kCallAnswered);
  CallRegister* other = Add(L"802", kCallAnswered);
  FakeRecordings recordings(*manager_);

  // Without the recordings list no entry has a recording.
  manager_->LinkRecording(entry, recordings.Get(0));
  EXPECT_EQ(entry->recordingId, 0);
  EXPECT_EQ(manager_->GetRecording(31), nullptr);

  manager_->SetRecordings(&recordings);
  manager_->LinkRecording(nullptr, recordings.Get(0));
  manager_->LinkRecording(entry, nullptr);
  EXPECT_EQ(entry->recordingId, 0);
  manager_->LinkRecording(entry, recordings.Get(0));
  manager_->LinkRecording(other, recordings.Get(1));
  EXPECT_EQ(entry->recordingId, 31);
  EXPECT_EQ(recordings.links[0].second, entry->id);
  EXPECT_EQ(manager_->GetRecording(31), recordings.Get(0));

  std::vector<const CallRegister*> changed;
  boost::signals2::scoped_connection w = events_.Changed.connect([&](const CallRegister* e) { changed.push_back(e); });
  // An id that no entry has gives false and announces nothing; the single change heard below comes
  // from the next call.
  EXPECT_FALSE(manager_->UnlinkRecording(77));
  EXPECT_TRUE(manager_->UnlinkRecording(32));
  EXPECT_EQ(other->recordingId, 0);
  EXPECT_EQ(changed, (std::vector<const CallRegister*>{other}));

  // Deleting without the recording keeps it; with it, the recording goes and the entry is unlinked.
  CallRegister* third = Add(L"803", kCallAnswered);
  // Set directly, so that two entries share recording 31 and the list still has it linked to the
  // first.
  third->recordingId = 31;
  manager_->DeleteRecord(third, false);
  EXPECT_TRUE(recordings.deleted.empty());
  manager_->DeleteRecord(entry, true);
  // The id appears once: the deletion without the recording added nothing, the one with it added
  // 31.
  EXPECT_EQ(recordings.deleted, (std::vector<int32_t>{31}));
  // The manager belongs to the fixture and outlives this local list, so it must let go of the
  // pointer before the test ends.
  manager_->SetRecordings(nullptr);
}

TEST_F(CallLogTest, ReaderKeepsWholeEntriesOfAnyStream) {
  // Direct use of the reader: what a truncated header gives.
  std::istringstream tooShort(std::string("\x01\x00\x00", 3));
  EXPECT_FALSE(ReadCallLogStream(tooShort).hasHeader);
  std::istringstream file(ReadFileBytes(CallLogFixture("deleted.dat")));
  const CallLogReadResult read = ReadCallLogStream(file);
  EXPECT_TRUE(read.hasHeader);
  // The deleted entry is left out of the list, yet the largest id read is still 3, and the next id
  // depends on it.
  EXPECT_EQ(read.largestId, 3u);
  EXPECT_EQ(read.entries.size(), 2u);
  EXPECT_TRUE(IsUnknownNumberMarker("\xCE\xB4\xD6\xAA\xBA\xC5\xC2\xEB"));
  // Only the stored marker counts as an unknown number; the same meaning in English is taken as
  // ordinary text.
  EXPECT_FALSE(IsUnknownNumberMarker("unknown number"));
}

}  // namespace
