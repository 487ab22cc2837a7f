// The stamps a start keeps: the digest of a stream, the stamp file as python3's struct lays it out
// (tests/fuzz/make_stamp_corpus.py), and a stamp begun before the work it records.
#include "app/load_stamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

TEST(ContentDigest, IsAStreamDigestAndFieldsNeverRunTogether) {
  EXPECT_EQ(ContentDigest().AddBytes("ab").AddBytes("cdefghijk").Value(),
            ContentDigest().AddBytes("abcdefghijk").Value());
  EXPECT_NE(ContentDigest().AddBytes("abc").Value(), ContentDigest().AddBytes("abd").Value());
  EXPECT_NE(ContentDigest().AddBytes("").Value(), ContentDigest().AddBytes(std::string(1, '\0')).Value());
  EXPECT_NE(ContentDigest().AddBytes(std::string(8, '\0')).Value(),
            ContentDigest().AddBytes(std::string(9, '\0')).Value());
  EXPECT_NE(ContentDigest().AddText("ab").AddText("c").Value(), ContentDigest().AddText("a").AddText("bc").Value());
  EXPECT_NE(ContentDigest().AddText(L"录音").Value(), ContentDigest().AddText(L"录").AddText(L"音").Value());
  EXPECT_NE(ContentDigest().AddNumber(1).Value(), ContentDigest().AddNumber(2).Value());
}

// A file's bytes go into its digest; one longer than its reader takes is a mark of its own,
// whatever it holds, and is not read.
TEST(ContentDigest, AFileLongerThanItsReaderTakesIsAMarkNotItsBytes) {
  TempDir temp;
  WriteFileBytes(temp / "a", "cards a");
  WriteFileBytes(temp / "b", "cards b");
  const auto digest = [&](const char* name, uint64_t maxBytes) {
    ContentDigest d;
    EXPECT_TRUE(AddFileToDigest(temp / name, d, maxBytes)) << name;
    return d.Value();
  };
  EXPECT_NE(digest("a", 7), digest("b", 7));
  EXPECT_EQ(digest("a", 6), digest("b", 6));
  EXPECT_NE(digest("a", 6), digest("a", 7));
  ContentDigest none;
  EXPECT_FALSE(AddFileToDigest(temp / "missing", none, 6));
}

TEST(StampFile, ReadsTheLayoutPythonWritesAndWritesItBackByteForByte) {
  TempDir temp;
  const fs::path file = temp / "reference.stamp";
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(),
                                      (lindro::test::SourceDir() / "tests/fuzz/make_stamp_corpus.py").string(), "stamp",
                                      file.string()}),
            0);
  const std::optional<StampFile> stamp = ReadStampFile(file);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->key, 0x0123456789ABCDEFull);
  ASSERT_EQ(stamp->entries.size(), 2u);
  EXPECT_EQ(stamp->entries[0].id, 7u);
  EXPECT_EQ(stamp->entries[0].identity.device, 2049u);
  EXPECT_EQ(stamp->entries[0].identity.inode, 131075u);
  EXPECT_EQ(stamp->entries[0].identity.size, 41u);
  EXPECT_EQ(stamp->entries[0].identity.modifiedSeconds, 1700000000);
  EXPECT_EQ(stamp->entries[0].identity.modifiedNanoseconds, 123456789);
  EXPECT_EQ(stamp->entries[0].identity.changedSeconds, 1700000001);
  EXPECT_EQ(stamp->entries[0].identity.changedNanoseconds, 5);
  EXPECT_EQ(stamp->entries[1].id, 4294967295u);
  EXPECT_EQ(stamp->entries[1].identity.modifiedSeconds, -1);
  EXPECT_EQ(FormatStampFile(*stamp), ReadFileBytes(file));

  // Anything else is no stamp.
  const std::string bytes = ReadFileBytes(file);
  for (size_t at : {size_t{0}, size_t{9}, size_t{20}, bytes.size() - 1}) {
    std::string damaged = bytes;
    damaged[at] ^= 0x01;
    EXPECT_FALSE(ParseStampFile(damaged)) << at;
  }
  EXPECT_FALSE(ParseStampFile(bytes.substr(0, bytes.size() - 1)));
  EXPECT_FALSE(ParseStampFile(bytes + "x"));
  EXPECT_FALSE(ReadStampFile(temp / "missing.stamp"));
}

TEST(StampWriter, TellsFilesChangedBeforeItBeganAndReplacesTheStampOnlyWhenCommitted) {
  TempDir temp;
  const fs::path path = temp / "work.stamp";
  WriteFileBytes(temp / "before.txt", "before");
  const platform::paths::FileIdentity before = *platform::paths::FileIdentityOf(temp / "before.txt");
  const StampFile old{1, {}};
  ASSERT_TRUE(WriteStampFile(path, old));
  // The file system's clock moves on in steps: wait (polling the file system) for the next one.
  for (;;) {
    WriteFileBytes(temp / "probe", "");
    const bool passed = before.ChangedBefore(*platform::paths::FileIdentityOf(temp / "probe"));
    fs::remove(temp / "probe");
    if (passed) break;
  }
  {
    StampWriter writer(path);
    ASSERT_TRUE(writer.IsBegun());
    EXPECT_TRUE(writer.UnchangedSinceBegun(before));
    WriteFileBytes(temp / "after.txt", "after");
    EXPECT_FALSE(writer.UnchangedSinceBegun(*platform::paths::FileIdentityOf(temp / "after.txt")))
        << "changed after the stamp was begun";
  }
  EXPECT_EQ(ReadStampFile(path), old) << "not committed: the old stamp stays";
  {
    StampWriter writer(path);
    const StampFile next{2, {{5, before}}};
    ASSERT_TRUE(writer.Commit(next));
    EXPECT_EQ(ReadStampFile(path), next);
  }
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(temp.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 3u) << "no new file left behind";
  StampWriter nowhere(temp / "missing" / "x.stamp");
  EXPECT_FALSE(nowhere.IsBegun());
  EXPECT_FALSE(nowhere.UnchangedSinceBegun(before));
  EXPECT_FALSE(nowhere.Commit(old));
}

}  // namespace
