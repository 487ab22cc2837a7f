#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/load_stamp.h"
#include "app/settings.h"
#include "app/signals.h"
#include "platform/msgwin/manual_loop.h"
#include "sms/files/sms_files.h"
#include "sms/recipient_list.h"
#include "sms/sms_manager.h"
#include "sms_test_support.h"
#include "support/other_user.h"
#include "support/test_support.h"
#include "support/wait.h"

namespace fs = std::filesystem;
namespace mw = platform::msgwin;
using lindro::test::ReadFileBytes;
using lindro::test::WriteFileBytes;

namespace {

// A mobile number written with its trunk zero: "0" and 11 digits starting with "1".
std::wstring DropZero(const std::wstring& number) {
  if (number.size() == 12 && number[0] == L'0' && number[1] == L'1') return number.substr(1);
  return number;
}

class RecipientListTest : public ::testing::Test {
 protected:
  RecipientListTest() {
    cards_.cards["13800138000"] = SmsCard{1, L"张三"};
    cards_.cards["5551234"] = SmsCard{2, L"Jane (work)"};
    cards_.cards["5550000"] = SmsCard{3, L""};
  }
  sms_test::MapCards cards_;
};

TEST_F(RecipientListTest, EntriesGetTheCardsNamesAndASecondRunChangesNothing) {
  struct Case {
    std::wstring in;
    bool dropZero, semicolons;
    std::wstring out;
    uint32_t lastCard;
  };
  const std::vector<Case> cases = {
      {L"Someone(013800138000)", true, true, L"张三(13800138000);", 1},
      {L"Someone(013800138000)", false, false, L"013800138000", 0},
      {L"13800138000;5551234", true, true, L"张三(13800138000);Jane (work)(5551234);", 2},
      {L"Old name(5551234);", false, true, L"Jane (work)(5551234);", 2},
      {L"A(b)(5551234)", false, false, L"Jane (work)(5551234)", 2},
      {L"5550000", false, true, L"5550000;", 3},                 // a card without a name
      {L"Bob(5559999)", false, true, L"5559999;", 0},            // no card: the number alone
      {L"Name(5551234", false, true, L"Name(5551234;", 0},       // no ")": left as it is
      {L"Alice;", false, true, L"Alice;", 0},                    // not a number: left as it is
      {L"  5551234 ; ;", false, true, L"Jane (work)(5551234);", 2},
  };
  for (const Case& c : cases) {
    std::wstring once = L"unchanged";
    const auto card = FormatRecipientList(c.in, once, c.dropZero, c.semicolons, &cards_, DropZero);
    EXPECT_EQ(once, c.out) << c.in;
    EXPECT_EQ(card ? card->id : 0u, c.lastCard) << c.in;
    std::wstring twice;
    FormatRecipientList(once, twice, c.dropZero, c.semicolons, &cards_, DropZero);
    if (c.semicolons || c.out.find(L';') == std::wstring::npos) {
      EXPECT_EQ(twice, once) << c.in;
    }
  }
  std::wstring untouched = L"keep";
  EXPECT_FALSE(FormatRecipientList(L"", untouched, true, true, &cards_, DropZero));
  EXPECT_EQ(untouched, L"keep");
}

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

bool SameTimes(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Waits until the file system's clock in the folder has moved past the change time of every file
// in it, so that a stamp begun now can tell any later change of them. The clock counts in steps of
// a few milliseconds; this polls the file system, never a timer.
void PassFileSystemClock(const fs::path& folder) {
  timespec newest{};
  for (const auto& entry : fs::directory_iterator(folder)) {
    const timespec changed = StatOf(entry.path()).st_ctim;
    if (changed.tv_sec > newest.tv_sec || (changed.tv_sec == newest.tv_sec && changed.tv_nsec > newest.tv_nsec))
      newest = changed;
  }
  const fs::path probe = folder / "clock.probe";
  for (;;) {
    WriteFileBytes(probe, "");
    const timespec now = StatOf(probe).st_ctim;
    fs::remove(probe);
    if (now.tv_sec > newest.tv_sec || (now.tv_sec == newest.tv_sec && now.tv_nsec > newest.tv_nsec)) return;
  }
}

// The cards of the fixture, counting the numbers looked up: a body the pass reads has its numbers
// looked up.
class CountingCards : public ISmsCardDirectory {
 public:
  explicit CountingCards(const ISmsCardDirectory& cards) : cards_(cards) {}
  std::optional<SmsCard> FindByNumber(const std::string& number) const override {
    ++lookups;
    return cards_.FindByNumber(number);
  }
  mutable size_t lookups = 0;

 private:
  const ISmsCardDirectory& cards_;
};

// Bodies as they come: from the store, from older releases (bare line feeds, GBK, a UTF-8 mark)
// and damaged ones. Each is written into a new message's body file.
const std::vector<std::string>& SampleBodies() {
  static const std::vector<std::string> bodies = {
      "FROM:13800138000\r\nTO:10001\r\nTXT:hi",  // a sender to name
      "FROM:10001;\r\nTO:5559999;\r\nTXT:yo",    // nothing to name
      "FROM:\nTO:5559999;\nTXT:x",               // line feeds, nothing to name
      "FROM:\nTO:5551234\nTXT:two\nlines",       // line feeds, a receiver to name
      "\xEF\xBB\xBF"
      "FROM:\xE5\xBC\xA0\xE4\xB8\x89(13800138000);\r\nTO:\r\nTXT:\xE2\x9C\x93",      // UTF-8, named
      "FROM:\xD5\xC5\xC8\xFD(13800138000);\r\nTO:5550000;\r\nTXT:\xC4\xE3\xBA\xC3",  // GBK, named
      "FROM:Old name(5551234);\r\nTO:\r\nTXT:renamed card",                          // a name that changed
      "FROM:\r\nTO:5551234;5559999\r\nTXT:a\r\nb\r\n",                               // two receivers
      "hello world",                                                                 // not a body
      "",                                                                            // empty
      "FROM:013800138000",                                                           // cut short
  };
  return bodies;
}

// Runs the loop until the pass on a thread of its own is over (bounded); how many bodies it wrote.
size_t FinishBackgroundPass(mw::ManualLoop& loop, RecipientNamePass& pass) {
  const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
  while (!pass.IsDone() && std::chrono::steady_clock::now() < deadline) {
    loop.WaitForWork(std::chrono::milliseconds(100));
    loop.Pump();
  }
  EXPECT_TRUE(pass.IsDone()) << "the pass did not end";
  return pass.Written();
}

// The start's pass: as a start of the program runs it (its looking on a thread of its own, its
// writing on the loop), or at once.
size_t RunPass(bool background, SmsManager& store, const ISmsCardDirectory* cards, std::optional<uint64_t> inputs) {
  if (!background) return RewriteSmsRecipientNames(store, cards, DropZero, inputs);
  mw::ManualLoop loop;
  RecipientNamePass pass(store, cards, DropZero, inputs);
  return FinishBackgroundPass(loop, pass);
}

// Until the pass's thread has read all it will, without running the loop.
void AwaitReadAll(mw::ManualLoop& loop, const RecipientNamePass& pass) {
  const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
  while (!pass.HasReadAll() && std::chrono::steady_clock::now() < deadline)
    loop.WaitForWork(std::chrono::milliseconds(100));
  ASSERT_TRUE(pass.HasReadAll());
}

// The pass as every start did it before stamps and batches: each body read, its lists formatted,
// and written back through the store when a list changed.
size_t RewriteOneByOne(SmsManager& store, const ISmsCardDirectory* cards) {
  size_t written = 0;
  for (SmsInfo* record : store.Records()) {
    if (record->IsScheduled()) continue;
    std::wstring sender, receivers, text;
    if (!store.ReadBody(record, sender, receivers, text)) continue;
    std::wstring newSender = sender, newReceivers = receivers;
    FormatRecipientList(sender, newSender, true, true, cards, DropZero);
    FormatRecipientList(receivers, newReceivers, true, true, cards, DropZero);
    if (newSender == sender && newReceivers == receivers) continue;
    if (store.WriteBody(record, newSender, newReceivers, text)) ++written;
  }
  return written;
}

TEST_F(RecipientListTest, ThePassYieldsTheBodiesOfAOneByOneRewriteAndWritesOnlyThoseThatChange) {
  sms_test::ScopedAnsiCodePage gbk(936);
  lindro::test::IsolatedFolders folders;
  for (const auto& [inputs, background] :
       {std::pair{std::optional<uint64_t>(), false}, std::pair{std::optional<uint64_t>(7), false},
        std::pair{std::optional<uint64_t>(), true}, std::pair{std::optional<uint64_t>(7), true}}) {
    SCOPED_TRACE(inputs ? "stamped" : "without a stamp");
    SCOPED_TRACE(background ? "looking on a thread of its own" : "at once");
    lindro::test::TempDir temp;
    const fs::path reference = temp / "reference", folder = temp / "pass";
    const timespec old{1000000000, 250};
    // Both folders get the same messages and bodies; one message keeps no body file.
    std::vector<std::string> names;
    for (const fs::path& path : {reference, folder}) {
      SmsManager store(path);
      ASSERT_TRUE(store.Load());
      names.clear();
      for (const std::string& bytes : SampleBodies()) {
        SmsInfo* record = store.AddOrUpdate(kSmsOutgoing, L"", L"5550000;", L"x", nullptr, nullptr);
        ASSERT_NE(record, nullptr);
        const fs::path body(store.BodyPath(record));
        WriteFileBytes(body, bytes);
        const timespec times[2] = {old, old};
        ASSERT_EQ(::utimensat(AT_FDCWD, body.c_str(), times, 0), 0);
        names.push_back(body.filename().string());
      }
      SmsInfo* without = store.AddOrUpdate(kSmsIncoming, L"5551234", L"", L"gone", nullptr, nullptr);
      ASSERT_NE(without, nullptr);
      fs::remove(fs::path(store.BodyPath(without)));
      ASSERT_TRUE(store.Save());
    }
    std::vector<struct stat> before;
    for (const std::string& name : names) before.push_back(StatOf(folder / name));

    SmsManager oneByOne(reference);
    ASSERT_TRUE(oneByOne.Load());
    const size_t expected = RewriteOneByOne(oneByOne, &cards_);
    EXPECT_EQ(expected, 6u)
        << "the bare sender, the receivers, the old name, the two receivers, the cut body and \"hello world\"";
    SmsManager store(folder);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(RunPass(background, store, &cards_, inputs), expected);

    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(SampleBodies()[i]);
      const std::string bytes = ReadFileBytes(folder / names[i]);
      EXPECT_EQ(bytes, ReadFileBytes(reference / names[i]));
      const struct stat after = StatOf(folder / names[i]);
      EXPECT_TRUE(SameTimes(after.st_mtim, old)) << "the old file's times";
      if (bytes == SampleBodies()[i]) {
        EXPECT_EQ(after.st_ino, before[i].st_ino) << "not written";
        EXPECT_TRUE(SameTimes(after.st_ctim, before[i].st_ctim)) << "not written";
      } else {
        EXPECT_NE(after.st_ino, before[i].st_ino) << "replaced whole by a new file";
      }
    }
    EXPECT_EQ(ReadFileBytes(folder / names[0]), "FROM:\xD5\xC5\xC8\xFD(13800138000);\r\nTO:10001;\r\nTXT:hi");
    EXPECT_EQ(ReadFileBytes(folder / names[2]), SampleBodies()[2]) << "line feeds kept when nothing is named";

    EXPECT_EQ(RunPass(background, store, &cards_, inputs), 0u) << "a second start changes nothing";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files.size(), names.size() + (inputs ? 2u : 1u)) << "the bodies, the index and the stamp when stamped";
  }
}

TEST_F(RecipientListTest, AStampedPassReadsOnlyBodiesThatChangedSinceAnEarlierPassUnderTheSameInputs) {
  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir temp;
  SmsManager store(temp.path());
  ASSERT_TRUE(store.Load());
  SmsInfo* first = store.AddOrUpdate(kSmsIncoming, L"13800138000", L"", L"hi", nullptr, nullptr);
  SmsInfo* second = store.AddOrUpdate(kSmsOutgoing, L"", L"5559999;", L"yo", nullptr, nullptr);
  ASSERT_NE(store.AddOrUpdate(kSmsOutgoing, L"", L"5550000;", L"hey", nullptr, nullptr), nullptr);
  CountingCards counting(cards_);
  const auto pass = [&](uint64_t inputs) {
    counting.lookups = 0;
    return RewriteSmsRecipientNames(store, &counting, DropZero, inputs);
  };

  PassFileSystemClock(temp.path());
  EXPECT_EQ(pass(7), 1u);
  EXPECT_EQ(counting.lookups, 3u) << "every body read";
  EXPECT_TRUE(fs::exists(store.RecipientNameStampPath()));
  // The body written in that pass may have changed while it was being written: read once more.
  PassFileSystemClock(temp.path());
  EXPECT_EQ(pass(7), 0u);
  EXPECT_EQ(counting.lookups, 1u);
  PassFileSystemClock(temp.path());
  EXPECT_EQ(pass(7), 0u);
  EXPECT_EQ(counting.lookups, 0u) << "nothing it reads changed: no body is read";

  // A body changed in place to one of the same size and times: read and rewritten.
  const fs::path body = store.BodyPath(second);
  const std::string bytes = ReadFileBytes(body);
  ASSERT_NE(bytes.find("5559999"), std::string::npos);
  std::string edited = bytes;
  edited.replace(edited.find("5559999"), 7, "5551234");
  const struct stat before = StatOf(body);
  {
    std::fstream inPlace(body, std::ios::in | std::ios::out | std::ios::binary);
    inPlace.write(edited.data(), static_cast<std::streamsize>(edited.size()));
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, body.c_str(), times, 0), 0);
  ASSERT_EQ(StatOf(body).st_ino, before.st_ino);
  ASSERT_EQ(StatOf(body).st_size, before.st_size);
  EXPECT_EQ(pass(7), 1u);
  EXPECT_EQ(counting.lookups, 1u) << "only the changed body";
  std::wstring sender, receivers, text;
  ASSERT_TRUE(store.ReadBody(second, sender, receivers, text));
  EXPECT_EQ(receivers, L"Jane (work)(5551234);");

  // Other inputs (a card renamed, other number settings): every body read again.
  PassFileSystemClock(temp.path());
  EXPECT_EQ(pass(8), 0u);
  EXPECT_EQ(counting.lookups, 3u);

  // A new message, a missing body, a damaged stamp.
  PassFileSystemClock(temp.path());
  EXPECT_EQ(pass(8), 0u);
  ASSERT_NE(store.AddOrUpdate(kSmsIncoming, L"5550000", L"", L"new", nullptr, nullptr), nullptr);
  EXPECT_EQ(pass(8), 1u);
  EXPECT_EQ(counting.lookups, 1u);
  fs::remove(store.BodyPath(first));
  PassFileSystemClock(temp.path());
  EXPECT_EQ(pass(8), 0u);
  EXPECT_EQ(counting.lookups, 1u) << "the body written in the last pass; the missing one is not read";
  std::string stamp = ReadFileBytes(store.RecipientNameStampPath());
  stamp[stamp.size() / 2] ^= 1;
  WriteFileBytes(store.RecipientNameStampPath(), stamp);
  EXPECT_EQ(pass(8), 0u);
  EXPECT_EQ(counting.lookups, 3u);
}

// The pass runs unasked at every start. A start under another language's code page (the user's
// locale changed) reads the ANSI bodies of the old one wrongly: the pass must not write that
// reading back, nor lose a byte its code page cannot read.
TEST_F(RecipientListTest, ABodyThePassCannotReadFaithfullyIsLeftAsItIs) {
  lindro::test::IsolatedFolders folders;
  struct Case {
    const char* what;
    std::string bytes;
    unsigned codePage;  // of the start that runs the pass
    bool rewritten;
  };
  const std::vector<Case> cases = {
      {"GBK text and a sender to name, read as 1252: naming would write the misread text as UTF-8",
       "FROM:13800138000\r\nTO:\r\nTXT:\xC3\xF7\xCC\xEC\xBC\xFB", 1252, false},
      {"a byte 1252 does not define, with a receiver to name in 1252", "FROM:\r\nTO:5551234\r\nTXT:a\x81z", 1252,
       false},
      {"GBK read as GBK: named", "FROM:13800138000\r\nTO:\r\nTXT:\xC3\xF7\xCC\xEC\xBC\xFB", 936, true},
      {"a UTF-8 body is read alike under every code page: named",
       "\xEF\xBB\xBF"
       "FROM:13800138000\r\nTO:\r\nTXT:\xE6\x98\x8E",
       1252, true},
      {"a UTF-8 body that GBK could hold: named, and stays UTF-8 for a start under another code page",
       "\xEF\xBB\xBF"
       "FROM:13800138000\r\nTO:\r\nTXT:\xE6\x98\x8E",
       936, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lindro::test::TempDir temp;
    SmsManager store(temp.path());
    ASSERT_TRUE(store.Load());
    SmsInfo* record = store.AddOrUpdate(kSmsIncoming, L"5550000", L"", L"x", nullptr, nullptr);
    ASSERT_NE(record, nullptr);
    const fs::path body(store.BodyPath(record));
    WriteFileBytes(body, c.bytes);
    sms_test::ScopedAnsiCodePage codePage(c.codePage);
    EXPECT_EQ(RewriteSmsRecipientNames(store, &cards_, DropZero, 7), c.rewritten ? 1u : 0u);
    if (!c.rewritten) {
      EXPECT_EQ(ReadFileBytes(body), c.bytes);
    } else if (IsUtf8SmsBody(c.bytes)) {
      EXPECT_EQ(ReadFileBytes(body),
                "\xEF\xBB\xBF"
                "FROM:\xE5\xBC\xA0\xE4\xB8\x89(13800138000);\r\nTO:\r\nTXT:\xE6\x98\x8E");
    }
  }
}

TEST_F(RecipientListTest, AStartUnderAnotherCodePageReadsTheBodiesAgain) {
  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir temp;
  SmsManager store(temp.path());
  ASSERT_TRUE(store.Load());
  SmsInfo* record = store.AddOrUpdate(kSmsIncoming, L"5550000", L"", L"x", nullptr, nullptr);
  ASSERT_NE(record, nullptr);
  WriteFileBytes(fs::path(store.BodyPath(record)), "FROM:13800138000\r\nTO:\r\nTXT:\xC3\xF7\xCC\xEC");
  {
    sms_test::ScopedAnsiCodePage western(1252);
    EXPECT_EQ(RewriteSmsRecipientNames(store, &cards_, DropZero, 7), 0u);
  }
  PassFileSystemClock(temp.path());
  sms_test::ScopedAnsiCodePage gbk(936);
  EXPECT_EQ(RewriteSmsRecipientNames(store, &cards_, DropZero, 7), 1u) << "the same inputs, another code page";
  std::wstring sender, receivers, text;
  ASSERT_TRUE(store.ReadBody(record, sender, receivers, text));
  EXPECT_EQ(sender, L"张三(13800138000);");
  EXPECT_EQ(text, L"明天");
}

// The store goes on while the pass runs, before the pass's turn and between its turns: a body the
// store wrote since it was read, or a message it deleted, is left as it is (the next start reads it
// again), and the others are rewritten.
TEST_F(RecipientListTest, TheBackgroundPassLeavesWhatTheStoreChangedMeanwhile) {
  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir temp;
  constexpr size_t kCount = RecipientNamePass::kSlice + 3;  // two slices
  std::vector<SmsInfo> index(kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    index[i].kind = kSmsIncoming;
    index[i].id = i;
    // A sender to name in the bodies the store changes and one more; the others need nothing.
    const bool toName = i <= 3 || i == kCount - 1;
    WriteFileBytes(temp / SmsBodyFileName(i),
                   std::string("FROM:") + (toName ? "13800138000" : "13900139000;") + "\r\nTO:\r\nTXT:hi");
  }
  WriteFileBytes(temp / "ShortMsg.DAT", FormatSmsIndex(kCount, index));
  SmsManager store(temp.path());
  ASSERT_TRUE(store.Load());
  const std::vector<SmsInfo*> records = store.Records();
  PassFileSystemClock(temp.path());

  CountingCards counting(cards_);
  mw::ManualLoop loop;
  {
    RecipientNamePass pass(store, &counting, DropZero, 7);
    AwaitReadAll(loop, pass);
    // Before the pass's first turn: one body of each slice.
    ASSERT_TRUE(store.WriteBody(records[0], L"5551234", L"", L"edited"));
    ASSERT_TRUE(store.Delete(records[kCount - 1]));
    // Between its turns: once the first slice was taken, two bodies of that slice.
    const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
    while (counting.lookups < RecipientNamePass::kSlice - 1) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      if (!loop.loop().HasPendingWork()) loop.WaitForWork(std::chrono::milliseconds(100));
      loop.loop().Dispatch();
    }
    ASSERT_FALSE(pass.IsDone()) << "the second slice is still to come";
    ASSERT_TRUE(store.WriteBody(records[1], L"5551234", L"", L"edited"));
    ASSERT_TRUE(store.Delete(records[2]));
    EXPECT_EQ(FinishBackgroundPass(loop, pass), 1u);
  }
  std::wstring sender, receivers, text;
  for (size_t i : {size_t{0}, size_t{1}}) {
    ASSERT_TRUE(store.ReadBody(records[i], sender, receivers, text));
    EXPECT_EQ(sender, L"5551234") << i << ": the store's own write stays";
    EXPECT_EQ(text, L"edited");
  }
  EXPECT_FALSE(fs::exists(temp / SmsBodyFileName(2))) << "a deleted message's body is not made again";
  EXPECT_FALSE(fs::exists(temp / SmsBodyFileName(kCount - 1)));
  ASSERT_TRUE(store.ReadBody(store.FindById(3), sender, receivers, text));
  EXPECT_EQ(sender, L"张三(13800138000);");

  // The next start takes up the bodies it left.
  PassFileSystemClock(temp.path());
  RecipientNamePass again(store, &cards_, DropZero, 7);
  EXPECT_EQ(FinishBackgroundPass(loop, again), 2u);
  ASSERT_TRUE(store.ReadBody(records[1], sender, receivers, text));
  EXPECT_EQ(sender, L"Jane (work)(5551234);");
}

// A pass that ends with the program before the loop gave it its turn leaves the earlier stamp and
// the bodies as they were, and no file of its own.
TEST_F(RecipientListTest, ABackgroundPassEndedBeforeItsTurnLeavesEverythingAsItWas) {
  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir temp;
  SmsManager store(temp.path());
  ASSERT_TRUE(store.Load());
  SmsInfo* record = store.AddOrUpdate(kSmsIncoming, L"x", L"", L"hi", nullptr, nullptr);
  ASSERT_NE(record, nullptr);
  const fs::path body(store.BodyPath(record));
  WriteFileBytes(body, "FROM:13800138000\r\nTO:\r\nTXT:hi");
  PassFileSystemClock(temp.path());
  EXPECT_EQ(RewriteSmsRecipientNames(store, &cards_, DropZero, 7), 1u);
  WriteFileBytes(body, "FROM:5551234\r\nTO:\r\nTXT:hi");
  const std::string stamp = ReadFileBytes(store.RecipientNameStampPath());
  const std::vector<std::string> files = lindro::test::FolderNames(temp.path());

  mw::ManualLoop loop;
  {
    RecipientNamePass pass(store, &cards_, DropZero, 8);
    AwaitReadAll(loop, pass);
  }
  loop.Pump();
  EXPECT_EQ(ReadFileBytes(store.RecipientNameStampPath()), stamp);
  EXPECT_EQ(ReadFileBytes(body), "FROM:5551234\r\nTO:\r\nTXT:hi");
  EXPECT_EQ(lindro::test::FolderNames(temp.path()), files);
}

// Tens of thousands of bodies to read (the first start after a flood, or after the cards changed)
// reach the store's thread a slice a turn, the thread reading only a few slices ahead: every body
// is read once and stamped, and the next pass reads none.
TEST_F(RecipientListTest, TheBackgroundPassTakesALargeStoreASliceATurn) {
  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir temp;
  constexpr uint32_t kCount = 6 * RecipientNamePass::kSlice + 5;
  std::vector<SmsInfo> records(kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    records[i].kind = kSmsIncoming;
    records[i].id = i;
    WriteFileBytes(temp / SmsBodyFileName(i), "FROM:13900139000;\r\nTO:10001;\r\nTXT:" + std::to_string(i));
  }
  WriteFileBytes(temp / "ShortMsg.DAT", FormatSmsIndex(kCount, records));
  SmsManager store(temp.path());
  ASSERT_TRUE(store.Load());
  PassFileSystemClock(temp.path());

  CountingCards counting(cards_);
  mw::ManualLoop loop;
  {
    RecipientNamePass pass(store, &counting, DropZero, 7);
    size_t turns = 0;
    const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
    while (!pass.IsDone()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pass did not end";
      if (!loop.loop().HasPendingWork()) loop.WaitForWork(std::chrono::milliseconds(100));
      const size_t before = counting.lookups;
      loop.loop().Dispatch();
      ASSERT_LE(counting.lookups - before, 2 * RecipientNamePass::kSlice) << "more than a slice in one turn";
      ++turns;
      if (turns == 2) {
        EXPECT_FALSE(pass.HasReadAll()) << "the thread reads only a few slices ahead of the loop";
      }
    }
    EXPECT_TRUE(pass.HasReadAll());
    EXPECT_GE(turns, kCount / RecipientNamePass::kSlice);
    EXPECT_EQ(pass.Written(), 0u);
  }
  EXPECT_EQ(counting.lookups, 2u * kCount) << "each body's two lists, once";
  const std::optional<StampFile> stamp = ReadStampFile(store.RecipientNameStampPath());
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->entries.size(), kCount);

  PassFileSystemClock(temp.path());
  counting.lookups = 0;
  RecipientNamePass again(store, &counting, DropZero, 7);
  EXPECT_EQ(FinishBackgroundPass(loop, again), 0u);
  EXPECT_EQ(counting.lookups, 0u);
}

TEST(RecipientNameInputs, FollowTheCardFilesAndTheNumberRules) {
  lindro::test::IsolatedFolders folders;
  // No card file: the card store is empty, which is known as well as any cards (a store of
  // messages and no contacts keeps its stamp too).
  const std::optional<uint64_t> none = ProgramRecipientNameInputs();
  ASSERT_TRUE(none);
  EXPECT_EQ(ProgramRecipientNameInputs(), none);
  fs::create_directories(folders.data());
  WriteFileBytes(folders.data() / "CardsInfoU.DAT", "");
  const std::optional<uint64_t> empty = ProgramRecipientNameInputs();
  ASSERT_TRUE(empty);
  EXPECT_NE(empty, none) << "an empty card file is not a missing one";
  WriteFileBytes(folders.data() / "CardsInfoU.DAT", "cards");
  const std::optional<uint64_t> onlyCards = ProgramRecipientNameInputs();
  ASSERT_TRUE(onlyCards);
  EXPECT_NE(onlyCards, empty);
  WriteFileBytes(folders.data() / "CardClassU.DAT", "classes");
  const std::optional<uint64_t> inputs = ProgramRecipientNameInputs();
  ASSERT_TRUE(inputs);
  EXPECT_NE(inputs, onlyCards);
  EXPECT_EQ(ProgramRecipientNameInputs(), inputs);
  WriteFileBytes(folders.data() / "CardsInfoU.DAT", "cardz");
  EXPECT_NE(ProgramRecipientNameInputs(), inputs);
  WriteFileBytes(folders.data() / "CardsInfoU.DAT", "cards");
  EXPECT_EQ(ProgramRecipientNameInputs(), inputs);
  const SettingsRecord saved = CurrentSettings();
  CurrentSettings().sp_localcode = CurrentSettings().sp_localcode == "021" ? "010" : "021";
  SettingsChangedSignal()();
  EXPECT_NE(ProgramRecipientNameInputs(), inputs);
  CurrentSettings() = saved;
  SettingsChangedSignal()();
  EXPECT_EQ(ProgramRecipientNameInputs(), inputs);

  // A card file that is there but cannot be read tells nothing of the names.
  fs::remove(folders.data() / "CardsInfoU.DAT");
  fs::create_directory(folders.data() / "CardsInfoU.DAT");
  EXPECT_FALSE(ProgramRecipientNameInputs());
}

}  // namespace

namespace {

TEST(ProgramTrunkZero, OnlyAMobileNumberWrittenWithItsTrunkZeroLosesIt) {
  const TrunkZeroDropper drop = ProgramTrunkZeroDropper();
  EXPECT_EQ(drop(L"013800138000"), L"13800138000");
  EXPECT_EQ(drop(L"13800138000"), L"13800138000");
  EXPECT_EQ(drop(L"01012345678"), L"01012345678");
  EXPECT_EQ(drop(L"5551234"), L"5551234");
}

}  // namespace
