// The call log's numbers at load: every load brings them into the comparable form, except that a
// file the log wrote with numbers already in that form, under the number rules of now, is stamped
// and not normalised again. Loaded either way, the entries are the same. Files come from
// make_call_log.py.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/media/call_log_fixture.h"

namespace fs = std::filesystem;
using lindro::test::CallLogTest;
using lindro::test::ReadFileBytes;

namespace {

class CallLogNumbersTest : public CallLogTest {
 protected:
  fs::path Stamp() const { return CallRegisterManager::NumberStampPath(); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (const CallRegister& entry : manager_->Entries())
      entries.emplace_back(reinterpret_cast<const char*>(&entry), sizeof entry);
    return entries;
  }
  std::vector<std::string> Numbers() const {
    std::vector<std::string> numbers;
    for (const CallRegister& entry : manager_->Entries()) numbers.emplace_back(entry.Number());
    return numbers;
  }
  void Save() {
    manager_->MarkModified();
    ASSERT_TRUE(store_.SaveAllModified());
  }
  // What a load without any stamp gives for the file of now.
  std::vector<std::string> LoadedWithoutStamp() {
    const std::string stamp = fs::exists(Stamp()) ? ReadFileBytes(Stamp()) : std::string();
    fs::remove(Stamp());
    Reload();
    std::vector<std::string> entries = Entries();
    if (!stamp.empty()) lindro::test::WriteFileBytes(Stamp(), stamp);
    return entries;
  }
};

TEST_F(CallLogNumbersTest, AStampedFileLoadsTheSameEntriesAsAFileNormalisedAtLoad) {
  LoadFixture("unnormalized.dat");
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"008601012345678", "008601012345678", "008613912345678", "801", "",
                                                 "008613912345678", "008601080123", "008601012345678"}));
  const std::vector<std::string> normalised = Entries();
  EXPECT_FALSE(fs::exists(Stamp())) << "the file does not hold the numbers in their form: nothing stamped";

  Save();
  ASSERT_TRUE(fs::exists(Stamp()));
  Reload();
  EXPECT_EQ(Entries(), normalised);
  EXPECT_EQ(LoadedWithoutStamp(), normalised);

  // New calls, saved and loaded again.
  Add(L"912345679", kCallDialed);
  Add(L"+86 139 1234 5679", kCallMissed);
  Save();
  const std::vector<std::string> withNewCalls = Entries();
  const std::string stamp = ReadFileBytes(Stamp());
  Reload();
  EXPECT_EQ(Entries(), withNewCalls);
  EXPECT_EQ(LoadedWithoutStamp(), withNewCalls);
  EXPECT_EQ(ReadFileBytes(Stamp()), stamp) << "a load of a stamped file writes nothing";
}

TEST_F(CallLogNumbersTest, ANewLogIsStampedWithItsFirstSave) {
  EXPECT_FALSE(manager_->Load()) << "no file yet";
  Add(L"12345678", kCallMissed);
  Add(L"13912345678", kCallAnswered);
  Save();
  ASSERT_TRUE(fs::exists(Stamp()));
  const std::vector<std::string> saved = Entries();
  Reload();
  EXPECT_EQ(Entries(), saved);
  EXPECT_EQ(LoadedWithoutStamp(), saved);
}

TEST_F(CallLogNumbersTest, AStampHoldsOnlyUnderTheNumberRulesItWasMadeUnder) {
  // Internal numbers up to 8 digits: no number of the file changes, and its load stamps it.
  CurrentSettings().sp_insidephlen = 8;
  SettingsChangedSignal()();
  LoadFixture("internal.dat");
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"80123", "1234567"}));
  EXPECT_TRUE(fs::exists(Stamp()));

  // Up to 4 digits: both are outside numbers now, and the next load brings them into their form.
  CurrentSettings().sp_insidephlen = 4;
  SettingsChangedSignal()();
  Reload();
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"008601080123", "00860101234567"}));
  EXPECT_EQ(Entries(), LoadedWithoutStamp());
}

TEST_F(CallLogNumbersTest, ANumberChangedAfterTheLoadIsNormalisedByTheNextLoad) {
  LoadFixture("unnormalized.dat");
  Save();
  Reload();
  ASSERT_TRUE(fs::exists(Stamp()));
  // Written into a loaded entry as it came, not through the number service.
  CallRegister* entry = manager_->FindRecord(4);
  ASSERT_NE(entry, nullptr);
  entry->StoreNumber("12345678");
  Save();
  Reload();
  EXPECT_EQ(manager_->FindRecord(4)->Number(), "008601012345678");
}

TEST_F(CallLogNumbersTest, ADamagedOrForeignStampIsNoStamp) {
  LoadFixture("unnormalized.dat");
  const std::vector<std::string> normalised = Entries();
  // The stamp of another file.
  lindro::test::WriteFileBytes(DataFile(), ReadFileBytes(lindro::test::CallLogFixture("internal.dat")));
  CurrentSettings().sp_insidephlen = 8;
  SettingsChangedSignal()();
  Reload();
  ASSERT_TRUE(fs::exists(Stamp()));
  CurrentSettings().sp_insidephlen = 4;
  SettingsChangedSignal()();
  lindro::test::WriteFileBytes(DataFile(), ReadFileBytes(lindro::test::CallLogFixture("unnormalized.dat")));
  Reload();
  EXPECT_EQ(Entries(), normalised);
  std::string stamp = ReadFileBytes(Stamp());
  stamp[stamp.size() - 1] ^= 1;
  lindro::test::WriteFileBytes(Stamp(), stamp);
  Reload();
  EXPECT_EQ(Entries(), normalised);
}

}  // namespace
