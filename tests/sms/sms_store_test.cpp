#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "platform/paths/damaged_files.h"
#include "platform/paths/safe_write.h"
#include "sms/files/sms_files.h"
#include "sms/program_contacts.h"
#include "sms/sms_manager.h"
#include "sms_test_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

class SmsStoreTest : public ::testing::Test {
 protected:
  SmsStoreTest() : gbk_(936) { store_.SetMatcherFactory(sms_test::SubstringMatcher); }

  void MakeFixture(const std::string& variant = {}) {
    std::vector<std::string> argv = {lindro::test::Python3(),
                                     (lindro::test::SourceDir() / "tests/sms/make_sms_store.py").string(),
                                     folder().string()};
    if (!variant.empty()) argv.push_back(variant);
    ASSERT_EQ(lindro::test::RunProcess(argv), 0);
  }

  fs::path folder() const { return temp_.path() / "ShortMsg"; }
  fs::path index() const { return folder() / "ShortMsg.DAT"; }

  // The store writes its files as it would, counting the writes; none is written while the disk
  // is full.
  void CountWrites(int& writes, const bool& diskFull) {
    store_.SetFileWriter([&writes, &diskFull](const fs::path& file, std::string_view bytes) {
      if (diskFull) return false;
      ++writes;
      return platform::paths::WriteFileAtomically(file, bytes);
    });
  }

  static std::vector<uint32_t> Ids(const std::vector<SmsInfo*>& list) {
    std::vector<uint32_t> ids;
    for (const SmsInfo* r : list) ids.push_back(r->id);
    return ids;
  }

  IsolatedFolders folders_;
  sms_test::ScopedAnsiCodePage gbk_;
  TempDir temp_;
  SmsManager store_{temp_.path() / "ShortMsg"};
};

TEST_F(SmsStoreTest, AStoreWrittenByTheLayoutLoadsListsSearchesAndSavesBackByteForByte) {
  MakeFixture();
  const std::string original = ReadFileBytes(index());
  ASSERT_EQ(original.size(), 8u + 72u);
  ASSERT_TRUE(store_.Load());

  std::vector<SmsInfo*> list;
  EXPECT_EQ(store_.Search(-1, 0, INT_MAX, list, 0, L""), 3u);
  EXPECT_EQ(Ids(list), (std::vector<uint32_t>{2, 1, 0})) << "newest first";
  store_.ListFolder(3, list);
  EXPECT_EQ(Ids(list), std::vector<uint32_t>{0});
  store_.ListFolder(0, list);
  EXPECT_TRUE(list.empty()) << "the sent message is in the trash";
  store_.ListFolder(2, list);
  EXPECT_EQ(Ids(list), std::vector<uint32_t>{1});

  EXPECT_EQ(store_.Search(0, 0, INT_MAX, list, 2, L"明天见"), 1u) << "kind filter 0 finds it in the trash";
  EXPECT_EQ(store_.Search(-1, 0, INT_MAX, list, 1, L"10001李四"), 1u) << "sender and receivers joined";
  EXPECT_EQ(Ids(list), std::vector<uint32_t>{1});
  EXPECT_EQ(store_.Search(-1, 0, INT_MAX, list, 2, L"10001"), 0u) << "field 2 is the content only";
  const int march15 = DayNumberSince2000(2024, 3, 15);
  EXPECT_EQ(store_.Search(-1, march15, march15, list, 0, L""), 1u);

  std::wstring sender, receivers, text;
  ASSERT_TRUE(store_.ReadBody(store_.FindById(1), sender, receivers, text));
  EXPECT_EQ(sender, L"10001");
  EXPECT_EQ(receivers, L"李四(13900139000);王五(13700137000)");
  EXPECT_EQ(text, L"明天见\r\n第二行");

  ASSERT_TRUE(store_.Save());
  EXPECT_EQ(ReadFileBytes(index()), original);
}

TEST_F(SmsStoreTest, TheProgramsKeywordMatcherFindsSendersByPinyinInitials) {
  MakeFixture();
  store_.SetMatcherFactory(MakeKeywordMatch);
  ASSERT_TRUE(store_.Load());
  std::vector<SmsInfo*> list;
  EXPECT_EQ(store_.Search(-1, 0, INT_MAX, list, 1, L"zs"), 1u);
  EXPECT_EQ(Ids(list), std::vector<uint32_t>{0});
  EXPECT_EQ(store_.Search(3, 0, INT_MAX, list, 0, L"你好"), 1u);
}

TEST_F(SmsStoreTest, AShortIndexKeepsItsWholeRecordsAndAnUnreadableOneIsNeverWritten) {
  MakeFixture("short");
  ASSERT_TRUE(store_.Load());
  EXPECT_EQ(store_.Records().size(), 2u);
  EXPECT_EQ(store_.NextId(), 3u);

  fs::remove(index());
  fs::create_directory(index());  // there, but no file to read
  EXPECT_FALSE(store_.Load());
  EXPECT_FALSE(store_.IsLoaded());
  EXPECT_FALSE(store_.Save());
  EXPECT_EQ(store_.AddOrUpdate(kSmsDraft, L"a", L"b", L"c", nullptr, nullptr)->id, 0u);
  EXPECT_TRUE(fs::is_directory(index()));
}

TEST_F(SmsStoreTest, AFailedSaveReturnsFalseAndKeepsTheOldIndex) {
  MakeFixture();
  const std::string original = ReadFileBytes(index());
  ASSERT_TRUE(store_.Load());
  store_.SetFileWriter([](const fs::path&, std::string_view) { return false; });
  // Into the trash: a change in memory only, which the next save writes.
  store_.FindById(2)->trash = 1;
  EXPECT_FALSE(store_.Save());
  EXPECT_NE(store_.AddOrUpdate(kSmsOutgoing, L"me", L"you", L"hi", nullptr, nullptr), nullptr);
  EXPECT_EQ(ReadFileBytes(index()), original);
}

// The periodic save of an idle program writes nothing: the index is written when the store holds
// something the file does not, and a save that failed is tried again (and reported) until it works.
TEST_F(SmsStoreTest, TheIndexIsWrittenOnlyWhenItChangedAndAFailureIsReportedAndRetried) {
  MakeFixture();
  ASSERT_TRUE(store_.Load());
  int writes = 0;
  bool diskFull = false;
  CountWrites(writes, diskFull);
  DataStore dataStore;
  store_.ConnectSavingAll(dataStore);
  std::vector<std::wstring> told;
  dataStore.SaveFailed.connect([&](const std::wstring& name) { told.push_back(name); });

  for (int i = 0; i < 3; ++i) EXPECT_TRUE(dataStore.SaveAllModified());
  EXPECT_TRUE(store_.Save());
  EXPECT_EQ(writes, 0) << "nothing changed since the store was read";

  store_.FindById(2)->trash = 1;  // the draft into the trash
  EXPECT_TRUE(dataStore.SaveAllModified());
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(dataStore.SaveAllModified());
  EXPECT_EQ(writes, 1) << "written once";

  store_.FindById(1)->trash = 0;  // restored from the trash
  diskFull = true;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(dataStore.SaveAllModified());
  EXPECT_FALSE(store_.Save());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(told, std::vector<std::wstring>{L"ShortMsg"}) << "told once";
  EXPECT_EQ(dataStore.FailingSaves(), std::vector<std::wstring>{L"ShortMsg"});
  diskFull = false;
  EXPECT_TRUE(dataStore.SaveAllModified());
  EXPECT_EQ(writes, 2);
  EXPECT_TRUE(dataStore.FailingSaves().empty());
  SmsManager reread(folder());
  ASSERT_TRUE(reread.Load());
  EXPECT_EQ(reread.FindById(2)->trash, 1);
  EXPECT_EQ(reread.FindById(1)->trash, 0);

  // A file cut short behind the program's back no longer holds the store: the next save writes it
  // whole again, though nothing changed in memory.
  const std::string whole = ReadFileBytes(index());
  fs::resize_file(index(), whole.size() / 2);
  EXPECT_TRUE(dataStore.SaveAllModified());
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(ReadFileBytes(index()), whole);
}

// A save that failed, then the store back as the file holds it (a message out of the trash and in
// again): the next save has nothing to write, and the failure is over, or the program would keep
// asking at its end and exit as if the messages were lost.
TEST_F(SmsStoreTest, ASaveThatFindsTheFileHoldingTheStoreEndsAnEarlierFailure) {
  MakeFixture();
  ASSERT_TRUE(store_.Load());
  bool diskFull = true;
  int writes = 0;
  CountWrites(writes, diskFull);
  DataStore dataStore;
  store_.ConnectSavingAll(dataStore);
  store_.FindById(1)->trash = 0;
  testing::internal::CaptureStderr();
  dataStore.SaveAllModified();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(dataStore.FailingSaves(), std::vector<std::wstring>{L"ShortMsg"});

  store_.FindById(1)->trash = 1;
  diskFull = false;
  EXPECT_TRUE(dataStore.SaveAllModified());
  EXPECT_EQ(writes, 0);
  EXPECT_TRUE(dataStore.FailingSaves().empty());
}

// Every index written names only bodies written before it, whatever added the message. Received
// messages are stored up to the first whose body cannot be written; it and the rest are left to
// be offered again, and then take new ids: something may stand in the old one's way.
TEST_F(SmsStoreTest, BodiesAreWrittenBeforeTheIndexEntriesThatNameThem) {
  ASSERT_TRUE(store_.Load());
  std::set<std::string> bodies;
  std::vector<uint32_t> unnamed;
  std::string refused;
  store_.SetFileWriter([&](const fs::path& file, std::string_view bytes) {
    const std::string name = file.filename().string();
    if (name == refused) return false;
    if (name == "ShortMsg.DAT") {
      for (const SmsInfo& record : ParseSmsIndex(bytes).records) {
        char body[16];
        std::snprintf(body, sizeof body, "%08u.TXT", record.id);
        if (!bodies.count(body)) unnamed.push_back(record.id);
      }
    } else {
      bodies.insert(name);
    }
    return platform::paths::WriteFileAtomically(file, bytes);
  });
  DataStore dataStore;
  store_.ConnectSavingAll(dataStore);
  ASSERT_NE(store_.AddOrUpdate(kSmsDraft, L"10001", L"张三", L"draft", nullptr, nullptr), nullptr);
  ASSERT_NE(store_.AddOrUpdate(kSmsOutgoing, L"10001", L"张三", L"sent", nullptr, nullptr), nullptr);

  refused = "00000004.TXT";
  const std::vector<SmsManager::Received> received = {{L"1", L"10001", L"one", ""},
                                                      {L"2", L"10001", L"", ""},
                                                      {L"3", L"10001", L"three", ""},
                                                      {L"4", L"10001", L"four", "20240102030405"},
                                                      {L"5", L"10001", L"five", ""}};
  testing::internal::CaptureStderr();
  EXPECT_EQ(store_.AddReceived(received), 3u);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(dataStore.FailingSaves(), std::vector<std::wstring>{L"ShortMsg"});
  refused.clear();
  EXPECT_EQ(store_.AddReceived({received[3], received[4]}), 2u);
  EXPECT_TRUE(dataStore.FailingSaves().empty());
  EXPECT_EQ(unnamed, std::vector<uint32_t>{}) << "index entries written before their bodies";

  SmsManager reread(folder());
  ASSERT_TRUE(reread.Load());
  std::vector<std::wstring> texts;
  for (const SmsInfo* record : reread.Records()) {
    std::wstring sender, receivers, text;
    ASSERT_TRUE(reread.ReadBody(record, sender, receivers, text)) << record->id;
    texts.push_back(std::to_wstring(record->id) + L" " + text);
  }
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"0 draft", L"1 sent", L"2 one", L"3 three", L"5 four", L"6 five"}));
  const SmsInfo* four = reread.FindById(5);
  EXPECT_EQ(four->kind, kSmsIncoming);
  EXPECT_EQ(four->state, kSmsStateUnread);
  EXPECT_EQ(four->time.year, 2024);
  EXPECT_EQ(four->time.second, 5);
}

// The same on the file system's own writes, which reach the disk with one flush per batch: a
// folder where the next body belongs stops the batch there, and the messages go in under new ids.
TEST_F(SmsStoreTest, SomethingInTheWayOfABodyStopsTheReceivedMessagesThere) {
  ASSERT_TRUE(store_.Load());
  fs::create_directories(folder() / "00000001.TXT");
  const std::vector<SmsManager::Received> received = {
      {L"1", L"10001", L"one", ""}, {L"2", L"10001", L"two", ""}, {L"3", L"10001", L"three", ""}};
  EXPECT_EQ(store_.AddReceived(received), 1u);
  EXPECT_EQ(store_.AddReceived({received[1], received[2]}), 2u);
  SmsManager reread(folder());
  ASSERT_TRUE(reread.Load());
  std::vector<std::wstring> texts;
  for (const SmsInfo* record : reread.Records()) {
    std::wstring sender, receivers, text;
    ASSERT_TRUE(reread.ReadBody(record, sender, receivers, text)) << record->id;
    texts.push_back(std::to_wstring(record->id) + L" " + text);
  }
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"0 one", L"2 two", L"3 three"}));
  EXPECT_TRUE(fs::is_directory(folder() / "00000001.TXT"));
}

// An index larger than the largest the store writes (its head a whole index, the rest sparse, so
// that the test takes no room: the issue met one of 2 GB) is not read at all: the store starts
// empty, the index is told as damaged, no new message takes the id of a body file that is there,
// and the next save keeps the index by its name, never copied.
TEST_F(SmsStoreTest, AnIndexLargerThanAnyIsDamagedUnreadAndKeptByItsName) {
  MakeFixture();
  const std::string body = ReadFileBytes(folder() / "00000002.TXT");
  lindro::test::GrowSparse(index(), SmsManager::kMaxIndexBytes + 1);
  const uint64_t inode = lindro::test::InodeAt(index());
  ASSERT_TRUE(store_.Load());
  EXPECT_TRUE(store_.Records().empty()) << "nothing of it is read";
  EXPECT_EQ(store_.NextId(), 3u) << "above the bodies 0, 1 and 2";
  const auto notices = platform::paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].file, index());
  EXPECT_EQ(notices[0].read.data, "ShortMsg");
  EXPECT_EQ(notices[0].read.records, 0);
  EXPECT_EQ(store_.AddReceived({{L"1", L"10001", L"new", ""}}), 1u);
  EXPECT_EQ(store_.Records().at(0)->id, 3u);
  EXPECT_EQ(ReadFileBytes(folder() / "00000002.TXT"), body);
  ASSERT_TRUE(store_.Save());
  EXPECT_EQ(fs::file_size(index()), 8u + 24u);
  EXPECT_EQ(lindro::test::InodeAt(index().string() + ".damaged"), inode);
}

// A full store takes no more received messages (they wait where they are, and the failed save is
// said), and a store held past its capacity is not written: never an index it could not read again.
TEST_F(SmsStoreTest, AFullStoreTakesNoMoreAndWritesNoIndexItCouldNotRead) {
  MakeFixture();
  DataStore reports;
  store_.ConnectSavingAll(reports);
  ASSERT_TRUE(store_.Load());
  store_.SetCapacity(4);
  EXPECT_EQ(store_.AddReceived({{L"1", L"10001", L"fourth", ""}, {L"2", L"10001", L"fifth", ""}}), 1u);
  EXPECT_EQ(store_.Records().size(), 4u);
  EXPECT_EQ(reports.FailingSaves(), std::vector<std::wstring>{SmsManager::kSaveName});
  const std::string written = ReadFileBytes(index());
  EXPECT_EQ(written.size(), 8u + 4 * 24u);
  ASSERT_NE(store_.AddOrUpdate(kSmsDraft, L"a", L"b", L"c", nullptr, nullptr), nullptr);  // held, not written
  EXPECT_FALSE(store_.Save());
  EXPECT_EQ(ReadFileBytes(index()), written);
  store_.SetCapacity(SmsManager::kMaxStoredMessages);
  EXPECT_TRUE(store_.Save());
  EXPECT_EQ(fs::file_size(index()), 8u + 5 * 24u);
}

TEST_F(SmsStoreTest, LoadedStatesAndIdsAreRepaired) {
  // A record left sending becomes failed; a scheduled one becomes sent only when logged in; the
  // next id is raised above the largest id.
  struct Source : IScheduledSmsSource {
    int32_t GetLoginResult() const override { return 0; }
    bool GetScheduleSmsText(uint32_t, std::wstring&, std::wstring&) const override { return false; }
  } loggedIn;
  std::vector<SmsInfo> records(3);
  records[0].state = kSmsStateSending;
  records[0].id = 7;
  records[1].state = kSmsStateScheduled;
  records[1].id = 40;
  records[2].kind = kSmsIncoming;
  records[2].state = kSmsStateUnread;
  records[2].id = 3;
  fs::create_directories(folder());
  WriteFileBytes(index(), FormatSmsIndex(5, records));

  ASSERT_TRUE(store_.Load());
  EXPECT_EQ(store_.FindById(7)->state, kSmsStateFailed);
  EXPECT_EQ(store_.FindById(40)->state, kSmsStateScheduled);
  EXPECT_EQ(store_.FindById(3)->state, kSmsStateUnread);
  EXPECT_EQ(store_.NextId(), 41u);

  store_.SetScheduledSource(&loggedIn);
  ASSERT_TRUE(store_.Load());
  EXPECT_EQ(store_.FindById(40)->state, kSmsStateDone);
  store_.SetScheduledSource(nullptr);
}

TEST_F(SmsStoreTest, AddingUpdatingAndDeleting) {
  ASSERT_TRUE(store_.Load()) << "no index: an empty store";
  EXPECT_EQ(store_.AddOrUpdate(kSmsOutgoing, L"me", L"you", L"", nullptr, nullptr), nullptr);
  SmsInfo* draft = store_.AddOrUpdate(kSmsDraft, L"me", L"", L"", nullptr, nullptr);
  ASSERT_NE(draft, nullptr) << "a draft may be empty";
  EXPECT_EQ(draft->id, 0u);
  EXPECT_TRUE(fs::exists(folder() / "00000000.TXT"));
  SmsInfo* in = store_.AddOrUpdate(kSmsIncoming, L"10086", L"me", L"hello", nullptr, "20240229123456");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->id, 1u);
  EXPECT_EQ(in->state, kSmsStateUnread);
  EXPECT_EQ(in->time.year, 2024);
  EXPECT_EQ(in->time.day, 29);
  EXPECT_EQ(in->time.second, 56);
  SmsInfo* scheduled = store_.AddOrUpdate(kSmsScheduled, L"me", L"you", L"later", nullptr, nullptr);
  EXPECT_EQ(scheduled->kind, kSmsOutgoing);
  EXPECT_EQ(scheduled->state, kSmsStateScheduled);

  // Updating moves the record to the end: the folder lists it first.
  SmsInfo* updated = store_.AddOrUpdate(kSmsDraft, L"me", L"x", L"now", draft, nullptr);
  EXPECT_EQ(updated, draft);
  std::vector<SmsInfo*> list;
  EXPECT_EQ(store_.Search(-1, 0, INT_MAX, list, 0, L""), 3u);
  EXPECT_EQ(list.front()->id, 0u);
  EXPECT_EQ(ReadFileBytes(index()).size(), 8u + 3 * 24u);

  EXPECT_TRUE(store_.Delete(in));
  EXPECT_FALSE(fs::exists(folder() / "00000001.TXT"));
  EXPECT_FALSE(store_.Delete(nullptr));
  SmsInfo stranger;
  stranger.id = 99;
  EXPECT_FALSE(store_.Delete(&stranger));
}

TEST_F(SmsStoreTest, ARecordBroughtInUnderItsOwnIdIsNeverReplacedByALaterMessage) {
  ASSERT_TRUE(store_.Load());
  SmsInfo scheduled;
  scheduled.id = 7;  // a scheduled message's local id
  ASSERT_NE(store_.AddOrUpdate(kSmsScheduled, L"me", L"you", L"later", &scheduled, nullptr), nullptr);
  EXPECT_EQ(store_.NextId(), 8u);
  for (int i = 0; i < 9; ++i) ASSERT_NE(store_.AddOrUpdate(kSmsIncoming, L"10086", L"me", L"hi", nullptr, nullptr), nullptr);
  std::vector<SmsInfo*> list;
  EXPECT_EQ(store_.Search(-1, 0, INT_MAX, list, 0, L""), 10u);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const SmsInfo* r) { return r->id == 7; }), 1);
  EXPECT_NE(std::find_if(list.begin(), list.end(), [](const SmsInfo* r) { return r->state == kSmsStateScheduled; }),
            list.end());
}

TEST_F(SmsStoreTest, BodyFilesReadAsTheirLinesSay) {
  struct Case {
    std::string bytes;
    std::wstring sender, receivers, text;
  };
  const std::vector<Case> cases = {
      {"FROM:a\r\nTO:b\r\nTXT:c", L"a", L"b", L"c"},
      {"FROM:a\nTO:b\nTXT:c\nd", L"a", L"b", L"c\r\nd"},                        // LF line ends
      {"FROM:a\r\nTO:b\r\nTXT", L"a", L"b", L""},                                // three characters: empty
      {"FROM:a\r\nTO:b\r\nTX", L"a", L"b", L"TX"},                               // two: the whole text
      {"FROM:a\r\nTO:b\r\nTXT:1\r\n2\r\n3\r\n4\r\n5", L"a", L"b", L"1\r\n2\r\n3\r\n4\r\n5"},
      {"FROM\r\nT\r\n", L"FROM", L"T", L""},                                      // short lines stay whole
      {"\xEF\xBB\xBF" "FROM:\xF0\x9F\x98\x80\r\nTO:b\r\nTXT:\xE4\xBD\xA0", L"\U0001F600", L"b", L"你"},
      {"FROM:\xD5\xC5\r\nTO:b\r\nTXT:\xC4\xE3", L"张", L"b", L"你"},             // code page 936
  };
  for (const Case& c : cases) {
    const SmsBody body = ParseSmsBody(c.bytes);
    EXPECT_EQ(body.sender, c.sender) << c.bytes;
    EXPECT_EQ(body.receivers, c.receivers) << c.bytes;
    EXPECT_EQ(body.text, c.text) << c.bytes;
  }
  EXPECT_EQ(FormatSmsBody({L"张三", L"a\r\nb\nc", L"x\ny"}), "FROM:\xD5\xC5\xC8\xFD\r\nTO:a;b;c\r\nTXT:x\r\ny");
}

TEST_F(SmsStoreTest, ABodyTheCodePageCannotHoldRoundTripsAsUtf8AndKeepsItsTime) {
  ASSERT_TRUE(store_.Load());
  SmsInfo* sms = store_.AddOrUpdate(kSmsOutgoing, L"me", L"you", L"smile \U0001F600 你好", nullptr, nullptr);
  ASSERT_NE(sms, nullptr);
  const fs::path body = folder() / "00000000.TXT";
  EXPECT_EQ(ReadFileBytes(body).substr(0, 3), "\xEF\xBB\xBF");
  std::wstring sender, receivers, text;
  ASSERT_TRUE(store_.ReadBody(sms, sender, receivers, text));
  EXPECT_EQ(text, L"smile \U0001F600 你好");

  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, body.c_str(), old, 0), 0);
  ASSERT_TRUE(store_.WriteBody(sms, L"me", L"you", L"plain"));
  struct stat st {};
  ASSERT_EQ(::stat(body.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(ReadFileBytes(body), "FROM:me\r\nTO:you\r\nTXT:plain");
  EXPECT_EQ(store_.BodyPath(sms), body.wstring());
}

// What this thread has read and written through system calls, as the kernel counts it.
struct ThreadIo {
  uint64_t read = 0;
  uint64_t written = 0;
};
std::optional<ThreadIo> ThreadIoNow() {
  std::ifstream in("/proc/thread-self/io");
  ThreadIo io;
  int found = 0;
  for (std::string key; in >> key;) {
    uint64_t value = 0;
    if (!(in >> value)) break;
    if (key == "rchar:") io.read = value, ++found;
    if (key == "wchar:") io.written = value, ++found;
  }
  if (found != 2) return std::nullopt;
  return io;
}

// A store of `count` incoming messages, written as the layout says; ids from 0, every third read.
std::vector<SmsInfo> IncomingRecords(size_t count) {
  std::vector<SmsInfo> records(count);
  for (size_t i = 0; i < count; ++i) {
    records[i].kind = kSmsIncoming;
    records[i].state = i % 3 ? kSmsStateUnread : kSmsStateDone;
    records[i].id = static_cast<uint32_t>(i);
    records[i].time.year = 2024;
    records[i].time.month = 5;
    records[i].time.day = 6;
  }
  return records;
}

std::vector<SmsInfo> Copies(const std::vector<SmsInfo*>& records) {
  std::vector<SmsInfo> copies;
  for (const SmsInfo* record : records) copies.push_back(*record);
  return copies;
}

// A flood of messages into a store of years: what storing 32 messages reads and writes must not
// grow with the messages already stored, and a read mark between them costs no more. The index
// stays the layout's, record for record.
TEST_F(SmsStoreTest, StoringMessagesReadsAndWritesTheSameHoweverManyAreStored) {
  if (!ThreadIoNow()) GTEST_SKIP() << "the kernel keeps no count of a thread's reads and writes";
  std::vector<SmsManager::Received> received;
  for (int i = 0; i < 32; ++i) received.push_back({L"13900139000", L"10001", L"flood " + std::to_wstring(i), ""});
  std::map<size_t, ThreadIo> costs;
  for (const size_t stored : {size_t{0}, size_t{20000}}) {
    SCOPED_TRACE(stored);
    const TempDir temp;
    const fs::path folder = temp.path() / "ShortMsg";
    fs::create_directories(folder);
    WriteFileBytes(folder / "ShortMsg.DAT", FormatSmsIndex(static_cast<uint32_t>(stored), IncomingRecords(stored)));
    SmsManager store(folder);
    ASSERT_TRUE(store.Load());
    ASSERT_EQ(store.AddReceived(received), received.size());  // the first after loading
    if (stored) store.SetState(store.FindById(static_cast<uint32_t>(stored / 2)), kSmsStateDone);
    const ThreadIo before = *ThreadIoNow();
    ASSERT_EQ(store.AddReceived(received), received.size());
    const ThreadIo after = *ThreadIoNow();
    costs[stored] = {after.read - before.read, after.written - before.written};
    EXPECT_EQ(ReadFileBytes(folder / "ShortMsg.DAT"), FormatSmsIndex(store.NextId(), Copies(store.Records())));
    SmsManager reread(folder);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.Records().size(), stored + 64);
    std::wstring sender, receivers, text;
    ASSERT_TRUE(reread.ReadBody(reread.Records().back(), sender, receivers, text));
    EXPECT_EQ(text, L"flood 31");
  }
  // The read mark is one record more (24 bytes); the index written whole would be 480 KB.
  EXPECT_LE(costs[20000].written, costs[0].written + 64) << "bytes written with none stored: " << costs[0].written;
  EXPECT_LE(costs[20000].read, costs[0].read + 64) << "bytes read with none stored: " << costs[0].read;
}

// New messages' records reach the index before the header that counts them: a program ended
// between the two leaves them past the count, and the next start takes them, while anything else
// there is damage.
TEST_F(SmsStoreTest, RecordsPastTheCountAreTakenOnlyAsAnAppendThatWasCutOff) {
  const std::vector<SmsInfo> two = IncomingRecords(2);
  std::vector<SmsInfo> more = IncomingRecords(5);
  const auto bytes = [](const std::vector<SmsInfo>& records) {
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(SmsInfo));
  };
  const std::string head = FormatSmsIndex(2, two);
  SmsInfo zeros{};
  SmsInfo oldId = more[2];
  oldId.id = 1;
  SmsInfo badKind = more[2];
  badKind.kind = 2;
  struct Case {
    const char* what;
    std::string file;
    size_t records;
    bool damaged;
  };
  const std::vector<Case> cases = {
      {"two new records", head + bytes({more[2], more[3]}), 4, false},
      {"an id skipped", head + bytes({more[2], more[4]}), 4, false},
      {"zeros a crash left", head + bytes({zeros}), 2, true},
      {"an id below the next", head + bytes({oldId}), 2, true},
      {"ids not rising", head + bytes({more[3], more[2]}), 3, true},
      {"no kind of message", head + bytes({badKind}), 2, true},
      {"a record in part", head + bytes({more[2]}) + "0123456789", 3, true},
      {"cut short", head.substr(0, head.size() - 4), 1, true},
      {"as it says", head, 2, false},
  };
  for (const Case& c : cases) {
    const SmsIndex index = ParseSmsIndex(c.file);
    EXPECT_EQ(index.records.size(), c.records) << c.what;
    EXPECT_EQ(index.damaged, c.damaged) << c.what;
  }

  // The store takes them, says nothing of damage, and counts them at its next save.
  fs::create_directories(folder());
  WriteFileBytes(index(), cases[0].file);
  ASSERT_TRUE(store_.Load());
  EXPECT_EQ(store_.Records().size(), 4u);
  EXPECT_EQ(store_.NextId(), 4u);
  ASSERT_NE(store_.AddOrUpdate(kSmsDraft, L"", L"", L"x", nullptr, nullptr), nullptr);
  EXPECT_EQ(ReadFileBytes(index()), FormatSmsIndex(5, Copies(store_.Records())));
  for (const auto& entry : fs::directory_iterator(folder()))
    EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();
}

// The index another program replaced or changed is never appended to: the store writes it whole.
TEST_F(SmsStoreTest, AnIndexChangedBehindTheStoresBackIsWrittenWhole) {
  fs::create_directories(folder());
  WriteFileBytes(index(), FormatSmsIndex(3, IncomingRecords(3)));
  ASSERT_TRUE(store_.Load());
  WriteFileBytes(index(), FormatSmsIndex(9, IncomingRecords(9)));
  ASSERT_EQ(store_.AddReceived({{L"1", L"10001", L"one", ""}}), 1u);
  EXPECT_EQ(ReadFileBytes(index()), FormatSmsIndex(4, Copies(store_.Records())));
  ASSERT_EQ(store_.Records().size(), 4u);

  // Changed in place, the same size: a read mark of another program's.
  std::string changed = ReadFileBytes(index());
  changed[8 + 4] = static_cast<char>(kSmsStateUnread);
  WriteFileBytes(index(), changed);
  ASSERT_EQ(store_.AddReceived({{L"2", L"10001", L"two", ""}}), 1u);
  EXPECT_EQ(ReadFileBytes(index()), FormatSmsIndex(5, Copies(store_.Records())));
}

// The count of unread messages follows every change of the store, and says each change once.
TEST_F(SmsStoreTest, TheUnreadCountFollowsTheStore) {
  fs::create_directories(folder());
  WriteFileBytes(index(), FormatSmsIndex(6, IncomingRecords(6)));  // ids 1, 2, 4, 5 unread
  std::vector<size_t> told;
  store_.UnreadCountChanged.connect([&told](size_t unread) { told.push_back(unread); });
  ASSERT_TRUE(store_.Load());
  EXPECT_EQ(store_.UnreadCount(), 4u);
  struct Step {
    const char* what;
    std::function<void()> run;
    size_t unread;
  };
  SmsInfo* drafted = nullptr;
  const std::vector<SmsManager::Received> two(2, {L"1", L"me", L"a", ""});
  const std::vector<SmsManager::Received> empty(1, {L"2", L"me", L"", ""});
  const std::vector<Step> steps = {
      {"two received", [&] { store_.AddReceived(two); }, 6},
      {"one empty, not stored", [&] { store_.AddReceived(empty); }, 6},
      {"one read", [&] { store_.SetState(store_.FindById(1), kSmsStateDone); }, 5},
      {"read again", [&] { store_.SetState(store_.FindById(1), kSmsStateDone); }, 5},
      {"one into the trash", [&] { store_.SetTrash(store_.FindById(2), true); }, 4},
      {"a read one into the trash", [&] { store_.SetTrash(store_.FindById(0), true); }, 4},
      {"back out of the trash", [&] { store_.SetTrash(store_.FindById(2), false); }, 5},
      {"one deleted", [&] { store_.Delete(store_.FindById(4)); }, 4},
      {"an outgoing one", [&] { drafted = store_.AddOrUpdate(kSmsOutgoing, L"me", L"you", L"c", nullptr, nullptr); },
       4},
      {"one incoming made a draft", [&] { store_.AddOrUpdate(kSmsDraft, L"", L"", L"d", store_.FindById(5), nullptr); },
       3},
      {"one arrived by the composer's path",
       [&] { store_.AddOrUpdate(kSmsIncoming, L"1", L"me", L"e", nullptr, nullptr); }, 4},
      {"loaded again", [&] { store_.Load(); }, 4},
  };
  std::vector<size_t> expected = {4};  // the load's
  for (const Step& step : steps) {
    const size_t before = store_.UnreadCount();
    step.run();
    EXPECT_EQ(store_.UnreadCount(), step.unread) << step.what;
    if (step.unread != before) expected.push_back(step.unread);
  }
  ASSERT_NE(drafted, nullptr);
  EXPECT_EQ(told, expected) << "each change once";
  // What was saved reads back with the same count.
  SmsManager reread(folder());
  ASSERT_TRUE(reread.Load());
  EXPECT_EQ(reread.UnreadCount(), 4u);
}

// A store of tens of thousands of messages has its body files looked at and read several at a
// time: each record still gets its own file's identity and bytes, in the store's order, and a
// missing body, or a folder in its place, is left out wherever it lies.
TEST_F(SmsStoreTest, TheBodiesOfALargeStoreAreLookedAtAndReadEachAsItsOwn) {
  constexpr uint32_t kCount = 40000;  // more than one stretch of reads, in several pieces
  fs::create_directories(folder());
  std::vector<SmsInfo> records(kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    records[i].kind = kSmsIncoming;
    records[i].id = (i * 7919u) % kCount;  // not in the order of the files
    WriteFileBytes(folder() / SmsBodyFileName(records[i].id), "TXT:" + std::to_string(records[i].id));
  }
  WriteFileBytes(index(), FormatSmsIndex(kCount, records));
  const std::set<uint32_t> gone = {records[0].id, records[16383].id, records[16384].id, records[32768].id,
                                   records[kCount - 1].id};
  for (uint32_t id : gone) fs::remove(folder() / SmsBodyFileName(id));
  fs::remove(folder() / SmsBodyFileName(records[32767].id));
  fs::create_directory(folder() / SmsBodyFileName(records[32767].id));
  ASSERT_TRUE(store_.Load());
  const std::vector<SmsInfo*> loaded = store_.Records();
  const std::vector<const SmsInfo*> all(loaded.begin(), loaded.end());

  const auto identities = store_.BodyIdentities(all);
  ASSERT_EQ(identities.size(), all.size());
  std::vector<uint32_t> expected;
  for (size_t i = 0; i < all.size(); ++i) {
    const fs::path body = folder() / SmsBodyFileName(all[i]->id);
    if (gone.count(all[i]->id) || i == 32767) {
      EXPECT_FALSE(identities[i]) << i;
      continue;
    }
    expected.push_back(all[i]->id);
    struct stat st {};
    ASSERT_EQ(::stat(body.c_str(), &st), 0);
    ASSERT_TRUE(identities[i]) << i;
    EXPECT_EQ(*identities[i], platform::paths::IdentityOf(st)) << i;
  }

  std::map<const SmsInfo*, size_t> position;
  for (size_t i = 0; i < all.size(); ++i) position[all[i]] = i;
  std::vector<uint32_t> visited;
  size_t wrong = 0;
  store_.ReadBodyFiles(all, [&](const SmsInfo* record, std::string& bytes, const platform::paths::FileIdentity& read) {
    visited.push_back(record->id);
    const size_t at = position.at(record);
    if (bytes != "TXT:" + std::to_string(record->id) || !identities[at] || read != *identities[at]) ++wrong;
  });
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(wrong, 0u);
}

TEST(SmsStoreFolder, TheProcessWideStoreKeepsItsFilesInTheDataFolder) {
  IsolatedFolders folders;
  SmsManager store;
  ASSERT_TRUE(store.Load());
  ASSERT_NE(store.AddOrUpdate(kSmsDraft, L"", L"", L"x", nullptr, nullptr), nullptr);
  EXPECT_TRUE(fs::exists(folders.data() / "ShortMsg" / "ShortMsg.DAT"));
  EXPECT_TRUE(fs::exists(folders.data() / "ShortMsg" / "00000000.TXT"));
}

}  // namespace
