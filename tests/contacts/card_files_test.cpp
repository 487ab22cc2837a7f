// The card files: the old record file and the archives, made independently by make_card_files.py.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/paths.h"
#include "card_store_fixture.h"
#include "platform/paths/damaged_files.h"

namespace fs = std::filesystem;

namespace {

using lindro::test::CardStoreTest;
using lindro::test::ReadFileBytes;
using lindro::test::SourceDir;
using lindro::test::TempDir;

class CardFilesTest : public CardStoreTest {
 protected:
  void SetUp() override {
    CardStoreTest::SetUp();
    const std::string script = (SourceDir() / "tests/contacts/make_card_files.py").string();
    ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), script, files_.path().string()}), 0);
  }

  fs::path File(const std::string& name) const { return files_ / name; }

  bool Request(int32_t operation, int32_t version, const fs::path& path) {
    DataStoreRequest request;
    request.operation = operation;
    request.version = version;
    request.codePage = version >= 210 ? 65001 : 0;
    request.path.AssignString(path.wstring());
    // A save writes into the stream the store hands over; its bytes become the file.
    std::ostringstream saved(std::ios::binary);
    if (operation == OpSave) request.output = &saved;
    if (!cards->OnDataRequest(request)) return false;
    if (operation == OpSave) lindro::test::WriteFileBytes(path, saved.str());
    return true;
  }

  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& card : cards->Cards()) names.push_back(card->name);
    return names;
  }

  TempDir files_;
};

TEST_F(CardFilesTest, OldCardFileReadsTheRecordsPresent) {
  int loaded = 0;
  boost::signals2::scoped_connection connection = GetCardEvents().Loaded.connect([&] { ++loaded; });
  ASSERT_TRUE(Request(OpLoad, 150, File("old_cards.dat")));
  EXPECT_EQ(loaded, 1);
  ASSERT_EQ(cards->Cards().size(), 3u);  // a count of five, three whole records
  const CardInfo& first = *cards->Cards()[0];
  EXPECT_EQ(first.name, L"ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_EQ(first.cardId, 100u);  // id 0 takes the next id
  EXPECT_EQ(cards->NextId(), 101u);
  EXPECT_EQ(first.classId, 0);  // -1 becomes 0
  EXPECT_EQ(first.cardType, kCardVip);  // 9 becomes VIP
  EXPECT_EQ(first.flags, 5);
  EXPECT_FALSE(first.removed);
  EXPECT_EQ(first.smsRecvIndex, 4);
  EXPECT_EQ(first.Number(kFieldOffice1), "010P88");
  EXPECT_EQ(first.GetField(kFieldCompany), L"公司");
  EXPECT_EQ(first.GetField(kFieldMemo), L"备注");
  EXPECT_EQ(first.GetField(kFieldMsn), L"msn");

  const CardInfo& second = *cards->Cards()[1];
  EXPECT_EQ(second.name, L"张三李四王五赵六钱七A");
  EXPECT_EQ(second.flags, 3);
  EXPECT_TRUE(second.removed);  // kept removed: never found by id, never saved
  EXPECT_EQ(cards->FindById(77), nullptr);

  const CardInfo& third = *cards->Cards()[2];
  EXPECT_TRUE(third.trash);
  EXPECT_EQ(third.cardType, kCardBlacklisted);
  EXPECT_EQ(cards->FindById(5), &third);
  // The removed card is indexed too; the card in the Trash is skipped.
  EXPECT_EQ(cards->FindByNumber("66668888"), &second);
}

TEST_F(CardFilesTest, OldCardFileMissingOrEmptyLoadsAsEmpty) {
  EXPECT_TRUE(Request(OpLoad, 100, File("missing.dat")));
  lindro::test::WriteFileBytes(File("short.dat"), std::string("\x01\x00\x00", 3));
  EXPECT_TRUE(Request(OpLoad, 100, File("short.dat")));
  EXPECT_TRUE(cards->Cards().empty());
  EXPECT_EQ(cards->NextId(), 1u);
}

TEST_F(CardFilesTest, Utf8ArchiveWithLooseItems) {
  ASSERT_TRUE(Request(OpLoad, 210, File("loose_utf8.dat")));
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"张三", L"NoId", L"Seven", L"Missing", L"Word"}));  // stops at the gap
  const auto& c = cards->Cards();
  EXPECT_EQ(c[0]->cardId, 3u);
  EXPECT_EQ(c[0]->classId, 0);  // 4294967295 is -1, which becomes 0
  EXPECT_EQ(c[0]->cardType, kCardVip);  // "2"
  EXPECT_EQ(c[0]->Number(kFieldMobile1), "138");  // up to the space
  EXPECT_EQ(c[0]->Number(kFieldOffice1), "010P88");
  EXPECT_EQ(c[0]->GetField(kFieldCompany), L"公司");
  EXPECT_EQ(c[0]->GetField(kFieldPosition), L"经理");
  EXPECT_EQ(c[0]->ExtraItems(), (std::map<std::wstring, std::wstring>{{L"aa_extra", L"a"}, {L"zz_extra", L"额外"}}));
  EXPECT_EQ(c[1]->cardType, kCardVip);  // by name
  EXPECT_EQ(c[1]->cardId, 50u);         // no id: the next one
  EXPECT_EQ(c[2]->cardType, kCardBlacklisted);  // "7"
  EXPECT_EQ(c[2]->cardId, 51u);                 // 0: the next one
  EXPECT_EQ(c[3]->cardType, kCardBlacklisted);  // missing
  EXPECT_EQ(c[4]->cardType, kCardBlacklisted);  // an unknown word
  EXPECT_EQ(cards->NextId(), 52u);
  EXPECT_EQ(cards->FindByNumber("138"), c[0].get());
}

TEST_F(CardFilesTest, AnsiArchiveWithLooseItems) {
  ASSERT_TRUE(Request(OpLoad, 200, File("loose_ansi.dat")));
  ASSERT_EQ(cards->Cards().size(), 1u);
  const CardInfo& card = *cards->Cards()[0];
  EXPECT_EQ(card.name, L"李四");
  EXPECT_EQ(card.classId, 0);
  EXPECT_EQ(card.cardId, 20u);
  EXPECT_EQ(card.cardType, kCardNormal);
  EXPECT_EQ(card.ExtraItems(), (std::map<std::wstring, std::wstring>{{L"旧项", L"保留"}}));
  EXPECT_EQ(cards->FindByNumber("01066668888"), &card);
}

TEST_F(CardFilesTest, WellFormedFilesSaveBackTheSameBytes) {
  const struct {
    const char* file;
    int32_t version;
  } cases[] = {{"well_formed_utf8.dat", 210}, {"well_formed_ansi.dat", 201}};
  for (const auto& c : cases) {
    Request(OpDrop, c.version, {});
    ASSERT_TRUE(Request(OpLoad, c.version, File(c.file)));
    ASSERT_EQ(cards->Cards().size(), 2u);
    EXPECT_EQ(cards->Cards()[0]->classId, -2);
    EXPECT_EQ(cards->Cards()[0]->GetField(kFieldMemo), L"第一行\n第二行");
    ASSERT_TRUE(Request(OpSave, c.version, File("saved.dat")));
    EXPECT_EQ(ReadFileBytes(File("saved.dat")), ReadFileBytes(File(c.file))) << c.file;
  }
}

TEST_F(CardFilesTest, OldFormatsAreNeverWrittenAndUnknownRequestsRefused) {
  Add(L"A");
  EXPECT_FALSE(Request(OpSave, 150, File("old.dat")));
  EXPECT_FALSE(Request(OpSave, 100, File("old.dat")));
  EXPECT_FALSE(Request(OpLoad, 211, File("well_formed_utf8.dat")));
  EXPECT_FALSE(Request(OpBaseName, 210, File("x")));
  EXPECT_FALSE(fs::exists(File("old.dat")));
  EXPECT_FALSE(Request(OpLoad, 210, File("missing.dat")));  // an archive that cannot be opened
}

// A file of cards larger than the largest the program writes (its head a whole file, the rest
// sparse, so that the test takes no room) is not read at all: no card of it is loaded, it is told as
// damaged, and the next save keeps it by its name, never copied.
TEST_F(CardFilesTest, AFileLargerThanAnyOfCardsIsDamagedUnreadAndKeptByItsName) {
  Add(L"Kept", {{kFieldMobile1, "13800138000"}});
  ASSERT_TRUE(dataStore->Save(kCardsSectionName));
  ASSERT_TRUE(dataStore->Unload(kCardsSectionName));
  const fs::path file = fs::path(DataDirectory().Native()) / "CardsInfoU.DAT";
  lindro::test::GrowSparse(file, kMaxCardsFileBytes + 1);
  const uint64_t inode = lindro::test::InodeAt(file);
  dataStore->Load(kCardsSectionName);
  EXPECT_TRUE(Names().empty()) << "nothing of it is read";
  const auto notices = platform::paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].file, file);
  EXPECT_EQ(notices[0].read.data, "CardsInfo");
  EXPECT_EQ(notices[0].read.records, 0);
  Add(L"New");
  ASSERT_TRUE(dataStore->SaveAllModified());
  EXPECT_LT(fs::file_size(file), 4096u);
  EXPECT_EQ(lindro::test::InodeAt(file.string() + ".damaged"), inode);
}

TEST_F(CardFilesTest, AFailedSaveKeepsTheOldFile) {
  Add(L"Kept", {{kFieldMobile1, "13800138000"}});
  ASSERT_TRUE(dataStore->Save(kCardsSectionName));
  const fs::path file = fs::path(DataDirectory().Native()) / "CardsInfoU.DAT";
  const std::string before = ReadFileBytes(file);
  ASSERT_FALSE(before.empty());

  Add(L"Lost");
  // What stands at the name a save once used keeps no save from being made.
  fs::create_directory(file.string() + ".saving");
  {
    lindro::test::ScopedFileSizeLimit full(16);  // the new file cannot be written whole
    EXPECT_FALSE(dataStore->Save(kCardsSectionName));
  }
  EXPECT_EQ(ReadFileBytes(file), before);
  EXPECT_TRUE(dataStore->IsModified(kCardsSectionName));
  EXPECT_TRUE(dataStore->Save(kCardsSectionName));
  EXPECT_NE(ReadFileBytes(file), before);
  EXPECT_TRUE(fs::is_directory(file.string() + ".saving"));
}

TEST_F(CardFilesTest, SaveAfterAPurgeNumbersNodesWithoutGaps) {
  Add(L"A");
  CardInfo* gone = Add(L"B");
  Add(L"C");
  gone->removed = true;
  gone->trash = true;
  cards->UnindexCard(gone);
  EXPECT_EQ(cards->PurgeRemovedCards(), 1u);
  EXPECT_EQ(gone->name, L"B");  // still readable by whoever held it
  ASSERT_TRUE(Request(OpSave, 210, File("purged.dat")));
  Request(OpDrop, 210, {});
  ASSERT_TRUE(Request(OpLoad, 210, File("purged.dat")));
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"A", L"C"}));
  EXPECT_EQ(cards->NextId(), 4u);
}

TEST_F(CardFilesTest, ReloadThroughTheStoreKeepsEverything) {
  CardInfo* card = Add(L"张三", {{kFieldMobile1, "13800138000"}, {kFieldOffice1, "12345678p9"}});
  card->SetCustomValue(2, L"值");
  card->SetExtraItems({{L"later", L"版本"}});
  card->classId = -5;
  ASSERT_TRUE(dataStore->Save(kCardsSectionName));
  ASSERT_TRUE(dataStore->Unload(kCardsSectionName));
  EXPECT_TRUE(cards->Cards().empty());
  ASSERT_TRUE(dataStore->Load(kCardsSectionName));
  ASSERT_EQ(cards->Cards().size(), 1u);
  const CardInfo& back = *cards->Cards()[0];
  EXPECT_EQ(back.name, L"张三");
  EXPECT_EQ(back.CustomValue(2), L"值");
  EXPECT_EQ(back.ExtraItems().at(L"later"), L"版本");
  EXPECT_EQ(back.classId, -5);
  EXPECT_EQ(back.cardType, kCardBlacklisted);
  EXPECT_EQ(cards->FindByNumber("010 12345678 P9"), &back);
}

}  // namespace

namespace {

// The ANSI archive of an older release becomes the UTF-8 archive; the old file goes only once
// the new one holds the cards, and the Chinese texts come through in the ANSI code page.
TEST_F(CardFilesTest, AnOlderArchiveIsMigratedAndRemovedOnlyOnceTheNewFileHoldsIt) {
  const fs::path data(DataDirectory().Native());
  fs::create_directories(data);
  fs::copy_file(File("well_formed_ansi.dat"), data / "CardsInfo.DAT");
  ASSERT_TRUE(Request(OpLoad, 200, data / "CardsInfo.DAT"));
  const std::vector<std::wstring> expected = Names();
  ASSERT_FALSE(expected.empty());
  Request(OpDrop, 210, {});

  dataStore->MigrateOldFiles();
  EXPECT_FALSE(fs::exists(data / "CardsInfo.DAT"));
  ASSERT_TRUE(fs::exists(data / "CardsInfoU.DAT"));
  Request(OpDrop, 210, {});
  ASSERT_TRUE(Request(OpLoad, 210, data / "CardsInfoU.DAT"));
  EXPECT_EQ(Names(), expected);
  EXPECT_TRUE(Request(OpVerify, 210, data / "CardsInfoU.DAT"));
  // A file that lost a byte does not hold the cards.
  std::string bytes = ReadFileBytes(data / "CardsInfoU.DAT");
  bytes.pop_back();
  std::ofstream(data / "CardsInfoU.DAT", std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_FALSE(Request(OpVerify, 210, data / "CardsInfoU.DAT"));
}

}  // namespace
